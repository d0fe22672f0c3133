/*
 * Checks how a write plan is prepared from a stored project, a placement report and a target file,
 * without writing any output. The fixture keeps a consistent set of these inputs, and each test
 * disturbs one or more of them and then calls `prepare`, which hands the current state to the
 * writer. Results come back as a plan, as a list of blocking reasons through `blockedReasons`, or
 * as a typed error. Several tests also fix the precedence of the checks: blockers are reported
 * before a stale target or project, and the set-list range before the names.
 */
#include "Document/PCGProjectWriteError.h"
#include "Document/ProjectError.h"
#include "Export/PCGProjectWriter.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using PCGProjectWriteCase = PCGProjectWriteError::Case;

// Runs the text through the fixture's field encoder, so a comparison covers the whole stored name
// field and not just its visible characters.
Bytes nameBytes(std::string_view latin1) {
    const auto field = test::nameField(latin1);
    return Bytes(field.begin(), field.end());
}

// With the default arguments nothing blocks the slot. Passing `prepared = false` leaves the
// prepared record empty, which is a blocking reason of its own even when `blockers` is empty. The
// two zeros place the slot at set list 0, slot 0, and the error text asserted below prints them as
// 000.
ProjectSlotPreparation slot(std::vector<std::string> blockers = {}, bool prepared = true) {
    const Bytes record(542, 0);
    return {UUID::random(),
            "Liste",
            "Slot",
            0,
            0,
            record,
            record,
            prepared ? std::optional(record) : std::nullopt,
            std::move(blockers)};
}

// The record is zero-filled, so its length is what a test varies: 7810 bytes pass for a combi,
// while 4000 bytes for a program are reported as a wrong record size. Each call draws new ids, so
// two snapshots with equal addresses still count as different objects.
ProjectObjectSnapshot snapshot(PCGObjectKind kind, std::size_t bytes) {
    const std::int64_t bank = kind == PCGObjectKind::program ? 17 : 7;
    return {{UUID::random(), UUID::random(), {kind, bank, 0}, {kind, bank, 1}}, Bytes(bytes), Bytes(bytes)};
}

// The lists have no slots and no settings, so a plan made from them differs from an empty one just
// by its renames.
KronosProject withSetlists(std::vector<std::string> names) {
    KronosProject project;
    for (std::string& name : names) {
        project.draftSetlists.push_back({UUID::random(), std::move(name), {}, std::nullopt});
    }
    return project;
}

// A target whose set lists 5 to 7 are named, a stored project without a review, and a report with one
// prepared slot that nothing blocks.
class WritePlanTest : public ::testing::Test {
protected:
    WritePlanTest() {
        // The fixture takes Latin-1, so ü is the single byte FC. The hex escape ends at the `n`,
        // which is no hex digit.
        target.setSetlistName(5, "F\xFCnf").setSetlistName(6, "Sechs").setSetlistName(7, "Sieben");
        fs::create_directories(folder / "target");
        writeTarget(target);
        store(KronosProject{});
        report.slotPreparations = {slot()};
    }

    // Records the opened version again after each write. A test that changes the target through
    // this method therefore doesn't trip the check for a changed target.
    void writeTarget(const PCGFixture& fixture) {
        targetURL = fixture.write(folder / "target", "Target.PCG");
        targetVersion = test::SourceFolderFixture::opened(targetURL);
    }

    // Reads the bytes back from disk, so `projectBytes` matches the file exactly until a test
    // touches it on purpose.
    void store(const KronosProject& stored) {
        projectURL = test::ProjectFixture::writeDocument(stored, folder.path());
        projectBytes = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    }

    PCGProjectWritePlan prepare(const KronosProject& project, std::int64_t start = 5) const {
        return PCGProjectWriter::prepareUsingReport(projectURL, projectBytes, project, report, targetVersion,
                                                    targetURL, start,
                                                    KarmaWaveformPolicy::omitWaveformChanges());
    }

    // An empty optional means that planning succeeded. Errors of other types pass through and fail
    // the calling test, while another case of the same error type is recorded as a failure here.
    std::optional<std::vector<std::string>> blockedReasons(const KronosProject& project) const {
        try {
            prepare(project);
        } catch (const PCGProjectWriteError& error) {
            EXPECT_EQ(error.errorCase(), PCGProjectWriteCase::blocked);
            return error.reasons();
        }
        return std::nullopt;
    }

    test::TemporaryDirectory folder;
    PCGFixture target = PCGFixture::minimal();
    fs::path targetURL;
    SourceVersion targetVersion;
    fs::path projectURL;
    Bytes projectBytes;
    ProjectPlacementReport report;
};

