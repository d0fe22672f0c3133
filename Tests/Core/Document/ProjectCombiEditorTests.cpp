/*
 * Runs timbre edits against a synthetic combi record, once as raw bytes and once as the timbres a
 * reader of the whole file would see. An edit carries the address it is meant for and a copy of
 * the timbre block it was made against; the editor picks the edits that match, checks that copy
 * against the source bytes and writes the change into a separate prepared record. The tests share
 * one record layout, so expected results are built by changing single bytes of it.
 */
#include "Document/ProjectCombiEditor.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

using test::PCGRecordFixture::FixtureTimbre;
namespace Records = test::PCGRecordFixture;

const UUID kSource = *UUID::fromString("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
const UUID kOtherSource = *UUID::fromString("1A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
// The one combi under test; editOf() copies its bank and index into each edit, so an edit matches
// unless a test changes its address.
const PCGObjectAddress kCombi{PCGObjectKind::combi, 7, 42};

// A combi record whose 16 timbres play programs 17/t with status INT, unmuted.
Bytes combiRecord() {
    // 7810 is the exact record length the editor accepts; the refusal test below uses one byte
    // less.
    Bytes record(7810);
    for (int timbre = 0; timbre < 16; ++timbre) {
        Records::setTimbre(record, timbre,
                           FixtureTimbre{.programIndex = timbre, .programBankID = 17, .status = 1});
    }
    return record;
}

// timbreBlock() takes a mutable span, hence the const_cast. The bytes are just copied out here, so
// the const record is not written to.
Bytes blockOf(const Bytes& record, int timbre) {
    const auto block = Records::timbreBlock(std::span<std::uint8_t>(const_cast<Bytes&>(record)), timbre);
    return Bytes(block.begin(), block.end());
}

// The mute flag is the top bit of byte 34 in the timbre block; the mask leaves the other seven
// bits out of the answer.
bool mutedIn(const Bytes& record, int timbre) {
    return (record[Records::timbreBlockOffset(timbre) + 34] & 0x80) != 0;
}

// Gives an edit that is addressed and has its expected bytes but changes nothing yet; the caller
// sets the fields to change. The expected block is a snapshot, so a later change to the record
// makes the edit stale until it is taken again.
CombiTimbreEdit editOf(const Bytes& record, int timbre) {
    CombiTimbreEdit edit;
    edit.sourceID = kSource;
    edit.bank = kCombi.bankID;
    edit.index = kCombi.index;
    edit.timbre = timbre;
    edit.expectedTimbre = blockOf(record, timbre);
    return edit;
}

TEST(ProjectCombiEditor, ApplyWritesTheEditsOfThisCombiOnly) {
    const Bytes record = combiRecord();
    CombiTimbreEdit volume = editOf(record, 3);
    volume.volume = 10;
    CombiTimbreEdit elsewhere = volume;
    // Both copies also target timbre 3. If the filter let one through, it would count as a second
    // edit of that timbre and be refused, so a wrong match cannot go unnoticed.
    elsewhere.index = 43;
    CombiTimbreEdit otherSource = volume;
    otherSource.sourceID = kOtherSource;

    const Bytes result = ProjectCombiEditor::apply(std::vector{volume, elsewhere, otherSource}, kSource,
                                                   kCombi, record, record);
    Bytes expected = record;
    // Volume is byte 5 of the timbre block. Comparing whole records also proves that no other byte
    // moved.
    expected[Records::timbreBlockOffset(3) + 5] = 10;
    EXPECT_EQ(result, expected);
    EXPECT_EQ(ProjectCombiEditor::apply(std::vector{elsewhere, otherSource}, kSource, kCombi, record, record),
              record);
}

TEST(ProjectCombiEditor, ApplyChecksAgainstTheOriginalAndWritesIntoThePrepared) {
    const Bytes original = combiRecord();
    Bytes prepared = original;
    prepared[100] = 0x55;                                // the caller's own change outside any timbre
    prepared[Records::timbreBlockOffset(3) + 14] = 0x11; // and inside the edited timbre: pan
    CombiTimbreEdit edit = editOf(original, 3);
    edit.volume = 10;

    const Bytes result = ProjectCombiEditor::apply(std::vector{edit}, kSource, kCombi, original, prepared);
    // Starts from the prepared bytes, so both earlier changes must survive: the edit replaces the
    // volume byte and does not put back the whole original block.
    Bytes expected = prepared;
    expected[Records::timbreBlockOffset(3) + 5] = 10;
    EXPECT_EQ(result, expected);

    // Made against the prepared bytes, not the source's: the source changed under the edit.
    CombiTimbreEdit againstPrepared = editOf(prepared, 3);
    // Its expected block holds pan 0x11, which the original lacks. The check looks at the
    // original, so matching the prepared record does not help.
    againstPrepared.volume = 10;
    test::expectErrorCase<CombiEditError>(
        [&] { ProjectCombiEditor::apply(std::vector{againstPrepared}, kSource, kCombi, original, prepared); },
        CombiEditError::Case::changedSource);
}

TEST(ProjectCombiEditor, SoloMutesEveryOtherTimbreAndKeepsTheSoloedMuteBits) {
    Bytes record = combiRecord();
    Records::setTimbre(record, 2,
                       FixtureTimbre{.programIndex = 2, .programBankID = 17, .status = 1, .muted = true});
    CombiTimbreEdit soloTwo = editOf(record, 2);
    soloTwo.solo = true;
    CombiTimbreEdit notSoloFive = editOf(record, 5);
    // An explicit false must not count as a second soloed timbre; otherwise timbre 5 would stay
    // audible below.
    notSoloFive.solo = false;

    const Bytes result =
        ProjectCombiEditor::apply(std::vector{soloTwo, notSoloFive}, kSource, kCombi, record, record);
    for (int timbre = 0; timbre < 16; ++timbre) {
        EXPECT_TRUE(mutedIn(result, timbre)) << "timbre " << timbre; // 2 stays muted as its source has it
    }
    // Clears the mute of timbre 2 in the source. The expected block then has to be taken again, or
    // the edit would be refused as made against a changed source.
    Records::setTimbre(record, 2, FixtureTimbre{.programIndex = 2, .programBankID = 17, .status = 1});
    soloTwo.expectedTimbre = blockOf(record, 2);
    const Bytes unmutedSolo =
        ProjectCombiEditor::apply(std::vector{soloTwo}, kSource, kCombi, record, record);
    // Solo silences the others but sets no mute state for its own timbre: muted in the source
    // gives muted, unmuted gives unmuted.
    EXPECT_FALSE(mutedIn(unmutedSolo, 2));
    EXPECT_TRUE(mutedIn(unmutedSolo, 5));
}

TEST(ProjectCombiEditor, ApplyRefusesWhatItCannotHandle) {
    const Bytes record = combiRecord();
    CombiTimbreEdit edit = editOf(record, 3);
    edit.volume = 10;
    CombiTimbreEdit twice = edit;
    // Touches pan while the first edit touches volume, so the refusal is about two edits of one
    // timbre and not about two values for one field.
    twice.pan = 3;
    CombiTimbreEdit invalid = editOf(record, 4);
    // 200 does not fit the volume range; the expected block is correct, so the value itself is
    // what gets refused.
    invalid.volume = 200;
    // One byte short of a full record. It is passed with no edits at all, which shows that lengths
    // are checked even when there is nothing to write.
    const Bytes shortRecord(7809);
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"two edits of timbre 3",
         [&] {
             ProjectCombiEditor::apply(std::vector{edit, twice}, kSource, kCombi, record, record);
         }},
        {"an invalid edit",
         [&] { ProjectCombiEditor::apply(std::vector{invalid}, kSource, kCombi, record, record); }},
        {"a 7,809-byte prepared record without matching edit",
         [&] { ProjectCombiEditor::apply({}, kSource, kCombi, record, shortRecord); }},
        {"a 7,809-byte original",
         [&] { ProjectCombiEditor::apply({}, kSource, kCombi, shortRecord, record); }},
        {"a program address",
         [&] {
             ProjectCombiEditor::apply({}, kSource, {PCGObjectKind::program, 0, 0}, record, record);
         }},
        {"combi bank 14",
         [&] {
             // One past combi bank 13, the highest one these tests use as valid.
             ProjectCombiEditor::apply({}, kSource, {PCGObjectKind::combi, 14, 0}, record, record);
         }},
    };
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        test::expectErrorCase<CombiEditError>(operation, CombiEditError::Case::invalidEdit);
    }
}

