/*
 * Runs the export from preparation to the finished folder against real files in a temporary
 * directory. A test sets up the project, stores it through request(), prepares a plan and then
 * writes it, often after changing a file or the plan in between. A refused write must give one
 * exact German sentence and leave no new path behind. Changes in the middle of an export are
 * produced by observers that fire while files are hashed or copied; they work through globals, and
 * each test resets the flag and puts the previous observer back.
 */
#include "Document/EmptySetTargetError.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportCoordinator.h"
#include "Project/ProjectExportError.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/CompactExportError.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/FullVolume.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "WholeSet/WholeSetExporter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::program;

// Every path below `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
    // Records names only, not contents, so a test may change the bytes of a file during a write
    // and still compare the trees. The iterator does not descend into linked folders.
    std::set<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        paths.insert(fs::relative(entry.path(), root).string());
    }
    return paths;
}

// Only the project's own Error is turned into a sentence; another exception passes through and
// fails the test. A run without an error returns "no error", which equals none of the expected
// sentences, so an unexpected success is noticed.
std::string sentenceOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error.description();
    }
    return "no error";
}

// Source "A" (with its load script) plays its programs 17/5 and 17/6 in slots 0 and 1 of the project's one
// set list; the target has program banks 17 and 18 and combi bank 7. One temporary folder holds "A/A.PCG",
// "target/Target.PCG", "project/project.json" and the folder "out" that exports go to.
class ProjectExportCoordinatorTest : public ::testing::Test {
protected:
    // The script is written before the source is added, since later tests change it and expect the
    // export to notice the difference.
    ProjectExportCoordinatorTest() : a(test::placementSource("A", {17}, {program(17, 5), program(17, 6)})) {
        test::SourceFolderFixture::writeText(run.folder / "A" / "A.KSC", "#KORG Script Version 1.0\r\n");
        source = run.addSource("A", a);
        run.addSlot(source, a, 0, 0);
        run.addSlot(source, a, 0, 1);
        run.writeTarget(test::soundBankFixture({17, 18}, {7}));
        // The parent of the destination has to exist beforehand: an export into a missing folder
        // is refused.
        fs::create_directories(run.folder / "out");
    }

    // Stores run.project as it stands at the call, so a test makes its changes to the project
    // first. Changes made afterwards do not reach the stored document.
    ProjectExportRequest request() { return test::exportRequest(run.store(test::programSlots({17}))); }

    // Expects `write` to fail with `sentence` and to leave the whole folder as it was.
    void expectRefused(const std::function<void()>& write, const std::string& sentence) {
        // Taken immediately before the write, so links, folders and files that a test added for
        // its case count as already present. A staging folder left behind would show up as an
        // extra path.
        const std::set<std::string> before = tree(run.folder.path());
        EXPECT_EQ(sentenceOf(write), sentence);
        EXPECT_EQ(tree(run.folder.path()), before);
    }

    // Holds the temporary folder, the project and the paths of its document and target; the tests
    // reach all files through it.
    test::PlacementRun run;
    PCGFixture a;
    SourceVersion source;
};

// The sentences are compared whole, because the user sees exactly this text.
const std::string kUnsafe =
    "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.";
const std::string kStale =
    "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.";
// Used when a source folder no longer matches what was recorded, even if each listed sample file
// is intact; the sentence after it is for a listed sample file that changed itself.
const std::string kSourceChanged = "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.";
const std::string kChangedFile = "Eine Sampledatei wurde seit der Vorbereitung verändert.";
const std::string kTargetChanged = "Die Ziel-PCG hat sich seit der Vorbereitung geändert.";