TEST_F(WritePlanTest, FreezesTheReportWithOneRenamePerDraftSetlistFromTheStart) {
    const KronosProject project = withSetlists({"Eins", "Zwei", "Drei"});
    const PCGProjectWritePlan plan = prepare(project, 5);

    ASSERT_EQ(plan.setlistNames.size(), 3u);
    // These are the names the target holds now. The plan keeps them as the expected old bytes
    // beside the new name, so set list 5 pairs "Fünf" with "Eins".
    const std::vector<std::string> latin1Names{"F\xFCnf", "Sechs", "Sieben"};
    for (std::size_t position = 0; position < 3; ++position) {
        EXPECT_EQ(plan.setlistNames[position].setlist, 5 + static_cast<int>(position));
        EXPECT_EQ(plan.setlistNames[position].expectedRawName, nameBytes(latin1Names[position]));
        EXPECT_EQ(plan.setlistNames[position].replacement, project.draftSetlists[position].name);
    }
    EXPECT_EQ(plan.karmaWaveformPolicy, KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_EQ(plan.project, project);
    EXPECT_EQ(plan.projectBytes, projectBytes);
    EXPECT_EQ(plan.projectURL, projectURL);
    EXPECT_EQ(plan.target, targetVersion);
    EXPECT_EQ(plan.targetURL, targetURL);
    EXPECT_EQ(plan.report.slotPreparations, report.slotPreparations);
}

TEST_F(WritePlanTest, BlockedReasonsComeFromSlotsCombisAndProgramsDistinctAndSorted) {
    // Five of these reasons come from distinct places and two are repeated: "Zeta" appears in two
    // slots and is listed once, and the two unprepared slots share one entry.
    report.slotPreparations = {slot({"Zeta"}), slot({"Zeta", "Alpha"}), slot({}, false), slot({}, false)};
    const ProjectObjectSnapshot unplanned = snapshot(PCGObjectKind::combi, 7810);
    const ProjectObjectSnapshot unprepared = snapshot(PCGObjectKind::combi, 7810);
    const ProjectObjectSnapshot shortProgram = snapshot(PCGObjectKind::program, 4000);
    report.objectPreparation.snapshots = {unplanned, unprepared, shortProgram};
    // Just one of the two combis gets a plan. The other yields "Combi-Plan fehlt"; this one has no
    // prepared bytes, so it yields "Combi-Verweise unvollständig" in addition to its own blocker.
    report.objectPreparation.combiPlans = {
        {unprepared.id(), {}, 1, {"Timbre 1: ungültiges Program-Ziel"}, std::nullopt}};

    EXPECT_EQ(blockedReasons(KronosProject{}),
              (std::vector<std::string>{"Alpha", "Combi-Plan fehlt", "Combi-Verweise unvollständig",
                                        "Datensatzgröße liegt außerhalb des belegten Schreibprofils",
                                        "Slot-Verweise unvollständig", "Timbre 1: ungültiges Program-Ziel",
                                        "Zeta"}));

    // A smaller report pins the full message: reasons joined by semicolons, then the affected
    // slots with three-digit numbers.
    report.slotPreparations = {slot({}, false)};
    report.objectPreparation.snapshots = {unplanned};
    try {
        prepare(KronosProject{});
        ADD_FAILURE() << "not blocked";
    } catch (const PCGProjectWriteError& error) {
        EXPECT_STREQ(error.what(), "PCG-Schreibplan gesperrt: Combi-Plan fehlt; Slot-Verweise unvollständig. "
                                   "Betroffene Slots: Set List 000, Slot 000.");
    }
}

TEST_F(WritePlanTest, AReportWithoutSlotsIsBlockedOnlyWhenTheProjectWritesNothingElse) {
    report.slotPreparations.clear();
    const std::vector<std::string> noSlots{"Keine Slots im Projekt"};
    KronosProject project;
    EXPECT_EQ(blockedReasons(project), noSlots);

    // An engaged but empty library still counts as nothing to write; the single entry added below
    // is enough to lift the block.
    project.secondaryLibrary = SecondaryLibraryState{};
    EXPECT_EQ(blockedReasons(project), noSlots) << "a secondary library without entries";
    project.secondaryLibrary->entries.push_back({});
    EXPECT_EQ(blockedReasons(project), std::nullopt);

    KronosProject library;
    library.libraryEntries.push_back({});
    EXPECT_EQ(blockedReasons(library), std::nullopt);

    // The project passed in stays empty, so what lifts the block must come from the stored
    // document, whose bytes `store` has just refreshed.
    store(test::ProjectFixture::complete()); // its review omits slots
    EXPECT_EQ(blockedReasons(KronosProject{}), std::nullopt);
}

TEST_F(WritePlanTest, DraftSetlistNamesFollowTheStoresRule) {
    struct Row {
        std::string name;
        std::optional<std::string> refusal;
    };
    // The limit lies between 24 and 25 characters. "Über" passes because Ü exists in Latin-1,
    // while the euro sign does not.
    const std::vector<Row> rows{
        {"Über", std::nullopt},
        {std::string(24, 'x'), std::nullopt},
        {"€uro", "Der Setlist-Name enthält Zeichen, die der Kronos nicht speichern kann."},
        {std::string(25, 'x'), "Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen."},
        {"", "Der Setlist-Name darf nicht leer sein."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The name under test is second, behind a valid one, so the rule must be applied beyond
        // the first list.
        const KronosProject project = withSetlists({"Eins", row.name});
        try {
            const PCGProjectWritePlan plan = prepare(project);
            // Reached when the name was accepted, so a row that expects a refusal fails here
            // instead of passing unnoticed.
            EXPECT_FALSE(row.refusal);
            EXPECT_EQ(plan.setlistNames.at(1).replacement, row.name);
        } catch (const ProjectError& error) {
            EXPECT_EQ(std::optional<std::string>(error.what()), row.refusal);
        }
    }
}

TEST_F(WritePlanTest, SetlistsOutsideTheTargetAreRefusedBeforeAnyNameIsRead) {
    struct Row {
        const char* what;
        std::int64_t start;
        std::size_t lists;
        std::function<void(PCGFixture&)> change;
    };
    const auto unchanged = [](PCGFixture&) {};
    // The range is start plus number of lists: 126 with three lists would need set list 128. A
    // start of 128 is refused even with no lists at all. The short bank holds two records, 0 and
    // 1, so starting at 1 with two lists runs past its end.
    const std::vector<Row> rows{
        {"start below 0", -1, 1, unchanged},
        {"start above 127", 128, 0, unchanged},
        {"lists past set list 127", 126, 3, unchanged},
        {"a name outside a short set-list bank", 1, 2,
         [](PCGFixture& fixture) { fixture.replaceChunk("SBK1", test::makeBank("SBK1", 2, 69416, 0)); }},
        {"no set-list bank", 0, 1, [](PCGFixture& fixture) { fixture.removeChunk("SBK1"); }},
        {"two set-list banks", 0, 1,
         [](PCGFixture& fixture) { fixture.addChunk("STL1", test::makeBank("SBK1", 128, 69416, 0)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PCGFixture changed = target;
        row.change(changed);
        writeTarget(changed);
        // Names the store refuses: the range comes first.
        const KronosProject project = withSetlists(std::vector<std::string>(row.lists, ""));
        test::expectErrorCase<PCGProjectWriteError>([&] { prepare(project, row.start); },
                                                    PCGProjectWriteCase::invalidSnapshot);
    }
    // The upper edge is allowed: two lists from 126 fill 126 and 127.
    writeTarget(target);
    EXPECT_EQ(prepare(withSetlists({"Eins", "Zwei"}), 126).setlistNames.back().setlist, 127);
}

TEST_F(WritePlanTest, AChangedTargetOrProjectIsFoundAfterTheBlockers) {
    const KronosProject project = withSetlists({"Eins"});
    // The PCG itself stays untouched. The load script beside it belongs to the recorded version
    // too, so its appearance alone makes the target count as changed.
    test::SourceFolderFixture::writeText(folder / "target" / "Target.KSC", "#KORG Script Version 1.0\r\n");
    try {
        prepare(project);
        ADD_FAILURE() << "the changed load script went unnoticed";
    } catch (const FingerprintError& error) {
        EXPECT_EQ(error.errorCase(), FingerprintError::Case::sourceChanged);
        EXPECT_STREQ(error.what(), "Die Ziel-PCG hat sich seit der Vorbereitung geändert.");
    }
    // Removing the script restores the recorded state, which shows that the refusal depended on
    // nothing else.
    fs::remove(folder / "target" / "Target.KSC");
    EXPECT_NO_THROW(prepare(project));

    Bytes touched = projectBytes;
    touched.push_back('\n'); // still the same document, no longer the same bytes
    test::writeFixtureFile(projectURL, touched);
    test::expectErrorCase<PCGProjectWriteError>([&] { prepare(project); }, PCGProjectWriteCase::stalePlan);

    // Now the target and the project file are both stale, since the added newline is still there.
    // The blocker must be reported all the same, because it is checked first.
    test::SourceFolderFixture::writeText(folder / "target" / "Target.KSC", "#KORG Script Version 1.0\r\n");
    report.slotPreparations = {slot({"Gesperrt"})};
    EXPECT_EQ(blockedReasons(project), std::vector<std::string>{"Gesperrt"});
}

} // namespace
} // namespace tessaro
