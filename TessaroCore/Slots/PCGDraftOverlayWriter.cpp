/*
 * Lays a draft over a copy of its source by turning every occupied position into a slot copy and
 * the draft's name into one rename, then leaves the writing to PCGSlotCopyWriter. Paths, draft and
 * snapshots are checked first, and the source is parsed only once its fingerprint matches. Each
 * copy joins the slot as the file holds it now, the edited draft slot and the caller's snapshot of
 * the target, so the copy writer can check both edit and target.
 */
#include "Slots/PCGDraftOverlayWriter.h"

#include "Document/PCGDraftSlotReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <set>

namespace tessaro {

namespace {

std::string draftOverlaySentence(PCGDraftOverlayError::Case errorCase) {
    using Case = PCGDraftOverlayError::Case;
    switch (errorCase) {
    case Case::invalidDraft:
        return "Ein Entwurfs-Slot passt nicht zu seiner Quelle oder zur Ziel-Setlist.";
    case Case::invalidTargetSnapshots:
        return "Die Angaben zum Ziel passen nicht zur Ziel-PCG.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    }
    return genericErrorDescription("PCGDraftOverlayError", static_cast<int>(errorCase));
}

} // namespace

PCGDraftOverlayError::PCGDraftOverlayError(Case errorCase)
    : Error(draftOverlaySentence(errorCase)), case_(errorCase) {}

namespace PCGDraftOverlayWriter {

namespace {

using namespace PCGSetListLayout;

// The count itself is out of range: with 128 slots, 127 passes while 128 and −1 fail.
bool inRange(std::int64_t value, std::uint32_t count) {
    return value >= 0 && value < std::int64_t{count};
}

void checkPaths(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL) {
    const auto problem = PCGSlotRewrite::destinationProblem(sourceURL, destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw PCGDraftOverlayError::destinationExists();
    }
    throw PCGDraftOverlayError::destinationInsideSourceFolder();
}

void checkDraft(const SourceVersion& source, const DraftSetlist& draft, int targetSetlist) {
    // A draft without slots passes, since any_of is then false; with no positions and no snapshots
    // the job shrinks to the rename.
    if (!inRange(targetSetlist, kSetlistCount) || draft.slots.size() > kSlotsPerSetlist ||
        std::any_of(draft.slots.begin(), draft.slots.end(),
                    [&](const DraftSlot& slot) { return slot.sourceID != source.id; })) {
        throw PCGDraftOverlayError::invalidDraft();
    }
}

// One well-formed snapshot of the target set list for each occupied position, and none for any other.
void checkSnapshots(const SourceVersion& source, const std::vector<PositionedSlot>& positioned,
                    int targetSetlist, const std::vector<DraftSlot>& expectedTargets) {
    std::set<std::int64_t> snapshotSlots;
    for (const DraftSlot& target : expectedTargets) {
        if (target.sourceID != source.id || target.sourceSetlist != targetSetlist ||
            !inRange(target.sourceSlot, kSlotsPerSetlist) || target.rawSlot.size() != kSlotRecordBytes ||
            !snapshotSlots.insert(target.sourceSlot).second) {
            throw PCGDraftOverlayError::invalidTargetSnapshots();
        }
    }
    std::set<std::int64_t> positions;
    for (const PositionedSlot& entry : positioned) {
        positions.insert(entry.position);
    }
    // The sizes are compared as well because a set drops repeats: two draft entries at position 3
    // and one snapshot of slot 3 give equal sets, but sizes 2 and 1.
    if (expectedTargets.size() != positioned.size() || snapshotSlots != positions) {
        throw PCGDraftOverlayError::invalidTargetSnapshots();
    }
}

// The draft slot `edited` as an allowed edit of what the source holds now at its place.
PCGSlotCopyOperation operationFor(const PositionedSlot& entry, const SourceVersion& source,
                                  const PCGFile& file, const std::vector<PCGSlotSummary>& slots,
                                  const std::vector<DraftSlot>& expectedTargets) {
    const DraftSlot& edited = entry.slot;
    if (!inRange(edited.sourceSetlist, kSetlistCount) || !inRange(edited.sourceSlot, kSlotsPerSetlist)) {
        throw PCGDraftOverlayError::invalidDraft();
    }
    // The index takes the summaries to run set list by set list: set list 2, slot 5 is entry 2 ×
    // 128 + 5 = 261. Without the range check above, set list 0, slot 130 would land on set list 1,
    // slot 2.
    const PCGSlotSummary& summary =
        slots.at(static_cast<std::size_t>(edited.sourceSetlist * kSlotsPerSetlist + edited.sourceSlot));
    if (!fits(file.data.size(), summary.offset, kSlotRecordBytes)) {
        throw PCGDraftOverlayError::invalidDraft();
    }
    DraftSlot current = PCGSetListReader::draftSlot(summary, source.id, file.data);
    // The edit validator refuses two versions whose ids differ, so the one read from the file
    // takes over the draft slot's id.
    current.id = edited.id;

    const auto target =
        std::find_if(expectedTargets.begin(), expectedTargets.end(),
                     [&](const DraftSlot& snapshot) { return snapshot.sourceSlot == entry.position; });
    // checkSnapshots has already matched positions and snapshots one to one; this keeps the end
    // iterator from being dereferenced.
    if (target == expectedTargets.end()) {
        throw PCGDraftOverlayError::invalidTargetSnapshots();
    }
    // The source place comes from the draft slot, the target place from its position: a slot taken
    // from set list 3, slot 10 that sits at position 0 is read at 3/10 and written to slot 0 of
    // the target set list.
    return PCGSlotCopyOperation(std::move(current), edited, *target);
}

} // namespace

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const SourceVersion& source, const DraftSetlist& draft, int targetSetlist,
           const std::vector<DraftSlot>& expectedTargets) {
    checkPaths(sourceURL, destinationURL);
    checkDraft(source, draft, targetSetlist);
    const std::vector<PositionedSlot> positioned = draft.positionedSlots();
    checkSnapshots(source, positioned, targetSetlist, expectedTargets);
    SourceFingerprint::verify(source, sourceURL);
    throwIfCancelled();

    const PCGFile file = PCGChunkReader::read(sourceURL);
    const std::vector<PCGSlotSummary> slots =
        namingFile(sourceURL, [&] { return PCGSetListReader::read(file.root, file.data); });
    throwIfCancelled();
    const auto banks = file.root.descendants("SBK1");
    if (banks.size() != 1) {
        throw PCGDraftOverlayError::invalidDraft();
    }
    const PCGSlotRewrite::Field nameField = PCGSlotRewrite::setlistName(*banks.front(), targetSetlist);
    if (!PCGSlotRewrite::lies(nameField, *banks.front(), file.data)) {
        throw PCGDraftOverlayError::invalidTargetSnapshots();
    }
    // A view into file.data, copied into the rename below. The copy writer reads the file again
    // and must find these same bytes in both the record and the directory.
    const ByteView expectedName = slice(file.data, nameField.offset, nameField.length);

    std::vector<PCGSlotCopyOperation> operations;
    operations.reserve(positioned.size());
    for (const PositionedSlot& entry : positioned) {
        operations.push_back(operationFor(entry, source, file, slots, expectedTargets));
    }
    // The rename is sent even if the name is unchanged, so a draft name that cannot be stored
    // stops the whole write.
    const PCGSetlistNameEdit rename{targetSetlist, Bytes(expectedName.begin(), expectedName.end()),
                                    draft.name};

    // The copy stays a temporary file until the source has been fingerprinted again: a source or side
    // file changed while the copy was made must not reach the destination.
    PCGSlotCopyWriter::write(sourceURL, destinationURL, operations, {rename}, [&] {
        SourceFingerprint::verify(source, sourceURL);
        // Checked here so that a late clash surfaces as PCGDraftOverlayError; the copy writer
        // looks again after this callback but throws its own error type.
        if (PCGSlotRewrite::somethingExists(destinationURL)) {
            throw PCGDraftOverlayError::destinationExists();
        }
    });
}

} // namespace PCGDraftOverlayWriter

} // namespace tessaro
