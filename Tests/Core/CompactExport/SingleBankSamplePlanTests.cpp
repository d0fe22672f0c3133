/*
 * Checks how the banks of a sample folder are planned as one bank: the offsets, file names,
 * patches, script lines and id they get, and the error that ends the plan for a folder it refuses.
 * Tests write a small folder, list it, hand the listing to `SingleBankSamplePlan::prepare` and
 * compare the plan or the error. Where the folder as it stands matters they go through `planOf`;
 * tests about files swapped after listing, or about the listing's order, keep their own inventory
 * and call `prepare` directly. The last test needs no folder, since `scriptPaths` works on a
 * listing alone.
 */
#include "CompactExport/SingleBankSamplePlan.h"
#include "Samples/CompactExportError.h"
#include "Samples/KSFReader.h"
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/SampleReadError.h"
#include "Support/Bytes.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/SingleBankFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSFFixture;
using test::SingleBankFixture;
using test::singleBankHex;
using test::singleBankUUID;

// Starts the refusal sentences that the tests compare whole, so the text has to match exactly, the
// blank after the colon included.
const std::string kBlocked = "Kompaktexport gesperrt: ";

// Takes a new inventory on each call, so a second call after a change plans the changed files. A
// test that needs an older listing must call `prepare` itself.
SingleBankSamplePlan planOf(const fs::path& root, std::string_view stem = "Live") {
    return SingleBankSamplePlan::prepare(root, stem, ExportFileChecksum::inventory(root));
}

// Looks a file up by its path in the source folder, not by its path in the merged bank. An unknown
// path throws with that path as the message instead of reading past the end. The reference points
// into `plan.files`, so the plan must be a named object that outlives it.
const SingleBankFile& fileFrom(const SingleBankSamplePlan& plan, std::string_view sourcePath) {
    const auto found = std::ranges::find(plan.files, sourcePath, &SingleBankFile::sourcePath);
    if (found == plan.files.end()) {
        throw std::out_of_range(std::string(sourcePath));
    }
    return *found;
}

// Copies the bytes one to one, so the CR LF line ends of a script stay visible to the comparisons.
std::string scriptText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The set's own bank "Live.KSC" (multisamples 0–4, samples 0–9) and "A/Bank.KSC" (multisamples 0–2, their
// samples numbered from 4).
void writeCompleteSet(const fs::path& root) {
    // Samples 0 to 4 lie in the folders of the five multisamples, as "Live/MS000/S000.KSF" does;
    // samples 5 to 9 lie loose in "Live/". The second bank has a multisample for each of its
    // samples, so none of them is loose.
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 5, 10}.write(root);
    SingleBankFixture{"A/Bank.KSC", singleBankUUID(2), 3, 3, 0, 4}.write(root);
}

