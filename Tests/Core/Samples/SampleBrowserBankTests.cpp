/*
 * Reads banks from disk with SampleBrowserBank::read and checks the resulting tree of multisamples
 * and zones, or the error that refuses the bank. A fixture writes a complete bank and then damages
 * parts of it, because a broken KMP or KSF should show up as an issue on its own entry. Faults in
 * the load script or in the numbering, by contrast, have to refuse the whole bank, and a table
 * goes through these one by one.
 */
#include "Samples/SampleBrowserBank.h"
#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::SourceBankFixture;

// A bank of every kind of entry: numbers 3, 1, 2 in entry order (2 listed under a lower-case ".kmp"), a
// KMP without display name, a skipped zone, a missing KSF, a KSF linked out of the bank, a missing and an
// unreadable KMP, a directly listed KSF, and two lines that look like entries but are none.
struct BrowserBankFolder {
    test::TemporaryDirectory folder;
    // A folder of its own, so that a link to a file in here really leaves the bank.
    test::TemporaryDirectory outside;
    SourceBankFixture bank;
    fs::path pcg;

    BrowserBankFolder() {
        bank.multisample(3, "Three", {"A.KSF"});
        bank.multisample(1, "", {"A.KSF", std::string(KMPFixture::kSkippedSample), "Gone.KSF"});
        bank.multisample(2, "Two", {"Out.KSF"}, "two.kmp");
        bank.sample("Drum.KSF", test::oneSecondSample(7, "Drum"), true);
        // Zed gets no file at all, and Broken gets a damaged one in write(). The lower-case "user"
        // and the blank at the end keep the last two lines from counting as entries.
        bank.extraScriptLines = {"#>User.0.2.Zed.KMP", "#>User.0.2.Broken.KMP", "#>user.0.2.Lower.KMP",
                                 "#>User.0.2.Blank.KMP "};
        write();
    }

    // Writes the intact bank first and then applies the damage, so it can be called again after
    // `bank` has been changed.
    void write() {
        pcg = bank.write(folder.path());
        const fs::path bankFolder = folder / bank.stem;
        fs::remove(bankFolder / "MS001" / "Gone.KSF");
        // The script lists this file and it exists, but three bytes are too few for a KMP. That
        // gives "not readable" where Zed gives "missing".
        test::writeFixtureFile(bankFolder / "Broken.KMP", Bytes{'K', 'M', 'P'});
        const fs::path stray = test::oneSecondSample(9, "Stray").write(outside.path(), "Out.KSF");
        // create_symlink fails if the name is taken, so the regular file has to go first.
        fs::remove(bankFolder / "two" / "Out.KSF");
        fs::create_symlink(stray, bankFolder / "two" / "Out.KSF");
    }
};

std::vector<std::optional<std::int64_t>> browserNumbers(const SampleBrowserBank& bank) {
    std::vector<std::optional<std::int64_t>> numbers;
    for (const SampleBrowserMultisample& multisample : bank.multisamples) {
        numbers.push_back(multisample.number);
    }
    return numbers;
}