// A file with combi bank 7 whose combi 42 is combiRecord(), timbre 6 made undecodable.
struct CombiFile {
    Bytes data;
    PCGChunk root;

    CombiFile() {
        test::PCGFixture fixture = test::PCGFixture::minimal();
        fixture.addCombiBank(7);
        const Bytes record = combiRecord();
        const auto span = fixture.combiRecord(7, 42);
        std::copy(record.begin(), record.end(), span.begin());
        // Must come after the copy, which would otherwise overwrite it. The lower velocity limit
        // of 0 is what leaves timbre 6 without decoded settings.
        Records::setTimbre(
            span, 6, FixtureTimbre{.programIndex = 6, .programBankID = 17, .status = 2, .velocityLow = 0});
        data = fixture.bytes();
        // Parsed from the finished bytes; tests pass root and data together, so the two have to
        // describe the same file.
        root = PCGChunkReader::read(data);
    }
};

TEST(ProjectCombiEditor, EffectiveTimbresWithoutEditsAreTheTimbresAsRead) {
    const CombiFile file;
    const std::vector<PCGTimbreReference> read = PCGCombiReader::timbres(file.root, file.data, 7, 42);
    const std::vector<PCGTimbreReference> effective =
        ProjectCombiEditor::effectiveTimbres(file.root, file.data, kSource, 7, 42, {});
    EXPECT_EQ(effective, read);
    ASSERT_EQ(effective.size(), 16u);
    EXPECT_EQ(effective[6].statusCode, 2);
    // An undecodable timbre stays in the list with its status and merely lacks settings, so the
    // positions of the other timbres do not shift.
    EXPECT_FALSE(effective[6].settings.has_value());
}

