/*
 * Checks the review of open sound decisions before an export, from the EXs number profile up to
 * the way back into the export sheet. The plain selection is tested first, then the same rules
 * through its view, where ticks stay in memory until the save button writes them to the settings.
 * The review tests share a fixture whose session reads a made-up inventory and reports saves,
 * jumps and loads into fields the tests inspect. Loading runs through the task controller, so a
 * test calls load, waits until the inventory is there, and only then looks at choices and counts.
 * The later tests drive the real export workflow instead, where closing the review sheet decides
 * which sheet comes next.
 */
#include "Tessaro/Export/ExportReviewSession.h"
#include "Tessaro/ExportReview/EXsProfileSelection.h"
#include "Tessaro/ExportReview/ExportReviewView.h"
#include "Tessaro/ExportReview/ExportTasksCard.h"
#include "Tessaro/ExportReview/KronosEXsProfileView.h"
#include "Tests/App/AppTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro::app {
namespace {

using test::waitFor;

// Finds the expected matches by brute force over 1 to 9999, so the search is compared with a
// result that shares none of its code. The numbers come out ascending, which the comparisons and
// the row indexes further down rely on.
std::vector<std::int64_t> numbersContaining12() {
    std::vector<std::int64_t> numbers;
    for (std::int64_t number = 1; number <= 9999; ++number) {
        if (std::to_string(number).find("12") != std::string::npos) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// Builds a fresh selection for each query, with nothing ticked and no name, so no query can be
// influenced by the one before it.
std::vector<std::int64_t> visible(const QString& query) {
    EXsProfileSelection selection({}, QString());
    selection.setQuery(query);
    return selection.visibleNumbers();
}

TEST(EXsProfileSelection, SearchesByTheDecimalFormOfOneNumber) {
    const std::vector<std::int64_t> twelve = numbersContaining12();
    ASSERT_EQ(twelve.front(), 12);
    ASSERT_EQ(twelve.back(), 9912);
    // Each spelling comes down to the number 12: surrounding blanks, the prefix in either case, a
    // leading zero and a plus sign all drop out. The match is then made on the digits "12", so 112
    // and 1200 are found as well as 12 itself.
    for (const char* query : {"12", "exs12", "EXs 12", "012", "+12", "\texs 12  "}) {
        EXPECT_EQ(visible(QString::fromUtf8(query)), twelve) << query;
    }
    // Text that yields no number finds nothing instead of everything. That covers the prefix
    // alone, a blank query, a minus sign, stray letters, a space between digits, and a value too
    // large for 64 bits.
    for (const char* query : {"EXs", "   ", "-12", "12a", "x12", "1 2", "99999999999999999999"}) {
        EXPECT_TRUE(visible(QString::fromUtf8(query)).empty()) << query;
    }
    // Only the empty query lists the whole range. The three blanks above are not treated as empty,
    // so the two cases must stay distinct.
    EXPECT_EQ(visible(QString()).size(), 9999u);
}

TEST(EXsProfileSelection, KeepsValidPreloadedNumbersAndStoresTheCleanedProfile) {
    test::CleanSettings clean;
    AppSettings settings;
    // Of the four preloaded numbers only one survives: 0 and 10000 lie just outside 1 to 9999, and
    // the second 5 is a duplicate. The name carries blanks and a line break for the trimming
    // checked below.
    EXsProfileSelection selection({0, 10000, 5, 5}, QStringLiteral("  Studio\n"));
    EXPECT_EQ(selection.confirmedCount(), 1u);
    EXPECT_TRUE(selection.isTicked(5));
    // Ticking and unticking 7 under an active query must leave no trace, so the saved list is
    // still just 5.
    selection.setQuery(QStringLiteral("7"));
    selection.setTicked(7, true);
    selection.setTicked(7, false);

    // Saving returns the cleaned values as well as storing them, so the caller can pass on exactly
    // what was written.
    const EXsProfileSelection::Saved saved = selection.save(settings);
    EXPECT_EQ(saved.numbers, std::vector<std::int64_t>{5});
    EXPECT_EQ(saved.instrumentName, QStringLiteral("Studio"));
    const QByteArray stored = settings.data(AppSettings::installedEXsKey);
    // Both sides are parsed before comparing, so this check does not depend on the order of the
    // keys.
    EXPECT_EQ(nlohmann::json::parse(stored.toStdString()),
              nlohmann::json::parse(R"({"numbers":[5],"instrumentName":"Studio"})"));

    // A name of 100 characters is cut to 80, both in the returned value and in the stored one.
    EXsProfileSelection longName({}, QString(100, QLatin1Char('a')));
    EXPECT_EQ(longName.save(settings).instrumentName, QString(80, QLatin1Char('a')));
    // Here the stored bytes are compared as text, which also fixes the key order, the absence of
    // spaces and that an empty list is written as [] instead of being left out.
    EXPECT_EQ(settings.data(AppSettings::installedEXsKey).toStdString(),
              R"({"instrumentName":")" + std::string(80, 'a') + R"(","numbers":[]})");
}

TEST(KronosEXsProfileView, FiltersTheLazyListTicksRowsAndSavesOnlyOnSave) {
    test::CleanSettings clean;
    AppSettings settings;
    std::vector<std::pair<std::vector<std::int64_t>, QString>> reports;
    QDialog dialog;
    // The view starts with 5 already confirmed, which is why the footer counts one before anything
    // is ticked.
    KronosEXsProfileView* view =
        KronosEXsProfileView::fill(dialog, {5}, QStringLiteral("Mein Kronos"), settings,
                                   [&reports](const std::vector<std::int64_t>& numbers, const QString& name) {
                                       reports.emplace_back(numbers, name);
                                   });
    // The checks go through the list's model, the same one the user's ticks pass through, so no
    // row has to be drawn.
    QAbstractItemModel& rows = *view->list().model();
    EXPECT_EQ(rows.rowCount(), 9999);
    EXPECT_EQ(view->footer().text(), QStringLiteral("1 bestätigt"));

    view->searchField().setText(QStringLiteral("EXs 12"));
    ASSERT_EQ(rows.rowCount(), static_cast<int>(numbersContaining12().size()));
    // Row indexes count within the filtered list: row 0 is 12 and row 1 is 112, the second number
    // that contains "12".
    EXPECT_EQ(rows.index(1, 0).data().toString(), QStringLiteral("EXs112"));
    // Ticks row 0 of the filtered list, which is 12. Together with the preloaded 5 that makes two
    // confirmed numbers.
    ASSERT_TRUE(rows.setData(rows.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(view->footer().text(), QStringLiteral("2 bestätigt"));
    // The bare prefix empties the list but must not drop ticks: 5 and 12 are both hidden here and
    // still turn up in the save below.
    view->searchField().setText(QStringLiteral("exs"));
    EXPECT_EQ(rows.rowCount(), 0);

    // Cancelling neither writes the settings nor calls the report function. The view keeps its
    // ticks, so the same one can go on to save.
    view->cancelButton().click();
    EXPECT_TRUE(settings.data(AppSettings::installedEXsKey).isEmpty());
    EXPECT_TRUE(reports.empty());

    // The blanks around the name are there to show that the report receives the trimmed form.
    view->nameField().setText(QStringLiteral(" Bühne "));
    view->saveButton().click();
    ASSERT_EQ(reports.size(), 1u);
    // The report lists the numbers in ascending order, the preloaded 5 before the newly ticked 12.
    EXPECT_EQ(reports[0].first, (std::vector<std::int64_t>{5, 12}));
    EXPECT_EQ(reports[0].second, QStringLiteral("Bühne"));
    EXPECT_FALSE(settings.data(AppSettings::installedEXsKey).isEmpty());
}

// Two cases: a combi timbre whose controller can be switched off keeping the sound, and a program whose
// controller can neither be disabled nor forced off; one slot needs EXs12 and EXs40.
ExportReviewInventory syntheticInventory() {
    // Both tone cases share this source, while the slots and set lists get random identifiers that
    // match nothing in the loaded project.
    const UUID source = UUID::random();
    ExportReviewInventory inventory;
    ToneReviewCase combi;
    combi.id = "a-combi";
    combi.sourceID = source;
    combi.owner = {PCGObjectKind::combi, 0, 3};
    combi.program = {PCGObjectKind::program, 0, 9};
    combi.timbre = 1;
    combi.name = "Stage Stack";
    // Only the combi sets this flag. The program leaves it at its default, which is what makes a
    // stored choice to disable it invalid on loading.
    combi.canDisable = true;
    combi.offsets = {40};
    combi.links = {{UUID::random(), UUID::random(), "Live", 37, "Stack"}};
    ToneReviewCase program;
    program.id = "b-program";
    program.sourceID = source;
    program.owner = {PCGObjectKind::program, 0, 4};
    // A program case is its own sounding program, whereas the combi above names a separate program
    // that one of its timbres plays.
    program.program = program.owner;
    program.name = "Organ";
    inventory.tone = {combi, program};
    // The two number lists are equal, so each library the slot needs also counts as missing. A
    // test that wants the slot satisfied clears the missing list.
    inventory.exs = {{{UUID::random(), UUID::random(), "Live", 2, "Choir"}, {12, 40}, {12, 40}}};
    return inventory;
}

// Records what a session hands to its host, so tests can tell a refused or blocked step from one
// that went through. The session's callbacks point back into the fixture and must not run after it
// is gone.
class ExportReviewTest : public ::testing::Test, protected test::WindowControllers {
protected:
    ExportReviewTest() : inventory(syntheticInventory()) {}

    // A session of the loaded project that reads `inventory` and saves through `saves`.
    std::unique_ptr<ExportReviewSession> session(ExportReviewSettings settings,
                                                 std::optional<std::string> focus = std::nullopt) {
        // The host's callbacks answer at once on the calling thread, so a test can check the
        // outcome of a save directly after pressing the button.
        ExportReviewHost host;
        host.save = [this](const ExportReviewSettings& sent,
                           std::function<void(std::optional<QString>)> done) {
            // The settings are recorded before the answer is given, so refused saves are counted
            // too.
            saved.push_back(sent);
            done(failure);
        };
        host.jump = [this](const ExportReviewJump& jump, const std::string&) { jumps.push_back(jump); };
        host.loaded = [this](const ExportReviewInventory&) { ++loads; };
        // A project must be loaded before this runs, because it is dereferenced here. No inventory
        // is given at the start, so load has to fetch it through the last argument. That function
        // copies the fixture's inventory when it is called, so a test may still change it up to
        // then.
        return std::make_unique<ExportReviewSession>(
            tasks, ExportReviewStart{*project.project(), std::nullopt, std::move(settings), std::move(focus)},
            std::move(host), [this](const KronosProject&) { return inventory; });
    }

    ExportReviewInventory inventory;
    std::vector<ExportReviewSettings> saved;
    std::vector<ExportReviewJump> jumps;
    // The answer to the next saves: empty means success, a text means refusal with that message.
    // It stays in force until a test resets it.
    std::optional<QString> failure;
    int loads = 0;
};

TEST_F(ExportReviewTest, LoadingReopensChoicesTheCasesNoLongerAllowAndCountsThemOpen) {
    ASSERT_TRUE(loadProject());
    ExportReviewSettings stored;
    // The program case cannot be disabled, so this stored choice is no longer valid and must come
    // back as pending.
    stored.toneChoices["b-program"] = ToneReviewChoice::disable;
    QDialog dialog;
    // The unique pointer gives up the session here, so from now on the test reaches it through the
    // view.
    ExportReviewView* view = ExportReviewView::fill(dialog, session(stored).release());
    ExportReviewSession& review = view->session();
    review.load();
    ASSERT_TRUE(waitFor([&review] { return review.inventory().has_value(); }));

    EXPECT_EQ(review.settings().toneChoices.at("b-program"), ToneReviewChoice::pending);
    // Nothing was stored for the combi. Loading adds a pending entry for it, so each tone case has
    // a choice afterwards.
    EXPECT_EQ(review.settings().toneChoices.at("a-combi"), ToneReviewChoice::pending);
    // Corrections made while loading do not count as the user's changes; otherwise the sheet would
    // be locked as soon as it opened.
    EXPECT_FALSE(review.dirty());
    EXPECT_EQ(loads, 1);
    // Both tone cases and the slot missing two libraries.
    EXPECT_EQ(review.openCount(), 3);
    EXPECT_EQ(view->openCountLabel().text(), QStringLiteral("3 offene Entscheidungen"));
    EXPECT_EQ(view->primaryButton().text(), QStringLiteral("Zurück zum Speichern"));

    // The program row offers no way to switch off and says why.
    const std::vector<QWidget*> rows = view->rows();
    // One row for each case, with the two tone cases before the slot. The indexes used below
    // depend on that order.
    ASSERT_EQ(rows.size(), 3u);
    auto* picker = rows[1]->findChild<QComboBox*>(QStringLiteral("decision"));
    ASSERT_NE(picker, nullptr);
    // A case that could be disabled would need a further entry, so the count of two shows that the
    // choice is absent and not just greyed out.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Lösung auswählen …"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Funktion behalten · Aufgabe bleibt offen"));
    bool explained = false;
    // The dialog has not been shown yet, so isVisible would be false for each label. isHidden
    // tells only whether a label was hidden on purpose, which is what matters here.
    for (const QLabel* label : rows[1]->findChildren<QLabel*>()) {
        explained |= !label->isHidden() &&
                     label->text().startsWith(QStringLiteral("Deaktivieren ist für diesen Fall noch nicht "
                                                             "unterstützt."));
    }
    EXPECT_TRUE(explained);
    EXPECT_EQ(ExportReviewSession::missingSentence(inventory.exs[0]),
              QStringLiteral("Dieser Klang benötigt EXs12, EXs40. Diese Libraries sind in deinem "
                             "Kronos-Profil noch nicht als vorhanden eingetragen."));

    // An unsaved choice keeps the sheet: Escape is refused and the jumps wait.
    dialog.show();
    review.choose("a-combi", ToneReviewChoice::disable);
    EXPECT_EQ(view->headerButton().text(), QStringLiteral("Verwerfen und zurück"));
    // A QDialog normally closes on Escape, so the dialog staying visible shows that the sheet
    // intercepts the key while a choice is unsaved.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    const auto* open = view->rows()[0]->findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Combi öffnen"));
    EXPECT_FALSE(open->isEnabled());
}

TEST_F(ExportReviewTest, UnsavedChoicesLockTheWayOutAndASaveThatLeavesWorkConfirms) {
    ASSERT_TRUE(loadProject());
    ExportReviewStart start{*project.project(), inventory, {}, std::nullopt};
    // Storing pending for both cases matches what loading would fill in, so the session starts
    // without any difference from its stored state.
    for (const ToneReviewCase& toneCase : inventory.tone) {
        start.settings.toneChoices[toneCase.id] = ToneReviewChoice::pending;
    }
    std::unique_ptr<ExportReviewSession> review = session(start.settings);
    review->load();
    ASSERT_TRUE(waitFor([&review] { return review->inventory().has_value(); }));
    // Counts the requests to close from here on. The count rises to one with the first press and
    // must stay there for the rest of the test.
    QSignalSpy closes(review.get(), &ExportReviewSession::closeRequested);

    // Nothing changed: back without saving.
    review->pressPrimary();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(saved.empty());

    review->choose("a-combi", ToneReviewChoice::disable);
    EXPECT_EQ(review->headerTitle(), QStringLiteral("Verwerfen und zurück"));
    EXPECT_EQ(review->primaryTitle(), QStringLiteral("Lösungen anwenden"));
    EXPECT_TRUE(review->closeBlocked());
    // The jump is dropped, not postponed: even after the successful save below, nothing is sent to
    // the host by itself.
    review->jump(ReviewSoundJump{inventory.tone[0].sourceID, inventory.tone[0].owner}, "a-combi");
    EXPECT_TRUE(jumps.empty());
    // The filter follows what is saved: the decided row stays listed until then.
    EXPECT_EQ(review->listedToneCases().size(), 2u);

    failure = QStringLiteral("Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");
    // A refused save keeps both the message and the unsaved choice, so the same button can simply
    // be pressed again.
    review->pressPrimary();
    EXPECT_EQ(review->error(), failure);
    EXPECT_TRUE(review->dirty());
    failure.reset();
    review->pressPrimary();
    // Two attempts reached the host, the refused one and the accepted one.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_FALSE(review->dirty());
    // The combi is settled, but the program and the slot are still open. The save therefore
    // confirms in place instead of closing, and the count goes from three to two.
    EXPECT_TRUE(review->confirmation().has_value());
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(review->openCount(), 2);
    // Now that the decision is saved, the combi leaves the filtered list and only the program
    // remains.
    EXPECT_EQ(review->listedToneCases().size(), 1u);

    // Omitting the slot twice leaves it once, at the end; the next change drops the confirmation.
    const UUID slot = inventory.exs[0].slot.id;
    review->setOmitted(slot, true);
    review->setOmitted(slot, false);
    review->setOmitted(slot, true);
    EXPECT_EQ(review->settings().omittedSlots, std::vector<UUID>{slot});
    EXPECT_FALSE(review->confirmation().has_value());
    // Changing to keep and back leaves the program pending, so this save carries just the omitted
    // slot.
    review->choose("b-program", ToneReviewChoice::keep);
    review->choose("b-program", ToneReviewChoice::pending);
    review->pressPrimary();
    // Only the kept tone case of the program stays open, so the review stays.
    EXPECT_EQ(review->openCount(), 1);
    EXPECT_EQ(closes.count(), 1);
    review->setOnlyOpen(false);
    // With the filter off, the omitted slot is listed again although it no longer counts as open.
    EXPECT_EQ(review->listedEXsCases().size(), 1u);
}

TEST_F(ExportReviewTest, AnOmittedSlotWithoutMissingLibrariesIsListedOnlyWithTheFilterOff) {
    ASSERT_TRUE(loadProject());
    // Must happen before load, which takes its copy of the inventory from the fixture.
    inventory.exs[0].missing.clear();
    ExportReviewSettings settings;
    settings.omittedSlots = {inventory.exs[0].slot.id};
    std::unique_ptr<ExportReviewSession> review = session(settings, "a-combi");
    review->load();
    ASSERT_TRUE(waitFor([&review] { return review->inventory().has_value(); }));
    // The session was opened with a case to focus on, and that switches the filter off so the case
    // is listed even if it is already decided.
    EXPECT_FALSE(review->onlyOpen());
    ASSERT_EQ(review->listedEXsCases().size(), 1u);
    EXPECT_EQ(ExportReviewSession::missingSentence(*review->listedEXsCases()[0]),
              QStringLiteral("Alle benötigten Libraries sind in deinem Kronos-Profil eingetragen."));
    review->setOnlyOpen(true);
    // A slot with nothing missing is not open, whether omitted or not, so the filter removes it.
    EXPECT_TRUE(review->listedEXsCases().empty());
}

TEST_F(ExportReviewTest, TheReviewRoundTripReturnsToTheExportSheetAndJumpsToTheSlotsPage) {
    ASSERT_TRUE(loadProject());
    // Closing the review runs this handler, and it is the handler that opens the sheet that
    // follows. The test has to connect it itself for the returns below to happen.
    presenter.setDismissalHandler(WorkspaceSheet::review,
                                  [this] { exportWorkflow.finishReviewPanel(presenter); });
    presenter.setShowExport(true);
    ASSERT_EQ(presenter.openSheet(), WorkspaceSheet::exportSheet);

    // Opened while the export sheet is showing, the review takes its place and the workflow notes
    // that it has to lead back there.
    exportWorkflow.openReview(presenter, ExportReviewPanel::sounds);
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::review);
    EXPECT_EQ(presenter.reviewPanel(), ExportReviewPanel::sounds);
    EXPECT_TRUE(exportWorkflow.returnToExportAfterReview());
    presenter.close(WorkspaceSheet::review);
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::exportSheet);
    // The return is used up by one closing, so a review opened later from elsewhere would not end
    // in the export sheet.
    EXPECT_FALSE(exportWorkflow.returnToExportAfterReview());

    // The profile asked for from the review opens next, still on the way back to the export.
    exportWorkflow.openReview(presenter, ExportReviewPanel::sounds);
    const std::optional<ExportReviewStart> start = exportWorkflow.soundReviewStart();
    ASSERT_TRUE(start);
    // There has been no jump yet, so there is no case to come back to.
    EXPECT_FALSE(start->focusID);
    ExportReviewHost host = exportWorkflow.soundReviewHost(presenter, start->project);
    // Asks for the profile from within the review. The panel is checked only after the review has
    // closed, and the way back to the export must survive that change.
    host.profile();
    presenter.close(WorkspaceSheet::review);
    EXPECT_EQ(presenter.reviewPanel(), ExportReviewPanel::hardware);
    EXPECT_TRUE(exportWorkflow.returnToExportAfterReview());

    // A jump from the review to slot 37 of the first set list shows its page, then way back to the case.
    const DraftSetlist& setlist = project.project()->draftSetlists.front();
    // The slot identifier is random, so selecting it later shows that the jump takes it from the
    // link as given.
    const ReviewSlotLink link{UUID::random(), setlist.id, setlist.name, 37, "Stack"};
    host.jump(link, "a-combi");
    presenter.close(WorkspaceSheet::review);
    // A jump ends on the set list itself, so the export sheet must not reopen over it even though
    // a return was noted.
    EXPECT_FALSE(presenter.openSheet());
    EXPECT_EQ(navigation.section(), WorkspaceSection::setlists);
    // The Kronos shows sixteen slots to a page, so slot 37 is on page 37 / 16 = 2, counted from 0.
    EXPECT_EQ(setlists.targetPage(), 2);
    EXPECT_EQ(setlists.selectedDraftSlot(), link.id);
    EXPECT_EQ(project.selectedDraftSetlist(), setlist.id);
    EXPECT_EQ(exportWorkflow.returnReviewCaseID(), "a-combi");
    EXPECT_TRUE(exportWorkflow.reviewJumpFromExport());
    const std::optional<ExportReviewStart> back = exportWorkflow.soundReviewStart();
    ASSERT_TRUE(back);
    // The remembered case becomes the focus of the next start, and a session built from that start
    // opens with the filter off.
    EXPECT_EQ(back->focusID, "a-combi");
    EXPECT_FALSE(ExportReviewSession(tasks, *back, {}).onlyOpen());
}

TEST_F(ExportReviewTest, TheHardwarePanelPrefersStagedThenDeviceThenProjectProfile) {
    ASSERT_TRUE(loadProject());
    // Without any profile the panel begins with an empty list and a default name.
    EXPECT_EQ(exportWorkflow.hardwarePanelStart(),
              (ExportWorkflow::HardwarePanelStart{{}, QStringLiteral("Mein Kronos")}));
    KronosProject withProfile = *project.project();
    withProfile.externalLibraryProfile = ExternalLibraryProfile("target", "Projekt", {3});
    project.adoptReloadedProject(withProfile);
    EXPECT_EQ(exportWorkflow.hardwarePanelStart(),
              (ExportWorkflow::HardwarePanelStart{{3}, QStringLiteral("Projekt")}));
    // Unreadable stored data is passed over as if nothing were stored, so the project's profile
    // still applies.
    settings.setData(AppSettings::installedEXsKey, QByteArrayLiteral("not json"));
    EXPECT_EQ(exportWorkflow.hardwarePanelStart().instrumentName, QStringLiteral("Projekt"));
    // A readable device profile replaces the project's one completely: the result is 7 alone, not
    // 3 and 7.
    settings.setData(AppSettings::installedEXsKey,
                     QByteArrayLiteral(R"({"numbers":[7],"instrumentName":"Gerät"})"));
    EXPECT_EQ(exportWorkflow.hardwarePanelStart(),
              (ExportWorkflow::HardwarePanelStart{{7}, QStringLiteral("Gerät")}));
    // A profile staged but not yet saved wins over both stored ones, so reopening the panel shows
    // the latest entry.
    exportWorkflow.setPendingLibraryProfile(ExternalLibraryProfile("target", "Vorgemerkt", {9}));
    EXPECT_EQ(exportWorkflow.hardwarePanelStart(),
              (ExportWorkflow::HardwarePanelStart{{9}, QStringLiteral("Vorgemerkt")}));
}

TEST_F(ExportReviewTest, TheDirectSaveExpectsThePanelsProjectAndRefusesAChangedOne) {
    ASSERT_TRUE(loadProject());
    // A copy of the project as the panel saw it when opened. Later saves are accepted only while
    // the open project still matches what the panel expects.
    const KronosProject panelProject = *project.project();
    ExportReviewHost host = exportWorkflow.soundReviewHost(presenter, panelProject);
    const auto save = [&host](const ExportReviewSettings& settings) {
        // The outer optional tells whether an answer has arrived, the inner one whether that
        // answer is a failure. An empty inner value therefore means a successful save, not a
        // missing reply.
        std::optional<std::optional<QString>> result;
        host.save(settings, [&result](std::optional<QString> failure) { result = std::move(failure); });
        EXPECT_TRUE(waitFor([&result] { return result.has_value(); }));
        // If the wait runs out, this returns a text, so the caller's comparison fails instead of
        // reading an empty optional.
        return result.value_or(QStringLiteral("no answer"));
    };
    // Taken before the first save, because these direct saves must not write anything into the
    // status line.
    const QString status = tasks.status();

    ExportReviewSettings first;
    first.assumeEXsAvailable = true;
    EXPECT_EQ(save(first), std::nullopt);
    EXPECT_EQ(project.project()->exportReview, first);
    // The panel's own save renewed what it expects: a second save of the same panel goes through.
    ExportReviewSettings second;
    EXPECT_EQ(save(second), std::nullopt);
    EXPECT_EQ(project.project()->exportReview, second);
    EXPECT_EQ(tasks.status(), status);

    // A decision committed elsewhere meanwhile would be lost: the panel refuses and writes nothing.
    KronosProject elsewhere = *project.project();
    // Brings back the first settings while the panel expects the second, which is enough of a
    // difference for a refusal.
    elsewhere.exportReview = first;
    project.adoptReloadedProject(elsewhere);
    // The bytes on disk are compared as well, since a refusal message alone would not show that
    // the file was left as it was.
    const Bytes before = test::stored(*project.projectURL());
    EXPECT_EQ(save(second),
              QStringLiteral("Das geöffnete Set hat sich geändert. Öffne die Aufgaben erneut."));
    EXPECT_EQ(test::stored(*project.projectURL()), before);
}

class ExportTasksCardTest : public ExportReviewTest {
protected:
    // A plan for the loaded project whose assessment holds `blockers`.
    void plan(std::vector<ExportRequirement> blockers) {
        auto prepared = std::make_shared<ProjectExportPlan>();
        prepared->assessment.requirements = std::move(blockers);
        // The plan records the project it was made for; it is matched to the open one so that the
        // blockers alone decide what the card shows.
        prepared->savedProject = *project.project();
        exportWorkflow.setExportPlan(prepared);
    }
};

TEST_F(ExportTasksCardTest, ShowsWhatTheBlockersNeedAndLeavesTheSheetForTheirPlace) {
    ASSERT_TRUE(loadProject());
    // The card exists before there is a plan and has to follow each later one without being
    // rebuilt.
    ExportTasksCard card(exportWorkflow, project, tasks, presenter, navigation);
    // The card is never shown, so these checks use isHidden, which reports the card's own decision
    // and not whether it is on screen.
    EXPECT_TRUE(card.baseValuesButton().isHidden());
    EXPECT_TRUE(card.navigationRow().isHidden());

    // Two blockers that have nothing to do with a library: together they bring up the base values
    // button and the navigation row, while the profile button stays hidden.
    plan({{"project/setlistSettings/x", std::nullopt, ExportRequirementFamily::setlistSettings, "x", false,
           "Setlist ohne eigene Einstellungen"},
          {"s/source/metadata", UUID::random(), ExportRequirementFamily::source, "metadata", false,
           "Quelle geändert"}});
    EXPECT_FALSE(card.baseValuesButton().isHidden());
    EXPECT_FALSE(card.navigationRow().isHidden());
    EXPECT_TRUE(card.profileButton().isHidden());
    card.baseValuesButton().click();
    EXPECT_TRUE(exportWorkflow.preserveBaseSetlistSettings());

    presenter.setShowExport(true);
    // Going to the free places leaves the export sheet first, so the Programs section is not
    // covered by it.
    card.freePlacesButton().click();
    EXPECT_FALSE(presenter.showExport());
    EXPECT_EQ(navigation.section(), WorkspaceSection::programs);

    // Blocked only by a library the profile does not list: the card names it beside the profile.
    plan({{"s/externalBank/EXs12", UUID::random(), ExportRequirementFamily::externalBank, "EXs12", false,
           "Benötigte EXs12-Library für dieses Zielprofil noch nicht bestätigt"}});
    EXPECT_TRUE(card.baseValuesButton().isHidden());
    EXPECT_TRUE(card.navigationRow().isHidden());
    EXPECT_FALSE(card.profileButton().isHidden());
    // The card repeats the blocker's own message instead of composing a new one.
    EXPECT_EQ(card.libraryText().text(),
              QStringLiteral("Benötigte EXs12-Library für dieses Zielprofil noch nicht bestätigt"));
    card.profileButton().click();
    EXPECT_EQ(presenter.reviewPanel(), ExportReviewPanel::hardware);
}

} // namespace
} // namespace tessaro::app
