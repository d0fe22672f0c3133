/*
 * Tests a writer that copies program and combi records within one PCG file into a new file,
 * optionally pointing a copied combi's timbres at copied programs. The fixture writes one bank
 * file in SetUp and keeps the same data in memory. From it copy() builds operations carrying the
 * bytes expected at source and target, and the tests derive the file the writer should produce.
 * Refusal tests mostly start from a valid operation, spoil one part and then check that nothing
 * was left behind. The last test swaps the observer held by PCGSlotRewrite, so it has to restore
 * the former one.
 */
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGObjectCopyWriter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::PCGFixture;
using test::program;
using namespace test::PCGLayout;
using PCGObjectCopyCase = PCGObjectCopyError::Case;

using test::bytesOf;
using test::kMaximumRead;

class PCGObjectCopyWriterTest : public ::testing::Test {
protected:
    // `source` is empty until this has run. The file it names holds the bytes of `fixture`, which
    // later comparisons rely on.
    void SetUp() override { source = test::writeSourceBankBesideSibling(folder.path(), fixture); }

    // Any kind other than program is read as a combi. The address has to exist in the fixture,
    // because the bytes are taken straight from it.
    Bytes record(const PCGObjectAddress& address) {
        return bytesOf(address.kind == PCGObjectKind::program
                           ? fixture.programRecord(address.bankID, address.index)
                           : fixture.combiRecord(address.bankID, address.index));
    }
    // Reads the records at both addresses, so it suits only addresses the fixture holds. Tests
    // that need a bad address build a valid operation and change the address afterwards.
    PCGObjectCopyOperation copy(const PCGObjectAddress& from, const PCGObjectAddress& to,
                                std::vector<PCGCombiProgramRemap> remaps = {}) {
        return {from, record(from), to, record(to), std::move(remaps)};
    }
    // Looks for temporary files only, so it can follow successful writes too. Refusal tests check
    // the destination separately.
    void expectNothingLeft() { EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty()); }
    Bytes written() { return readWholeFile(destination, kMaximumRead); }

    test::TemporaryDirectory folder;
    PCGFixture fixture = test::linkedCopyFixture();
    fs::path source;
    fs::path destination = folder / "src2" / "Copy.PCG";
};

