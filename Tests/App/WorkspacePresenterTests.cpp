/*
 * Exercises the presenter that decides which sheet the window shows, which requests wait, and
 * where a jump out of a sheet leads. Requests go in through present, the export and review calls
 * or the jump calls; closing a sheet lets the next request or a parked jump take its turn. Jumps
 * open sound details in the background, so the tests wait for the task runner before they look at
 * the result. The detail editors share the presenter's timbre focus, and recorded hook calls show
 * when they reset or select.
 */
#include "Document/LibraryRecords.h"
#include "Review/ExportReviewInventory.h"
#include "Tessaro/Workspace/DetailEditors.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;

// The banks of these addresses, 17 for programs and 0 for combis, are the ones
// soundBankFixture({17}, {0}) writes in SetUp; a jump to another bank would find no sound in the
// file.
const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 1};
const PCGObjectAddress kOtherProgram{PCGObjectKind::program, 17, 2};
const PCGObjectAddress kCombi{PCGObjectKind::combi, 0, 0};

// The second member stays empty, because these tests tell items apart by their id alone.
SheetItem itemNamed(const char* id) {
    return {QString::fromLatin1(id), {}};
}

// A working project with one source PCG (program bank 17, combi bank 0) and a second source whose file is
// unknown, a set list "Live" with one slot, and the window's controllers around them.
class WorkspacePresenterTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // The base class WindowControllers is constructed before the members, so `details`,
    // `presenter` and `tasks` exist when this member and the spy below bind to them.
    DetailEditors editors{details, presenter};
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};
    fs::path pcg;
    UUID sourceID = UUID::random();
    UUID unlocatedID = UUID::random();
    UUID setlistID;
    UUID slotID;
    // Each call of the combi hook appends the timbre it was given, so the tests can check the
    // order of the calls as well as their number.
    std::vector<int> combiLoads;
    // Counts the calls of the sound hook that ask for a reset; a call with false adds nothing.
    int soundLoads = 0;

    void SetUp() override {
        tessaro::test::PCGFixture fixture = tessaro::test::soundBankFixture({17}, {0});
        pcg = fixture.write(folder.path(), "Base.PCG");
        KronosProject stored = Fixture::withSetlists({"Intro", "Live"});
        SourceVersion unlocated = Fixture::pcgSource(pcg, unlocatedID);
        // Built from the same file as the first source, this one loses its location here, which is
        // what makes a jump to it lead nowhere.
        unlocated.pcgLocationHint.reset();
        stored.sources = {Fixture::pcgSource(pcg, sourceID), unlocated};
        stored.draftSetlists[1].slots = {Fixture::sourceSlot(sourceID, "Eins", 0, 1)};
        setlistID = stored.draftSetlists[1].id;
        slotID = stored.draftSetlists[1].slots[0].id;
        fs::create_directories(folder / "Project");
        const fs::path document = Fixture::writeDocument(stored, folder / "Project");
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()}));
        // The hooks go in after the project has loaded and the spy is cleared last, so neither the
        // hook records nor `statuses` start out with anything from the loading itself.
        editors.setEditorHooks({[this](int timbre) { combiLoads.push_back(timbre); },
                                [this](bool reset) { soundLoads += reset ? 1 : 0; }});
        statuses.clear();
    }

    // The ASSERT ends this helper and not the calling test; the caller's own expectations then
    // report the missing detail.
    void open(const PCGObjectAddress& address) {
        details.openProgram(address, pcg, sourceID, std::nullopt);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    // Waits for a sound detail that the jump opens in the background.
    std::optional<PCGObjectAddress> shownAfterJump() {
        // The result of the wait is ignored on purpose: after a timeout without a detail the
        // function returns nullopt, and the caller's comparison fails.
        test::waitFor([this] { return details.detail().has_value() && !tasks.loading(); });
        return details.detail() ? std::optional(details.detail()->entry.address) : std::nullopt;
    }
};

