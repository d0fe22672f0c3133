/*
 * Runs ProjectSamplePackage against real files and checks the file lists, numbers and load scripts
 * it builds from the sample banks of a project's sources. Most tests take one path: a fixture bank
 * is written into a temporary folder, altered on disk where the case needs it, opened as a
 * SourceVersion, and passed by id to prepare. The alteration precedes the opening because prepare
 * throws when a bank script was rewritten afterwards. The last tests turn to bankFiles and
 * localBanks, which search the folder of a single source for banks.
 */
#include "Document/DraftDependencyError.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Support/Paths.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSCFixture;
using test::SourceBankFixture;
using SamplePackageCase = SamplePackageError::Case;

// Scripts spell the bank id with dashes, while bankUUID and the keys of bankFiles hold 32 hex
// digits without them, so an expectation has to use the constant that fits the side it looks at.
const std::string kUUID(SourceBankFixture::kBankUUID);
const std::string kHex(SourceBankFixture::kBankHex);

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Two multisamples of four zones each: ten files.
SourceBankFixture standardBank() {
    // Zone samples get their numbers from the multisample and the position in it: multisample 2
    // yields 200, 201, 202 and 203 for its four zones. The expected number sets below rest on
    // this.
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF", "B.KSF", "C.KSF", "D.KSF"});
    bank.multisample(2, "Strings", {"A.KSF", "B.KSF", "C.KSF", "D.KSF"});
    return bank;
}

// Writes the bank into `folder`, lets `change` alter what was written, then opens the source.
SourceVersion openedSource(const fs::path& folder, const SourceBankFixture& bank,
                           const std::function<void(const fs::path&)>& change = {}) {
    const fs::path pcg = bank.write(folder);
    // Calling an empty std::function throws std::bad_function_call, so callers that leave out
    // `change`, and table rows that give {} for it, depend on this test.
    if (change) {
        change(folder);
    }
    return test::SourceFolderFixture::opened(pcg);
}

// Asks for each given source by its id. The ids go into a set, which drops the order of the
// arguments, so that order survives only in the project's own list.
ProjectSamplePackage prepareAll(const std::vector<SourceVersion>& sources) {
    std::set<UUID> ids;
    for (const SourceVersion& source : sources) {
        ids.insert(source.id);
    }
    return ProjectSamplePackage::prepare(test::projectWithSources(sources), ids);
}