TEST(SingleBankSamplePlan, MergesTheSetsOwnBankFirstAndNumbersTheNextBankFromEvenOffsets) {
    test::TemporaryDirectory root;
    writeCompleteSet(root.path());
    const SingleBankSamplePlan plan = planOf(root.path());

    EXPECT_EQ(plan.baselineKSC, "Live.KSC");
    // The first bank's multisamples end at 4, so five numbers are taken and the next even offset
    // is 6. Its samples end at 9, so ten are taken, and 10 is already even.
    EXPECT_EQ(plan.routes, (std::vector<SingleBankRoute>{{singleBankHex(1), "Live.KSC", 0, 0},
                                                         {singleBankHex(2), "A/Bank.KSC", 6, 10}}));
    // An ASSERT, because the indexing that follows would read past the end of a shorter list.
    ASSERT_EQ(plan.files.size(), 21u); // 5 + 10 + 3 + 3
    // The first bank's multisamples come before its samples: places 0 to 4 hold the KMP files and
    // place 5 the first KSF file.
    EXPECT_EQ(plan.files[0].sourcePath, "Live/MS000.KMP");
    EXPECT_EQ(plan.files[5].sourcePath, "Live/MS000/S000.KSF");

    const SingleBankFile& multisample = fileFrom(plan, "A/Bank/MS001.KMP");
    // Number 1 plus the bank's multisample offset 6 gives 7, and the target file is named by that
    // same number.
    EXPECT_EQ(multisample.path, "Live/M0000007.KMP");
    EXPECT_EQ(multisample.bankUUID, singleBankHex(2));
    EXPECT_EQ(multisample.originalNumber, 1);
    EXPECT_EQ(multisample.targetNumber, 7);
    // Its number and its zone's sample name are patched to the consolidated ones.
    ASSERT_EQ(multisample.patches.size(), 2u);
    // The number is stored as four bytes with the highest first, so 7 becomes 0, 0, 0, 7.
    EXPECT_EQ(multisample.patches[0].after, (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(multisample.patches[1].after, KorgSampleBindingWriter::filename("S0000011.KSF"));

    // Sample files are named by a counter over all banks, whatever their numbers.
    const SingleBankFile& inFolder = fileFrom(plan, "A/Bank/MS001/S001.KSF");
    // The name counter starts at 0 and the first bank uses 0 to 9, so this bank's second sample
    // becomes S0000011. The number inside the file follows the offset instead: 5 + 10 = 15. Name
    // and number are separate rules and may differ, as they do here.
    EXPECT_EQ(inFolder.path, "Live/M0000007/S0000011.KSF");
    EXPECT_EQ(inFolder.originalNumber, 5);
    EXPECT_EQ(inFolder.targetNumber, 15);
    EXPECT_EQ(fileFrom(plan, "A/Bank/MS002/S002.KSF").path, "Live/M0000008/S0000012.KSF");
    EXPECT_EQ(fileFrom(plan, "Live/S009.KSF").path, "Live/S0000009.KSF");
    EXPECT_EQ(fileFrom(plan, "Live/S009.KSF").targetNumber, 9);
    // Thirteen samples of 3 frames at 2 bytes a frame make 78 bytes.
    EXPECT_EQ(plan.pcmBytes, 13u * 3 * 2);

    const std::string ksc = scriptText(plan.ksc);
    // The plan holds the id as 32 digits without hyphens, while the script writes groups of 8, 4,
    // 4, 4 and 12, hence the five slices.
    const std::string id = plan.uuid;
    // Samples in a multisample's folder get no plain line, as they are reached through their
    // multisample. That leaves out S0000000 to S0000004 and all three samples of the second bank.
    const std::string expected =
        fmt::format("#KORG Script Version 1.0\r\n#v2\r\n#uuid:{}-{}-{}-{}-{}\r\n"
                    "M0000000.KMP\r\nM0000001.KMP\r\nM0000002.KMP\r\nM0000003.KMP\r\nM0000004.KMP\r\n"
                    "S0000005.KSF\r\nS0000006.KSF\r\nS0000007.KSF\r\nS0000008.KSF\r\nS0000009.KSF\r\n"
                    "M0000006.KMP\r\nM0000007.KMP\r\nM0000008.KMP\r\n#>User.0.2.M0000000.KMP\r\n",
                    id.substr(0, 8), id.substr(8, 4), id.substr(12, 4), id.substr(16, 4), id.substr(20));
    EXPECT_TRUE(ksc.starts_with(expected)) << ksc;
    // Comparing the very end also proves that no line follows the last multisample when the banks
    // carry no metadata lines.
    EXPECT_TRUE(ksc.ends_with("\r\n#>User.0.2.S0000009.KSF\r\n#>User.0.2.M0000006.KMP\r\n"
                              "#>User.0.2.M0000007.KMP\r\n#>User.0.2.M0000008.KMP\r\n"))
        << ksc;

    EXPECT_EQ(planOf(root.path()), plan); // the same folder, the same plan and id
}

TEST(SingleBankSamplePlan, StartsEveryBankAtEvenNumbersEvenAfterABankWithoutMultisamples) {
    test::TemporaryDirectory root;
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 3, 3}.write(root.path());
    SingleBankFixture{"B/One.KSC", singleBankUUID(2), 0, 1}.write(root.path());
    SingleBankFixture{"B/Two.KSC", singleBankUUID(3), 1, 1}.write(root.path());
    const SingleBankSamplePlan plan = planOf(root.path());

    // "B/One.KSC" has no multisample, so the offset 4 passes on unchanged to the next bank. Its
    // one sample takes number 4, so the next sample offset is 5 rounded up to 6.
    EXPECT_EQ(plan.routes, (std::vector<SingleBankRoute>{{singleBankHex(1), "Live.KSC", 0, 0},
                                                         {singleBankHex(2), "B/One.KSC", 4, 4},
                                                         {singleBankHex(3), "B/Two.KSC", 4, 6}}));
    EXPECT_EQ(fileFrom(plan, "B/Two/MS000.KMP").path, "Live/M0000004.KMP");
    // The counter leaves no gap for even offsets: 0 to 2 are the first bank's samples, 3 is that
    // of "B/One.KSC" and 4 is this one, although the sample offset of its bank is 6.
    EXPECT_EQ(fileFrom(plan, "B/Two/MS000/S000.KSF").path, "Live/M0000004/S0000004.KSF");
}

TEST(SingleBankSamplePlan, TakesTheBankScriptsOfACompactSetInPathOrder) {
    test::TemporaryDirectory root;
    // This script carries no bank id and only points to a collection, so it yields no route even
    // though it is the set's own script.
    test::writeCollectionScript(root / "Live.KSC", {"#>User.0.2.Samples/Collection.KSC"});
    // Written with the later path first, so an order by creation would give the routes the wrong
    // way round.
    SingleBankFixture{"Samples/B0000001.KSC", singleBankUUID(2), 1, 1}.write(root.path());
    SingleBankFixture{"Samples/B0000000.KSC", singleBankUUID(1), 1, 1}.write(root.path());
    // A script beside the banks that is no bank itself must not add a third route.
    test::writeCollectionScript(root / "Samples/B0000000_UserBank.KSC");

    EXPECT_EQ(planOf(root.path()).routes,
              (std::vector<SingleBankRoute>{{singleBankHex(1), "Samples/B0000000.KSC", 0, 0},
                                            {singleBankHex(2), "Samples/B0000001.KSC", 2, 2}}));

    // A compact set as the compact writer leaves it merges as well.
    test::TemporaryDirectory workspace;
    const test::CompactFolderFixture::Written written = test::CompactFolderFixture().write(workspace.path());
    const SingleBankSamplePlan compact = planOf(written.folder);
    ASSERT_EQ(compact.routes.size(), 1u);
    EXPECT_EQ(compact.routes[0].ksc, "Samples/B0000000.KSC");
    EXPECT_EQ(compact.routes[0].bankUUID, written.manifest.banks[0].targetBankUUID);
    // The plan must hold as many files as the manifest names for the bank, so none is dropped and
    // none is taken twice.
    EXPECT_EQ(compact.files.size(), written.manifest.banks[0].files.size());
}

TEST(SingleBankSamplePlan, GivesAFilesBankToTheDeepestBankFolder) {
    test::TemporaryDirectory root;
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 1, 2}.write(root.path());
    // This bank's folder "Live/Inner/" lies inside the first bank's folder "Live/", so the paths
    // of its files match both. The longer match has to win, or the first bank would claim them.
    SingleBankFixture{"Live/Inner.KSC", singleBankUUID(2), 1, 2}.write(root.path());
    const SingleBankSamplePlan plan = planOf(root.path());

    // Two banks of one multisample and two samples each: 2 * (1 + 2) = 6.
    ASSERT_EQ(plan.files.size(), 6u);
    for (const SingleBankFile& file : plan.files) {
        EXPECT_EQ(file.bankUUID,
                  file.sourcePath.starts_with("Live/Inner/") ? singleBankHex(2) : singleBankHex(1))
            << file.sourcePath;
    }
}