TEST_F(WorkspacePresenterTest, ShowsOneSheetAtATimeAndTheWaitingOnesInTurn) {
    QSignalSpy changes(&presenter, &WorkspacePresenter::openSheetChanged);
    presenter.present(WorkspaceSheet::programChange, itemNamed("change"));
    presenter.present(WorkspaceSheet::libraryConflict, itemNamed("conflict"));
    // Asks for a third sheet by another route than present; it takes its turn behind the conflict
    // sheet below.
    presenter.setWorkingImportPCG(WorkingPCGImport{UUID::random(), pcg});
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::programChange);
    EXPECT_EQ(presenter.openItemID(), QStringLiteral("change"));
    EXPECT_TRUE(presenter.isRequested(WorkspaceSheet::libraryConflict));

    // A new item for the open sheet builds it anew.
    presenter.present(WorkspaceSheet::programChange, itemNamed("change 2"));
    EXPECT_EQ(presenter.openItemID(), QStringLiteral("change 2"));
    // One change for the first sheet and one for its new item. The two requests that went into the
    // queue emit nothing.
    EXPECT_EQ(changes.count(), 2);

    presenter.close(WorkspaceSheet::programChange);
    EXPECT_FALSE(presenter.item(WorkspaceSheet::programChange));
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::libraryConflict);
    presenter.close(WorkspaceSheet::libraryConflict);
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::workingImport);
    presenter.close(WorkspaceSheet::workingImport);
    EXPECT_FALSE(presenter.openSheet());
    // The two changes so far plus one for each close: to the conflict, to the import, and to no
    // sheet.
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(WorkspacePresenterTest, AReviewPanelAskedForDuringExportOpensWhenTheExportSheetCloses) {
    // Atomic because the work sets both flags on its own thread while the test reads them here.
    std::atomic<bool> preparing = false;
    std::atomic<bool> preparationStopped = false;
    tasks.run<int>(
        WorkspacePresenter::easyPreparationKey(), TaskRunner::Cancellation::allowed,
        [&preparing, &preparationStopped] {
            preparing = true;
            // Cancellation is the one way out of this loop, so a true `preparationStopped` proves
            // that closing the export sheet cancelled the preparation.
            while (!isCancelled()) {
                std::this_thread::yield();
            }
            preparationStopped = true;
            return 0;
        },
        [](TaskOutcome<int>) { FAIL() << "a cancelled preparation applies nothing"; });
    // Without this wait the cancel could arrive before the work had begun, and
    // `preparationStopped` might stay false.
    ASSERT_TRUE(test::waitFor([&] { return preparing.load(); }));
    int reviewDismissals = 0;
    presenter.setDismissalHandler(WorkspaceSheet::review, [&] { ++reviewDismissals; });

    presenter.setShowExport(true);
    // While the export sheet is open the request is parked in pendingReviewPanel; the panel itself
    // stays unset until the close.
    presenter.requestReviewPanel(ExportReviewPanel::sounds);
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::exportSheet);
    EXPECT_FALSE(presenter.reviewPanel());
    EXPECT_EQ(presenter.pendingReviewPanel(), ExportReviewPanel::sounds);

    presenter.close(WorkspaceSheet::exportSheet);
    EXPECT_FALSE(presenter.showExport());
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::review);
    EXPECT_EQ(presenter.reviewPanel(), ExportReviewPanel::sounds);
    EXPECT_FALSE(presenter.pendingReviewPanel());
    EXPECT_TRUE(test::waitFor([&] { return preparationStopped.load(); }));
    // The work and its callbacks hold references to locals of this test, so it has to be over
    // before the test returns.
    EXPECT_TRUE(test::waitFor([this] { return !tasks.loading(); }));

    presenter.close(WorkspaceSheet::review);
    EXPECT_EQ(reviewDismissals, 1);
    EXPECT_FALSE(presenter.openSheet());
}

TEST_F(WorkspacePresenterTest, AnIssueJumpOpensTheUsedProgramOrTheUsingSoundAndKeepsTheReviewParked) {
    // `program` picks the end of the issue to open: true leads to the program that is used, false
    // to the combi that uses it.
    struct Case {
        bool program;
        PCGObjectAddress opened;
    };
    for (const Case& jump : {Case{true, kProgram}, Case{false, kCombi}}) {
        // Clears the detail of the round before; otherwise shownAfterJump could return at once
        // with the old address.
        details.closeDetails();
        presenter.setShowExport(true);
        presenter.requestReviewPanel(ExportReviewPanel::hardware);
        // Now both a review panel and a jump wait for the export sheet. The jump goes first, and
        // the panel is still pending afterwards instead of opening over the detail.
        presenter.setPendingIssueJump(ExportIssueJump{sourceID, kCombi, kProgram}, jump.program);

        presenter.close(WorkspaceSheet::exportSheet);
        EXPECT_FALSE(presenter.pendingIssueJump());
        EXPECT_EQ(shownAfterJump(), jump.opened) << jump.program;
        EXPECT_EQ(presenter.pendingReviewPanel(), ExportReviewPanel::hardware);
        EXPECT_FALSE(presenter.reviewPanel());
        EXPECT_FALSE(presenter.openSheet());
    }
}

TEST_F(WorkspacePresenterTest, AJumpToASourceWithoutItsFileClosesSilently) {
    // Two routes lead to the same source: first an issue jump parked behind the export sheet, then
    // a direct library reference jump. Both close their sheet and leave no task, detail, status or
    // timbre focus behind, although the second one names timbre 3.
    presenter.setShowExport(true);
    presenter.setPendingIssueJump(ExportIssueJump{unlocatedID, kCombi, kProgram}, true);
    presenter.close(WorkspaceSheet::exportSheet);

    presenter.present(WorkspaceSheet::libraryConflict, itemNamed("conflict"));
    presenter.libraryReferenceJump({unlocatedID, kCombi}, 3, std::nullopt);
    EXPECT_FALSE(presenter.openSheet());
    EXPECT_FALSE(presenter.targetUsageFocus());
    EXPECT_FALSE(tasks.loading());
    EXPECT_FALSE(details.detail());
    EXPECT_EQ(statuses.count(), 0);
}

