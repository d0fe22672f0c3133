/*
 * Drives a SetlistController against project and PCG files in a temporary folder and checks what
 * it writes, what it leaves selected and which status texts it gives. The shared fixture's start()
 * stores and loads a working project, opens a numbered source and then clears the recorded
 * statuses, so a test sees just the messages of its own actions. Work runs through one TaskRunner,
 * so a test triggers an action, waits until loading() turns false and then compares the session's
 * project with the document on disk. Derived fixtures add drag texts for drops, and an in-memory
 * clipboard with an inspector for selection edits; the title and label tests near the middle do
 * without the fixture.
 */
#include "Browser/SlotDragPayload.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/SlotInspector.h"
#include "Tessaro/Controllers/SlotLabels.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

using test::stored;

// A source whose set list 0 holds "Slot 0" … "Slot 9", each playing program 0/n.
PCGFixture numberedSource() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSetlistName(0, "Abend");
    // Slot number, program index, colour and name run together, so a name such as "Slot 7" found
    // in a layout also tells which source slot it came from. Slots 10 to 127 get no control and no
    // name here.
    for (int slot = 0; slot < 10; ++slot) {
        tessaro::test::FixtureSlotControl control;
        control.kind = 1;
        control.index = slot;
        control.colorIndex = slot;
        control.volume = 100;
        fixture.setSlotControl(0, slot, control.bytes());
        fixture.setSlotName(0, slot, "Slot " + std::to_string(slot));
    }
    return fixture;
}

// The controllers of one window, on a working project "Live" (first set list) whose slots sit at the
// given positions, and the numbered source.
class SetlistControllerTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The order matters because the
    // sessions and the controller are handed objects declared above them: tasks must exist before
    // guard, guard before project, and project before source and setlists.
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    // Records each statusChanged from here on, including those that start() causes; start()
    // empties it as its last step.
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};
    fs::path document;
    fs::path pcg;

    // Stores the project with slots "Old <p>" at `positions` of "Live", loads it and opens the source.
    void start(const std::vector<std::int64_t>& positions) {
        // "Live" becomes draftSetlists[0] and "Zwei" draftSetlists[1]. Tests address both by these
        // indices, and "Zwei" starts without slots of its own from here.
        KronosProject stored = Fixture::withSetlists({"Live", "Zwei"});
        for (const std::int64_t position : positions) {
            DraftSlot slot = Fixture::sourceSlot(stored.sources[0].id, "Old " + std::to_string(position), 0,
                                                 static_cast<int>(position));
            // The position is set explicitly, and the name carries it too. After a move, "Old 3"
            // at position 10 still shows where the slot began.
            slot.targetPosition = position;
            stored.draftSetlists[0].slots.push_back(std::move(slot));
        }
        // A test may call start() more than once, so each call gets a folder of its own: "Project
        // 1", then "Project 2". The document member then points at the newest one.
        const fs::path where = folder / ("Project " + std::to_string(++starts_));
        fs::create_directories(where);
        document = Fixture::writeDocument(stored, where);
        project.loadDraftProject({"Tessaro", "--project", document.string()});
        // Loading finishes later through the task runner, so the project is there only after this
        // wait. A failing ASSERT leaves start() but not the calling test, which runs on.
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
        // The source goes into the shared folder under the same name each time, beside the project
        // folders and not inside one. A second start() writes it again.
        pcg = numberedSource().write(folder.path(), "Abend.PCG");
        source.open(pcg, std::nullopt);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(source.sourceURL());
        statuses.clear();
    }

    void select(std::initializer_list<int> slots) {
        for (const int slot : slots) {
            // With Control held, each click adds its slot to the selection instead of replacing
            // it, so the list is clicked in the order given.
            source.selectSource(slot, Qt::ControlModifier);
        }
    }

    void takeOver() {
        // Waits for the commit to end. Tests that cancel halfway, or expect a refusal before any
        // work, call addSelectedSlot() directly instead.
        setlists.addSelectedSlot();
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    QStringList statusTexts() const { return test::statusTexts(statuses); }

    // Looks the set list up in the session's current project at each call, so it shows the latest
    // commit. Tests copy a slot or its id before an edit when they need the earlier value
    // afterwards.
    const DraftSetlist& live() const { return project.project()->draftSetlists[0]; }

private:
    int starts_ = 0;
};

TEST_F(SetlistControllerTest, TakesTheSelectionOverInSlotOrderIntoTheFirstFreeRun) {
    // Positions 0–16 are taken and 19 is: the first run of three free positions starts at 20.
    std::vector<std::int64_t> taken;
    for (std::int64_t position = 0; position <= 16; ++position) {
        taken.push_back(position);
    }
    // Positions 17 and 18 are free as well, but they make a run of two and the selection needs
    // three. This checks that a gap too short for the whole selection is passed over rather than
    // partly filled.
    taken.push_back(19);
    start(taken);
    // Clicked as 7, 2, 5, yet expected below as 2, 5, 7 at positions 20 to 22: the slot number
    // decides the order, not the clicks.
    select({7, 2, 5});
    EXPECT_TRUE(setlists.canTakeOver());

    takeOver();

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Sichere 3 Slots und ihre Quellversion …"),
                           QStringLiteral("3 Slots und Quellversion gesichert. "
                                          "Klangabhängigkeiten werden beim Export geprüft.")}));
    // The session's project and the file must agree after the commit; the two would differ if just
    // one of them had been updated.
    EXPECT_EQ(project.project(), ProjectStore::load(document));
    // The fixture project already has one source, so the archived version of the opened PCG is
    // appended at index 1, and the placed slots refer to it by id.
    ASSERT_EQ(project.project()->sources.size(), 2u);
    const SourceVersion& archived = project.project()->sources[1];
    EXPECT_TRUE(archived.archiveRelativePath);
    const auto layout = Fixture::layout(live());
    EXPECT_EQ(layout.at(20), "Slot 2");
    EXPECT_EQ(layout.at(21), "Slot 5");
    EXPECT_EQ(layout.at(22), "Slot 7");
    const DraftSlot placed = *live().slot(20);
    EXPECT_EQ(placed.sourceID, archived.id);
    EXPECT_EQ(slotKind(placed), QStringLiteral("PROG"));

    // A page holds 16 positions, so position 20 lies on page 20 / 16 = 1. The panel follows the
    // slots just placed, and the first of them becomes both the selected slot and the anchor.
    EXPECT_EQ(setlists.targetPage(), 1);
    EXPECT_EQ(setlists.selectedDraftSlot(), placed.id);
    EXPECT_EQ(setlists.targetSelectionAnchor(), placed.id);
    EXPECT_EQ(setlists.selectedTargetSlots().size(), 3u);
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{20, 21, 22}));
    EXPECT_EQ(setlists.targetInsertionPosition(), 20);
    // Three slots and the archived source together make a single undo step.
    EXPECT_EQ(project.undoProjects().size(), 1u);
}

