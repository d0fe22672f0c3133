/*
 * Drives the saving of a whole set, from the workflow through the save panel to the files and the
 * sheet that shows the result. The fixture opens a small project and replaces the panel with a
 * callback that records each request and answers at once or when the test says so. Some tests
 * write real files and read them back; one scripts the writer to see just what it is given. Others
 * check the proposed names, the stored releases of target slots and how the dialog follows the
 * project and the workflow.
 */
#include "CompactExport/InstrumentDelivery.h"
#include "Project/ProjectStore.h"
#include "Services/AppLocalization.h"
#include "Target/WholeSetReleases.h"
#include "Tessaro/Export/ExportFailureBanner.h"
#include "Tessaro/Export/ExportModeChoice.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/WholeSetExportSheet.h"
#include "Tessaro/Export/WholeSetWorkflow.h"
#include "Tessaro/ExportReview/ExportDecisionsFooter.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/InMemoryAppEnvironment.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <mutex>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

// The refusal shown when a save is asked for while a decision is only staged.
const QString kStagedRefusal =
    QStringLiteral("Die Auswahl ist vorgemerkt. Bearbeite zuerst die übrigen Aufgaben und klicke "
                   "anschließend unten auf „Anwenden und erneut prüfen“.");

// What a scripted writer was asked to write.
struct WholeSetWrite {
    fs::path projectURL;
    fs::path destination;
    KarmaWaveformPolicy policy;
    bool singleBank = false;
};

// A whole-set workspace over the small fixture base "BASE.PCG" (with wave-sequence bank U-G), opened in
// the window's controllers, with a save panel that answers what the test sets and remembers what it was
// asked.
class WholeSetExportTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // The base has to be complete before the project is opened from it, and the project is loaded
    // before a test touches the workflows. Only the parent folder "out" is created: the set's own
    // folder must not exist yet, or the save refuses it.
    void SetUp() override {
        tessaro::test::PCGFixture base = tessaro::test::wholeSetBase();
        base.addWaveSequenceBank(7);
        document = tessaro::test::openWholeSet(folder.path(), base);
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()})) << tasks.status().toStdString();
        fs::create_directories(folder / "out");
        exportWorkflow.setDestinationChooser([this](const PackageDestinationPanel& panel,
                                                    std::function<void(std::optional<fs::path>)> chosen) {
            // Recorded before the answer, so a cancelled panel counts as well.
            panels.push_back(panel);
            if (holdPanel) {
                // The callback is kept for the test to call later, which leaves the panel open in
                // the meantime.
                held = std::move(chosen);
                return;
            }
            chosen(answer);
        });
        // Collects the destinations of saves that succeeded; a failed one adds nothing.
        QObject::connect(&exportWorkflow, &ExportWorkflow::setWritten, &exportWorkflow,
                         [this](const fs::path& destination, const KronosProject&, const fs::path&) {
                             written.push_back(destination);
                         });
    }

    // Waits until the runner has no loading work left, by which time the results have been
    // applied.
    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // The project shown with one more slot, of a source that is not the base.
    void addForeignSlot() {
        // Works on a copy and hands it back whole, so the project's followers see one change.
        KronosProject changed = *project.project();
        DraftSlot slot = changed.draftSetlists.front().slots.empty()
                             ? DraftSlot{}
                             : changed.draftSetlists.front().slots.front();
        // A fresh id keeps the copied slot from being a duplicate of the one it came from, and the
        // fresh source id below makes it differ from the base.
        slot.id = UUID::random();
        slot.sourceID = UUID::random();
        changed.draftSetlists.front().slots.push_back(slot);
        project.adoptReloadedProject(changed);
    }

    void scriptWriter() {
        wholeSet.setWriter([this](const fs::path& projectURL, const fs::path& destination,
                                  const KarmaWaveformPolicy& policy, bool singleBank) {
            // The writer is called from the save's work, which need not run on the test's thread,
            // so the list is guarded.
            const std::lock_guard lock(writesMutex);
            writes.push_back({projectURL, destination, policy, singleBank});
        });
    }

    fs::path document;
    // What the panel answers; left empty it stands for a cancelled panel.
    std::optional<fs::path> answer;
    // When set, the panel stays open until the test calls held with an answer.
    bool holdPanel = false;
    std::function<void(std::optional<fs::path>)> held;
    std::vector<PackageDestinationPanel> panels;
    std::vector<fs::path> written;
    std::mutex writesMutex;
    std::vector<WholeSetWrite> writes;
};

