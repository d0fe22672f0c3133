#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// Tone Adjust controls that select an HD-1 program's sound source (parameters 53–57): whether switching
// them off provably keeps the sound, and the switching itself. EXi controls are only reported here; they
// are switched off by EXiToneDisable.
namespace ToneSelectionFreeze {

struct Inspection {
    bool safe = false;
    std::vector<std::int64_t> offsets; // assignment bytes of the sound-source controls, in control order
    std::vector<std::string> labels;   // one line per offset, e.g. "Schalter 1 · OSC 1 · Klangquelle
                                       // auswählen · PROG · ursprüngliche Program-Klangquelle"
    std::string reason;                // German explanation for the user

    bool operator==(const Inspection&) const = default;
};

// Examines a 4,960-byte program record, or a 188-byte combi timbre block when `combi`, played by a
// program of `engine`. Safe exactly when every assignment is a known HD-1 parameter, at least one control
// selects the source (53) and every such control provably leaves the program's own source in place. For
// EXi the engine's own tone-selecting controls are listed (given the EXi program's record) and never
// safe. Never fails: unsuitable input is unsafe with a reason.
Inspection inspect(ByteView bytes, PCGProgramEngine engine, bool combi, std::optional<ByteView> program);

// A copy of a 4,960-byte program or 7,810-byte combi record with the controls at the frozen and forced
// record offsets switched off (assignment byte 0). Both lists empty: the record unchanged. Within the
// program, and within each combi timbre a list touches, the list must name all the sound-source controls
// inspect() reports there (a control already off counts as done, so applying twice changes nothing more);
// one list may cover several timbres of a combi. Frozen ones only where inspect() finds it safe, and no
// offset may be in both; otherwise, and for a record of another length, SoundEditError invalidSettings.
Bytes apply(std::span<const std::int64_t> frozen, std::span<const std::int64_t> forced, ByteView record);

} // namespace ToneSelectionFreeze

} // namespace tessaro