// The bank "Live.KSC" with one multisample numbered `multisample` sounding one sample numbered `sample`.
void writeNumberedBank(const fs::path& root, int multisample, int sample) {
    // A single file is enough to reach a limit, because the limit goes by the highest number and
    // not by how many files there are.
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 1, 1, multisample, sample}.write(root);
}

// The bank "Live.KSC" with `zones` zones in all, 128 to a multisample (the most a multisample holds),
// every zone skipped.
void writeZones(const fs::path& root, int zones) {
    // The id line is what makes the script a bank; without it the folder would be refused for
    // having no bank at all.
    std::vector<std::string> lines{"#uuid:" + singleBankUUID(1)};
    fs::create_directories(root / "Live");
    // 16000 zones fill 125 multisamples. 16001 need a 126th with a single zone, after which
    // `zones` is 1 - 128 = -127, so the loop has to test for more than zero and not for unequal to
    // zero.
    for (int index = 0; zones > 0; ++index, zones -= 128) {
        const std::string name = fmt::format("MS{:03d}.KMP", index);
        // Skipped zones need no sample files, so the zone limit is reached without touching the
        // sample limit.
        KMPFixture(static_cast<std::uint32_t>(index), "Zones",
                   std::vector<std::string>(static_cast<std::size_t>(std::min(zones, 128)),
                                            std::string(KMPFixture::kSkippedSample)))
            .write(root / "Live", name);
        // Each multisample has to be listed, as an unlisted one is refused with a different error.
        lines.push_back("#>User.0.2." + name);
    }
    test::writeCollectionScript(root / "Live.KSC", lines);
}

