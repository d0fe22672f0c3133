/*
 * Tests a writer that builds a new PCG file from a base file plus program records taken from other
 * files, and that has to refuse a bad request without leaving files behind. The fixture writes
 * three files, opens a SourceVersion for each and keeps the same banks in memory, so requests and
 * expected results are built from the banks rather than from disk. SetUp has to run before the
 * helpers, which use the versions and paths it stores. Requests mostly go through write() or
 * expectRefused(), which share one destination. The last test also swaps the observer held by
 * PCGSlotRewrite and must restore it.
 */
#include "Samples/FingerprintError.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/MultiSourceFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGMultiSourceProgramWriter.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::program;
using PCGMultiSourceProgramCase = PCGMultiSourceProgramError::Case;

using test::bytesOf;
using test::kMaximumRead;

// GoogleTest builds a new fixture object for each test, so a test may alter the files or banks
// without affecting the next one.
class PCGMultiSourceProgramWriterTest : public ::testing::Test {
protected:
    // The versions are opened once the files are on disk and are not renewed. A test that touches
    // a source folder afterwards therefore hands the writer an outdated version.
    void SetUp() override {
        files = test::MultiSourceFixture::write(folder.path(), baseBank, oneBank, twoBank);
        base = test::SourceFolderFixture::opened(files.base);
        one = test::SourceFolderFixture::opened(files.one);
        two = test::SourceFolderFixture::opened(files.two);
    }

    // `from`'s record at `source` onto the base's place `target`, as the files hold them now.
    PCGMultiSourceProgramCopy copy(const SourceVersion& version, const fs::path& url, PCGFixture& from,
                                   const PCGObjectAddress& source, const PCGObjectAddress& target) {
        // The fields are filled by position. The target bytes come from baseBank whatever `from`
        // is, because the record being replaced belongs to the base.
        return {
            version,
            url,
            source,
            bytesOf(from.programRecord(static_cast<int>(source.bankID), static_cast<int>(source.index))),
            target,
            bytesOf(baseBank.programRecord(static_cast<int>(target.bankID), static_cast<int>(target.index)))};
    }
    // Both indexes lie in bank 17: fromOne(5, 10) puts P17:5 of files.one onto P17:10 of the base.
    PCGMultiSourceProgramCopy fromOne(int index, int target) {
        return copy(one, files.one, oneBank, program(17, index), program(17, target));
    }
    PCGMultiSourceProgramCopy fromTwo(int index, int target) {
        return copy(two, files.two, twoBank, program(17, index), program(17, target));
    }
    void write(const std::vector<PCGMultiSourceProgramCopy>& copies) {
        PCGMultiSourceProgramWriter::write(base, files.base, destination, copies);
    }
    void expectRefused(const std::vector<PCGMultiSourceProgramCopy>& copies,
                       PCGMultiSourceProgramCase expected) {
        test::expectErrorCase<PCGMultiSourceProgramError>([&] { write(copies); }, expected);
    }
    // Fits refusals only, since it also fails when the destination exists. Tests that end with a
    // file there check for temporary files themselves.
    void expectNothingLeft() {
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
    }

    // Members are initialised in this order, and `destination` is built from `folder`, so `folder`
    // has to stay above it.
    test::TemporaryDirectory folder;
    PCGFixture baseBank = test::MultiSourceFixture::bank("B");
    PCGFixture oneBank = test::MultiSourceFixture::bank("S");
    PCGFixture twoBank = test::MultiSourceFixture::bank("T");
    test::MultiSourceFixture::Files files;
    SourceVersion base;
    SourceVersion one;
    SourceVersion two;
    fs::path destination = folder / "src2" / "Out.PCG";
};

