/*
 * Finds out what lies at a target address and who uses which sound. referenceIndex walks the base
 * catalog, then the planned additions, then the draft slots, and files each use under the target
 * address of the sound used. The first two passes share appendReferences and differ in the mapping
 * and flags they hand it. Additions and slots look places up in `targets`, so that map has to be
 * complete before either pass runs.
 */
#include "TargetLibrary/LibraryReferences.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Dependencies/ProgramUsage.h"
#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/TargetPlanError.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <unordered_set>

namespace tessaro::LibraryEditor {

namespace {

// Program references inside program and combi records.
constexpr std::size_t kReferenceTimbresOffset = 4802;
// Distance from one timbre block to the next; the status and mute offsets below count from the
// start of a block.
constexpr std::size_t kReferenceTimbreBytes = 188;
constexpr int kReferenceTimbres = 16;
constexpr std::size_t kReferenceStatusByte = 2;
constexpr std::size_t kReferenceMuteByte = 34;
constexpr std::uint8_t kReferenceMuteBit = 0x80;
// Program banks never taken over as sources: an added sound keeps such references as they are.
constexpr std::int64_t kFixedProgramBanksFirst = 6;
// Both ends belong to the range: banks 6 and 16 are kept as they are, banks 5 and 17 need a
// planned place.
constexpr std::int64_t kFixedProgramBanksLast = 16;

// A timbre plays an internal program only with status INT (1) or BTH (2).
bool playsInternalProgram(std::uint8_t statusByte) {
    // The status sits in the top three bits, so the lower five do not matter: 0x45 >> 5 is 2 and
    // plays, 0x60 >> 5 is 3 and does not.
    const int status = statusByte >> 5;
    return status == 1 || status == 2;
}

using ReferenceMapping = std::function<std::optional<PCGObjectAddress>(const PCGObjectAddress&)>;

// `entry` points into a snapshot's catalog, so the snapshot must stay alive while the owner is in
// use; the loops below hold it by shared pointer.
struct ReferenceOwner {
    UUID source;
    const PCGCatalogEntry* entry = nullptr;
    std::optional<PCGObjectAddress> target;
};

// Appends the timbre or drum-track uses of one catalogued sound of `source`, read from its record with
// the project's stored edits applied.
void appendReferences(LibraryReferenceIndex& index, const KronosProject& project, const ReferenceOwner& owner,
                      const Bytes& raw, bool includeDrum, bool includeMutedTimbres,
                      const ReferenceMapping& mapping) {
    const PCGObjectAddress& address = owner.entry->address;
    // Most sounds carry no edit: their raw record is read as it is, without a copy.
    std::optional<Bytes> edited;
    if (!project.soundEdits.empty()) {
        edited = ProjectSoundEditor::apply(project.soundEdits, owner.source, address, raw, raw);
    }
    // Combi edits go on top of the sound edits' result, otherwise the second call would discard
    // what the first one changed. The raw record is passed along as well.
    if (address.kind == PCGObjectKind::combi && !project.combiEdits.empty()) {
        edited =
            ProjectCombiEditor::apply(project.combiEdits, owner.source, address, raw, edited ? *edited : raw);
    }
    const Bytes& working = edited ? *edited : raw;
    const auto append = [&](const PCGObjectAddress& used, std::optional<int> timbre, bool drumTrack) {
        // A mapping without a result drops the use silently, while one that throws ends the whole
        // index.
        if (const std::optional<PCGObjectAddress> key = mapping(used)) {
            index[*key].push_back(LibraryReference{UUID::random(),
                                                   {owner.source, address},
                                                   owner.target,
                                                   owner.entry->name.str(),
                                                   timbre,
                                                   std::nullopt,
                                                   drumTrack});
        }
    };
    if (address.kind == PCGObjectKind::combi) {
        for (int timbre = 0; timbre < kReferenceTimbres; ++timbre) {
            const std::size_t block =
                kReferenceTimbresOffset + kReferenceTimbreBytes * static_cast<std::size_t>(timbre);
            // The length test must come first because the status and mute bytes are read from the
            // same block. A short record simply yields fewer timbres: timbre 1 starts at 4990 and
            // needs 5178 bytes.
            if (block + kReferenceTimbreBytes > working.size() ||
                !playsInternalProgram(working[block + kReferenceStatusByte]) ||
                (!includeMutedTimbres && (working[block + kReferenceMuteByte] & kReferenceMuteBit) != 0)) {
                continue;
            }
            // The block holds the two address bytes in the opposite order to the one the address
            // takes them in, hence byte 1 before byte 0.
            append({PCGObjectKind::program, working[block + 1], working[block]}, timbre, false);
        }
    } else if (includeDrum && working.size() > PCGProgramLayout::kDrumTrackBankOffset) {
        // The strict size test above guarantees that the byte at the drum-track bank offset exists
        // before the record is decoded.
        append(PCGProgramMetadata::drumTrackProgram(working), std::nullopt, true);
    }
}

// Reads a PCG on the first request for its source id and hands out the same snapshot afterwards. A
// snapshot the caller supplied for that id is taken without looking at `location`.
std::shared_ptr<const PCGInspectionSnapshot> snapshotOf(LibrarySnapshots& snapshots, const UUID& id,
                                                        const std::filesystem::path& location) {
    // A reference into the map, so the assignment below also stores the snapshot for later calls.
    std::shared_ptr<const PCGInspectionSnapshot>& slot = snapshots[id];
    if (!slot) {
        slot = std::make_shared<const PCGInspectionSnapshot>(location,
                                                             PCGInspectionSnapshot::SlotSummaries::omit);
    }
    return slot;
}

} // namespace

std::optional<LibraryObjectID>
identity(const PCGObjectAddress& at, const KronosProject& project,
         const std::optional<std::vector<WholeSetMergePlacement>>& resolvedPlacements) {
    // An entry settles the owner before any planning: planning is the expensive part.
    if (resolvedPlacements || std::ranges::find(project.libraryEntries, at, &LibraryEntry::target) !=
                                  project.libraryEntries.end()) {
        // With an entry at `at` but no placements given, an empty span is enough, since the entry
        // alone answers the question.
        return identity(at, project,
                        resolvedPlacements ? std::span<const WholeSetMergePlacement>(*resolvedPlacements)
                                           : std::span<const WholeSetMergePlacement>{});
    }
    // Called for its errors alone: a project without a base fails here, before the costly planning
    // starts.
    base(project);
    const std::vector<WholeSetMergePlacement> planned = placements(project);
    // The span refers to `planned`, which therefore has to be a named local that outlives the
    // call.
    return identity(at, project, std::span<const WholeSetMergePlacement>(planned));
}

std::vector<WholeSetMergePlacement> placements(const KronosProject& project) {
    std::optional<KronosProject> derived;
    return WholeSetMergePlan::allocationSnapshot(ExportReview::exportView(project, derived)).primary;
}

LibraryReferenceIndex
referenceIndex(const KronosProject& project,
               const std::optional<std::vector<WholeSetMergePlacement>>& resolvedPlacements,
               const LibrarySnapshots& resolvedSnapshots) {
    const SourceVersion baseSource = base(project);
    if (!baseSource.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    const UUID& baseID = baseSource.id;
    // The copy lets this call add snapshots without changing the caller's map; the PCG data itself
    // stays shared.
    LibrarySnapshots snapshots = resolvedSnapshots;
    const std::shared_ptr<const PCGInspectionSnapshot> baseSnapshot =
        snapshotOf(snapshots, baseID, *baseSource.pcgLocationHint);
    const LibraryPhysicalIndex library(project);
    LibraryReferenceIndex index;

    // Removed base sounds are skipped as users, so a deleted combi no longer keeps its programs in
    // use.
    std::unordered_set<PCGObjectAddress> removed(project.removedPrograms.begin(),
                                                 project.removedPrograms.end());
    removed.insert(project.removedCombis.begin(), project.removedCombis.end());
    // Base records name programs by their base address, so each one passes through the physical
    // index to become the target address used as key.
    const ReferenceMapping baseMapping = [&](const PCGObjectAddress& used) {
        return library.physical({baseID, used});
    };
    for (const PCGCatalogEntry& entry : baseSnapshot->catalog()) {
        if (removed.contains(entry.address)) {
            continue;
        }
        const ReferenceOwner owner{baseID, &entry, library.physical({baseID, entry.address})};
        appendReferences(index, project, owner, baseSnapshot->record(entry.address), true, true, baseMapping);
    }

    // Maps a sound of a source to its target place. Library entries go in first and a planned
    // placement for the same sound overwrites them.
    std::unordered_map<LibraryObjectID, PCGObjectAddress> targets;
    for (const LibraryEntry& entry : project.libraryEntries) {
        targets[entry.identity()] = entry.target;
    }

    // Without additions the planning is skipped altogether; the library entries' targets still
    // serve the slot pass.
    if (WholeSetMergePlan::hasAdditions(project)) {
        std::vector<WholeSetMergePlacement> planned;
        if (resolvedPlacements) {
            planned = *resolvedPlacements;
        } else {
            try {
                planned = placements(project);
            } catch (const std::exception& failure) {
                throw WholeSetMergeError::blocked(
                    fmt::format("Für die sichere Verwendungsprüfung müssen die offenen "
                                "Klang-/Sample-Zuordnungen zuerst gelöst werden: {}",
                                failure.what()));
            }
        }
        // All placements are entered before any added record is read, because an added combi may
        // name a program that comes later in the plan.
        for (const WholeSetMergePlacement& placement : planned) {
            targets[{placement.sourceID, placement.source}] = placement.target;
        }
        const ProgramUsage::PerformanceIndex performances(project);
        // A sound may be planned for several places, yet its uses are indexed once. Base sounds
        // were covered by the first pass, and aliases are left out too.
        std::unordered_set<LibraryObjectID> visited;
        for (const WholeSetMergePlacement& placement : planned) {
            const LibraryObjectID added{placement.sourceID, placement.source};
            if (!visited.insert(added).second || added.sourceID == baseID ||
                isLibraryAlias(project, added.sourceID, added.address)) {
                continue;
            }
            const auto source = std::ranges::find(project.sources, added.sourceID, &SourceVersion::id);
            if (source == project.sources.end() || !source->pcgLocationHint) {
                throw DraftDependencyError::missingSource();
            }
            const std::shared_ptr<const PCGInspectionSnapshot> snapshot =
                snapshotOf(snapshots, added.sourceID, *source->pcgLocationHint);
            const PCGCatalogEntry* entry = snapshot->findEntry(added.address);
            if (entry == nullptr) {
                throw TargetPlanError::invalidSourceAddress();
            }
            const auto target = targets.find(added);
            const ReferenceOwner owner{added.sourceID, entry,
                                       target == targets.end() ? std::nullopt
                                                               : std::optional(target->second)};
            const ReferenceMapping additionMapping =
                [&](const PCGObjectAddress& used) -> std::optional<PCGObjectAddress> {
                if (used.bankID >= kFixedProgramBanksFirst && used.bankID <= kFixedProgramBanksLast) {
                    return used;
                }
                // Reached only for uses that appendReferences lets through. A muted timbre of an
                // added combi is skipped earlier, so its missing program cannot fail the index.
                const auto mapped = targets.find({added.sourceID, used});
                if (mapped == targets.end()) {
                    throw TargetPlanError::invalidSourceAddress();
                }
                return mapped->second;
            };
            // Passing false leaves muted timbres out, and the drum track counts only if the
            // performance index contains this sound.
            appendReferences(index, project, owner, snapshot->record(entry->address),
                             performances.contains(added.address, added.sourceID), false, additionMapping);
        }
    }

    for (const DraftSetlist& setlist : project.draftSetlists) {
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            const DraftSlot& slot = positioned.slot;
            // Guards the fixed offsets read below; a slot with a record of any other length is
            // passed over without an error.
            if (slot.rawSlot.size() != PCGSetListLayout::kSlotRecordBytes) {
                continue;
            }
            const std::uint8_t type = slot.rawSlot[PCGSetListLayout::kSlotControlOffset];
            // The low two bits choose the kind: 0 is a combi, 1 a program, and 2 and 3 both have
            // this bit set and are skipped.
            if ((type & 0x02) != 0) {
                continue;
            }
            // Only the low five bits of the next byte form the bank, so 0x25 gives bank 5; the
            // byte after it is the index.
            const LibraryObjectID played{slot.sourceID,
                                         {(type & 0x03) == 0 ? PCGObjectKind::combi : PCGObjectKind::program,
                                          slot.rawSlot[PCGSetListLayout::kSlotControlOffset + 1] & 0x1F,
                                          slot.rawSlot[PCGSetListLayout::kSlotControlOffset + 2]}};
            std::optional<PCGObjectAddress> key;
            // Base sounds follow the physical index, others the places in `targets`. A slot whose
            // sound has no known place adds no use, where an addition in the same position would
            // throw.
            if (slot.sourceID == baseID) {
                key = library.physical(played);
            } else if (const auto target = targets.find(played); target != targets.end()) {
                key = target->second;
            }
            if (key) {
                index[*key].push_back(LibraryReference{
                    UUID::random(), played, std::nullopt, slot.name, std::nullopt,
                    ReviewSlotLink{slot.id, setlist.id, setlist.name, positioned.position, slot.name},
                    false});
            }
        }
    }
    return index;
}

std::vector<LibraryReference> references(const PCGObjectAddress& to, const KronosProject& project) {
    // The index belongs to this call, so the list found can be moved out of it instead of copied.
    LibraryReferenceIndex index = referenceIndex(project, std::nullopt, {});
    const auto found = index.find(to);
    return found == index.end() ? std::vector<LibraryReference>{} : std::move(found->second);
}

} // namespace tessaro::LibraryEditor