TEST_F(SetlistControllerTest, RefusesASelectionThatDoesNotFitWithoutWriting) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> taken;
        std::vector<int> chosen;
        QString status;
    };
    // 120 taken positions leave 8 free, one fewer than the nine slots chosen in the first case.
    std::vector<std::int64_t> first120;
    for (std::int64_t position = 0; position < 120; ++position) {
        first120.push_back(position);
    }
    std::vector<std::int64_t> all128 = first120;
    for (std::int64_t position = 120; position < 128; ++position) {
        all128.push_back(position);
    }
    // 100 slots spread so that no five neighbouring positions are free.
    std::vector<std::int64_t> spread;
    for (std::int64_t position = 0; position < 128 && spread.size() < 100; ++position) {
        // Leaving out 3, 7, 11 and so on frees 32 single positions. That is more than the five
        // slots need in total, so this case is refused for want of a run and gets a different
        // message from the two that lack room.
        if (position % 4 != 3) {
            spread.push_back(position);
        }
    }
    const std::vector<Case> cases = {
        {"nine into 120",
         first120,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt 9 Plätze.")},
        {"one into a full set list",
         all128,
         {4},
         QStringLiteral("Nicht genügend freie Slots: Die gesamte Auswahl benötigt 1 Platz.")},
        {"no run of five",
         spread,
         {0, 1, 2, 3, 4},
         QStringLiteral("Kein ausreichend großer freier Zielbereich.")},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        start(refused.taken);
        // Read after start(), so the comparison covers just what the refused take-over might
        // write.
        const Bytes before = stored(document);
        for (const int slot : refused.chosen) {
            source.selectSource(slot, Qt::ControlModifier);
        }
        // Created after start(), whose own loading would otherwise be counted here.
        QSignalSpy loading(&tasks, &TaskRunner::loadingChanged);

        setlists.addSelectedSlot();

        // Exactly one status is expected: the "Sichere …" text that opens a take-over must not
        // appear. There is no wait, because the refusal comes within the call itself.
        EXPECT_EQ(statusTexts(), QStringList{refused.status});
        EXPECT_TRUE(loading.isEmpty()); // refused before any work started
        EXPECT_EQ(stored(document), before);
    }
}

TEST_F(SetlistControllerTest, WritesNothingForAChangedSourceOrProject) {
    struct Case {
        const char* name;
        // Runs between selecting and taking over, which is the moment when something outside the
        // controller alters one of the two files it relies on.
        std::function<void()> change;
        QString status;
    };
    // The first case leaves the PCG itself alone. A KSC file of the same base name appearing
    // beside it is enough for the source to count as changed.
    const std::vector<Case> cases = {
        {"source",
         [this] { tessaro::test::writeFixtureFile(folder / "Abend.KSC", std::string_view("#KORG Script")); },
         QStringLiteral("Auswahl nicht übernommen: Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG "
                        "erneut öffnen.")},
        {"project",
         [this] {
             // Edits a copy and writes it through the repository, so the document moves on while
             // the session keeps the older project. The edit touches the other set list, which
             // shows that the whole project is compared and not just the set list being filled.
             KronosProject changed = *project.project();
             changed.draftSetlists[1].name = "Anders";
             ProjectRepository::replace(changed, document, *project.project());
         },
         QStringLiteral(
             "Auswahl nicht übernommen: Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.")},
    };
    for (const Case& changed : cases) {
        SCOPED_TRACE(changed.name);
        // Takes away the file an earlier case wrote, before start() opens the source again;
        // otherwise it would already be there on opening and would not count as a change. Removing
        // a file that does not exist is no error.
        fs::remove(folder / "Abend.KSC");
        start({0});
        select({1, 2});
        changed.change();
        // Taken after the change, so the outside edit belongs to the expected content and must
        // survive the refused take-over.
        const Bytes before = stored(document);

        takeOver();

        // Only the last text is compared, because the message announcing the work may come before
        // the refusal.
        EXPECT_EQ(statusTexts().last(), changed.status);
        EXPECT_EQ(stored(document), before);
        EXPECT_EQ(live().slots.size(), 1u);
    }
}

TEST_F(SetlistControllerTest, ACancelledTakeOverWritesNothing) {
    start({});
    select({3});
    const Bytes before = stored(document);
    // The commit waits for the project's lock, which another holder keeps until the cancel is through.
    test::Gate locked;
    test::Gate release;
    std::thread holder([&] {
        ProjectRepository::withLock(document, [&](const fs::path&) {
            locked.open();
            release.wait();
        });
    });
    // The take-over may start only once the other thread holds the lock. Without this wait the
    // commit could get the lock first and write before the cancel.
    locked.wait();

    setlists.addSelectedSlot();
    ASSERT_TRUE(tasks.loading());
    tasks.cancelWorkspaceTasks();
    // The result is kept and not asserted at once: the holder must first be released and joined,
    // since destroying a joinable std::thread ends the program. The lock is still held here, so a
    // true result means that the cancel does not have to wait for it.
    const bool ended = test::waitFor([this] { return !tasks.loading(); });
    release.open();
    holder.join();

    ASSERT_TRUE(ended);
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Übernahme abgebrochen; keine Slots übernommen."));
    EXPECT_EQ(stored(document), before);
    EXPECT_TRUE(live().slots.empty());
}

