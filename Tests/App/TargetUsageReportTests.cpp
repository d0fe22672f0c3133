/*
 * Tests how uses of target places are checked, how places are released, and the two repairs
 * offered from the result: switching combi timbres off and removing programs. Planning work is
 * replaced by lambdas that answer from a few fixture fields, while commits write a real change
 * into a project file in a temporary folder, so status texts, undo and reading back run for real.
 * A test fills those fields, starts an action on the controller, waits until no task is loading,
 * then reads the status line, the presenter or the sheet. The sheet tests add a dialog built from
 * the report the controller holds at that moment.
 */
#include "Document/WholeSetMergeError.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tessaro/Usage/TargetUsageController.h"
#include "Tessaro/Usage/TargetUsageReportSession.h"
#include "Tessaro/Usage/TargetUsageReportView.h"
#include "Tessaro/Workspace/DetailEditors.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Usage/TargetUsageInspector.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::combi;
using tessaro::test::program;

TargetUsageAddress at(const PCGObjectAddress& address) {
    return TargetUsageAddress::primary(address);
}

// Builds one use of an address. Each call draws a fresh random id, so two uses with the same owner
// and reason still differ. The timbre counts from zero: 2 belongs to the text "Combi-Timbre 3".
// Without a timbre or a slot the use names only its owner.
TargetUsageReference use(const PCGObjectAddress& owner, std::string reason, std::optional<int> timbre = {},
                         std::optional<ReviewSlotLink> slot = {}) {
    TargetUsageReference reference;
    reference.id = UUID::random();
    reference.owner = owner;
    reference.name = "User";
    reference.reason = std::move(reason);
    reference.timbre = timbre;
    reference.slot = std::move(slot);
    return reference;
}

// One result: `blocked` makes its one use a blocker.
TargetUsageResult result(const PCGObjectAddress& address, std::string name, bool released, bool blocked) {
    TargetUsageResult made{at(address), std::move(name)};
    made.released = released;
    made.references.push_back(use(combi(7, 1), "Combi-Timbre 1"));
    if (blocked) {
        // Blockers are kept as positions in `references`, not as copies; with the single use added
        // above this is 0. Uses appended later by a test leave that position valid.
        made.blocking.push_back(made.references.size() - 1);
    }
    return made;
}

// One timbre that a plan would switch off. The index counts from zero while the sheet counts from
// one, so 0 is shown as "Timbre 1" and 15 as "Timbre 16". Program and sound are the same for all
// entries, since the tests look only at combi and timbre.
TargetTimbreOffEntry timbre(const PCGObjectAddress& combiAt, int index) {
    return {combiAt, "Pad", index, program(17, 5), "Sound"};
}