TEST_F(WholeSetExportTest, SavesTheCompleteSetAndReportsInTheSheetsFields) {
    EXPECT_FALSE(project.hasWholeSetAdditions());

    // Cancelling the panel leaves everything as it was.
    wholeSet.saveWholeWorkingSet();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Vollständiges Zielset speichern"));
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("BASE - Bearbeitet"));
    EXPECT_EQ(panels[0].nameLabel, QStringLiteral("Setname:"));
    EXPECT_FALSE(tasks.loading());
    EXPECT_FALSE(exportWorkflow.wholeSetExportMessage().has_value());

    const fs::path destination = folder / "out" / "Live";
    answer = destination;
    // Kept to show that the result goes into the sheet's fields and leaves the window's status
    // line alone.
    const QString statusBefore = tasks.status();
    wholeSet.saveWholeWorkingSet();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.wholeSetExportMessage(),
              QStringLiteral("Vollständiger Bestand gespeichert und zurückgelesen: %1")
                  .arg(QString::fromStdString(destination.string())));
    EXPECT_FALSE(exportWorkflow.wholeSetExportFailed());
    // The file takes its name from the chosen folder: "Live" gives "Live/Live.PCG".
    EXPECT_TRUE(fs::exists(destination / "Live.PCG"));
    EXPECT_EQ(written, std::vector<fs::path>{destination});
    EXPECT_EQ(tasks.status(), statusBefore);

    // The same folder again fails into the sheet's fields, and offers no clean-up.
    wholeSet.saveWholeWorkingSet();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(exportWorkflow.wholeSetExportFailed());
    EXPECT_EQ(exportWorkflow.wholeSetExportMessage(),
              QStringLiteral("Nicht gespeichert: Der Ausgabeordner existiert bereits."));
    // Still the one entry of the first save, since setWritten is not emitted for a failure.
    EXPECT_EQ(written.size(), 1u);

    // A staged decision refuses the save before any panel.
    exportWorkflow.setPendingKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    wholeSet.saveWholeWorkingSet();
    // Three panels so far: the cancelled one, the successful one and the one that ended in the
    // existing folder. The refused save adds none.
    EXPECT_EQ(panels.size(), 3u);
    EXPECT_EQ(exportWorkflow.issueActionError(), kStagedRefusal);
}

// A base the window made from the project's own empty target is a new set: the sheet and the panel say
// so, and the name comes from the set, not from "Empty.PCG".
TEST_F(WholeSetExportTest, ANewSetIsSavedAsANewSetNotAsTheEmptyBase) {
    KronosProject fresh = *project.project();
    for (SourceVersion& source : fresh.sources) {
        // The base's id is present because the fixture opens a whole-set project; the source
        // carrying it is the one whose location changes.
        if (source.id == *fresh.fullSetBaseSourceID) {
            // Only the path changes and no file is put there; the new-set state asked for below
            // has to follow from the project's data alone.
            source.pcgLocationHint =
                (folder / ("EmptyTarget-" + UUID::random().toString()) / "Empty.PCG").string();
        }
    }
    fresh.draftSetlists.front().name = "Sommerfest";
    // The set list needs a slot, as one without slots does not lend its name to a new set.
    fresh.draftSetlists.front().slots.emplace_back();
    project.adoptReloadedProject(fresh);
    ASSERT_TRUE(project.targetIsNewSet());

    exportWorkflow.setExperience(ExportExperience::expert);
    QDialog dialog;
    fillExportDialog(dialog, exportWorkflow, wholeSet, project, tasks, presenter, guard);
    auto* sheet = dialog.findChild<WholeSetExportSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel().text(), QStringLiteral("Neues Set speichern"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Neues Set speichern"));
    EXPECT_EQ(sheet->keepsNote().text(),
              QStringLiteral("Dein neues Set enthält deine Setlists und die übernommenen "
                             "Klänge mit ihren benötigten Samples."));

    wholeSet.saveWholeWorkingSet();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Neues Set speichern"));
    // The set list's name stands alone, without the word for "edited" that a set from an existing
    // base gets.
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("Sommerfest"));
}