TEST(ProjectSamplePackage, PreparesTheLocalBankWithItsFilesScriptsAndNumbers) {
    test::TemporaryDirectory folder;
    const SourceVersion source = openedSource(folder.path(), standardBank());
    const ProjectSamplePackage package = prepareAll({source});

    ASSERT_EQ(package.banks.size(), 1u);
    // Ten sample files, the bank's two generated scripts and the one collection script: 10 + 2 + 1
    // = 13.
    EXPECT_EQ(package.fileCount(), 13u);
    const SamplePackageBank& bank = package.banks.front();
    EXPECT_EQ(bank.bankUUID, kHex);
    EXPECT_EQ(bank.originalBankUUID, std::nullopt);
    EXPECT_EQ(bank.directoryName, source.id.toString());
    EXPECT_EQ(bank.kscFilename, "Live.KSC");
    EXPECT_EQ(bank.userBankFilename, "Live_UserBank.KSC");
    EXPECT_EQ(bank.multisampleNumbers, (std::set<std::uint32_t>{1, 2}));
    // The zone samples count as drum samples although no line of either generated script names
    // them; their numbers come with the KSF files that the multisamples use.
    EXPECT_EQ(bank.drumSampleNumbers, (std::set<std::uint32_t>{100, 101, 102, 103, 200, 201, 202, 203}));
    EXPECT_TRUE(bank.externalBankHeaders.empty());

    std::vector<std::string> paths;
    // The package reports resolved paths. A temporary folder may itself be reached through a link,
    // so comparing with the unresolved path could fail on some systems.
    const fs::path root = Paths::resolved(folder.path());
    for (const SamplePackageFile& file : bank.files) {
        paths.push_back(file.relativePath);
        EXPECT_EQ(file.sourceURL, root / file.relativePath);
        EXPECT_EQ(file.sha256, FileStager::hashFile(file.sourceURL));
    }
    // A vector comparison, so the order counts too: each KMP is followed at once by its zone
    // samples in zone order, before the next KMP of the script.
    EXPECT_EQ(paths, (std::vector<std::string>{"Live/MS001.KMP", "Live/MS001/A.KSF", "Live/MS001/B.KSF",
                                               "Live/MS001/C.KSF", "Live/MS001/D.KSF", "Live/MS002.KMP",
                                               "Live/MS002/A.KSF", "Live/MS002/B.KSF", "Live/MS002/C.KSF",
                                               "Live/MS002/D.KSF"}));

    // The source script ends every line with CR LF; the bank script is written as every load script is,
    // each line ending in CR LF and no empty line between.
    EXPECT_EQ(text(bank.generatedKSC), "#KORG Script Version 1.0\r\n#v2\r\n#uuid:" + kUUID +
                                           "\r\n#>User.0.2.MS001.KMP\r\nMS001.KMP\r\n#>User.0.2.MS002.KMP\r\n"
                                           "MS002.KMP\r\n");
    // The same text is expected in the bank's metadata script and in the collection script,
    // because with one bank the collection is just the two header lines and that bank's metadata.
    // The 2 after the bank id goes with two multisamples; the bank with one multisample further
    // down has a 1 there.
    const std::string metadata = "#>uuid:" + kUUID + ".2.0.Sampling Bank\r\n#>>uuid:" + kUUID +
                                 ".MS1.1.0.Piano\r\n#>>uuid:" + kUUID + ".MS2.1.0.Strings\r\n";
    EXPECT_EQ(text(bank.generatedUserBankKSC), "#KORG Script Version 1.0\r\n#v2\r\n" + metadata);
    EXPECT_EQ(text(package.collectionKSC), "#KORG Script Version 1.0\r\n#v2\r\n" + metadata);
}

TEST(ProjectSamplePackage, KeepsTheSourceScriptsLinesUntrimmedAndDropsMetadataAndExternalLines) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    bank.multisample(3, "Pad", {"A.KSF", std::string(test::KMPFixture::kSkippedSample)}, "ms003.kmp");
    bank.sample("Kick.KSF", test::KSFFixture(9, "Kick"), true);
    // The line ends are bare LF and the entry ms003.kmp has blanks on both sides. The file must
    // still be found under its trimmed name, while the generated script has to repeat the line
    // with its blanks.
    const std::string head = "#KORG Script Version 1.0\n#v2\n#uuid:" + kUUID +
                             "\n#>User.0.2.ms003.kmp\n  ms003.kmp \n#>User.0.2.Kick.KSF\nKick.KSF\n";
    const SourceVersion source = openedSource(folder.path(), bank, [&](const fs::path& at) {
        // Overwrites the script that the fixture wrote, before the source is opened. Four lines
        // follow `head`, and none of them may reach the generated script. Two are reported in
        // externalBankHeaders; the #>EXS12. line and the #>>uuid: line turn up in neither place.
        test::writeFixtureFile(at / "Live.KSC", head + "#>Bank1.Pads\n#>EXS12.Piano\n#>uuid:" + kUUID +
                                                    ".1.1.Bank\n#>>uuid:" + kUUID + ".MS3.1.0.Pad\n");
    });

    // Copies the bank out of the temporary package. A reference to front() would dangle here,
    // since the package is destroyed at the end of this statement.
    const SamplePackageBank prepared = prepareAll({source}).banks.front();
    std::string crlf;
    // Builds the expected text by changing nothing but the line ends: "#v2\n" becomes "#v2\r\n",
    // and the blanks around ms003.kmp pass through as they are.
    for (const char character : head) {
        crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
    }
    EXPECT_EQ(text(prepared.generatedKSC), crlf);
    EXPECT_EQ(prepared.externalBankHeaders,
              (std::vector<std::string>{"#>Bank1.Pads", "#>uuid:" + kUUID + ".1.1.Bank"}));
    EXPECT_EQ(prepared.multisampleNumbers, (std::set<std::uint32_t>{3}));
    // 300 is the first zone of multisample 3 and 9 is the listed Kick.KSF. The skipped zone adds
    // neither a number nor a file.
    EXPECT_EQ(prepared.drumSampleNumbers, (std::set<std::uint32_t>{300, 9}));
    EXPECT_EQ(prepared.files.size(), 3u); // the KMP, its one sounding zone and the listed sample
}

