/*
 * Drives project export from fixture PCG files to folders on disk. A helper object writes a source
 * and a target into its temporary folder, runExportExample turns them into a project and an
 * export, and the tests read the result back and compare it with the returned result and the
 * printed text. ExampleSources offers fixed files, while ChangedExampleFiles lets a test alter its
 * fixtures until input() writes them. An export that cannot go on shows itself either as a
 * `refusal` in the result or as a thrown Error, which exampleRefusal turns into text. One test
 * runs a child process and kills it to see what the next export clears away.
 */
#include "Export/PortableProjectPackage.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Error.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/InMemoryAppEnvironment.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tools/ExportExample/ExportExampleRun.h"
#include "WholeSet/WholeSetExporter.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::program;

// A source "Sources/Live.PCG" whose set list 0 plays its programs 17/5 and 17/6 in slots 0 and 1, and a
// target "Sets/Target.PCG" with program banks 17 and 18 and combi bank 7, each in a folder of its own.
// Program 17/5 may use a KARMA GE.
struct ExampleSources {
    // Must stay declared before `given`: members are initialised in declaration order, and the
    // constructor passes folder.path() to the call that fills `given`.
    test::TemporaryDirectory folder;
    example::ExportExampleInput given;

    // The GE is settled here, together with the source files; a later run can change the mode but
    // not the GE. The easy test passes 2050, the others keep the default 0.
    explicit ExampleSources(std::uint16_t ge = 0) : given(test::exampleSources(folder.path(), ge)) {}

    // Hands out a copy, so `given` keeps its values between runs and a test may go on changing
    // what it got, as the easy test does with `easy` and the kill test with `destination`.
    example::ExportExampleInput input(ProjectExportMode mode) const {
        example::ExportExampleInput input = given;
        input.mode = mode;
        return input;
    }

    // Runs the example in `mode`; the test fails when it does not write the folder.
    example::ExportExampleResult run(ProjectExportMode mode) {
        std::ostringstream out;
        example::ExportExampleResult result = example::runExportExample(input(mode), out);
        // An EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one. The failure is recorded but the caller goes on, so a
        // test that needs the written folder asserts on `refusal` again.
        EXPECT_FALSE(result.refusal) << out.str();
        printed = out.str();
        return result;
    }

    // Filled by run() only. A test that calls runExportExample itself keeps the output in its own
    // stream and finds this one empty.
    std::string printed; // by the last run

    // Every name in `parent` (the sources' folder when empty) that begins with "." and ends in ".export.tmp".
    std::set<std::string> stagingLeftovers(const fs::path& parent = {}) const {
        std::set<std::string> found;
        // An empty path stands for the default because a default argument cannot name the
        // non-static member `folder`.
        for (const std::string& name : test::folderEntries(parent.empty() ? folder.path() : parent)) {
            // Both ends have to match: ".a.export.tmp" counts, while "a.export.tmp", ".a" and the
            // finished "Export" do not.
            if (name.starts_with(".") && name.ends_with(".export.tmp")) {
                found.insert(name);
            }
        }
        return found;
    }
};

// Takes the top level only, so two objects with the same keys but other values or other nested
// keys give equal sets. Order plays no part, since a std::set sorts its entries.
std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

