#include "Tessaro/Views/ExportModeChoice.h"
#include "Tessaro/Views/ExportSheet.h"
#include "Tessaro/Views/PlacementControls.h"
#include "Tessaro/Views/WorkspaceFilePanel.h"
#include "Tessaro/Views/WorkspaceSheets.h"
#include "Tessaro/Views/WorkspaceToolbar.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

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

// A user exports a set from the window: "Exportieren", "Expert Mode", the target, its released slots and first set list
// typed in; the sheet prepares the export by itself, then "Set exportieren …" writes it into a new folder.
TEST(ExportWindow, WritesACompactSetFromTheExportSheet) {
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    tessaro::test::PlacementRun run;
    tessaro::test::PCGFixture a = tessaro::test::placementSource("A", {17}, {program(17, 5)});
    const SourceVersion source = run.addSource("A", a);
    run.addSlot(source, a, 0, 0);
    run.writeTarget(tessaro::test::soundBankFixture({17, 18}, {7}));
    run.project.sources.push_back(run.target);
    run.store({});
    fs::create_directories(run.folder / "out");

    AppSettings settings;
    WorkspaceExitRegistry exits;
    WorkspaceWindow window({"Tessaro", "--project", run.document.string()}, settings, exits, data.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitFor([&] { return window.project().project().has_value() && !window.tasks().loading(); }));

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

} // namespace
} // namespace tessaro::app
