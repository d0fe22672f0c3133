/*
 * Checks that a prepared sample package is written as one complete folder or not at all, and that
 * a bank's scripts can be rewritten for another bank id. PreparedSource writes a bank and prepares
 * a package from it; the package holds generated scripts in memory but refers to sample files by
 * their path in the source, so write() reads these again. Tests use that gap to change the source
 * between preparing and writing. After a refusal they list the output folder to show that nothing
 * was left, hidden folders included.
 */
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/UUID.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/FullVolume.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;
using SamplePackageCase = SamplePackageError::Case;

const std::string kPackageUUID(SourceBankFixture::kBankUUID);
const std::string kPackageHex(SourceBankFixture::kBankHex);

// Copies the bytes unchanged, so comparisons also cover the CRLF line ends.
std::string writtenText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Two multisamples with three samples give the five files that the writing test counts. C in MS001
// takes its audio from A in MS000, a reference across folders.
SourceBankFixture bank01() {
    SourceBankFixture bank(kPackageUUID, "Bank01");
    bank.multisample(0, "Piano", {"A.KSF", "B.KSF"});
    bank.multisample(1, "Pad", {"C.KSF"});
    bank.sampleAt("MS001/C.KSF").shareAudioOf("A.KSF");
    return bank;
}

// A source folder holding bank01() and the package prepared from it.
struct PreparedSource {
    // Must stay the first member: the others are built from it in this order, and as it is
    // destroyed last, the paths held by `package` remain valid for the whole test.
    test::TemporaryDirectory folder;
    SourceVersion source = bank01().writeSource(folder.path());
    KronosProject project = test::projectWithSources({source});
    ProjectSamplePackage package = ProjectSamplePackage::prepare(project, {source.id});
};

TEST(SamplePackageWriting, WritesEveryBankFolderByteForByte) {
    PreparedSource prepared;
    test::TemporaryDirectory output;
    const fs::path destination = output / "Samples";
    prepared.package.write(destination);

    const std::string directory = prepared.source.id.toString();
    // The listing shows hidden entries too, so this also proves that no temporary folder remains
    // beside the package.
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{"Samples"}));
    // Banks lie in a folder named by the id of their source, with the collection script beside it.
    EXPECT_EQ(test::folderEntries(destination), (std::set<std::string>{"Collection.KSC", directory}));
    EXPECT_EQ(test::folderEntries(destination / directory),
              (std::set<std::string>{"Bank01.KSC", "Bank01_UserBank.KSC", "Bank01"}));
    EXPECT_EQ(test::fileText(destination / "Collection.KSC"), writtenText(prepared.package.collectionKSC));
    const SamplePackageBank& bank = prepared.package.banks.front();
    EXPECT_EQ(test::fileText(destination / directory / "Bank01.KSC"), writtenText(bank.generatedKSC));
    EXPECT_EQ(test::fileText(destination / directory / "Bank01_UserBank.KSC"),
              writtenText(bank.generatedUserBankKSC));
    // MS000.KMP, MS001.KMP and the samples A, B and C. Without this check, an empty list would let
    // the loop below pass without comparing anything.
    ASSERT_EQ(bank.files.size(), 5u);
    for (const SamplePackageFile& file : bank.files) {
        EXPECT_EQ(test::fileText(destination / directory / file.relativePath),
                  test::fileText(file.sourceURL));
    }
    // A.KSF is not copied in next to C, although C uses its audio; the layout stays that of the
    // source.
    EXPECT_EQ(test::folderEntries(destination / directory / "Bank01" / "MS001"),
              (std::set<std::string>{"C.KSF"}));
}

TEST(SamplePackageWriting, APackageWithoutBanksHoldsOnlyTheCollectionScript) {
    test::TemporaryDirectory output;
    const ProjectSamplePackage empty = ProjectSamplePackage::prepare(KronosProject{}, {});
    empty.write(output / "Samples");
    EXPECT_EQ(test::folderEntries(output / "Samples"), (std::set<std::string>{"Collection.KSC"}));
    // Without banks, the two header lines remain, each ended by CRLF.
    EXPECT_EQ(test::fileText(output / "Samples" / "Collection.KSC"), "#KORG Script Version 1.0\r\n#v2\r\n");
}