TEST(SingleBankSamplePlan, RefusesABankBeyondTheInstrumentsLimits) {
    const std::string beyond = kBlocked + "Die gemeinsame Sampling-Bank überschreitet die Kronos-Grenzen "
                                          "(4000 Multisamples / 16000 Samples / 16000 Zonen).";
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
        bool passes;
    };
    // Each limit is tried on both sides. Numbers start at 0, so 3999 is the 4000th multisample and
    // passes, while 4000 would be the 4001st; 15999 and 16000 do the same for samples.
    const std::vector<Case> cases{
        {"multisample 3999", [](const fs::path& root) { writeNumberedBank(root, 3999, 0); }, true},
        {"multisample 4000", [](const fs::path& root) { writeNumberedBank(root, 4000, 0); }, false},
        {"sample 15999", [](const fs::path& root) { writeNumberedBank(root, 0, 15999); }, true},
        {"sample 16000", [](const fs::path& root) { writeNumberedBank(root, 0, 16000); }, false},
        {"16000 zones", [](const fs::path& root) { writeZones(root, 16000); }, true},
        {"16001 zones", [](const fs::path& root) { writeZones(root, 16001); }, false},
        {"second bank past 3999",
         [](const fs::path& root) {
             // Each bank fits alone and only the merged numbers go too far. The highest number
             // 3997 takes 3998 places, an even count that becomes the offset as it is, and 3998 +
             // 2 = 4000 is one above the highest number allowed.
             SingleBankFixture{"Live.KSC", singleBankUUID(1), 1, 1, 3997}.write(root); // count 3998
             SingleBankFixture{"X.KSC", singleBankUUID(2), 1, 1, 2}.write(root);       // 3998 + 2
         },
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        test::TemporaryDirectory root;
        each.write(root.path());
        // The helper answers "no error" when the call returns normally, so passing and refused
        // cases share this comparison.
        EXPECT_EQ(test::caughtSentence([&] { planOf(root.path()); }), each.passes ? "no error" : beyond);
    }
}