TEST_F(WholeSetExportTest, SavesWhatThePanelOpenedWithAndRefusesWhileWorkRuns) {
    scriptWriter();
    // With the panel held open, the settings can change between the opening and the answer.
    holdPanel = true;
    exportWorkflow.setSingleSamplingBank(true);
    wholeSet.saveWholeWorkingSet();
    // The callback is already there when the call returns, so the panel was asked for directly and
    // not from later work.
    ASSERT_TRUE(held);
    // Changed while the panel is open: the save keeps what it started with.
    exportWorkflow.setSingleSamplingBank(false);
    exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    // Answers the panel only now, after both settings have changed.
    held(folder / "out" / "Stage");
    ASSERT_TRUE(settled());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].projectURL, document);
    EXPECT_EQ(writes[0].destination, folder / "out" / "Stage");
    // The single bank and the preserving policy were in force when the panel opened; the later
    // values would have been false and omitWaveformChanges.
    EXPECT_TRUE(writes[0].singleBank);
    EXPECT_EQ(writes[0].policy, KarmaWaveformPolicy::preserve());

    // While other work runs, no panel opens.
    test::PoolHold work(tasks);
    wholeSet.saveWholeWorkingSet();
    EXPECT_EQ(panels.size(), 1u);
    work.release();
    ASSERT_TRUE(settled());
}

TEST(WholeSetSetName, ProposesTheBasesStemWithOnlyCharactersASetNameMayHold) {
    struct Case {
        std::optional<fs::path> base;
        QString proposed;
    };
    // "Bühne:1" becomes "B_hne_1": the umlaut and the colon each turn into one underscore,
    // although the umlaut takes two bytes in UTF-8. Spaces, digits, hyphens and underscores stay,
    // the extension goes in either case, and without a base the name starts from "Kronos".
    const std::vector<Case> cases = {
        {fs::path("/media/Stick/LIVE SET.PCG"), QStringLiteral("LIVE SET - Bearbeitet")},
        {std::nullopt, QStringLiteral("Kronos - Bearbeitet")},
        {fs::path("/media/Stick/Bühne:1.PCG"), QStringLiteral("B_hne_1 - Bearbeitet")},
        {fs::path("/media/Stick/Set_2-A.pcg"), QStringLiteral("Set_2-A - Bearbeitet")},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(WholeSetWorkflow::proposedSetName(given.base), given.proposed) << given.proposed.toStdString();
    }
}

// The added word is the interface language's, and written so that the instrument takes it as it stands:
// no letter of it turns into "_".
TEST(WholeSetSetName, AddsTheEditedWordOfTheInterfaceLanguageInCharactersASetNameMayHold) {
    for (const AppLanguage language : allAppLanguages) {
        // The system entry is no language of its own but leaves the choice to the surroundings, so
        // it has no fixed word to check.
        if (language == AppLanguage::system) {
            continue;
        }
        // Holds the language preference for this pass of the loop only and is gone before the next
        // language is set.
        const tessaro::test::ScopedAppEnvironment environment(
            {{std::string(AppLocalization::preferenceKey), std::string(toString(language))}}, {});
        const QString proposed = WholeSetWorkflow::proposedSetName(fs::path("/media/Stick/LIVE.PCG"));
        // The same check the delivery uses; it reports a bad name by throwing.
        EXPECT_NO_THROW(InstrumentDelivery::validateName(proposed.toStdString())) << proposed.toStdString();
        // The base's stem has no underscore, so one in the result could only come from the added
        // word.
        EXPECT_TRUE(proposed.startsWith(QStringLiteral("LIVE - ")) && !proposed.contains(QLatin1Char('_')))
            << toString(language) << ": " << proposed.toStdString();
        if (language == AppLanguage::en) {
            EXPECT_EQ(proposed, QStringLiteral("LIVE - Edited"));
        }
    }
}