// The usage sheet's controllers over a whole-set project of the target-library base, with the core's
// work replaced by the plans a test hands in. The repairs' commits store a real change (a release of
// program 17:20), so that reading back, undo and the busy flag behave as with the core.
class TargetUsageTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Opens the project and then installs the replaced core. The lambdas capture the fixture and
    // read `blockedAt`, `protectedAt` and `timbrePlan` when they are called, so a test may change
    // these fields after set-up and the next action sees the new values.
    void SetUp() override {
        projectURL = tessaro::test::openWholeSet(folder.path(), tessaro::test::libraryBase());
        ASSERT_TRUE(loadProject({"Tessaro", "--project", projectURL.string()})) << tasks.status().toStdString();
        core.inspect = [this](const std::vector<TargetUsageAddress>& addresses, const KronosProject& shown) {
            ++inspections;
            // Recorded as handed in, before duplicates are dropped, so a test sees exactly which
            // addresses the controller asked for.
            inspected = addresses;
            TargetUsageReport report = reportFor(shown);
            // A place chosen twice gives one result: 17:5, 17:6, 17:7, 17:5 become three results,
            // which is the count the status line reports.
            for (const TargetUsageAddress& address : TargetUsageInspector::unique(addresses)) {
                const auto* primary = std::get_if<PCGObjectAddress>(&address.value);
                report.results.push_back(result(*primary, "Sound", false, blockedAt.contains(*primary)));
            }
            return report;
        };
        core.update = [this](const std::vector<TargetUsageAddress>& addresses, bool, const fs::path&,
                             const KronosProject& shown) {
            // Goes through the inspection above, so an update also raises `inspections` and
            // overwrites `inspected`. The report then counts as applied, and a place is released
            // exactly when nothing blocks it.
            TargetUsageReport report = core.inspect(addresses, shown);
            report.applied = true;
            for (TargetUsageResult& made : report.results) {
                made.released = !made.blocked();
            }
            return report;
        };
        core.timbresOfReport = [this](const TargetUsageReport&, const KronosProject&) { return timbrePlan; };
        core.applyTimbres = [](const TargetTimbreOffPlan&, const fs::path& url) { commitChange(url); };
        core.prepareCleanup = [this](const std::set<PCGObjectAddress>& programs, const TargetUsageReport&, bool,
                                     const KronosProject&) {
            // One entry per examination, holding the whole choice, so a test can tell both how
            // often the cleanup was examined and for which programs.
            examined.push_back(programs);
            TargetProgramCleanupPlan plan;
            for (const PCGObjectAddress& chosen : programs) {
                // A protected program comes back with a blocker and marked as not removable, any
                // other one without a blocker and removable. The two must agree, as the sheet
                // counts removable and blocked programs from this plan.
                plan.results.push_back({result(chosen, "Sound", false, protectedAt.contains(chosen)),
                                        !protectedAt.contains(chosen), 0});
            }
            return plan;
        };
        core.applyCleanup = [](const TargetProgramCleanupPlan&, const fs::path& url) { commitChange(url); };
        usage.setCore(core);
    }

    // Stamps a report with the project and base it was made for. The repairs compare both with the
    // open project and refuse a report whose ids differ, so a report built without this step would
    // be turned away as stale.
    TargetUsageReport reportFor(const KronosProject& shown) const {
        TargetUsageReport report;
        report.projectID = shown.id;
        report.sourceID = shown.fullSetBaseSourceID.value_or(UUID());
        return report;
    }

    static void commitChange(const fs::path& url) {
        // Loads the project from the file rather than taking the one in the window, so the change
        // builds on what is stored and a later read of the file finds it.
        TargetUsageInspector::update({at(program(17, 20))}, true, url, ProjectStore::load(url));
    }

    // Waits for the running task to end. Results arrive through the event loop, so a test must
    // call this before it looks at the status, the report or the undo list.
    bool idle() { return test::waitFor([this] { return !tasks.loading(); }); }

    // Checks `addresses` and waits for the report.
    void check(const std::vector<TargetUsageAddress>& addresses) {
        usage.inspectTargetUsage(addresses);
        // A failed ASSERT in a helper leaves only the helper, and the calling test goes on.
        ASSERT_TRUE(idle());
    }

    // Title of the report the controller holds now, read through a short-lived session. A report
    // must already be there, as the pointer is dereferenced at once.
    QString shownTitle() {
        return TargetUsageReportSession(*usage.targetUsageReport(), usage, tasks).title();
    }

    fs::path projectURL;
    // Members are constructed in the order they are declared. The inspector and the editors have
    // to stand before the controller, which receives references to both, and they are destroyed
    // after it.
    SlotInspector inspector{tasks, guard, project, setlists};
    DetailEditors editors{details, presenter};
    TargetUsageController usage{tasks, guard, project, presenter, {setlists, inspector, details, editors, navigation}};
    TargetUsageCore core;
    // Places whose inspection yields a blocker. This is kept apart from `protectedAt`, so that a
    // program can pass the check without a blocker and still be refused when the cleanup examines
    // it.
    std::set<PCGObjectAddress> blockedAt;
    std::set<PCGObjectAddress> protectedAt;
    TargetTimbreOffPlan timbrePlan;
    std::vector<TargetUsageAddress> inspected;
    std::vector<std::set<PCGObjectAddress>> examined;
    int inspections = 0;
};

