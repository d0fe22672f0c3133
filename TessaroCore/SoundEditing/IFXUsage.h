#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaro {

// One insert-effect slot of a combi and who still needs it.
struct IFXSlotUsage {
    int id = 0;                       // slot 0–11
    std::string name;                 // the effect type's name
    std::vector<std::string> reasons; // who uses the slot: German texts, ascending, each once

    bool used() const noexcept { return !reasons.empty(); }

    bool operator==(const IFXSlotUsage&) const = default;
};

// The twelve insert-effect slots of a combi as everything but one replaced timbre uses them.
struct IFXUsageReport {
    std::vector<IFXSlotUsage> slots;        // exactly 12, slot order
    std::vector<std::string> uncertainties; // what could not be resolved: German texts, ascending, each once

    // The slots nothing uses, ascending.
    std::vector<int> available() const;

    bool operator==(const IFXUsageReport&) const = default;
};

// Follows signal paths through the insert-effect chains of program and combi records. Pure; any thread.
namespace IFXUsage {

// The program record a timbre plays (4,960 bytes), by timbre index; may throw.
using ProgramSource = std::function<Bytes(int timbre)>;

// The insert-effect slots (0–11) a signal entering bus code `bus` passes, in signal order: empty for a
// bus outside 1–12. `record` is a program or combi record. SoundEditError invalidSettings for another
// record length; WholeSetMergeError blocked for a chain target that is 0, above 12 or not after its
// slot, or a chain flag on IFX 12.
std::vector<int> chain(ByteView record, std::int64_t bus);

// Which insert-effect slots of combi `combi` its audio inputs, its sounding timbres other than
// `replacingTimbre` (with their drum-kit patches and EXi inputs) and its effects' side sends need. What
// cannot be resolved from the record alone marks every slot and is listed as an uncertainty; a failing
// `program` source is one of these. CombiEditError invalidEdit for a record that is not 7,810 bytes, a
// timbre outside 0–15 or a program record of another length than 4,960 bytes; chain()'s errors for an
// invalid chain anywhere in the combi; the errors of reading parameter values pass through.
IFXUsageReport inspect(ByteView combi, int replacingTimbre, const ProgramSource& program);

} // namespace IFXUsage

} // namespace tessaro
