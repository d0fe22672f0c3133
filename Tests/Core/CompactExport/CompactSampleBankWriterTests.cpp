/*
 * Writes planned sample banks into a folder and checks the scripts, the copied files and the
 * refusals. A CompactFolderFixture supplies the plan from source files it lays down, and
 * CompactInstrumentExporter::writeSampleBanks turns that plan into a Samples folder and returns
 * the lines for the collection script. The writer relies on the plan's mapping for target paths
 * and on its sources for where to read, so a source that changes between planning and writing must
 * stop the copy. Files are written in sequence, and the failure tests show what is already on disk
 * when an error ends the run.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Samples/CompactExportError.h"
#include "Samples/KSCText.h"
#include "Samples/SampleChunks.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::CompactFolderFixture;

const std::vector<std::string> kCollectionHeader{"#KORG Script Version 1.0", "#v2"};

// Splits 32 hex digits into groups of 8, 4, 4, 4 and 12: "0123456789abcdef0fedcba987654320"
// becomes "01234567-89ab-cdef-0fed-cba987654320". Fewer than 20 digits make substr throw.
std::string groupedID(const std::string& hex) {
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

TEST(CompactSampleBankWriter, APlanWithoutBanksGivesTheHeaderAndWritesNothing) {
    test::TemporaryDirectory root;
    EXPECT_EQ(CompactInstrumentExporter::writeSampleBanks(CompactSamplePlan{}, root.path()),
              kCollectionHeader);
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(CompactSampleBankWriter, WritesEachBankWithItsScriptsInNumberOrder) {
    test::TemporaryDirectory workspace;
    const CompactFolderFixture fixture;
    const CompactSamplePlan plan = fixture.plan(workspace / "Source");
    ASSERT_EQ(plan.banks.size(), 1u);
    const CompactBankMapping& mapping = plan.banks[0].mapping;
    // The files come in path order, so the multisamples meet the writer numbered 2, 0, 1.
    std::vector<std::int64_t> fileOrder;
    for (const CompactFileMapping& file : mapping.files) {
        if (file.kind == CompactFileKind::multisample) {
            fileOrder.push_back(file.targetNumber);
        }
    }
    // Guards the premise of the test: MS001, MS004 and MS005 carry 2, 0 and 1. If path order and
    // number order agreed, the script checks below could not tell whether the writer sorts.
    ASSERT_EQ(fileOrder, (std::vector<std::int64_t>{2, 0, 1}));
    ASSERT_EQ(mapping.directSamples, (std::vector<std::string>{"D0000000.KSF"}));

    const fs::path root = workspace / "Set";
    const std::vector<std::string> collection = CompactInstrumentExporter::writeSampleBanks(plan, root);

    // The scripts name the bank by its new target id, not by the id of the source bank.
    const std::string id = groupedID(mapping.targetBankUUID);
    ASSERT_EQ(id.size(), 36u);
    // Multisamples stand in number order 0, 1, 2, followed by the drum sample and the bank line.
    // The 3.1 in the bank line agrees with the three MS lines and the one DS line above it.
    const std::vector<std::string> userBank{
        "#KORG Script Version 1.0",          "#v2",
        "#>>uuid:" + id + ".MS0.1.0.Pad-L",  "#>>uuid:" + id + ".MS1.1.0.Pad-R",
        "#>>uuid:" + id + ".MS2.1.0.Piano",  "#>>uuid:" + id + ".DS0.1.0.Kick",
        "#>uuid:" + id + ".3.1.Compact Bank"};
    EXPECT_EQ(test::scriptFileLines(root / "Samples" / "B0000000_UserBank.KSC"), userBank);
    // The bank script names files instead of multisamples, in the same number order: MS004 is 0,
    // MS005 is 1 and MS001 is 2, with the direct sample last. The #>User lines repeat that order.
    EXPECT_EQ(
        test::scriptFileLines(root / "Samples" / "B0000000.KSC"),
        (std::vector<std::string>{"#KORG Script Version 1.0", "#v2", "#uuid:" + id, "MS004.KMP", "MS005.KMP",
                                  "MS001.KMP", "D0000000.KSF", "#>User.0.2.MS004.KMP", "#>User.0.2.MS005.KMP",
                                  "#>User.0.2.MS001.KMP", "#>User.0.2.D0000000.KSF"}));
    std::vector<std::string> expectedCollection = kCollectionHeader;
    // The header of the user bank script is skipped, because the collection carries it once at its
    // own top.
    expectedCollection.insert(expectedCollection.end(), userBank.begin() + 2, userBank.end());
    EXPECT_EQ(collection, expectedCollection);

    for (const char* script : {"B0000000.KSC", "B0000000_UserBank.KSC"}) {
        const Bytes bytes = readWholeFile(root / "Samples" / script, 1 << 20);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[bytes.size() - 2], '\r') << script;
        EXPECT_EQ(bytes.back(), '\n') << script;
        // Equal counts of the two characters catch a bare line feed in the middle of a script,
        // which the check of the last two bytes would miss.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
    }
    for (const CompactFileMapping& file : mapping.files) {
        EXPECT_TRUE(fs::is_regular_file(root / file.path)) << file.path;
    }
    for (const char* folder : {"MS001", "MS004", "MS005"}) {
        EXPECT_TRUE(fs::is_directory(root / "Samples" / "B0000000" / folder)) << folder;
    }
}

// Inside the writing operation each copy is proven by comparing it with its source once more: its digest
// and its normalised digest are then known without reading it, and they are the copy's true digests, for a
// copy under a new number as for one that keeps its number.
TEST(CompactSampleBankWriter, CopiesProvenInsideTheOperationCarryTheirTrueDigests) {
    test::TemporaryDirectory workspace;
    CompactFolderFixture fixture;
    // The piano becomes multisample 2, the number it gets after the stereo pair: its copy keeps its number.
    fixture.bank.multisamples[0].number = 2;
    // The program zone must follow the new number, or the PCG would still ask for a multisample 1
    // that the source bank no longer has.
    test::PCGRecordFixture::setZone(fixture.pcg.programRecord(17, 0), 0, 0, 1,
                                    test::SourceBankFixture::kBankHex, 2);
    const fs::path root = workspace / "Set";
    const test::VolumeTrustOverride trust(true);
    std::vector<CompactFileMapping> files;
    std::map<std::string, std::pair<std::string, std::string>> known; // path → digest, normalised digest
    {
        // Planning, writing and hashing share this scope. It ends with the block, so the digests
        // computed afterwards do not come from inside the operation.
        const FileHashScope operation;
        const CompactSamplePlan plan = fixture.plan(workspace / "Source");
        files = plan.banks.at(0).mapping.files;
        CompactInstrumentExporter::writeSampleBanks(plan, root);
        // Counting starts after the banks are written, so a read here could come just from asking
        // for the digests.
        const test::ChunkReads reads;
        for (const CompactFileMapping& file : files) {
            const fs::path copy = root / file.path;
            const char* tag = file.kind == CompactFileKind::multisample ? "MNO1" : "SNO1";
            known[file.path] = {FileStager::hashFile(copy), CompactSamplePlan::normalizedHash(copy, tag)};
            EXPECT_EQ(reads.count(copy.filename().string()), 0) << file.path;
        }
    }
    // Collects whether each file kept its number. The final check wants both false and true, so
    // the test fails if the fixture stops covering one of the two ways of copying.
    std::set<bool> keptNumbers;
    for (const CompactFileMapping& file : files) {
        SCOPED_TRACE(file.path);
        keptNumbers.insert(file.originalNumber == file.targetNumber);
        const fs::path copy = root / file.path;
        const char* tag = file.kind == CompactFileKind::multisample ? "MNO1" : "SNO1";
        // Hashes the bytes of the copy directly, as an independent value to hold against the
        // digest obtained without reading.
        EXPECT_EQ(known[file.path].first, SHA256::hexDigest(readWholeFile(copy, 1 << 20)));
        EXPECT_EQ(known[file.path].second, SampleChunks::normalizedHash(copy, tag));
        // The plan's hash leaves the number out, so it also holds for a copy that got a new
        // number.
        EXPECT_EQ(known[file.path].second, file.invariantSHA256);
    }
    EXPECT_EQ(keptNumbers, (std::set<bool>{false, true}));
}

TEST(CompactSampleBankWriter, ANameTheInstrumentCannotReadFailsTheUserBankScriptAfterTheBankScript) {
    test::TemporaryDirectory workspace;
    CompactFolderFixture fixture;
    // The literal is split because a hex escape takes in all hex digits that follow; in one piece,
    // the "a" of "ano" would become part of the escape.
    fixture.bank.multisamples[0].name = "Pi\x1C"
                                        "ano";
    const CompactSamplePlan plan = fixture.plan(workspace / "Source");
    const fs::path root = workspace / "Set";

    test::expectErrorCase<KSCTextError>([&] { CompactInstrumentExporter::writeSampleBanks(plan, root); },
                                        KSCTextError::Case::unsupportedText);
    // The bank script lists file names and is unaffected by the bad multisample name. The user
    // bank script spells that name out, so the error comes there and leaves no file behind.
    EXPECT_TRUE(fs::exists(root / "Samples" / "B0000000.KSC"));
    EXPECT_FALSE(fs::exists(root / "Samples" / "B0000000_UserBank.KSC"));
}

TEST(CompactSampleBankWriter, ASourceChangedOrMissingSincePlanningIsNeverCopied) {
    test::TemporaryDirectory workspace;
    const CompactFolderFixture fixture;
    const CompactSamplePlan plan = fixture.plan(workspace / "Source");
    const CompactBankPlan& bank = plan.banks[0];
    // The third file is edited so that the copies before it succeed and the test can tell where
    // the writer stopped.
    const CompactFileMapping& edited = bank.mapping.files[2];
    {
        const fs::path source = bank.sources.at(edited.path);
        Bytes bytes = readWholeFile(source, 1 << 20);
        // Flipping the bits of the last byte changes the content but not the size, so comparing
        // sizes alone would not notice it.
        bytes.back() ^= 0xFF;
        fs::remove(source);
        writeNewFile(source, bytes);
    }
    const fs::path root = workspace / "Set";
    test::expectErrorCase<CompactExportError>(
        [&] { CompactInstrumentExporter::writeSampleBanks(plan, root); },
        CompactExportError::Case::changedSource);
    // The file ahead of the edited one has been copied and stays on disk; the edited one leaves
    // nothing at its target path.
    EXPECT_TRUE(fs::exists(root / bank.mapping.files[1].path));
    EXPECT_FALSE(fs::exists(root / edited.path));

    CompactSamplePlan withoutSources = plan;
    // The mapping still lists its files, but none has a source path any more. The writer reports
    // this as changedSource too, and already the first file is not created.
    withoutSources.banks[0].sources.clear();
    test::expectErrorCase<CompactExportError>(
        [&] { CompactInstrumentExporter::writeSampleBanks(withoutSources, workspace / "Other"); },
        CompactExportError::Case::changedSource);
    EXPECT_FALSE(fs::exists(workspace / "Other" / bank.mapping.files[0].path));
}

} // namespace
} // namespace tessaro
