#include "Tessaro/Views/ExportDialog.h"
#include "Tessaro/Views/ExportPlanSummary.h"
#include "Tessaro/Views/PlacementControls.h"
#include "Tessaro/Views/WorkspaceFilePanel.h"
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

// A user exports a review package from the window: "Exportieren", the target, its released slots and
// first set list typed in, the files analysed, then "Diagnosearchiv speichern …" into a new folder.
TEST(ExportWindow, WritesAReviewPackageFromTheExportDialog) {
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
    ExportDialog* content = nullptr;
    ASSERT_TRUE(waitFor([&] {
        content = window.findChild<ExportDialog*>();
        return content != nullptr && content->isVisible();
    }));
    auto* sheet = qobject_cast<QDialog*>(content->parentWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Set für Kronos exportieren"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(content->reviewButton().isEnabled());
    EXPECT_FALSE(content->exportButton().isEnabled());

    PlacementControls& controls = content->placementControls();
    QComboBox& picker = controls.targetPicker();
    ASSERT_EQ(picker.count(), 3); // "Bitte wählen", A.PCG, Target.PCG
    EXPECT_EQ(picker.itemText(2), QStringLiteral("Target.PCG"));
    picker.setCurrentIndex(2);
    Q_EMIT picker.activated(2);
    QTest::keyClicks(&controls.field(ExportText::programs), QStringLiteral("U-A:000-127"));
    QTest::keyClicks(&controls.field(ExportText::startSetlist), QStringLiteral("0"));
    content->preserveSwitch().click();
    QTest::mouseClick(&content->analyseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window.tasks().loading(); }));
    ASSERT_NE(window.exportWorkflow().exportPlan(), nullptr) << window.tasks().status().toStdString();
    EXPECT_FALSE(content->planSummary().lines().empty());
    EXPECT_TRUE(content->reviewButton().isEnabled());

    const fs::path destination = run.folder / "out" / "Pruefung";
    QTest::mouseClick(&content->reviewButton(), Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = shownFileDialog(window)) != nullptr; }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Neuen Ordner für Prüfpaket wählen"));
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1),
              QStringLiteral("Kronos-Pruefpaket"));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(destination.string()));
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitFor([&] { return fs::exists(destination) && !window.tasks().loading(); }))
        << window.tasks().status().toStdString();
    EXPECT_TRUE(fs::exists(destination / "README.txt"));
    EXPECT_TRUE(window.tasks().status().startsWith(QStringLiteral("Prüfpaket gespeichert: ")));
    sheet->reject();
}

} // namespace
} // namespace tessaro::app
