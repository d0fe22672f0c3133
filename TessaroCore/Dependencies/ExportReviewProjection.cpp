/*
 * Derives the project an export works on by taking the review's omitted slots out of a copy.
 * projectForExport first checks that the omitted ids are additions, then loads the base PCG's slot
 * table, swaps omitted set-list slots for the base's own ones and drops the roots that lead to
 * omitted slots. Pruning the edits comes last, because it analyses the slots that remain in the
 * derived project. omitsSlots decides at each entry point whether any of this work, the copy
 * included, is needed.
 */
#include "Dependencies/ExportReviewProjection.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/PCGDraftSlotReader.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tessaro::ExportReview {

namespace {

using PCGSetListLayout::kSlotsPerSetlist;

// The base PCG's set-list slots with the bytes they point into; empty without a base PCG location.
struct BaseSlotTable {
    std::optional<PCGFile> file;
    std::vector<PCGSlotSummary> slots;
};

// A project without a base, a base id that no source carries and a base without a location all
// give the empty table. That is no error yet: restoredSlot refuses the empty table, so the call
// fails only when a set-list slot has to be put back.
BaseSlotTable baseSlotTable(const KronosProject& project) {
    BaseSlotTable table;
    if (!project.fullSetBaseSourceID) {
        return table;
    }
    const auto base =
        std::find_if(project.sources.begin(), project.sources.end(),
                     [&](const SourceVersion& source) { return source.id == *project.fullSetBaseSourceID; });
    if (base == project.sources.end() || !base->pcgLocationHint) {
        return table;
    }
    const std::filesystem::path pcg(*base->pcgLocationHint);
    table.file = PCGChunkReader::read(pcg);
    table.slots = namingFile(pcg, [&] { return PCGSetListReader::read(table.file->root, table.file->data); });
    return table;
}

std::unordered_set<UUID> additionSlotIDs(const KronosProject& project) {
    std::unordered_set<UUID> ids;
    const auto collect = [&](const DraftSlot& slot) {
        // Without a base the optional is empty and equals no id, so all slots then count as
        // additions.
        if (slot.sourceID != project.fullSetBaseSourceID) {
            ids.insert(slot.id);
        }
    };
    for (const DraftSetlist& setlist : project.draftSetlists) {
        std::for_each(setlist.slots.begin(), setlist.slots.end(), collect);
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        collect(entry.slot);
    }
    return ids;
}

// The base set's own slot at set list `setlist`, position `position`, as a new draft slot standing there.
DraftSlot restoredSlot(const BaseSlotTable& table, const UUID& base, std::size_t setlist,
                       std::int64_t position) {
    if (position < 0 || position >= static_cast<std::int64_t>(kSlotsPerSetlist)) {
        throw ProjectError::invalidDraftPosition();
    }
    // The table is in set-list-major order: set list 2, position 5 is entry 2 × 128 + 5 = 261. The
    // range check above keeps a position of 128 from landing on the first slot of the next set
    // list.
    const std::size_t entry = setlist * kSlotsPerSetlist + static_cast<std::size_t>(position);
    if (!table.file || entry >= table.slots.size()) {
        throw ProjectError::invalidDraftPosition();
    }
    DraftSlot slot = PCGSetListReader::draftSlot(table.slots[entry], base, table.file->data);
    slot.targetPosition = position;
    slot.sourceSetlist = static_cast<std::int64_t>(setlist);
    slot.sourceSlot = position;
    return slot;
}

// A program or combi of one source version.
struct SourceObject {
    UUID source;
    PCGObjectAddress address;