TEST_F(SetlistControllerTest, ATakeOverOfAWholeSetListCountsUpTo128AndACancelKeepsNoneOfIt) {
    start({});
    std::vector<TaskProgress> shown;
    QObject::connect(&tasks, &TaskRunner::progressChanged, &tasks, [&] {
        // progress() is empty while no work shows a bar. Skipping those signals keeps shown.back()
        // at the last real count, which the wait below relies on.
        if (tasks.progress()) {
            shown.push_back(*tasks.progress());
        }
    });
    // Selects all 128 slots of the source set list, including the ones numberedSource() neither
    // names nor fills.
    source.selectSourcePage(SelectionScope::all, false);
    const Bytes before = stored(document);
    // The commit waits for the project's lock: every slot has been read by then, and the cancel lands
    // before anything is written.
    test::Gate locked;
    test::Gate release;
    std::thread holder([&] {
        ProjectRepository::withLock(document, [&](const fs::path&) {
            locked.open();
            release.wait();
        });
    });
    locked.wait();
    setlists.addSelectedSlot();
    // Waiting for 128 proves that the count reaches its end while the lock still holds back the
    // commit, so the cancel falls between reading and writing.
    const bool counted = test::waitFor([&] { return !shown.empty() && shown.back().done == 128; });
    tasks.cancelWorkspaceTasks();
    const bool ended = test::waitFor([this] { return !tasks.loading(); });
    release.open();
    holder.join();

    // Both results are asserted only after the release and the join, so a failure cannot leave the
    // thread running.
    ASSERT_TRUE(counted);
    ASSERT_TRUE(ended);
    // The first report is 0 of 128, so the bar appears with its full length before a slot is
    // counted.
    EXPECT_EQ(shown.front(), (TaskProgress{0, 128, QStringLiteral("0 von 128 Slots")}));
    EXPECT_EQ(shown.back(), (TaskProgress{128, 128, QStringLiteral("128 von 128 Slots")}));
    EXPECT_FALSE(tasks.progress()) << "the bar goes with the work";
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Übernahme abgebrochen; keine Slots übernommen."));
    EXPECT_EQ(stored(document), before);
    EXPECT_TRUE(live().slots.empty());

    // The same selection is taken over again without selecting anew: the cancel left it in place
    // and the controller ready for another run. The lock is free by now, so this run commits.
    shown.clear();
    takeOver();
    EXPECT_EQ(shown.back().done, 128u);
    EXPECT_EQ(live().slots.size(), 128u);
    EXPECT_EQ(statusTexts().last(), QStringLiteral("128 Slots und Quellversion gesichert. "
                                                   "Klangabhängigkeiten werden beim Export geprüft."));
}

TEST_F(SetlistControllerTest, SpeaksOfOneSlotInTheSingular) {
    start({});
    select({4});
    takeOver();
    // One slot changes the noun and also the possessive: "1 Slot und seine" here, against "3 Slots
    // und ihre" in the test with three slots.
    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Sichere 1 Slot und seine Quellversion …"),
                           QStringLiteral("1 Slot und Quellversion gesichert. "
                                          "Klangabhängigkeiten werden beim Export geprüft.")}));
}

TEST_F(SetlistControllerTest, TakesOneTileOverAloneAndNeedsRoomAndAFocusedSlot) {
    start({});
    // There is room in the empty set list, but no source slot has been selected yet.
    EXPECT_FALSE(setlists.canTakeOver());
    select({1, 2, 3, 4, 5});
    // Takes over the named tile alone and narrows the selection of five to it. The empty set list
    // puts it at position 0.
    setlists.takeOverSourceSlot(4);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));

    EXPECT_EQ(source.selectedSourceSlots(), std::set<int>{4});
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{0, "Slot 4"}}));

    // A full set list takes nothing more.
    std::vector<std::int64_t> all;
    for (std::int64_t position = 0; position < 128; ++position) {
        all.push_back(position);
    }
    start(all);
    // Now a slot is selected but no position is free, the opposite of the first check in this
    // test.
    select({1});
    EXPECT_FALSE(setlists.canTakeOver());
}

TEST_F(SetlistControllerTest, SelectsTargetPositionsWithClicksAndModifiers) {
    start({0, 1, 2, 5});
    // Reads through the slot without checking it, so it may be asked only for occupied positions:
    // here 0, 1, 2 and 5.
    const auto idAt = [this](int position) { return live().slot(position)->id; };
    setlists.selectTargetPosition(1, Qt::NoModifier);
    EXPECT_EQ(setlists.activeTargetPositions(), std::set<int>{1});
    EXPECT_EQ(setlists.selectedDraftSlot(), idAt(1));

    // The range runs from the anchor at 1 to 5 and includes the free positions 3 and 4. Hence five
    // active positions but just three selected slots, and the clicked end becomes both the
    // inspector's slot and the insertion position.
    setlists.selectTargetPosition(5, Qt::ShiftModifier);
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(setlists.selectedTargetSlots(), (std::set<UUID>{idAt(1), idAt(2), idAt(5)}));
    EXPECT_EQ(setlists.selectedDraftSlot(), idAt(5));
    EXPECT_EQ(setlists.targetInsertionPosition(), 5);

    // Taking a position out still moves the anchor to it, which the next click depends on: its
    // range runs from 2 down to 0 and so brings 2 back.
    setlists.selectTargetPosition(2, Qt::ControlModifier); // toggled off
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{1, 3, 4, 5}));
    setlists.selectTargetPosition(0, Qt::ShiftModifier | Qt::ControlModifier); // range from anchor 2, added
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{0, 1, 2, 3, 4, 5}));

    // In multi mode a plain click behaves like one with Control: it adds to the selection instead
    // of replacing it.
    setlists.setTargetMultiMode(true);
    setlists.selectTargetPosition(9, Qt::NoModifier); // a free position joins
    EXPECT_TRUE(setlists.activeTargetPositions().contains(9));
    setlists.setTargetMultiMode(false);

    // All 128 positions become active, but only the four occupied ones yield slots; the lowest of
    // them, at 0, becomes the selected one.
    setlists.selectTargetPage(SelectionScope::all, false);
    EXPECT_EQ(setlists.activeTargetPositions().size(), 128u);
    EXPECT_EQ(setlists.selectedTargetSlots().size(), 4u);
    EXPECT_EQ(setlists.selectedDraftSlot(), idAt(0));

    setlists.clearTargetSelection();
    EXPECT_TRUE(setlists.activeTargetPositions().empty());
    EXPECT_FALSE(setlists.selectedDraftSlot());
}