TEST(SingleBankSamplePlan, RefusesIncompleteAndAmbiguousBanks) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
        std::string reason;
    };
    const std::string incomplete = "Eine lokale Samplebank ist unvollständig.";
    const std::vector<Case> cases{
        {"stereo bank id",
         [](const fs::path& root) {
             SingleBankFixture{"Live.KSC", singleBankUUID(1, true), 1, 1}.write(root);
         },
         incomplete},
        {"listed multisample missing",
         [](const fs::path& root) {
             SingleBankFixture{"Live.KSC", singleBankUUID(1), 2, 2}.write(root);
             // The script still lists MS001.KMP, so the bank counts as incomplete instead of as a
             // bank with one multisample.
             fs::remove(root / "Live/MS001.KMP");
         },
         incomplete},
        {"one id in two folders",
         [](const fs::path& root) {
             SingleBankFixture{"A/Bank.KSC", singleBankUUID(1), 1, 1}.write(root);
             SingleBankFixture{"B/Bank.KSC", singleBankUUID(1), 1, 1}.write(root);
         },
         "Eine lokale Samplebank besitzt mehrere nicht eindeutig zugeordnete Ladeorte."},
        {"no bank script",
         [](const fs::path& root) {
             // Neither this script nor the loose sample brings a bank id, so there is nothing the
             // files could be merged into.
             test::writeCollectionScript(root / "Live.KSC");
             KSFFixture().write(root, "Loose.KSF");
         },
         "Für die gemeinsame Sampling-Bank fehlt die ursprüngliche lokale Zielbank."},
        {"link matching two samples",
         [](const fs::path& root) {
             SingleBankFixture{"Live.KSC", singleBankUUID(1), 0, 2}.write(root);
             // Links are matched in any letter case, so "S000.KSF" fits this file and the
             // fixture's own, and neither may be picked. The names make two files only where the
             // file system tells case apart.
             KSFFixture(5, "Twin").write(root / "Live", "s000.KSF");
             KSFFixture(6, "Link").shareAudioOf("S000.KSF").write(root / "Live", "Link.KSF");
         },
         "Die Audiodatei eines geteilten Samples ist nicht eindeutig: Live/Link.KSF"},
        {"link matching no sample",
         [](const fs::path& root) {
             SingleBankFixture{"Live.KSC", singleBankUUID(1), 0, 1}.write(root);
             // A link needs exactly one match, so none at all gives the same sentence as two. The
             // path in it is that of the linking file, not of the provider it asks for.
             KSFFixture(6, "Link").shareAudioOf("GONE.KSF").write(root / "Live", "Link.KSF");
         },
         "Die Audiodatei eines geteilten Samples ist nicht eindeutig: Live/Link.KSF"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        test::TemporaryDirectory root;
        each.write(root.path());
        EXPECT_EQ(test::caughtSentence([&] { planOf(root.path()); }), kBlocked + each.reason);
    }
}