TEST_F(PCGMultiSourceProgramWriterTest, CopiesFromTwoSourcesChangeOnlyTheirRecordsAndBankChecksums) {
    // The base's own P17:10 moves to P17:11 while a copy from "One" overwrites P17:10: the former bytes
    // are written, whatever the order.
    const PCGMultiSourceProgramCopy own = copy(base, files.base, baseBank, program(17, 10), program(17, 11));
    // The copy out of P17:10 is listed after the one that overwrites it. A writer working in place
    // would put the record from files.one into P17:11 as well.
    write({fromOne(5, 10), own, fromTwo(9, 20)});

    PCGFixture expected = baseBank;
    std::ranges::copy(oneBank.programRecord(17, 5), expected.programRecord(17, 10).begin());
    // Reads from baseBank and not from `expected`, whose P17:10 was already replaced by the line
    // above.
    std::ranges::copy(baseBank.programRecord(17, 10), expected.programRecord(17, 11).begin());
    std::ranges::copy(twoBank.programRecord(17, 9), expected.programRecord(17, 20).begin());
    // The fixture renews the checksum of every bank; only bank 17's can differ from the base's.
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), expected.bytes());
    EXPECT_EQ(readWholeFile(files.base, kMaximumRead), baseBank.bytes());
    EXPECT_EQ(test::folderEntries(files.destinations), std::set<std::string>{"Out.PCG"});
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

TEST_F(PCGMultiSourceProgramWriterTest, RefusesCopiesThatDoNotFit) {
    PCGFixture mixed = test::MultiSourceFixture::bank("X", {17, 19});
    const fs::path mixedFile = mixed.write(folder / "other", "Mixed.PCG");
    const SourceVersion mixedVersion = test::SourceFolderFixture::opened(mixedFile);
    PCGMultiSourceProgramCopy otherBank = fromOne(5, 10);
    // The expected bytes follow the new address, so the snapshot still matches and the change of
    // bank is the one thing wrong.
    otherBank.targetAddress = program(18, 10);
    otherBank.expectedTarget = bytesOf(baseBank.programRecord(18, 10));
    // Source and target share bank 0 here, so the refusal comes from the bank being internal and
    // not from a change of bank.
    PCGMultiSourceProgramCopy internal = copy(one, files.one, oneBank, program(0, 1), program(0, 2));
    PCGMultiSourceProgramCopy baseIDElsewhere = fromOne(5, 10);
    // The path still names files.one, so one identity now stands for two different files.
    baseIDElsewhere.source = base;
    PCGMultiSourceProgramCopy shortExpectation = fromOne(5, 10);
    shortExpectation.expectedSource.pop_back();
    PCGMultiSourceProgramCopy longTarget = fromOne(5, 10);
    longTarget.expectedTarget.push_back(0);
    PCGMultiSourceProgramCopy stale = fromOne(5, 10);
    // Flipping one bit keeps the length right, so this row can be caught only by comparing
    // contents, unlike the two length rows.
    stale.expectedSource[0] ^= 1;
    PCGMultiSourceProgramCopy combiSource = fromOne(5, 10);
    combiSource.sourceAddress.kind = PCGObjectKind::combi;
    struct Row {
        const char* name;
        std::vector<PCGMultiSourceProgramCopy> copies;
        PCGMultiSourceProgramCase expected;
    };
    // Apart from the empty and duplicate rows, the rows try to break one rule at a time, so the
    // expected case shows which check answered. The last row puts a valid copy before the stale
    // one: a good first copy must not leave a partial file behind.
    const std::vector<Row> rows = {
        {"no copies", {}, PCGMultiSourceProgramCase::emptyCopies},
        {"one copy twice", {fromOne(5, 10), fromOne(5, 10)}, PCGMultiSourceProgramCase::duplicateTarget},
        {"two copies, one target",
         {fromOne(5, 10), fromTwo(6, 10)},
         PCGMultiSourceProgramCase::duplicateTarget},
        {"bank 17 into bank 18", {otherBank}, PCGMultiSourceProgramCase::invalidAddress},
        {"into an internal bank", {internal}, PCGMultiSourceProgramCase::invalidAddress},
        {"a combi", {combiSource}, PCGMultiSourceProgramCase::invalidAddress},
        {"EXi into HD-1",
         {copy(mixedVersion, mixedFile, mixed, program(17, 1), program(17, 2))},
         PCGMultiSourceProgramCase::incompatibleBank},
        {"the base's id with another file",
         {baseIDElsewhere},
         PCGMultiSourceProgramCase::conflictingSourceIdentity},
        {"4,959 expected bytes", {shortExpectation}, PCGMultiSourceProgramCase::invalidSnapshot},
        {"4,961 expected bytes", {longTarget}, PCGMultiSourceProgramCase::invalidSnapshot},
        {"a source record changed since",
         {fromTwo(6, 12), stale},
         PCGMultiSourceProgramCase::invalidSnapshot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefused(row.copies, row.expected);
        // Checked per row, so that a leftover is reported under the row that caused it.
        expectNothingLeft();
    }
}

TEST_F(PCGMultiSourceProgramWriterTest, RefusesDestinationsBesideTheBaseOrASource) {
    fs::create_directories(folder / "src" / "deeper");
    fs::create_directories(folder / "links");
    const fs::path link = folder / "links" / "Linked.PCG";
    fs::create_symlink(files.two, link);
    // The version was opened through files.two but the path is the link. The successful write
    // further down shows that this pairing is accepted.
    const PCGMultiSourceProgramCopy linked = copy(two, link, twoBank, program(17, 9), program(17, 20));
    const std::vector<PCGMultiSourceProgramCopy> copies{fromOne(5, 10), linked};
    // files.base, files.one and files.two exist already, yet the expected case is the folder one,
    // so that check takes precedence over destinationExists. files.two is refused as a target even
    // though the request names it only through the link.
    for (const fs::path& inside :
         {files.base, files.one, files.two, folder / "base" / "Out.PCG",
          folder / "src" / "deeper" / "Out.PCG", link, folder / "links" / "Out.PCG"}) {
        SCOPED_TRACE(inside.string());
        test::expectErrorCase<PCGMultiSourceProgramError>(
            [&] { PCGMultiSourceProgramWriter::write(base, files.base, inside, copies); },
            PCGMultiSourceProgramCase::destinationInsideSourceFolder);
    }
    // The folder a linked source resolves into is not named by it.
    const fs::path besideTarget = folder / "other" / "Out.PCG";
    // Leaves out fromOne and names the second file by its link, so the folder holding the real
    // file counts as free.
    PCGMultiSourceProgramWriter::write(base, files.base, besideTarget, {linked});
    EXPECT_TRUE(fs::exists(besideTarget));

    // The same copies are now sent to an allowed folder, which leaves the existing file as the
    // reason to refuse. Its single byte must survive.
    writeNewFile(destination, Bytes{1});
    expectRefused(copies, PCGMultiSourceProgramCase::destinationExists);
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), Bytes{1});
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

