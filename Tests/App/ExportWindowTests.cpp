#include "Tessaro/Export/EasyExportSheet.h"
#include "Tessaro/Export/ExportModeChoice.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/PlacementControls.h"
#include "Tessaro/ExportReview/ExportTasksCard.h"
#include "Tessaro/Shell/WorkspaceFilePanel.h"
#include "Tessaro/Shell/WorkspaceToolbar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::program;
using test::waitFor;

QFileDialog* shownFileDialog(const QWidget& window) {
    for (QFileDialog* dialog :
         window.findChildren<QFileDialog*>(QString::fromLatin1(WorkspaceFilePanel::objectName))) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// A stored project whose slot of "A.PCG" waits to be exported into the target "Target.PCG", opened in a
// window of its own.
class ExportWindowTest : public ::testing::Test {
protected:
    // The source "A" and how many of its first slots of set list 0 the project holds.
    virtual tessaro::test::PCGFixture sourceA() const {
        return tessaro::test::placementSource("A", {17}, {program(17, 5)});
    }
    virtual int slotCount() const { return 1; }

    void SetUp() override {
        tessaro::test::PCGFixture a = sourceA();
        const SourceVersion source = run.addSource("A", a);
        for (int slot = 0; slot < slotCount(); ++slot) {
            run.addSlot(source, a, 0, slot);
        }
        run.writeTarget(tessaro::test::soundBankFixture({17, 18}, {7}));
        run.project.sources.push_back(run.target);
        run.store({});
        fs::create_directories(run.folder / "out");
        workspace = std::make_unique<WorkspaceWindow>(
            std::vector<std::string>{"Tessaro", "--project", run.document.string()}, settings, exits, data.path());
        workspace->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
        ASSERT_TRUE(waitFor(
            [this] { return workspace->project().project().has_value() && !workspace->tasks().loading(); }));
    }

    // "Exportieren", then the easy or the expert export of the choice.
    bool choose(bool easy) {
        QTest::mouseClick(&workspace->toolbar().exportButton(), Qt::LeftButton);
        ExportModeChoice* choice = nullptr;
        if (!waitFor([&] {
                return (choice = workspace->findChild<ExportModeChoice*>()) != nullptr && choice->isVisible();
            })) {
            return false;
        }
        QTest::mouseClick(easy ? &choice->easyButton() : &choice->expertButton(), Qt::LeftButton);
        return true;
    }

    // The expert sheet of an export into bank U-A of the target from set list 0, opened and prepared; null
    // when it does not become ready.
    ExportSheet* openReadyExpertSheet() {
        ExportWorkflow& exports = workspace->exportWorkflow();
        exports.setPlacementTarget(run.target.id);
        exports.setPreserveBaseSetlistSettings(true);
        exports.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
        exports.setText(ExportText::startSetlist, QStringLiteral("0"));
        exports.setExperience(ExportExperience::expert);
        workspace->presenter().setShowExport(true);
        ExportSheet* content = nullptr;
        const bool ready = waitFor([&] {
            content = workspace->findChild<ExportSheet*>();
            return content != nullptr && content->isVisible() && content->exportButton().isEnabled();
        });
        return ready ? content : nullptr;
    }

    // Clicks "Set exportieren …" of `content`: the write begins once the answer is called with the folder
    // chosen. Empty when no folder was asked for.
    std::function<void(std::optional<fs::path>)> startExport(ExportSheet& content) {
        auto choose = std::make_shared<std::function<void(std::optional<fs::path>)>>();
        workspace->exportWorkflow().setDestinationChooser(
            [choose](const PackageDestinationPanel&, std::function<void(std::optional<fs::path>)> chosen) {
                *choose = std::move(chosen);
            });
        QTest::mouseClick(&content.exportButton(), Qt::LeftButton);
        return *choose;
    }

    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    tessaro::test::PlacementRun run;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    std::unique_ptr<WorkspaceWindow> workspace;
};

// A user exports a set from the window: "Exportieren", "Expert Mode", the target, its released slots and first set list
// typed in; the sheet prepares the export by itself, then "Set exportieren …" writes it into a new folder.
TEST_F(ExportWindowTest, WritesACompactSetFromTheExportSheet) {
    WorkspaceWindow& window = *workspace;

    QTest::mouseClick(&window.toolbar().exportButton(), Qt::LeftButton);
    ExportModeChoice* choice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        choice = window.findChild<ExportModeChoice*>();
        return choice != nullptr && choice->isVisible();
    }));
    QTest::mouseClick(&choice->expertButton(), Qt::LeftButton);
    ExportSheet* content = nullptr;
    ASSERT_TRUE(waitFor([&] {
        content = window.findChild<ExportSheet*>();
        return content != nullptr && content->isVisible();
    }));
    auto* sheet = qobject_cast<QDialog*>(content->window());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Set für Kronos exportieren"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(content->exportButton().isEnabled());
    EXPECT_EQ(content->stateTitle().text(), QStringLiteral("Exportziel einrichten"));

    QTest::mouseClick(&content->advancedButton(), Qt::LeftButton);
    content->placementFold().click();
    PlacementControls& controls = content->placementControls();
    QComboBox& picker = controls.targetPicker();
    ASSERT_EQ(picker.count(), 3); // "Bitte wählen", A.PCG, Target.PCG
    EXPECT_EQ(picker.itemText(2), QStringLiteral("Target.PCG"));
    picker.setCurrentIndex(2);
    Q_EMIT picker.activated(2);
    QTest::keyClicks(&controls.field(ExportText::programs), QStringLiteral("U-A:000-127"));
    QTest::keyClicks(&controls.field(ExportText::startSetlist), QStringLiteral("0"));
    content->preserveSwitch().click();
    ASSERT_TRUE(waitFor([&] { return content->exportButton().isEnabled(); }))
        << window.tasks().status().toStdString();
    EXPECT_EQ(content->stateTitle().text(), QStringLiteral("Bereit für deinen Kronos"));

    const fs::path destination = run.folder / "out" / "Live";
    QTest::mouseClick(&content->exportButton(), Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = shownFileDialog(window)) != nullptr; }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Neuen Ordner für Zielset wählen"));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(destination.string()));
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitFor([&] { return window.exportWorkflow().exportedPackageURL().has_value(); }))
        << window.tasks().status().toStdString();
    EXPECT_TRUE(fs::exists(destination / "Live.PCG"));
    // The set's local samples went into one sampling bank (the sheet's default); the manifest of the
    // compact set it was made from is kept in the project all the same.
    EXPECT_TRUE(window.exportWorkflow().singleSamplingBank());
    EXPECT_EQ(tessaro::test::folderEntries(run.document.parent_path() / "CompactExports").size(), 1u);
    EXPECT_EQ(content->stateTitle().text(), QStringLiteral("Dein Set wurde gespeichert"));
    EXPECT_EQ(content->packagePath().text(), QString::fromStdString(destination.string()));
    EXPECT_TRUE(content->exportButton().isEnabled());

    // The written set is followed by the clean-up offer over the sheet; a project of the user's own
    // folder cannot be removed from there.
    QMessageBox* offer = nullptr;
    ASSERT_TRUE(waitFor([&] {
        offer = window.findChild<QMessageBox*>(QStringLiteral("postExportCleanupPrompt"));
        return offer != nullptr && offer->isVisible();
    }));
    EXPECT_EQ(offer->text(), QStringLiteral("Export erfolgreich"));
    EXPECT_TRUE(offer->informativeText().contains(QString::fromStdString(destination.string())));
    QStringList buttons;
    QAbstractButton* clear = nullptr;
    for (QAbstractButton* button : offer->buttons()) {
        buttons << button->text();
        if (button->text() == QStringLiteral("Caches leeren")) {
            clear = button;
        }
    }
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Weiterarbeiten"), QStringLiteral("Caches leeren")}));
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(waitFor([&] {
        return window.tasks().status() ==
               QStringLiteral("Caches geleert. Dein Arbeitsprojekt bleibt erhalten.");
    }));
    EXPECT_TRUE(window.project().project().has_value());
    content->closeButton().click();
    EXPECT_TRUE(waitFor([&] { return window.sheets().openDialog() == nullptr; }));
}