TEST(ProjectExportEndToEnd, AReviewPackageHoldsTheCandidateItsReportsAndTheResumableProject) {
    ExampleSources sources;
    const example::ExportExampleResult result = sources.run(ProjectExportMode::reviewPackage);
    // run() has already recorded a refusal as a failure; this ASSERT also ends the test before it
    // opens files that were not written.
    ASSERT_FALSE(result.refusal);
    const fs::path package = sources.folder / "Export";

    // An exception from read, validate or load needs no macro of its own: GoogleTest reports one
    // that leaves the test body as a failure.
    const PCGFile candidate = PCGChunkReader::read(package / "Candidate.PCG");
    PCGSetListReader::validate(candidate.root, candidate.data);
    const KronosProject snapshot = ProjectStore::load(package / "ProjectSnapshot.json");
    // This check and the one on the set list count are ASSERTs because the lines after them
    // dereference the optional and index element 0.
    ASSERT_TRUE(snapshot.exportSettings.has_value());
    EXPECT_EQ(snapshot.exportSettings->basePCGRelativePath, "ExportBase/Target.PCG");
    ASSERT_EQ(snapshot.draftSetlists.size(), 1u);
    EXPECT_TRUE(snapshot.draftSetlists[0].settings.has_value());
    EXPECT_NO_THROW(ProjectSetlistSettingsEditor::verifyExported(snapshot, package));
    EXPECT_NO_THROW(ProjectSoundEditor::verifyExported(snapshot, package));

    // The sources were built with GE 0 and the export carries no sample bank, so there is no KGE
    // file and the collection consists of its two header lines alone, each ended by a carriage
    // return and a line feed.
    EXPECT_FALSE(fs::exists(package / "Candidate.KGE"));
    EXPECT_EQ(test::fileText(package / "Samples" / "Collection.KSC"), "#KORG Script Version 1.0\r\n#v2\r\n");
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->mode, ProjectExportMode::reviewPackage);
    EXPECT_FALSE(result.report->instrumentReady);
    // The two objects are programs 17/5 and 17/6, and the two slots are places 0 and 1 of the set
    // list that plays them.
    EXPECT_EQ(result.report->objectCount, 2);
    EXPECT_EQ(result.report->slotCount, 2);
    EXPECT_EQ(result.report->sampleBankCount, 0);
    // The report and the returned result must carry the same assessment, so a caller who shows one
    // and a reader of the other see the same open points.
    EXPECT_EQ(result.report->assessment, result.assessment);

    const nlohmann::json plan = JSONCoding::decodeDocument(test::fileText(package / "VerificationPlan.json"));
    // The comparison is exact in both directions: a key added to the plan fails here just as a
    // dropped one does, so this list has to change together with the plan's format.
    EXPECT_EQ(keysOf(plan),
              (std::set<std::string>{"base", "geCopies", "karmaWaveformPolicy", "output", "patterns",
                                     "placements", "programReuse", "programUsageVersion", "project",
                                     "sampleBankRoutes", "sampleBanks", "sampleNamespaceVersion",
                                     "samplingRAMBanks", "secondary", "startSetlist"}));
    EXPECT_EQ(plan.at("base"), "ExportBase/Target.PCG");
    EXPECT_EQ(plan.at("startSetlist"), 0);
    EXPECT_EQ(plan.at("placements").size(), 2u);

    const std::string readme = test::fileText(package / "README.txt");
    EXPECT_TRUE(
        readme.starts_with("TESSARO – PRÜFPAKET\nStatus: Nicht als vollständiges Set freigegeben.\n\n"));
    // Slot lines give set list and slot with three digits each: set list 0, slot 1 appears as
    // 000/001.
    EXPECT_NE(readme.find("- 000/000: Slot 0\n- 000/001: Slot 1"), std::string::npos) << readme;
    EXPECT_TRUE(fs::is_regular_file(package / "Resume.json"));
    EXPECT_TRUE(fs::is_regular_file(package / "ExportBase" / "Target.PCG"));
    EXPECT_FALSE(fs::exists(package / "SourceObjects"));
    EXPECT_TRUE(result.checksumsMatchFolder);
    // The hidden staging folder stands beside its destination, and "Export" lies directly in the
    // sources' folder, so the default parent is the right place to look.
    EXPECT_TRUE(sources.stagingLeftovers().empty());
}

TEST(ProjectExportEndToEnd, WithOnlyTheInstrumentOpenACompleteSetIsWrittenToo) {
    ExampleSources sources;
    const example::ExportExampleResult result = sources.run(ProjectExportMode::completeSet);
    ASSERT_FALSE(result.refusal);
    // Two lists are told apart here. No software blocker may be open, while blockers() still holds
    // the one proof that needs the instrument. That proof does not stop the write; it only keeps
    // `instrumentReady` false in the report.
    EXPECT_TRUE(result.assessment.softwareBlockers().empty()) << sources.printed;
    // An ASSERT on the exact count, because the next line reads element 0.
    ASSERT_EQ(result.assessment.blockers().size(), 1u);
    EXPECT_EQ(result.assessment.blockers()[0].id, "project/instrument/KRONOS-X-OS3.2.1");
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->mode, ProjectExportMode::completeSet);
    EXPECT_FALSE(result.report->instrumentReady);
    EXPECT_TRUE(test::fileText(sources.folder / "Export" / "README.txt")
                    .starts_with("TESSARO – SOFTWARESEITIG VORBEREITETES ZIELSET\n"));
    EXPECT_TRUE(result.checksumsMatchFolder);
    EXPECT_NE(sources.printed.find("Offene Voraussetzungen: 1\n  [instrument] KRONOS-X-OS3.2.1"),
              std::string::npos)
        << sources.printed;
}