TEST_F(WorkspacePresenterTest, AConflictReferenceWithASlotSelectsItWithoutOpeningAFile) {
    // A detail is open beforehand so that the test can see the jump close it.
    open(kProgram);
    presenter.present(WorkspaceSheet::libraryConflict, itemNamed("conflict"));
    // The slot's position 37 decides the page: with 16 slots to a page, 37 / 16 gives page 2,
    // which covers 32 to 47.
    const ReviewSlotLink slot{slotID, setlistID, "Live", 37, "Eins"};

    presenter.libraryReferenceJump({sourceID, kCombi}, 3, slot);

    EXPECT_FALSE(presenter.openSheet());
    EXPECT_FALSE(details.detail());
    EXPECT_FALSE(tasks.loading());
    EXPECT_FALSE(presenter.targetUsageFocus());
    EXPECT_EQ(navigation.section(), WorkspaceSection::setlists);
    EXPECT_EQ(project.selectedDraftSetlist(), setlistID);
    EXPECT_EQ(setlists.selectedDraftSlot(), slotID);
    EXPECT_EQ(setlists.targetPage(), 2);
}

TEST_F(WorkspacePresenterTest, CancellingTheConflictSheetSaysSoAndClosesIt) {
    presenter.present(WorkspaceSheet::libraryConflict, itemNamed("conflict"));
    presenter.cancelLibraryEdit();
    EXPECT_FALSE(presenter.openSheet());
    EXPECT_EQ(test::statusTexts(statuses), QStringList{QStringLiteral("Bibliotheksaktion abgebrochen.")});
}

TEST_F(WorkspacePresenterTest, ATimbreFocusWaitsForItsCombiAndEveryOtherDetailResetsTheEditors) {
    open(kProgram);
    presenter.present(WorkspaceSheet::libraryDeletion, itemNamed("deletion"));
    presenter.present(WorkspaceSheet::libraryConflict, itemNamed("conflict"));
    // Drops what opening the program recorded, so that the counts below begin with the jump.
    combiLoads.clear();
    soundLoads = 0;

    // The deletion sheet's jump lets go of both previews and opens the using combi, focused on timbre 3;
    // another sound shown first leaves the focus waiting.
    presenter.jumpToLibraryReference({sourceID, kCombi}, 3, std::nullopt);
    EXPECT_FALSE(presenter.openSheet());
    EXPECT_EQ(presenter.targetUsageFocus(), (TimbreFocus{sourceID, kCombi, 3}));
    ASSERT_EQ(shownAfterJump(), kCombi);
    EXPECT_EQ(editors.selectedCombiTimbres(), std::set<int>{3});
    EXPECT_EQ(editors.combiSelectionAnchor(), 3);
    // The new detail first resets the combi editor with 0, and then the waiting focus loads timbre
    // 3.
    EXPECT_EQ(combiLoads, (std::vector<int>{0, 3}));
    EXPECT_EQ(soundLoads, 1);
    // The focus is used up once its combi has taken it; opening that combi again later would not
    // select the timbre a second time.
    EXPECT_FALSE(presenter.targetUsageFocus());

    presenter.setTargetUsageFocus(TimbreFocus{sourceID, kCombi, 5});
    open(kOtherProgram);
    EXPECT_TRUE(editors.selectedCombiTimbres().empty());
    EXPECT_FALSE(editors.combiSelectionAnchor());
    EXPECT_EQ(combiLoads, (std::vector<int>{0, 3, 0}));
    // The address of the focus does not match the sound shown, so the editors reset but the focus
    // is kept for its combi.
    EXPECT_EQ(presenter.targetUsageFocus(), (TimbreFocus{sourceID, kCombi, 5}));

    open(kCombi);
    EXPECT_EQ(editors.selectedCombiTimbres(), std::set<int>{5});
    details.closeDetails();
    EXPECT_TRUE(editors.selectedCombiTimbres().empty());
    EXPECT_FALSE(editors.combiSelectionAnchor());
    // Traced: 0, 3 from the jump, 0 from the other program, 0, 5 from the combi with its waiting
    // focus, and 0 from closing the details.
    EXPECT_EQ(combiLoads, (std::vector<int>{0, 3, 0, 0, 5, 0}));
    // One reset for each of the four changes of detail: combi, other program, combi again, closed.
    EXPECT_EQ(soundLoads, 4);
}

} // namespace
} // namespace tessaro::app