TEST(SampleBrowserBank, ListsTheTreeInNumberOrderAndMarksWhatCannotBeRead) {
    const BrowserBankFolder fixture;
    const SampleBrowserBank bank = SampleBrowserBank::read(fixture.pcg);
    // The bank reports resolved paths. The temporary folder may itself lie behind a link, and the
    // comparisons below would then fail with the path as given.
    const fs::path root = Paths::resolved(fixture.folder.path());

    EXPECT_EQ(bank.kscURL, root / "Live.KSC");
    EXPECT_EQ(bank.uuid, SourceBankFixture::kBankHex);
    EXPECT_TRUE(bank.directSamples.empty()) << "the directly listed KSF stays out";
    using Numbers = std::vector<std::optional<std::int64_t>>;
    // Entry order was 3, 1, 2. The two without a number follow the others, Broken before Zed
    // although the script lists Zed first.
    EXPECT_EQ(browserNumbers(bank), (Numbers{1, 2, 3, std::nullopt, std::nullopt}));
    ASSERT_EQ(bank.multisamples.size(), 5u);

    const SampleBrowserMultisample& first = bank.multisamples[0];
    EXPECT_EQ(first.name, "MS001.KMP") << "no display name: the entry's name";
    EXPECT_EQ(first.fileURL, root / "Live" / "MS001.KMP");
    ASSERT_EQ(first.zones.size(), 3u);
    EXPECT_TRUE(first.zones[0].canPreview());
    EXPECT_EQ(first.zones[0].fileURL, root / "Live" / "MS001" / "A.KSF");
    EXPECT_EQ(first.zones[0].info->sampleNumber, 100u);
    EXPECT_EQ(first.zones[0].sourceRoot, root);
    // Compared as a whole value: a skipped zone keeps its index and stored name but has neither a
    // file nor sample info, just the issue. The missing KSF below looks the same apart from its
    // text.
    const SampleBrowserZone skipped{1,    "SKIPPEDSAMPL", std::nullopt,
                                    root, std::nullopt,   "Übersprungene Zone"};
    EXPECT_EQ(first.zones[1], skipped);
    const SampleBrowserZone missing{2, "Gone.KSF", std::nullopt, root, std::nullopt, "KSF-Datei fehlt"};
    EXPECT_EQ(first.zones[2], missing);

    const SampleBrowserMultisample& second = bank.multisamples[1];
    EXPECT_EQ(second.name, "Two");
    ASSERT_EQ(second.zones.size(), 1u);
    // The link's target is a proper sample, so it is its place outside the bank that rules it out.
    EXPECT_EQ(second.zones[0].issue, "Sample nicht lesbar oder Pfad außerhalb der Bank");
    EXPECT_FALSE(second.zones[0].canPreview());

    // The unnumbered ones come last, by name.
    const SampleBrowserMultisample broken{
        root / "Live" / "Broken.KMP", std::nullopt, "Broken.KMP", {}, "KMP-Datei nicht lesbar"};
    // A KMP that could not be read has no number and no zones, and it is listed under its entry
    // name.
    const SampleBrowserMultisample gone{
        root / "Live" / "Zed.KMP", std::nullopt, "Zed.KMP", {}, "KMP-Datei fehlt"};
    EXPECT_EQ(bank.multisamples[3], broken);
    EXPECT_EQ(bank.multisamples[4], gone);
}

TEST(SampleBrowserBank, ANumberListsOnlyItsMultisampleAndLeavesTheUnreadOnesOut) {
    const BrowserBankFolder fixture;
    // Broken and Zed have no number that could match, so they are left out here although the full
    // listing shows them.
    const SampleBrowserBank two = SampleBrowserBank::read(fixture.pcg, 2);
    ASSERT_EQ(two.multisamples.size(), 1u);
    EXPECT_EQ(two.multisamples[0].name, "Two");
    // A number that no multisample has gives an empty list, not an error.
    EXPECT_TRUE(SampleBrowserBank::read(fixture.pcg, 7).multisamples.empty());
}

TEST(SampleBrowserBank, ReadsCarriageReturnLineFeedsAsLineFeeds) {
    BrowserBankFolder fixture;
    const SampleBrowserBank crlf = SampleBrowserBank::read(fixture.pcg);
    fixture.bank.lineEnd = "\n";
    // Clears the damaged files and the link before the bank is written again. The folder stays the
    // same because the paths are part of the values compared below.
    fs::remove_all(fixture.folder / "Live");
    fixture.write();
    EXPECT_EQ(SampleBrowserBank::read(fixture.pcg), crlf);
}

// What refused the read, as "<family> <case>", or "read" when nothing did.
std::string browserRefusal(const fs::path& pcg, std::optional<std::int64_t> number = std::nullopt) {
    // Turns the outcome into a word that the table can compare. SampleReadError cases other than
    // invalidReference all come out as "unsupportedLayout", and exceptions of other types pass
    // through to the test.
    try {
        SampleBrowserBank::read(pcg, number);
    } catch (const FileError&) {
        return "FileError";
    } catch (const SourceArchiveError& error) {
        return error.errorCase() == SourceArchiveError::Case::unsafePath ? "unsafePath"
                                                                         : "SourceArchiveError";
    } catch (const SampleReadError& error) {
        return error.errorCase() == SampleReadError::Case::invalidReference ? "invalidReference"
                                                                            : "unsupportedLayout";
    }
    return "read";
}