TEST(ProjectExportEndToEnd, AnEasyRunSwitchesAMissingUserGEOffAndWritesThePackage) {
    // The GE belongs to program 17/5. The easy run is expected to name LP17:005 under KARMA and GE
    // in its output and to keep the change as one sound edit in the stored project.
    ExampleSources sources(2050);
    example::ExportExampleInput input = sources.input(ProjectExportMode::reviewPackage);
    // run() takes nothing but a mode, so this test calls runExportExample itself with the changed
    // copy.
    input.easy = true;
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(input, out);
    const std::string printed = out.str();
    ASSERT_FALSE(result.refusal) << printed;
    ASSERT_TRUE(result.easy.has_value());
    EXPECT_TRUE(result.easy->ready);
    EXPECT_NE(printed.find("\nEXs · \nKARMA · GE · LP17:005\nbereit\nPlatzierungen: 2, Slots 2\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(result.assessment.softwareBlockers().empty()) << printed;
    EXPECT_NE(printed.find("Objekte 2, Slots 2, Samplebanken 0, Dateien 10\n"), std::string::npos) << printed;
    // Loaded from disk and not taken from the result: the edit must have reached the saved
    // project, and the exported folder has to agree with that saved state.
    const KronosProject stored = ProjectStore::load(result.projectURL);
    ASSERT_EQ(stored.soundEdits.size(), 1U);
    EXPECT_NO_THROW(ProjectSoundEditor::verifyExported(stored, sources.folder / "Export"));
    // Looks beside the project file, where no entry beginning with ".easy-" may remain once the
    // run is over.
    for (const std::string& name : test::folderEntries(result.projectURL.parent_path())) {
        EXPECT_FALSE(name.starts_with(".easy-")) << name;
    }
}

TEST(ProjectExportEndToEnd, AnExportedFolderVerifiesAndReopensAsANewProject) {
    for (const ProjectExportMode mode : {ProjectExportMode::reviewPackage, ProjectExportMode::completeSet}) {
        SCOPED_TRACE(toString(mode));
        ExampleSources sources;
        sources.run(mode);
        const fs::path package = sources.folder / "Export";
        // verify() also returns the package's project, which serves as the expected side of the
        // comparisons after the reopening.
        const KronosProject verified = PortableProjectPackage::verify(package);

        std::ostringstream out;
        const example::ReopenExampleResult reopened =
            example::runReopenExample(package, sources.folder / "Reopened", out);
        // canonical() resolves symbolic links. The reopened project reports its path in resolved
        // form, so a comparison with the plain temporary path would fail wherever that path leads
        // through a link.
        EXPECT_EQ(reopened.projectURL, fs::canonical(sources.folder.path()) / "Reopened" / "project.json");
        ASSERT_EQ(reopened.project.sources.size(), 1u);
        // The source keeps its id in the new project. The id also names the source's folder below
        // "Sources", which is why the expected output can be put together from it.
        EXPECT_EQ(reopened.project.sources[0].id, verified.sources[0].id);
        EXPECT_EQ(reopened.project.draftSetlists, verified.draftSetlists);
        const std::string id = verified.sources[0].id.toString();
        // The output is compared as a whole, so wording, order and line ends are all fixed: six
        // lines for one source, one set list with 2 slots and the export base.
        EXPECT_EQ(out.str(), "Neues Projekt: " + reopened.projectURL.string() + "\nQuellen: 1\n  " + id +
                                 ": Sources/" + id + "/files/Live.PCG\nSetlisten: 1\n  " +
                                 verified.draftSetlists[0].name +
                                 ": 2 Slots\nExportbasis: ExportBase/Target.PCG\n");
        EXPECT_TRUE(fs::is_regular_file(sources.folder / "Reopened" / "ExportBase" / "Target.PCG"));
    }
}

// The folder is built under a hidden name and then renamed: no document may keep a path into the vanished
// hidden folder; the snapshot's location hints name the files where the user finds them.
TEST(ProjectExportEndToEnd, TheWrittenDocumentsNameTheFolderTheUserChoseNeverTheStagingFolder) {
    ExampleSources sources;
    sources.run(ProjectExportMode::reviewPackage);
    // The hints are compared as plain strings further down, so the expected paths must be in
    // resolved form too.
    const fs::path package = fs::canonical(sources.folder / "Export");
    // Searches the bytes of each regular file at any depth, so a staging path would be found in a
    // binary file as well as in a document.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(package)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(test::fileText(entry.path()).find(".export.tmp"), std::string::npos) << entry.path();
        }
    }

    // Decoded as plain JSON instead of through ProjectStore::load: loading derives the hints anew
    // from the relative paths and would hide a wrong stored value.
    const nlohmann::json stored =
        JSONCoding::decodeDocument(test::fileText(package / "ProjectSnapshot.json"));
    ASSERT_EQ(stored.at("sources").size(), 1u);
    const nlohmann::json& source = stored.at("sources")[0];
    const std::string id = source.at("id").get<std::string>();
    EXPECT_EQ(source.at("pcgLocationHint"), (package / "Sources" / id / "files" / "Live.PCG").string());
    EXPECT_EQ(source.at("locationHint"), (package / "Sources" / id / "files").string());
    const nlohmann::json& base = stored.at("exportSettings").at("baseSource");
    EXPECT_EQ(base.at("pcgLocationHint"), (package / "ExportBase" / "Target.PCG").string());
    EXPECT_EQ(base.at("locationHint"), (package / "ExportBase").string());
    // Loading derives the same places from the relative paths.
    const KronosProject loaded = ProjectStore::load(package / "ProjectSnapshot.json");
    EXPECT_EQ(loaded.sources[0].pcgLocationHint, source.at("pcgLocationHint").get<std::string>());
    EXPECT_EQ(loaded.exportSettings->baseSource.pcgLocationHint,
              base.at("pcgLocationHint").get<std::string>());
}

// Whether `package` holds exactly the files its "Checksums.json" lists, with their digests.
bool isCompletePackage(const fs::path& package) {
    // Without the checksum document the package counts as incomplete; returning here also keeps
    // the read below from being tried on a file that is not there.
    if (!fs::is_regular_file(package / ExportFileChecksum::kDocumentName)) {
        return false;
    }
    std::vector<ExportFileChecksum> found = ExportFileChecksum::inventory(package);
    // The checksum document cannot list its own digest, because writing the digest would change
    // the file. The inventory does find the document, so its entry is taken out before the
    // comparison. Vectors compare in order, so both lists must also be sorted alike.
    std::erase_if(found, [](const ExportFileChecksum& entry) {
        return entry.path == ExportFileChecksum::kDocumentName;
    });
    return found ==
           ExportFileChecksum::decodeDocument(test::fileText(package / ExportFileChecksum::kDocumentName));
}