TEST_F(SetlistControllerTest, TurningThePageMovesTheInsertionPosition) {
    start({70});
    // With no position selected, turning the page puts the insertion position at the page's first
    // tile: 3 * 16 = 48.
    setlists.setTargetPage(3);
    EXPECT_EQ(setlists.targetInsertionPosition(), 48);
    setlists.selectTargetPosition(70, Qt::NoModifier); // the inspector's slot, on page 4
    // Leaves page 4, which holds positions 64 to 79, and comes back. The selected slot at 70 is
    // then the insertion position again, and not the page's first tile at 64.
    setlists.setTargetPage(3);
    setlists.setTargetPage(4);
    EXPECT_EQ(setlists.targetInsertionPosition(), 70);
    setlists.setTargetPage(5);
    EXPECT_EQ(setlists.targetInsertionPosition(), 80);
    // 128 positions of 16 each make pages 0 to 7, so a larger number is held at 7.
    setlists.setTargetPage(12);
    EXPECT_EQ(setlists.targetPage(), 7);
}

TEST_F(SetlistControllerTest, ChoosingASetListPassesTheGuardAndStartsOverOnIt) {
    start({0, 1});
    setlists.setTargetPage(2);
    // Position 33 lies on page 2. Page and selection are both moved off their starting values, so
    // the checks at the end can tell a reset from values that were never changed.
    setlists.selectTargetPosition(33, Qt::NoModifier);
    const UUID second = project.project()->draftSetlists[1].id;
    bool dirty = true;
    guard.registerEditor(EditorRole::slotInspector,
                         {[&dirty] { return dirty; }, [](std::function<void()> afterSave) { afterSave(); },
                          [&dirty] { dirty = false; }});

    setlists.chooseDraftSetlist(second);
    // The old title still stands while the question is open. The number in front is the set list's
    // index padded to three digits, so "Live" is 000 and "Zwei" 001.
    EXPECT_EQ(setlists.targetSetlistTitle(), QStringLiteral("000 \u00B7 Live"));
    guard.answer(WorkspaceGuard::Answer::cancel);
    EXPECT_EQ(project.selectedDraftSetlist(), project.project()->draftSetlists[0].id);

    // The cancelled request is gone, so the choice has to be made again before the guard can carry
    // it out.
    setlists.chooseDraftSetlist(second);
    guard.answer(WorkspaceGuard::Answer::discard);
    EXPECT_EQ(project.selectedDraftSetlist(), second);
    EXPECT_EQ(setlists.targetSetlistTitle(), QStringLiteral("001 \u00B7 Zwei"));
    EXPECT_EQ(project.draftSetlistName(), QStringLiteral("Zwei"));
    EXPECT_EQ(setlists.targetPage(), 0);
    EXPECT_EQ(setlists.targetInsertionPosition(), 0);
    EXPECT_TRUE(setlists.selectedTargetPositions().empty());
}

TEST_F(SetlistControllerTest, MatchesTheTargetSearchOnSlotNamesInAnyCase) {
    start({0});
    const DraftSlot slot = *live().slot(0);
    // No search text has been set yet, and then a slot matches.
    EXPECT_TRUE(setlists.matchesTargetSearch(slot));
    // The slot is named "Old 0", so this match depends on ignoring case.
    setlists.setTargetSearch(QStringLiteral("old 0"));
    EXPECT_TRUE(setlists.matchesTargetSearch(slot));
    setlists.setTargetSearch(QStringLiteral("bass"));
    EXPECT_FALSE(setlists.matchesTargetSearch(slot));
}

TEST_F(SetlistControllerTest, ATakeOverWaitsBehindTheUnsavedChangesQuestion) {
    start({});
    select({2});
    bool dirty = true;
    // The editor registered here is the combi editor and not the slot inspector: unsaved values
    // there hold a take-over back too.
    guard.registerEditor(EditorRole::combiEditor,
                         {[&dirty] { return dirty; }, [](std::function<void()> afterSave) { afterSave(); },
                          [&dirty] { dirty = false; }});
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);

    setlists.addSelectedSlot();
    setlists.addSelectedSlot(); // dropped while the first waits
    EXPECT_EQ(questions.size(), 1);
    // Nothing has begun while the question is open, neither work nor a status text.
    EXPECT_FALSE(tasks.loading());
    EXPECT_TRUE(statuses.isEmpty());

    guard.answer(WorkspaceGuard::Answer::discard);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    // One slot at position 0 and none after it: the answer carried out one take-over, not two.
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{0, "Slot 2"}}));
}

