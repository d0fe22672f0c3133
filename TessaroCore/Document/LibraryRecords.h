#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

// The records through which the project describes its whole-set target library. The project never stores
// the resulting set: every program and combi of the target is either a base object (the base source's
// object at its own address, unless relocated, removed or redirected) or a sound added by an entry.
namespace tessaro {

// One program or combi of the target library: the source version it comes from (the base source for base
// objects) and its address inside that source.
struct LibraryObjectID {
    UUID sourceID;
    PCGObjectAddress address;

    bool operator==(const LibraryObjectID&) const = default;
};

// A sound of another source added to the target library. The slot names the sound: its `sourceID` is the
// sound's source and its raw 542-byte slot record carries the sound's address; `name` is the display name.
struct LibraryEntry {
    DraftSlot slot;
    PCGObjectAddress target; // where the sound lies in the target set

    // The entry that adds the sound `address` of source `sourceID` at `target`: a new slot (random id, no
    // direct object, no target position, source set list and slot 0) whose 542-byte record holds the name
    // field of `name` (its first 24 characters in ISO Latin-1, zero padded), the kind (1 program, 0 combi),
    // bank id and index of `address`, hold time 0 and volume 127; the slot's name is that field read back.
    // Its identity() gives back `sourceID` and `address`. TargetPlanError invalidSourceAddress unless
    // `address` is a supported source address, `target` a user-bank place and both of one kind;
    // DraftSlotEditError textNotRepresentable for a name outside ISO Latin-1.
    static LibraryEntry make(const UUID& sourceID, const PCGObjectAddress& address, const PCGObjectAddress& target,
                             std::string_view name);

    const UUID& id() const noexcept { return slot.id; }

    // The slot's source with the address read from its raw record: combi when the slot type (byte 24,
    // bits 0–1) is 0, program for 1, 2 and 3 alike; bank id from byte 25 bits 0–4, index from byte 26.
    // A record that is not exactly 542 bytes gives program bank −1 index −1, which matches no object.
    LibraryObjectID identity() const;

    bool operator==(const LibraryEntry&) const = default;
};

// A base object moved inside the target: `original` is its address in the base source.
struct LibraryRelocation {
    PCGObjectAddress original;
    PCGObjectAddress target;

    bool operator==(const LibraryRelocation&) const = default;
};

// Makes one object an alias of another library object.
struct LibraryRedirect {
    std::optional<UUID> sourceID; // source of the aliased object; absent means the base source
    PCGObjectAddress original;    // the aliased object's address in that source
    LibraryObjectID replacement;  // the object that stands in for it

    // The source the redirect belongs to: its own `sourceID`, else the given whole-set base source. Absent
    // when it has neither; such a redirect matches no object.
    std::optional<UUID> effectiveSource(const std::optional<UUID>& baseSourceID) const;

    bool operator==(const LibraryRedirect&) const = default;
};

// Stored forms, keys as written:
//   LibraryObjectID   {"address", "sourceID"}, both required
//   LibraryEntry      {"slot" (the DraftSlot's project-document form), "target"}, both required
//   LibraryRelocation {"original", "target"}, both required
//   LibraryRedirect   {"original", "replacement"} required, "sourceID" only when present
// Null reads as missing and unknown keys are ignored; failures are nlohmann::json exceptions.
void to_json(nlohmann::json& json, const LibraryObjectID& id);
void from_json(const nlohmann::json& json, LibraryObjectID& id);
void to_json(nlohmann::json& json, const LibraryEntry& entry);
void from_json(const nlohmann::json& json, LibraryEntry& entry);
void to_json(nlohmann::json& json, const LibraryRelocation& relocation);
void from_json(const nlohmann::json& json, LibraryRelocation& relocation);
void to_json(nlohmann::json& json, const LibraryRedirect& redirect);
void from_json(const nlohmann::json& json, LibraryRedirect& redirect);

} // namespace tessaro

template <>
struct std::hash<tessaro::LibraryObjectID> {
    std::size_t operator()(const tessaro::LibraryObjectID& id) const noexcept {
        const std::size_t hash = std::hash<tessaro::UUID>{}(id.sourceID);
        return hash * 1'000'003 ^ std::hash<tessaro::PCGObjectAddress>{}(id.address);
    }
};