TEST(ProjectSamplePackage, FindsSharedAudioByNameIgnoringCaseAnywhereInTheBankFolder) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    bank.multisample(5, "Choir", {"A.KSF", "B.KSF"});
    // The zone asks for SHARED.KSF, but the one matching file is Pool/shared.ksf, which differs in
    // case and lies outside the zone's own folder MS005. It has to be packaged as well, or the
    // zone would have no audio.
    bank.sampleAt("MS005/B.KSF").shareAudioOf("SHARED.KSF");
    bank.sample("Pool/shared.ksf", test::KSFFixture(77, "Shared", test::KSFFixture::ramp(4)));
    const SourceVersion source = openedSource(folder.path(), bank);

    const SamplePackageBank prepared = prepareAll({source}).banks.front();
    // 500 and 501 are the two zones and 77 is the file holding the shared audio, so a sample that
    // is reached only through sharing still counts among the bank's drum samples.
    EXPECT_EQ(prepared.drumSampleNumbers, (std::set<std::uint32_t>{500, 501, 77}));
    EXPECT_EQ(prepared.files.back().relativePath, "Live/Pool/shared.ksf");
}

// One row of the refusal table. `change` edits the fixture before anything is written,
// `afterWrite` alters the folder between writing and opening, and either may be empty. `name`
// shows up in the trace of a failing row.
struct RefusedBank {
    std::string name;
    std::function<void(SourceBankFixture&)> change;
    std::function<void(const fs::path&)> afterWrite;
    SamplePackageCase expected;
};

