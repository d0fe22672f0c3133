/*
 * Builds small sample banks in temporary folders and compares the measured byte total, together
 * with the flag marking that total as partial, against known values. A test fills a
 * SourceBankFixture, writes it out, often changes the files or the KSC script afterwards, and then
 * hands the PCG path to the measurement. The order matters: writing the bank also lays down its
 * script, so a hand-made script has to replace it after the write. Bad single entries lower the
 * total or set the flag, while a script that cannot be used, or a path leading out of the folder,
 * ends in an error.
 */
#include "SampleBanks/SourceSampleMemory.h"
#include "Samples/SampleReadError.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSFFixture;
using test::SourceBankFixture;

constexpr std::int64_t kOneSecond = test::kOneSecondBytes;
using test::oneSecondBank;

// Supplies the search for shared audio, without which samples that borrow their audio cannot be
// counted. An includeNested of nullopt leaves it to calculate whether banks in subfolders take
// part.
SourceSampleMemory measured(const fs::path& pcg, std::optional<bool> includeNested = std::nullopt) {
    return SourceSampleMemory::calculate(pcg, includeNested, test::walkingSharedAudioSearch());
}

TEST(SourceSampleMemory, CountsASampleListedDirectlyAndThroughAZoneOnce) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank = oneSecondBank();
    // Sample 100 is now reachable twice, by its own script entry and through the zone of the
    // multisample. Adding both would give two seconds instead of one.
    bank.sample("A.KSF", test::oneSecondSample(100, "A"), true);
    const fs::path pcg = bank.write(folder.path());

    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, false}));
}

TEST(SourceSampleMemory, CountsTwoFilesOfOneNumberOnceAndMarksThemPartialWhenTheyDiffer) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank = oneSecondBank();
    // Same number and name as the bank's own sample, but built with another fill argument, so the
    // two files disagree. The total still holds one second, and the flag records the disagreement.
    KSFFixture copy = test::oneSecondSample(100, "A", 5);
    bank.sample("A.KSF", copy, true);
    const fs::path pcg = bank.write(folder.path());

    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, true}));
}

TEST(SourceSampleMemory, CountsSharedAudioOnceAndOnlyWhenItIsFoundOnce) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF", "B.KSF", "C.KSF"});
    // A and B name the same audio in different letter case, so the lookup has to ignore case, and
    // their common second is added once rather than twice.
    bank.sample("MS001/A.KSF", test::oneSecondSample(100, "A").shareAudioOf("audio.ksf"));
    bank.sample("MS001/B.KSF", test::oneSecondSample(101, "B").shareAudioOf("AUDIO.KSF"));
    bank.sample("MS001/C.KSF", KSFFixture(102, "C", KSFFixture::ramp(10), 48'000).shareAudioOf("AUDIO.KSF"));
    bank.sample("MS001/AUDIO.KSF", test::oneSecondSample(103, "Audio"));
    const fs::path pcg = bank.write(folder.path());

    // C plays at another rate than its audio: left out.
    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, true}));
    // Without a search function none of the three samples finds its audio, so the total drops to 0
    // and is marked partial instead of raising an error.
    EXPECT_EQ(SourceSampleMemory::calculate(pcg, std::nullopt), (SourceSampleMemory{0, true}));

    bank.sample("MS001/C.KSF", test::oneSecondSample(102, "C"));
    // A second file called Audio in another folder makes the name ambiguous, so A and B are now
    // left out. C no longer borrows audio and supplies the whole second.
    bank.sample("Spare/Audio.ksf", test::oneSecondSample(104, "Audio"));
    bank.write(folder.path());
    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, true})) << "only C, which has audio of its own";
}

TEST(SourceSampleMemory, MissingOrNonRegularScriptIsAFileErrorNotZero) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    fs::remove(folder / "Live.KSC");
    EXPECT_EQ(test::caughtFileErrorNumber([&] { measured(pcg); }), ENOENT);
    // The script was removed above because mkfifo fails on an existing path. Opening a pipe for
    // reading normally blocks until a writer appears, so the file type has to be checked first or
    // this test would hang.
    ASSERT_EQ(::mkfifo((folder / "Live.KSC").c_str(), 0600), 0);
    EXPECT_EQ(test::caughtFileErrorNumber([&] { measured(pcg); }), FileError::kNotARegularFile)
        << "a pipe is refused, not waited on";
}