    bool operator==(const SourceObject&) const = default;
};

struct SourceObjectHash {
    std::size_t operator()(const SourceObject& object) const noexcept {
        return std::hash<UUID>{}(object.source) * 31 + std::hash<PCGObjectAddress>{}(object.address);
    }
};

using SourceObjects = std::unordered_set<SourceObject, SourceObjectHash>;

// The objects the addition slots of `project` need in the target. The slots share one file-hash and
// read scope, so each source is fingerprinted and parsed once however many slots it feeds.
SourceObjects demandedObjects(const KronosProject& project) {
    const FileHashScope hashes;
    const PCGReadScope reads;
    SourceObjects objects;
    // The project is validated once for all slots, when the first addition is analysed: a view without
    // additions validates nothing, as one analysis per slot would not.
    std::optional<DraftDependencyAnalyzer::ProjectAnalysis> analysis;
    for (const DraftSlot* slot : project.analysisSlots()) {
        if (slot->sourceID == project.fullSetBaseSourceID) {
            continue;
        }
        throwIfCancelled();
        if (!analysis) {
            analysis.emplace(project);
        }
        for (const TargetDemand& demand : DraftDependencyAnalyzer::inspect(*slot, *analysis).demands) {
            // The set keeps one entry however many slots need the same object of the same source.
            objects.insert({demand.sourceVersionID, demand.sourceAddress});
        }
    }
    return objects;
}

// Drops the sound and combi edits that no remaining addition needs; the base's own edits always stay.
void pruneEdits(KronosProject& project) {
    // The demands are collected while all edits are still in place. The analysis refers to the
    // project and needs it unchanged, and it is gone before the first edit is erased.
    const SourceObjects demanded = demandedObjects(project);
    const auto unneeded = [&](const UUID& source, const PCGObjectAddress& address) {
        return source != project.fullSetBaseSourceID && !demanded.contains({source, address});
    };
    std::erase_if(project.soundEdits,
                  [&](const SoundControlEdit& edit) { return unneeded(edit.sourceID, edit.address); });
    std::erase_if(project.combiEdits, [&](const CombiTimbreEdit& edit) {
        // A combi edit stores only bank and index; the kind is added here so that the key can
        // equal a demand's address.
        return unneeded(edit.sourceID, {PCGObjectKind::combi, edit.bank, edit.index});
    });
}

} // namespace

bool omitsSlots(const KronosProject& project) noexcept {
    return project.exportReview && !project.exportReview->omittedSlots.empty();
}

const KronosProject& exportView(const KronosProject& project, std::optional<KronosProject>& derived) {
    if (!omitsSlots(project)) {
        return project;
    }
    // The reference points into `derived`, so it holds only while the caller keeps that optional
    // alive and does not refill it.
    return derived.emplace(projectForExport(project));
}

KronosProject projectForExport(const KronosProject& project) {
    if (!omitsSlots(project)) {
        return project;
    }
    const std::unordered_set<UUID> omitted(project.exportReview->omittedSlots.begin(),
                                           project.exportReview->omittedSlots.end());
    const std::unordered_set<UUID> additions = additionSlotIDs(project);
    // Checked before the base PCG is read, so a list with an unknown id or the id of a base slot
    // fails without touching the file.
    if (!std::all_of(omitted.begin(), omitted.end(),
                     [&](const UUID& id) { return additions.contains(id); })) {
        throw ProjectError::invalidDraftSlot();
    }
    const BaseSlotTable table = baseSlotTable(project);

    KronosProject result = project;
    std::erase_if(result.libraryEntries,
                  [&](const LibraryEntry& entry) { return omitted.contains(entry.slot.id); });
    for (std::size_t index = 0; index < result.draftSetlists.size(); ++index) {
        DraftSetlist& setlist = result.draftSetlists[index];
        // Done while the set list still has all its slots: the position of a taken slot is
        // dereferenced below to find the base slot that replaces it.
        setlist.pinPositions();
        std::vector<DraftSlot> kept;
        std::vector<DraftSlot> taken;
        for (DraftSlot& slot : setlist.slots) {
            (omitted.contains(slot.id) ? taken : kept).push_back(std::move(slot));
        }
        if (project.fullSetBaseSourceID) {
            for (const DraftSlot& slot : taken) {
                // Restored slots go to the end, so the vector no longer follows the positions:
                // with slots at 0, 1 and 2 and the middle one omitted, the order becomes 0, 2, 1.
                // The place is told by targetPosition, not by the index.
                kept.push_back(
                    restoredSlot(table, *project.fullSetBaseSourceID, index, *slot.targetPosition));
            }
        }
        setlist.slots = std::move(kept);
    }

    std::unordered_set<UUID> omittedLinks;
    for (const Resource& resource : result.resources) {
        if (resource.kind != Resource::kDraftSlotKind) {
            continue;
        }
        const std::optional<UUID> slot = UUID::fromString(resource.originalAddress);
        // A resource address that does not parse as a UUID matches no omitted slot, and its root
        // stays.
        if (slot && omitted.contains(*slot)) {
            omittedLinks.insert(resource.id);
        }
    }
    std::erase_if(result.roots,
                  [&](const ProjectRoot& root) { return omittedLinks.contains(root.resourceID); });
    // With the list empty, projecting the result again returns it as it is.
    result.exportReview->omittedSlots.clear();
    pruneEdits(result);
    return result;
}

} // namespace tessaro::ExportReview