TEST(ProjectSamplePackage, RefusesBanksThatBreakTheRules) {
    // Makes an `afterWrite` step that puts an edited script over Live.KSC. The script is built
    // from a fresh standardBank(), so it knows nothing of a row's own `change`; the rows that use
    // it leave `change` empty.
    const auto replaceScript = [](const std::function<void(KSCFixture&)>& edit) {
        // `edit` is captured by value because the returned function runs long after the argument,
        // a temporary, is gone.
        return [edit](const fs::path& at) {
            SourceBankFixture bank = standardBank();
            KSCFixture script = bank.bankScript();
            edit(script);
            script.write(at, "Live.KSC");
        };
    };
    // In the first row 16,383 is one past the highest number accepted, 16,382, which has a test of
    // its own. The next two rows each remove one half of a pair: a user-bank entry needs its
    // #>User.0.2. line and its plain line, and either one alone makes the bank incomplete.
    const std::vector<RefusedBank> rows = {
        {"multisample 16,383",
         [](SourceBankFixture& bank) { bank.multisample(16'383, "High", {"A.KSF"}); },
         {},
         SamplePackageCase::incompleteBank},
        {"a file only on its #>User.0.2. line",
         {},
         replaceScript([](KSCFixture& script) { std::erase(script.lines, "MS002.KMP"); }),
         SamplePackageCase::incompleteBank},
        {"a file only as a plain entry",
         {},
         replaceScript([](KSCFixture& script) { std::erase(script.lines, "#>User.0.2.MS002.KMP"); }),
         SamplePackageCase::incompleteBank},
        {"a second version line",
         [](SourceBankFixture& bank) { bank.extraScriptLines = {"#v3"}; },
         {},
         SamplePackageCase::incompleteBank},
        {"a comment",
         [](SourceBankFixture& bank) { bank.extraScriptLines = {"# made by hand"}; },
         {},
         SamplePackageCase::incompleteBank},
        {"another user-bank entry line",
         [](SourceBankFixture& bank) { bank.extraScriptLines = {"#>User.0.3.MS001.KMP"}; },
         {},
         SamplePackageCase::incompleteBank},
        {"headers swapped",
         {},
         replaceScript([](KSCFixture& script) { std::swap(script.lines[0], script.lines[1]); }),
         SamplePackageCase::incompleteBank},
        {"a stereo bank id",
         [](SourceBankFixture& bank) { bank.bankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2d"; },
         {},
         SamplePackageCase::incompleteBank},
        {"a ROM bank id",
         [](SourceBankFixture& bank) { bank.bankUUID = "4b4f5247-0000-0000-0000-00004d530000"; },
         {},
         SamplePackageCase::incompleteBank},
        {"a listed KMP missing",
         {},
         [](const fs::path& at) { fs::remove(at / "Live" / "MS002.KMP"); },
         SamplePackageCase::incompleteBank},
        {"an entry that is neither KMP nor KSF",
         [](SourceBankFixture& bank) {
             // Both lines of the pair are present and the file exists on disk, so its kind is the
             // one thing left to refuse.
             bank.extraScriptLines = {"#>User.0.2.notes.txt", "notes.txt"};
         },
         [](const fs::path& at) { test::writeFixtureFile(at / "Live" / "notes.txt", "x"); },
         SamplePackageCase::incompleteBank},
        {"an entry with a folder",
         [](SourceBankFixture& bank) {
             // Sub/notes.txt is never written and is no sample either, yet the expected case is
             // invalidPath: the folder in the entry is judged before the file is looked for.
             bank.extraScriptLines = {"#>User.0.2.Sub/notes.txt", "Sub/notes.txt"};
         },
         {},
         SamplePackageCase::invalidPath},
        {"a metadata script without its bank line",
         {},
         [](const fs::path& at) {
             std::vector<std::string> lines = standardBank().userBankLines();
             // Index 2 is the bank line, right after the two header lines. A metadata script that
             // exists but lacks this line is refused, whereas one that is absent altogether is
             // built anew, as a later test shows.
             lines.erase(lines.begin() + 2);
             std::string script;
             for (const std::string& line : lines) {
                 script += line + "\r\n";
             }
             test::writeFixtureFile(at / "Live_UserBank.KSC", script);
         },
         SamplePackageCase::incompleteBank},
        {"the metadata script names another multisample",
         [](SourceBankFixture& bank) { bank.extraUserBankLines = {"#>>uuid:" + kUUID + ".MS9.1.0.Ghost"}; },
         {},
         SamplePackageCase::incompleteBank},
        {"a linked bank folder",
         {},
         [](const fs::path& at) {
             // Each file stays reachable under its old path through the link, so the refusal is
             // about the link as such and not about missing content. The rename must come first to
             // free the name Live.
             fs::rename(at / "Live", at / "Real");
             fs::create_directory_symlink(at / "Real", at / "Live");
         },
         SamplePackageCase::invalidPath},
        {"a linked zone sample",
         {},
         [](const fs::path& at) {
             // The sample moves out of the bank to the top of the source folder, and a link takes
             // its place. Reading through it would still succeed, but a linked file is not
             // accepted as part of the bank.
             fs::rename(at / "Live" / "MS001" / "B.KSF", at / "B.KSF");
             fs::create_symlink(at / "B.KSF", at / "Live" / "MS001" / "B.KSF");
         },
         SamplePackageCase::invalidPath},
        {"a linked zone folder inside the bank",
         {},
         [](const fs::path& at) {
             // Here the target stays within Live, so it is not enough for a link to resolve to a
             // place inside the bank folder.
             fs::rename(at / "Live" / "MS001", at / "Live" / "Other");
             fs::create_directory_symlink(at / "Live" / "Other", at / "Live" / "MS001");
         },
         SamplePackageCase::invalidPath},
        {"shared audio found nowhere",
         [](SourceBankFixture& bank) { bank.sampleAt("MS001/A.KSF").shareAudioOf("GONE.KSF"); },
         {},
         SamplePackageCase::ambiguousSharedAudio},
        {"shared audio found twice in different case",
         [](SourceBankFixture& bank) {
             // The search ignores case, so One/S.KSF and Two/s.ksf both match. The spelling that
             // fits exactly gets no preference, and two matches are an error just as none is.
             bank.sampleAt("MS001/A.KSF").shareAudioOf("S.KSF");
             bank.sample("One/S.KSF", test::KSFFixture(70));
             bank.sample("Two/s.ksf", test::KSFFixture(71));
         },
         {},
         SamplePackageCase::ambiguousSharedAudio},
        {"shared audio that shares audio itself",
         [](SourceBankFixture& bank) {
             // S.KSF is found exactly once, but it refers on to T.KSF. Sharing goes one step: the
             // file found must hold the audio itself, and the chain is not followed.
             bank.sampleAt("MS001/A.KSF").shareAudioOf("S.KSF");
             bank.sample("S.KSF", test::KSFFixture(70).shareAudioOf("T.KSF"));
             bank.sample("T.KSF", test::KSFFixture(71));
         },
         {},
         SamplePackageCase::ambiguousSharedAudio},
    };
    for (const RefusedBank& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        // Each row starts from its own folder and its own bank, so the edits of one row cannot
        // reach the next.
        SourceBankFixture bank = standardBank();
        if (row.change) {
            row.change(bank);
        }
        // Opening stands outside the expected-error check. A source with a broken bank must still
        // open; the refusal has to come from prepareAll.
        const SourceVersion source = openedSource(folder.path(), bank, row.afterWrite);
        test::expectErrorCase<SamplePackageError>([&] { prepareAll({source}); }, row.expected);
    }
}

// The bank line after the sample lines is how the script built for a bank without one and the compact
// bank writer lay it out; the metadata lines keep the order they stand in.
TEST(ProjectSamplePackage, ReadsTheBankLineAfterTheSampleLinesAndBuildsAMissingMetadataScript) {
    // Sample lines first, bank line last: the reverse of what the fixture writes. If the reader
    // sorted the lines, the first row below would no longer match this text.
    const std::string bankLast = "#>>uuid:" + kUUID + ".MS1.1.0.Piano\r\n#>>uuid:" + kUUID +
                                 ".MS2.1.0.Strings\r\n#>uuid:" + kUUID + ".2.0.Sampling Bank\r\n";
    // Both rows expect the same bytes for different reasons: the first because the order of the
    // lines read is kept, the second because a metadata script built from the bank itself is laid
    // out this way.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> rows{
        {"bank line last",
         [&](const fs::path& at) {
             test::writeFixtureFile(at / "Live_UserBank.KSC", "#KORG Script Version 1.0\r\n#v2\r\n" + bankLast);
         }},
        {"no metadata script", [](const fs::path& at) { fs::remove(at / "Live_UserBank.KSC"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        test::TemporaryDirectory folder;
        const ProjectSamplePackage package = prepareAll({openedSource(folder.path(), standardBank(), row.second)});
        ASSERT_EQ(package.banks.size(), 1u);
        EXPECT_EQ(package.banks.front().multisampleNumbers, (std::set<std::uint32_t>{1, 2}));
        EXPECT_EQ(text(package.banks.front().generatedUserBankKSC),
                  "#KORG Script Version 1.0\r\n#v2\r\n" + bankLast);
    }
}

TEST(ProjectSamplePackage, AcceptsTheHighestMultisampleNumber) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    // 16,382 is the upper limit, included; the refusal table holds its neighbour 16,383.
    bank.multisample(16'382, "Top", {"A.KSF"});
    EXPECT_EQ(prepareAll({openedSource(folder.path(), bank)}).banks.front().multisampleNumbers,
              (std::set<std::uint32_t>{16'382}));
}

TEST(ProjectSamplePackage, TakesOnlyThisBanksMetadataLines) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    bank.multisample(1, "Piano", {"A.KSF"});
    const std::string other = "11111111-2222-4333-8444-555555555555";
    // Lines under a foreign bank id are passed over without an error and without being copied.
    // This differs from the refusal table, where an unknown multisample under the bank's own id
    // makes the bank incomplete.
    bank.extraUserBankLines = {"#>uuid:" + other + ".1.0.Other", "#>>uuid:" + other + ".MS4.1.0.Foreign"};
    const SamplePackageBank prepared = prepareAll({openedSource(folder.path(), bank)}).banks.front();
    EXPECT_EQ(text(prepared.generatedUserBankKSC), "#KORG Script Version 1.0\r\n#v2\r\n#>uuid:" + kUUID +
                                                       ".1.0.Sampling Bank\r\n#>>uuid:" + kUUID +
                                                       ".MS1.1.0.Piano\r\n");
}

TEST(ProjectSamplePackage, OneBankIdFromTwoSourcesIsOneBankWhenIdenticalAndACollisionOtherwise) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    const SourceVersion a = openedSource(first.path(), standardBank());
    const SourceVersion b = openedSource(second.path(), standardBank());

    const ProjectSamplePackage package = prepareAll({a, b});
    ASSERT_EQ(package.banks.size(), 1u);
    // The two sources hold equal banks in different folders, and the package keeps one bank,
    // credited to the source that comes first in the project.
    EXPECT_EQ(package.banks.front().source, a);
    // The second source must leave no trace in the collection script either; repeated metadata
    // lines would make it differ from the single bank's script.
    EXPECT_EQ(package.collectionKSC, package.banks.front().generatedUserBankKSC);

    test::TemporaryDirectory third;
    SourceBankFixture changed = standardBank();
    // The bank id and the file names stay the same and one sample's display name changes. That is
    // enough for a collision, since two different banks cannot stand under one id.
    changed.sampleAt("MS002/D.KSF").setDisplayName("Changed");
    const SourceVersion c = openedSource(third.path(), changed);
    test::expectErrorCase<SamplePackageError>(
        [&] {
            prepareAll({a, c});
        },
        SamplePackageCase::identityCollision);
}

TEST(ProjectSamplePackage, ChecksTheSourcesAndTheChosenIds) {
    test::TemporaryDirectory folder;
    const SourceVersion source = openedSource(folder.path(), standardBank());
    const KronosProject project = test::projectWithSources({source});

    // Choosing no ids is allowed: there are no banks, and the one file counted is a collection
    // script of just the two header lines.
    const ProjectSamplePackage empty = ProjectSamplePackage::prepare(project, {});
    EXPECT_TRUE(empty.banks.empty());
    EXPECT_EQ(empty.fileCount(), 1u);
    EXPECT_EQ(text(empty.collectionKSC), "#KORG Script Version 1.0\r\n#v2\r\n");

    // An unknown id is reported only once every known source was read; a failing source speaks first.
    test::expectErrorCase<DraftDependencyError>(
        [&] {
            ProjectSamplePackage::prepare(project, {source.id, UUID::random()});
        },
        DraftDependencyError::Case::missingSource);
    SourceVersion withoutPath = source;
    // The project now fails in two ways, with a known source that has no path and an id it does
    // not know. The missing path must be the one reported.
    withoutPath.pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>(
        [&] {
            ProjectSamplePackage::prepare(test::projectWithSources({withoutPath}),
                                          {source.id, UUID::random()});
        },
        DraftDependencyError::Case::missingPCGPath);

    // Has to stay last in this test: from here on the folder no longer matches `source`, and the
    // checks above would meet the changed source first.
    test::writeFixtureFile(folder / "Live_UserBank.KSC", "changed");
    test::expectErrorCase<FingerprintError>([&] { prepareAll({source}); },
                                            FingerprintError::Case::sourceChanged);
}

TEST(ProjectSamplePackage, ListsTheLoadScriptsOfASourceFolderByBank) {
    test::TemporaryDirectory folder;
    test::TemporaryDirectory outside;
    const SourceVersion source = openedSource(folder.path(), standardBank());
    // The id ends in 5 and the expected key below in 4. In binary that is 0101 and 0100, so the
    // lowest bit is cleared and the scripts of both forms fall under one key.
    const std::string stereoUUID = "11111111-2222-4333-8444-555555555555";
    SourceBankFixture stereo(stereoUUID);
    stereo.multisample(1, "Other", {"A.KSF"});
    stereo.writeBank(folder / "Sub", "Other.KSC");
    standardBank().writeBank(folder / "Sub", "Copy.KSC");
    // This script has no #v2 line and names no files, yet it is listed. Finding banks needs little
    // more than a readable id line; the strict rules apply when a bank is prepared.
    test::writeFixtureFile(folder / "Sub" / "Stereo.KSC",
                           "#KORG Script Version 1.0\r\n#uuid:" + stereoUUID + "\r\n");
    // An unreadable id must neither raise an error nor hide the other scripts.
    test::writeFixtureFile(folder / "Broken.ksc", "#uuid:not an id\r\n");
    const fs::path far =
        SourceBankFixture("99999999-2222-4333-8444-555555555555").writeBank(outside.path(), "Far.KSC");
    // The bank outside has an id of its own, so following either the linked file or the linked
    // folder would add a third key to the result.
    fs::create_symlink(far, folder / "Linked.KSC");
    fs::create_directory_symlink(outside.path(), folder / "LinkedFolder");
    const fs::path root = Paths::resolved(folder.path());

    // Live_UserBank.KSC lies in the folder too but is absent here: its ids stand on #>uuid: and
    // #>>uuid: lines, not on a #uuid: line.
    EXPECT_EQ(
        ProjectSamplePackage::bankFiles(source),
        (std::map<std::string, std::vector<fs::path>>{
            {kHex, {root / "Live.KSC", root / "Sub" / "Copy.KSC"}},
            {"11111111222243338444555555555554", {root / "Sub" / "Other.KSC", root / "Sub" / "Stereo.KSC"}},
        }));

    SourceVersion withoutPath = source;
    // Without a path the search returns an empty map, whereas prepare throws missingPCGPath for
    // such a source.
    withoutPath.pcgLocationHint.reset();
    EXPECT_TRUE(ProjectSamplePackage::bankFiles(withoutPath).empty());
}

TEST(ProjectSamplePackage, PreparesEveryLocalBankOfASource) {
    test::TemporaryDirectory folder;
    const SourceVersion source = openedSource(folder.path(), standardBank());
    SourceBankFixture other("11111111-2222-4333-8444-555555555554");
    other.multisample(1, "Other", {"A.KSF"});
    // Added after the source was opened, and still accepted: a new bank in a subfolder does not
    // count as a change to the source.
    other.writeBank(folder / "Sub", "Other.KSC");
    const KronosProject project = test::projectWithSources({source});

    // An empty set selects no bank, while std::nullopt selects each one found. The set type is
    // written out because a bare {} given for a std::optional would mean nullopt.
    EXPECT_TRUE(ProjectSamplePackage::localBanks(project, source, std::set<std::string>{}).empty());
    const std::vector<SamplePackageBank> banks =
        ProjectSamplePackage::localBanks(project, source, std::nullopt);
    ASSERT_EQ(banks.size(), 2u);
    // In key order: "1111…" before "5f0c…".
    EXPECT_EQ(banks[0].bankUUID, "11111111222243338444555555555554");
    // The path starts at the folder of the bank's own script. The file lies at Sub/Other/MS001.KMP
    // in the source folder, and Sub does not appear.
    EXPECT_EQ(banks[0].files.front().relativePath, "Other/MS001.KMP");
    EXPECT_EQ(banks[1].bankUUID, kHex);
    EXPECT_EQ(ProjectSamplePackage::localBanks(project, source, std::set<std::string>{kHex}).size(), 1u);
}

} // namespace
} // namespace tessaro