TEST(SourceSampleMemory, MeasuresWhatTheScriptCanAccountForAndMarksTheRest) {
    struct Row {
        std::string name;
        std::vector<std::string> lines; // the script after "#KORG Script Version 1.0" and "#uuid:"
        SourceSampleMemory expected;
        bool withoutVersionLine = false;
    };
    // An expected total of one second with a true flag means the good entry still counts although
    // another line could not be fully accounted for. The colon row has no second entry: its one
    // second comes from B:C.KSF itself, which is counted and still marks the result partial. The
    // entry with a folder part yields 0 although that file exists. A skipped zone is no gap, so
    // its flag stays false.
    const std::vector<Row> rows{
        {"no entries", {}, {0, false}},
        {"a multisample", {"#>User.0.2.MS001.KMP"}, {kOneSecond, false}},
        {"without version line", {"#>User.0.2.MS001.KMP"}, {kOneSecond, false}, true},
        {"another user address", {"#>User.0.2.MS001.KMP", "#>User.0.3.B.KSF"}, {kOneSecond, true}},
        {"a bank metadata line",
         {"#>uuid:5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c.1.0.Bank", "#>User.0.2.MS001.KMP"},
         {kOneSecond, true}},
        {"an entry twice", {"#>User.0.2.MS001.KMP", "#>User.0.2.MS001.KMP"}, {kOneSecond, true}},
        {"an entry with a folder part", {"#>User.0.2.MS001/A.KSF"}, {0, true}},
        {"an entry of another kind", {"#>User.0.2.Notes.TXT", "#>User.0.2.MS001.KMP"}, {kOneSecond, true}},
        {"an entry with a colon", {"#>User.0.2.B:C.KSF"}, {kOneSecond, true}},
        {"a missing file", {"#>User.0.2.MS009.KMP", "#>User.0.2.MS001.KMP"}, {kOneSecond, true}},
        {"an unreadable multisample", {"#>User.0.2.Broken.KMP", "#>User.0.2.MS001.KMP"}, {kOneSecond, true}},
        {"an unreadable sample", {"#>User.0.2.Broken.KSF", "#>User.0.2.MS001.KMP"}, {kOneSecond, true}},
        {"a skipped zone", {"#>User.0.2.MS002.KMP"}, {kOneSecond, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        SourceBankFixture bank = oneSecondBank();
        // The first zone carries the marker for a skipped sample and has no file behind it. Only
        // A.KSF in MS002 adds bytes when this multisample is listed.
        bank.multisample(2, "Drums", {std::string(test::KMPFixture::kSkippedSample), "A.KSF"});
        bank.sample("MS002/A.KSF", test::oneSecondSample(100, "A"));
        bank.sample("B:C.KSF", test::oneSecondSample(105, "BC", 3));
        const fs::path pcg = bank.write(folder.path());
        test::writeFixtureFile(folder / "Live" / "Broken.KMP", "not a multisample");
        test::writeFixtureFile(folder / "Live" / "Broken.KSF", "not a sample");
        std::string script = row.withoutVersionLine ? "" : "#KORG Script Version 1.0\r\n";
        script += "#uuid:" + std::string(SourceBankFixture::kBankUUID) + "\r\n";
        for (const std::string& line : row.lines) {
            script += line + "\r\n";
        }
        // Replaces the script that bank.write produced, so the row's lines alone decide which of
        // the files on disk are reached.
        test::writeFixtureFile(folder / "Live.KSC", script);

        EXPECT_EQ(measured(pcg), row.expected);
    }
}

TEST(SourceSampleMemory, RefusesAScriptThatIsNone) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    // This text has neither a version line nor an entry starting with "#>". A script lacking just
    // the version line is accepted in the table above, so that line alone is not what makes a
    // script valid.
    test::writeFixtureFile(folder / "Live.KSC",
                           "#uuid:5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c\r\nMS001.KMP\r\n");
    test::expectErrorCase<SampleReadError>([&] { measured(pcg); }, SampleReadError::Case::unsupportedLayout);
}

TEST(SourceSampleMemory, RefusesFilesThatLeadOutOfThePCGFolder) {
    // In the three rows the link leads to readable content of the right kind, so the refusal has
    // to come from where the path ends, not from what is found there. The checks cover a zone's
    // sample, a listed multisample and the bank folder as a whole.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&, const fs::path&)>>> rows{
        {"a linked zone sample",
         [](const fs::path& folder, const fs::path& outside) {
             fs::remove(folder / "Live" / "MS001" / "A.KSF");
             fs::create_symlink(outside / "A.KSF", folder / "Live" / "MS001" / "A.KSF");
         }},
        {"a linked multisample",
         [](const fs::path& folder, const fs::path& outside) {
             fs::rename(folder / "Live" / "MS001.KMP", outside / "MS001.KMP");
             fs::create_symlink(outside / "MS001.KMP", folder / "Live" / "MS001.KMP");
         }},
        {"a linked bank folder",
         [](const fs::path& folder, const fs::path& outside) {
             fs::rename(folder / "Live", outside / "Live");
             fs::create_directory_symlink(outside / "Live", folder / "Live");
         }},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        test::TemporaryDirectory folder;
        test::TemporaryDirectory outside;
        const fs::path pcg = oneSecondBank().write(folder.path());
        // Gives the first row's link a real target, so that a dangling link is not what raises the
        // error.
        test::oneSecondSample(100, "A").write(outside.path(), "A.KSF");
        change(folder.path(), outside.path());
        test::expectErrorCase<SourceArchiveError>([&] { measured(pcg); },
                                                  SourceArchiveError::Case::unsafePath);
    }
}