// The expert sheet opened on the advanced controls, the target chosen and the base's set-list settings kept.
PlacementControls& openPlacementControls(WorkspaceWindow& window, ExportSheet*& content) {
    window.exportWorkflow().setExperience(ExportExperience::expert);
    window.presenter().setShowExport(true);
    EXPECT_TRUE(waitFor([&] {
        content = window.findChild<ExportSheet*>();
        return content != nullptr && content->isVisible();
    }));
    if (!window.exportWorkflow().showExportAdvanced()) {
        QTest::mouseClick(&content->advancedButton(), Qt::LeftButton);
    }
    if (!content->placementFold().isChecked()) {
        content->placementFold().click();
    }
    if (!content->preserveSwitch().isChecked()) {
        content->preserveSwitch().click();
    }
    PlacementControls& controls = content->placementControls();
    QComboBox& picker = controls.targetPicker();
    picker.setCurrentIndex(2);
    Q_EMIT picker.activated(2);
    return controls;
}

// Waits until neither the window nor the automatic allocation works.
bool settled(WorkspaceWindow& window) {
    return waitFor([&] {
        QTest::qWait(700); // past the waits of the sheet's preparation and of the allocation
        return !window.tasks().loading() && !window.exportWorkflow().automaticAllocationBusy();
    });
}

