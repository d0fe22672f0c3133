/*
 * Tests the sheet that changes the program of a combi's timbre, from its display logic to a live
 * dialog. programEffectView and switchedIFX are checked on a handmade preview. The fixture then
 * joins dialog and session: a selection or option starts a pause on a hand-turned clock, the
 * preview is prepared in the background, and the dialog shows it and allows applying. Preparation
 * and apply action are the test's own functions, which puts call counts, failures and delays under
 * its control.
 */
#include "Document/LibraryRecords.h"
#include "Tessaro/Editors/ProgramChangeDialog.h"
#include "Tessaro/Editors/ProgramChangeSession.h"
#include "Tests/App/AppTestSupport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace tessaro::app {
namespace {

using namespace std::chrono_literals;

PCGObjectAddress prg(int bank, int index) {
    return {PCGObjectKind::program, bank, index};
}

IFXSlotUsage slotUsage(int id, std::string name, std::vector<std::string> reasons = {}) {
    return {id, std::move(name), std::move(reasons)};
}

// A preview whose program chain runs IFX 1 → IFX 3 (a "No Effect" link) → IFX 12, the first landing in
// IFX 7; the combi's IFX 5, 6 and 7 are unused, 7 holding "No Effect", the others used by timbre 2.
ProgramChangePreview chainPreview() {
    ProgramChangePreview preview;
    preview.programName = "Warm Pad";
    // Two, although the chain has three slots: the "No Effect" link needs no place of its own.
    preview.required = 2;
    preview.sourceChain = {slotUsage(0, "Stereo Chorus"), slotUsage(2, "No Effect"),
                           slotUsage(11, "Reverb Hall")};
    // Ids count from zero and labels from one: source slot 0 goes to target slot 6, shown as IFX 1
    // and IFX 7. Slot 11 is left without a placement so that the missing target can be tested.
    preview.placements = {{0, 6, "Stereo Chorus", false}};
    IFXUsageReport usage;
    // Slots 4 and 5 hold an effect that nothing uses and can be freed, slot 6 is free already, and
    // the other nine are in use. This yields the "1 frei · 2 aufräumbar" of the summary.
    for (int slot = 0; slot < 12; ++slot) {
        if (slot == 4 || slot == 5) {
            usage.slots.push_back(slotUsage(slot, "Stereo Delay"));
        } else if (slot == 6) {
            usage.slots.push_back(slotUsage(slot, "No Effect"));
        } else {
            usage.slots.push_back(slotUsage(slot, "Overdrive", {"Timbre 2"}));
        }
    }
    preview.usage = usage;
    // One freed slot plus the free slot 6 make the two required, so slot 5 is not listed although
    // it could be freed.
    preview.cleanup = {4};
    return preview;
}

TEST(ProgramEffectView, CountsFreeAndFreeableSlotsAndShowsLinksAndPlacements) {
    // std::nullopt means no choice has been made and the whole chain is taken; an empty set means
    // that no effect is taken.
    const ProgramEffectView view = programEffectView(chainPreview(), std::nullopt);
    EXPECT_EQ(view.summary, QStringLiteral("2 Plätze benötigt · 1 frei · 2 aufräumbar"));
    EXPECT_EQ(view.chainText, QStringLiteral("IFX 1 → IFX 3 → IFX 12"));
    ASSERT_EQ(view.chain.size(), 3U);
    EXPECT_EQ(view.chain[0].text, QStringLiteral("IFX 1 · Stereo Chorus"));
    EXPECT_EQ(view.chain[0].targetText, QStringLiteral("→ IFX 7"));
    EXPECT_TRUE(view.chain[1].link);
    EXPECT_FALSE(view.chain[1].on) << "a link is no switch";
    EXPECT_EQ(view.chain[2].text, QStringLiteral("IFX 12 · Reverb Hall"));
    EXPECT_TRUE(view.chain[2].targetText.isEmpty()) << "no placement, no target";
    EXPECT_EQ(view.cleanup,
              QStringLiteral("Zum Freigeben auf No Effect setzen: IFX 5. Neu belegte Plätze erhalten "
                             "anschließend den gewählten Effekt."));
    ASSERT_EQ(view.usage.size(), 12U);
    EXPECT_FALSE(view.usage[6].used);
    EXPECT_EQ(view.usage[0].reasons, QStringList{QStringLiteral("Timbre 2")});

    ProgramChangePreview bare = chainPreview();
    // Without a usage report nothing can be counted, so the summary is absent instead of showing
    // zeros.
    bare.usage.reset();
    const ProgramEffectView withoutUsage = programEffectView(bare, std::nullopt);
    EXPECT_FALSE(withoutUsage.summary);
    EXPECT_TRUE(withoutUsage.usage.empty());
}

TEST(ProgramEffectView, SwitchingStartsFromTheWholeChainAndTheLastOffLeavesAnEmptySelection) {
    const std::vector<IFXSlotUsage> chain = chainPreview().sourceChain;
    struct Case {
        std::optional<std::set<int>> from;
        int slot;
        bool on;
        std::set<int> expected;
    };
    // In the first row no choice stands for the whole chain without its link, {0, 11}, and
    // switching 0 off leaves {11}. In the last, slot 2 is the link and disappears, 5 is unknown to
    // the chain and is kept, and 0 is added.
    for (const Case& step : std::vector<Case>{
             {std::nullopt, 0, false, {11}},     // every other non-link slot of the chain
             {std::set<int>{11}, 11, false, {}}, // the last one off: empty, not none
             {std::set<int>{}, 0, true, {0}},
             {std::set<int>{2, 5}, 0, true, {0, 5}}, // links drop out, ids outside the chain stay
         }) {
        EXPECT_EQ(switchedIFX(chain, step.from, step.slot, step.on), step.expected) << step.slot;
    }
    EXPECT_TRUE(programEffectView(chainPreview(), std::nullopt).chain[0].on);
    EXPECT_FALSE(programEffectView(chainPreview(), std::set<int>{}).chain[2].on);
}

// A dialog over a session whose clock the test turns and whose preparation is a stand-in that records
// each call and answers with `answer`.
class ProgramChangeDialogTest : public ::testing::Test {
protected:
    ProgramChangeDialogTest() {
        context.id = UUID::random();
        context.sourceID = UUID::random();
        context.combi = {PCGObjectKind::combi, 7, 0};
        context.timbre = 2;
        context.initial = prg(17, 1);
        // The first 40 rows equal the indexes in bank 17, which the tests rely on when they
        // compare a row with an address. With Grand Piano added below, the list has 41 entries;
        // entry 3 is nameless on purpose.
        for (int index = 0; index < 40; ++index) {
            context.programs.push_back(
                {prg(17, index), index == 3 ? "" : "Sound " + std::to_string(index), PCGProgramEngine::hd1});
        }
        context.programs[1].name = "Warm Pad";
        context.programs.push_back({prg(0, 7), "Grand Piano", PCGProgramEngine::hd1});
    }