TEST_F(ProjectExportCoordinatorTest, PreparesThePlanWithTheSettingsTheExportedProjectStores) {
    // A source that no slot uses and that has no location. Preparation must succeed without its
    // file, and its metadata requirement is expected to stay open.
    SourceVersion unused = test::ProjectFixture::pcgSource(run.folder / "nowhere" / "Old.PCG");
    unused.pcgLocationHint.reset();
    run.project.sources.push_back(unused);
    ProjectExportRequest given = request();
    // Both lists are given in descending order: the GE targets come back sorted as 2048, 2050,
    // while the drum pattern targets keep the order 7, 3.
    given.geTargets = {2050, 2048};
    given.drumPatternTargets = {7, 3};

    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(given);
    ASSERT_TRUE(plan.pcgPlan.has_value());
    EXPECT_EQ(plan.karmaWaveformPolicy(), KarmaWaveformPolicy::preserve());
    EXPECT_EQ(plan.settings.baseSource, run.target);
    // The stored path is relative to the export folder and keeps the file name of the target; the
    // copy of the base is later found under the same path.
    EXPECT_EQ(plan.settings.basePCGRelativePath, "ExportBase/Target.PCG");
    EXPECT_EQ(plan.settings.availableAddresses, given.availableAddresses);
    EXPECT_EQ(plan.settings.geTargets, (std::vector<std::int64_t>{2048, 2050}));
    EXPECT_EQ(plan.settings.drumPatternTargets, (std::vector<std::int64_t>{7, 3}));
    EXPECT_TRUE(plan.settings.preserveBaseSetlistSettings);
    // The plan keeps the exact bytes of the document, because a write compares bytes and not just
    // the parsed project.
    EXPECT_EQ(plan.projectBytes, readWholeFile(run.document, 1 << 20));
    EXPECT_EQ(plan.stagingDirectory, given.stagingDirectory);
    EXPECT_EQ(plan.placement.placements.size(), 2u);
    EXPECT_TRUE(plan.samplePackages.empty());
    EXPECT_TRUE(plan.matchesProject(plan.savedProject));
    // A changed set list name is enough to make the project differ from the plan.
    KronosProject renamed = plan.savedProject;
    renamed.draftSetlists[0].name = "Anders";
    EXPECT_FALSE(plan.matchesProject(renamed));

    // Looked up with at(), so a requirement that is absent throws and fails the test instead of
    // reading as false.
    std::map<std::string, bool> verified;
    for (const ExportRequirement& requirement : plan.assessment.requirements) {
        verified[requirement.id] = requirement.verified;
    }
    EXPECT_EQ(verified.at("project/pcg/project"), true);
    EXPECT_EQ(verified.at(unused.id.toString() + "/source/metadata"), false);
    EXPECT_EQ(verified.at("project/setlistSettings/" + run.project.draftSetlists[0].id.toString()), true);
}

TEST_F(ProjectExportCoordinatorTest, AProjectWithoutSlotsGetsNoPCGPlanAndAnOpenPCGRequirement) {
    // Cleared before request(), so the stored document has no slots either.
    run.project.draftSetlists[0].slots.clear();
    ProjectExportRequest given = request();
    // The request asks for another policy to show that it is not echoed: without a PCG plan the
    // export plan reports preserve.
    given.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(given);
    EXPECT_FALSE(plan.pcgPlan.has_value());
    EXPECT_EQ(plan.karmaWaveformPolicy(), KarmaWaveformPolicy::preserve());
    const auto pcg =
        std::find_if(plan.assessment.requirements.begin(), plan.assessment.requirements.end(),
                     [](const ExportRequirement& found) { return found.id == "project/pcg/project"; });
    // Stops the test here if the requirement is absent, because the iterator is dereferenced next.
    ASSERT_NE(pcg, plan.assessment.requirements.end());
    EXPECT_FALSE(pcg->verified);
    EXPECT_EQ(pcg->detail, "PCG-Schreibplan gesperrt: Keine Slots im Projekt");

    // Preparation succeeds and explains the obstacle in the assessment; the refusal comes only
    // when the plan is written, even for a review package.
    expectRefused(
        [&] {
            ProjectExportCoordinator::write(plan, run.folder / "out" / "Export",
                                            ProjectExportMode::reviewPackage,
                                            WholeSetExporter::exportWriters());
        },
        "Auch der PCG-Anteil ist noch nicht vollständig schreibbar. Bitte zuerst die Zielbelegung "
        "korrigieren.");
}

TEST_F(ProjectExportCoordinatorTest, AnEmptyTargetProjectHasItsTargetCheckedAsAnEmptyBase) {
    // The fixture's target has program and combi banks of its own and is not accepted as an empty
    // base, so the error shows that the check for empty targets ran.
    run.project.emptyTarget = true;
    const ProjectExportRequest given = request();
    test::expectErrorCase<EmptySetTargetError>([&] { ProjectExportCoordinator::prepare(given); },
                                               EmptySetTargetError::Case::unsupportedTemplate);
}

// The project document rewritten once, with the same project in other bytes, when the first file is hashed.
fs::path gRewrittenDocument;
// The flag limits the change to the first chunk read. Without it every further read would append
// another newline.
std::atomic<bool> gRewritten{false};