TEST(SourceSampleMemory, CountsEachBankOfASetFolderOnceAtItsLargest) {
    test::TemporaryDirectory folder;
    const fs::path pcg = folder / "Set.PCG";
    test::writeFixtureFile(folder / "WholeSet.json", "{}");
    oneSecondBank().writeBank(folder.path(), "Set.KSC");
    // A script's extension in lower case still names that very script.
    SourceBankFixture smaller;
    // This bank keeps the default bank UUID and so counts as another copy of the one in Set.KSC.
    // Only the larger copy is added, and the differing sizes set the flag.
    smaller.multisample(1, "Piano", {"A.KSF"});
    smaller.writeBank(folder / "UserBanks-1", "additional.ksc");

    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, true}));

    // Under a UUID of its own the same small content is a separate bank. Its 16 bytes are added to
    // the second, and nothing is left to mark as partial.
    SourceBankFixture other("6a0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2c");
    other.multisample(1, "Piano", {"A.KSF"});
    other.writeBank(folder / "UserBanks-1", "additional.ksc");
    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond + 16, false}));
    // Passing false leaves out the bank in UserBanks-1, so the 16 bytes disappear again without
    // the result being called partial.
    EXPECT_EQ(measured(pcg, false), (SourceSampleMemory{kOneSecond, false}));
}

TEST(SourceSampleMemory, MeasuresTheSingleScriptOfASetFolderWithoutListedScripts) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    test::writeFixtureFile(folder / "CompactMappings.json", "{}");
    // This script has no "#uuid:" line, yet the bank is still measured in full.
    test::writeFixtureFile(folder / "Live.KSC", "#KORG Script Version 1.0\r\n#>User.0.2.MS001.KMP\r\n");

    EXPECT_EQ(measured(pcg), (SourceSampleMemory{kOneSecond, false}));
    // Asking for nested banks explicitly changes nothing here, because the folder holds no further
    // bank to add.
    EXPECT_EQ(measured(pcg, true), (SourceSampleMemory{kOneSecond, false}));
}

} // namespace
} // namespace tessaro