TEST(SetlistTitles, NameTheTargetSetAfterItsBaseItsFolderOrNot) {
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QString()};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    // The flag beside the text is false for the general wordings, "Kein Ziel geöffnet" and "Neues
    // Set", and true in the cases below where a folder or a base file gives the name.
    EXPECT_EQ(setlists.targetSetTitle(), (ShownText{QStringLiteral("Kein Ziel geöffnet"), false}));
    EXPECT_EQ(setlists.targetSetlistTitle(), QStringLiteral("Keine Setlist"));

    // Stores a project in the given folder and loads it. The folder matters as much as the
    // content, because the title can come from its name.
    const auto loaded = [&](const KronosProject& stored, const fs::path& where) {
        fs::create_directories(where);
        const fs::path file = Fixture::writeDocument(stored, where);
        project.loadDraftProject({"Tessaro", "--project", file.string()});
        EXPECT_TRUE(test::waitFor([&] { return !tasks.loading(); }));
    };
    loaded(Fixture::withSetlists({"Live"}), folder / "Sommerfest");
    EXPECT_EQ(setlists.targetSetTitle(), (ShownText{QStringLiteral("Sommerfest"), true}));

    // A folder named by a bare UUID has no name worth showing, so the title falls back to the
    // general wording.
    loaded(Fixture::withSetlists({"Live"}), folder / UUID::random().toString());
    EXPECT_EQ(setlists.targetSetTitle(), (ShownText{QStringLiteral("Neues Set"), false}));

    KronosProject whole = Fixture::complete(); // its first source is the whole-set base "Live.PCG"
    // The base file's name without its extension wins over the folder: "Live" and not "Ganzes".
    loaded(whole, folder / "Ganzes");
    EXPECT_EQ(setlists.targetSetTitle(), (ShownText{QStringLiteral("Live"), true}));

    // A base the window made from the project's own empty target is a new set, named by its folder.
    loaded(whole, folder / "Neu");
    KronosProject fresh = *project.project();
    // Points the base at an "EmptyTarget-" folder within the project's own folder. With the same
    // project otherwise, the title turns from the base name "Live" to the folder name "Neu".
    fresh.sources.front().pcgLocationHint =
        (folder / "Neu" / ("EmptyTarget-" + UUID::random().toString()) / "Empty.PCG").string();
    project.adoptReloadedProject(fresh);
    EXPECT_EQ(setlists.targetSetTitle(), (ShownText{QStringLiteral("Neu"), true}));
}

TEST(SlotLabels, NameTheKindTheSlotRecordPlays) {
    const std::vector<std::pair<Bytes, QString>> cases = {
        {Fixture::slotRecord("C", {.kind = 0}), "COMBI"},
        {Fixture::slotRecord("P", {.kind = 1}), "PROG"},
        {Fixture::slotRecord("S", {.kind = 2}), "SONG"},
        {[] {
             Bytes record = Fixture::slotRecord("X");
             // Sets both low bits of byte 24, which makes the kind 3. Kinds 0 to 2 have names; 3
             // must give "?" and not one of them.
             record[24] |= 0x03;
             return record;
         }(),
         "?"},
        {Bytes(541, 0), "?"},
        {Bytes(543, 1), "?"},
    };
    // The last two records are one byte short and one byte long around 542. Their bytes alone
    // would read as kinds 0 and 1, so "?" shows that the length counts as well.
    for (const auto& [record, kind] : cases) {
        DraftSlot slot;
        slot.rawSlot = record;
        EXPECT_EQ(slotKind(slot), kind) << record.size();
    }
}

// Drops: the drag texts the tiles write, checked while hovering and carried out on release.
class SlotDropTest : public SetlistControllerTest {
protected:
    // Names the version of the source opened by start(), as a tile of that source would. Set list
    // 0 is the default because the numbered slots are there.
    QString sourceText(std::vector<std::int64_t> slots, std::int64_t setlist = 0) const {
        return QString::fromStdString(SlotDragPayload::text(
            SlotDragPayload::Source{source.sourceVersion()->id, setlist, std::move(slots)}));
    }

    QString gridText(const std::vector<std::int64_t>& positions) const {
        // Describes a block by its positions together with what stood at each when the drag began.
        SlotDragPayload::ProjectPositions grid{project.project()->id, live().id, positions, {}};
        for (const std::int64_t position : positions) {
            const std::optional<DraftSlot> slot = live().slot(position);
            // A free position is recorded as nullopt instead of being left out, so the ids stay in
            // step with the positions, and a gap that has been filled since can be noticed.
            grid.expectedIDs.push_back(slot ? std::optional<UUID>(slot->id) : std::nullopt);
        }
        return QString::fromStdString(SlotDragPayload::text(grid));
    }

    bool drop(const QString& text, int position) {
        // The return value says whether the drop was accepted; the writing ends later, hence the
        // wait. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        const bool taken = setlists.receiveDrop({text}, position);
        EXPECT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        return taken;
    }
};

TEST_F(SlotDropTest, SourceSlotsLandFromTheDropPositionReplacingWhatStandsThere) {
    start({125, 126, 127, 3});
    const QString text = sourceText({5, 6, 7});
    EXPECT_FALSE(setlists.canReceiveSlotDrop(text, 126)); // 126 + 3 passes the end

    // 125 + 3 = 128 ends exactly at the last position, so this drop fits where the one at 126 does
    // not.
    EXPECT_TRUE(setlists.canReceiveSlotDrop(text, 125));
    EXPECT_TRUE(drop(text, 125));

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Sichere 3 Slots und ihre Quellversion …"),
                           QStringLiteral("3 Slots und Quellversion gesichert. "
                                          "Klangabhängigkeiten werden beim Export geprüft.")}));
    const auto layout = Fixture::layout(live());
    // Unlike a take-over by selection, which looks for free positions, a drop replaces what it
    // lands on: "Old 125" to "Old 127" are gone, while position 3 outside the block is untouched.
    EXPECT_EQ(layout, (Fixture::SlotLayout{{3, "Old 3"}, {125, "Slot 5"}, {126, "Slot 6"}, {127, "Slot 7"}}));
    EXPECT_EQ(project.project(), ProjectStore::load(document));
    EXPECT_EQ(setlists.targetPage(), 7);
    // The dropped slots become the source's selection, with the first of them as its focused slot.
    EXPECT_EQ(source.selectedSourceSlots(), (std::set<int>{5, 6, 7}));
    EXPECT_EQ(source.selectedSlot(), 5);
}

TEST_F(SlotDropTest, RefusesStaleOrForeignSourceTextsWithoutAWord) {
    start({});
    const Bytes before = stored(document);
    const QString otherVersion =
        QString::fromStdString(SlotDragPayload::text(SlotDragPayload::Source{UUID::random(), 0, {1}}));
    // Three kinds of text to refuse: a well-formed one naming an unknown source version, the right
    // version with set list 1 in place of 0, and text that is no payload.
    for (const QString& text : {otherVersion, sourceText({1}, 1), QStringLiteral("Slot 1")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(setlists.canReceiveSlotDrop(text, 0));
        EXPECT_FALSE(drop(text, 0));
    }
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_EQ(stored(document), before);
}

TEST_F(SlotDropTest, UnsavedEditorValuesBlockTheDropAndItsMark) {
    start({3});
    // This editor always reports unsaved values, and its save and discard do nothing, so the block
    // lasts for the whole test.
    guard.registerEditor(EditorRole::slotInspector, {[] { return true; }, [](auto) {}, [] {}});
    const Bytes before = stored(document);
    const QString text = gridText({3});

    // The hover check refuses without a status, since it may run many times during one drag; the
    // text comes only with the release below.
    EXPECT_FALSE(setlists.canReceiveSlotDrop(text, 10));
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_FALSE(drop(text, 10));

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral(
                  "Bitte die ungespeicherten Änderungen vor dem Ablegen speichern oder verwerfen.")}));
    EXPECT_EQ(stored(document), before);
    EXPECT_TRUE(setlists.selectedTargetSlots().empty());
}

