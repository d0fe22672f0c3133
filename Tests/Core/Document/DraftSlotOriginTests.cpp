/*
 * Checks how a draft slot is tied to its origin, which is either a set-list slot in a source file
 * or a program or combi used directly. validAddress judges the origin fields, neutral builds a
 * fresh 542-byte slot record for a direct object, and original brings back the unedited slot. The
 * tests of original write a fixture file to a temporary folder, take or build a slot, mostly edit
 * it, and compare what comes back. The last test carries the length limit of a direct object
 * through JSON and project validation.
 */
#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditor.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::FixtureSlotControl;
using test::PCGLayout::kNameBytes;
using test::PCGLayout::kProgramRecordBytes;
using test::PCGLayout::kSlotControlOffset;

// Offsets into the slot record. The first byte holds the type bits (1 for a program, 0 for a
// combi), the second the bank in its low five bits with transpose bits above them, the third the
// object index, and the last the volume.
constexpr std::size_t kOriginByte24 = kSlotControlOffset;
constexpr std::size_t kOriginByte25 = kSlotControlOffset + 1;
constexpr std::size_t kByte26 = kSlotControlOffset + 2;
constexpr std::size_t kOriginByte28 = kSlotControlOffset + 4;

// In the record that neutral builds, bank 17 appears as 0x11 and index 5 as 0x05.
const PCGObjectAddress kProgram17_5{PCGObjectKind::program, 17, 5};

// The bytes behind the name field are 0x11 rather than zero, so a neutral slot that copied more of
// the object than its name would fail the zero scan further down.
Bytes programRecord(std::string_view name) {
    Bytes record(kProgramRecordBytes, 0x11);
    const auto field = test::nameField(name);
    std::copy(field.begin(), field.end(), record.begin());
    return record;
}