// A worker prepares the example's export once and writes it again and again into one folder; it is
// killed ten times at random moments, most of them inside a write. Every kill may leave its hidden
// staging folder; the next write into the folder, the next worker's or the final one, clears it.
TEST(ProjectExportEndToEnd, KilledExportsLeaveNoStagingFolderBehindTheNextExport) {
    ExampleSources sources;
    const fs::path parent = sources.folder / "Exports";
    fs::create_directories(parent);
    fs::create_directories(sources.folder / "Work");
    // The child gets the source, the target, a work folder and the folder its exports go into.
    // "Work" stands apart from "Exports", so the scans of `parent` meet nothing but exports.
    const std::vector<std::string> arguments{"export", (sources.folder / "Sources" / "Live.PCG").string(),
                                             (sources.folder / "Sets" / "Target.PCG").string(),
                                             (sources.folder / "Work").string(), parent.string()};

    // One undisturbed stretch tells how long an export takes on this machine.
    const auto calibration = std::chrono::milliseconds(500);
    const test::KilledChildReport warmUp = test::runAndKill(
        TESSARO_CRASH_CHILD, arguments, std::chrono::duration_cast<std::chrono::microseconds>(calibration));
    // The estimate is the stretch divided by the exports that ended in it: 10 within 500 ms give
    // 50000 microseconds each. The max() keeps the division defined when none ended; the estimate
    // is then the whole 500000 microseconds.
    const long exportTime = std::chrono::duration_cast<std::chrono::microseconds>(calibration).count() /
                            std::max(1, warmUp.endedCount);

    // A fixed seed gives the generator the same sequence in each run. The moments still differ,
    // because the delays are scaled by the measured export time.
    std::mt19937 random(20261215);
    std::size_t leftBehind = 0;
    for (int kill = 0; kill < 10; ++kill) {
        // The range spans two export times, so a kill may fall early or late in an export or close
        // to the change from one to the next. With an estimate of 50000 the delay lies between 0
        // and 100000 microseconds.
        std::uniform_int_distribution<long> delay(0, 2 * exportTime);
        const test::KilledChildReport said =
            test::runAndKill(TESSARO_CRASH_CHILD, arguments, std::chrono::microseconds(delay(random)));
        // A worker that had begun no export would have cleared nothing, and the count below would
        // then tell of its predecessor's kill instead of its own.
        ASSERT_TRUE(said.lastBegun) << "kill " << kill;
        // Each worker's first export cleared what the worker before it left: at most the last one's.
        const std::size_t leftovers = sources.stagingLeftovers(parent).size();
        EXPECT_LE(leftovers, 1u) << "kill " << kill;
        leftBehind += leftovers;
    }
    // Keeps the test from passing emptily: had each kill fallen between two exports, there would
    // have been nothing to clear and the checks above would prove nothing.
    EXPECT_GT(leftBehind, 0u) << "no kill landed inside an export";

    example::ExportExampleInput input = sources.input(ProjectExportMode::reviewPackage);
    // Another name in the same parent, so the final export has to clear a staging folder that was
    // left by an export to a different destination.
    input.destination = parent / "Final";
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(input, out);
    ASSERT_FALSE(result.refusal) << out.str();
    EXPECT_TRUE(result.checksumsMatchFolder);
    EXPECT_TRUE(sources.stagingLeftovers(parent).empty());
    for (const std::string& name : test::folderEntries(parent)) {
        // The finished folders of killed workers are checked as well. A folder gets its visible
        // name only by the rename at the end, so each visible one must be complete, whenever the
        // kill came.
        EXPECT_TRUE(name == "Final" || name.starts_with("Export-")) << name;
        EXPECT_TRUE(isCompletePackage(parent / name)) << name;
    }
}

// What the example program is given: a source "Sources/Live.PCG" whose set list 0 plays programs 17/5 and
// 17/6 in slots 0 and 1, and a target "Sets/Target.PCG", each changed by the test before it is written.
struct ChangedExampleFiles {
    test::TemporaryDirectory folder;
    test::PCGFixture source = test::placementSource("L", {17}, {test::program(17, 5), test::program(17, 6)});
    test::PCGFixture target = test::soundBankFixture({17, 18}, {7});

    // Writes both fixtures at once, so changes to `source` and `target` belong before this call. A
    // later change reaches the disk only when the fixture is written again, which the test of the
    // replaced target does on purpose.
    example::ExportExampleInput input() {
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Sets");
        example::ExportExampleInput input;
        input.sourcePCG = source.write(folder / "Sources", "Live.PCG");
        input.setlists = {0};
        input.targetPCG = target.write(folder / "Sets", "Target.PCG");
        // Releases 128 program places for the two programs of the source, so room is never the
        // obstacle unless a test narrows this range.
        input.releasedPrograms = "U-A:0-127";
        input.projectFolder = folder / "Project";
        input.destination = folder / "Export";
        return input;
    }
};