// Runs a check, an empty check, a release without blockers, a release with one and an empty
// release in turn on the same controller. Each report replaces the one before it, so the order of
// the steps matters.
TEST_F(TargetUsageTest, ChecksAndReleasesReportTheirCountsAndOpenTheSheet) {
    blockedAt = {program(17, 6)};
    check({at(program(17, 5)), at(program(17, 6)), at(program(17, 7)), at(program(17, 5))});
    EXPECT_EQ(tasks.status(), QStringLiteral("3 Plätze geprüft · 1 gesperrt. Details in der Prüfliste."));
    EXPECT_EQ(presenter.openSheet(), WorkspaceSheet::targetUsage);
    EXPECT_EQ(shownTitle(), QStringLiteral("Verwendungen im Zielset"));
    ASSERT_TRUE(usage.lastTargetUsageReport());
    EXPECT_TRUE(usage.hasReportForProject());

    // An empty check is still carried out and gives a report without results, unlike the empty
    // release at the end of this test.
    check({});
    EXPECT_EQ(tasks.status(), QStringLiteral("0 Plätze geprüft · 0 gesperrt. Details in der Prüfliste."));
    EXPECT_TRUE(usage.targetUsageReport()->results.empty());

    usage.updateTargetReleases({at(program(17, 8)), at(program(17, 9))}, true);
    ASSERT_TRUE(idle());
    const TargetUsageReport* released = usage.targetUsageReport();
    ASSERT_NE(released, nullptr);
    TargetUsageReportSession session(*released, usage, tasks);
    EXPECT_EQ(session.title(), QStringLiteral("Ergebnis der Platzfreigabe"));
    EXPECT_EQ(session.summary(),
              QStringLiteral("2 Plätze freigegeben · 0 gesperrt. Alle ausgewählten Plätze wurden geprüft."));
    EXPECT_FALSE(session.onlyBlocked()) << "an applied report without blocked results lists everything";

    // With 17:8 blocked, only 17:9 is released. An applied report that has blocked results opens
    // with the filter on them, so that what did not work is seen first.
    blockedAt = {program(17, 8)};
    usage.updateTargetReleases({at(program(17, 8)), at(program(17, 9))}, true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(TargetUsageReportSession(*usage.targetUsageReport(), usage, tasks).onlyBlocked());

    usage.updateTargetReleases({}, true);
    // Asked without waiting first: had a task been started, it would still be loading here.
    EXPECT_FALSE(tasks.loading()) << "an empty release change does nothing";
}

// A check that ends after its project was closed must leave no trace: no report, no sheet, and the
// status text from before the check.
TEST_F(TargetUsageTest, AResultForAnotherProjectIsDroppedAndTheStatusLineSaysAgainWhatItSaid) {
    tasks.setStatus(QStringLiteral("Bereit."));
    // Without a release value this only checks the place. The call returns while the work is still
    // running, which is why the progress text can be read on the next line.
    usage.runTargetUsage({at(program(17, 5))}, std::nullopt);
    EXPECT_EQ(tasks.status(), QStringLiteral("Zielplätze und Verwendungen werden geprüft …"));
    // The project is closed before the test waits, so the result finds no project it belongs to
    // when it is taken up.
    project.closeProject();
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit."));
    EXPECT_FALSE(usage.lastTargetUsageReport());
    EXPECT_FALSE(presenter.openSheet());
}

// The release itself succeeds and only loading the project afterwards fails. The report must still
// be kept and shown, or the user would take a stored change for a failed one.
TEST_F(TargetUsageTest, AReleaseStoredButNotReadBackIsShownAsMadeWithWhyTheWindowLagsBehind) {
    core.update = [this](const std::vector<TargetUsageAddress>& addresses, bool, const fs::path& url,
                         const KronosProject& shown) {
        TargetUsageReport report = core.inspect(addresses, shown);
        report.applied = true;
        // Overwrites the project with a single brace, which cannot be read back as a project. The
        // temporary stream is closed at the end of the statement, so the broken text is in the
        // file before the report is returned.
        std::ofstream(url, std::ios::trunc) << "{";
        return report;
    };
    usage.setCore(core);
    usage.updateTargetReleases({at(program(17, 8))}, true);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(usage.lastTargetUsageReport());
    // Only the beginning is compared, because the reason for the failed load follows after the
    // colon.
    EXPECT_TRUE(tasks.status().startsWith(
        QStringLiteral("1 Plätze geprüft · 0 gesperrt. Details in der Prüfliste. Aktueller Projektstand nicht geladen: ")))
        << tasks.status().toStdString();
}

TEST_F(TargetUsageTest, RepairsRefuseWhileBusyAndForAReportOfAnotherProjectOrBase) {
    check({at(program(17, 5))});
    // A copy, since the busy case below starts another check whose report takes the place of this
    // one in the controller.
    const TargetUsageReport shown = *usage.lastTargetUsageReport();
    TargetUsageReport otherProject = shown;
    // Each altered report differs from the real one in a single id, so each refusal can come from
    // that id alone.
    otherProject.projectID = UUID::random();
    TargetUsageReport otherBase = shown;
    otherBase.sourceID = UUID::random();
    const std::string stale = WholeSetMergeError::stalePlan().description();
    const std::string waiting = "Das Projekt wird gerade bearbeitet. Bitte kurz warten.";

    struct Case {
        const char* name;
        const TargetUsageReport* report;
        bool busy;
        std::string expected;
    };
    for (const Case& refusal : {Case{"busy", &shown, true, waiting}, Case{"other project", &otherProject, false, stale},
                                Case{"other base", &otherBase, false, stale}}) {
        SCOPED_TRACE(refusal.name);
        if (refusal.busy) {
            // Started without waiting, so the call below meets a running task and is refused for
            // that reason, although its report is current.
            usage.inspectTargetUsage({at(program(17, 5))});
        }
        std::optional<std::string> error;
        usage.prepareUsageTimbres(*refusal.report, std::nullopt,
                                  [&error](std::optional<TargetTimbreOffPlan>, std::exception_ptr thrown) {
                                      error = errorDescription(thrown);
                                  });
        // The callback writes into the local `error`, so the test has to wait for it before this
        // pass of the loop ends.
        ASSERT_TRUE(test::waitFor([&error] { return error.has_value(); }));
        EXPECT_EQ(*error, refusal.expected);
        // Lets the check of the busy case end, otherwise the next case would be refused as busy
        // and its stale report would go untested.
        ASSERT_TRUE(idle());
    }
    const std::size_t undoBefore = project.undoProjects().size();
    std::optional<std::string> applied;
    usage.applyUsageTimbres(timbrePlan, otherProject,
                            [&applied](std::exception_ptr thrown) { applied = errorDescription(thrown); });
    ASSERT_TRUE(test::waitFor([&applied] { return applied.has_value(); }));
    EXPECT_EQ(*applied, stale);
    // The replaced apply step stores a real change, so an unchanged undo count shows that the
    // refusal came before anything was written.
    EXPECT_EQ(project.undoProjects().size(), undoBefore);
}

// The sheet as the window shows it: the report the controller holds, in a dialog of its own.
class TargetUsageSheetTest : public TargetUsageTest {
protected:
    // Builds the sheet from the report held at the time of the call, so a test presents its
    // altered report first. The view pointer does not own the view, and a further call replaces
    // the dialog it was built in.
    TargetUsageReportView& open() {
        dialog = std::make_unique<QDialog>();
        view = TargetUsageReportView::fill(*dialog, usage, presenter, tasks);
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // Looked up anew on each call, in the order of the widget tree: a card's own box comes before
    // the boxes of its lines, and those before the next card.
    QList<QCheckBox*> boxes() const { return view->findChildren<QCheckBox*>(QStringLiteral("usageSelect")); }

    // Members of the derived fixture are destroyed before those of the base, so the dialog goes
    // while the controllers its view refers to still exist.
    std::unique_ptr<QDialog> dialog;
    TargetUsageReportView* view = nullptr;
};

// The first half feeds made-up results straight into the card builder, without a controller. The
// second half makes the same kind of search in a real sheet.
TEST_F(TargetUsageSheetTest, CardsShowTheirStatusAndTheSearchAndFilterNarrowTheList) {
    struct Row {
        bool released;
        bool blocked;
        const char* status;
    };
    const std::vector<Row> rows = {
        {true, false, "Freigegeben"}, {true, true, "Freigabe veraltet"}, {false, true, "Gesperrt"},
        {false, false, "Nicht freigegeben"}};
    std::vector<TargetUsageResult> results;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // The rows become programs 17:20 to 17:23, shown as U-A 020 to U-A 023. Only the last has
        // an empty name, for which the card must put a placeholder.
        results.push_back(result(program(17, 20 + static_cast<std::int64_t>(index)), index == 3 ? "" : "Piano",
                                 rows[index].released, rows[index].blocked));
    }
    const std::vector<UsageCardTexts> cards = usageCards(results, false, QString());
    ASSERT_EQ(cards.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(usageCardStatusText(cards[index].status), QString::fromUtf8(rows[index].status)) << index;
    }
    EXPECT_EQ(cards[3].title, QStringLiteral("Program U-A 023 · Ohne Namen"));
    // Rows 1 and 2 are blocked, one with an outdated release and one never released; the filter
    // looks at the blocker and not at the release.
    EXPECT_EQ(usageCards(results, true, QString()).size(), 2U);
    // Capitals do not matter, and the dot that the title shows between address and name need not
    // be typed.
    EXPECT_EQ(usageCards(results, false, QStringLiteral("program u-a 021 piano")).size(), 1U);
    EXPECT_EQ(usageCards(results, true, QStringLiteral("u-a 021")).size(), 1U) << "both filters apply";
    // A search of blanks alone counts as no search and keeps all four cards.
    EXPECT_EQ(usageCards(results, false, QStringLiteral(" ")).size(), 4U);
    EXPECT_TRUE(usageCards(results, false, QStringLiteral("Combi-Timbre")).empty()) << "reasons are not searched";

    check({at(program(17, 5)), at(program(17, 6))});
    TargetUsageReportView& sheet = open();
    ASSERT_EQ(sheet.cards().size(), 2U);
    sheet.searchField().setText(QStringLiteral("u-a 006"));
    ASSERT_EQ(sheet.cards().size(), 1U);
    EXPECT_EQ(sheet.cards()[0]->findChild<QLabel*>(QStringLiteral("usageCardTitle"))->text(),
              QStringLiteral("Program U-A 006 · Sound"));
    // The rest of the label is the time of the report, which changes with each run.
    EXPECT_EQ(sheet.dateLabel().text().left(7), QStringLiteral("Stand: "));
}

// The sheet speaks the interface language in what it composes itself: the jump to a timbre and the count
// of programs chosen for removal.
TEST_F(TargetUsageSheetTest, ComposedJumpsAndCountsSpeakTheInterfaceLanguage) {
    const test::ChosenLanguage english(AppLanguage::en);
    check({at(program(17, 5)), at(program(17, 6))});
    TargetUsageReport report = *usage.targetUsageReport();
    report.results[0].references.push_back(use(combi(7, 1), "Combi-Timbre 3", 2));
    // Puts the altered copy in place of the checked report, under an identity of its own, so that
    // the sheet opened next is built from it.
    presenter.present(WorkspaceSheet::targetUsage, SheetItem{QStringLiteral("timbre"), report});
    TargetUsageReportView& sheet = open();
    // One program has to be chosen, or the sheet would have no count of chosen programs to put
    // into words.
    sheet.session().setSelected(program(17, 5), true);
    QStringList jumps;
    for (QPushButton* jump : sheet.findChildren<QPushButton*>(QStringLiteral("usageJump"))) {
        jumps << jump->text();
    }
    EXPECT_TRUE(jumps.contains(QStringLiteral("Open Timbre 3"))) << jumps.join('|').toStdString();
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("zum Entfernen"))) << label->text().toStdString();
    }
    const std::vector<std::string> german = test::germanShownIn(sheet, AppLanguage::en);
    EXPECT_TRUE(german.empty()) << fmt::format("{}", fmt::join(german, "\n"));
}