TEST(DraftSlotOrigin, ValidAddressChecksTheOriginFieldsAndTheObjectBytes) {
    const UUID source = UUID::random();
    const DraftSlot copy = test::ProjectFixture::sourceSlot(source, "Copy", 127, 127);
    const DraftSlot direct = test::ProjectFixture::directSlot(source, kProgram17_5, programRecord("Lead"));
    const DraftSlot combi =
        test::ProjectFixture::directSlot(source, {PCGObjectKind::combi, 13, 0}, Bytes(7810, 0));
    // base refers to the three slots above, which have to outlive the table.
    struct Row {
        const char* name;
        const DraftSlot& base;
        std::function<void(DraftSlot&)> change;
        bool valid;
    };
    // A copy is judged by its two source numbers, and its record may even be empty. A direct
    // object must also agree with its own slot record on type, bank and index.
    const std::vector<Row> rows = {
        {"set list 127, slot 127", copy, [](DraftSlot&) {}, true},
        {"copy whose record is never looked at", copy, [](DraftSlot& s) { s.rawSlot.clear(); }, true},
        {"slot -1", copy, [](DraftSlot& s) { s.sourceSlot = -1; }, false},
        {"slot 128", copy, [](DraftSlot& s) { s.sourceSlot = 128; }, false},
        {"set list -1, slot 0", copy, [](DraftSlot& s) { s.sourceSetlist = -1, s.sourceSlot = 0; }, false},
        {"direct program 17/5", direct, [](DraftSlot&) {}, true},
        {"direct combi 13/0", combi, [](DraftSlot&) {}, true},
        {"direct with set list 0", direct, [](DraftSlot& s) { s.sourceSetlist = 0; }, false},
        {"direct program bank 16", direct,
         [](DraftSlot& s) {
             // Address and bank byte change together in the bank rows, so the two still agree and
             // the result depends on the bank number alone. Programs pass with banks 5 and 17 but
             // not with 6 or 16; combis pass with 13 but not with 14.
             s.directObject->address.bankID = 16;
             s.rawSlot[kOriginByte25] = 16;
         },
         false},
        {"direct program bank 6", direct,
         [](DraftSlot& s) {
             s.directObject->address.bankID = 6;
             s.rawSlot[kOriginByte25] = 6;
         },
         false},
        {"direct program bank 5", direct,
         [](DraftSlot& s) {
             s.directObject->address.bankID = 5;
             s.rawSlot[kOriginByte25] = 5;
         },
         true},
        {"direct combi bank 14", combi,
         [](DraftSlot& s) {
             s.directObject->address.bankID = 14;
             s.rawSlot[kOriginByte25] = 14;
         },
         false},
        {"direct combi with program type bits", combi, [](DraftSlot& s) { s.rawSlot[kOriginByte24] = 1; },
         false},
        {"direct with transpose bits beside the bank", direct,
         [](DraftSlot& s) { s.rawSlot[kOriginByte25] |= 0xE0; }, true},
        {"direct with another index", direct, [](DraftSlot& s) { s.rawSlot[kByte26] = 6; }, false},
        {"direct without record", direct, [](DraftSlot& s) { s.directObject->expectedRecord.clear(); },
         false},
        {"direct with a 541-byte slot record", direct, [](DraftSlot& s) { s.rawSlot.pop_back(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Works on a copy, because several rows start from the same base slot.
        DraftSlot slot = row.base;
        row.change(slot);
        EXPECT_EQ(DraftSlotOrigin::validAddress(slot), row.valid);
    }
}

TEST(DraftSlotOrigin, NeutralRecordPlaysTheObjectAtFullVolume) {
    const Bytes record = DraftSlotOrigin::neutral({kProgram17_5, programRecord("Lead Synth")});
    // A fatal check, since the lines below index the record up to byte 541.
    ASSERT_EQ(record.size(), 542U);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 10), "Lead Synth");
    EXPECT_EQ(record[kOriginByte24], 0x01);
    EXPECT_EQ(record[kOriginByte25], 0x11);
    EXPECT_EQ(record[kByte26], 0x05);
    EXPECT_EQ(record[kOriginByte28], 0x7F);
    // The ten name bytes are compared above, so the scan starts at 10 and also covers the unused
    // rest of the name field.
    for (std::size_t offset = 10; offset < record.size(); ++offset) {
        if (offset != kOriginByte24 && offset != kOriginByte25 && offset != kByte26 &&
            offset != kOriginByte28) {
            EXPECT_EQ(record[offset], 0) << "byte " << offset;
        }
    }
    // A record of exactly kNameBytes is long enough, and index 127 still passes.
    EXPECT_EQ(
        DraftSlotOrigin::neutral({{PCGObjectKind::combi, 13, 127}, Bytes(kNameBytes, 'x')})[kOriginByte24],
        0);

    // Each refused call breaks one rule: a record one byte shorter than a name, then program bank
    // 6, then index 128.
    test::expectErrorCase<ProjectError>(
        [&] {
            DraftSlotOrigin::neutral({kProgram17_5, Bytes(kNameBytes - 1, 'x')});
        },
        ProjectError::Case::invalidDraftSlot);
    test::expectErrorCase<ProjectError>(
        [&] {
            DraftSlotOrigin::neutral({{PCGObjectKind::program, 6, 0}, programRecord("GM")});
        },
        ProjectError::Case::invalidDraftSlot);
    test::expectErrorCase<ProjectError>(
        [&] {
            DraftSlotOrigin::neutral({{PCGObjectKind::program, 0, 128}, programRecord("GM")});
        },
        ProjectError::Case::invalidDraftSlot);
}

// A source file whose set list 3, slot 9 holds "  Pad\xA0" (no-break space) playing program 0/7, and
// whose program bank 17 holds "Lead" at index 5.
struct SourceFile {
    test::TemporaryDirectory folder;
    test::PCGFixture fixture = test::PCGFixture::minimal();
    std::filesystem::path path;
    UUID source = UUID::random();

    // The file is a snapshot of the fixture, so all changes have to come before write; later ones
    // would not reach path.
    SourceFile() {
        FixtureSlotControl control;
        control.index = 7;
        control.volume = 90;
        fixture.setSlotControl(3, 9, control.bytes());
        fixture.setSlotName(3, 9, "  Pad\xA0");
        fixture.addProgramBank(17).setProgramName(17, 5, "Lead");
        path = fixture.write(folder.path());
    }

    // Copies program 17/5 as it was written to the file, so a direct slot built from it passes the
    // record comparison in original.
    Bytes programRecord() {
        return Bytes(fixture.programRecord(17, 5).begin(), fixture.programRecord(17, 5).end());
    }
};

TEST(DraftSlotOrigin, OriginalOfASetlistCopyIsTheSourceRecordWithOrWithoutGivenBytes) {
    SourceFile file;
    const DraftSlot taken = file.fixture.draftSlot(file.source, 3, 9);
    // The editor calls return changed slots and leave taken alone, so its record can serve as the
    // expected result.
    DraftSlot edited = DraftSlotEditor::volume(12, DraftSlotEditor::name("Edited", taken));
    edited.targetPosition = 40;

    const DraftSlot original = DraftSlotOrigin::original(edited, file.path);
    // The name and volume edits are undone, while the id and target position stay those of the
    // edited slot. The two leading spaces and the trailing 0xA0 byte are stripped from the name.
    EXPECT_EQ(original.rawSlot, taken.rawSlot);
    EXPECT_EQ(original.name, "Pad");
    EXPECT_EQ(original.id, edited.id);
    EXPECT_EQ(original.targetPosition, 40);

    // The views passed below point into read.data, so read must stay alive until the last call.
    const PCGFile read = PCGChunkReader::read(file.path);
    const std::vector<PCGSlotSummary> summaries = PCGSetListReader::read(read.root, read.data);
    EXPECT_EQ(DraftSlotOrigin::original(edited, file.path, ByteView(read.data), summaries), original);
    EXPECT_EQ(DraftSlotOrigin::original(edited, "/nonexistent/Gone.PCG", ByteView(read.data), summaries),
              original)
        << "bytes and summaries given: the file is not read";
    EXPECT_EQ(DraftSlotOrigin::original(edited, file.path, ByteView(read.data)), original);
    EXPECT_EQ(DraftSlotOrigin::original(edited, file.path, std::nullopt, summaries), original);
}

TEST(DraftSlotOrigin, OriginalChecksGivenSummariesAgainstGivenBytes) {
    SourceFile file;
    const DraftSlot taken = file.fixture.draftSlot(file.source, 3, 9);
    const PCGFile read = PCGChunkReader::read(file.path);
    const std::vector<PCGSlotSummary> summaries = PCGSetListReader::read(read.root, read.data);

    // Slot 9 of set list 3 has index 3 * 128 + 9 = 393. A span of 393 summaries ends at index 392,
    // so the wanted one is missing.
    const std::span<const PCGSlotSummary> tooFew(summaries.data(), 3 * 128 + 9);
    std::vector<PCGSlotSummary> pastTheEnd = summaries;
    // A slot record takes 542 bytes, so one that starts 541 bytes before the end runs over by a
    // single byte.
    pastTheEnd[3 * 128 + 9].offset = read.data.size() - 541;
    std::vector<PCGSlotSummary> huge = summaries;
    // Adding 542 to this offset wraps round to 441 in 64 bits, so a bounds check that forms offset
    // plus length would let it through.
    huge[3 * 128 + 9].offset = std::numeric_limits<std::uint64_t>::max() - 100;
    for (const std::span<const PCGSlotSummary> given :
         {tooFew, std::span<const PCGSlotSummary>(pastTheEnd), std::span<const PCGSlotSummary>(huge)}) {
        test::expectErrorCase<PCGSetListError>(
            [&] { DraftSlotOrigin::original(taken, file.path, ByteView(read.data), given); },
            PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(DraftSlotOrigin, OriginalOfADirectObjectComparesTheObjectRecord) {
    SourceFile file;
    DraftSlot direct = test::ProjectFixture::directSlot(file.source, kProgram17_5, file.programRecord());
    direct = DraftSlotEditor::color(3, DraftSlotEditor::name("Renamed", direct));
    const DraftSlot original = DraftSlotOrigin::original(direct, file.path);
    // A direct object has no set-list slot to go back to. Its original is the neutral record, with
    // the name taken from the object itself.
    EXPECT_EQ(original.rawSlot, DraftSlotOrigin::neutral(*direct.directObject));
    EXPECT_EQ(original.name, "Lead");

    DraftSlot stale = direct;
    // Byte 100 lies behind the 24-byte name, and XOR with 0xFF is sure to change it. The address
    // still passes, so the error comes from comparing expectedRecord with the file.
    stale.directObject->expectedRecord[100] ^= 0xFF;
    test::expectErrorCase<DraftDependencyError>([&] { DraftSlotOrigin::original(stale, file.path); },
                                                DraftDependencyError::Case::changedReference);
}

TEST(DraftSlotOrigin, OriginalRefusesAnInvalidOriginBeforeReadingAnything) {
    // Set list 128 is one too high and the file does not exist. Getting invalidDraftSlot instead
    // of a read error shows that the origin is checked first.
    DraftSlot slot = test::ProjectFixture::sourceSlot(UUID::random(), "X", 128, 0);
    test::expectErrorCase<ProjectError>([&] { DraftSlotOrigin::original(slot, "/nonexistent/Gone.PCG"); },
                                        ProjectError::Case::invalidDraftSlot);
}

TEST(DraftSlotOrigin, OriginalNameKeepsTwentyFourBytesWithoutTerminator) {
    test::TemporaryDirectory folder;
    test::PCGFixture fixture = test::PCGFixture::minimal();
    // The letters fill the whole name field and leave no room for a zero byte, so reading must
    // stop at the end of the field.
    fixture.setSlotName(0, 0, std::string(24, 'Z'));
    const std::filesystem::path path = fixture.write(folder.path());
    const DraftSlot taken = fixture.draftSlot(UUID::random(), 0, 0);
    EXPECT_EQ(DraftSlotOrigin::original(taken, path).name, std::string(24, 'Z'));
}

// A direct object whose record was shorter than a name used to pass validation, although its neutral slot
// cannot be built: such a document loaded, and every later analysis of the slot failed. It is now refused
// when the document is read, with the sentence of an invalid slot.
TEST(DraftSlotOrigin, ADocumentWhoseDirectObjectCannotBeAnalysedIsRefusedOnLoading) {
    // The limit is the length of a name, not of a full program record.
    const std::vector<std::pair<std::size_t, bool>> rows = {
        {0, false}, {1, false}, {kNameBytes - 1, false}, {kNameBytes, true}, {kProgramRecordBytes, true}};
    for (const auto& [recordBytes, loads] : rows) {
        SCOPED_TRACE(recordBytes);
        KronosProject project = test::ProjectFixture::complete();
        // A reference into project, so the resize below changes what is serialised.
        DraftSlot& direct = project.draftSetlists[0].slots[1];
        ASSERT_TRUE(direct.directObject);
        direct.directObject->expectedRecord.resize(recordBytes);
        // Decoding stands outside the try block because it has to succeed for short records too;
        // the refusal comes from validate().
        const KronosProject read = nlohmann::json(project).get<KronosProject>();
        if (loads) {
            EXPECT_NO_THROW(read.validate());
            EXPECT_NO_THROW(DraftSlotOrigin::neutral(*direct.directObject));
            continue;
        }
        try {
            read.validate();
            ADD_FAILURE() << "no error was thrown";
        } catch (const ProjectError& error) {
            EXPECT_EQ(error.errorCase(), ProjectError::Case::invalidDraftSlot);
            EXPECT_EQ(error.description(), "Die Slot-Daten sind ungültig.");
        }
        // validAddress has to apply the same limit, so that loading and later analysis agree.
        EXPECT_FALSE(DraftSlotOrigin::validAddress(direct));
    }
}

} // namespace
} // namespace tessaro