// The steps share one source and build on each other, so their order matters. "Taken" stays in the
// output folder throughout and is the one entry allowed there after a refusal.
TEST(SamplePackageWriting, RefusesWithoutLeavingAnythingBehind) {
    PreparedSource prepared;
    test::TemporaryDirectory output;
    fs::create_directory(output / "Taken");
    test::expectErrorCase<SamplePackageError>([&] { prepared.package.write(output / "Taken"); },
                                              SamplePackageCase::destinationExists);
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{"Taken"}));
    EXPECT_TRUE(test::folderEntries(output / "Taken").empty());

    // A package may not be written into the source it reads from, neither directly in its folder
    // nor deeper, as in the next step.
    test::expectErrorCase<SamplePackageError>([&] { prepared.package.write(prepared.folder / "Samples"); },
                                              SamplePackageCase::invalidPath);
    test::expectErrorCase<SamplePackageError>(
        [&] { prepared.package.write(prepared.folder / "Bank01" / "Samples"); },
        SamplePackageCase::invalidPath);

    const fs::path changed = prepared.package.banks.front().files.back().sourceURL;
    // Kept so that the contents can be put back below. The limit is 1,048,576 bytes.
    const Bytes original = readWholeFile(changed, 1 << 20);
    // The package remembers what the file held when it was prepared, so different contents are
    // refused and the partly built package is removed.
    test::writeFixtureFile(changed, "changed");
    test::expectErrorCase<SamplePackageError>([&] { prepared.package.write(output / "Samples"); },
                                              SamplePackageCase::changedFile);
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{"Taken"}));

    // Putting the contents back first makes the link the sole difference: it leads to the right
    // bytes and is still refused because it is a link.
    test::writeFixtureFile(changed, original);
    fs::rename(changed, prepared.folder / "moved.KSF");
    fs::create_symlink(prepared.folder / "moved.KSF", changed);
    test::expectErrorCase<SamplePackageError>([&] { prepared.package.write(output / "Samples"); },
                                              SamplePackageCase::invalidPath);

    // The link is still in place, yet the error is now that of a changed source. The check of the
    // source as a whole therefore comes before the one that refuses the link.
    test::writeFixtureFile(prepared.folder / "Bank01.KGE", "appeared");
    test::expectErrorCase<FingerprintError>([&] { prepared.package.write(output / "Samples"); },
                                            FingerprintError::Case::sourceChanged);
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{"Taken"}));
}

// The volume fills up at many points of the package, in each way a full volume fails: the sentence says
// so about the package folder, nothing appears beside it and the source is untouched.
TEST(SamplePackageWriting, AFullVolumeIsReportedForTheDestinationAndLeavesNothing) {
    PreparedSource prepared;
    test::TemporaryDirectory output;
    std::uint64_t total = 0;
    {
        // A first run without a limit finds out how many bytes a complete package takes. The count
        // is read while the object still exists, and the block ends it before the limited runs
        // begin.
        const test::FullVolume unlimited(output.path(), std::numeric_limits<std::uint64_t>::max(),
                                         test::FullVolume::Failure::noSpace);
        prepared.package.write(output / "Samples");
        total = unlimited.written();
    }
    // Left in place, the folder would make the runs below fail because the destination exists, not
    // because the volume is full.
    fs::remove_all(output / "Samples");
    const std::map<std::string, Bytes> inputs = test::folderContents(prepared.folder.path());

    for (const test::FullVolume::Failure failure :
         {test::FullVolume::Failure::noSpace, test::FullVolume::Failure::quotaExceeded,
          test::FullVolume::Failure::noProgress}) {
        // Each limit is below the full size, so no run can finish. With a total of 900 bytes they
        // would be 0, 300, 600 and 899, from failing at the first byte to missing the last one.
        for (const std::uint64_t capacity : {std::uint64_t{0}, total / 3, 2 * total / 3, total - 1}) {
            SCOPED_TRACE(std::string(test::failureName(failure)) + " after " + std::to_string(capacity));
            const test::FullVolume volume(output.path(), capacity, failure);
            // The sentence names the folder the user chose, not the file or hidden folder that was
            // being written when space ran out.
            EXPECT_EQ(test::caughtSentence([&] { prepared.package.write(output / "Samples"); }),
                      "Schreiben von „Samples“ nicht möglich: Auf dem Datenträger ist kein Platz mehr frei.");
            // Proves that the limit was really reached, so that the error cannot come from
            // something else.
            EXPECT_TRUE(volume.filled());
            EXPECT_TRUE(test::folderEntries(output.path()).empty());
        }
    }
    EXPECT_EQ(test::folderContents(prepared.folder.path()), inputs);
}

