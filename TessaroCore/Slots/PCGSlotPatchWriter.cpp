/*
 * Replaces one slot in a copy of a PCG file and lets that copy reach the destination once it has
 * been read back and compared. write tests the paths and the edit before it loads the source, then
 * locates the slot's record and its name in the directory and compares both with the original
 * before a byte changes. The patch is made in memory; PCGSlotRewrite does the file work and calls
 * back into verifyOutput. Problems found here leave as PCGSlotPatchError, which carries a case for
 * code and a German sentence for the user.
 */
#include "Slots/PCGSlotPatchWriter.h"

#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"

namespace tessaro {

namespace {

// The switch has no default label, so a compiler can warn when a new case lacks a sentence. A
// value outside the enumerators reaches the generic text at the end.
std::string slotPatchSentence(PCGSlotPatchError::Case errorCase) {
    using Case = PCGSlotPatchError::Case;
    switch (errorCase) {
    case Case::invalidSlot:
        return "Der Slot ist ungültig oder verweist direkt auf ein Objekt und kann so nicht in die PCG "
               "geschrieben werden.";
    case Case::sourceChanged:
        return "Die Quell-PCG enthält den Slot nicht mehr so wie beim Lesen.";
    case Case::unsupportedEdit:
        return "Diese Slot-Änderung kann nicht in die PCG geschrieben werden.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationIsSource:
        return "Die Zieldatei darf nicht die Quelldatei selbst sein.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGSlotPatchError", static_cast<int>(errorCase));
}

} // namespace

PCGSlotPatchError::PCGSlotPatchError(Case errorCase)
    : Error(slotPatchSentence(errorCase)), case_(errorCase) {}

namespace PCGSlotPatchWriter {

namespace {

using PCGSetListLayout::kNameBytes;
using PCGSetListLayout::kSlotControlOffset;
using PCGSetListLayout::kSlotsPerSetlist;

// A new DestinationProblem needs its own case here: an unhandled value would leave the switch and
// return as if there were no problem.
void checkPaths(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL) {
    const auto problem = PCGSlotRewrite::destinationProblem(sourceURL, destinationURL);
    if (!problem) {
        return;
    }
    switch (*problem) {
    case PCGSlotRewrite::DestinationProblem::isSource:
        throw PCGSlotPatchError::destinationIsSource();
    case PCGSlotRewrite::DestinationProblem::insideSourceFolder:
        throw PCGSlotPatchError::destinationInsideSourceFolder();
    case PCGSlotRewrite::DestinationProblem::exists:
        throw PCGSlotPatchError::destinationExists();
    }
}

void checkEdit(const DraftSlot& original, const DraftSlot& edited) {
    if (original.directObject || edited.directObject) {
        throw PCGSlotPatchError::invalidSlot();
    }
    try {
        PCGSlotEditValidator::validate(original, edited);
    } catch (const PCGSlotEditError& error) {
        // The validator's unsupportedEdit keeps its meaning; its other cases are folded into
        // invalidSlot, as is any other Error it throws.
        throw error.errorCase() == PCGSlotEditError::Case::unsupportedEdit
            ? PCGSlotPatchError::unsupportedEdit()
            : PCGSlotPatchError::invalidSlot();
    } catch (const Error&) {
        throw PCGSlotPatchError::invalidSlot();
    }
}

// Decodes the control bytes of a raw record into settings that can be compared with a parsed
// summary. The copy has no range check, so the record must reach at least six bytes past
// kSlotControlOffset.
PCGSlotSettings settingsOf(const Bytes& record) {
    PCGSlotControl::Bytes6 control{};
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(kSlotControlOffset), control.size(),
                control.begin());
    if (!PCGSlotControl::isValid(control)) {
        throw PCGSlotPatchError::invalidOutput();
    }
    return PCGSlotControl::settings(control);
}

// The written file shows the edit: its slot decodes to the edited name and settings, and its record holds
// the edited bytes.
void verifyOutput(const PCGFile& written, const PCGSlotRewrite::Field& record, const DraftSlot& edited) {
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(written.root, written.data);
    // The summaries are indexed as one flat run in set-list order: with 128 slots per set list,
    // set list 2, slot 5 is entry 2 * 128 + 5 = 261. The place comes from the edited slot, so it
    // must name the same place as the original that write located.
    const std::size_t index = static_cast<std::size_t>(edited.sourceSetlist) * kSlotsPerSetlist +
                              static_cast<std::size_t>(edited.sourceSlot);
    // The bounds test has to come first, because the comparisons after it index the vector.
    if (index >= slots.size() || slots[index].name != edited.name ||
        slots[index].settings != settingsOf(edited.rawSlot) ||
        !PCGSlotRewrite::holds(written.data, record, edited.rawSlot)) {
        throw PCGSlotPatchError::invalidOutput();
    }
}

} // namespace

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& original, const DraftSlot& edited) {
    checkPaths(sourceURL, destinationURL);
    checkEdit(original, edited);
    throwIfCancelled();

    PCGFile source = PCGSlotRewrite::readValidated(sourceURL);
    const auto chunks = PCGSlotRewrite::setlistChunks(source.root);
    if (!chunks) {
        throw PCGSlotPatchError::invalidSlot();
    }
    const int setlist = static_cast<int>(original.sourceSetlist);
    const int slot = static_cast<int>(original.sourceSlot);
    const PCGSlotRewrite::Field record = PCGSlotRewrite::slotRecord(*chunks->bank, setlist, slot);
    const PCGSlotRewrite::Field name = PCGSlotRewrite::directorySlotName(*chunks->directory, setlist, slot);
    const ByteView originalName = ByteView(original.rawSlot).first(kNameBytes);
    // The slot's name is stored twice, at the start of its record and in the directory, and both
    // must still match. A file where just one of them differs counts as changed, so the patch
    // never overwrites a name the user did not see.
    if (!PCGSlotRewrite::lies(record, *chunks->bank, source.data) ||
        !PCGSlotRewrite::lies(name, *chunks->directory, source.data) ||
        !PCGSlotRewrite::holds(source.data, record, original.rawSlot) ||
        !PCGSlotRewrite::holds(source.data, name, originalName)) {
        throw PCGSlotPatchError::sourceChanged();
    }

    // The source buffer becomes the working copy: it is not used again.
    Bytes copy = std::move(source.data);
    // The chunk pointers lead into source.root, which the move of source.data leaves alone, so
    // they still describe the copy. The patch changes no lengths, and the same fields also serve
    // for the read-back.
    PCGSlotRewrite::put(copy, record, edited.rawSlot);
    PCGSlotRewrite::put(copy, name, ByteView(edited.rawSlot).first(kNameBytes));
    // The sums cover the payloads, so they are renewed after both the record and the name are in
    // place.
    PCGSlotRewrite::renewChecksums(copy, *chunks);
    throwIfCancelled();

    // The second callback repeats the existence test because something may have appeared at the
    // destination since checkPaths ran. It gives that situation this writer's own error instead of
    // a failure of the move.
    PCGSlotRewrite::writeVerified(
        destinationURL, copy, [&](const PCGFile& written) { verifyOutput(written, record, edited); },
        [&] {
            if (PCGSlotRewrite::somethingExists(destinationURL)) {
                throw PCGSlotPatchError::destinationExists();
            }
        });
}

} // namespace PCGSlotPatchWriter

} // namespace tessaro