TEST(SingleBankSamplePlan, RefusesFilesOutsideTheBanksLayout) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Case> cases{
        {"multisample the script does not list",
         [](const fs::path& root) {
             // The zone's sample is not the point here: the file lies in the right folder, but the
             // bank's script does not name it.
             KMPFixture(7, "Unlisted", {"S000.KSF"}).write(root / "Live", "Extra.KMP");
         }},
        {"multisample below the bank folder",
         [](const fs::path& root) {
             fs::create_directories(root / "Live/Deep");
             // The copied multisample is listed under its name, but only for the bank folder
             // itself, so the copy one level deeper belongs to nothing.
             fs::copy_file(root / "Live/MS001.KMP", root / "Live/Deep/MS001.KMP");
         }},
        {"sample in a folder without its multisample",
         [](const fs::path& root) {
             fs::create_directories(root / "Live/Other");
             // A subfolder of a bank has to belong to a multisample, as "MS000/" belongs to
             // "MS000.KMP"; no "Other.KMP" exists.
             KSFFixture(4).write(root / "Live/Other", "S004.KSF");
         }},
        {"zone naming no sample", [](const fs::path& root) { fs::remove(root / "Live/MS000/S000.KSF"); }},
        {"circular links",
         [](const fs::path& root) {
             // Each of the two names the other, so following the links never arrives at audio. The
             // plan has to end with an error and not loop.
             KSFFixture(4, "One").shareAudioOf("S005.KSF").write(root / "Live", "S004.KSF");
             KSFFixture(5, "Two").shareAudioOf("S004.KSF").write(root / "Live", "S005.KSF");
         }},
        {"linking itself",
         [](const fs::path& root) {
             // The shortest circle: the one match for the link is the linking file itself.
             KSFFixture(4, "Self").shareAudioOf("S004.KSF").write(root / "Live", "S004.KSF");
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        test::TemporaryDirectory root;
        // The base has to be written before the case changes it. Samples 0 and 1 lie in the
        // folders of MS000 and MS001 and sample 2 lies loose in "Live/"; without a change this
        // layout is a valid bank, so the change alone causes the refusal.
        SingleBankFixture{"Live.KSC", singleBankUUID(1), 2, 3}.write(root.path());
        each.write(root.path());
        EXPECT_EQ(test::caughtErrorCase<SampleReadError>([&] { planOf(root.path()); }),
                  SampleReadError::Case::invalidReference);
    }
}

// The listing names plain files; a sample that became a link to its neighbour since, in a folder whose
// other samples were read before it, is refused all the same.
TEST(SingleBankSamplePlan, RefusesASampleThatBecameALinkAfterItWasListed) {
    test::TemporaryDirectory root;
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 1, 3}.write(root.path());
    // Taken before the swap and handed to `prepare` below; `planOf` would list the folder again
    // and miss the case.
    const std::vector<ExportFileChecksum> inventory = ExportFileChecksum::inventory(root.path());
    std::map<std::string, std::vector<std::string>> samplesByFolder;
    for (const ExportFileChecksum& entry : inventory) {
        if (entry.path.ends_with(".KSF")) {
            samplesByFolder[fs::path(entry.path).parent_path().string()].push_back(entry.path);
        }
    }
    // S000 lies alone in "Live/MS000/", while S001 and S002 share "Live/", so that is the folder
    // found. Two samples are needed: one to replace and one to link to.
    const auto shared =
        std::ranges::find_if(samplesByFolder, [](const auto& folder) { return folder.second.size() > 1; });
    ASSERT_NE(shared, samplesByFolder.end());
    const std::vector<std::string>& samples = shared->second;
    // The last listed sample is the one replaced, so its neighbours come before it. It has to be
    // removed first, since a link cannot be created over an existing path.
    fs::remove(root / samples.back());
    fs::create_symlink(root / samples.front(), root / samples.back());
    test::expectErrorCase<SourceArchiveError>(
        [&] { SingleBankSamplePlan::prepare(root.path(), "Live", inventory); },
        SourceArchiveError::Case::unsafePath);
}