    void open(const KronosProject& project = {}) {
        // The session comes first because the dialog is built on it, and start() comes last, once
        // the dialog is there to follow the changes.
        session = std::make_unique<ProgramChangeSession>(
            context, std::make_shared<const KronosProject>(project), tasks, clock,
            [this](const ProgramChangePreview& preview, std::function<void(std::optional<QString>)> done) {
                // The attempt is recorded before it is answered, so failed attempts count too.
                // done() takes std::nullopt for success and a text for a failure.
                applied.push_back(preview.programName);
                if (deferApply) {
                    pendingApply = std::move(done);
                    return;
                }
                done(applyAnswer);
            },
            "de",
            [this](const KronosProject&, const UUID&, const PCGObjectAddress&, int,
                   const PCGObjectAddress& program, const ProgramChangeOptions& options) {
                // The preparation runs in the background while the test may read the list, hence
                // the lock. The reply is a copy of `answer` stamped with the requested program and
                // options.
                const std::lock_guard lock(mutex);
                prepared.push_back(program);
                ProgramChangePreview preview = answer;
                preview.program = program;
                preview.options = options;
                return preview;
            });
        dialog = std::make_unique<ProgramChangeDialog>(*session, [this] { ++closed; });
        dialog->resize(ProgramChangeDialog::kWidth, ProgramChangeDialog::kHeight);
        session->start();
    }

    std::size_t preparations() {
        const std::lock_guard lock(mutex);
        return prepared.size();
    }

    // Lets the pause pass and waits for the preview.
    void settle() {
        // The pause runs on the test's clock and passes at once; the preparation after it takes
        // real time and has to be awaited.
        clock.advance(ProgramChangeSession::kPreparationPause);
        ASSERT_TRUE(test::waitFor([this] { return !session->preparing(); }));
    }