// A writer killed while it assembled a package leaves its hidden folder; the next package written beside
// it clears it, and only it.
TEST(SamplePackageWriting, TheNextPackageClearsTheHiddenFolderOfAKilledWriter) {
    PreparedSource prepared;
    test::TemporaryDirectory output;
    // Follows the naming pattern of the writer's hidden folder: a dot, a UUID and ".samples.tmp".
    const std::string abandoned = "." + UUID::random().toString() + ".samples.tmp";
    fs::create_directories(output / abandoned / "Bank01");
    // The lock file exists but nobody holds a lock on it, as after a process has died. This is
    // what tells an abandoned folder from one still in use.
    test::writeFixtureFile(output / abandoned / TemporaryFolder::kLockName, "");
    test::writeFixtureFile(output / abandoned / "Bank01" / "A.KSF", "part of a sample");
    // Has the same ending but neither a UUID in its name nor a lock file, so it must survive the
    // clearing.
    fs::create_directories(output / ".Other.samples.tmp");

    prepared.package.write(output / "Samples");
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{".Other.samples.tmp", "Samples"}));
}

TEST(SamplePackageWriting, WritesABankFromASubfolderScriptAndLetsBanksOfOneSourceShareTheirFolder) {
    PreparedSource prepared;
    SourceBankFixture other("11111111-2222-4333-8444-555555555554", "Other");
    other.multisample(2, "Bass", {"E.KSF"});
    // The second bank has its scripts in a subfolder of the same source, and localBanks() has to
    // find it there.
    other.writeBank(prepared.folder / "Sub");
    std::vector<SamplePackageBank> banks =
        ProjectSamplePackage::localBanks(prepared.project, prepared.source, {});
    ASSERT_EQ(banks.size(), 2u);

    test::TemporaryDirectory output;
    // Combines both banks with an existing collection script, because this test looks at the
    // folders alone.
    const ProjectSamplePackage both{banks, prepared.package.collectionKSC};
    both.write(output / "Samples");
    const fs::path directory = output / "Samples" / prepared.source.id.toString();
    // "Sub" does not appear in the package: both banks land directly in the folder of their
    // source, which is why their names must not collide.
    EXPECT_EQ(test::folderEntries(directory),
              (std::set<std::string>{"Bank01.KSC", "Bank01_UserBank.KSC", "Bank01", "Other.KSC",
                                     "Other_UserBank.KSC", "Other"}));
    EXPECT_EQ(test::fileText(directory / "Other" / "MS002" / "E.KSF"),
              test::fileText(prepared.folder / "Sub" / "Other" / "MS002" / "E.KSF"));

    // A second "Bank01.KSC" in a subfolder would write the same paths as the first.
    SourceBankFixture copy = bank01();
    copy.writeBank(prepared.folder / "Copy");
    // The source now holds three banks. The set limits the result to those with this id, which are
    // Bank01 and its copy.
    banks = ProjectSamplePackage::localBanks(prepared.project, prepared.source,
                                             std::set<std::string>{kPackageHex});
    ASSERT_EQ(banks.size(), 2u);
    const ProjectSamplePackage clashing{banks, prepared.package.collectionKSC};
    test::expectErrorCase<SamplePackageError>([&] { clashing.write(output / "Clash"); },
                                              SamplePackageCase::invalidPath);
    // The clash is refused without creating "Clash", and the package written earlier stays.
    EXPECT_EQ(test::folderEntries(output.path()), (std::set<std::string>{"Samples"}));
}