// The inputs the sheet prepared its export from are the ones a new start shows, not the ones the
// automatic allocation last planned with before the sheet's preparation took over.
TEST_F(ExportWindowTest, TheInputsAnExportWasPreparedFromComeBackAfterARestart) {
    ExportSheet* content = nullptr;
    PlacementControls& controls = openPlacementControls(*workspace, content);
    // Without a first set list the sheet prepares nothing: the allocation plans these slots by itself.
    QTest::keyClicks(&controls.field(ExportText::programs), QStringLiteral("U-B:000-127"));
    ASSERT_TRUE(settled(*workspace));
    QTest::keyClicks(&controls.field(ExportText::startSetlist), QStringLiteral("0"));
    ASSERT_TRUE(waitFor([&] { return content->exportButton().isEnabled(); }))
        << workspace->tasks().status().toStdString();
    // From here on the sheet's preparations run first, and the allocation finds their plans.
    QTest::keyClicks(&controls.field(ExportText::programs), QStringLiteral(", U-A:000-127"));
    ASSERT_TRUE(settled(*workspace));
    ASSERT_TRUE(waitFor([&] { return content->exportButton().isEnabled(); }))
        << workspace->tasks().status().toStdString();

    workspace.reset();
    workspace = std::make_unique<WorkspaceWindow>(
        std::vector<std::string>{"Tessaro", "--project", run.document.string()}, settings, exits, data.path());
    workspace->show();
    ASSERT_TRUE(waitFor([this] { return workspace->project().project() && !workspace->tasks().loading(); }));
    EXPECT_EQ(workspace->exportWorkflow().text(ExportText::programs), QStringLiteral("U-B:000-127, U-A:000-127"));
    EXPECT_EQ(workspace->exportWorkflow().text(ExportText::startSetlist), QStringLiteral("0"));
    EXPECT_EQ(workspace->exportWorkflow().placementTarget(), run.target.id);
}

