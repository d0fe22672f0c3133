/*
 * Checks saving a whole working set from two sides: the workflow's results, then the sheet that
 * displays them. The fixture swaps the folder panel for a callback, which logs the request in
 * `panels` and replies with `answer`, and it collects finished saves from the setWritten signal in
 * `written`. The first test runs real saves and waits for the task runner. The second starts no
 * save; it sets workflow state directly and reads the widgets that follow it.
 */
#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Views/ExportFailureBanner.h"
#include "Tessaro/Views/ExportSheet.h"
#include "Tessaro/Views/WholeSetSaveSheet.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// A whole-set workspace over the small fixture base "BASE.PCG", opened in the window's controllers, with
// a save panel that answers what the test sets and remembers what it was asked.
class WholeSetSaveTest : public ::testing::Test, protected test::WindowControllers {
protected:
    void SetUp() override {
        document = tessaro::test::openWholeSet(folder.path(), tessaro::test::wholeSetBase());
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()})) << tasks.status().toStdString();
        // Just the parent is made here. The destination out/Live must not exist yet, or the first
        // real save would fail the way the repeated one does.
        fs::create_directories(folder / "out");
        exportWorkflow.setDestinationChooser([this](const PackageDestinationPanel& panel,
                                                    std::function<void(std::optional<fs::path>)> chosen) {
            panels.push_back(panel);
            // Replies at once, inside the workflow's call, with whatever `answer` holds at that
            // moment, so a test can change the reply between saves. Empty means cancelled.
            chosen(answer);
        });
        QObject::connect(&exportWorkflow, &ExportWorkflow::setWritten, &exportWorkflow,
                         [this](const fs::path& destination, const KronosProject&, const fs::path&) {
                             written.push_back(destination);
                         });
    }

    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // The project shown with one more slot, of a source that is not the base.
    void addForeignSlot() {
        KronosProject changed = *project.project();
        // An existing slot serves as the template, so the new one differs just in its two ids; an
        // empty setlist falls back to a default slot. The project must have at least one setlist
        // for front().
        DraftSlot slot = changed.draftSetlists.front().slots.empty()
                             ? DraftSlot{}
                             : changed.draftSetlists.front().slots.front();
        slot.id = UUID::random();
        // A fresh random id matches no known source, the base included, which is what makes
        // hasWholeSetAdditions() turn true.
        slot.sourceID = UUID::random();
        changed.draftSetlists.front().slots.push_back(slot);
        project.adoptReloadedProject(changed);
    }

    fs::path document;
    std::optional<fs::path> answer;
    std::vector<PackageDestinationPanel> panels;
    std::vector<fs::path> written;
};

TEST_F(WholeSetSaveTest, SavesTheCompleteSetAndReportsInTheSheetsFields) {
    EXPECT_FALSE(exportWorkflow.hasWholeSetAdditions());
    ASSERT_TRUE(exportWorkflow.fullSetBasePCG().has_value());
    EXPECT_EQ(exportWorkflow.fullSetBasePCG()->filename(), "BASE.PCG");

    // Cancelling the panel leaves everything as it was.
    exportWorkflow.saveWholeWorkingSet();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Vollständiges Zielset speichern"));
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("BASE - Bearbeitet"));
    EXPECT_EQ(panels[0].nameLabel, QStringLiteral("Setname:"));
    EXPECT_FALSE(tasks.loading());
    EXPECT_FALSE(exportWorkflow.wholeSetExportMessage().has_value());

    const fs::path destination = folder / "out" / "Live";
    answer = destination;
    // Kept for comparison after the save: the result belongs in wholeSetExportMessage(), and the
    // status text must read the same as before.
    const QString statusBefore = tasks.status();
    exportWorkflow.saveWholeWorkingSet();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.wholeSetExportMessage(),
              QStringLiteral("Vollständiger Bestand gespeichert und zurückgelesen: %1")
                  .arg(QString::fromStdString(destination.string())));
    EXPECT_FALSE(exportWorkflow.wholeSetExportFailed());
    // The PCG file takes the name of the chosen folder, here out/Live/Live.PCG, not that of the
    // base.
    EXPECT_TRUE(fs::exists(destination / "Live.PCG"));
    EXPECT_EQ(written, std::vector<fs::path>{destination});
    EXPECT_EQ(tasks.status(), statusBefore);

    // The same folder again fails into the sheet's fields, and offers no clean-up.
    exportWorkflow.saveWholeWorkingSet();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(exportWorkflow.wholeSetExportFailed());
    EXPECT_EQ(exportWorkflow.wholeSetExportMessage(),
              QStringLiteral("Nicht gespeichert: Der Ausgabeordner existiert bereits."));
    // Still the one entry from the first save, since a failed save must not emit setWritten.
    EXPECT_EQ(written.size(), 1u);

    // A staged decision refuses the save before any panel.
    exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::preserve());
    exportWorkflow.saveWholeWorkingSet();
    // Three panels come from the cancelled, the successful and the repeated save; the fourth call
    // adds none.
    EXPECT_EQ(panels.size(), 3u);
    EXPECT_EQ(exportWorkflow.issueActionError(),
              QStringLiteral("Die Auswahl ist vorgemerkt. Bearbeite zuerst die übrigen Aufgaben und klicke "
                             "anschließend unten auf „Anwenden und erneut prüfen“."));
}

