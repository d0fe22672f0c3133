/*
 * Lays the project's draft slots onto the target's set lists and works out, slot by slot, the
 * bytes to write and the reasons not to write them. `prepare` first indexes the target's slot
 * records and re-reads the original of every draft slot, and only then walks the positions.
 * `prepared` decides each slot: the original record says which object is played, the draft record
 * supplies the bytes, and the placements give the new address. A slot it cannot resolve keeps a
 * blocker in its result, while a missing source or a bad position ends the whole call.
 */
#include "Export/ProjectSlotPreparation.h"

#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/ProjectError.h"
#include "Document/SlotSelection.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <unordered_map>

namespace tessaro {

namespace {

namespace fs = std::filesystem;
using namespace PCGSetListLayout;

constexpr std::size_t kTypeByte = kSlotControlOffset;      // bits 0–1: the object's kind
constexpr std::size_t kBankByte = kSlotControlOffset + 1;  // bits 0–4: its bank; bits 5–7 transpose
constexpr std::size_t kIndexByte = kSlotControlOffset + 2; // its index
// Keeps the transpose bits when the bank is replaced: a bank byte of 0x63 moved to bank 17 becomes
// 0x60 | 0x11 = 0x71. Without the mask the old bank bits would mix with the new ones.
constexpr std::uint8_t kKeptBankBits = 0xE0;
// Used for two bounds: the fixed-bank programs that keep their reference and the highest index
// `renumbered` accepts, 127 in both cases.
constexpr std::int64_t kBuiltInIndexLimit = 128;
constexpr std::int64_t kTargetSetlists = kSetlistCount;

// Original slots by source id, then by draft slot id.
using Originals = std::unordered_map<UUID, std::unordered_map<UUID, DraftSlot>>;

// The summaries hold offsets into the file's bytes, so the two are kept together and used as a
// pair.
struct SlotTable {
    std::shared_ptr<const PCGFile> file;
    std::shared_ptr<const std::vector<PCGSlotSummary>> slots;
};

SlotTable readSlotTable(const fs::path& pcg) {
    SlotTable table{PCGChunkReader::readShared(pcg), {}};
    table.slots =
        namingFile(pcg, [&] { return PCGSetListReader::readShared(table.file->root, table.file->data); });
    return table;
}

// Collects the slots of each source before opening it, then stores the originals as copies, so a
// source's file and slot table can be released before the next one is read. A slot whose source id
// the project does not list is collected nowhere here; `originalOf` reports it later.
Originals readOriginals(const KronosProject& project) {
    Originals originals;
    for (const SourceVersion& source : project.sources) {
        std::vector<const DraftSlot*> slots;
        for (const DraftSetlist& setlist : project.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                if (slot.sourceID == source.id) {
                    slots.push_back(&slot);
                }
            }
        }
        // Comes before the path check, so a source that no slot uses may lack its path or its
        // files without stopping the preparation.
        if (slots.empty()) {
            continue;
        }
        throwIfCancelled();
        if (!source.pcgLocationHint) {
            throw DraftDependencyError::missingPCGPath();
        }
        const fs::path pcg(*source.pcgLocationHint);
        SourceFingerprint::verify(source, pcg);
        const SlotTable table = readSlotTable(pcg);
        std::unordered_map<UUID, DraftSlot>& ofSource = originals[source.id];
        for (const DraftSlot* slot : slots) {
            // Within a source the slot id is the only key, and a repeated id would keep the later
            // original. Ids must therefore be unique per source for `originalOf` to return the
            // matching record.
            ofSource.insert_or_assign(
                slot->id, DraftSlotOrigin::original(*slot, pcg, ByteView(table.file->data),
                                                    std::span<const PCGSlotSummary>(*table.slots)));
        }
        SourceFingerprint::verify(source, pcg);
    }
    return originals;
}

// The reference points into `originals`, so the map must outlive its use and stay unchanged;
// `prepare` holds it as a constant through the whole loop. An unknown source and an unknown slot
// end in the same error.
const DraftSlot& originalOf(const Originals& originals, const DraftSlot& slot) {
    const auto source = originals.find(slot.sourceID);
    if (source != originals.end()) {
        const auto found = source->second.find(slot.id);
        if (found != source->second.end()) {
            return found->second;
        }
    }
    throw DraftDependencyError::missingSource();
}

// The prepared record and its blockers, or nothing when the slot cannot be prepared.
struct Prepared {
    Bytes slot;
    // Can be filled beside a complete record: the bytes are then known but may not be written.
    std::vector<std::string> blockers;
};

// Both parts must agree, because two sources can hold different objects at the same bank and
// index.
bool matches(const TargetPlacement& placement, const UUID& source, const PCGObjectAddress& object) {
    return placement.sourceVersionID == source && placement.sourceAddress == object;
}

// Changes a copy, so the draft stays as it is. The range check has to precede the narrowing casts:
// an index of 300 would otherwise be stored as 44.
Bytes renumbered(const DraftSlot& draft, const PCGObjectAddress& target) {
    // The bank has five bits and the index one byte; a target outside them cannot be written into a slot.
    if (target.bankID < 0 || target.bankID > SlotControl::kBankIDMask || target.index < 0 ||
        target.index >= kBuiltInIndexLimit) {
        throw ProjectError::invalidDraftSlot();
    }
    Bytes record = draft.rawSlot;
    record[kBankByte] = static_cast<std::uint8_t>((record[kBankByte] & kKeptBankBits) | target.bankID);
    record[kIndexByte] = static_cast<std::uint8_t>(target.index);
    return record;
}

// Looks the object up by the bank and index of the original record, since placements are keyed by
// the address in the source. The result is nothing, a record free to write, or a record with
// blockers.
std::optional<Prepared> prepared(const DraftSlot& draft, const DraftSlot& original,
                                 const ProjectObjectPreparation& objects) {
    PCGSlotEditValidator::validate(original, draft);
    const std::uint8_t type = original.rawSlot[kTypeByte] & SlotControl::kKindMask;
    if (type != SlotControl::kCombiKind && type != SlotControl::kProgramKind) {
        return std::nullopt;
    }
    const PCGObjectAddress object{
        type == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program,
        original.rawSlot[kBankByte] & SlotControl::kBankIDMask, original.rawSlot[kIndexByte]};
    // Program 5 of bank 10 returns here with its reference untouched. An index of 128 or more in
    // such a bank is looked up like that of other programs.
    if (object.kind == PCGObjectKind::program && isBuiltInProgramBank(object.bankID) &&
        object.index < kBuiltInIndexLimit) {
        return Prepared{draft.rawSlot, {}};
    }
    // A hit here ends the search without blockers, so an object that also has a snapshot does not
    // pick up the snapshot's blockers.
    for (const TargetPlacement& placement : objects.referencePlacements) {
        if (matches(placement, draft.sourceID, object)) {
            return Prepared{renumbered(draft, placement.targetAddress), {}};
        }
    }
    for (const ProjectObjectSnapshot& snapshot : objects.snapshots) {
        if (!matches(snapshot.placement, draft.sourceID, object)) {
            continue;
        }
        Prepared result{renumbered(draft, snapshot.placement.targetAddress), {}};
        if (object.kind == PCGObjectKind::program) {
            result.blockers = snapshot.writerBlockers();
            return result;
        }
        // A combi takes its blockers from the plan with the same resource id; the snapshot's own
        // writer blockers are asked for programs only. Without a plan the record is still built,
        // but it is blocked.
        const auto plan = std::ranges::find(objects.combiPlans, snapshot.placement.resourceID,
                                            &ProjectCombiReferencePlan::id);
        result.blockers = plan == objects.combiPlans.end()
                              ? std::vector<std::string>{ProjectSlotPreparation::kMissingCombiPlan}
                              : plan->blockers;
        return result;
    }
    return std::nullopt;
}

} // namespace