TEST_F(PCGObjectCopyWriterTest, SwappingTwoProgramsChangesOnlyTheirRecordsAndTheirBanksChecksum) {
    PCGObjectCopyWriter::write(source, destination,
                               {copy(program(17, 1), program(17, 2)), copy(program(17, 2), program(17, 1))});

    PCGFixture expected = fixture;
    // Both lines read from `fixture`. Reading the second record from `expected` would return the
    // one just written, and both places would end up the same.
    std::ranges::copy(fixture.programRecord(17, 2), expected.programRecord(17, 1).begin());
    std::ranges::copy(fixture.programRecord(17, 1), expected.programRecord(17, 2).begin());
    const Bytes before = fixture.bytes();
    const Bytes after = written();
    // Has to be an ASSERT: the loop below indexes `after` with offsets of `before`, which needs
    // equal lengths.
    ASSERT_EQ(after, expected.bytes());

    // Every changed byte lies in one of the two records or is the bank's checksum byte.
    const PCGChunk root = PCGChunkReader::read(before);
    const PCGChunk* bank = PCGBankLookup::bankOf(program(17, 0), before, root);
    ASSERT_NE(bank, nullptr);
    // Records start after the chunk's payload offset and the bank's own header, so record n begins
    // at `records` + n * kProgramRecordBytes.
    const std::uint64_t records = bank->payloadOffset() + kBankHeaderBytes;
    for (std::size_t offset = 0; offset < before.size(); ++offset) {
        if (before[offset] != after[offset]) {
            // Records 1 and 2 fill the range from one record length up to, but not including,
            // three. With records of 4,960 bytes that is 4,960 to 14,879, counted from the first
            // record.
            const bool inRecords =
                offset >= records + kProgramRecordBytes && offset < records + 3 * kProgramRecordBytes;
            EXPECT_TRUE(inRecords || offset == bank->offset + 11) << "byte " << offset;
        }
    }
    // The swap goes to a new file, so the source must still hold its former bytes.
    EXPECT_EQ(readWholeFile(source, kMaximumRead), before);
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, ChainedCopiesSeeTheSourceAsReadInEitherOrder) {
    const auto a = program(17, 10), b = program(17, 11), c = program(17, 12);
    PCGFixture expected = fixture;
    // P17:11 receives the old P17:10, and P17:12 the old P17:11. Copying in place in the listed
    // order would carry P17:10 on into P17:12; the reversed order would hide that mistake, so both
    // are run.
    std::ranges::copy(fixture.programRecord(17, 10), expected.programRecord(17, 11).begin());
    std::ranges::copy(fixture.programRecord(17, 11), expected.programRecord(17, 12).begin());
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        std::vector<PCGObjectCopyOperation> operations{copy(a, b), copy(b, c)};
        if (reversed) {
            std::swap(operations[0], operations[1]);
        }
        // Each order needs its own file name, since the writer refuses a destination that exists.
        const fs::path out = folder / "src2" / (reversed ? "Reversed.PCG" : "InOrder.PCG");
        PCGObjectCopyWriter::write(source, out, operations);
        EXPECT_EQ(readWholeFile(out, kMaximumRead), expected.bytes());
    }
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, RemapsPointCopiedTimbresAtProgramCopiesNamedAnywhereInTheWrite) {
    // Timbres 0 and 4 play P17:5; the remap's program copy comes after the combi operation.
    const std::vector<PCGCombiProgramRemap> remaps = {{0, program(17, 5), program(17, 20)},
                                                      {4, program(17, 5), program(17, 20)},
                                                      {1, program(17, 6), program(17, 6)}};
    PCGObjectCopyWriter::write(source, destination,
                               {copy(combi(7, 0), combi(7, 10), remaps),
                                copy(program(17, 5), program(17, 20)), copy(program(17, 6), program(17, 6)),
                                copy(combi(7, 1), combi(7, 11))});

    PCGFixture expected = fixture;
    // Timbre 1 is left out of the list because its remap ends where it began.
    Bytes combiCopy = test::withTimbresPlaying(record(combi(7, 0)), {0, 4}, program(17, 20));
    std::ranges::copy(combiCopy, expected.combiRecord(7, 10).begin());
    std::ranges::copy(fixture.combiRecord(7, 1), expected.combiRecord(7, 11).begin()); // no remaps: unchanged
    std::ranges::copy(fixture.programRecord(17, 5), expected.programRecord(17, 20).begin());
    EXPECT_EQ(written(), expected.bytes());

    // A combi copied onto itself with remaps has its timbres rewritten in place.
    const fs::path inPlace = folder / "src2" / "InPlace.PCG";
    // Source and target are the same record, and the expected bytes on both sides are those before
    // the remap. Only timbre 0 is remapped, so timbre 4 stays on P17:5 although it plays the same
    // program.
    PCGObjectCopyWriter::write(source, inPlace,
                               {copy(combi(7, 0), combi(7, 0), {{0, program(17, 5), program(17, 20)}}),
                                copy(program(17, 5), program(17, 20))});
    // Starts again from the fixture, because `expected` still holds the copies of the first write.
    expected = fixture;
    std::ranges::copy(test::withTimbresPlaying(record(combi(7, 0)), {0}, program(17, 20)),
                      expected.combiRecord(7, 0).begin());
    std::ranges::copy(fixture.programRecord(17, 5), expected.programRecord(17, 20).begin());
    EXPECT_EQ(readWholeFile(inPlace, kMaximumRead), expected.bytes());
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, RefusesRequestsBeforeReadingTheSource) {
    // This file does not exist, so a writer that opened the source first would fail with some
    // other error than the two expected here.
    const fs::path missing = folder / "src" / "Missing.PCG";
    test::expectErrorCase<PCGObjectCopyError>([&] { PCGObjectCopyWriter::write(missing, destination, {}); },
                                              PCGObjectCopyCase::emptyOperations);
    const auto operation = copy(program(17, 1), program(17, 2));
    test::expectErrorCase<PCGObjectCopyError>(
        [&] {
            PCGObjectCopyWriter::write(missing, destination, {operation, operation});
        },
        PCGObjectCopyCase::duplicateTarget);

    fs::create_directories(folder / "src" / "deeper" / "still");
    // The first entry is the source file itself. It exists, yet the folder case is expected, so
    // the folder check takes precedence over destinationExists. The last entry shows that nested
    // folders count as inside too.
    for (const fs::path& inside :
         {source, folder / "src" / "Copy.PCG", folder / "src" / "deeper" / "still" / "Copy.PCG"}) {
        SCOPED_TRACE(inside.string());
        test::expectErrorCase<PCGObjectCopyError>(
            [&] { PCGObjectCopyWriter::write(source, inside, {operation}); },
            PCGObjectCopyCase::destinationInsideSourceFolder);
    }
    // Reaching the source through a link does not make its folder a destination.
    fs::create_symlink(folder / "src", folder / "link");
    test::expectErrorCase<PCGObjectCopyError>(
        [&] { PCGObjectCopyWriter::write(source, folder / "link" / "Copy.PCG", {operation}); },
        PCGObjectCopyCase::destinationInsideSourceFolder);

    // This destination lies outside the source folder, which leaves the existing file as the
    // reason to refuse. Its three bytes must stay.
    writeNewFile(destination, Bytes{1, 2, 3});
    test::expectErrorCase<PCGObjectCopyError>(
        [&] { PCGObjectCopyWriter::write(source, destination, {operation}); },
        PCGObjectCopyCase::destinationExists);
    EXPECT_EQ(written(), (Bytes{1, 2, 3}));
    // Neither Copy.PCG nor the missing source may have appeared beside the bank.
    EXPECT_EQ(test::folderEntries(folder / "src"), (std::set<std::string>{"Bank.PCG", "deeper"}));
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, RefusesOperationsThatDoNotMatchTheFile) {
    struct Row {
        const char* name;
        PCGObjectCopyOperation operation;
        PCGObjectCopyCase expected;
    };
    PCGObjectCopyOperation shortSource = copy(program(17, 1), program(17, 2));
    shortSource.expectedSource.pop_back();
    PCGObjectCopyOperation longTarget = copy(program(17, 1), program(17, 2));
    longTarget.expectedTarget.push_back(0);
    // The changed bits lie 100 bytes into a program and 7,000 bytes into a combi, so comparing
    // lengths or just the first bytes would not notice them.
    PCGObjectCopyOperation changedSource = copy(program(17, 1), program(17, 2));
    changedSource.expectedSource[100] ^= 1;
    PCGObjectCopyOperation changedTarget = copy(combi(7, 1), combi(7, 2));
    changedTarget.expectedTarget[7000] ^= 1;
    // The three operations below get their bad addresses after copy() has read valid records.
    // Where the bank changes, source and target move together, so the request does not count as a
    // copy across banks.
    PCGObjectCopyOperation internalBank = copy(program(17, 1), program(17, 2));
    internalBank.source = program(6, 1); // program banks 6–16 do not exist
    internalBank.target = program(6, 2);
    PCGObjectCopyOperation indexBeyond = copy(program(17, 1), program(17, 2));
    indexBeyond.target = program(17, 128);
    PCGObjectCopyOperation missingBank = copy(program(17, 1), program(17, 2));
    missingBank.source = program(19, 1);
    missingBank.target = program(19, 2);
    // The row with another kind is written out by hand: both addresses say bank 17, so the kind
    // alone differs, and the target bytes are borrowed from combi 2 of bank 7.
    const std::vector<Row> rows = {
        {"another bank", copy(program(17, 1), program(18, 2)), PCGObjectCopyCase::crossBankOrKind},
        {"another kind",
         {program(17, 1), record(program(17, 1)), combi(17, 2), record(combi(7, 2)), {}},
         PCGObjectCopyCase::crossBankOrKind},
        {"expected source one byte short", shortSource, PCGObjectCopyCase::invalidSnapshot},
        {"expected target one byte long", longTarget, PCGObjectCopyCase::invalidSnapshot},
        {"source record changed", changedSource, PCGObjectCopyCase::invalidSnapshot},
        {"target record changed", changedTarget, PCGObjectCopyCase::invalidSnapshot},
        {"bank no file holds", internalBank, PCGObjectCopyCase::invalidSnapshot},
        {"index 128", indexBeyond, PCGObjectCopyCase::invalidSnapshot},
        {"bank missing from the file", missingBank, PCGObjectCopyCase::invalidSnapshot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGObjectCopyError>(
            [&] { PCGObjectCopyWriter::write(source, destination, {row.operation}); }, row.expected);
    }
    // Once is enough here: a destination written by an earlier row would stay in place until this
    // check.
    EXPECT_FALSE(fs::exists(destination));
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, RefusesRemapsThatDoNotFitTheCombiOrTheProgramCopies) {
    struct Row {
        const char* name;
        std::vector<PCGObjectCopyOperation> operations;
        PCGObjectCopyCase expected;
    };
    // This program copy satisfies the remap P17:5 to P17:20. Rows carrying it beside that remap
    // cannot fail for lack of a program copy.
    const auto mapped = copy(program(17, 5), program(17, 20));
    // The target combi is the same in each row, so the rows differ in their remaps and the program
    // copies beside them.
    const auto remapCombi = [&](std::vector<PCGCombiProgramRemap> remaps) {
        return copy(combi(7, 0), combi(7, 10), std::move(remaps));
    };
    const PCGCombiProgramRemap good{0, program(17, 5), program(17, 20)};
    // Valid timbres run from 0 to 15, so 16 and -1 test both edges. The rows for an internal bank,
    // Off and EXT bring a program copy that matches their remap, which leaves the remap itself as
    // the fault. For index 128 no copy matches, yet invalidCombiRemap is expected, so the remap's
    // own check comes before the search for a copy. In "copied elsewhere" P17:5 is copied, but to
    // P17:21 instead of P17:20.
    const std::vector<Row> rows = {
        {"remap on a program",
         {copy(program(17, 1), program(17, 2), {good}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"timbre twice", {remapCombi({good, good}), mapped}, PCGObjectCopyCase::invalidCombiRemap},
        {"timbre 16",
         {remapCombi({{16, program(17, 5), program(17, 20)}}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"timbre -1",
         {remapCombi({{-1, program(17, 5), program(17, 20)}}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"source no program",
         {remapCombi({{0, combi(17, 5), program(17, 20)}}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"target in an internal bank",
         {remapCombi({{5, program(0, 3), program(0, 4)}}), copy(program(0, 3), program(0, 4))},
         PCGObjectCopyCase::invalidCombiRemap},
        {"target index 128",
         {remapCombi({{0, program(17, 5), program(17, 128)}}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"status Off",
         {remapCombi({{2, program(17, 7), program(17, 21)}}), copy(program(17, 7), program(17, 21))},
         PCGObjectCopyCase::invalidCombiRemap},
        {"status EXT",
         {remapCombi({{3, program(17, 8), program(17, 21)}}), copy(program(17, 8), program(17, 21))},
         PCGObjectCopyCase::invalidCombiRemap},
        {"timbre plays another program",
         {remapCombi({{1, program(17, 5), program(17, 20)}}), mapped},
         PCGObjectCopyCase::invalidCombiRemap},
        {"no program copy", {remapCombi({good})}, PCGObjectCopyCase::missingProgramCopy},
        {"copied elsewhere",
         {remapCombi({good}), copy(program(17, 5), program(17, 21))},
         PCGObjectCopyCase::missingProgramCopy},
        // Program copies keep their bank and remaps must end in a user bank: no copy can match.
        {"internal program",
         {remapCombi({{5, program(0, 3), program(17, 20)}}), copy(program(0, 3), program(0, 4))},
         PCGObjectCopyCase::missingProgramCopy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<PCGObjectCopyError>(
            [&] { PCGObjectCopyWriter::write(source, destination, row.operations); }, row.expected);
    }
    EXPECT_FALSE(fs::exists(destination));
    expectNothingLeft();
}

TEST_F(PCGObjectCopyWriterTest, CopiesOnlyWithinWholeCombiBanks) {
    struct Row {
        const char* name;
        std::uint32_t count;
        std::uint32_t recordBytes;
    };
    // Combis 1 and 2 would fit in a bank of 127, but a bank without its full 128 records is
    // refused as a whole. The second row has the full count and records of a wrong size.
    for (const Row& row : {Row{"127 records", 127, kCombiRecordBytes}, Row{"record size 7,811", 128, 7811}}) {
        SCOPED_TRACE(row.name);
        PCGFixture odd = fixture;
        odd.addChunk("CMB1", test::makeBank("CBK1", row.count, row.recordBytes, test::combiCode(8)));
        // Declared inside the loop, so each row gets a fresh directory. expectNothingLeft()
        // watches `folder` and would not see it, hence the separate checks at the end.
        const test::TemporaryDirectory other;
        const fs::path oddSource = test::writeSourceBankBesideSibling(other.path(), odd);
        // Hides the fixture's record(). The bytes have the row's own record size, so for the
        // second row they agree in length with what the bank declares and not with
        // kCombiRecordBytes.
        const Bytes record(row.recordBytes, 0);
        test::expectErrorCase<PCGObjectCopyError>(
            [&] {
                PCGObjectCopyWriter::write(oddSource, other / "src2" / "Copy.PCG",
                                           {{combi(8, 1), record, combi(8, 2), record, {}}});
            },
            PCGObjectCopyCase::invalidSnapshot);
        EXPECT_TRUE(test::leftoverTemporaryFiles(other.path()).empty());
        EXPECT_FALSE(fs::exists(other / "src2" / "Copy.PCG"));
    }
}

// Where the observer puts something while a write runs.
fs::path objectAppearingAt;

// Acts only for the path the test has stored. Until then the global is empty and matches no real
// destination.
void putSomethingAtTheObjectDestination(const fs::path& destination) {
    if (destination == objectAppearingAt) {
        writeNewFile(destination, Bytes{7});
    }
}

TEST_F(PCGObjectCopyWriterTest, ADestinationThatAppearsDuringTheWriteIsKept) {
    // Set before the observer is installed, so the observer never runs with an outdated path.
    objectAppearingAt = destination;
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(putSomethingAtTheObjectDestination);
    // Nothing is at the destination when the call begins. The error must therefore come from a
    // check made after the observer has created the file.
    test::expectErrorCase<PCGObjectCopyError>(
        [&] { PCGObjectCopyWriter::write(source, destination, {copy(program(17, 1), program(17, 2))}); },
        PCGObjectCopyCase::destinationExists);
    // Without this, later writes in the same process would still call the test's observer.
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    // The byte is the observer's, so the finished copy did not replace the file that got there
    // first.
    EXPECT_EQ(written(), Bytes{7});
    expectNothingLeft();
}

} // namespace
} // namespace tessaro