    // Waits until the session has built its list of programs.
    void listed() {
        ASSERT_TRUE(test::waitFor([this] { return !session->programsLoading(); }));
    }

    int listedCount() const { return dialog->programList().model()->rowCount(); }

    QStringList listedNames() const {
        QStringList names;
        const QAbstractItemModel& model = *dialog->programList().model();
        for (int row = 0; row < model.rowCount(); ++row) {
            names << model.index(row, 0).data().toString();
        }
        return names;
    }

    ProgramChangeContext context;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    test::ManualRefreshClock clock;
    ProgramChangePreview answer = chainPreview();
    std::optional<QString> applyAnswer;
    // While set, the apply action answers only when the test calls pendingApply.
    bool deferApply = false;
    std::function<void(std::optional<QString>)> pendingApply;
    std::mutex mutex;
    std::vector<PCGObjectAddress> prepared;
    std::vector<std::string> applied;
    int closed = 0;
    std::unique_ptr<ProgramChangeSession> session;
    std::unique_ptr<ProgramChangeDialog> dialog;
};

TEST_F(ProgramChangeDialogTest, QuickClicksPrepareOnceForTheLastAndTypingPreparesNothing) {
    open();
    EXPECT_TRUE(session->preparing());
    // The clicks come 20 ms apart, before any pause is over. Neither the initial program 17/1 nor
    // 17/5 to 17/8 may reach the preparation.
    for (int index = 5; index < 10; ++index) {
        clock.advance(20ms);
        session->select(prg(17, index));
    }
    settle();
    EXPECT_EQ(prepared, std::vector{prg(17, 9)});
    ASSERT_TRUE(session->preview());

    session->switchIFX(0, false);
    settle();
    EXPECT_EQ(session->options().selectedIFX, std::optional<std::set<int>>(std::set<int>{11}));
    dialog->searchField().setText(QStringLiteral("Sound"));
    // Time and event loop both move on, so a preparation triggered by the typing would show in the
    // count. It stays at two: one for the program and one for the switched effect.
    clock.advance(1s);
    QTest::qWait(20);
    EXPECT_EQ(preparations(), 2U) << "the search is not part of the key";
    // Another program, and the same one tapped again, take the whole chain again.
    session->select(prg(17, 9));
    // A repeated selection is not ignored: the choice {11} made above is dropped, and the changed
    // options call for a third preparation.
    EXPECT_FALSE(session->options().selectedIFX);
    settle();
    EXPECT_EQ(preparations(), 3U);
}

// The names of a whole bank file are gathered off the interface thread: the sheet opens at once with a
// busy line, and the list follows.
TEST_F(ProgramChangeDialogTest, TheListIsBuiltInTheBackgroundWhileTheSheetSaysSo) {
    // Indexes 40 to 1791 fill bank 17 and go on into the next ones, 128 to a bank; index 128
    // becomes 18/0. These 1752 entries and the fixture's 41 make 1793.
    for (int index = 40; index < 1792; ++index) {
        context.programs.push_back({prg(17 + index / 128, index % 128), "Bank " + std::to_string(index),
                                    PCGProgramEngine::hd1});
    }
    // Holds back the runner's background work, and must do so before open(), because the session
    // starts building its list there. Otherwise the busy line might be gone before it is checked.
    test::PoolHold hold(tasks);
    open();
    dialog->show();
    EXPECT_TRUE(session->programsLoading());
    EXPECT_TRUE(dialog->programsBusy().isVisible());
    EXPECT_EQ(listedCount(), 0);
    hold.release();
    listed();
    EXPECT_FALSE(dialog->programsBusy().isVisible());
    EXPECT_EQ(listedCount(), 1793);
    EXPECT_EQ(listedNames().at(1), QStringLiteral("Warm Pad"));
}

// Clicks that arrive one after another land on the rows that were under the pointer: choosing a program
// neither rebuilds nor scrolls the list under the next click.
TEST_F(ProgramChangeDialogTest, QuickClicksChooseTheRowsThatWereUnderThePointer) {
    open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    listed();
    QListView& list = dialog->programList();
    const QAbstractItemModel& model = *list.model();
    QTest::qWait(20);
    EXPECT_EQ(list.indexAt(QPoint(5, 5)).row(), 0) << "the chosen second row is centred as far as it goes";
    list.scrollTo(model.index(30, 0), QAbstractItemView::PositionAtCenter);
    QTest::qWait(20);
    const QPoint first = list.visualRect(model.index(28, 0)).center();
    const QPoint second = list.visualRect(model.index(30, 0)).center();
    ASSERT_TRUE(list.viewport()->rect().contains(first));
    ASSERT_TRUE(list.viewport()->rect().contains(second));
    // Both clicks wait in the queue before the first is handled, as when the window was busy.
    for (const QPoint& at : {first, second}) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Posting only queues the events, so the second click keeps the coordinates computed
            // before the first has any effect. The queue takes ownership of them. A release
            // reports no button as still held.
            QCoreApplication::postEvent(
                list.viewport(), new QMouseEvent(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                                                 type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                 Qt::NoModifier));
        }
    }
    QTest::qWait(50);
    EXPECT_EQ(session->selected(), prg(17, 30));
    EXPECT_EQ(list.visualRect(model.index(30, 0)).center(), second) << "the list stayed where it was";
}

