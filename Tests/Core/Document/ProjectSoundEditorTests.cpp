/*
 * Checks how stored sound edits are applied to a record. apply() gets the list of edits, the
 * source and address of one sound, the original record and the caller's prepared copy. An edit
 * counts only if both source and address match, its expectedRecord must equal the original, and
 * its settings are then written into the prepared copy, which is the result.
 */
#include "Document/ProjectSoundEditor.h"
#include "PCG/SoundEditError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

using test::SoundRecordFixture::recordWithSettings;

const UUID kEditedSoundSource = *UUID::fromString("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901");
const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 5};

// The settings are neutral except for KARMA, so an applied edit can be recognised by one changed
// bit.
SoundControlEdit editOf(const Bytes& record) {
    SoundControlEdit edit{kEditedSoundSource, kProgram, record, SoundCommonSettings::neutral()};
    edit.settings.karmaEnabled = true;
    return edit;
}

TEST(ProjectSoundEditor, ApplyReturnsThePreparedRecordWhenNoEditNamesTheSound) {
    const Bytes original = recordWithSettings(4960);
    Bytes prepared = original;
    prepared[2000] = 7;
    SoundControlEdit otherSound = editOf(original);
    // This edit misses by address alone (index 6, not 5) and the next by source alone, so both
    // parts of the match are needed.
    otherSound.address.index = 6;
    SoundControlEdit otherSource = editOf(original);
    otherSource.sourceID = UUID::random();
    EXPECT_EQ(ProjectSoundEditor::apply(std::vector{otherSound, otherSource}, kEditedSoundSource, kProgram,
                                        original, prepared),
              prepared);
    EXPECT_EQ(ProjectSoundEditor::apply({}, kEditedSoundSource, kProgram, original, prepared), prepared);
}

TEST(ProjectSoundEditor, ApplyChecksTheOneEditOfTheSound) {
    const Bytes original = recordWithSettings(4960);
    Bytes changed = original;
    // XOR with 1 flips the lowest bit, so the byte changes whatever it held before.
    changed[3000] ^= 1;
    SoundControlEdit invalid = editOf(original);
    invalid.settings.masterVolume = 128;
    // The edit carries a record of 7810 bytes while its address names a program, whose records
    // here have 4960.
    SoundControlEdit wrongSize = editOf(recordWithSettings(7810));

    const std::vector<std::tuple<const char*, std::vector<SoundControlEdit>, Bytes, SoundEditError::Case>>
        cases{
            {"two edits of the sound",
             {editOf(original), editOf(original)},
             original,
             SoundEditError::Case::invalidSettings},
            {"settings outside the format", {invalid}, original, SoundEditError::Case::invalidSettings},
            {"a combi-sized record for a program",
             {wrongSize},
             original,
             SoundEditError::Case::invalidSettings},
            {"a source one byte off", {editOf(original)}, changed, SoundEditError::Case::changedSource},
        };
    for (const auto& [name, edits, source, expected] : cases) {
        SCOPED_TRACE(name);
        // The lambda names its captures because edits and source are structured bindings, which
        // not every compiler lets a lambda capture implicitly.
        test::expectErrorCase<SoundEditError>(
            [&, &edits = edits, &source = source] {
                ProjectSoundEditor::apply(edits, kEditedSoundSource, kProgram, source, source);
            },
            expected);
    }
}

TEST(ProjectSoundEditor, ApplyWritesTheSettingsIntoThePreparedRecord) {
    const Bytes original = recordWithSettings(4960);
    Bytes prepared = original;
    prepared[2000] = 7; // a change of the caller's own preparation
    Bytes expected = prepared;
    // The expected result starts from the prepared copy, so byte 2000 must survive. OR sets only
    // the top bit of byte 1306 and keeps the other seven.
    expected[1306] |= 0x80; // KARMA on
    EXPECT_EQ(ProjectSoundEditor::apply(std::vector{editOf(original)}, kEditedSoundSource, kProgram, original,
                                        prepared),
              expected);
}

} // namespace
} // namespace tessaro