TEST(ProjectCombiEditor, EffectiveTimbresShowTheStoredEdits) {
    const CombiFile file;
    // Timbres 3 and 4 in the file equal those of a fresh record, so edits made from this copy pass
    // the check against the file.
    const Bytes record = combiRecord();
    CombiTimbreEdit muteThree = editOf(record, 3);
    muteThree.muted = true;
    CombiTimbreEdit reassignFour = editOf(record, 4);
    reassignFour.program = PCGObjectAddress{PCGObjectKind::program, 20, 9};
    reassignFour.statusCode = 3;

    const std::vector<PCGTimbreReference> timbres = ProjectCombiEditor::effectiveTimbres(
        file.root, file.data, kSource, 7, 42, std::vector{muteThree, reassignFour});
    ASSERT_EQ(timbres.size(), 16u);
    // Muting moves a timbre with status INT from needing an imported program to needing an
    // internal one.
    EXPECT_TRUE(timbres[3].requiresInternalProgram());
    EXPECT_FALSE(timbres[3].requiresImportedProgram());
    EXPECT_EQ(timbres[4].programBankID, 20);
    EXPECT_EQ(timbres[4].programIndex, 9);
    EXPECT_EQ(timbres[4].statusCode, 3);
    // Timbre 5 has no edit and must still show its own program.
    EXPECT_EQ(timbres[5].programIndex, 5);

    CombiTimbreEdit twice = muteThree;
    twice.muted = false;
    test::expectErrorCase<CombiEditError>(
        [&] {
            ProjectCombiEditor::effectiveTimbres(file.root, file.data, kSource, 7, 42,
                                                 std::vector{muteThree, twice});
        },
        CombiEditError::Case::invalidEdit);
    // The file has combi bank 7 but no bank 8. That is a fault of the file lookup, so it surfaces
    // as the reader's error type and not as a CombiEditError.
    test::expectErrorCase<PCGSetListError>(
        [&] { ProjectCombiEditor::effectiveTimbres(file.root, file.data, kSource, 8, 0, {}); },
        PCGSetListError::Case::unsupportedLayout);
}

} // namespace
} // namespace tessaro