TEST_F(ProgramChangeDialogTest, TheListFiltersNameAndLabelAsTypedAndNamesTheNameless) {
    KronosProject project;
    project.fullSetBaseSourceID = context.sourceID;
    // Removed from the base: 17/4 stays offered because the library redirects its slot, 17/5 goes.
    project.removedPrograms = {prg(17, 4), prg(17, 5)};
    LibraryRedirect redirect;
    redirect.original = prg(17, 4);
    project.libraryRedirects = {redirect};
    open(project);
    listed();
    EXPECT_EQ(listedCount(), 40) << "one of 41 removed";
    EXPECT_EQ(listedNames().at(3), QStringLiteral("Ohne Namen"));
    EXPECT_EQ(listedNames().at(4), QStringLiteral("Sound 4"));

    struct Case {
        QString query;
        QStringList names;
    };
    // A query is searched, ignoring case, in the name followed by a blank and the slot label.
    // "piano " finds its blank there, while the two blanks of "Pad  " occur nowhere.
    for (const Case& search : std::vector<Case>{
             {QStringLiteral("i-a 007"), {QStringLiteral("Grand Piano")}}, // only the slot label
             {QStringLiteral("piano "), {QStringLiteral("Grand Piano")}}, // the blank before the label counts
             {QStringLiteral("pad "), {QStringLiteral("Warm Pad")}},
             {QStringLiteral("Pad  "), {}}, // not trimmed
         }) {
        dialog->searchField().setText(search.query);
        EXPECT_EQ(listedNames(), search.names) << search.query.toStdString();
    }
}

// The window's project changes while the sheet is open: an equal project (the same state or an equal
// copy) changes nothing; a changed one lists its names and prepares again, and of two quick changes only
// the later one's list is shown.
TEST_F(ProgramChangeDialogTest, AChangedProjectListsItsNamesAndPreparesAgainAndAnEqualOneChangesNothing) {
    open();
    listed();
    settle();
    ASSERT_EQ(preparations(), 1u);
    // This local hides the fixture's list of the same name; it is the key of the preview now
    // shown.
    const QString prepared = session->key();
    // A new pointer to an equal copy: projects are compared by value, so neither the list nor the
    // preview is renewed.
    session->setProject(std::make_shared<const KronosProject>(session->project()));
    EXPECT_FALSE(session->programsLoading());
    EXPECT_FALSE(session->preparing());
    EXPECT_EQ(session->key(), prepared);

    const auto renamed = [this](const std::string& name) {
        KronosProject project = session->project();
        SoundControlEdit edit;
        edit.sourceID = context.sourceID;
        edit.address = prg(17, 2);
        edit.settings.nameOverride = name;
        project.soundEdits = {edit};
        return std::make_shared<const KronosProject>(std::move(project));
    };
    // No event is handled between the two calls, so the second overtakes a list still under way.
    // That list must be dropped even if it is finished later.
    session->setProject(renamed("Erster Name"));
    session->setProject(renamed("Zweiter Name"));
    EXPECT_TRUE(session->preparing());
    listed();
    EXPECT_EQ(listedNames().at(2), QStringLiteral("Zweiter Name"));
    settle();
    EXPECT_EQ(preparations(), 2u) << "the pause prepares once, for the last project";
    EXPECT_NE(session->key(), prepared);
    EXPECT_EQ(session->project().soundEdits.front().settings.nameOverride, "Zweiter Name");
}