TEST_F(WholeSetSaveTest, TheDialogShowsTheWholeSetSheetWhoseSaveWaitsForTheMerge) {
    QDialog dialog;
    fillExportDialog(dialog, exportWorkflow, project, tasks, presenter, guard);
    auto* stack = dialog.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    auto* sheet = qobject_cast<WholeSetSaveSheet*>(stack->currentWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(dialog.size(), QSize(WholeSetSaveSheet::kWidth, WholeSetSaveSheet::kHeight));
    EXPECT_TRUE(sheet->saveButton().isEnabled());
    // isHidden() reads the widget's own state. isVisible() would also depend on the dialog being
    // on screen, and this test never shows it.
    EXPECT_FALSE(sheet->keptLabel().isHidden());

    addForeignSlot();
    EXPECT_TRUE(exportWorkflow.hasWholeSetAdditions());
    EXPECT_TRUE(sheet->keptLabel().isHidden());
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    // An empty preview is enough: with additions present, the button waits for a preview to exist,
    // not for its content.
    exportWorkflow.setWholeSetMergePreview(WholeSetMergePreview{});
    EXPECT_TRUE(sheet->saveButton().isEnabled());
    // A busy allocation and a pending choice block saving separately, so the first is cleared
    // before the second is set; otherwise the second check would prove nothing.
    exportWorkflow.setAutomaticAllocationBusy(true);
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    exportWorkflow.setAutomaticAllocationBusy(false);
    exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    exportWorkflow.setPendingKarmaPolicy(std::nullopt);

    // A failed save shows the banner, a successful one its plain line.
    exportWorkflow.setWholeSetExportMessage(
        QStringLiteral("Nicht gespeichert: Der Ausgabeordner existiert bereits."));
    exportWorkflow.setWholeSetExportFailed(true);
    EXPECT_FALSE(sheet->failureBanner().isHidden());
    EXPECT_TRUE(sheet->resultLine().isHidden());
    exportWorkflow.setWholeSetExportFailed(false);
    EXPECT_TRUE(sheet->failureBanner().isHidden());
    EXPECT_FALSE(sheet->resultLine().isHidden());

    // Without a whole-set base the same dialog is the export sheet.
    KronosProject ordinary = *project.project();
    ordinary.fullSetBaseSourceID.reset();
    project.adoptReloadedProject(ordinary);
    // The current widget is looked up again because the stack now shows another sheet.
    EXPECT_NE(qobject_cast<ExportSheet*>(stack->currentWidget()), nullptr);
    EXPECT_EQ(dialog.size(), QSize(ExportSheet::kWidth, ExportSheet::kHeight));
}

} // namespace
} // namespace tessaro::app