// A program of a whole set may be used by thousands of set-list slots: its card shows its uses a batch at a
// time as the list is scrolled to its end, and the next card follows once every use is there.
TEST_F(TargetUsageSheetTest, ACardWithMoreUsesThanABatchShowsTheRestAsTheListIsScrolledToItsEnd) {
    check({at(program(17, 5)), at(program(17, 6))});
    TargetUsageReport report = *usage.targetUsageReport();
    constexpr int kUses = 300;
    // Starts at 1 because the result already has one use, so the total is 300. The remainder keeps
    // the combi number between 0 and 127.
    for (int index = 1; index < kUses; ++index) {
        report.results[0].references.push_back(use(combi(7, index % 128), "Combi-Timbre 1"));
    }
    presenter.present(WorkspaceSheet::targetUsage, SheetItem{QStringLiteral("many"), report});
    TargetUsageReportView& sheet = open();
    // The scroll bar gets a range only once the dialog is laid out, and without a range there is
    // no end to scroll to.
    dialog->show();
    const auto uses = [&sheet](std::size_t card) {
        return sheet.cards()[card]->findChildren<QWidget*>(QStringLiteral("usageReference")).size();
    };
    // The second result has no card yet, since the first has not shown all its uses.
    ASSERT_EQ(sheet.cards().size(), 1U);
    const qsizetype first = uses(0);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, kUses);

    QScrollBar& bar = *sheet.findChild<QScrollArea*>()->verticalScrollBar();
    // The step limit ends the loop even if no further batch arrives; the check after it then fails
    // instead of the test hanging.
    for (int step = 0; step < kUses && sheet.cards().size() == 1; ++step) {
        QCoreApplication::processEvents(); // the list's new size reaches the scroll bar
        bar.setValue(bar.maximum());
    }
    ASSERT_EQ(sheet.cards().size(), 2U);
    EXPECT_EQ(uses(0), kUses) << "every use of the first card, in the order of the report";
    const QList<QWidget*> lines = sheet.cards()[0]->findChildren<QWidget*>(QStringLiteral("usageReference"));
    EXPECT_EQ(lines.back()->findChildren<QLabel*>()[1]->text(),
              TargetUsageReportSession::ownerLabel(report.results[0].references.back()));
    EXPECT_EQ(uses(1), 1);
}

