/*
 * Builds PCG files in memory with a fixture, changes chosen bytes or chunks, and checks what the
 * set-list reader makes of them. A test edits its fixture first, then parse turns it into bytes
 * and a chunk tree, and the reader takes both together; edits made after that step do not reach
 * the parsed file. The tables of faults expect read, validate and allSlots to refuse a file with
 * the same error. The decoding tests compare slot summaries with values worked out by hand,
 * counting slots as set list times 128 plus slot. The last test repeats such checks with checksums
 * taken from block sums.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::FixtureSlotControl;
using test::makeBank;
using test::PCGFixture;
using namespace test::PCGLayout;

// The bytes and the chunk tree read from them, kept as a pair because the offsets in the tree are
// positions in exactly these bytes. TreeOfOtherBytesIsRefusedWithoutReadingPastThem breaks that
// pairing on purpose.
struct ParsedFile {
    Bytes data;
    PCGChunk root;
};

ParsedFile parse(const PCGFixture& fixture) {
    // The bytes are stored first and the tree left empty, so that the tree is read from the stored
    // member and not from a temporary.
    ParsedFile file{fixture.bytes(), {}};
    file.root = PCGChunkReader::read(file.data);
    return file;
}

// The case a set-list error carries, or nothing when the call succeeds; other exceptions fail the test.
std::optional<PCGSetListError::Case> refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PCGSetListError& error) {
        return error.errorCase();
    }
    // An empty optional is unequal to any case, so a call that succeeds where a refusal is
    // expected fails the comparison in the test.
    return std::nullopt;
}

// Works out where a slot's record starts in the file: past the chunk header, the bank header and
// the whole set-list records before it, then past the part of the record that precedes its slots.
// Set list 1, slot 2 adds one set-list record and two slot records. The tree must hold an SBK1,
// because front() on an empty result is undefined.
std::uint64_t slotOffset(const PCGChunk& root, int setlist, int slot) {
    const PCGChunk* bank = root.descendants("SBK1").front();
    return bank->offset + kChunkHeaderBytes + kBankHeaderBytes + kSetlistRecordBytes * setlist +
           kSlotsOffset + kSlotRecordBytes * slot;
}

// A bank that satisfies the set-list reader (1–256 records of at least 24 bytes) at a few dozen bytes.
FixtureChunk smallBank(std::string tag, std::uint32_t code, std::uint32_t count = 1) {
    // makeBank takes the count before the code, the reverse of this helper's own parameters; both
    // are 32-bit numbers, so the compiler accepts them swapped. Neither is checked here, as the
    // refusal rows pass 0 or 257 records and codes that name no bank.
    return makeBank(std::move(tag), count, kNameBytes, code);
}

// Appends one byte behind the records while the bank header keeps its count and record length, so
// the payload no longer equals header plus records. It returns the bare payload, which the caller
// has to wrap in a leaf with the tag again.
Bytes withExtraByte(FixtureChunk bank) {
    bank.payload.push_back(0);
    return bank.payload;
}

// Lets a call name just the fields it cares about, as in control({.kind = 3}); the others keep the
// defaults of FixtureSlotControl. The result is the six raw control bytes of a slot.
std::array<std::uint8_t, 6> control(FixtureSlotControl fields) {
    return fields.bytes();
}

// One row of the refusal table. The name becomes part of a GoogleTest test name, so it must be
// unique and made of letters, digits and underscores. The corrupt function edits a minimal
// fixture, and expected needs to be given only where the case is not unsupportedLayout.
struct Refusal {
    std::string name;
    std::function<void(PCGFixture&)> corrupt;
    PCGSetListError::Case expected = PCGSetListError::Case::unsupportedLayout;
};

// Builds the table that SetListRefusal runs through. A row describes its edits without applying
// them, so the rows do not depend on one another or on their order. A new limit in the reader
// needs a row just outside it here and the last valid value in
// AcceptsTheBoundaryValuesOfBanksAndControlBytes.
std::vector<Refusal> refusals() {
    constexpr auto duplicate = PCGSetListError::Case::duplicateObject;
    std::vector<Refusal> rows;
    // A wrong checksum in every kind of checksummed chunk.
    rows.push_back({"ChecksumOffByOneInSDB1", [](PCGFixture& f) { f.corruptChecksum("SDB1"); }});
    rows.push_back({"ChecksumOffByOneInSBK1", [](PCGFixture& f) { f.corruptChecksum("SBK1"); }});
    // The bank is added before its checksum is changed, so that a chunk with that tag is there to
    // be changed.
    rows.push_back(
        {"ChecksumOffByOneInPBK1", [](PCGFixture& f) { f.addProgramBank(0).corruptChecksum("PBK1"); }});
    // A program bank of the EXi engine is stored under the tag MBK1, not PBK1, so it needs a row
    // of its own.
    rows.push_back({"ChecksumOffByOneInMBK1", [](PCGFixture& f) {
                        f.addProgramBank(1, PCGProgramEngine::exi).corruptChecksum("MBK1");
                    }});
    rows.push_back(
        {"ChecksumOffByOneInCBK1", [](PCGFixture& f) { f.addCombiBank(0).corruptChecksum("CBK1"); }});
    rows.push_back(
        {"ChecksumOffByOneInDBK1", [](PCGFixture& f) { f.addDrumKitBank(1).corruptChecksum("DBK1"); }});
    rows.push_back(
        {"ChecksumOffByOneInWBK1", [](PCGFixture& f) { f.addWaveSequenceBank(1).corruptChecksum("WBK1"); }});
    // The argument -1 makes the stored checksum too low by one, so a test for sums that are too
    // high would not be enough. GLB1 is added as a plain leaf of 64 equal bytes, which leaves the
    // checksum as the thing to refuse.
    rows.push_back({"ChecksumOneBelowInGLB1",
                    [](PCGFixture& f) { f.addLeaf("GLB1", Bytes(64, 0x5A)).corruptChecksum("GLB1", -1); }});
    // Program and combi banks the object index cannot take.
    rows.push_back(
        {"ProgramBankWithoutRecords", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 0, 0)); }});
    // 256 records are the most a bank may hold, which the boundary test accepts; this is one more.
    rows.push_back(
        {"ProgramBankOf257Records", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 0, 257)); }});
    // A record must have room for its whole name field, so one byte less than kNameBytes is
    // refused even though count and payload agree.
    rows.push_back({"ProgramRecordsShorterThanAName",
                    [](PCGFixture& f) { f.addChunk("PRG1", makeBank("PBK1", 1, kNameBytes - 1, 0)); }});
    rows.push_back({"ProgramBankLongerThanItsRecords", [](PCGFixture& f) {
                        f.addChunk("PRG1", FixtureChunk::leaf("PBK1", withExtraByte(smallBank("PBK1", 0))));
                    }});
    // Eleven bytes end inside the bank header, so the length has to be checked before count,
    // record length and code are read from it.
    rows.push_back({"ProgramBankShorterThanItsHeader",
                    [](PCGFixture& f) { f.addChunk("PRG1", FixtureChunk::leaf("PBK1", Bytes(11, 0))); }});
    rows.push_back(
        {"CombiBankWithoutRecords", [](PCGFixture& f) { f.addChunk("CMB1", smallBank("CBK1", 0, 0)); }});
    // The highest accepted code of a program bank is 0x2000D, used in the boundary test; this is
    // the next one. The row after it repeats the check for the MBK1 tag.
    rows.push_back(
        {"ProgramBankCode0x2000E", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 0x2000E)); }});
    rows.push_back(
        {"ExiBankCode0x2000E", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("MBK1", 0x2000E)); }});
    // Program bank 5 is stored with the code 0x8000, so the plain number 5 is no valid code
    // although a bank 5 exists. Codes and bank ids must not be mixed up here.
    rows.push_back({"ProgramBankCode5", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 5)); }});
    // 0x8000 stands for the single bank 5 and does not open a range, so the code right after it
    // names nothing.
    rows.push_back(
        {"ProgramBankCode0x8001", [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 0x8001)); }});
    // User banks begin at 0x20000, which is program bank 17; one less still falls in the gap
    // between the accepted codes.
    rows.push_back({"ProgramBankCodeJustBelowUserBanks",
                    [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 0x1FFFF)); }});
    // Combi codes have limits of their own: 7 is refused here and 0x20007 below, while 0x20006,
    // which is combi bank 13, is accepted.
    rows.push_back({"CombiBankCode7", [](PCGFixture& f) { f.addChunk("CMB1", smallBank("CBK1", 7)); }});
    rows.push_back(
        {"CombiBankCode0x20007", [](PCGFixture& f) { f.addChunk("CMB1", smallBank("CBK1", 0x20007)); }});
    // One bank id held twice.
    rows.push_back({"TwoProgramBanksWithOneCode",
                    [](PCGFixture& f) { f.addProgramBank(17).addProgramBank(17); }, duplicate});
    // The two banks have different tags, PBK1 and MBK1, but both engines share one set of program
    // bank ids. Looking for duplicates within a tag would miss this pair.
    rows.push_back({"HD1AndEXiBankWithOneCode",
                    [](PCGFixture& f) { f.addProgramBank(17).addProgramBank(17, PCGProgramEngine::exi); },
                    duplicate});
    // Combi ids are kept apart from program ids: a program bank 3 next to a combi bank 3 would be
    // no duplicate, but two combi banks 3 are.
    rows.push_back(
        {"TwoCombiBanksWithOneCode", [](PCGFixture& f) { f.addCombiBank(3).addCombiBank(3); }, duplicate});
    // Duplicates are looked for in the whole file, not within one container: the second bank sits
    // directly under PCG1 and still clashes with the one in PRG1.
    rows.push_back({"ProgramBankOutsidePRG1RepeatsOne",
                    [](PCGFixture& f) {
                        f.addChunk("PRG1", smallBank("PBK1", 2)).addChunk("PCG1", smallBank("PBK1", 2));
                    },
                    duplicate});
    // The set-list bank and its name directory: exactly one each, of the fixed shape.
    rows.push_back(
        {"SecondSBK1UnderAnotherSTL1", [](PCGFixture& f) {
             // The added bank has the right count, record length and code, so it is the presence
             // of a second SBK1 anywhere in the tree that must be refused.
             f.addChunk("SLS1", FixtureChunk::node("STL1", {makeBank("SBK1", 128, kSetlistRecordBytes, 0)}));
         }});
    rows.push_back({"NoSBK1", [](PCGFixture& f) { f.removeChunk("SBK1"); }});
    // The number of set lists is fixed at 128, not an upper limit, so a consistent bank with one
    // fewer is refused too.
    rows.push_back({"SBK1Of127SetLists", [](PCGFixture& f) {
                        f.replaceChunk("SBK1", makeBank("SBK1", 127, kSetlistRecordBytes, 0));
                    }});
    // The record length must match exactly; slot offsets are multiples of it, and a shorter record
    // would shift the slots of the later set lists.
    rows.push_back({"SBK1RecordsOneByteShort", [](PCGFixture& f) {
                        f.replaceChunk("SBK1", makeBank("SBK1", 128, kSetlistRecordBytes - 1, 0));
                    }});
    // There is one set-list bank and its code must be 0; count and record length are right in this
    // row.
    rows.push_back({"SBK1WithBankCode1", [](PCGFixture& f) {
                        f.replaceChunk("SBK1", makeBank("SBK1", 128, kSetlistRecordBytes, 1));
                    }});
    rows.push_back({"SecondSDB1UnderAnotherSLD1", [](PCGFixture& f) {
                        f.addChunk("SLS1", FixtureChunk::node(
                                               "SLD1", {makeBank("SDB1", 128, kDirectoryRecordBytes, 0)}));
                    }});
    rows.push_back({"NoSDB1", [](PCGFixture& f) { f.removeChunk("SDB1"); }});
    rows.push_back({"SDB1Of127Records", [](PCGFixture& f) {
                        f.replaceChunk("SDB1", makeBank("SDB1", 127, kDirectoryRecordBytes, 0));
                    }});
    // The SBK1 row tries a record that is too short and this one a record that is too long, as the
    // directory's record length is exact as well.
    rows.push_back({"SDB1RecordsOneByteLong", [](PCGFixture& f) {
                        f.replaceChunk("SDB1", makeBank("SDB1", 128, kDirectoryRecordBytes + 1, 0));
                    }});
    rows.push_back({"SDB1WithBankCode1", [](PCGFixture& f) {
                        f.replaceChunk("SDB1", makeBank("SDB1", 128, kDirectoryRecordBytes, 1));
                    }});
    // The directory must mirror the bank's names byte for byte.
    rows.push_back(
        {"DirectorySetlistNameDiffers", [](PCGFixture& f) { f.setDirectorySetlistName(3, "Other"); }});
    // Set list 127, slot 127 is the last name in the directory, so a comparison that stops one
    // entry early would let this file through.
    rows.push_back(
        {"DirectoryNameOfLastSlotDiffers", [](PCGFixture& f) { f.setDirectorySlotName(127, 127, "X"); }});
    // Both names read as "Ab", but the bytes behind the zero byte are x and y. A comparison of the
    // decoded texts would find them equal; the mirror check works on the raw field.
    rows.push_back({"DirectoryNameDiffersOnlyAfterTheZeroByte", [](PCGFixture& f) {
                        // The length 4 is given explicitly because a string_view made from the
                        // bare literal would end at the zero byte and drop the x.
                        f.setSlotName(0, 0, std::string_view("Ab\0x", 4));
                        f.setDirectorySlotName(0, 0, std::string_view("Ab\0y", 4));
                    }});
    // Control bytes.
    rows.push_back({"SlotOfKind3", [](PCGFixture& f) { f.setSlotControl(0, 0, control({.kind = 3})); }});
    // The transpose field holds 0 to 24 as it stands and negative steps as the value plus 64, so
    // -24 is 40. The values 25 to 39 lie between the two ranges, and these two rows try both ends
    // of that gap.
    rows.push_back(
        {"TransposeField25", [](PCGFixture& f) { f.setSlotControl(0, 1, control({.transposeField = 25})); }});
    rows.push_back(
        {"TransposeField39", [](PCGFixture& f) { f.setSlotControl(0, 2, control({.transposeField = 39})); }});
    // Sixty seconds is the longest hold. The fault sits in the very last slot, so the check has to
    // run through the whole bank to find it.
    rows.push_back({"HoldOf61SecondsInLastSlot",
                    [](PCGFixture& f) { f.setSlotControl(127, 127, control({.holdSeconds = 61})); }});
    // Volume ends at 127, so 128, the first value with bit 7 set, is refused and not masked down
    // to 0.
    rows.push_back(
        {"VolumeWithBit7", [](PCGFixture& f) { f.setSlotControl(64, 5, control({.volume = 128})); }});
    return rows;
}

// GoogleTest finds this function through the namespace of its argument and prints the row's name;
// without it the struct would be shown as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class SetListRefusal : public testing::TestWithParam<Refusal> {};

// Runs one row through the three entry points, which have to agree on the refusal whether they
// return a list, return nothing or hand over slots one by one.
TEST_P(SetListRefusal, ReadAndValidateRefuseWithTheCase) {
    // Each row gets a fresh fixture, so no damage carries over from another row.
    PCGFixture fixture = PCGFixture::minimal();
    GetParam().corrupt(fixture);
    // Parsing stays outside refusalOf: the damaged file must still be a readable chunk tree, so
    // that the refusal comes from the set-list reader. An error thrown here fails the test.
    const ParsedFile file = parse(fixture);

    EXPECT_EQ(refusalOf([&] { PCGSetListReader::read(file.root, file.data); }), GetParam().expected);
    EXPECT_EQ(refusalOf([&] { PCGSetListReader::validate(file.root, file.data); }), GetParam().expected);
    // The predicate accepts each slot it is given. One that returned false could end the walk
    // before a fault in a late slot is reached.
    EXPECT_EQ(refusalOf([&] {
                  PCGSetListReader::allSlots(file.root, file.data, [](const auto&) { return true; });
              }),
              GetParam().expected);
}

// The name generator replaces GoogleTest's default numbering, so a failing row can be found and
// filtered by its name.
INSTANTIATE_TEST_SUITE_P(PCGSetListReader, SetListRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The finding a set-list error carries: its kind, the chunk tag, the set list and the slot.
struct Finding {
    // The defaults are part of the expectations: a row that gives a kind and a tag also demands
    // set list 0 and slot 0 from the error, and a row for a slot demands an empty tag.
    PCGSetListError::Finding finding = PCGSetListError::Finding::unspecified;
    std::string tag;
    int setlist = 0;
    int slot = 0;

    bool operator==(const Finding&) const = default;
};

// Used by GoogleTest in failure messages. The kind appears as its number in the enum, followed by
// tag, set list and slot.
std::ostream& operator<<(std::ostream& out, const Finding& found) {
    return out << static_cast<int>(found.finding) << " " << found.tag << " " << found.setlist << " "
               << found.slot;
}

// Works like refusalOf but keeps the place of the fault as well, which tells two faults of the
// same case apart.
std::optional<Finding> findingOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PCGSetListError& error) {
        return Finding{error.finding(), error.tag(), error.setlist(), error.slot()};
    }
    return std::nullopt;
}

// A file with several faults is refused for the first in the validation's order: a wrong checksum anywhere
// in the file, a bank header, the name mirror of any set list, then the first invalid slot.
TEST(PCGSetListReader, SeveralFaultsAreRefusedForTheFirstInTheValidationsOrder) {
    using F = PCGSetListError::Finding;
    struct Row {
        std::string name;
        std::function<void(PCGFixture&)> corrupt;
        Finding expected;
    };
    const std::vector<Row> rows = {
        {"ChecksumAfterTheSetListsBeforeMirrorAndSlot",
         [](PCGFixture& f) {
             // The slot fault lies in set list 5 and the wrong name in set list 9, while the wrong
             // checksum belongs to a chunk added last. It still wins, because checksums are
             // compared before any content is judged.
             f.setSlotControl(5, 1, control({.kind = 3})).setDirectorySlotName(9, 0, "X");
             f.addLeaf("GLB1", Bytes(64, 0x5A)).corruptChecksum("GLB1");
         },
         {F::checksumMismatch, "GLB1"}},
        // The chunks are summed on several threads at once; the first wrong one in the file's order counts.
        {"FirstOfTwoChecksums",
         [](PCGFixture& f) {
             // GLB1 is damaged first and SBK1 second, yet SBK1 is expected, since the position in
             // the file decides and not the order of the calls.
             f.addLeaf("GLB1", Bytes(64, 0x5A)).corruptChecksum("GLB1").corruptChecksum("SBK1");
         },
         {F::checksumMismatch, "SBK1"}},
        {"ChecksumOfAProgramBankBeforeMirrorAndSlot",
         [](PCGFixture& f) {
             // The names in this bank are in order; its checksum alone is wrong, and it must
             // outrank the two content faults added on the next line.
             f.addProgramBank(17).setProgramName(17, 3, "Named").corruptChecksum("PBK1");
             f.setSlotControl(5, 1, control({.kind = 3})).setDirectorySlotName(9, 0, "X");
         },
         {F::checksumMismatch, "PBK1"}},
        {"ChecksumOfTheSetListsBeforeABankHeader",
         [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 5)).corruptChecksum("SBK1"); },
         {F::checksumMismatch, "SBK1"}},
        {"BankHeaderBeforeMirror",
         [](PCGFixture& f) { f.setDirectorySlotName(0, 0, "X").addChunk("PRG1", smallBank("PBK1", 5)); },
         {F::invalidBank, "PBK1"}},
        {"LaterMirrorBeforeEarlierSlot",
         [](PCGFixture& f) { f.setSlotControl(5, 1, control({.kind = 3})).setDirectorySlotName(9, 4, "X"); },
         {F::nameMirror, "", 9}},
        {"FirstOfTwoMirrors",
         [](PCGFixture& f) { f.setDirectorySetlistName(70, "X").setDirectorySlotName(9, 127, "X"); },
         {F::nameMirror, "", 9}},
        {"MirrorInTheSetListOfTheSlot",
         [](PCGFixture& f) { f.setSlotControl(9, 1, control({.kind = 3})).setDirectorySlotName(9, 4, "X"); },
         {F::nameMirror, "", 9}},
        {"FirstOfTwoSlots",
         [](PCGFixture& f) {
             // Slot 9 is damaged before slot 7 and set list 100 last, each with a different fault.
             // The expected finding is set list 3, slot 7: the lowest position wins, whatever the
             // kind of control fault.
             f.setSlotControl(3, 9, control({.volume = 128})).setSlotControl(3, 7, control({.kind = 3}));
             f.setSlotControl(100, 0, control({.holdSeconds = 61}));
         },
         {F::invalidSlot, "", 3, 7}},
    };
    // The row's name is printed with each failed comparison, as the loop goes on to the remaining
    // rows.
    for (const Row& row : rows) {
        PCGFixture fixture = PCGFixture::minimal();
        row.corrupt(fixture);
        const ParsedFile file = parse(fixture);

        EXPECT_EQ(findingOf([&] { PCGSetListReader::read(file.root, file.data); }), row.expected) << row.name;
        EXPECT_EQ(findingOf([&] { PCGSetListReader::validate(file.root, file.data); }), row.expected)
            << row.name;
        // Although allSlots hands over one slot at a time, a wrong name in set list 9 must come
        // before a bad slot in set list 5, so it cannot check a set list's names only on reaching
        // it.
        EXPECT_EQ(findingOf([&] {
                      PCGSetListReader::allSlots(file.root, file.data, [](const auto&) { return true; });
                  }),
                  row.expected)
            << row.name;
    }
}

TEST(PCGSetListReader, SmallestValidFileGivesEverySlotInOrder) {
    const ParsedFile file = parse(PCGFixture::minimal());
    EXPECT_NO_THROW(PCGSetListReader::validate(file.root, file.data));
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);

    // 128 set lists of 128 slots make 16,384. The check stops the test on a mismatch, because the
    // code below indexes the list without further tests.
    ASSERT_EQ(slots.size(), 16'384u);
    // A step of 129 moves on by one set list and one slot at once, so a swap of divisor and
    // remainder could go unseen here only if both always matched; index 258 is set list 2, slot 2.
    // The 128 steps end at 129 * 127 = 16,383, the last slot.
    for (std::size_t i = 0; i < slots.size(); i += 129) {
        EXPECT_EQ(slots[i].setlist, static_cast<int>(i / 128));
        EXPECT_EQ(slots[i].slot, static_cast<int>(i % 128));
        EXPECT_EQ(slots[i].offset, slotOffset(file.root, slots[i].setlist, slots[i].slot));
    }
    // All-zero control bytes: a combi slot pointing at combi bank 0, which this file lacks.
    const PCGObjectReference zero{PCGObjectKind::combi, 0, 0, std::nullopt};
    // The last slot is empty like the rest and still present, so trailing empty slots are not
    // dropped.
    EXPECT_EQ(slots.back().reference, zero);
    EXPECT_EQ(slots.back().rawControlHex, "000000000000");

    // Testing the slots one at a time sees the same summaries in the same order.
    std::size_t tested = 0;
    // The predicate compares with the list from read and advances the counter itself, so a slot
    // that is skipped or out of order makes the comparison fail.
    EXPECT_TRUE(PCGSetListReader::allSlots(
        file.root, file.data, [&](const PCGSlotSummary& slot) { return slot == slots[tested++]; }));
    // A result of true alone would also come from a walk over no slots; the count shows that each
    // one was handed over.
    EXPECT_EQ(tested, slots.size());
    // The predicate is false for slot 5 of a set list, and a single false is enough to make the
    // overall answer false.
    EXPECT_FALSE(PCGSetListReader::allSlots(file.root, file.data,
                                            [](const PCGSlotSummary& slot) { return slot.slot != 5; }));
}

TEST(PCGSetListReader, AcceptsTheBoundaryValuesOfBanksAndControlBytes) {
    PCGFixture fixture = PCGFixture::minimal();
    // These values are the last valid ones next to the refused ones: 256 records, program code
    // 0x2000D, combi code 0x20006, 60 seconds, volume 127 and the transpose fields 24 and 40,
    // which mean +24 and -24.
    fixture.addChunk("PRG1", smallBank("PBK1", 0x8000, 256))
        .addChunk("PRG1", smallBank("MBK1", 0x2000D))
        .addChunk("CMB1", smallBank("CBK1", 0x20006))
        .setSlotControl(0, 0, control({.holdSeconds = 60, .volume = 127}))
        .setSlotControl(0, 1, control({.transposeField = 24}))
        .setSlotControl(0, 2, control({.transposeField = 40}));
    const ParsedFile file = parse(fixture);

    EXPECT_NO_THROW(PCGSetListReader::validate(file.root, file.data));
    EXPECT_EQ(PCGSetListReader::read(file.root, file.data).size(), 16'384u);
}

TEST(PCGSetListReader, ResolvesReferencesThroughEveryBankOfTheFile) {
    PCGFixture fixture = PCGFixture::minimal();
    // Banks are created by code but named and referred to by id: 0x8000 is program bank 5, 0x20000
    // is 17 and the combi code 0x20006 is 13. Bank 5 has two records and the others one, which
    // makes index 2 of bank 5 a reference to nothing.
    fixture.addChunk("PRG1", smallBank("PBK1", 0x8000, 2))
        .addChunk("PRG1", smallBank("MBK1", 0x20000))
        .addChunk("CMB1", smallBank("CBK1", 0x20006))
        .addChunk("PCG1", smallBank("PBK1", 3)) // outside "PRG1", still one of the file's programs
        .setProgramName(5, 1, "  Grand Piano\t")
        .setProgramName(17, 0, "Wavestation")
        .setCombiName(13, 0, "Strings \xC4ra")
        .setProgramName(3, 0, "Loose");
    // A slot's control fields and the reference expected from them. An empty expected means that
    // the slot names no program or combi at all, as opposed to a reference whose name is empty
    // because the object is not in the file.
    struct Row {
        FixtureSlotControl control;
        std::optional<PCGObjectReference> expected;
    };
    using Kind = PCGObjectKind;
    // The names also show the decoding: blanks and the tab around "Grand Piano" are cut off, and
    // the single byte C4 becomes the two UTF-8 bytes of U+00C4. The row order matters in the
    // second half, where a result carried over from the slot before would give a wrong object or
    // name.
    const std::vector<Row> rows = {
        {{.kind = 1, .bankID = 5, .index = 1}, PCGObjectReference{Kind::program, 5, 1, "Grand Piano"}},
        {{.kind = 1, .bankID = 17, .index = 0}, PCGObjectReference{Kind::program, 17, 0, "Wavestation"}},
        {{.kind = 0, .bankID = 13, .index = 0}, PCGObjectReference{Kind::combi, 13, 0, "Strings \u00c4ra"}},
        {{.kind = 1, .bankID = 3, .index = 0}, PCGObjectReference{Kind::program, 3, 0, "Loose"}},
        {{.kind = 2, .bankID = 5, .index = 1}, std::nullopt},                                  // song
        {{.kind = 1, .bankID = 12, .index = 0}, PCGObjectReference{Kind::program, 12, 0, {}}}, // no bank 12
        {{.kind = 1, .bankID = 5, .index = 2}, PCGObjectReference{Kind::program, 5, 2, {}}},   // 2 records
        {{.kind = 0, .bankID = 5, .index = 1}, PCGObjectReference{Kind::combi, 5, 1, {}}},     // kinds apart
        {{.kind = 1, .bankID = 31, .index = 255},
         PCGObjectReference{Kind::program, 31, 255, {}}}, // no such bank
        // Objects met again, each after a slot that names another object, none or a missing one.
        {{.kind = 1, .bankID = 5, .index = 1}, PCGObjectReference{Kind::program, 5, 1, "Grand Piano"}},
        {{.kind = 1, .bankID = 12, .index = 0}, PCGObjectReference{Kind::program, 12, 0, {}}},
        {{.kind = 0, .bankID = 13, .index = 0}, PCGObjectReference{Kind::combi, 13, 0, "Strings \u00c4ra"}},
        {{.kind = 2, .bankID = 13, .index = 0}, std::nullopt},
        {{.kind = 1, .bankID = 17, .index = 0}, PCGObjectReference{Kind::program, 17, 0, "Wavestation"}},
        {{.kind = 1, .bankID = 5, .index = 1}, PCGObjectReference{Kind::program, 5, 1, "Grand Piano"}},
    };
    // The fifteen rows go into slots 0 to 14 of set list 9, so a row's index is its slot number.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        fixture.setSlotControl(9, static_cast<int>(i), rows[i].control.bytes());
    }
    const ParsedFile file = parse(fixture);
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);
    // allSlots hands the same summaries over one at a time.
    std::vector<PCGSlotSummary> tested;
    EXPECT_TRUE(PCGSetListReader::allSlots(file.root, file.data, [&](const PCGSlotSummary& slot) {
        tested.push_back(slot);
        return true;
    }));

    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Set list 9 starts at index 9 * 128 = 1152.
        EXPECT_EQ(slots[9 * 128 + i].reference, rows[i].expected) << "slot " << i;
    }
    // Compares all 16,384 summaries, including the slots that no row touched.
    EXPECT_EQ(tested, slots);
}

// A slot named as the program it plays shares the program's name, whether its field holds the program's
// bytes or other bytes of that name (blanks around it, bytes after its zero byte); a renamed slot keeps its
// own.
TEST(PCGSetListReader, SlotsNamedAsTheirProgramShareItsName) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addChunk("PRG1", smallBank("PBK1", 0x8000, 2)).setProgramName(5, 1, "  Grand Piano\t");
    // The field is given as its full 24 raw bytes, so that blanks and bytes behind a zero byte
    // reach the file unchanged. The last member says whether the slot's text is expected in the
    // same memory as the program's.
    struct Row {
        std::array<std::uint8_t, 24> field;
        std::string name;
        bool shared;
    };
    // The length 17 covers "Grand Piano", the zero byte and "after". The last row differs in case
    // alone and must not share, so names are compared exactly once they are decoded.
    const std::vector<Row> rows = {
        {test::nameField("  Grand Piano\t"), "Grand Piano", true}, // the program's own bytes
        {test::nameField("Grand Piano"), "Grand Piano", true},
        {test::nameField(std::string_view("Grand Piano\0after", 17)), "Grand Piano", true},
        {test::nameField("Grand Piano 2"), "Grand Piano 2", false},
        {test::nameField("grand piano"), "grand piano", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // All rows point at the same program, bank 5 index 1, and differ only in their own name
        // field.
        fixture.setSlotControl(9, static_cast<int>(i), control({.kind = 1, .bankID = 5, .index = 1}))
            .setSlotNameField(9, static_cast<int>(i), rows[i].field);
    }
    const ParsedFile file = parse(fixture);
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PCGSlotSummary& slot = slots[9 * 128 + i];
        // Both optionals are dereferenced below, so the test stops here if either is empty.
        ASSERT_TRUE(slot.reference && slot.reference->objectName) << "slot " << i;
        EXPECT_EQ(slot.name, rows[i].name) << "slot " << i;
        // Compares the addresses of the characters, not the characters. Equal texts in two
        // separate buffers would pass the check above and fail this one.
        EXPECT_EQ(slot.name.view().data() == slot.reference->objectName->view().data(), rows[i].shared)
            << "slot " << i;
    }
}

TEST(PCGSetListReader, DecodesTheSettingsOfTheControlBytes) {
    struct Row {
        FixtureSlotControl control;
        PCGSlotSettings expected;
    };
    // A transpose field of 40 or more means the field minus 64: 40 gives -24, 52 gives -12 and 63
    // gives -1. Its upper three bits lie in byte 1 and its lower three in byte 5, so 9 puts a 1 in
    // each. Settings left out of a row keep their defaults and are compared too, which would
    // reveal bits leaking into a neighbouring field.
    const std::vector<Row> rows = {
        {{.transposeField = 0}, {.transpose = 0}},
        {{.transposeField = 24}, {.transpose = 24}},
        {{.transposeField = 40}, {.transpose = -24}},
        {{.transposeField = 63}, {.transpose = -1}},
        {{.transposeField = 9}, {.transpose = 9}}, // bits in both bytes
        {{.fontIndex = 4}, {.fontIndex = 4}},      // byte 0 bits 6–7 hold 3 and are ignored
        {{.fontIndex = 3}, {.fontIndex = 3}},
        {{.colorIndex = 15, .holdSeconds = 60, .volume = 127, .keyboardTrack = 15},
         {.colorIndex = 15, .holdSeconds = 60, .volume = 127, .keyboardTrack = 15}},
        {{.kind = 2,
          .bankID = 31,
          .index = 200,
          .colorIndex = 6,
          .fontIndex = 1,
          .holdSeconds = 3,
          .volume = 64,
          .transposeField = 52,
          .keyboardTrack = 9},
         {.colorIndex = 6,
          .fontIndex = 1,
          .holdSeconds = 3,
          .volume = 64,
          .transpose = -12,
          .keyboardTrack = 9}},
    };
    PCGFixture fixture = PCGFixture::minimal();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        fixture.setSlotControl(1, static_cast<int>(i), rows[i].control.bytes());
    }
    const ParsedFile file = parse(fixture);
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows fill set list 1 from slot 0, hence the offset of 128.
        EXPECT_EQ(slots[128 + i].settings, rows[i].expected) << "slot " << i;
    }
    // kind 2 | colour 6 << 2 | font 1 << 6, bank 31 | field 52 >> 3 = 6 << 5, 200, 3, 64,
    // track 9 | (52 & 7) = 4 << 5
    EXPECT_EQ(slots[128 + 8].rawControlHex, "5adfc8034089");
}

TEST(PCGSetListReader, DecodesNamesAndComments) {
    PCGFixture fixture = PCGFixture::minimal();
    // 511 letters and one byte above 127 fill the 512-byte comment field to the end, so there is
    // no zero byte to stop at.
    const std::string fullComment = std::string(511, 'c') + "\xE9";
    // The name begins with a blank and ends with byte A0, the no-break space; both are trimmed.
    // Names set through setSlotNameField are given as whole fields, so their blanks are stored as
    // written.
    fixture.setSetlistName(4, " B\xFChne\xA0")
        .setSlotNameField(4, 0, test::nameField(" \t Lead  "))
        .setSlotNameField(4, 1, test::nameField(std::string(24, ' ')))
        .setSlotName(4, 2, std::string_view("Solo\0after", 10))
        .setSlotName(4, 3, "ABCDEFGHIJKLMNOPQRSTUVWX") // 24 characters, no zero byte
        .setSlotComment(4, 0, fullComment)
        .setSlotComment(4, 1, std::string_view("\0hidden", 7))
        .setSlotComment(4, 2, "  kept as written  ");
    const ParsedFile file = parse(fixture);
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);
    // Points at slot 0 of set list 4, so the index below is the slot number. It is valid only
    // while the list is alive and unchanged.
    const PCGSlotSummary* setlist = &slots[4 * 128];

    EXPECT_EQ(setlist[0].setlistName, "B\u00fchne");
    // The set list's name is repeated in each of its summaries; slots 0 and 127 check both ends.
    EXPECT_EQ(setlist[127].setlistName, "B\u00fchne");
    EXPECT_EQ(setlist[0].name, "Lead");
    EXPECT_EQ(setlist[1].name, "");
    EXPECT_EQ(setlist[2].name, "Solo");
    EXPECT_EQ(setlist[3].name, "ABCDEFGHIJKLMNOPQRSTUVWX");
    // The last character takes two bytes in UTF-8, so 512 bytes in the file become a text of 513
    // bytes.
    EXPECT_EQ(setlist[0].comment, std::string(511, 'c') + "\u00e9");
    // A zero byte at the start ends the text at once, and the bytes behind it do not show.
    EXPECT_EQ(setlist[1].comment, "");
    // Unlike names, comments keep the blanks around them.
    EXPECT_EQ(setlist[2].comment, "  kept as written  ");
}

// A set list whose every slot has a name of its own and a comment holds the most texts a set list can: each
// summary keeps its own, also one copied out of the list and kept after the list is gone, and the summaries
// that allSlots hands over one at a time are the same. Every fourth comment fills its whole field with
// characters that take two bytes each in UTF-8, the longest text a comment can be.
TEST(PCGSetListReader, EverySlotOfASetListKeepsItsOwnNameAndComment) {
    PCGFixture fixture = PCGFixture::minimal();
    // Gives 21 characters, which fit into the 24-byte field and differ from slot to slot.
    const auto name = [](int slot) { return fmt::format("Renamed long slot {:03}", slot); };
    const auto longest = [](int slot) { return slot % 4 == 3; };
    // Returns the comment as the reader should give it, in UTF-8. A longest one is 512 characters
    // or 1,024 bytes; the others have 44 characters plus the slot number, so slot 126 has 170, and
    // their lengths differ.
    const auto comment = [&](int slot) {
        if (longest(slot)) {
            std::string text;
            for (int character = 0; character < 512; ++character) {
                text += "\u00e9";
            }
            return text;
        }
        return fmt::format("{:03} {}", slot, std::string(40 + slot, 'x'));
    };
    fixture.setSetlistName(9, "A set list of 24 letters");
    for (int slot = 0; slot < 128; ++slot) {
        // The file stores one byte per character, so a longest comment is written as 512 bytes of
        // E9 and not as the UTF-8 text expected back. The other comments are plain ASCII, where
        // both forms are the same.
        fixture.setSlotName(9, slot, name(slot))
            .setSlotComment(9, slot, longest(slot) ? std::string(512, '\xE9') : comment(slot));
    }
    const ParsedFile file = parse(fixture);

    // Declared outside the inner block so that it outlives the list it is copied from.
    std::optional<PCGSlotSummary> kept;
    std::vector<PCGSlotSummary> handedOver;
    {
        const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);
        for (int slot = 0; slot < 128; ++slot) {
            const PCGSlotSummary& summary = slots[9 * 128 + slot];
            EXPECT_EQ(summary.setlistName, "A set list of 24 letters");
            EXPECT_EQ(summary.name, name(slot)) << slot;
            EXPECT_EQ(summary.comment, comment(slot)) << slot;
        }
        // The next set list was left empty; a text from set list 9 running on past its end would
        // show up here.
        EXPECT_EQ(slots[10 * 128].name, "");
        EXPECT_EQ(slots[10 * 128].comment, "");
        // Copies the last slot of set list 9, whose comment is one of the longest, since 127 % 4
        // is 3.
        kept = slots[9 * 128 + 127];
        EXPECT_TRUE(PCGSetListReader::allSlots(file.root, file.data, [&](const PCGSlotSummary& slot) {
            handedOver.push_back(slot);
            return true;
        }));
        EXPECT_EQ(handedOver, slots);
    }
    // The list is destroyed by now, so the copy must hold or share ownership of its texts; mere
    // views into the list would dangle.
    EXPECT_EQ(kept->name, name(127));
    EXPECT_EQ(kept->comment, comment(127));
}

// The full preset, with set list 127 slot 126 turned into a program slot of bank 12, which no file holds.
const ParsedFile& fullPreset() {
    // Built on the first call and kept for the rest of the run, so further calls return the same
    // file without building it again. It is const because the callers share it.
    static const ParsedFile file = [] {
        PCGFixture fixture = PCGFixture::full();
        fixture.setSlotControl(127, 126, control({.kind = 1, .bankID = 12, .index = 5}));
        return parse(fixture);
    }();
    return file;
}

TEST(PCGSetListReader, FullPresetGivesEverySlotDecoded) {
    const ParsedFile& file = fullPreset();
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);
    ASSERT_EQ(slots.size(), 16'384u);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int setlist = static_cast<int>(i / 128);
        const int slot = static_cast<int>(i % 128);
        // Stops at the first wrong name, as a shift in the layout would otherwise report thousands
        // of slots.
        ASSERT_EQ(slots[i].name, fmt::format("S{:03}-{:03}", setlist, slot));
        ASSERT_EQ(slots[i].setlistName, fmt::format("Live {:03}", setlist));
    }
    using Kind = PCGObjectKind;
    const auto at = [&](int setlist, int slot) {
        return slots[static_cast<std::size_t>(setlist * 128 + slot)];
    };
    // Fills in what follows from the position, so that a call states only reference, settings and
    // hex. The hex digits can be checked by hand: for the last slot, byte 0 is kind 1 | colour 15
    // << 2 | font 2 << 6 = bd, byte 1 is bank 25 | (49 >> 3) << 5 = d9, and byte 5 is track 15 |
    // (49 & 7) << 5 = 2f.
    const auto summary = [&](int setlist, int slot, std::optional<PCGObjectReference> reference,
                             PCGSlotSettings settings, std::string hex) {
        // The values follow the member order of PCGSlotSummary, so reordering its members means
        // changing this list too. The empty string is the comment.
        return PCGSlotSummary{setlist,
                              fmt::format("Live {:03}", setlist),
                              slot,
                              fmt::format("S{:03}-{:03}", setlist, slot),
                              "",
                              slotOffset(file.root, setlist, slot),
                              std::move(reference),
                              settings,
                              std::move(hex)};
    };
    // Expectations worked out by hand from the preset's formulas.
    // Combi bank 0 index 0; transpose −24 is field 40: byte 1 = 5 << 5.
    EXPECT_EQ(at(0, 0), summary(0, 0, PCGObjectReference{Kind::combi, 0, 0, "C00:000"}, {.transpose = -24},
                                "00a000000000"));
    // A song slot: colour 2, hold 2, volume 2, transpose −22 (field 42).
    EXPECT_EQ(at(0, 2),
              summary(0, 2, std::nullopt, {.colorIndex = 2, .holdSeconds = 2, .volume = 2, .transpose = -22},
                      "0aa002020240"));
    // Colour 14, font 1, transpose +6 (field 6, all in byte 5).
    EXPECT_EQ(at(0, 30),
              summary(0, 30, PCGObjectReference{Kind::combi, 2, 30, "C02:030"},
                      {.colorIndex = 14, .fontIndex = 1, .holdSeconds = 30, .volume = 30, .transpose = 6},
                      "78021e1e1ec0"));
    // Font 4 through byte 5 bit 4 (byte 0 bits 6–7 hold 3), program bank 5 (code 0x8000), transpose −8.
    EXPECT_EQ(at(1, 64),
              summary(1, 64, PCGObjectReference{Kind::program, 5, 67, "P05:067"},
                      {.fontIndex = 4, .holdSeconds = 4, .volume = 69, .transpose = -8, .keyboardTrack = 1},
                      "c1e543044511"));
    // Program bank 12 does not exist: a reference without a name.
    EXPECT_EQ(at(127, 126).reference, (PCGObjectReference{Kind::program, 12, 5, std::nullopt}));
    // The last slot: user program bank 25, index 124, colour 15, font 2, transpose −15 (field 49).
    EXPECT_EQ(at(127, 127), summary(127, 127, PCGObjectReference{Kind::program, 25, 124, "P25:124"},
                                    {.colorIndex = 15,
                                     .fontIndex = 2,
                                     .holdSeconds = 10,
                                     .volume = 122,
                                     .transpose = -15,
                                     .keyboardTrack = 15},
                                    "bdd97c0a7a2f"));
}

TEST(PCGSetListReader, FileFormsReadParseAndPassErrorsThrough) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotName(2, 3, "On disk");
    const auto path = fixture.write(folder.path(), "Valid.PCG");
    // Parsed before the fixture is changed further, so it matches the bytes in Valid.PCG.
    const ParsedFile file = parse(fixture);

    EXPECT_EQ(PCGSetListReader::read(path), PCGSetListReader::read(file.root, file.data));
    EXPECT_NO_THROW(PCGSetListReader::validate(path));

    // The change stays in the fixture and is therefore also in Broken.PCG below. Valid.PCG was
    // written before it.
    const auto refused = fixture.setSlotControl(0, 0, control({.kind = 3})).write(folder.path(), "Kind3.PCG");
    EXPECT_EQ(refusalOf([&] { PCGSetListReader::read(refused); }), PCGSetListError::Case::unsupportedLayout);
    EXPECT_EQ(refusalOf([&] { PCGSetListReader::validate(refused); }),
              PCGSetListError::Case::unsupportedLayout);

    // The chunk structure is now wrong in addition to the slot of kind 3. PCGReadError is
    // expected, because the tree has to be read before set lists can be judged, and that error
    // must arrive as it is and not be turned into a set-list error.
    fixture.root().find("SBK1")->sizeOverride = 1; // the set-list bank no longer fills its container
    const auto broken = fixture.write(folder.path(), "Broken.PCG");
    EXPECT_THROW(PCGSetListReader::read(broken), PCGReadError);
    EXPECT_THROW(PCGSetListReader::validate(broken), PCGReadError);
    // The file is never created, so the error of the file access itself must reach the caller.
    EXPECT_THROW(PCGSetListReader::validate(folder / "Missing.PCG"), FileError);
}

TEST(PCGSetListReader, TreeOfOtherBytesIsRefusedWithoutReadingPastThem) {
    const ParsedFile file = parse(PCGFixture::minimal());
    // Half of the bytes are cut off while the tree still describes the whole file, so offsets in
    // it point past the end. The reader has to compare them with the length it is given and refuse
    // before reading there.
    const ByteView shortened = ByteView(file.data).first(file.data.size() / 2);

    EXPECT_EQ(refusalOf([&] { PCGSetListReader::validate(file.root, shortened); }),
              PCGSetListError::Case::unsupportedLayout);
}

// Block sums made while the file was read answer the checksums exactly as the plain sums do: the same first
// wrong checksum, the same other findings and the same summaries, for chunks whose payloads start and end
// on a block edge, one byte off it, within one block and across several.
TEST(PCGSetListReader, BlockSumsGiveTheSameFindingsAsThePlainSums) {
    constexpr std::uint64_t kBlock = PCGBlockSums::kBlockBytes;
    using Corruption = std::function<void(PCGFixture&)>;
    // The fixture with its last checksummed chunk's payload at `start` (modulo a block), `length` long.
    const auto build = [](std::uint64_t start, std::size_t length, const Corruption& corrupt) {
        // Puts a leaf of the given size in front of GLB1 to push its payload along. The corruption
        // is applied here, so the build that measures the position includes it as well; a chunk it
        // adds ahead of GLB1 is then already counted.
        const auto padded = [&](std::size_t padding) {
            PCGFixture fixture = PCGFixture::minimal();
            fixture.addProgramBank(17).addCombiBank(7).setProgramName(17, 3, "Named");
            fixture.addLeaf("DPI1", Bytes(padding, 0x33)).addLeaf("GLB1", Bytes(length, 0xC5));
            corrupt(fixture);
            return fixture;
        };
        // A first build without padding shows where the payload falls by itself.
        const std::uint64_t unpadded = parse(padded(0)).root.descendants("GLB1").front()->payloadOffset();
        // The padding is the distance to the wanted position within a block. If the payload starts
        // 100 bytes into a block and should start on an edge, it is kBlock - 100. Adding kBlock
        // before the remainder keeps the unsigned subtraction from wrapping.
        return padded((start - unpadded % kBlock + kBlock) % kBlock);
    };
    // The second chunk to damage along with GLB1. The empty string means none, which leaves GLB1
    // as the only wrong checksum in that row.
    const std::vector<std::string> others = {"SBK1", "SDB1", "PBK1", "CBK1", ""};
    std::size_t layout = 0;
    // Payloads start on a block edge, one byte after it and one byte before the next. With the
    // lengths below, some also end on an edge: kBlock + 1 plus kBlock - 1 is 2 * kBlock.
    for (const std::uint64_t start : {kBlock, kBlock + 1, 2 * kBlock - 1}) {
        for (const std::uint64_t length : {kBlock - 1, kBlock, kBlock + 1, 3 * kBlock}) {
            // Three starts and four lengths make twelve layouts, so each of the five entries is
            // used at least twice.
            const std::string other = others[layout++ % others.size()];
            const std::vector<std::pair<std::string, Corruption>> corruptions = {
                {"none", [](PCGFixture&) {}},
                {"GLB1", [](PCGFixture& f) { f.corruptChecksum("GLB1"); }},
                {"GLB1 and " + other,
                 [&](PCGFixture& f) {
                     f.corruptChecksum("GLB1", 3);
                     if (!other.empty()) {
                         f.corruptChecksum(other);
                     }
                 }},
                // A bank header refused: the checksums are compared first all the same.
                {"GLB1 and a bank header",
                 [](PCGFixture& f) { f.addChunk("PRG1", smallBank("PBK1", 5)).corruptChecksum("GLB1"); }},
                {"a slot", [](PCGFixture& f) { f.setSlotControl(127, 127, control({.kind = 3})); }},
            };
            for (const auto& [name, corrupt] : corruptions) {
                const ParsedFile file = parse(build(start, length, corrupt));
                const PCGChunk& global = *file.root.descendants("GLB1").front();
                // Confirms that the padding worked; otherwise the comparisons could pass without
                // touching the block edges they are about. Only the position within a block is
                // fixed, so both sides are reduced.
                ASSERT_EQ(global.payloadOffset() % kBlock, start % kBlock);
                ASSERT_EQ(global.end() - global.payloadOffset(), length);
                PCGBlockSums sums;
                // Imitates a file that arrives in pieces of 64 KiB. Each call receives everything
                // read so far from the first byte on, not just the new piece. The loop stops short
                // of the full size, which is left to finish.
                for (std::size_t read = 65'536; read < file.data.size(); read += 65'536) {
                    sums.extend(ByteView(file.data).first(read));
                }
                // Must come after the last extend and before the sums are used, as it takes in the
                // rest of the file.
                sums.finish(file.data);
                const std::string row = fmt::format("{} at {}+{}", name, start, length);

                const std::optional<Finding> plain =
                    findingOf([&] { PCGSetListReader::validate(file.root, file.data); });
                EXPECT_EQ(findingOf([&] { PCGSetListReader::validate(file.root, file.data, &sums); }), plain)
                    << row;
                // Two equal results could also both be empty, so this makes sure that each
                // corruption is refused and the intact file is not.
                EXPECT_EQ(plain.has_value(), name != "none") << row;
                std::vector<PCGSlotSummary> plainSlots;
                std::vector<PCGSlotSummary> tableSlots;
                // The lists are assigned inside the calls, so if read throws they stay empty and
                // the comparison below holds for two refused files.
                EXPECT_EQ(
                    findingOf([&] { tableSlots = PCGSetListReader::read(file.root, file.data, &sums); }),
                    findingOf([&] { plainSlots = PCGSetListReader::read(file.root, file.data); }))
                    << row;
                // Compared with == inside EXPECT_TRUE, so a failure prints the row and not two
                // lists of 16,384 summaries.
                EXPECT_TRUE(tableSlots == plainSlots) << row;
            }
        }
    }
}

} // namespace
} // namespace tessaro