// A failed preparation is the status line of that preparation only: once the allocation works again,
// while the sheet says the set is being prepared, the failure no longer stands there.
TEST_F(ExportWindowTest, AFailedPreparationLeavesTheStatusLineWhenTheSetIsPreparedAgain) {
    ExportSheet* content = nullptr;
    PlacementControls& controls = openPlacementControls(*workspace, content);
    QTest::keyClicks(&controls.field(ExportText::programs), QStringLiteral("U-A:000-127"));
    ASSERT_TRUE(settled(*workspace));

    const QString failure = QStringLiteral("Die Projekt-Setlists passen nicht ab der gewählten Ziel-Setlist in den "
                                           "Bereich 000–127.");
    QSignalSpy statuses(&workspace->tasks(), &TaskRunner::statusChanged);
    QStringList whileBusy;
    const QMetaObject::Connection watch =
        QObject::connect(&workspace->exportWorkflow(), &ExportWorkflow::fieldChanged, [&](ExportField field) {
            if (field == ExportField::automaticAllocationBusy && workspace->exportWorkflow().automaticAllocationBusy()) {
                whileBusy << workspace->tasks().status();
            }
        });
    QTest::keyClicks(&controls.field(ExportText::startSetlist), QStringLiteral("300"));
    ASSERT_TRUE(settled(*workspace));
    QObject::disconnect(watch);
    ASSERT_TRUE(test::statusTexts(statuses).contains(failure)) << test::statusTexts(statuses).join(" | ").toStdString();
    ASSERT_FALSE(whileBusy.isEmpty());
    EXPECT_FALSE(whileBusy.contains(failure)) << whileBusy.join(" | ").toStdString();
    EXPECT_TRUE(content->preparationPanel().isVisibleTo(content)) << "the sheet keeps telling the failure";
}

// The sheet opens at its state card, and keeps it there while the preparation it starts by itself
// disables the controls the keyboard may have been handed to; a field typed into stays in view, and
// keeps every key, however the parts above it change meanwhile.
TEST_F(ExportWindowTest, TheSheetOpensAtItsTopAndAFieldTypedIntoStaysInView) {
    WorkspaceWindow& window = *workspace;
    ExportWorkflow& exports = window.exportWorkflow();
    exports.setPlacementTarget(run.target.id);
    exports.setPreserveBaseSetlistSettings(true);
    exports.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    exports.setText(ExportText::startSetlist, QStringLiteral("0"));
    ASSERT_TRUE(choose(false));
    ExportSheet* content = nullptr;
    ASSERT_TRUE(waitFor([&] {
        content = window.findChild<ExportSheet*>();
        return content != nullptr && content->isVisible() && content->exportButton().isEnabled();
    })) << window.tasks().status().toStdString();
    auto* page = content->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->verticalScrollBar()->value(), 0) << "opened scrolled past the state card";
    EXPECT_TRUE(content->stateTitle().visibleRegion().boundingRect().height() > 0);

    // The programs field at the top edge of the view; what typing changes above it moves it.
    QTest::mouseClick(&content->advancedButton(), Qt::LeftButton);
    content->placementFold().click();
    QLineEdit& programs = content->placementControls().field(ExportText::programs);
    programs.clear();
    exports.setText(ExportText::programs, QString());
    ASSERT_TRUE(settled(window));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page->verticalScrollBar()->setValue(programs.mapTo(page->widget(), QPoint(0, 0)).y());
    programs.setFocus();
    const QString typed = QStringLiteral("U-B:000-127, U-A:000-127");
    for (const QChar character : typed) {
        QTest::keyClick(&programs, character.toLatin1());
        QTest::qWait(character == QLatin1Char(',') ? 800 : 20);
        const QRect shown(programs.mapTo(page->viewport(), QPoint(0, 0)), programs.size());
        EXPECT_TRUE(page->viewport()->rect().contains(shown)) << "after " << QString(character).toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return content->exportButton().isEnabled(); }))
        << window.tasks().status().toStdString();
    EXPECT_EQ(programs.text(), typed);
    EXPECT_EQ(exports.text(ExportText::programs), typed);
    EXPECT_EQ(QApplication::focusWidget(), &programs);
}