// The controller announces the report it just showed; the sheet opened with it keeps the list it built, and
// a report kept under the same identity with other results builds it anew.
TEST_F(TargetUsageSheetTest, TheSameReportKeptAgainKeepsTheListAndAnotherBuildsItAnew) {
    check({at(program(17, 5)), at(program(17, 6))});
    TargetUsageReportView& sheet = open();
    // The widget pointers are kept to tell a list left alone from one rebuilt with equal contents:
    // only the former still has the same widgets.
    const std::vector<QWidget*> built = sheet.cards();
    ASSERT_EQ(built.size(), 2U);
    Q_EMIT usage.reportChanged();
    EXPECT_EQ(sheet.cards(), built);
    EXPECT_EQ(sheet.session().revision(), 0U);

    TargetUsageReport changed = *usage.targetUsageReport();
    changed.results.pop_back();
    // The copy keeps its id and is presented under it, so only the results differ. The sheet must
    // notice this by content, raise its revision from 0 to 1 and show one card instead of two.
    presenter.present(WorkspaceSheet::targetUsage,
                      SheetItem{QString::fromStdString(changed.id.toString()), changed});
    Q_EMIT usage.reportChanged();
    EXPECT_EQ(sheet.session().revision(), 1U);
    EXPECT_EQ(sheet.cards().size(), 1U);
}