// The observer is told nothing about the test, so the path comes from the global. A trailing
// newline is plain whitespace in JSON: the project parses the same while the bytes differ.
void rewriteDocumentOnce(const fs::path&, std::size_t) {
    if (!gRewritten.exchange(true)) {
        std::string text = test::fileText(gRewrittenDocument);
        text += "\n";
        test::writeFixtureFile(gRewrittenDocument,
                               ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
}

TEST_F(ProjectExportCoordinatorTest, ADocumentRewrittenDuringPreparationIsStaleEvenWithAnEqualProject) {
    // An omitted slot makes the export view inspect the other slot before planning starts, which hashes the
    // source: the document changes after preparation read it and before the planner reads it.
    run.project.exportReview = ExportReviewSettings{};
    // The second slot is the omitted one, so the first is the slot left to inspect.
    run.project.exportReview->omittedSlots = {run.project.draftSetlists[0].slots[1].id};
    const ProjectExportRequest given = request();
    // Path and flag are set before the observer is installed, since the next chunk read may
    // already use them.
    gRewrittenDocument = given.projectURL;
    gRewritten = false;
    const FileStager::ChunkReadObserver previous = FileStager::replaceChunkReadObserver(rewriteDocumentOnce);
    const std::optional<PCGProjectWriteError::Case> caught =
        test::caughtErrorCase<PCGProjectWriteError>([&] { ProjectExportCoordinator::prepare(given); });
    // Reached in spite of the expected error because caughtErrorCase returns it instead of letting
    // it pass. Left installed, the observer would act on later tests.
    FileStager::replaceChunkReadObserver(previous);
    // Proves that the document really was rewritten; without this a stale plan could have another
    // cause.
    EXPECT_TRUE(gRewritten.load());
    EXPECT_EQ(caught, PCGProjectWriteError::Case::stalePlan);
}

TEST_F(ProjectExportCoordinatorTest, RefusedWritesCreateNothing) {
    const ProjectExportRequest given = request();
    // One good plan serves all cases below. Each case changes a copy of it or a file on disk, so
    // each refusal can be traced to that one change.
    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(given);
    const fs::path out = run.folder / "out";
    const auto writer = [&](const ProjectExportPlan& written, const fs::path& destination,
                            ProjectExportMode mode = ProjectExportMode::reviewPackage) {
        // Destination and mode are copied because they are parameters that end with the outer
        // call. The plan is held by reference, so it has to outlive the returned function.
        return [&written, destination, mode] {
            ProjectExportCoordinator::write(written, destination, mode, WholeSetExporter::exportWriters());
        };
    };

    // One open sample bank is added to a plan that is otherwise writable, which blocks both modes
    // that promise a standalone set.
    ProjectExportPlan blocked = plan;
    blocked.assessment.requirements.push_back({"X/sampleBank/local", std::nullopt,
                                               ExportRequirementFamily::sampleBank, "local", false,
                                               "Bank fehlt"});
    expectRefused(
        writer(blocked, out / "Export", ProjectExportMode::completeSet),
        "Ein eigenständiges Set ist wegen offener Klangabhängigkeiten noch gesperrt. Der Bericht nennt "
        "die Hindernisse.");
    // The compact writer makes its own checks, the same sentence included.
    expectRefused(
        writer(blocked, out / "Export", ProjectExportMode::compactSet),
        "Ein eigenständiges Set ist wegen offener Klangabhängigkeiten noch gesperrt. Der Bericht nennt "
        "die Hindernisse.");

    ProjectExportPlan withoutPCG = plan;
    withoutPCG.pcgPlan.reset();
    expectRefused(writer(withoutPCG, out / "Export"),
                  "Auch der PCG-Anteil ist noch nicht vollständig schreibbar. Bitte zuerst die Zielbelegung "
                  "korrigieren.");

    // The reuse entry starts with a random ID that belongs to no placed resource, so the plan no
    // longer agrees with itself although no file has changed.
    ProjectExportPlan unplacedReuse = plan;
    unplacedReuse.placement.programReuse.push_back(
        {UUID::random(), plan.placement.placements[0].resourceID, "x"});
    expectRefused(writer(unplacedReuse, out / "Export"),
                  "Quell- oder Zielbytes passen nicht zum vorbereiteten PCG-Schreibplan.");

    // The link lies outside the project by name but leads into it, so "linked/Export" is only
    // recognised once the link is resolved.
    fs::create_directory_symlink(run.folder / "project", run.folder / "linked");
    // Covers the project folder itself, a folder inside it, the source folder, the target's folder
    // and the way through the link.
    for (const fs::path& inside :
         {run.folder / "project", run.folder / "project" / "Export", run.folder / "A" / "Export",
          run.folder / "target" / "Export", run.folder / "linked" / "Export"}) {
        SCOPED_TRACE(inside.string());
        expectRefused(writer(plan, inside), kUnsafe);
    }
    // Even an empty existing folder is refused: an export creates its destination and does not
    // fill one.
    fs::create_directory(out / "Taken");
    expectRefused(writer(plan, out / "Taken"), "Der Ausgabeordner existiert bereits.");
    // The hidden staging folder cannot be made there: the sentence names the folder the user chose.
    expectRefused(writer(plan, out / "Missing" / "Export"),
                  "Anlegen von „Export“ nicht möglich: Die Datei oder der Ordner existiert nicht.");

    // The document loses its last byte on disk while the full text stays in memory. It is written
    // back after the case, otherwise the following cases would stop at the same stale sentence.
    std::string document = test::fileText(run.document);
    test::writeFixtureFile(
        run.document, ByteView(reinterpret_cast<const std::uint8_t*>(document.data()), document.size() - 1));
    expectRefused(writer(plan, out / "Export"), kStale);
    test::writeFixtureFile(run.document,
                           ByteView(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));

    // Only the load script changes while the PCG stays the same, so the check of a source covers
    // more than its PCG. Writing the first text back makes the source match again.
    test::SourceFolderFixture::writeText(run.folder / "A" / "A.KSC", "#KORG Script Version 1.0\r\n#v2\r\n");
    expectRefused(writer(plan, out / "Export"), kSourceChanged);
    test::SourceFolderFixture::writeText(run.folder / "A" / "A.KSC", "#KORG Script Version 1.0\r\n");

    // A new file next to an unchanged Target.PCG also counts as a change of the target. Nothing is
    // put back because this is the last case.
    test::SourceFolderFixture::writeText(run.folder / "target" / "Target.KGE", "KORG");
    expectRefused(writer(plan, out / "Export"), kTargetChanged);
}

// A folder appears at `gAppearing` while the export is built, as if another program made it.
fs::path gAppearing;
// Makes the folder appear once; a second create would find it already there.
std::atomic<bool> gAppeared{false};

// Files are also hashed before the build starts. Waiting for a path inside the staging folder lets
// the first check of the destination pass, so the collision arises only during the build.
void createDestinationOnce(const fs::path& file, std::size_t) {
    if (file.string().find(".export.tmp") != std::string::npos && !gAppeared.exchange(true)) {
        fs::create_directory(gAppearing);
    }
}

TEST_F(ProjectExportCoordinatorTest, ADestinationAppearingWhileTheFolderIsBuiltIsNeverReplaced) {
    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(request());
    gAppearing = run.folder / "out" / "Export";
    gAppeared = false;
    const FileStager::ChunkReadObserver previous =
        FileStager::replaceChunkReadObserver(createDestinationOnce);
    // Not run through expectRefused, because the tree does change here: the foreign folder is new.
    const std::string sentence = sentenceOf([&] {
        ProjectExportCoordinator::write(plan, gAppearing, ProjectExportMode::reviewPackage,
                                        WholeSetExporter::exportWriters());
    });
    FileStager::replaceChunkReadObserver(previous);
    EXPECT_TRUE(gAppeared.load());
    EXPECT_EQ(sentence, "Der Ausgabeordner existiert bereits.");
    // The foreign folder is the only entry, so the staging folder was removed, and it is still
    // empty, so nothing was moved into it.
    EXPECT_EQ(test::folderEntries(run.folder / "out"), std::set<std::string>{"Export"});
    EXPECT_TRUE(fs::is_empty(gAppearing));

    // A failed write does not use up the plan: once the folder is gone, the same plan exports to
    // the same place.
    fs::remove(gAppearing);
    ProjectExportCoordinator::write(plan, gAppearing, ProjectExportMode::reviewPackage,
                                    WholeSetExporter::exportWriters());
    EXPECT_TRUE(fs::is_regular_file(gAppearing / "Candidate.PCG"));
    EXPECT_EQ(test::folderEntries(run.folder / "out"), std::set<std::string>{"Export"});
}

TEST_F(ProjectExportCoordinatorTest, AliasSampleFilesMustStayTheFilesThePlanRecorded) {
    // The plan is not const because the aliases are put into it by hand, taken from a separate
    // bank that is prepared just for this test.
    ProjectExportPlan plan = ProjectExportCoordinator::prepare(request());
    test::SourceBankFixture fixture;
    fixture.multisample(1, "Piano", {"A.KSF", "B.KSF"});
    const SourceVersion bankSource = fixture.writeSource(run.folder / "Bank");
    plan.sampleBankAliases =
        ProjectSamplePackage::prepare(test::projectWithSources({bankSource}), {bankSource.id}).banks;
    ASSERT_EQ(plan.sampleBankAliases.size(), 1u);
    // Untouched files pass, so the failures below come from the changes made to them.
    EXPECT_NO_THROW(ProjectExportCoordinator::verifyAliases(plan));

    // The listed path now leads to the same bytes through a link. Comparing contents alone would
    // accept that, but a recorded file must not turn into a link.
    const fs::path file = plan.sampleBankAliases[0].files.back().sourceURL;
    const fs::path keep = run.folder / "Bank" / "kept.KSF";
    fs::copy_file(file, keep);
    fs::remove(file);
    fs::create_symlink(keep, file);
    EXPECT_EQ(sentenceOf([&] { ProjectExportCoordinator::verifyAliases(plan); }), kChangedFile);
    // The write makes the same check and gives the same sentence, before anything appears in the
    // output folder.
    expectRefused(
        [&] {
            ProjectExportCoordinator::write(plan, run.folder / "out" / "Export",
                                            ProjectExportMode::reviewPackage,
                                            WholeSetExporter::exportWriters());
        },
        kChangedFile);

    // The link has to go first: writing through it would overwrite kept.KSF, which is needed below
    // to restore the file.
    fs::remove(file);
    test::SourceFolderFixture::writeText(file, "other bytes");
    EXPECT_EQ(sentenceOf([&] { ProjectExportCoordinator::verifyAliases(plan); }), kChangedFile);
    fs::remove(file);
    // A new file with the recorded bytes is accepted again, so it is the content that counts and
    // not the file having stayed untouched.
    fs::copy_file(keep, file);
    EXPECT_NO_THROW(ProjectExportCoordinator::verifyAliases(plan));
    // All listed files match here; the additional file in the bank's folder is what makes the
    // source count as changed.
    test::SourceFolderFixture::writeText(run.folder / "Bank" / "Live.KGE", "KORG");
    EXPECT_EQ(sentenceOf([&] { ProjectExportCoordinator::verifyAliases(plan); }), kSourceChanged);
}

// The target, changed once as if another program saved it: its last byte.
fs::path gChangedTarget;
// Shared by both observers below, so it has to be reset before each round.
std::atomic<bool> gTargetChanged{false};

// Changes the last byte and keeps the length, so a comparison of sizes would miss it.
void changeTargetOnce() {
    if (!gTargetChanged.exchange(true)) {
        test::changeOneByte(gChangedTarget, fs::file_size(gChangedTarget) - 1);
    }
}

// Fits the signature of the copy observer; the path it receives is not needed because the target
// is known from the global.
void changeTargetBeforeItsCopy(const fs::path&) {
    changeTargetOnce();
}

// The checksum list hashes "README.txt" after everything else was built and checked.
void changeTargetWhileTheChecksumsAreListed(const fs::path& file, std::size_t) {
    // Both conditions are needed: the name picks the late moment, and the staging path excludes a
    // README.txt elsewhere.
    if (file.filename() == "README.txt" && file.string().find(".export.tmp") != std::string::npos) {
        changeTargetOnce();
    }
}

// The target changes after its fingerprint was proven, once between that check and the copy into
// "ExportBase", once after the whole folder was built: either way no folder appears, and the sentence
// calls it the target.
TEST_F(ProjectExportCoordinatorTest, ATargetChangedWhileTheFolderIsBuiltStopsTheExport) {
    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(request());
    const fs::path destination = run.folder / "out" / "Export";
    // Kept in memory so that the target can be put back byte for byte; the same plan is then valid
    // again for the next round.
    const Bytes original = readWholeFile(run.targetPCG, std::size_t{64} << 20);
    gChangedTarget = run.targetPCG;

    gTargetChanged = false;
    const PortableProjectPackage::BaseCopyObserver previousCopy =
        PortableProjectPackage::replaceBaseCopyObserver(changeTargetBeforeItsCopy);
    // The target's own bytes change during this call, which the comparison of names allows; a new
    // path would still fail it.
    expectRefused(
        [&] {
            ProjectExportCoordinator::write(plan, destination, ProjectExportMode::reviewPackage,
                                            WholeSetExporter::exportWriters());
        },
        kTargetChanged);
    // Put back before the second round, so that only the read observer can change the target
    // there.
    PortableProjectPackage::replaceBaseCopyObserver(previousCopy);
    EXPECT_TRUE(gTargetChanged.load());

    // Both resets are needed: with the changed target the write would be refused at its first
    // check, and with the flag still set the observer would do nothing.
    test::writeFixtureFile(run.targetPCG, original);
    gTargetChanged = false;
    const FileStager::ChunkReadObserver previousRead =
        FileStager::replaceChunkReadObserver(changeTargetWhileTheChecksumsAreListed);
    expectRefused(
        [&] {
            ProjectExportCoordinator::write(plan, destination, ProjectExportMode::reviewPackage,
                                            WholeSetExporter::exportWriters());
        },
        kTargetChanged);
    FileStager::replaceChunkReadObserver(previousRead);
    EXPECT_TRUE(gTargetChanged.load());

    // Third round without an observer: the same plan succeeds, so the two refusals came from the
    // changed target. The base copy must equal the bytes kept at the start.
    test::writeFixtureFile(run.targetPCG, original);
    ProjectExportCoordinator::write(plan, destination, ProjectExportMode::reviewPackage,
                                    WholeSetExporter::exportWriters());
    EXPECT_EQ(readWholeFile(destination / "ExportBase" / "Target.PCG", std::size_t{64} << 20), original);
}

// The volume of the destination fills up at many points of the export, failing in each of the ways a
// full volume can: the sentence says so about the folder the user chose, nothing appears, and every
// input stays as it was.
TEST_F(ProjectExportCoordinatorTest, AFullVolumeAnywhereInTheExportIsReportedForTheDestination) {
    const ProjectExportPlan plan = ProjectExportCoordinator::prepare(request());
    const fs::path out = run.folder / "out";
    // Bytes a complete export writes, measured first so that the failure points can be spread over
    // its real length.
    std::uint64_t total = 0;
    {
        // A volume with the highest possible limit only counts. It lives in its own block, so it
        // is gone before the limited ones are created.
        const test::FullVolume unlimited(out, std::numeric_limits<std::uint64_t>::max(),
                                         test::FullVolume::Failure::noSpace);
        // Under the name the failing writes use: the documents name the folder, so its length counts.
        ProjectExportCoordinator::write(plan, out / "Export", ProjectExportMode::reviewPackage,
                                        WholeSetExporter::exportWriters());
        total = unlimited.written();
    }
    // Without this the following writes would be refused because the folder exists, and the volume
    // would not be reached.
    fs::remove_all(out / "Export");
    // Keeps the capacities below distinct and total - 1 from wrapping around: a total of 1001
    // gives 0, 200, 400, 600, 800 and 1000.
    ASSERT_GT(total, 1000u);
    // expectRefused compares names only, so the contents of everything outside "out" are kept here
    // and compared after the last run.
    const std::map<std::string, Bytes> inputs = test::folderContents(run.folder.path(), "out");

    for (const test::FullVolume::Failure failure :
         {test::FullVolume::Failure::noSpace, test::FullVolume::Failure::quotaExceeded,
          test::FullVolume::Failure::noProgress}) {
        // From a volume that takes nothing to one that lacks a single byte. With three kinds of
        // failure this makes eighteen runs, all expected to give the same sentence.
        for (const std::uint64_t capacity :
             {std::uint64_t{0}, total / 5, 2 * total / 5, 3 * total / 5, 4 * total / 5, total - 1}) {
            SCOPED_TRACE(std::string(test::failureName(failure)) + " after " + std::to_string(capacity));
            // A new volume for each run, so the count of written bytes starts again at zero.
            const test::FullVolume volume(out, capacity, failure);
            expectRefused(
                [&] {
                    ProjectExportCoordinator::write(plan, out / "Export", ProjectExportMode::reviewPackage,
                                                    WholeSetExporter::exportWriters());
                },
                "Schreiben von „Export“ nicht möglich: Auf dem Datenträger ist kein Platz mehr frei.");
            // Shows that the limit was really reached, so the refusal belongs to this capacity.
            EXPECT_TRUE(volume.filled());
        }
    }
    EXPECT_EQ(test::folderContents(run.folder.path(), "out"), inputs);
}

} // namespace
} // namespace tessaro