TEST(SampleBrowserBank, RefusesTheWholeBankForABrokenScriptOrNumbering) {
    struct Row {
        std::string name;
        std::function<void(SourceBankFixture&)> change;     // before writing
        std::function<void(const fs::path& folder)> damage; // after writing
        std::string expected;
        std::optional<std::int64_t> number = std::nullopt;
    };
    // Replaces the whole load script and leaves the other files of the bank as they were written.
    const auto script = [](const fs::path& folder, const std::string& text) {
        test::writeFixtureFile(folder / "Live.KSC", Bytes(text.begin(), text.end()));
    };
    // A valid start with version and bank id, so that the rows using it fail because of the
    // entries that follow.
    const std::string header =
        "#KORG Script Version 1.0\r\n#uuid:" + std::string(SourceBankFixture::kBankUUID) + "\r\n";
    // An empty {} stands for a step the row does not need. The row that asks for 7 shows that a
    // number used twice refuses the bank even when another number is wanted.
    const std::vector<Row> rows{
        {"no load script", {}, [](const fs::path& folder) { fs::remove(folder / "Live.KSC"); }, "FileError"},
        {"load script linked out of the folder",
         {},
         [](const fs::path& folder) {
             // Moves the script beside the bank folder, to Set.KSC, and links back to it. Its
             // content stays valid, so the refusal is about where it lies.
             fs::rename(folder / "Live.KSC", folder.parent_path() / (folder.filename().string() + ".KSC"));
             fs::create_symlink(folder.parent_path() / (folder.filename().string() + ".KSC"),
                                folder / "Live.KSC");
         },
         "unsafePath"},
        {"no bank id",
         {},
         [&](const fs::path& folder) {
             script(folder, "#KORG Script Version 1.0\r\n#>User.0.2.MS001.KMP\r\n");
         },
         "unsupportedLayout"},
        {"no KMP entry",
         {},
         [&](const fs::path& folder) { script(folder, header + "#>User.0.2.A.KSF\r\n"); },
         "invalidReference"},
        {"a name with a path",
         {},
         [&](const fs::path& folder) { script(folder, header + "#>User.0.2.MS001/MS001.KMP\r\n"); },
         "invalidReference"},
        {"a name listed twice",
         {},
         [&](const fs::path& folder) {
             script(folder, header + "#>User.0.2.MS001.KMP\r\n#>User.0.2.MS001.KMP\r\n");
         },
         "invalidReference"},
        {"two KMPs of number 5",
         [](SourceBankFixture& bank) { bank.multisample(5, "Five", {"A.KSF"}, "Other.KMP"); },
         {},
         "invalidReference"},
        {"two KMPs of number 5, 7 asked",
         [](SourceBankFixture& bank) { bank.multisample(5, "Five", {"A.KSF"}, "Other.KMP"); },
         {},
         "invalidReference",
         7},
        {"a load script over 16 MiB",
         {},
         [](const fs::path& folder) {
             // One byte over the limit, the smallest size that has to be refused.
             fs::resize_file(folder / "Live.KSC", SampleBrowserBank::kMaximumScriptBytes + 1);
         },
         "unsupportedLayout"},
    };
    for (const Row& row : rows) {
        test::TemporaryDirectory parent;
        // One level below the temporary directory, so that the script moved out of the folder is
        // still cleaned up with `parent`.
        const fs::path folder = parent / "Set";
        SourceBankFixture bank;
        bank.multisample(5, "Five", {"A.KSF"});
        // Calling an empty std::function throws, hence the checks around both steps.
        if (row.change) {
            row.change(bank);
        }
        const fs::path pcg = bank.write(folder);
        if (row.damage) {
            row.damage(folder);
        }
        EXPECT_EQ(browserRefusal(pcg, row.number), row.expected) << row.name;
    }
}

} // namespace
} // namespace tessaro