// A new set has no file of the user's: it is named after its first set list that holds slots.
TEST(WholeSetSetName, ProposesANewSetsFirstUsedSetlistName) {
    KronosProject project;
    project.draftSetlists = {DraftSetlist{}, DraftSetlist{}};
    project.draftSetlists[0].name = "Init Set List";
    project.draftSetlists[1].name = "Bühne: Sommer";
    // Neither list holds a slot yet, so no name is taken from them and the fixed name for a new
    // set is used.
    EXPECT_EQ(WholeSetWorkflow::proposedNewSetName(project), QStringLiteral("Neues Set"));
    project.draftSetlists[1].slots.emplace_back();
    // The second list now has a slot and lends its name, while the first is still passed over. The
    // umlaut and the colon are replaced and the space stays.
    EXPECT_EQ(WholeSetWorkflow::proposedNewSetName(project), QStringLiteral("B_hne_ Sommer"));
}

TEST_F(WholeSetExportTest, StoresReleasesShowsThemAgainAndRefusesBadEntriesWithoutAChange) {
    wholeSet.setMergeText(MergeTargetText::waveSequences, QStringLiteral("U-G:20-31"));
    wholeSet.saveMergeTargetFields();
    ASSERT_TRUE(settled());
    EXPECT_EQ(exportWorkflow.wholeSetExportMessage(),
              QStringLiteral("Freigaben gespeichert. Die Zuordnung wird automatisch aktualisiert."));
    // Read from the file again, so that the comparison shows the window's project and the stored
    // one to be the same.
    const KronosProject stored = ProjectStore::load(document);
    EXPECT_EQ(*project.project(), stored);
    ASSERT_TRUE(stored.exportSettings.has_value());
    std::vector<PCGSecondaryAddress> expected;
    // Both ends of the typed range count, so 20 to 31 makes 12 addresses; bank U-G has the number
    // 7.
    for (std::int64_t index = 20; index <= 31; ++index) {
        expected.push_back({PCGSecondaryKind::waveSequence, 7, index});
    }
    EXPECT_EQ(stored.exportSettings->secondaryAddresses, expected);
    EXPECT_EQ(wholeSet.releasedCount(), 0u); // wave sequences do not count

    // Emptied without saving: restoring must bring back what the project holds, not what was last
    // typed.
    wholeSet.setMergeText(MergeTargetText::waveSequences, QString());
    wholeSet.restoreMergeTargetFields();
    EXPECT_EQ(wholeSet.mergeText(MergeTargetText::waveSequences), QStringLiteral("U-G:20-31"));

    struct Case {
        MergeTargetText field;
        QString typed;
        QString message;
    };
    // The two entries fail at different points. "U-G:32" is a well-formed range whose number lies
    // just past the last one accepted above, while "U-Z" names no bank, so the text itself is
    // refused and quoted in the message.
    const std::vector<Case> refused = {
        {MergeTargetText::waveSequences, QStringLiteral("U-G:32"),
         QStringLiteral("Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.")},
        {MergeTargetText::programs, QStringLiteral("U-Z:1"),
         QStringLiteral("Ungültige Zielfreigabe: U-Z:1. Beispiel: U-FF:100-127 (Nummern 000–127).")},
    };
    for (const Case& given : refused) {
        // Takes back the wrong text of the previous case, so that only one field is bad at a time.
        wholeSet.restoreMergeTargetFields();
        wholeSet.setMergeText(given.field, given.typed);
        // Raised beforehand, so that the check below sees the flag being cleared rather than never
        // set.
        exportWorkflow.setWholeSetExportFailed(true);
        wholeSet.saveMergeTargetFields();
        ASSERT_TRUE(settled());
        EXPECT_EQ(exportWorkflow.wholeSetExportMessage(), given.message) << given.typed.toStdString();
        // A plain result line, not the failure banner; what was typed stays for correcting.
        EXPECT_FALSE(exportWorkflow.wholeSetExportFailed());
        EXPECT_EQ(wholeSet.mergeText(given.field), given.typed);
        // The refused entry must not reach the file, not even in part.
        EXPECT_EQ(ProjectStore::load(document), stored);
    }
}