TEST_F(SlotDropTest, MovesAGridBlockWithItsGapInOneUndoStep) {
    start({3, 5, 11});
    const KronosProject before = *project.project();
    const UUID a = live().slot(3)->id;
    const UUID b = live().slot(5)->id;

    // The block 3, 4, 5 lands on 10, 11, 12. Position 4 is empty and travels as a gap, so 11 ends
    // up empty and "Old 11" is replaced by nothing. The status and the selected positions count
    // three, though two slots moved.
    EXPECT_TRUE(drop(gridText({3, 4, 5}), 10));

    EXPECT_EQ(statusTexts().last(),
              QStringLiteral("3 Slots verschoben · belegte Zielkacheln ersetzt. Rückgängig mit Strg+Z."));
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{10, "Old 3"}, {12, "Old 5"}}));
    EXPECT_EQ(setlists.selectedTargetPositions(), (std::set<int>{10, 11, 12}));
    // The ids are those from before the drop: a move keeps a slot's identity, where a pasted copy
    // gets a new one.
    EXPECT_EQ(setlists.selectedTargetSlots(), (std::set<UUID>{a, b}));
    EXPECT_EQ(setlists.selectedDraftSlot(), a);
    EXPECT_EQ(setlists.targetPositionAnchor(), 10);
    EXPECT_EQ(setlists.targetInsertionPosition(), 10);
    EXPECT_EQ(setlists.targetPage(), 0);
    EXPECT_EQ(project.undoProjects().size(), 1u);

    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Projektänderung rückgängig gemacht."));
    // Compares the whole stored project, so the undo must bring back the replaced "Old 11" as well
    // as both moved slots.
    EXPECT_EQ(ProjectStore::load(document), before);
}

TEST_F(SlotDropTest, GridBlocksAreCheckedAgainstTheSlotsStandingNow) {
    start({3, 5});
    const QString dragged = gridText({3, 4, 5});
    // Moves "Old 5" to position 4. The text made before still expects 4 to be free and that slot
    // to be at 5, so it no longer describes the set list.
    ASSERT_TRUE(drop(gridText({5}), 4)); // the block's middle is no longer free
    const Bytes before = stored(document);
    // The helping drop above left its own status, which would spoil the check for silence.
    statuses.clear();

    EXPECT_FALSE(setlists.canReceiveSlotDrop(dragged, 10));
    EXPECT_FALSE(drop(dragged, 10));
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_EQ(stored(document), before);

    // A drop further on turns the panel to the drop's page; ids in lower case name the same slots.
    const QString lower = gridText({3, 4}).toLower();
    EXPECT_TRUE(setlists.canReceiveSlotDrop(lower, 33));
    // The slots now at 3 and 4 go to 33 and 34, and 33 / 16 gives page 2.
    EXPECT_TRUE(drop(lower, 33));
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{33, "Old 3"}, {34, "Old 5"}}));
    EXPECT_EQ(setlists.targetPage(), 2);
}

TEST_F(SlotDropTest, MovesSlotsNamedByIdOntoAnotherSetlist) {
    start({3, 5});
    const UUID a = live().slot(3)->id;
    // Written out by hand: this form names the project, the set list and the slot's id, where
    // gridText() names positions.
    const QString text =
        QStringLiteral("kronos-drafts:%1:%2:%3")
            .arg(QString::fromStdString(project.project()->id.toString()),
                 QString::fromStdString(live().id.toString()), QString::fromStdString(a.toString()));
    const UUID second = project.project()->draftSetlists[1].id;
    // Shows the other set list before the drop, so the slot's own set list and the one it lands on
    // differ.
    project.selectDraftSetlist(second);

    EXPECT_TRUE(drop(text, 20));

    EXPECT_EQ(statusTexts().last(),
              QStringLiteral("1 Slots verschoben · belegte Zielkacheln ersetzt. Rückgängig mit Strg+Z."));
    EXPECT_EQ(Fixture::layout(project.project()->draftSetlists[1]), (Fixture::SlotLayout{{20, "Old 3"}}));
    EXPECT_EQ(setlists.selectedDraftSlot(), a);
    EXPECT_EQ(setlists.targetPage(), 1);
}

// Editing the target selection: moves, removal, batch edits and the slot clipboard, on a clipboard in
// memory.
class SelectionEditTest : public SetlistControllerTest {
protected:
    // Takes the place of the system clipboard, so tests neither read nor overwrite what the
    // desktop holds.
    MemoryClipboard clipboard;
    SlotInspector inspector{tasks, guard, project, setlists};

    SelectionEditTest() { setlists.setClipboard(clipboard); }

    void click(int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        setlists.selectTargetPosition(position, modifiers);
    }

    void selectRange(int first, int last) {
        // The plain click clears the earlier selection and sets the anchor; the second click
        // extends from there. Free positions in between are included.
        click(first);
        click(last, Qt::ShiftModifier);
    }

    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    // Reads the status standing now, so it also works without clearing the spy. Silence has to be
    // checked with statusTexts() instead.
    QString lastStatus() const { return tasks.status(); }
};

