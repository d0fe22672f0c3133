#pragma once

#include "Document/LibraryRecords.h"
#include "Document/RedirectChains.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"
#include "Support/FlatHashSet.h"
#include "Support/UUID.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

// The project's library of wave sequences and drum kits on a whole-set base. It holds no record bytes; it
// only maps identities to physical slots of the target set. Every list keeps insertion order and every
// lookup takes the first match in stored order.
namespace tessaro {

template <typename Key, typename Hash>
class PartitionedHashSet; // Support/PartitionedHashSet.h

// A wave sequence or drum kit of a project source, addressed as numbered in that source.
struct SecondaryLibraryID {
    UUID sourceID;
    PCGSecondaryAddress address;

    bool operator==(const SecondaryLibraryID&) const = default;
};

// An object of a source added at a slot of the target set.
struct SecondaryLibraryEntry {
    UUID id;
    SecondaryLibraryID identity;
    PCGSecondaryAddress target;

    bool operator==(const SecondaryLibraryEntry&) const = default;
};

// A base object moved from its own slot `original` to `target`.
struct SecondaryLibraryRelocation {
    PCGSecondaryAddress original;
    PCGSecondaryAddress target;

    bool operator==(const SecondaryLibraryRelocation&) const = default;
};

// `original` no longer stands for itself; `replacement` answers for it.
struct SecondaryLibraryRedirect {
    SecondaryLibraryID original;
    SecondaryLibraryID replacement;

    bool operator==(const SecondaryLibraryRedirect&) const = default;
};

// One use of a wave sequence or drum kit by a program, switched off. `resource` is numbered as in the
// owner's source.
struct SecondaryDisabledUse {
    LibraryObjectID owner;
    PCGSecondaryAddress resource;

    bool operator==(const SecondaryDisabledUse&) const = default;
};

// `SecondaryLibraryState{baseSourceID}` is the state of a project before its first edit of the library:
// every list empty. Readers that find no state in a project use such an empty one.
struct SecondaryLibraryState {
    UUID baseSourceID; // the whole-set base source
    std::vector<SecondaryLibraryEntry> entries{};
    std::vector<SecondaryLibraryRelocation> relocations{};
    std::vector<SecondaryLibraryRedirect> redirects{};
    std::vector<PCGSecondaryAddress> removed{}; // base slots whose object was cleared
    std::vector<SecondaryDisabledUse> disabledUses{};

    // Checks every invariant of the stored state against the ids of the project's sources: identities,
    // entry ids and slots unique; added and relocated objects in user slots (banks 1–14) of their own
    // kind; entry and relocation slots apart; no removed slot relocated; owners of disabled uses readable
    // programs; every redirect leading to an object that is physically present. The first broken rule
    // throws TargetPlanError invalidPinnedAddress; nothing is repaired.
    void validate(const FlatHashSet<UUID>& sources) const;
    void validate(const std::unordered_set<UUID>& sources) const;
    // For the project's validation: the questions about long lists go to the set in batches.
    void validate(const PartitionedHashSet<UUID, std::hash<UUID>>& sources) const;

    // The identity reached by following redirects, the id itself when none applies. A cycle (also a
    // redirect of an id to itself) throws TargetPlanError invalidPinnedAddress.
    SecondaryLibraryID resolved(const SecondaryLibraryID& id) const;

    // The slot of the target set that holds the object after redirects: an entry for the final identity
    // first, whatever its source; else, for a base object not removed, its relocation target or its own
    // address. Absent when the object is not placed. Throws only on a redirect cycle, as `resolved`.
    std::optional<PCGSecondaryAddress> physical(const SecondaryLibraryID& id) const;

    // The base-source slot whose object sits at the physical slot `slot`; absent when an entry occupies
    // it, when it was removed or when its base object moved away.
    std::optional<PCGSecondaryAddress> baselineOwner(const PCGSecondaryAddress& slot) const;

    // How preparingProgram treats the uses that stay switched on.
    enum class Numbering {
        asInSource,  // numbers left as the program's source gives them
        physicalSlot // numbers moved to the physical slots of the target set, where there is one
    };

    // The HD-1 program record `record` (of program `address` of source `sourceID`) with every use that a
    // disabled use names switched off: a drum kit by setting the oscillator mode to single and the type
    // bits of all sixteen zones to off, a wave sequence by setting its zone's type bits to off; the number
    // stays. Other uses are renumbered to their physical slot for physicalSlot and left alone otherwise.
    // Uses are listed once from the record as given, so a double-drums program whose one kit is switched
    // off still has its other kit renumbered. An EXi program comes back unchanged. The errors of
    // SecondaryLibraryEditor::programUses (SampleReadError) and a redirect cycle (TargetPlanError) pass
    // through; nothing partly rewritten is ever returned.
    Bytes preparingProgram(ByteView record, const UUID& sourceID, const PCGObjectAddress& address,
                           PCGProgramEngine engine, Numbering numbering) const;

    bool operator==(const SecondaryLibraryState&) const = default;

private:
    RedirectChains<SecondaryLibraryID> redirectChains() const;
    std::optional<PCGSecondaryAddress> physical(const SecondaryLibraryID& id,
                                                const RedirectChains<SecondaryLibraryID>& chains) const;
};

// Stored forms: every record is an object keyed by its field names, and every key is required on reading
// (a missing or null member fails); unknown keys are ignored. Failures are nlohmann::json exceptions.
void to_json(nlohmann::json& json, const SecondaryLibraryID& id);
void from_json(const nlohmann::json& json, SecondaryLibraryID& id);
void to_json(nlohmann::json& json, const SecondaryLibraryEntry& entry);
void from_json(const nlohmann::json& json, SecondaryLibraryEntry& entry);
void to_json(nlohmann::json& json, const SecondaryLibraryRelocation& relocation);
void from_json(const nlohmann::json& json, SecondaryLibraryRelocation& relocation);
void to_json(nlohmann::json& json, const SecondaryLibraryRedirect& redirect);
void from_json(const nlohmann::json& json, SecondaryLibraryRedirect& redirect);
void to_json(nlohmann::json& json, const SecondaryDisabledUse& use);
void from_json(const nlohmann::json& json, SecondaryDisabledUse& use);
void to_json(nlohmann::json& json, const SecondaryLibraryState& state);
void from_json(const nlohmann::json& json, SecondaryLibraryState& state);

} // namespace tessaro

template <>
struct std::hash<tessaro::SecondaryLibraryID> {
    std::size_t operator()(const tessaro::SecondaryLibraryID& id) const noexcept;
};
