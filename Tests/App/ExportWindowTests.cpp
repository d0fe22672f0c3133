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
#include <gtest/gtest.h>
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
    exports.setPlacementTarget(run.target.id);
    exports.setPreserveBaseSetlistSettings(true);
    exports.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    exports.setText(ExportText::startSetlist, QStringLiteral("0"));
    exports.setExperience(ExportExperience::expert);
    window.presenter().setShowExport(true);
    ExportSheet* content = nullptr;
    ASSERT_TRUE(waitFor([&] {
        content = window.findChild<ExportSheet*>();
        return content != nullptr && content->isVisible() && content->exportButton().isEnabled();
    })) << window.tasks().status().toStdString();
    auto* sheet = qobject_cast<QDialog*>(content->window());
    ASSERT_NE(sheet, nullptr);

    std::function<void(std::optional<fs::path>)> choose;
    exports.setDestinationChooser(
        [&choose](const PackageDestinationPanel&, std::function<void(std::optional<fs::path>)> chosen) {
            choose = std::move(chosen);
        });
    QTest::mouseClick(&content->exportButton(), Qt::LeftButton);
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
