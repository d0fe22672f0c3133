/*
 * Runs SoundDetails together with the real session, guard and setlist controllers on a small
 * project stored on disk. A test calls start() first, which writes the PCG and the project
 * document, loads them and clears the statuses; details are then opened by address or from a draft
 * slot. Loading runs through the shared TaskRunner, so results may be read once it no longer
 * reports loading, while refusals and questions are there at once. The tests follow the current
 * detail, its history and the status texts.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

PCGObjectAddress programAt(int bank, int index) {
    return {PCGObjectKind::program, bank, index};
}

// Kind 1 makes a program slot and kind 2 a song slot in these tests.
DraftSlot slotPlaying(const UUID& source, std::string_view name, int kind, int bank, int index) {
    tessaro::test::FixtureSlotControl control;
    control.kind = kind;
    control.bankID = bank;
    control.index = index;
    return Fixture::sourceSlot(source, name, 0, index, control);
}

// A working project whose only source is a PCG with HD-1 user bank 17 and combi bank 0 where it lies, and the
// window's controllers around the detail page.
class SoundDetailsTest : public ::testing::Test {
protected:
    // Members are built in the order written and destroyed in reverse. Each controller takes
    // references to the ones above it, so this order must stay as it is.
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    SoundDetails details{tasks, guard, project, source, setlists};
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};
    fs::path pcg;
    UUID sourceID = UUID::random();

    // Stores and loads the project after `change` had its say. With `wholeSetBase` the source is archived
    // into the project, as every whole-set base is, and becomes that base.
    void start(const std::function<void(KronosProject&)>& change = {}, bool wholeSetBase = false) {
        PCGFixture fixture = tessaro::test::soundBankFixture({17}, {0});
        fixture.setProgramName(17, 1, "Eins");
        fixture.setProgramName(17, 2, "Zwei");
        pcg = fixture.write(folder.path(), "Base.PCG");
        const SourceVersion opened = wholeSetBase ? tessaro::test::SourceFolderFixture::opened(pcg)
                                                  : Fixture::pcgSource(pcg, sourceID);
        // An opened source brings its own id, so the member is updated before the slots and the
        // tests use it.
        sourceID = opened.id;
        KronosProject stored = Fixture::withSetlists({"Live"});
        stored.sources = {opened};
        stored.draftSetlists[0].slots = {slotPlaying(sourceID, "Eins", 1, 17, 1),
                                         slotPlaying(sourceID, "Song", 2, 17, 2)};
        fs::create_directories(folder / "Project");
        // Written before the archive step because capture() needs the document's path.
        const fs::path document = Fixture::writeDocument(stored, folder / "Project");
        if (wholeSetBase) {
            stored.sources = {ProjectSourceArchive::capture(opened, document, true, {})};
            stored.fullSetBaseSourceID = sourceID;
        }
        // Runs after the source and base are in place, so a test can override anything set up
        // above.
        if (change) {
            change(stored);
        }
        // The document on disk still holds the plain project; without this second write the load
        // would miss the base and the change.
        if (wholeSetBase || change) {
            ProjectRepository::writeSnapshot(stored, document);
        }
        project.loadDraftProject({"Tessaro", "--project", document.string()});
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
        // Drops the messages from loading, so tests see just those of their own steps.
        statuses.clear();
    }

    void open(const PCGObjectAddress& address, const fs::path& file) {
        details.openProgram(address, file, std::nullopt, std::nullopt);
        // A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    const DraftSlot& slot(std::size_t index) const {
        return project.project()->draftSetlists[0].slots[index];
    }
    QStringList statusTexts() const { return test::statusTexts(statuses); }
};

TEST_F(SoundDetailsTest, OpensDetailsAndGoesBackThroughTheHistory) {
    start();
    open(programAt(17, 1), pcg);
    EXPECT_EQ(statusTexts(), (QStringList{QStringLiteral("Öffne Klangdetails …"),
                                          QStringLiteral("Klangdetails aus geprüftem Lesestand geladen.")}));
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->entry.name, "Eins");
    EXPECT_EQ(details.detail()->sourceID, sourceID); // found by the project source's path
    open(programAt(17, 2), pcg);
    EXPECT_EQ(details.detail()->entry.name, "Zwei");
    // The first open had no detail to put aside; the second pushed "Eins", hence one entry.
    ASSERT_EQ(details.detailHistory().size(), 1u);

    details.goBackFromDetail();
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->entry.name, "Eins");
    EXPECT_TRUE(details.detailHistory().empty());
    // With the history empty, going back closes the detail.
    details.goBackFromDetail();
    EXPECT_FALSE(details.detail());
}

TEST_F(SoundDetailsTest, DraftSlotsSelectThemselvesUnlessTheyAreSongs) {
    start();
    // The song slot is refused before it is selected or any load starts, so there is nothing to
    // wait for.
    details.openDraftDetail(slot(1));
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Song-Details werden nicht unterstützt.")});
    EXPECT_FALSE(setlists.selectedDraftSlot());
    EXPECT_FALSE(tasks.loading());

    details.openDraftDetail(slot(0));
    // Checked before the wait: the slot is selected at once, not when its detail has loaded.
    EXPECT_EQ(setlists.selectedDraftSlot(), slot(0).id);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->entry.address, programAt(17, 1));
    EXPECT_EQ(details.detail()->draftSlotID, slot(0).id);
}

TEST_F(SoundDetailsTest, ABaseProgramOpensWhatNowLiesAtItsPlaceOrSaysItWasCleared) {
    start([](KronosProject& stored) { stored.removedPrograms = {programAt(17, 1)}; }, true);
    // Opens another program first, so the test can tell that the cleared place closes a visible
    // detail and doesn't push it onto the history.
    open(programAt(17, 2), pcg);
    statuses.clear();
    details.openDraftDetail(slot(0));
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral(
                                 "Dieser Program-Platz wurde geleert und ist für neue Klänge freigegeben.")});
    EXPECT_FALSE(details.detail());
    EXPECT_TRUE(details.detailHistory().empty());
}

TEST_F(SoundDetailsTest, ARelocatedBaseProgramOpensAtItsNewPlace) {
    start(
        [](KronosProject& stored) {
            // Maps the place in the file to the place in the working set: the program from 17/2
            // now lies at 17/1. A slot naming 17/1 is therefore looked up backwards, and the
            // detail carries 17/2, where the record is stored.
            stored.libraryRelocations = {{programAt(17, 2), programAt(17, 1)}};
        },
        true);
    details.openDraftDetail(slot(0)); // the slot still names 17/1, where program 17/2 went
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->entry.address, programAt(17, 2));
    EXPECT_EQ(details.detail()->draftSlotID, slot(0).id);
}

TEST_F(SoundDetailsTest, GoingBackWithUnsavedValuesAsksFirst) {
    start();
    open(programAt(17, 1), pcg);
    open(programAt(17, 2), pcg);
    bool unsaved = true;
    // The first callback tells whether there are unsaved values and the last one drops them.
    guard.registerEditor(EditorRole::slotInspector,
                         {[&unsaved] { return unsaved; }, [](auto) {}, [&unsaved] { unsaved = false; }});
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);

    details.goBackFromDetail();
    EXPECT_EQ(questions.size(), 1);
    // Until the question is answered, the current detail stays open.
    EXPECT_EQ(details.detail()->entry.name, "Zwei");
    // The answer also resumes the step back that was held, with no second call to
    // goBackFromDetail().
    guard.answer(WorkspaceGuard::Answer::discard);
    EXPECT_EQ(details.detail()->entry.name, "Eins");
    // The callbacks refer to the local `unsaved`, while the guard lives on until the fixture is
    // destroyed, so they are removed here.
    guard.registerEditor(EditorRole::slotInspector, {});
}

TEST_F(SoundDetailsTest, FailuresLeaveTheDetailAsItWas) {
    start();
    open(programAt(17, 1), pcg);
    const fs::path damaged = folder / "Damaged.PCG";
    // Four bytes are no complete PCG. The temporary stream closes at the end of the statement, so
    // the file is on disk before it is opened.
    std::ofstream(damaged, std::ios::binary) << "KORG";
    statuses.clear();

    open(programAt(17, 1), damaged);
    EXPECT_TRUE(statusTexts().last().startsWith(QStringLiteral("Klangdetails nicht verfügbar: ")));
    // This time the file is readable, but it has program bank 17 and no bank 3, so the address is
    // what fails.
    open(programAt(3, 0), pcg);
    EXPECT_TRUE(statusTexts().last().startsWith(QStringLiteral("Klangdetails nicht verfügbar: ")));
    EXPECT_EQ(details.detail()->entry.name, "Eins");
    // A failed open must not push the current detail either, or going back would lead to "Eins"
    // twice.
    EXPECT_TRUE(details.detailHistory().empty());
}

} // namespace
} // namespace tessaro::app