// A listed multisample that became a link since the inventory listed it is read through as before and
// refused where its bank is merged, after every script's bank was judged: an incomplete later bank is told
// first. A link that leads nowhere leaves the multisample missing.
TEST(SingleBankSamplePlan, RefusesAMultisampleThatBecameALinkWhereItsBankIsMerged) {
    struct Case {
        std::string name;
        bool leadsNowhere;
        bool laterBankIncomplete;
        std::string reason;
    };
    const std::string unsafe = SourceArchiveError::unsafePath().description();
    const std::string incomplete = kBlocked + "Eine lokale Samplebank ist unvollständig.";
    const std::vector<Case> cases{
        {"link to a copy", false, false, unsafe},
        {"link to a copy before an incomplete bank", false, true, incomplete},
        {"link to nothing", true, false, incomplete},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        test::TemporaryDirectory root;
        test::TemporaryDirectory elsewhere;
        SingleBankFixture{"Live.KSC", singleBankUUID(1), 2, 2}.write(root.path());
        SingleBankFixture{"A/Bank.KSC", singleBankUUID(2), 1, 1}.write(root.path());
        const std::vector<ExportFileChecksum> inventory = ExportFileChecksum::inventory(root.path());
        const fs::path multisample = root / "Live/MS001.KMP";
        if (!each.leadsNowhere) {
            // The copy must be made before the original is removed. When it is left out, the link
            // created below points to a path that does not exist.
            fs::copy_file(multisample, elsewhere / "MS001.KMP");
        }
        fs::remove(multisample);
        fs::create_symlink(elsewhere / "MS001.KMP", multisample);
        if (each.laterBankIncomplete) {
            // Removed after the inventory was taken, so the listing still names the file and the
            // script still asks for it.
            fs::remove(root / "A/Bank/MS000.KMP");
        }
        EXPECT_EQ(
            test::caughtSentence([&] { SingleBankSamplePlan::prepare(root.path(), "Live", inventory); }),
            each.reason);
    }
}

TEST(SingleBankSamplePlan, LinksSharedAudioInAnyLetterCaseAndCountsItOnce) {
    test::TemporaryDirectory root;
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 0, 2, 0, 0, 10}.write(root.path());
    // The link says "s001.KSF" while the file is "S001.KSF", so the provider is found only if case
    // is ignored.
    KSFFixture(2, "Link", KSFFixture::ramp(10)).shareAudioOf("s001.KSF").write(root / "Live", "S002.KSF");
    const SingleBankSamplePlan plan = planOf(root.path());

    EXPECT_EQ(plan.pcmBytes, 2u * 10 * 2); // the linking sample carries no audio of its own
    const SingleBankFile& link = fileFrom(plan, "Live/S002.KSF");
    ASSERT_EQ(link.patches.size(), 2u);
    // The link gets the provider's new name: S001.KSF is the second sample, so its counter value
    // is 1.
    EXPECT_EQ(link.patches[1].after, KorgSampleBindingWriter::filename("S0000001.KSF"));
    // Applying the patches gives a file whose link names the provider's consolidated copy.
    const fs::path copy = root / "copy.KSF";
    KorgSampleBindingWriter::process(root / "Live/S002.KSF", copy, link.patches,
                                     KorgSampleBindingWriter::PatchDirection::apply);
    EXPECT_EQ(KSFReader::read(copy).smfFilename, "S0000001.KSF");
    // With a single bank the sample offset is 0, so the number stays 2.
    EXPECT_EQ(KSFReader::read(copy).sampleNumber, 2u);
}

TEST(SingleBankSamplePlan, CarriesTheMetadataLinesOfForeignBanksOnce) {
    test::TemporaryDirectory root;
    const std::string foreign = "#>uuid:" + singleBankUUID(9) + ".Multisample.0";
    const std::string exs = "#>EXS12.Library";
    // Of these four lines the second is dropped, because its id belongs to a bank that is merged
    // here. The others are kept in the order in which they first appear.
    SingleBankFixture{"Live.KSC", singleBankUUID(1),
                      1,          1,
                      0,          0,
                      3,          {exs, "#>uuid:" + singleBankUUID(2) + ".Merged", foreign, "#>Bank3.x"}}
        .write(root.path());
    // Adds nothing to the result: the first line repeats one already carried, and the second names
    // the first bank by its stereo id, which also counts as a merged bank.
    SingleBankFixture{"A.KSC", singleBankUUID(2), 1, 1, 0, 0, 3, {exs, "#>>uuid:" + singleBankUUID(1, true)}}
        .write(root.path());
    // A "_UserBank" script is no bank, yet its metadata lines are read. The first two are repeats,
    // and the last two lack the number after "EXS" or "Bank" that the kept lines have.
    test::writeCollectionScript(root / "Live_UserBank.KSC", {exs, foreign, "#>EXSx.no", "#>Bank.no"});
    const std::string ksc = scriptText(planOf(root.path()).ksc);

    EXPECT_TRUE(ksc.ends_with("#>User.0.2.M0000002.KMP\r\n" + exs + "\r\n" + foreign + "\r\n#>Bank3.x\r\n"))
        << ksc;

    // A metadata line whose id is no bank id ends the plan.
    test::writeCollectionScript(root / "Live_UserBank.KSC", {"#>uuid:not-an-id"});
    EXPECT_EQ(test::caughtErrorCase<SampleReadError>([&] { planOf(root.path()); }),
              SampleReadError::Case::invalidReference);
}