TEST(SamplePackageWriting, RetargetingRewritesTheScriptsWithTheNewId) {
    PreparedSource prepared;
    const SamplePackageBank& bank = prepared.package.banks.front();
    // Given the id in the form the bank stores it, the call returns an equal bank with no original
    // id to remember.
    EXPECT_EQ(bank.targeting(kPackageHex), bank);

    // Upper case on purpose: the bank stores the id in lower case without hyphens, while the
    // scripts get it in lower case with hyphens.
    const std::string newUUID = "ABCDEF01-2345-4678-9ABC-DEF012345678";
    const std::string newGrouped = "abcdef01-2345-4678-9abc-def012345678";
    const SamplePackageBank retargeted = bank.targeting(newUUID);
    EXPECT_EQ(retargeted.bankUUID, "abcdef01234546789abcdef012345678");
    EXPECT_EQ(retargeted.originalBankUUID, kPackageHex);
    // The list of files is untouched, because the id appears in the scripts and not in the sample
    // files.
    EXPECT_EQ(retargeted.files, bank.files);
    // Builds the expected load script, in which the id stands in one line and the KMP lines stay
    // the same whatever the id.
    const auto scriptNaming = [](const std::string& id) {
        return "#KORG Script Version 1.0\r\n#v2\r\n#uuid:" + id +
               "\r\n#>User.0.2.MS000.KMP\r\nMS000.KMP\r\n#>User.0.2.MS001.KMP\r\nMS001.KMP\r\n";
    };
    EXPECT_EQ(writtenText(retargeted.generatedKSC), scriptNaming(newGrouped));
    EXPECT_EQ(writtenText(retargeted.generatedUserBankKSC),
              "#KORG Script Version 1.0\r\n#v2\r\n#>uuid:" + newGrouped + ".2.0.Sampling Bank\r\n#>>uuid:" +
                  newGrouped + ".MS0.1.0.Piano\r\n#>>uuid:" + newGrouped + ".MS1.1.0.Pad\r\n");

    // The same id in another spelling still rewrites; a second re-targeting keeps the first original.
    EXPECT_EQ(bank.targeting(kPackageUUID).originalBankUUID, kPackageHex);
    EXPECT_EQ(writtenText(bank.targeting(kPackageUUID).generatedKSC), scriptNaming(kPackageUUID));
    // Starts from the bank that already has a new id. The original must still be the id from the
    // source, not the one in between.
    const SamplePackageBank twice = retargeted.targeting("11111111-2222-4333-8444-555555555554");
    EXPECT_EQ(twice.originalBankUUID, kPackageHex);
    EXPECT_NE(
        writtenText(twice.generatedUserBankKSC).find("#>>uuid:11111111-2222-4333-8444-555555555554.MS1"),
        std::string::npos);

    test::TemporaryDirectory output;
    // Any bytes will do as the collection script here, since the test reads back the bank's own
    // script.
    const ProjectSamplePackage package{{retargeted}, retargeted.generatedUserBankKSC};
    package.write(output / "Samples");
    // The script comes from the retargeted bank in memory; the source folder still holds the one
    // with the old id.
    EXPECT_EQ(test::fileText(output / "Samples" / prepared.source.id.toString() / "Bank01.KSC"),
              writtenText(retargeted.generatedKSC));
}

TEST(SamplePackageWriting, RetargetingLeavesLinesOfOtherBanksAndRefusesBuiltInOrStereoIds) {
    SamplePackageBank bank;
    bank.bankUUID = kPackageHex;
    const std::string other = "11111111-2222-4333-8444-555555555554";
    // Line by line: another bank's id, this bank's id twice with nothing after it, a blank line,
    // and this bank's id without hyphens followed by a multisample.
    const std::string script = "#>uuid:" + other + ".1.0.Other\n#>>uuid:" + kPackageUUID +
                               "\n#>>uuid:" + kPackageUUID + "\n\n#>>uuid:" + kPackageHex + ".MS1.1.0.A";
    bank.generatedUserBankKSC = Bytes(script.begin(), script.end());
    const SamplePackageBank retargeted = bank.targeting("22222222-2222-4333-8444-555555555554");
    // Only the last line is rewritten: it has the bank's id, in whichever spelling, followed by a
    // dot and more. The others keep their text. The blank line disappears, and LF becomes CRLF,
    // also after the last line, which had no line end.
    EXPECT_EQ(writtenText(retargeted.generatedUserBankKSC),
              "#>uuid:" + other + ".1.0.Other\r\n#>>uuid:" + kPackageUUID + "\r\n#>>uuid:" + kPackageUUID +
                  "\r\n#>>uuid:22222222-2222-4333-8444-555555555554.MS1.1.0.A\r\n");

    // The second id differs from the one accepted above in its last digit alone, 5 instead of 4.
    for (const std::string id :
         {"4b4f5247-0000-0000-0000-00004d530008", "22222222-2222-4333-8444-555555555555"}) {
        test::expectErrorCase<SamplePackageError>([&] { bank.targeting(id); },
                                                  SamplePackageCase::incompleteBank);
    }
    // Text that cannot be read as an id fails earlier, with the error type for reading samples
    // instead of the one for packages.
    test::expectErrorCase<SampleReadError>([&] { bank.targeting("not an id"); },
                                           SampleReadError::Case::invalidReference);
}

} // namespace
} // namespace tessaro