TEST_F(SelectionEditTest, CopiesPositionsWithTheirGapAndPastesThemUnderNewIds) {
    start({4, 6, 11});
    selectRange(4, 6);
    // Copied by value, because the ids are compared after the paste has changed the project.
    const DraftSlot a = *live().slot(4);
    const DraftSlot b = *live().slot(6);

    // The argument chooses between copying (false) and cutting (true).
    setlists.copyTargetSlots(false);

    EXPECT_EQ(lastStatus(), QStringLiteral("3 Slots kopiert. Zielplatz wählen und einfügen (Strg+V)."));
    ASSERT_TRUE(setlists.slotClipboard());
    // The system clipboard gets just a marker with a token, while the slots stay with the
    // controller. A paste needs the two to match.
    EXPECT_EQ(clipboard.text(), QStringLiteral("kronos-slot-clipboard:") + setlists.slotClipboard()->token);
    EXPECT_TRUE(setlists.canPasteSlots());
    EXPECT_EQ(project.project(), ProjectStore::load(document)); // copying writes nothing

    click(10);
    setlists.pasteTargetSlots();
    settle();

    EXPECT_EQ(lastStatus(),
              QStringLiteral("3 Slots ab Platz 10 eingefügt. Andere Plätze bleiben unverändert."));
    const auto layout = Fixture::layout(live());
    EXPECT_EQ(layout.at(10), "Old 4");
    EXPECT_EQ(layout.at(12), "Old 6");
    EXPECT_FALSE(layout.contains(11)); // the gap is pasted too: what stood at 11 is gone
    EXPECT_EQ(layout.at(4), "Old 4");
    EXPECT_NE(live().slot(10)->id, a.id);
    EXPECT_NE(live().slot(12)->id, b.id);
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{10, 11, 12}));
    EXPECT_EQ(setlists.selectedDraftSlot(), live().slot(10)->id);

    // A copy can be pasted again, each time under new ids.
    const UUID first = live().slot(10)->id;
    // The second paste is compared with the first one's id, so the new ids must come from each
    // paste and not from the copy.
    click(20);
    setlists.pasteTargetSlots();
    settle();
    EXPECT_NE(live().slot(20)->id, first);
    EXPECT_TRUE(setlists.slotClipboard());

    // Three rows do not fit from 126 on.
    click(126);
    setlists.pasteTargetSlots();
    settle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Nicht eingefügt: Diese Slot-Position ist ungültig."));
    EXPECT_FALSE(Fixture::layout(live()).contains(126));
}

TEST_F(SelectionEditTest, PasteNeedsItsOwnMarkerAndProject) {
    start({4});
    click(4);
    setlists.copyTargetSlots(false);
    const QString marker = *clipboard.text();

    // Simulates another program's copy. The controller still holds its slots, but without the
    // marker they may not be pasted, and the attempt stays silent.
    clipboard.setText(QStringLiteral("anderer Text"));
    EXPECT_FALSE(setlists.canPasteSlots());
    statuses.clear();
    click(30);
    setlists.pasteTargetSlots();
    settle();
    EXPECT_FALSE(Fixture::layout(live()).contains(30));
    EXPECT_TRUE(statusTexts().isEmpty());

    // Putting the marker back is enough to allow the paste again, so the foreign text did not drop
    // the copied slots.
    clipboard.setText(marker);
    EXPECT_TRUE(setlists.canPasteSlots());

    start({4}); // another working project: the same marker no longer pastes
    EXPECT_FALSE(setlists.canPasteSlots());
}

TEST_F(SelectionEditTest, ACutMovesOnceAndOnlyWhileItsSlotsAreUnchanged) {
    start({4, 5});
    selectRange(4, 5);
    const UUID a = live().slot(4)->id;

    setlists.copyTargetSlots(true);
    EXPECT_EQ(lastStatus(),
              QStringLiteral("2 Slots zum Verschieben vorgemerkt. Zielplatz wählen und einfügen (Strg+V)."));
    EXPECT_EQ(Fixture::layout(live()).size(), 2u); // a cut changes nothing yet

    // One of the cut slots is edited: the paste refuses and the clipboard stays.
    click(4);
    inspector.setApplyBatchColor(true);
    inspector.setDraftColor(3);
    inspector.applyBatch();
    settle();
    const KronosProject edited = *project.project();
    click(5); // the selection no longer matters to a paste
    click(20);
    setlists.pasteTargetSlots();
    settle();
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Nicht eingefügt: Das Projekt wurde inzwischen geändert. Bitte erneut prüfen."));
    // The refused paste leaves the colour edit as the latest state, and the clipboard is kept.
    EXPECT_EQ(project.project(), edited);
    EXPECT_TRUE(setlists.slotClipboard());

    // Cut again and paste overlapping the cut positions: the slots move, ids kept, and the cut is used up.
    selectRange(4, 5);
    setlists.copyTargetSlots(true);
    // Pasting 4 and 5 from position 5 on lands on 5 and 6. Position 5 is both origin and target,
    // so the move must not overwrite the second slot with the first; the final count of two checks
    // this.
    click(5);
    setlists.pasteTargetSlots();
    settle();
    EXPECT_EQ(lastStatus(),
              QStringLiteral("2 Slots ab Platz 5 eingefügt. Andere Plätze bleiben unverändert."));
    EXPECT_EQ(live().slot(5)->id, a);
    EXPECT_FALSE(live().slot(4));
    EXPECT_EQ(Fixture::layout(live()).size(), 2u);
    // A cut is used up by its paste, unlike a copy, because the slots have left their old
    // positions.
    EXPECT_FALSE(setlists.slotClipboard());
    EXPECT_FALSE(setlists.canPasteSlots());
}