// The sentence of the tessaro::Error the example throws; empty when it throws none.
std::string exampleRefusal(const std::function<void()>& run) {
    // Only Error becomes text; another exception passes through and fails the test. As the callers
    // compare with a full sentence, a run that throws nothing gives an empty string and fails too.
    try {
        run();
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

TEST(ExportExampleMessages, ADamagedSourceOrTargetIsNamedWithWhatIsWrong) {
    ChangedExampleFiles damagedSource;
    damagedSource.source.corruptChecksum("PBK1");
    std::ostringstream out;
    // A damaged file is reported by a thrown Error and not by `refusal`, so the call goes through
    // exampleRefusal. The sentence is compared in full, file name included.
    EXPECT_EQ(exampleRefusal([&] { example::runExportExample(damagedSource.input(), out); }),
              "„Live.PCG“ ist beschädigt: Die Prüfsumme des Blocks „PBK1“ stimmt nicht.");

    ChangedExampleFiles damagedTarget;
    // The damage sits in set list 4, while the source's slots go to set list 0: the target is
    // checked beyond the places the export changes.
    damagedTarget.target.setSlotControl(4, 9, test::FixtureSlotControl{.kind = 3}.bytes());
    EXPECT_EQ(exampleRefusal([&] { example::runExportExample(damagedTarget.input(), out); }),
              "„Target.PCG“ ist beschädigt: Setlist 004, Slot 009 hat ungültige Einstellungen.");
    EXPECT_FALSE(fs::exists(damagedTarget.folder / "Export"));
}

TEST(ExportExampleMessages, ASongSlotBlocksThePlanAndIsListedWhereItStands) {
    ChangedExampleFiles files;
    // Kind 2 makes the slot a song slot. Slot 2 is the first place after the two programs, so the
    // source is otherwise the usual one.
    files.source.setSlotName(0, 2, "Song").setSlotControl(0, 2, test::FixtureSlotControl{.kind = 2}.bytes());
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(files.input(), out);

    // A blocked plan comes back as a result with a refusal and a filled assessment, not as an
    // exception. That is why the same sentence can be checked both in the output and in the
    // requirement.
    EXPECT_TRUE(result.refusal);
    EXPECT_FALSE(fs::exists(files.folder / "Export"));
    const std::string blocked =
        "PCG-Schreibplan gesperrt: Slot-Verweise unvollständig; Song-Slots lassen sich nicht exportieren – "
        "„Song-Slots leeren“ macht ihre Plätze frei. Betroffene Slots: Set List 000, Slot 002.";
    EXPECT_NE(out.str().find("  [pcg] project: " + blocked + "\n"), std::string::npos) << out.str();
    const auto pcg = std::find_if(
        result.assessment.requirements.begin(), result.assessment.requirements.end(),
        [](const ExportRequirement& requirement) { return requirement.id == "project/pcg/project"; });
    // Ends the test when the requirement is not listed, because the iterator is dereferenced next.
    ASSERT_NE(pcg, result.assessment.requirements.end());
    EXPECT_FALSE(pcg->verified);
    EXPECT_EQ(pcg->detail, blocked);
}

// The places a project's set list leaves free are free in the set list it becomes: a slot the target's set
// list held there gives way, so a working set taken from the written set has the project's free places.
TEST(ProjectExportEndToEnd, FreePlacesRoundTripAsFreePlaces) {
    ChangedExampleFiles files;
    // Two kinds of occupied place in the target: slot 4 has a name and plays something, slot 9
    // holds nothing but a comment. Neither may turn up as a slot in the working set read back,
    // which leaves positions 0 and 1.
    files.target.setSlotName(0, 4, "Old")
        .setSlotControl(0, 4, test::FixtureSlotControl{.kind = 1, .bankID = 17}.bytes());
    files.target.setSlotComment(0, 9, "kept note");
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(files.input(), out);
    ASSERT_FALSE(result.refusal) << out.str();
    const std::vector<PositionedSlot> exported =
        ProjectStore::load(result.projectURL).draftSetlists.front().positionedSlots();

    const fs::path reopened =
        PCGWorkingSetImport::create(files.folder / "Export" / "Candidate.PCG", {0}, files.folder / "Reopened",
                                    true, WholeSetExporter::exportWriters().exportFolders);
    const std::vector<PositionedSlot> back =
        ProjectStore::load(reopened).draftSetlists.front().positionedSlots();
    // Position and name are compared as pairs, so a slot that kept its name but moved to another
    // place fails. The rest of a slot's content plays no part here.
    std::vector<std::pair<std::int64_t, std::string>> before, after;
    for (const PositionedSlot& slot : exported) {
        before.emplace_back(slot.position, slot.slot.name);
    }
    for (const PositionedSlot& slot : back) {
        after.emplace_back(slot.position, slot.slot.name);
    }
    EXPECT_EQ(after, before);
    // Two empty lists would be equal as well; the count makes sure that both programs came
    // through.
    EXPECT_EQ(after.size(), 2u);
}

// The song's one solution, taken as the export tasks offer it or by the easy export on its own: the set
// is written, and the song's place is a free place of the written set list.
TEST(ExportExampleMessages, ASongSlotSetListExportsAfterItsSolutionOrInEasyMode) {
    for (const bool easy : {false, true}) {
        ChangedExampleFiles files;
        files.source.setSlotName(0, 2, "Song")
            .setSlotControl(0, 2, test::FixtureSlotControl{.kind = 2}.bytes());
        example::ExportExampleInput input = files.input();
        // Each pass switches on just one of the two ways: the first asks for the song slots to be
        // cleared, the second leaves the choice to the easy export.
        input.clearSongSlots = !easy;
        input.easy = easy;
        std::ostringstream out;
        const example::ExportExampleResult result = example::runExportExample(input, out);
        ASSERT_FALSE(result.refusal) << out.str();
        // In the easy pass the caller did not ask for the solution, so the output has to name what
        // was done.
        if (easy) {
            EXPECT_NE(out.str().find("Song-Slots leeren"), std::string::npos) << out.str();
        }
        const PCGFile written = PCGChunkReader::read(files.folder / "Export" / "Candidate.PCG");
        const PCGSlotSummary place = PCGSetListReader::read(written.root, written.data).at(2);
        // A free place is still read as a slot: position 2 exists, with an empty name and a
        // reference, here to bank 6. The song's name must not remain on it.
        EXPECT_TRUE(place.name.empty());
        EXPECT_EQ(place.reference->bankID, 6);
    }
}

// getline drops the line feed and adds no empty line after a final one, but it keeps empty lines
// in between: "a\n\nb\n" gives "a", "" and "b". The comparison of two read-me files by index
// relies on those empty lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Written while English is chosen, the read-me speaks English line by line, while the documents that
// programs read back keep their keys, names and stored values exactly.
TEST(ProjectExportEndToEnd, ACompactSetIsDeliveredToTheInstrumentWithItsReportsInTheProject) {
    ExampleSources sources;
    const example::ExportExampleResult result = sources.run(ProjectExportMode::compactSet);
    const fs::path delivered = sources.folder / "Export";

    std::set<std::string> extensions;
    // Collecting the extensions of the delivered files shows that no text or JSON document went
    // along: just the PCG and KSC files are left for the instrument.
    for (const ExportFileChecksum& file : result.delivered) {
        extensions.insert(fs::path(file.path).extension().string());
    }
    EXPECT_EQ(extensions, (std::set<std::string>{".PCG", ".KSC"}));
    // The collection is the reference text; the two KSC files at the top of the folder must match
    // it byte for byte.
    const std::string collection = test::fileText(delivered / "Samples" / "Collection.KSC");
    EXPECT_EQ(test::fileText(delivered / "Export.KSC"), collection);
    EXPECT_EQ(test::fileText(delivered / "Export_UserBank.KSC"), collection);

    // The compact mode keeps its reports apart from the delivered folder. The result names their
    // place in an optional, which is dereferenced next.
    ASSERT_TRUE(result.reportsFolder);
    const fs::path& reports = *result.reportsFolder;
    const std::vector<std::string> archived = ExportFileChecksum::inventoryPaths(reports);
    for (const char* name :
         {"CompactMappings.json", "README.txt", "Pruefplan.md", "Checksums.json", "InstrumentFiles.json"}) {
        EXPECT_NE(std::find(archived.begin(), archived.end(), name), archived.end()) << name;
    }
    EXPECT_TRUE(test::fileText(reports / "README.txt").starts_with("TESSARO – KOMPAKTES INSTRUMENTPAKET\n"));
    // The recorded list is compared with a fresh inventory of the folder, so a file added, removed
    // or altered after the list was made would show.
    EXPECT_EQ(result.instrumentFiles, ExportFileChecksum::inventory(delivered));
    EXPECT_NE(sources.printed.find("InstrumentFiles.json stimmt mit dem gelieferten Ordner überein"),
              std::string::npos)
        << sources.printed;
    // The exact set of names also proves that neither a folder of reports nor a staging folder
    // stands beside the export.
    std::set<std::string> besideTheExport = test::folderEntries(sources.folder.path());
    EXPECT_EQ(besideTheExport, (std::set<std::string>{"Export", "Project", "Sets", "Sources"}));
}

// A review package written in another language has its "README.txt" in that language, line by line apart
// from the slot lines, while its JSON documents and files stay those of the German export.
TEST(ProjectExportEndToEnd, AReviewPackageWrittenInEnglishOrFrenchHasItsReadMeInThatLanguageAndUnchangedDocuments) {
    ExampleSources german;
    german.run(ProjectExportMode::reviewPackage);
    const std::vector<std::string> germanLines =
        linesOf(test::fileText(german.folder / "Export" / "README.txt"));
    const auto report = [](const ExampleSources& sources) {
        return JSONCoding::decodeDocument(test::fileText(sources.folder / "Export" / "ExportReport.json"));
    };
    // Requirement texts are stored values: a later check compares them with a fresh assessment.
    const auto details = [&report](const ExampleSources& sources) {
        std::vector<std::string> texts;
        const nlohmann::json document = report(sources);
        for (const nlohmann::json& requirement : document.at("assessment").at("requirements")) {
            texts.push_back(requirement.at("detail").get<std::string>());
        }
        return texts;
    };
    const auto planKeys = [](const ExampleSources& sources) {
        return keysOf(
            JSONCoding::decodeDocument(test::fileText(sources.folder / "Export" / "VerificationPlan.json")));
    };

    // The French opening has a narrow no-break space, U+202F, before the colon, as French
    // typesetting uses it; an ordinary space there would not match.
    const struct {
        const char* code;
        std::string start;
        std::string middle;
        std::string end;
    } cases[] = {
        {"en",
         "TESSARO – REVIEW PACKAGE\nStatus: Not approved as a complete set.\n\n"
         "Candidate.PCG contains the structurally checked Program, Combi and Slot copies.\n",
         "\nCHANGED TARGET SLOTS\n- 000/000: Slot 0\n- 000/001: Slot 1\n",
         "OPEN REQUIREMENTS\n- [instrument] KRONOS-X-OS3.2.1: Proof of loading, sound and streaming on the "
         "target instrument is pending"},
        {"fr", "TESSARO – PAQUET DE VÉRIFICATION\nStatut\u202f: non validé en tant que set complet.\n",
         "\nSLOTS CIBLES MODIFIÉS\n- 000/000: Slot 0\n- 000/001: Slot 1\n", ""},
    };
    for (const auto& language : cases) {
        SCOPED_TRACE(language.code);
        ExampleSources translated;
        {
            // The chosen language is in force for the export alone; the block ends before the
            // files are read back and compared. The second argument still names de-DE, so it is
            // the stored code that has to decide.
            const test::ScopedAppEnvironment chosen({{"app.language.v1", language.code}}, {"de-DE"});
            translated.run(ProjectExportMode::reviewPackage);
        }
        const std::string readme = test::fileText(translated.folder / "Export" / "README.txt");
        EXPECT_TRUE(readme.starts_with(language.start)) << readme;
        EXPECT_NE(readme.find(language.middle), std::string::npos) << readme;
        EXPECT_TRUE(readme.ends_with(language.end)) << readme;
        const std::vector<std::string> lines = linesOf(readme);
        // The loop below uses one index for both texts, so it may only run when they have the same
        // number of lines.
        ASSERT_EQ(lines.size(), germanLines.size());
        for (std::size_t index = 0; index < germanLines.size(); ++index) {
            const bool data = germanLines[index].starts_with("- 000/") || germanLines[index].empty();
            // Works in both directions: slot lines and empty lines must be equal, and each other
            // line must differ. "- 000/000: Slot 0" has to stay as it is, while a sentence left in
            // German fails. A new read-me line that reads the same in both languages would fail as
            // well.
            EXPECT_EQ(lines[index] == germanLines[index], data) << germanLines[index];
        }
        EXPECT_EQ(keysOf(report(translated)), keysOf(report(german)));
        EXPECT_EQ(details(translated), details(german));
        // Without this, the equality above would also hold for two empty lists.
        EXPECT_FALSE(details(translated).empty());
        EXPECT_EQ(planKeys(translated), planKeys(german));
        EXPECT_EQ(test::folderEntries(translated.folder / "Export"), test::folderEntries(german.folder / "Export"));
    }
}


// A preparation that fails takes the project it was given back out: the same command then runs again
// instead of finding the folder taken.
TEST(ExportExampleMessages, APreparationThatFailsLeavesNoProjectBehind) {
    ChangedExampleFiles files;
    example::ExportExampleInput input = files.input();
    // One released place for two programs: the import succeeds and the planning then fails for
    // lack of room, after the project folder has been created.
    input.releasedPrograms = "U-A:0";
    std::ostringstream out;
    EXPECT_EQ(
        exampleRefusal([&] { example::runExportExample(input, out); }),
        "Zu wenige kompatible Programplätze freigegeben. Bitte HD-1-/EXi-Banktypen und Platzbedarf prüfen.");
    EXPECT_FALSE(fs::exists(input.projectFolder));
    // Places 0 and 1 are exactly the two that are needed. Nothing else in the input changes, so
    // the second run works with the same project folder and would stumble over one left behind.
    input.releasedPrograms = "U-A:0-1";
    EXPECT_FALSE(example::runExportExample(input, out).refusal) << out.str();
}

// The target set replaced by another one after it was chosen is the changed target wherever the export
// notices it, in the planning or in the write, whether the target is one of the project's sources (as
// the window picks it) or not: never "the source".
TEST(ExportExampleMessages, AReplacedTargetIsTheChangedTargetNeverTheSource) {
    const std::string changedTarget = "Die Ziel-PCG hat sich seit der Vorbereitung geändert.";
    const auto replaceTarget = [](ChangedExampleFiles& files, const example::ExportExampleInput& input) {
        // Changes one program name and writes over the same path. The target stays a readable PCG
        // file at the expected place, and only its content tells it from the chosen one.
        files.target.setProgramName(18, 0, "Replaced");
        files.target.write(input.targetPCG.parent_path(), input.targetPCG.filename().string());
    };
    for (const bool targetIsSource : {false, true}) {
        SCOPED_TRACE(targetIsSource ? "the target is a source" : "the target is no source");
        // The export request of the imported project.
        const auto prepared = [&](const example::ExportExampleInput& input) {
            const std::pair<fs::path, ProjectExportRequest> imported = example::importExample(input);
            if (targetIsSource) {
                const KronosProject stored = ProjectStore::load(imported.first);
                // `stored` stays untouched because replace() takes the earlier state beside the
                // new one; only the copy receives the target as a further source. This has to be
                // done before prepare(), so that the planning already sees the target among the
                // sources.
                KronosProject project = stored;
                project.sources.push_back(imported.second.target);
                ProjectRepository::replace(project, imported.first, stored);
            }
            return imported.second;
        };
        {
            // First moment: the file is replaced before prepare(), so the planning has to notice
            // it.
            ChangedExampleFiles files;
            example::ExportExampleInput input = files.input();
            const ProjectExportRequest request = prepared(input);
            replaceTarget(files, input);
            EXPECT_EQ(exampleRefusal([&] { ProjectExportCoordinator::prepare(request); }), changedTarget);
        }
        for (const ProjectExportMode mode : {ProjectExportMode::reviewPackage, ProjectExportMode::completeSet,
                                             ProjectExportMode::compactSet}) {
            SCOPED_TRACE(toString(mode));
            ChangedExampleFiles files;
            example::ExportExampleInput input = files.input();
            // Second moment: the plan is made from the intact target and the file is replaced
            // afterwards, so the write has to notice it, in each of the three modes and before the
            // destination appears.
            const ProjectExportPlan plan = ProjectExportCoordinator::prepare(prepared(input));
            replaceTarget(files, input);
            EXPECT_EQ(exampleRefusal([&] {
                          ProjectExportCoordinator::write(plan, input.destination, mode,
                                                          WholeSetExporter::exportWriters());
                      }),
                      changedTarget);
            EXPECT_FALSE(fs::exists(input.destination));
        }
    }
}

// A destination the user cannot have meant names what stands in the way: a file where the new folder
// should go, or a file where one of its parent folders should be.
TEST(ExportExampleMessages, AFileInTheWayOfTheDestinationIsNamed) {
    for (const ProjectExportMode mode : {ProjectExportMode::reviewPackage, ProjectExportMode::compactSet}) {
        SCOPED_TRACE(toString(mode));
        ChangedExampleFiles files;
        example::ExportExampleInput input = files.input();
        input.mode = mode;
        test::writeFixtureFile(files.folder / "Notes", "notes");
        input.destination = files.folder / "Notes";
        std::ostringstream out;
        // An optional without a value is unequal to any string, so a run that went through instead
        // of refusing fails here too.
        EXPECT_EQ(example::runExportExample(input, out).refusal,
                  fmt::format("An der Stelle des Ausgabeordners liegt bereits die Datei „{}“. Bitte einen "
                              "anderen Namen wählen.",
                              (files.folder / "Notes").string()));

        // The second run gets a project folder of its own, since the first run has already used
        // the other one.
        input.projectFolder = files.folder / "Project 2";
        // Now the file is the parent of the destination and not the destination itself, which
        // calls for the other sentence; that sentence still names the file and not the folder
        // asked for.
        input.destination = files.folder / "Notes" / "Live Set";
        EXPECT_EQ(example::runExportExample(input, out).refusal,
                  fmt::format("„{}“ ist eine Datei und kein Ordner; darin kann kein Ausgabeordner angelegt "
                              "werden.",
                              (files.folder / "Notes").string()));
        // Both refusals must leave the user's file as it was.
        EXPECT_EQ(test::fileText(files.folder / "Notes"), "notes");
    }
}

// A wave sequence a sound plays whose record is all zero names no sample bank the export could move: the
// blocker says which wave sequence of which file, as the instrument numbers it.
TEST(ExportExampleMessages, AnUnreadableWaveSequenceASoundPlaysIsNamedByItsPlaceAndFile) {
    ChangedExampleFiles files;
    files.source.addWaveSequenceBank(1);
    // Slot 1 plays program 17/6, so the wave sequence its zone names belongs to the export. A
    // damaged one that no exported sound plays would not test this message.
    test::PCGRecordFixture::setZone(files.source.programRecord(17, 6), 0, 0, 2,
                                    test::PCGSecondaryFixture::kROMBank, 151); // U-A 001
    files.target.addWaveSequenceBank(1);
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(files.input(), out);
    std::vector<std::string> details;
    // Other blockers may stand in the same list, such as the open proof on the instrument, so only
    // this family is collected. The comparison with a list of one sentence also fails when the
    // same wave sequence is reported twice.
    for (const ExportRequirement& blocker : result.assessment.blockers()) {
        if (blocker.family == ExportRequirementFamily::waveSequence) {
            details.push_back(blocker.detail);
        }
    }
    EXPECT_EQ(details,
              std::vector<std::string>{"In „Live.PCG“ ist WaveSequence U-A 001 beschädigt oder verweist "
                                       "auf eine ungültige Samplebank."})
        << out.str();
}

} // namespace
} // namespace tessaro
