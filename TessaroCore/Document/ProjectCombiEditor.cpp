/*
 * Applies stored timbre edits to a copy of one combi record and decodes timbres from the result.
 * apply selects the combi's edits through editsOf, checks each against the untouched original,
 * changes the prepared copy and finally mutes the other timbres if one is soloed. exportedRecord
 * runs the sound edits first and passes their result in as the prepared record. effectiveTimbres
 * runs apply directly on the file's record, so its timbres reflect combi edits but no sound edits.
 */
#include "Document/ProjectCombiEditor.h"

#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGTimbreSettings.h"

#include <algorithm>
#include <bitset>

namespace tessaro::ProjectCombiEditor {

namespace {

constexpr std::size_t kBlockBytes = PCGTimbreSettings::kBlockBytes;
constexpr std::size_t kMuteOffset = 34; // in a timbre block: bit 7
constexpr std::uint8_t kMuteBit = 0x80;

// Expects a timbre already known to be 0–15: the cast would turn a negative number into a huge
// offset.
std::size_t blockOffset(std::int64_t timbre) {
    return PCGCombiReader::kTimbreBlocksOffset + static_cast<std::size_t>(timbre) * kBlockBytes;
}

bool belongsTo(const CombiTimbreEdit& edit, const UUID& source, std::int64_t bank, std::int64_t index) {
    return edit.sourceID == source && edit.bank == bank && edit.index == index;
}

// The edits of one combi, in list order; two of one timbre refuse the whole set.
std::vector<const CombiTimbreEdit*> editsOf(std::span<const CombiTimbreEdit> edits, const UUID& source,
                                            std::int64_t bank, std::int64_t index) {
    // The pointers refer into the caller's span, which must stay alive while they are used.
    std::vector<const CombiTimbreEdit*> selected;
    std::bitset<PCGCombiReader::kTimbres> timbres;
    for (const CombiTimbreEdit& edit : edits) {
        if (!belongsTo(edit, source, bank, index)) {
            continue;
        }
        // An edit naming no timbre 0–15 is refused by its own validation when it is applied.
        if (edit.timbre >= 0 && edit.timbre < static_cast<std::int64_t>(PCGCombiReader::kTimbres)) {
            // Each edit is later compared with the original block, so a second edit of the same
            // timbre would pass that check too and silently build on the first one's result.
            if (timbres.test(static_cast<std::size_t>(edit.timbre))) {
                throw CombiEditError::invalidEdit();
            }
            timbres.set(static_cast<std::size_t>(edit.timbre));
        }
        selected.push_back(&edit);
    }
    return selected;
}

ByteView block(ByteView record, std::int64_t timbre) {
    return record.subspan(blockOffset(timbre), kBlockBytes);
}

} // namespace

Bytes apply(std::span<const CombiTimbreEdit> edits, const UUID& sourceID, const PCGObjectAddress& address,
            ByteView original, ByteView prepared) {
    // Both records must have the full length, since the block offsets used below are not checked
    // again.
    if (address.kind != PCGObjectKind::combi || !address.isSupportedSource() ||
        original.size() != PCGCombiReader::kRecordBytes || prepared.size() != PCGCombiReader::kRecordBytes) {
        throw CombiEditError::invalidEdit();
    }
    const std::vector<const CombiTimbreEdit*> selected =
        editsOf(edits, sourceID, address.bankID, address.index);
    // Starts from the prepared record, so changes made before this call survive wherever no timbre
    // edit touches them.
    Bytes result(prepared.begin(), prepared.end());
    std::bitset<PCGCombiReader::kTimbres> soloed;
    for (const CombiTimbreEdit* edit : selected) {
        // Has to run before the block lookup, because editsOf lets a timbre outside 0–15 through
        // and its offset could leave the record.
        edit->validate();
        // Compared with the original, not with `result`: the prepared record may already differ
        // through sound edits, which would look like a changed source. The four-iterator
        // comparison also fails when the lengths differ.
        const ByteView expected = block(original, edit->timbre);
        if (!std::equal(expected.begin(), expected.end(), edit->expectedTimbre.begin(),
                        edit->expectedTimbre.end())) {
            throw CombiEditError::changedSource();
        }
        const Bytes edited = edit->applying(block(result, edit->timbre));
        std::copy(edited.begin(), edited.end(),
                  result.begin() + static_cast<std::ptrdiff_t>(blockOffset(edit->timbre)));
        // An edit that says nothing about solo counts as not soloed.
        if (edit->solo.value_or(false)) {
            soloed.set(static_cast<std::size_t>(edit->timbre));
        }
    }
    // Runs after all edits, so the mute wins over whatever an edit wrote to that bit. Soloing
    // timbres 2 and 5 mutes the other fourteen and leaves the mute bits of 2 and 5 as they are;
    // without a solo, no mute bit is changed here.
    if (soloed.any()) {
        for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
            if (!soloed.test(timbre)) {
                result[blockOffset(static_cast<std::int64_t>(timbre)) + kMuteOffset] |= kMuteBit;
            }
        }
    }
    return result;
}

Bytes exportedRecord(std::span<const SoundControlEdit> soundEdits,
                     std::span<const CombiTimbreEdit> combiEdits, const UUID& sourceID,
                     const PCGObjectAddress& address, ByteView original) {
    // The original serves as both source and starting point here. It is passed again below,
    // because the timbre edits expect the blocks as they were before the sound edits.
    const Bytes sounded = ProjectSoundEditor::apply(soundEdits, sourceID, address, original, original);
    return apply(combiEdits, sourceID, address, original, sounded);
}

std::vector<PCGTimbreReference> effectiveTimbres(const PCGChunk& root, ByteView data, const UUID& source,
                                                 std::int64_t bank, std::int64_t index,
                                                 std::span<const CombiTimbreEdit> edits) {
    // Asked before the reader runs, so two edits of one timbre throw even when the combi turns out
    // to have no timbres.
    const bool hasEdits = !editsOf(edits, source, bank, index).empty();
    std::vector<PCGTimbreReference> references = PCGCombiReader::timbres(root, data, bank, index);
    if (references.empty() || !hasEdits) {
        return references; // unedited blocks decode as the reader decoded them
    }
    // The blocks end the record, so the first block's file offset locates the whole record.
    const std::uint64_t firstBlock = references.front().offset;
    // The lower bound is tested first because the subtraction is unsigned: an offset smaller than
    // the start of the blocks would wrap to a huge value.
    if (firstBlock < PCGCombiReader::kTimbreBlocksOffset ||
        !fits(data.size(), firstBlock - PCGCombiReader::kTimbreBlocksOffset, PCGCombiReader::kRecordBytes)) {
        throw PCGSetListError::unsupportedLayout();
    }
    const ByteView record =
        data.subspan(firstBlock - PCGCombiReader::kTimbreBlocksOffset, PCGCombiReader::kRecordBytes);
    // The file's record is both original and prepared, so an edit whose expected block no longer
    // matches the file throws changedSource instead of giving a timbre.
    const Bytes edited = apply(edits, source, {PCGObjectKind::combi, bank, index}, record, record);

    std::vector<PCGTimbreReference> result;
    result.reserve(references.size());
    for (const PCGTimbreReference& reference : references) {
        // Values come from the edited copy, but the offset stays that of the block in the file.
        result.push_back(
            PCGCombiReader::timbre(block(edited, reference.timbre), reference.timbre, reference.offset));
    }
    return result;
}

} // namespace tessaro::ProjectCombiEditor