TEST_F(SelectionEditTest, MovesTheSelectionToFixedPositionsOrAnotherSetListsFirstFreeRun) {
    start({10, 11, 12, 30});
    selectRange(10, 12);

    // The three selected positions would end at 128 and 129 here and below, both past the last
    // position, 127.
    EXPECT_FALSE(setlists.canMoveSelection(126));
    EXPECT_FALSE(setlists.canMoveSelection(127));
    // 11 to 13 covers two of the selection's own positions and the free 13. By contrast 28 to 30
    // reaches "Old 30", which is not part of the selection and, unlike with a drop, is not
    // replaced.
    EXPECT_TRUE(setlists.canMoveSelection(11));  // only their own positions overlap
    EXPECT_FALSE(setlists.canMoveSelection(28)); // 30 holds another slot
    EXPECT_FALSE(setlists.canMoveSelection(-1));

    setlists.transferTargetSelection(false, std::nullopt, 11);
    settle();
    EXPECT_EQ(lastStatus(), QStringLiteral("3 Slots auf feste Zielplätze verschoben."));
    EXPECT_EQ(Fixture::layout(live()),
              (Fixture::SlotLayout{{11, "Old 10"}, {12, "Old 11"}, {13, "Old 12"}, {30, "Old 30"}}));
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{11, 12, 13}));
    EXPECT_EQ(setlists.targetInsertionPosition(), 11);

    // Into the other set list's first free run: it becomes the shown one, the moved slots selected.
    const UUID other = project.project()->draftSetlists[1].id;
    // A target set list without a position means its first free run, which in the empty "Zwei"
    // starts at 0.
    setlists.transferTargetSelection(false, other, std::nullopt);
    settle();
    EXPECT_EQ(project.selectedDraftSetlist(), other);
    EXPECT_EQ(Fixture::layout(project.project()->draftSetlists[1]),
              (Fixture::SlotLayout{{0, "Old 10"}, {1, "Old 11"}, {2, "Old 12"}}));
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(setlists.targetPage(), 0);
}

TEST_F(SelectionEditTest, AMoveWithoutAFreeRunDoesNothingQuietly) {
    std::vector<std::int64_t> full;
    for (std::int64_t position = 0; position < 128; ++position) {
        full.push_back(position);
    }
    start({0, 1});
    selectRange(0, 1);
    // The other set list is full: no run for two slots.
    KronosProject changed = *project.project();
    for (const std::int64_t position : full) {
        DraftSlot slot = Fixture::sourceSlot(changed.sources[0].id, "Full", 0, 0);
        slot.targetPosition = position;
        changed.draftSetlists[1].slots.push_back(std::move(slot));
    }
    // Writes the filled project into the folder of the loaded one and reloads it, so the session
    // and the file agree. Otherwise the transfer could fail as an outside change and not for lack
    // of room.
    Fixture::writeDocument(changed, document.parent_path());
    project.reloadProject([](std::exception_ptr) {});
    settle();
    // Selected again on the reloaded project, so there is something to move and the full set list
    // is what stops it.
    selectRange(0, 1);
    statuses.clear();
    const Bytes before = stored(document);

    setlists.transferTargetSelection(false, changed.draftSetlists[1].id, std::nullopt);
    settle();

    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_EQ(stored(document), before);
}

TEST_F(SelectionEditTest, ABatchEditWritesOnlyTheSettingsSwitchedOn) {
    start({10, 11, 12});
    selectRange(10, 12);
    ASSERT_TRUE(inspector.batchSelection());
    const KronosProject before = *project.project();
    // A batch selection alone is not enough: no setting has been switched on yet.
    EXPECT_FALSE(inspector.canApplyBatch());

    inspector.setApplyBatchColor(true);
    inspector.setDraftColor(8);
    inspector.setDraftVolume(5); // not switched on: stays as stored
    // Only the colour, the third value, is set. The volume was entered but not switched on, so it
    // is left out.
    ASSERT_EQ(inspector.batchValues(), (BatchSlotValues{std::nullopt, std::nullopt, 8, std::nullopt}));
    inspector.applyBatch();
    settle();

    EXPECT_EQ(lastStatus(), QStringLiteral("Gewählte Einstellungen für 3 Slots gespeichert."));
    for (std::size_t index = 0; index < 3; ++index) {
        const Bytes& was = before.draftSetlists[0].slots[index].rawSlot;
        const Bytes& now = live().slots[index].rawSlot;
        ASSERT_EQ(now.size(), was.size());
        // The colour takes bits 2 to 5 of byte 24, so colour 8 is stored there as 0x20.
        EXPECT_EQ((now[24] >> 2) & 0x0F, 8);
        for (std::size_t at = 0; at < now.size(); ++at) {
            // 0xC3 masks out exactly those four bits. The two low bits with the slot's kind and
            // the two high bits are still compared, as are all other bytes in full.
            const int mask = at == 24 ? 0xC3 : 0xFF; // only the colour bits may differ
            EXPECT_EQ(now[at] & mask, was[at] & mask) << "byte " << at;
        }
        EXPECT_EQ(live().slots[index].name, before.draftSetlists[0].slots[index].name);
    }
    EXPECT_EQ(setlists.activeTargetPositions(), (std::set<int>{10, 11, 12})); // the selection stays
}

TEST_F(SelectionEditTest, RemovesTheSelectionAndLetsItGo) {
    start({10, 11, 12, 40});
    selectRange(10, 12);

    setlists.removeTargetSelection();
    settle();

    EXPECT_EQ(lastStatus(),
              QStringLiteral("3 Slots entfernt. Sampledateien bleiben erhalten; Rückgängig ist verfügbar."));
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{40, "Old 40"}}));
    // After a removal there is nothing left to point at, so positions and inspector slot are both
    // cleared; after a batch edit the selection stays.
    EXPECT_TRUE(setlists.activeTargetPositions().empty());
    EXPECT_FALSE(setlists.selectedDraftSlot());
    EXPECT_EQ(project.undoProjects().size(), 1u);
}

TEST_F(SelectionEditTest, EditsWaitBehindUnsavedInspectorValues) {
    start({10, 11});
    click(10);
    // Typing a name without saving is what makes the inspector report unsaved values to the guard.
    inspector.setDraftName(QStringLiteral("Geändert"));
    ASSERT_TRUE(guard.hasUnsavedEdits());
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);

    setlists.removeTargetSelection();
    EXPECT_EQ(questions.count(), 1);
    // Both slots are still there while the question is open.
    EXPECT_EQ(Fixture::layout(live()).size(), 2u);

    guard.answer(WorkspaceGuard::Answer::discard);
    settle();
    // Discarding drops the typed name and then runs the waiting removal on position 10, without a
    // second call.
    EXPECT_EQ(Fixture::layout(live()), (Fixture::SlotLayout{{11, "Old 11"}}));
}

} // namespace
} // namespace tessaro::app