TEST_F(PCGMultiSourceProgramWriterTest, AChangedSourceIsRefusedBeforeReading) {
    // The PCG files themselves stay as they were, so the expected record bytes still match. The
    // refusal comes from the fingerprint, which a file beside the source is enough to change, and
    // arrives as FingerprintError rather than the writer's own error type.
    test::writeFixtureFile(folder / "other" / "Two.KSC", "#KORG Script Version 1.0\n");
    test::expectErrorCase<FingerprintError>(
        [&] {
            write({fromOne(5, 10), fromTwo(9, 20)});
        },
        FingerprintError::Case::sourceChanged);
    expectNothingLeft();
}

// Where the observer puts something while a write runs.
fs::path programAppearingAt;

// The path arrives through a global because the observer is a free function with no access to the
// fixture. Comparing it keeps writes to other destinations untouched.
void putSomethingAtTheProgramDestination(const fs::path& destination) {
    if (destination == programAppearingAt) {
        writeNewFile(destination, Bytes{7});
    }
}

TEST_F(PCGMultiSourceProgramWriterTest, ADestinationThatAppearsDuringTheWriteIsKept) {
    // The destination is absent when write() starts, so a check made only at the start would miss
    // the file. The observer outlives the test object, hence the former one is put back below.
    const auto previous = PCGSlotRewrite::replaceVerifiedCopyObserver(putSomethingAtTheProgramDestination);
    programAppearingAt = destination;
    expectRefused({fromOne(5, 10)}, PCGMultiSourceProgramCase::destinationExists);
    PCGSlotRewrite::replaceVerifiedCopyObserver(previous);
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), Bytes{7});
    EXPECT_EQ(test::folderEntries(files.destinations), std::set<std::string>{"Out.PCG"});
}

} // namespace
} // namespace tessaro
