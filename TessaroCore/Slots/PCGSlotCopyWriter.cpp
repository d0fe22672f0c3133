/*
 * Builds the new PCG in memory from a list of noted byte changes and has it read back before it
 * takes its final place. Paths and request are checked before the source is read; then every
 * operation and rename is compared with the source and noted, and only after that are the changes
 * put into the buffer and the checksums renewed. The same list serves again to compare the written
 * file. The shorter write overloads all end in the one that takes beforeMove.
 */
#include "Slots/PCGSlotCopyWriter.h"

#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"
#include "Support/Text.h"

#include <algorithm>
#include <unordered_set>

namespace tessaro {

namespace {

std::string slotCopySentence(PCGSlotCopyError::Case errorCase) {
    using Case = PCGSlotCopyError::Case;
    switch (errorCase) {
    case Case::invalidSnapshot:
        return "Die Slot-Angaben passen nicht zur Quell-PCG.";
    case Case::unsupportedEdit:
        return "Diese Slot-Änderung kann nicht in die PCG geschrieben werden.";
    case Case::duplicateTarget:
        return "Derselbe Ziel-Slot ist mehrfach vorgesehen.";
    case Case::sourceChanged:
        return "Die Quell-PCG enthält den Slot nicht mehr so wie beim Lesen.";
    case Case::invalidSetlistName:
        return "Ein Setlist-Name ist leer, zu lang oder enthält Zeichen, die der Kronos nicht speichern "
               "kann.";
    case Case::duplicateSetlist:
        return "Dieselbe Setlist ist mehrfach vorgesehen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGSlotCopyError", static_cast<int>(errorCase));
}

} // namespace

PCGSlotCopyError::PCGSlotCopyError(Case errorCase) : Error(slotCopySentence(errorCase)), case_(errorCase) {}

namespace PCGSlotCopyWriter {

namespace {

using namespace PCGSetListLayout;
using PCGSlotRewrite::Field;

// A noted change: `bytes` go to `field`.
struct Change {
    // An offset and a length in the file's data. The copy keeps the source's layout, so one field
    // serves both for writing and for the read-back.
    Field field;
    Bytes bytes;
};

bool isPlace(std::int64_t setlist, std::int64_t slot) {
    return setlist >= 0 && setlist < std::int64_t{kSetlistCount} && slot >= 0 &&
           slot < std::int64_t{kSlotsPerSetlist};
}

bool isWellFormed(const DraftSlot& slot, const UUID& source) {
    return slot.sourceID == source && isPlace(slot.sourceSetlist, slot.sourceSlot) &&
           slot.rawSlot.size() == kSlotRecordBytes;
}

void checkPaths(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL) {
    const auto problem = PCGSlotRewrite::destinationProblem(sourceURL, destinationURL);
    if (!problem) {
        return;
    }
    if (*problem == PCGSlotRewrite::DestinationProblem::exists) {
        throw PCGSlotCopyError::destinationExists();
    }
    throw PCGSlotCopyError::destinationInsideSourceFolder();
}

// Everything that can be checked before the source is read.
void checkRequest(const std::vector<PCGSlotCopyOperation>& operations,
                  const std::vector<PCGSetlistNameEdit>& setlistNames) {
    if (operations.empty() && setlistNames.empty()) {
        throw PCGSlotCopyError::invalidSnapshot();
    }
    for (const PCGSlotCopyOperation& operation : operations) {
        // The first operation sets the source that all others must share. editedSource is not
        // looked at here; checkEdit covers it later.
        const UUID& source = operations.front().sourceSlot.sourceID;
        if (!isWellFormed(operation.sourceSlot, source) || !isWellFormed(operation.expectedTarget, source)) {
            throw PCGSlotCopyError::invalidSnapshot();
        }
    }
    std::unordered_set<std::int64_t> targets;
    for (const PCGSlotCopyOperation& operation : operations) {
        const DraftSlot& target = operation.expectedTarget;
        // The loop above has held every slot to 0–127, so each place gets a number of its own:
        // 0/127 gives 127 and 1/0 gives 128. Source slots may repeat, since one slot can be copied
        // to several targets.
        if (!targets.insert(target.sourceSetlist * kSlotsPerSetlist + target.sourceSlot).second) {
            throw PCGSlotCopyError::duplicateTarget();
        }
    }
    std::unordered_set<int> renamed;
    for (const PCGSetlistNameEdit& edit : setlistNames) {
        if (!renamed.insert(edit.setlist).second) {
            throw PCGSlotCopyError::duplicateSetlist();
        }
    }
}

void checkEdit(const DraftSlot& original, const DraftSlot& edited) {
    try {
        PCGSlotEditValidator::validate(original, edited);
    } catch (const PCGSlotEditError& error) {
        // This handler has to stand before the one for Error, its base class, or unsupportedEdit
        // would come out as invalidSnapshot.
        throw error.errorCase() == PCGSlotEditError::Case::unsupportedEdit
            ? PCGSlotCopyError::unsupportedEdit()
            : PCGSlotCopyError::invalidSnapshot();
    } catch (const Error&) {
        throw PCGSlotCopyError::invalidSnapshot();
    }
}

// The name field bytes of a replacement, stored untrimmed and zero-padded. It must be Latin-1, one to 24
// bytes without a zero byte, and hold more than white space and line breaks.
Bytes storableName(const std::string& replacement) {
    std::optional<Bytes> bytes = Latin1::encode(replacement);
    // The limit applies to the encoded bytes, not to the string: 24 letters ü fit, though they
    // take 48 bytes in UTF-8.
    if (!bytes || bytes->empty() || bytes->size() > kNameBytes ||
        std::find(bytes->begin(), bytes->end(), std::uint8_t{0}) != bytes->end() ||
        trimmedWhitespaceAndNewlines(replacement).empty()) {
        throw PCGSlotCopyError::invalidSetlistName();
    }
    // A four-letter name gets 20 zero bytes, which also wipe the rest of a longer old name; a name
    // of 24 letters has no zero after it.
    bytes->resize(kNameBytes, 0);
    return *bytes;
}

// Only notes what to write, after the edit and both places have been checked against the source. A
// failure throws while nothing has been changed yet.
void noteOperation(const PCGSlotCopyOperation& operation, const PCGFile& source,
                   const PCGSlotRewrite::SetlistChunks& chunks, std::vector<Change>& changes) {
    checkEdit(operation.sourceSlot, operation.editedSource);
    const DraftSlot& from = operation.sourceSlot;
    const DraftSlot& to = operation.expectedTarget;
    // checkRequest has held these set list and slot numbers to 0–127, so the casts to int lose
    // nothing.
    const Field sourceRecord = PCGSlotRewrite::slotRecord(*chunks.bank, static_cast<int>(from.sourceSetlist),
                                                          static_cast<int>(from.sourceSlot));
    const Field targetRecord = PCGSlotRewrite::slotRecord(*chunks.bank, static_cast<int>(to.sourceSetlist),
                                                          static_cast<int>(to.sourceSlot));
    const Field targetName = PCGSlotRewrite::directorySlotName(
        *chunks.directory, static_cast<int>(to.sourceSetlist), static_cast<int>(to.sourceSlot));
    // The order matters: the chain stops at the first failure, so contents are compared only for
    // fields already found to lie in their chunk. The directory name needs a place but no
    // comparison, as it is about to be overwritten.
    if (!PCGSlotRewrite::lies(sourceRecord, *chunks.bank, source.data) ||
        !PCGSlotRewrite::lies(targetRecord, *chunks.bank, source.data) ||
        !PCGSlotRewrite::lies(targetName, *chunks.directory, source.data) ||
        !PCGSlotRewrite::holds(source.data, sourceRecord, from.rawSlot) ||
        !PCGSlotRewrite::holds(source.data, targetRecord, to.rawSlot)) {
        throw PCGSlotCopyError::sourceChanged();
    }
    const Bytes& edited = operation.editedSource.rawSlot;
    changes.push_back({targetRecord, edited});
    // The record begins with its name, so its first 24 bytes keep the directory in step with the
    // record.
    changes.push_back({targetName, Bytes(edited.begin(), edited.begin() + kNameBytes)});
}

void noteRename(const PCGSetlistNameEdit& edit, const PCGFile& source,
                const PCGSlotRewrite::SetlistChunks& chunks, std::vector<Change>& changes) {
    // A set list out of range or an expected name of the wrong length is reported as an invalid
    // name too.
    if (edit.setlist < 0 || edit.setlist >= static_cast<int>(kSetlistCount) ||
        edit.expectedRawName.size() != kNameBytes) {
        throw PCGSlotCopyError::invalidSetlistName();
    }
    Bytes name = storableName(edit.replacement);
    const Field record = PCGSlotRewrite::setlistName(*chunks.bank, edit.setlist);
    const Field directory = PCGSlotRewrite::directorySetlistName(*chunks.directory, edit.setlist);
    // Both stored copies of the name must match the expected one, so a file whose record and
    // directory disagree is refused as changed.
    if (!PCGSlotRewrite::lies(record, *chunks.bank, source.data) ||
        !PCGSlotRewrite::lies(directory, *chunks.directory, source.data) ||
        !PCGSlotRewrite::holds(source.data, record, edit.expectedRawName) ||
        !PCGSlotRewrite::holds(source.data, directory, edit.expectedRawName)) {
        throw PCGSlotCopyError::sourceChanged();
    }
    // Copied first and moved second; the other way round the record would receive an emptied name.
    changes.push_back({record, name});
    changes.push_back({directory, std::move(name)});
}

// The written file passes the full validation and holds every change. No two changes share a place:
// targets differ, and renames touch names only.
void verifyOutput(const PCGFile& written, const std::vector<Change>& changes) {
    PCGSetListReader::validate(written.root, written.data);
    for (const Change& change : changes) {
        if (!PCGSlotRewrite::holds(written.data, change.field, change.bytes)) {
            throw PCGSlotCopyError::invalidOutput();
        }
    }
}

} // namespace

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGSlotCopyOperation>& operations,
           const std::vector<PCGSetlistNameEdit>& setlistNames, const std::function<void()>& beforeMove) {
    checkPaths(sourceURL, destinationURL);
    checkRequest(operations, setlistNames);
    throwIfCancelled();

    PCGFile source = PCGSlotRewrite::readValidated(sourceURL);
    const auto chunks = PCGSlotRewrite::setlistChunks(source.root);
    if (!chunks) {
        throw PCGSlotCopyError::invalidSnapshot();
    }
    // Every check of every operation and rename comes before any change, so all of them see the source.
    std::vector<Change> changes;
    // Since each operation is noted against the untouched source, copying slot 1 over slot 2
    // together with slot 2 over slot 1 swaps them.
    for (const PCGSlotCopyOperation& operation : operations) {
        noteOperation(operation, source, *chunks, changes);
    }
    for (const PCGSetlistNameEdit& edit : setlistNames) {
        noteRename(edit, source, *chunks, changes);
    }
    throwIfCancelled();

    // Only the data is moved out; source.root, where the chunks were found, stays for
    // renewChecksums.
    Bytes copy = std::move(source.data); // the source buffer is not used again
    for (const Change& change : changes) {
        PCGSlotRewrite::put(copy, change.field, change.bytes);
    }
    // Has to follow the last put, or the checksums would not match the new bytes.
    PCGSlotRewrite::renewChecksums(copy, *chunks);
    throwIfCancelled();

    PCGSlotRewrite::writeVerified(
        destinationURL, copy, [&](const PCGFile& written) { verifyOutput(written, changes); },
        [&] {
            // The caller's checks may take a while, so the destination is looked for after them,
            // as this callback's last step.
            beforeMove();
            if (PCGSlotRewrite::somethingExists(destinationURL)) {
                throw PCGSlotCopyError::destinationExists();
            }
        });
}

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGSlotCopyOperation>& operations,
           const std::vector<PCGSetlistNameEdit>& setlistNames) {
    // With an empty callback, only the check for an existing destination is left before the move.
    write(sourceURL, destinationURL, operations, setlistNames, [] {});
}

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget) {
    // editedSource equals sourceSlot here, yet the validator still runs and refuses a slot whose
    // settings do not decode or whose name disagrees with its record.
    write(sourceURL, destinationURL, {PCGSlotCopyOperation(sourceSlot, expectedTarget)}, {});
}

} // namespace PCGSlotCopyWriter

} // namespace tessaro