QMessageBox* shownExportQuestion(const QWidget& window) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>(QStringLiteral("cancelExportQuestion"))) {
        if (box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QAbstractButton* buttonTitled(const QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// Quitting or closing while a set is written asks first: "Weiter exportieren" keeps the write going, "Export
// abbrechen und beenden" stops it, leaves no folder behind and closes the window once it has ended. The
// quit key works while the export sheet has the keyboard.
TEST_F(ExportWindowTest, LeavingDuringAnExportAsksThenStopsTheWriteAndCloses) {
    WorkspaceWindow& window = *workspace;
    ExportWorkflow& exports = window.exportWorkflow();
    ExportSheet* content = openReadyExpertSheet();
    ASSERT_NE(content, nullptr) << window.tasks().status().toStdString();
    auto* sheet = qobject_cast<QDialog*>(content->window());
    ASSERT_NE(sheet, nullptr);

    const std::function<void(std::optional<fs::path>)> choose = startExport(*content);
    ASSERT_TRUE(choose);
    const fs::path destination = run.folder / "out" / "Live";
    {
        // Other work holds every worker, so the write waits to begin.
        test::PoolHold hold(window.tasks());
        choose(destination);
        ASSERT_TRUE(exports.writingPackage());

        sheet->activateWindow();
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = shownExportQuestion(window)) != nullptr; }));
        EXPECT_EQ(question->text(), QStringLiteral("Export läuft. Abbrechen und beenden?"));
        QAbstractButton* keep = buttonTitled(*question, QStringLiteral("Weiter exportieren"));
        ASSERT_NE(keep, nullptr);
        keep->click();
        ASSERT_TRUE(waitFor([&] { return shownExportQuestion(window) == nullptr; }));
        EXPECT_TRUE(exports.writingPackage());
        EXPECT_TRUE(window.isVisible());

        window.close();
        ASSERT_TRUE(waitFor([&] { return (question = shownExportQuestion(window)) != nullptr; }));
        QAbstractButton* leave = buttonTitled(*question, QStringLiteral("Export abbrechen und beenden"));
        ASSERT_NE(leave, nullptr);
        leave->click();
        ASSERT_TRUE(waitFor([&] { return window.sheets().openDialog() == nullptr; }));
        EXPECT_EQ(window.tasks().status(),
                  QStringLiteral("Laufender Vorgang wird beendet. Anschließend wird das Schließen fortgesetzt."));
        EXPECT_TRUE(window.isVisible()) << "the window waits for the work to end";
    }
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(exports.writingPackage());
    EXPECT_FALSE(fs::exists(destination));
}

// The question asked on a quit during the write follows the write: when the set is written before the
// user answered, the question goes, the end is told once by the offer that follows a written set, and
// the window stays open, nothing cancelled.
TEST_F(ExportWindowTest, AnExportThatEndsWhileTheQuitQuestionIsOpenTakesTheQuestionAway) {
    WorkspaceWindow& window = *workspace;
    ExportWorkflow& exports = window.exportWorkflow();
    ExportSheet* content = openReadyExpertSheet();
    ASSERT_NE(content, nullptr) << window.tasks().status().toStdString();
    auto* sheet = qobject_cast<QDialog*>(content->window());
    ASSERT_NE(sheet, nullptr);
    const std::function<void(std::optional<fs::path>)> choose = startExport(*content);
    ASSERT_TRUE(choose);
    const fs::path destination = run.folder / "out" / "Live";
    {
        test::PoolHold hold(window.tasks());
        choose(destination);
        sheet->activateWindow();
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return shownExportQuestion(window) != nullptr; }));
    }
    ASSERT_TRUE(waitFor([&] { return exports.exportedPackageURL().has_value(); }))
        << window.tasks().status().toStdString();
    EXPECT_TRUE(waitFor([&] { return shownExportQuestion(window) == nullptr; })) << "the question outlived the write";
    EXPECT_FALSE(window.guard().hasPendingExportExit());
    std::vector<QMessageBox*> offers;
    ASSERT_TRUE(waitFor([&] {
        offers.clear();
        for (QMessageBox* box : window.findChildren<QMessageBox*>(QStringLiteral("postExportCleanupPrompt"))) {
            if (box->isVisible()) {
                offers.push_back(box);
            }
        }
        return !offers.empty();
    }));
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_TRUE(fs::exists(destination / "Live.PCG"));
    EXPECT_TRUE(window.isVisible());
}