TEST_F(ProgramChangeDialogTest, TogglesFollowTheSelectionAndTheUsageListsFreeSlotsInGreen) {
    open();
    dialog->takeEffects().click();
    settle();
    // Switches are numbered without the link: number 1 belongs to source slot 11, not to slot 2.
    ASSERT_EQ(dialog->effectSwitches().size(), 2U) << "the link has no switch";
    EXPECT_TRUE(dialog->effectSwitches()[0]->isChecked());
    EXPECT_TRUE(dialog->effectSwitches()[1]->isChecked());
    const QStringList texts = dialog->effectTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("2 Plätze benötigt · 1 frei · 2 aufräumbar")));
    EXPECT_TRUE(texts.contains(QStringLiteral("IFX 3 · No Effect · Kettenglied")));
    EXPECT_TRUE(texts.contains(QStringLiteral("→ IFX 7")));
    const auto free = dialog->findChildren<QLabel*>();
    const auto green = std::ranges::find_if(free, [](const QLabel* label) {
        return label->text() == QStringLiteral("Keine Verwendung gefunden · freigebbar");
    });
    ASSERT_NE(green, free.end());
    EXPECT_TRUE((*green)->styleSheet().contains(QStringLiteral("#30d158"), Qt::CaseInsensitive));

    dialog->effectSwitches()[1]->click();
    EXPECT_EQ(session->options().selectedIFX, std::optional<std::set<int>>(std::set<int>{0}));
    // The old preview belongs to the old choice and has to go at once, or it could be applied with
    // options it was not prepared for.
    EXPECT_FALSE(session->preview()) << "a new choice clears the preview until it is prepared";
    settle();
    EXPECT_FALSE(dialog->effectSwitches()[1]->isChecked());
    // Switching the last one off must not fall back to std::nullopt, which would take the whole
    // chain again.
    dialog->effectSwitches()[0]->click();
    EXPECT_EQ(session->options().selectedIFX, std::optional<std::set<int>>(std::set<int>{}));
}

TEST_F(ProgramChangeDialogTest, ProblemsBlockApplyingAndOfferToKeepTheCombiEffects) {
    answer.problems = {"3 IFX-Plätze benötigt, aber nur 2 sicher freigebbar."};
    open();
    dialog->takeEffects().click();
    // A second option is changed as well, so the comparison with default options further down
    // shows that both are reset.
    dialog->mfxSwitch().click();
    settle();
    EXPECT_FALSE(dialog->applyButton().isEnabled());
    EXPECT_TRUE(dialog->noticeTexts().contains(
        QStringLiteral("3 IFX-Plätze benötigt, aber nur 2 sicher freigebbar.")));
    ASSERT_NE(dialog->keepEffectsButton(), nullptr);
    dialog->keepEffectsButton()->click();
    EXPECT_EQ(session->options(), ProgramChangeOptions{});
    EXPECT_TRUE(dialog->keepEffects().isChecked());
}

TEST_F(ProgramChangeDialogTest, WhileSavingEverythingRestsAFailureStaysOpenWithItsTextAndASuccessCloses) {
    open();
    settle();
    ASSERT_TRUE(dialog->applyButton().isEnabled());
    deferApply = true;
    dialog->applyButton().click();
    EXPECT_EQ(dialog->applyButton().text(), QStringLiteral("Wird übernommen …"));
    EXPECT_FALSE(dialog->applyButton().isEnabled());
    EXPECT_FALSE(dialog->cancelButton().isEnabled());
    EXPECT_FALSE(dialog->programList().isEnabled());
    QCloseEvent closing;
    // The filter is called directly: true means that the close event is swallowed. After the
    // failure the same event is let through.
    EXPECT_TRUE(dialog->eventFilter(dialog.get(), &closing)) << "the sheet cannot be dismissed";
    ASSERT_TRUE(pendingApply);
    const QString stale =
        QStringLiteral("Diese Combi wurde inzwischen geändert. Bitte die gespeicherte Fassung neu laden.");
    pendingApply(stale);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(dialog->noticeTexts().contains(stale));
    EXPECT_EQ(dialog->applyButton().text(), QStringLiteral("Übernehmen"));
    EXPECT_TRUE(dialog->applyButton().isEnabled()) << "the user may try again or cancel";
    EXPECT_FALSE(dialog->eventFilter(dialog.get(), &closing));

    // The second attempt is answered at once with std::nullopt, a success, and closes the sheet
    // exactly once. Both attempts are counted in `applied`.
    deferApply = false;
    dialog->applyButton().click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(applied.size(), 2U);
}

} // namespace
} // namespace tessaro::app
