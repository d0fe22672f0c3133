#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSetlistSettings.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// The small value records of the working project document. None of them checks anything when it is made
// or read; KronosProject::validate() enforces every rule between fields before each commit and after
// each load. Each record is stored as a JSON object whose keys are its field names; absent optionals
// are left out and a null member reads as absent.
namespace tessaro {

// The program or combi a direct slot plays, with its whole record as it was when the slot was made.
struct DirectSlotObject {
    PCGObjectAddress address;
    Bytes expectedRecord;

    bool operator==(const DirectSlotObject&) const = default;
};

// One slot of a draft set list: either a copy of a source set-list slot or, with directObject, a slot
// that plays a program or combi of its source straight away. rawSlot is the instrument's 542-byte slot
// record; name is always the trimmed name held in its first 24 bytes.
struct DraftSlot {
    std::optional<DirectSlotObject> directObject;
    std::optional<std::int64_t> targetPosition; // 0–127; absent: the slot's index in its set list
    UUID id;
    UUID sourceID;
    std::int64_t sourceSetlist = 0; // 0–127, or −1 for a direct object
    std::int64_t sourceSlot = 0;    // 0–127, or −1 for a direct object
    std::string name;
    Bytes rawSlot;

    // Where the slot comes from is well formed: a source set-list slot (both numbers 0–127), or a direct
    // program or combi (both numbers −1) whose address a source can serve, with a record of at least its
    // 24 name bytes, and a 542-byte slot record that plays that same object.
    bool hasValidOrigin() const noexcept;

    // The slot record's control bytes decode to valid slot settings. The record must already be known to
    // be a whole 542-byte slot record.
    bool hasDecodableSettings() const;

    bool operator==(const DraftSlot&) const = default;
};

// A draft slot together with the position it stands at.
struct PositionedSlot {
    std::int64_t position = 0;
    DraftSlot slot;

    bool operator==(const PositionedSlot&) const = default;
};

// One set list of the working project. A slot stands at its targetPosition when it has one, else at its
// index in `slots`. The position operations accept any set list, also one with clashing or out-of-range
// positions, and never fail.
struct DraftSetlist {
    static constexpr std::int64_t kPositions = 128; // the instrument's slots 0–127

    UUID id;
    std::string name;
    std::vector<DraftSlot> slots;
    std::optional<PCGSetlistSettings> settings;

    // Every slot with its position, ascending; slots sharing a position keep their list order. Nothing
    // is dropped: out-of-range and clashing positions are listed as they are.
    std::vector<PositionedSlot> positionedSlots() const;

    // The same order as indices into `slots`, copying no slot: for a look at a few fields of every slot.
    std::vector<std::size_t> positionedOrder() const;

    // The position of `slots[index]`.
    std::int64_t positionAt(std::size_t index) const {
        return slots[index].targetPosition.value_or(static_cast<std::int64_t>(index));
    }

    // Gives every slot without targetPosition its current index as explicit position, so that removing
    // or inserting slots afterwards moves no other slot. The order of `slots` is kept.
    void pinPositions();

    // The slot at position `at` (not range-checked); when several share it, the first in `slots`.
    std::optional<DraftSlot> slot(std::int64_t at) const;

    // The first position p ≥ startingAt such that p … p + count − 1 are all free and end by 127. Absent
    // for a count outside 1–128, a start outside 0–127 or when no run fits; never wraps below the start.
    std::optional<std::int64_t> firstFreeRange(std::int64_t count, std::int64_t startingAt) const;

    bool operator==(const DraftSetlist&) const = default;
};

// One node of the resource graph: an object of a source version that the project took over. Besides its
// id it is identified by (sourceID, kind, originalAddress), see ResourceIdentity.
struct Resource {
    static constexpr const char* kDraftSlotKind = "draft-slot"; // originalAddress: the slot's id
    static constexpr const char* kProgramKind = "program";      // originalAddress: "<bank>/<index>"
    static constexpr const char* kCombiKind = "combi";          // originalAddress: "<bank>/<index>"
    static constexpr const char* kMultisampleFileKind = "multisample-file";
    static constexpr const char* kSampleFileKind = "sample-file";

    UUID id;
    UUID sourceID;
    std::string kind;
    std::string originalAddress;
    std::string displayName;
    std::optional<std::string> stagedFileHash;      // lower-case hex SHA-256 of the staged copy
    std::optional<std::string> pinnedTargetAddress; // kept and written back as stored

    bool operator==(const Resource&) const = default;
};

// What identifies a resource apart from its id; texts compare exactly. Not stored.
struct ResourceIdentity {
    UUID sourceID;
    std::string kind;
    std::string originalAddress;

    static ResourceIdentity of(const Resource& resource) {
        return {resource.sourceID, resource.kind, resource.originalAddress};
    }

    bool operator==(const ResourceIdentity&) const = default;
};

// One edge of the resource graph: the owner needs the required resource.
struct Dependency {
    UUID ownerID;
    UUID requiredID;

    bool operator==(const Dependency&) const = default;
};

// A named entry point of the resource graph; everything reachable from its resource is kept.
struct ProjectRoot {
    static constexpr const char* kDraftSlotSamplesRole = "draft-slot-samples";

    UUID id;
    UUID resourceID;
    std::string role;

    bool operator==(const ProjectRoot&) const = default;
};

void to_json(nlohmann::json& json, const DirectSlotObject& object);
void from_json(const nlohmann::json& json, DirectSlotObject& object);
void to_json(nlohmann::json& json, const DraftSlot& slot);
void from_json(const nlohmann::json& json, DraftSlot& slot);
void to_json(nlohmann::json& json, const DraftSetlist& setlist);
void from_json(const nlohmann::json& json, DraftSetlist& setlist);
void to_json(nlohmann::json& json, const Resource& resource);
void from_json(const nlohmann::json& json, Resource& resource);
void to_json(nlohmann::json& json, const Dependency& dependency);
void from_json(const nlohmann::json& json, Dependency& dependency);
void to_json(nlohmann::json& json, const ProjectRoot& root);
void from_json(const nlohmann::json& json, ProjectRoot& root);

} // namespace tessaro

template <>
struct std::hash<tessaro::ResourceIdentity> {
    std::size_t operator()(const tessaro::ResourceIdentity& identity) const noexcept;
};

template <>
struct std::hash<tessaro::Dependency> {
    std::size_t operator()(const tessaro::Dependency& dependency) const noexcept;
};