ProjectSlotPlanError::ProjectSlotPlanError(Case errorCase)
    : Error("Die Projekt-Setlists passen nicht ab der gewählten Ziel-Setlist in den Bereich 000–127."),
      case_(errorCase) {}

std::vector<ProjectSlotPreparation> ProjectSlotPreparation::prepare(const KronosProject& project,
                                                                    const SourceVersion& target,
                                                                    const fs::path& targetURL,
                                                                    std::int64_t startSetlist,
                                                                    const ProjectObjectPreparation& objects) {
    const auto setlists = static_cast<std::int64_t>(project.draftSetlists.size());
    // The start is tested first, so the remainder lies between 1 and 128. From start 120 eight set
    // lists fit (120–127), while nine exceed the remainder of 8.
    if (startSetlist < 0 || startSetlist >= kTargetSetlists || setlists > kTargetSetlists - startSetlist) {
        throw ProjectSlotPlanError::invalidRange();
    }
    SourceFingerprint::verify(target, targetURL);
    const SlotTable targetTable = readSlotTable(targetURL);
    const Originals originals = readOriginals(project);

    std::vector<ProjectSlotPreparation> result;
    for (std::int64_t index = 0; index < setlists; ++index) {
        const DraftSetlist& setlist = project.draftSetlists[static_cast<std::size_t>(index)];
        const std::int64_t targetSetlist = startSetlist + index;
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            throwIfCancelled();
            const DraftSlot& draft = positioned.slot;
            const DraftSlot& original = originalOf(originals, draft);
            // Must precede the flat index: position 128 of set list 3 would give 3 * 128 + 128 =
            // 512, which is the first slot of set list 4 and would pass the bounds check of `at`.
            if (positioned.position < 0 ||
                positioned.position >= static_cast<std::int64_t>(kSlotsPerSetlist)) {
                throw ProjectError::invalidDraftPosition();
            }
            // The table is addressed by flat number, so set list 2, position 5 is entry 2 * 128 +
            // 5 = 261.
            const PCGSlotSummary& summary = targetTable.slots->at(
                static_cast<std::size_t>(targetSetlist * kSlotsPerSetlist + positioned.position));
            const ByteView targetRecord = slice(targetTable.file->data, summary.offset, kSlotRecordBytes);

            std::optional<Prepared> slot;
            // Only the preparation itself is guarded. The lookup of the original and the position
            // check stand outside, so their errors still reach the caller.
            try {
                slot = prepared(draft, original, objects);
            } catch (const Error&) {
                slot.reset(); // reported as the slot's blocker, not as a failure of the whole preparation
            }
            // Starts as the unprepared case and is overwritten only on success, so a record
            // without prepared bytes always names a blocker.
            ProjectSlotPreparation record{
                draft.id,
                setlist.name,
                draft.name,
                targetSetlist,
                positioned.position,
                original.rawSlot,
                Bytes(targetRecord.begin(), targetRecord.end()),
                std::nullopt,
                {SlotSelection::playsSong(draft.rawSlot) ? kSongSlot : kUnpreparedSlot}};
            if (slot) {
                record.preparedSlot = std::move(slot->slot);
                record.blockers = std::move(slot->blockers);
            }
            result.push_back(std::move(record));
        }
    }
    // Every `expectedTarget` was copied since the first check. If the target changed meanwhile,
    // those copies no longer describe it, and the whole list is dropped.
    SourceFingerprint::verify(target, targetURL);
    return result;
}

} // namespace tessaro