// The project of ExportWindowTest whose set list also holds a song in slot 1.
class SongSlotWindowTest : public ExportWindowTest {
protected:
    tessaro::test::PCGFixture sourceA() const override {
        tessaro::test::PCGFixture a = ExportWindowTest::sourceA();
        a.setSlotName(0, 1, "Song").setSlotControl(0, 1, tessaro::test::FixtureSlotControl{.kind = 2}.bytes());
        return a;
    }
    int slotCount() const override { return 2; }
};

// A set list that holds a song: the export tasks name it and clear it in one step, after which the expert
// export is ready; the easy export clears it by itself in its one click.
TEST_F(SongSlotWindowTest, ASongSlotSetListExportsAfterOneSolutionOrInOneClick) {
    WorkspaceWindow& window = *workspace;
    ExportWorkflow& exports = window.exportWorkflow();

    // Expert: the controls as the user fills them in; the tasks name the song and clear it.
    ASSERT_TRUE(choose(false));
    ExportSheet* content = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (content = window.findChild<ExportSheet*>()) != nullptr && content->isVisible(); }));
    exports.setPlacementTarget(run.target.id);
    exports.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    exports.setText(ExportText::startSetlist, QStringLiteral("0"));
    exports.setPreserveBaseSetlistSettings(true);
    ExportTasksCard* tasksCard = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tasksCard = window.findChild<ExportTasksCard*>();
        return tasksCard != nullptr && tasksCard->clearSongsButton().isVisibleTo(tasksCard) &&
               tasksCard->clearSongsButton().isEnabled();
    })) << window.tasks().status().toStdString();
    EXPECT_TRUE(tasksCard->songText().text().endsWith(QStringLiteral("Slot 001 · Song")))
        << tasksCard->songText().text().toStdString();
    EXPECT_EQ(tasksCard->clearSongsButton().text(), QStringLiteral("Song-Slots leeren"));
    EXPECT_FALSE(content->exportButton().isEnabled());
    tasksCard->clearSongsButton().click();
    ASSERT_TRUE(waitFor([&] { return content->exportButton().isEnabled(); }))
        << window.tasks().status().toStdString();
    EXPECT_FALSE(tasksCard->clearSongsButton().isVisibleTo(tasksCard));
    content->closeButton().click();
    ASSERT_TRUE(waitFor([&] { return window.sheets().openDialog() == nullptr; }));

    // Easy: the song back (undone, past the prepared export that followed the clearing), one click, and
    // the set can be saved.
    while (exports.songSlots().empty() && !window.project().undoProjects().empty()) {
        ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));
        const std::size_t earlier = window.project().undoProjects().size();
        window.project().restoreHistory(HistoryStep::undo);
        ASSERT_TRUE(waitFor([&] { return window.project().undoProjects().size() < earlier; }))
            << window.tasks().status().toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return !exports.songSlots().empty() && !window.tasks().loading(); }));
    ASSERT_TRUE(choose(true));
    EasyExportSheet* easy = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (easy = window.findChild<EasyExportSheet*>()) != nullptr && easy->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return easy->saveButton().isEnabled(); }))
        << window.tasks().status().toStdString() << " · "
        << exports.easyProblem().value_or(QString()).toStdString();
    EXPECT_TRUE(exports.songSlots().empty());
}

} // namespace
} // namespace tessaro::app