TEST_F(TargetUsageSheetTest, ADrumTrackLineTicksItsProgramEverywhereAndAnyTickDropsThePlan) {
    check({at(program(17, 5)), at(program(17, 6))});
    // Program 17:6 uses 17:5 as its drum track: its own card and that line choose the same program.
    TargetUsageReport report = *usage.targetUsageReport();
    report.results[0].references.push_back(use(program(17, 6), "Drum-Track-Zuordnung (Schalter aus)"));
    report.results[0].references.push_back(use(combi(7, 1), "Combi-Timbre 3", 2));
    presenter.present(WorkspaceSheet::targetUsage, SheetItem{QStringLiteral("drum"), report});
    TargetUsageReportView& sheet = open();
    // The combi uses add no box, since only a program can be chosen for removal.
    EXPECT_EQ(boxes().size(), 3) << "two cards and the drum-track line";
    QStringList jumps;
    for (QPushButton* jump : sheet.findChildren<QPushButton*>(QStringLiteral("usageJump"))) {
        jumps << jump->text();
    }
    EXPECT_TRUE(jumps.contains(QStringLiteral("Timbre 3 öffnen"))) << jumps.join('|').toStdString();

    sheet.session().setSelected(program(17, 5), true);
    sheet.session().prepareCleanup();
    ASSERT_TRUE(test::waitFor([&sheet] { return sheet.session().cleanupPlan().has_value(); }));
    ASSERT_TRUE(idle());
    // Index 1 is the drum-track line, which stands inside the first card, between that card's own
    // box and the second card.
    QCheckBox* line = boxes()[1];
    line->click();
    int ticked = 0;
    // The boxes are fetched again after the click, so the count is taken from those the sheet
    // shows now.
    for (QCheckBox* box : boxes()) {
        ticked += box->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(ticked, 3) << "17:5 on its card, 17:6 on its card and on the drum-track line";
    EXPECT_FALSE(sheet.session().cleanupPlan()) << "a changed choice drops the examined plan";
}

// The first click meets an empty plan and gives only a message. The second gets entries and leads
// to a confirmation, which must be clicked before anything is stored.
TEST_F(TargetUsageSheetTest, TheTimbreSwitchOffIsConfirmedInPlaceOfTheListAndTheSheetStaysOpen) {
    check({at(program(17, 5)), at(program(17, 6))});
    TargetUsageReportView& sheet = open();
    sheet.timbresButton().click();
    ASSERT_TRUE(test::waitFor([&sheet] { return !sheet.session().working() && !sheet.session().busy(); }));
    EXPECT_EQ(sheet.errorLabel().text(), QStringLiteral("Keine aktiven internen Timbres für diese Programs gefunden."));
    EXPECT_EQ(sheet.timbreConfirmation(), nullptr);

    timbrePlan.entries = {timbre(combi(7, 1), 0), timbre(combi(7, 1), 15), timbre(combi(7, 2), 3)};
    // A release that the switch-off would revoke. Program 17:9 was not part of the check, so it
    // shows that such places join the check made afterwards.
    timbrePlan.revokedReleases = {at(program(17, 9))};
    usage.setCore(core);
    sheet.timbresButton().click();
    ASSERT_TRUE(test::waitFor([&sheet] { return sheet.timbreConfirmation() != nullptr && !sheet.session().locked(); }));
    QWidget& confirmation = *sheet.timbreConfirmation();
    EXPECT_EQ(confirmation.findChild<QLabel*>(QStringLiteral("usageTimbreHeading"))->text(),
              QStringLiteral("3 Timbres in 2 Combis auf Off setzen?"));
    QStringList entries;
    for (QLabel* entry : confirmation.findChildren<QLabel*>(QStringLiteral("usageTimbreEntry"))) {
        entries << entry->text();
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Combi U-A 001 · Pad · Timbre 1"),
                                    QStringLiteral("Combi U-A 001 · Pad · Timbre 16"),
                                    QStringLiteral("Combi U-A 002 · Pad · Timbre 4")}));
    QPushButton* confirm = confirmation.findChild<QPushButton*>(QStringLiteral("usageTimbreConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("3 Timbres auf Off setzen"));

    const QString sheetID = presenter.openItemID();
    const std::size_t undoBefore = project.undoProjects().size();
    // Set back to zero so that only the check following the switch-off is counted; the replaced
    // apply step does not inspect.
    inspections = 0;
    confirm->click();
    ASSERT_TRUE(test::waitFor([&sheet] { return !sheet.session().working(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("3 Timbres in 2 Combis auf Off gesetzt. Rückgängig ist verfügbar."));
    EXPECT_EQ(sheet.timbreConfirmation(), nullptr);
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
    EXPECT_EQ(inspections, 1);
    // The two places of the report come first, then the revoked one, which makes the three results
    // expected below.
    EXPECT_EQ(inspected, (std::vector<TargetUsageAddress>{at(program(17, 5)), at(program(17, 6)), at(program(17, 9))}));
    EXPECT_EQ(presenter.openItemID(), sheetID) << "the checked-again report keeps the sheet open";
    EXPECT_EQ(sheet.session().report().results.size(), 3U);
}

TEST_F(TargetUsageSheetTest, TheCleanupRemovesTheRemovableProgramsAndExaminesTheProtectedOneAgain) {
    protectedAt = {program(17, 7)};
    check({at(program(17, 5)), at(program(17, 6)), at(program(17, 7))});
    // A copy taken before the removal, to be compared at the end with the file after undo.
    const KronosProject before = *project.project();
    TargetUsageReportView& sheet = open();
    // The dialog is never shown in this test, so `isVisible` would be false in any case.
    // `isVisibleTo` asks whether the panel would appear once the sheet does.
    EXPECT_TRUE(sheet.cleanupPanel().isVisibleTo(&sheet));
    EXPECT_EQ(sheet.selectAllButton().text(), QStringLiteral("Alle 3 auswählen"));
    EXPECT_FALSE(sheet.examineButton().isEnabled());
    sheet.selectAllButton().click();
    sheet.examineButton().click();
    ASSERT_TRUE(test::waitFor([&sheet] { return sheet.session().cleanupPlan().has_value(); }));
    ASSERT_TRUE(idle());
    QLabel* heading = sheet.findChild<QLabel*>(QStringLiteral("usageCleanupHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Auswahl geprüft: 2 entfernbar · 1 gesperrt"));
    EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("usageProtected")).size(), 1);
    EXPECT_EQ(sheet.cleanupApplyButton().text(), QStringLiteral("2 Programs entfernen und freigeben"));

    // Drops the record of the first examination with all three programs, leaving only what the
    // removal sets off.
    examined.clear();
    sheet.cleanupApplyButton().click();
    // After the removal the sheet examines what is left of the choice. The wait therefore asks for
    // a finished action together with a plan.
    ASSERT_TRUE(test::waitFor([&sheet] { return !sheet.session().working() && sheet.session().cleanupPlan(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("2 Programs entfernt und freigegeben · 0 Timbres auf Off. Rückgängig ist verfügbar."));
    QLabel* message = sheet.findChild<QLabel*>(QStringLiteral("usageCleanupMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("2 Programs entfernt und freigegeben · 0 Timbres auf Off. Rückgängig "
                                              "stellt die gesamte Aktion wieder her."));
    EXPECT_EQ(sheet.session().selectedPrograms(), std::set<PCGObjectAddress>{program(17, 7)});
    // Exactly one more examination, and only for the protected program, which also stays selected;
    // the two removed ones have left the choice.
    EXPECT_EQ(examined, (std::vector<std::set<PCGObjectAddress>>{{program(17, 7)}}));

    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(idle());
    EXPECT_EQ(ProjectStore::load(projectURL), before) << "one undo restores the file";
}

// Follows three kinds of use in turn: a set-list slot, a source that cannot be opened, and a
// timbre of the combi already on show. A jump that succeeds closes the sheet, so it is presented
// again before each further one.
TEST_F(TargetUsageTest, JumpsGoToTheSlotOrTheSoundThatUsesTheAddress) {
    check({at(program(17, 5))});
    const KronosProject& shown = *project.project();
    const auto list = std::find_if(shown.draftSetlists.begin(), shown.draftSetlists.end(),
                                   [](const DraftSetlist& setlist) { return !setlist.slots.empty(); });
    ASSERT_NE(list, shown.draftSetlists.end());
    const DraftSlot& slot = list->slots.front();
    // A search text and another section are set up on purpose: the jump has to clear the one,
    // which could hide the slot, and leave the other.
    setlists.setTargetSearch(QStringLiteral("Piano"));
    navigation.showSection(WorkspaceSection::programs);
    usage.chooseJump(use(program(17, 6), "Setlist-Eintrag", std::nullopt,
                         ReviewSlotLink{slot.id, list->id, list->name, 37, slot.name}));
    EXPECT_FALSE(presenter.openSheet());
    EXPECT_EQ(navigation.section(), WorkspaceSection::setlists);
    EXPECT_EQ(setlists.targetPage(), 2);
    EXPECT_EQ(setlists.selectedDraftSlot(), slot.id);
    EXPECT_TRUE(setlists.targetSearch().isEmpty());
    EXPECT_EQ(inspector.draftName(), QString::fromStdString(slot.name));

    // A source that names no PCG file opens nothing.
    TargetUsageReference elsewhere = use(combi(7, 0), "Combi-Timbre 1", 0);
    elsewhere.sourceID = UUID::random();
    presenter.present(WorkspaceSheet::targetUsage, SheetItem{QStringLiteral("again"), *usage.lastTargetUsageReport()});
    usage.chooseJump(elsewhere);
    EXPECT_EQ(navigation.section(), WorkspaceSection::setlists);
    // No focus may stay behind after a jump that opened nothing, or it would be waiting for a
    // sound that is never shown.
    EXPECT_FALSE(presenter.targetUsageFocus());

    // A timbre of the combi already shown is selected in place.
    const UUID base = *shown.fullSetBaseSourceID;
    details.openProgram(combi(7, 0), *presenter.sourceFile(base), base, std::nullopt);
    // The combi must be fully loaded first, since only then can the jump select the timbre in
    // place and start no task.
    ASSERT_TRUE(test::waitFor([this] { return details.detail().has_value() && !tasks.loading(); }));
    TargetUsageReference timbreUse = use(combi(7, 0), "Combi-Timbre 3", 2);
    timbreUse.sourceID = base;
    presenter.present(WorkspaceSheet::targetUsage, SheetItem{QStringLiteral("timbre"), *usage.lastTargetUsageReport()});
    usage.chooseJump(timbreUse);
    EXPECT_EQ(navigation.section(), WorkspaceSection::combis);
    EXPECT_EQ(editors.selectedCombiTimbres(), std::set<int>{2});
    EXPECT_FALSE(tasks.loading()) << "the shown combi is not read again";
    EXPECT_FALSE(presenter.targetUsageFocus());
}

} // namespace
} // namespace tessaro::app