TEST(SingleBankSamplePlan, DerivesAnEvenBankIdFromTheMergedFiles) {
    test::TemporaryDirectory root;
    SingleBankFixture{"Live.KSC", singleBankUUID(1), 1, 2}.write(root.path());
    const std::string first = planOf(root.path()).uuid;
    ASSERT_EQ(first.size(), 32u);
    // The last two of the 32 hex digits are the final byte, and its lowest bit must be 0.
    EXPECT_EQ(std::stoi(first.substr(30), nullptr, 16) % 2, 0);

    // Path and sample number stay the same and only the file's content changes, so the id must
    // depend on content and not just on names.
    KSFFixture(1, "Changed", KSFFixture::ramp(5)).write(root / "Live", "S001.KSF");
    EXPECT_NE(planOf(root.path()).uuid, first);
}

// The id orders the files by the inventory's places where its paths ascend, and by comparing the paths
// otherwise: both give the same plan.
TEST(SingleBankSamplePlan, GivesTheSamePlanForAnInventoryInAnotherOrder) {
    test::TemporaryDirectory root;
    writeCompleteSet(root.path());
    std::vector<ExportFileChecksum> inventory = ExportFileChecksum::inventory(root.path());
    const SingleBankSamplePlan plan = SingleBankSamplePlan::prepare(root.path(), "Live", inventory);
    // Reversed, the listing's places no longer ascend with the paths, so an id built from the
    // places alone would differ.
    std::ranges::reverse(inventory);
    EXPECT_EQ(SingleBankSamplePlan::prepare(root.path(), "Live", inventory), plan);
}

TEST(SingleBankSamplePlan, ListsTheSetsScriptTheRoutesThenEveryOtherScript) {
    const std::vector<ExportFileChecksum> inventory{
        {"A/Bank.KSC", ""}, {"Live.KSC", ""}, {"Live.PCG", ""}, {"B/x.ksc", ""}, {"A/Bank/MS0.KMP", ""}};
    const std::vector<SingleBankRoute> routes{{"", "B/x.ksc", 0, 0}, {"", "A/Bank.KSC", 2, 2}};
    // The set's script and the two routes already cover every script, so nothing is added. Routes
    // keep their given order, B before A, and the lower-case ".ksc" counts as a script while PCG
    // and KMP files do not.
    EXPECT_EQ(SingleBankSamplePlan::scriptPaths("Live", routes, inventory),
              (std::vector<std::string>{"Live.KSC", "B/x.ksc", "A/Bank.KSC"}));
    // The set's script comes first even though the listing has no "Set.KSC". The rest is sorted by
    // path: "B/x.ksc" moves ahead of "Live.KSC", which the listing has the other way round.
    EXPECT_EQ(SingleBankSamplePlan::scriptPaths("Set", {}, inventory),
              (std::vector<std::string>{"Set.KSC", "A/Bank.KSC", "B/x.ksc", "Live.KSC"}));
}

} // namespace
} // namespace tessaro
