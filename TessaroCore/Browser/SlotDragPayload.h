#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tessaro {

// How a drop may land: `fixedPositions` puts the dragged slots on the consecutive positions from the gap
// on (otherwise they only need room in the set list); the two replacing switches let a drop of source
// slots or of draft slots cover occupied positions.
struct SlotDropOptions {
    bool fixedPositions = false;
    bool replacingSourceSlots = false;
    bool replacingProjectSlots = false;
};

// What a slot drag inside the window carries, as the one line of text the drag holds:
//   "kronos-sources:<source version id>:<set list>:<slot>,<slot>,…"  slots of a set list of a source PCG
//   "kronos-draft-grid:<project id>:<set list id>:<position>=<slot id or ->,…"  tiles of a draft set list
//   "kronos-drafts:<project id>:<set list id>:<slot id>,<slot id>,…"  draft slots by identity (read only)
// The text comes from outside (any program can put text on a drag), so reading it is strict and bounded.
struct SlotDragPayload {
    // Slots of one set list of a source PCG: numbers 0–127, ascending, no repeats, 1–128 of them.
    struct Source {
        UUID version;             // the SourceVersion the slots were taken from
        std::int64_t setlist = 0; // 0–127 in that PCG
        std::vector<std::int64_t> slots;

        bool operator==(const Source&) const = default;
    };
    // A block of tiles of a draft set list: positions 0–127 strictly ascending, each with the id of the
    // slot that stood there when the drag started (absent for an empty position).
    struct ProjectPositions {
        UUID project;
        UUID setlist;
        std::vector<std::int64_t> positions;
        std::vector<std::optional<UUID>> expectedIDs; // one per position

        bool operator==(const ProjectPositions&) const = default;
    };
    // Draft slots of one draft set list by identity, in the order given, no repeats, 1–128 of them.
    struct Project {
        UUID project;
        UUID setlist;
        std::vector<UUID> slots;

        bool operator==(const Project&) const = default;
    };

    static constexpr std::size_t kMaximumTextBytes = 6000; // 128 grid items take about 5,300
    static constexpr std::size_t kMaximumItems = 128;

    std::variant<Source, ProjectPositions, Project> value;

    // Reads a drag text. Nothing is trimmed; UUIDs may be written in either letter case; numbers are
    // decimal digits with at most one leading sign and any leading zeros, must fit a signed 64-bit
    // integer and then lie in 0–127. The length is checked before the text is split. Each broken rule
    // throws its own SlotDragPayloadError case. Pure: reads nothing but the text.
    static SlotDragPayload parse(std::string_view text);
    // parse() without a reason: absent for any text it refuses.
    static std::optional<SlotDragPayload> fromText(std::string_view text);

    // The texts the window writes when a drag starts: UUIDs in upper case, plain decimal numbers, the
    // slots or positions in ascending order. No text is written for `Project`, which is read only.
    static std::string text(const Source& source);
    static std::string text(const ProjectPositions& positions);

    // Whether the payload may be dropped into draft set list `target` of `project` (the project as the
    // window holds it) at position `gap` (0–128): the target must exist, a source drag must come from the
    // source version `sourceVersion` and set list `sourceSetlist` the window shows now and name only
    // slots in `availableSourceSlots`, a drag of draft slots must belong to this project and its slots
    // (or, for tiles, the slots that stood at the dragged positions) must still be where they were, and
    // the dropped slots must fit: on free positions from the gap on unless a replacing switch allows
    // covering occupied ones, or anywhere in the set list without `fixedPositions` (slots moved within
    // one set list need no new room). Pure; answers false without a reason.
    bool canDrop(const KronosProject& project, const UUID& target, std::int64_t gap,
                 const std::optional<UUID>& sourceVersion, std::int64_t sourceSetlist,
                 const std::unordered_set<std::int64_t>& availableSourceSlots,
                 const SlotDropOptions& options) const;

    bool operator==(const SlotDragPayload&) const = default;
};

} // namespace tessaro