TEST_F(WholeSetExportTest, TheDialogShowsTheWholeSetSheetWhoseSaveWaitsForTheMerge) {
    exportWorkflow.setExperience(ExportExperience::expert);
    QDialog dialog;
    fillExportDialog(dialog, exportWorkflow, wholeSet, project, tasks, presenter, guard);
    auto* stack = dialog.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The stack decides which sheet the dialog shows; its current widget must be the whole-set one
    // while the project has a base.
    auto* sheet = qobject_cast<WholeSetExportSheet*>(stack->currentWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(dialog.size(), QSize(WholeSetExportSheet::kWidth, WholeSetExportSheet::kHeight));
    // Without additions there is nothing to merge, so saving is possible right away.
    EXPECT_TRUE(sheet->saveButton().isEnabled());
    EXPECT_FALSE(sheet->keptLabel().isHidden());
    EXPECT_TRUE(sheet->karmaSwitch().isHidden());
    EXPECT_EQ(sheet->originalsNote().text(),
              QStringLiteral("Die Originaldateien bleiben erhalten. Nicht auf diesem Computer vorhandene "
                             "ROM-/EXs-Audiodaten werden nicht kopiert. Die vollständige Lade- und Hörprüfung "
                             "am Kronos steht weiterhin aus."));

    // Now a source other than the base is involved: the sheet swaps the note on kept contents for
    // the KARMA switch, and the save waits for a merge preview.
    addForeignSlot();
    EXPECT_TRUE(project.hasWholeSetAdditions());
    EXPECT_TRUE(sheet->keptLabel().isHidden());
    EXPECT_FALSE(sheet->karmaSwitch().isHidden());
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    // Even an empty preview releases the save; what counts here is that one is there.
    exportWorkflow.setWholeSetMergePreview(WholeSetMergePreview{});
    EXPECT_TRUE(sheet->saveButton().isEnabled());
    // A running allocation holds the save back even though a preview is present.
    exportWorkflow.setAutomaticAllocationBusy(true);
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    exportWorkflow.setAutomaticAllocationBusy(false);

    // The KARMA switch stages its policy, which holds the save back until it is taken back.
    sheet->karmaSwitch().click();
    EXPECT_EQ(exportWorkflow.pendingKarmaPolicy(), KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_TRUE(sheet->karmaSwitch().isChecked());
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    sheet->karmaSwitch().click();
    // The second click leaves no staged policy at all, rather than staging the opposite one.
    EXPECT_FALSE(exportWorkflow.pendingKarmaPolicy().has_value());
    EXPECT_TRUE(sheet->saveButton().isEnabled());

    // A failed save shows the banner, a successful one its plain line.
    exportWorkflow.setWholeSetExportMessage(
        QStringLiteral("Nicht gespeichert: Der Ausgabeordner existiert bereits."));
    // The message alone does not choose its form: the same text appears in the banner or as a
    // plain line, depending on this flag.
    exportWorkflow.setWholeSetExportFailed(true);
    EXPECT_FALSE(sheet->failureBanner().isHidden());
    EXPECT_TRUE(sheet->resultLine().isHidden());
    exportWorkflow.setWholeSetExportFailed(false);
    EXPECT_TRUE(sheet->failureBanner().isHidden());
    EXPECT_FALSE(sheet->resultLine().isHidden());

    // Without a whole-set base the same dialog is the export sheet.
    KronosProject ordinary = *project.project();
    // Without this id the project is an ordinary one. The dialog is not filled again, so it must
    // follow the project by itself and take the other sheet's size.
    ordinary.fullSetBaseSourceID.reset();
    project.adoptReloadedProject(ordinary);
    EXPECT_NE(qobject_cast<ExportSheet*>(stack->currentWidget()), nullptr);
    EXPECT_EQ(dialog.size(), QSize(ExportSheet::kWidth, ExportSheet::kHeight));
}

// The note on staged choices lies below the sheet's body and wraps over the sheet's width; it once kept
// the width of its one-line size and ran into its own buttons.
TEST_F(WholeSetExportTest, TheStagedChoiceNoteBelowTheBodyIsWholeAboveItsButtons) {
    exportWorkflow.setExperience(ExportExperience::expert);
    QDialog dialog;
    fillExportDialog(dialog, exportWorkflow, wholeSet, project, tasks, presenter, guard);
    auto* sheet = dialog.findChild<WholeSetExportSheet*>();
    ASSERT_NE(sheet, nullptr);
    auto* footer = new ExportDecisionsFooter(exportWorkflow, tasks);
    sheet->addBelowBody(footer, {});
    // A staged choice gives the footer something to show; it is set before the dialog appears so
    // that the first layout already includes it.
    exportWorkflow.setPendingIssueAction("a", ExportIssueAction::mute);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The height of a wrapping label depends on its width, so the layout may need several rounds
    // of events to settle; the sizes are read only afterwards.
    for (int pass = 0; pass < 8; ++pass) {
        QApplication::processEvents();
    }
    const QLabel& note = footer->note();
    ASSERT_TRUE(note.isVisible());
    // The height given must be at least what the wrapped text needs at the width it really got.
    EXPECT_GE(footer->height(), footer->heightForWidth(footer->width()));
    EXPECT_GE(note.height(), note.heightForWidth(note.width()));
    EXPECT_LE(note.geometry().bottom(), footer->discardButton().geometry().top());
    // A narrow footer could pass the height checks and still wrap far too early, so the width is
    // checked as well.
    EXPECT_GT(footer->width(), sheet->width() / 2);
}

TEST_F(WholeSetExportTest, TheReleaseFieldsFollowTheProjectAndTheirButtonSavesThem) {
    // Stores two free program slots in the file directly, bypassing the window; bank number 17 is
    // written "U-A" in the field.
    WholeSetMergeSettings::save({{PCGObjectKind::program, 17, 100}, {PCGObjectKind::program, 17, 101}}, {},
                                document);
    // The window's project is replaced by the stored one, so both agree before the sheet is built.
    KronosProject reread = ProjectStore::load(document);
    project.adoptReloadedProject(reread);
    exportWorkflow.setExperience(ExportExperience::expert);
    QDialog dialog;
    fillExportDialog(dialog, exportWorkflow, wholeSet, project, tasks, presenter, guard);
    auto* sheet = dialog.findChild<WholeSetExportSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Typed before the dialog is shown; showing it must replace this with the project's releases,
    // which hold no combis.
    wholeSet.setMergeText(MergeTargetText::combis, QStringLiteral("getippt"));
    dialog.show();
    EXPECT_EQ(sheet->releasesFold().text(), QStringLiteral("Freie Zielplätze verwalten · 2 freigegeben"));
    EXPECT_EQ(sheet->releaseField(MergeTargetText::programs).toPlainText(), QStringLiteral("U-A:100-101"));
    EXPECT_EQ(sheet->releaseField(MergeTargetText::combis).toPlainText(), QString());
    EXPECT_EQ(sheet->releaseField(MergeTargetText::drumKits).placeholderText(), QStringLiteral("z. B. U-G:8-15"));

    sheet->releaseField(MergeTargetText::programs).setPlainText(QStringLiteral("U-A:100-102"));
    // Each edit goes on to the workflow at once, which is where the button's save takes its text
    // from.
    EXPECT_EQ(wholeSet.mergeText(MergeTargetText::programs), QStringLiteral("U-A:100-102"));
    EXPECT_EQ(ProjectStore::load(document), reread); // typing stores nothing
    sheet->releaseButton().click();
    // Checked right after the click, while the save is still running: releasing, saving and
    // closing are all held back until it ends.
    EXPECT_FALSE(sheet->releaseButton().isEnabled());
    EXPECT_FALSE(sheet->saveButton().isEnabled());
    EXPECT_FALSE(sheet->closeButton().isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheet->resultLine().text(),
              QStringLiteral("Freigaben gespeichert. Die Zuordnung wird automatisch aktualisiert."));
    // The fold follows the stored releases: 100 to 102 makes three where there were two.
    EXPECT_EQ(sheet->releasesFold().text(), QStringLiteral("Freie Zielplätze verwalten · 3 freigegeben"));
}

} // namespace
} // namespace tessaro::app
