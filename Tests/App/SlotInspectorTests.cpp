/*
 * Tests the slot inspector and the project checks as controllers, without widgets, on a project
 * file in a temporary folder. The base fixture writes a project, loads it and clears the recorded
 * statuses, so a test sees just the messages of its own actions. Saving, checking and archiving
 * run as tasks: a test starts one, waits until the runner is idle, then compares the controller's
 * result, the last status and the bytes of the document. Many tests disturb that order on purpose,
 * by a cancel, a moved focus or a file changed on disk, and expect the result dropped and the
 * document untouched.
 */
#include "Project/ProjectStore.h"
#include "Tessaro/Common/SlotLabels.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
namespace CardFixture = tessaro::test::SourceFolderFixture;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

TEST(SlotLabels, NameBanksByKindAndReadTheCommentUpToItsZeroByte) {
    // The same number reads differently by kind: 6 is "Bank 6" for a program and "I-G" for a
    // combi. Programs 6 and 16 have no letters here, while program 30 does.
    EXPECT_EQ(bankLabel(6, PCGObjectKind::program), QStringLiteral("Bank 6"));
    EXPECT_EQ(bankLabel(6, PCGObjectKind::combi), QStringLiteral("I-G"));
    EXPECT_EQ(bankLabel(30, PCGObjectKind::program), QStringLiteral("U-GG"));
    EXPECT_EQ(bankLabel(13, PCGObjectKind::combi), QStringLiteral("U-G"));
    EXPECT_EQ(bankLabel(16, PCGObjectKind::program), QStringLiteral("Bank 16"));

    DraftSlot slot;
    slot.rawSlot = Fixture::slotRecord("Pad");
    // The comment begins at byte 30. With no zero byte in it, the full 512 characters are read,
    // one per byte.
    std::fill(slot.rawSlot.begin() + 30, slot.rawSlot.end(), std::uint8_t{0xE9}); // "é", no zero byte
    EXPECT_EQ(slotComment(slot), QString(512, QChar(0xE9)));
    // A zero at byte 32 leaves bytes 30 and 31, hence two characters. The bytes behind it are
    // still filled but no longer read.
    slot.rawSlot[32] = 0;
    EXPECT_EQ(slotComment(slot), QStringLiteral("éé"));
    // 541 is one byte short of 30 + 512 = 542. Such a record gives neither a comment nor a kind,
    // rather than a partial reading.
    slot.rawSlot.resize(541);
    EXPECT_EQ(slotComment(slot), QString());
    EXPECT_EQ(slotKind(slot), QStringLiteral("?"));
}

// The controllers of one window on a working project "Live" (and "Zwei") whose slots "Slot <p>" lie at
// the given positions of "Live", each with volume 100, transpose −3 and hold 6.
class SlotInspectorTest : public ::testing::Test {
protected:
    // The order of these members is also their order of construction: each controller takes the
    // ones above it, the project session stores below `folder`, and destruction runs the other way
    // round.
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    // The given text is the status shown while nothing has happened; a test further down reads it
    // back to prove that no task began.
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    SlotInspector inspector{tasks, guard, project, setlists};
    ProjectChecks checks{tasks, project, source, setlists};
    // Records each status change from construction on. load() empties it, and tests clear it again
    // before a sequence they compare as a whole.
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};
    // The project file written by load(). Tests read its bytes or rewrite it behind the session's
    // back.
    fs::path document;

    // The position serves three times, as number in the name, as slot in the source and as target
    // position: slotAt(id, 1) is "Slot 1", taken from source slot 1 and placed at position 1.
    static DraftSlot slotAt(const UUID& sourceID, int position) {
        tessaro::test::FixtureSlotControl control;
        control.volume = 100;
        control.holdSeconds = 6;
        control.colorIndex = 3;
        // The record holds transpose in an encoded form, so -3 goes through the fixture's
        // conversion instead of being assigned.
        control.transposeField = tessaro::test::FixtureSlotControl::fieldForTranspose(-3);
        DraftSlot slot =
            Fixture::sourceSlot(sourceID, "Slot " + std::to_string(position), 0, position, control);
        slot.targetPosition = position;
        return slot;
    }

    // Without `slots`, "Slot 0" and "Slot 1" at positions 0 and 1.
    void start(std::optional<std::vector<DraftSlot>> given = std::nullopt) {
        // "Zwei" stays empty. Tests switch to it when they need a list in which no slot can be
        // focused.
        KronosProject stored = Fixture::withSetlists({"Live", "Zwei"});
        std::vector<DraftSlot> slots = given.value_or(
            std::vector<DraftSlot>{slotAt(stored.sources[0].id, 0), slotAt(stored.sources[0].id, 1)});
        for (DraftSlot& slot : slots) {
            // The source id is overwritten with the project's own, so callers may build their
            // slots with a random one.
            slot.sourceID = stored.sources[0].id;
            stored.draftSetlists[0].slots.push_back(std::move(slot));
        }
        load(stored);
    }

    // Writes the project and opens it by its `--project` argument, then waits for the loading to
    // end. Clearing the statuses comes last, otherwise the messages of the loading would mix with
    // those a test expects.
    void load(const KronosProject& stored) {
        fs::create_directories(folder / "Projekt");
        document = Fixture::writeDocument(stored, folder / "Projekt");
        project.loadDraftProject({"Tessaro", "--project", document.string()});
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
        statuses.clear();
    }

    void idle() {
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    // Looks into the first list, "Live". The reference belongs to the session's current project,
    // so copy the slot if it must outlive a commit or a reload.
    const DraftSlot& storedSlot(int index) const { return project.project()->draftSetlists[0].slots[index]; }
    // With no status recorded the index is -1, for which QList::value gives an empty string
    // instead of failing.
    QString lastStatus() const { return test::statusTexts(statuses).value(statuses.size() - 1); }
};

TEST_F(SlotInspectorTest, FillsTheValuesFromTheFocusedSlotAndCountsOnlyOneActiveSlotAsEdited) {
    start();
    // Loading a project focuses no slot, so there is nothing to inspect and nothing that could
    // count as edited.
    EXPECT_EQ(inspector.inspectedSlot(), nullptr);
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());

    setlists.selectTargetPosition(1, Qt::NoModifier);
    ASSERT_NE(inspector.inspectedSlot(), nullptr);
    EXPECT_EQ(inspector.draftName(), QStringLiteral("Slot 1"));
    EXPECT_EQ(inspector.draftVolume(), 100);
    EXPECT_EQ(inspector.draftTranspose(), -3);
    EXPECT_EQ(inspector.draftHold(), 6);
    EXPECT_EQ(inspector.draftColor(), 3);
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());

    inspector.setDraftName(QStringLiteral("slot 1")); // differs in letter case only
    EXPECT_TRUE(inspector.hasUnsavedSlotEdits());
    // An unsaved value in the inspector is what makes the guard hold back other actions.
    EXPECT_TRUE(guard.needsGuard());

    // Another slot asks first; "Verwerfen" restores and moves on.
    setlists.selectTargetPosition(0, Qt::NoModifier);
    // The change of slot waits in the guard until it is answered. Discarding drops the edited name
    // and then runs the waiting selection, so slot 0 fills the values.
    EXPECT_TRUE(guard.hasPendingAction());
    guard.answer(WorkspaceGuard::Answer::discard);
    EXPECT_EQ(inspector.draftName(), QStringLiteral("Slot 0"));
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());
}

TEST_F(SlotInspectorTest, SeveralActiveSlotsOrASlotOfAnotherListHoldNoEdits) {
    start();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    inspector.setDraftVolume(50);
    ASSERT_TRUE(inspector.hasUnsavedSlotEdits());
    setlists.selectTargetPosition(1, Qt::ControlModifier); // asks first
    guard.answer(WorkspaceGuard::Answer::discard);
    // The waiting click was one with Control, so after the discard it adds slot 1 to the selection
    // instead of replacing slot 0.
    EXPECT_EQ(setlists.activeTargetIDs().size(), 2u);
    // With two active slots there is no single slot to compare with, so a changed value counts as
    // batch input and not as an unsaved edit.
    inspector.setDraftVolume(20);
    EXPECT_TRUE(inspector.batchSelection());
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());

    // Back to a single slot, the same volume of 20 differs from its stored 100 and is an edit
    // again, until the other list takes the slot out of view.
    setlists.clearTargetSelection();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    inspector.setDraftVolume(20);
    project.selectDraftSetlist(project.project()->draftSetlists[1].id);
    EXPECT_EQ(inspector.inspectedSlot(), nullptr);
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());
}

TEST_F(SlotInspectorTest, SavesTheTrimmedNameInTheBackgroundAndReadsTheProjectBack) {
    start();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    QSignalSpy saved(&inspector, &SlotInspector::slotSettingsSaved);
    inspector.setDraftName(QStringLiteral(" Pad "));
    inspector.setDraftHold(60);
    // An empty optional means that the callback has not run yet, which a plain bool could not tell
    // apart from a refused save.
    std::optional<bool> result;
    inspector.saveDraftChanges([&](bool stored) { result = stored; });
    EXPECT_TRUE(tasks.loading()); // the commit runs off the interface thread
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));

    EXPECT_TRUE(*result);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(lastStatus(), QStringLiteral("Slot-Einstellungen gespeichert."));
    EXPECT_EQ(storedSlot(0).name, "Pad");
    // The session's project equals a fresh read of the file, so the memory holds what was really
    // stored.
    EXPECT_EQ(project.project(), ProjectStore::load(document));
    // The draft takes over the stored form: " Pad " became "Pad". Otherwise the spaces would still
    // count as an edit.
    EXPECT_EQ(inspector.draftName(), QStringLiteral("Pad"));
    EXPECT_EQ(inspector.draftHold(), 60);
    EXPECT_FALSE(inspector.hasUnsavedSlotEdits());
    // One save makes one undo step, although both the name and the hold time changed.
    EXPECT_EQ(project.undoProjects().size(), 1u);
}

TEST_F(SlotInspectorTest, RefusesWhatTheSlotCannotTakeAndKeepsTheValues) {
    DraftSlot tailed = slotAt(UUID::random(), 0);
    const char comment[] = "Alt";
    // Copies the three letters without a terminator; the record's own zero byte behind them ends
    // the comment, as the check for "Alt" below confirms.
    std::copy(comment, comment + 3, tailed.rawSlot.begin() + 30);
    tailed.rawSlot[40] = 0x7F; // data behind the comment's zero byte
    start(std::vector<DraftSlot>{tailed, slotAt(UUID::random(), 1)});
    setlists.selectTargetPosition(0, Qt::NoModifier);
    ASSERT_EQ(inspector.draftComment(), QStringLiteral("Alt"));

    // Saves and waits for the callback. If none arrives, the result reads as true, so a test that
    // expects a refusal fails instead of passing by accident.
    const auto save = [this] {
        std::optional<bool> result;
        inspector.saveDraftChanges([&](bool stored) { result = stored; });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result.value_or(true);
    };

    // An unchanged comment keeps its extra data and saves.
    inspector.setDraftVolume(90);
    // Volume alone is saved. The comment still equals the stored one, so it is not rewritten and
    // byte 40 survives.
    EXPECT_TRUE(save());
    EXPECT_EQ(storedSlot(0).rawSlot[40], 0x7F);

    // Taken after the save that succeeded, so both refusals below are measured against the same
    // bytes.
    const Bytes before = test::stored(document);
    // 25 characters are one more than the 24 allowed. The save is refused as a whole and the long
    // name stays in the draft, where the user can shorten it.
    inspector.setDraftName(QString(25, QChar('N')));
    EXPECT_FALSE(save());
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Änderung nicht gespeichert: Der Wert liegt außerhalb des zulässigen "
                             "Bereichs. Textgrenzen: 24 Zeichen für Slotnamen, 512 für Kommentare."));
    EXPECT_EQ(inspector.draftName().size(), 25);
    EXPECT_EQ(test::stored(document), before);

    // A valid name again, so the comment is the one remaining reason for the next refusal.
    inspector.setDraftName(QStringLiteral("Slot 0"));
    // The old comment ends at its zero byte, but byte 40 behind it is not zero. Replacing the
    // comment would lose data nobody has interpreted, so the save is refused.
    inspector.setDraftComment(QStringLiteral("Neu"));
    EXPECT_FALSE(save());
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Änderung nicht gespeichert: Der Kommentar enthält nicht ausgewertete "
                             "Zusatzdaten und kann nicht sicher ersetzt werden."));
    EXPECT_EQ(test::stored(document), before);
    EXPECT_TRUE(inspector.hasUnsavedSlotEdits());
}

TEST_F(SlotInspectorTest, RefusesASlotChangedOnDiskMeanwhile) {
    start();
    setlists.selectTargetPosition(1, Qt::NoModifier);
    // A copy, because the change is written by ProjectStore straight to the file while the session
    // goes on holding the old slot.
    DraftSlot elsewhere = storedSlot(1);
    elsewhere.name = "Anders";
    // The name is changed in the field and in the raw record, so that both agree.
    elsewhere.rawSlot = Fixture::slotRecord("Anders");
    ProjectStore::replaceDraftSlot(elsewhere, project.project()->draftSetlists[0].id, document, std::nullopt);
    // Taken after the other change: the refused save has to leave that newer state in place, not
    // restore the one the session knows.
    const Bytes before = test::stored(document);

    inspector.setDraftVolume(10);
    std::optional<bool> result;
    inspector.saveDraftChanges([&](bool stored) { result = stored; });
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(lastStatus(),
              QStringLiteral(
                  "Änderung nicht gespeichert: Das Projekt wurde inzwischen geändert. Bitte erneut prüfen."));
    EXPECT_EQ(test::stored(document), before);
}

TEST_F(SlotInspectorTest, TabSwitchWithUnsavedValuesAsksAndDiscardRestoresThenSwitches) {
    start();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);
    inspector.setDraftName(QStringLiteral("Ungespeichert"));

    // With an unsaved name the tab does not change at once; the guard asks and keeps the switch
    // waiting.
    inspector.chooseInspectorTab(SlotInspector::kDependencyTab);
    EXPECT_EQ(questions.size(), 1);
    // Cancelling drops the waiting switch and nothing else: the tab and the typed name both stay.
    guard.answer(WorkspaceGuard::Answer::cancel);
    EXPECT_EQ(inspector.inspectorTab(), SlotInspector::kSettingsTab);
    EXPECT_EQ(inspector.draftName(), QStringLiteral("Ungespeichert"));

    // The earlier answer is not remembered, so a second try asks a second time. Discarding
    // restores the stored name before the tab changes.
    inspector.chooseInspectorTab(SlotInspector::kDependencyTab);
    EXPECT_EQ(questions.size(), 2);
    guard.answer(WorkspaceGuard::Answer::discard);
    EXPECT_EQ(inspector.inspectorTab(), SlotInspector::kDependencyTab);
    EXPECT_EQ(inspector.draftName(), QStringLiteral("Slot 0"));
}

TEST_F(SlotInspectorTest, SaveAnswerRunsTheWaitingActionOnlyAfterTheSaveEnded) {
    start();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    inspector.setDraftName(QStringLiteral("Gespeichert"));
    inspector.chooseInspectorTab(SlotInspector::kDependencyTab);
    guard.answer(WorkspaceGuard::Answer::save);
    // Waits for the tab and not for the save. The checks that follow then prove the order: once
    // the tab has changed, the name is stored and no task is left.
    ASSERT_TRUE(test::waitFor([&] { return inspector.inspectorTab() == SlotInspector::kDependencyTab; }));
    EXPECT_EQ(storedSlot(0).name, "Gespeichert");
    EXPECT_FALSE(tasks.loading());
}

TEST_F(SlotInspectorTest, ACommitWhoseReadBackFailsCountsAsSavedAndSaysWhyTheProjectWasNotRead) {
    start();
    bool failed = false;
    // A commit has two endings that could be mistaken for each other: the work itself fails, or
    // the work succeeds and reading the project back fails. The failure handler stands for the
    // first and must not run here.
    project.commit<int>(
        QStringLiteral("Testcommit"), TaskRunner::Cancellation::runsToEnd,
        [this] {
            std::ofstream(document, std::ios::trunc) << "{"; // committed, then unreadable
            return 7;
        },
        [&](const TaskOutcome<int>&) { failed = true; },
        [](const int& value) { return QStringLiteral("%1 gespeichert.").arg(value); });
    idle();
    EXPECT_FALSE(failed);
    // The status joins the text made from the committed value, 7, with the reason why the project
    // could not be read.
    EXPECT_TRUE(
        lastStatus().startsWith(QStringLiteral("7 gespeichert. Aktueller Projektstand nicht geladen: ")))
        << lastStatus().toStdString();
}

// A source "Abend" whose set list 0 holds "Slot 0" … "Slot 3" playing programs 17/0 … 17/3; the zones of
// program 17/0 play multisamples 12 (three samples) and 5 (two) of the sample bank saved beside it, the
// other programs play none. Opened.
class ProjectChecksTest : public SlotInspectorTest {
protected:
    // Where the opened source was written. Tests put side files next to it to make the source look
    // changed.
    fs::path pcg;

    void openSource() {
        namespace Record = tessaro::test::PCGRecordFixture;
        using tessaro::test::SourceBankFixture;
        const std::string bankHex(SourceBankFixture::kBankHex);
        PCGFixture fixture = PCGFixture::minimal();
        // The banks are added before the loop, which writes into the records of program bank 17.
        fixture.addProgramBank(17).addCombiBank(7);
        for (int slot = 0; slot < 4; ++slot) {
            fixture.setSlotControl(0, slot, Fixture::playing(tessaro::test::program(17, slot)).bytes());
            fixture.setSlotName(0, slot, "Slot " + std::to_string(slot));
            // Each program names itself as its drum track program, so the drum track brings no
            // further program into the dependencies.
            Record::setDrumTrackProgram(fixture.programRecord(17, slot), 17, slot);
        }
        // Two zones of program 17/0 name the sample bank by its id and multisamples by number, 12
        // and 5. The bank below defines exactly these two; programs 17/1 to 17/3 get no zone.
        Record::setZone(fixture.programRecord(17, 0), 0, 0, 1, bankHex, 12);
        Record::setZone(fixture.programRecord(17, 0), 0, 1, 1, bankHex, 5);
        SourceBankFixture bank(SourceBankFixture::kBankUUID, "Abend");
        // Three and two samples make five KSF files under two multisamples, the numbers the
        // staging test expects in its status.
        bank.multisample(12, "Strings", {"a.KSF", "b.KSF", "c.KSF"})
            .multisample(5, "Pad", {"d.KSF", "e.KSF"});
        // The bank has to lie beside the PCG before the source is opened, because a side file that
        // appears later counts as a change of the source.
        bank.writeBank(folder.path());
        pcg = fixture.write(folder.path(), "Abend.PCG");
        source.open(pcg, std::nullopt);
        idle();
        ASSERT_TRUE(source.sourceURL());
        statuses.clear();
    }

    // A project "Live" whose one source lies where the instrument saved it, not yet archived: "Live.PCG",
    // its load script and two samples.
    void startWithCardSource() {
        KronosProject stored = Fixture::withSetlists({"Live"});
        // Replaces the source of the fixture project, so the project has just this one, whose
        // files really exist in "Card".
        stored.sources = {CardFixture::opened(CardFixture::write(folder / "Card", "Live"))};
        load(stored);
    }

    // Records in `shownProgress` every progress text the runner shows from now on.
    void recordProgress() {
        QObject::connect(&tasks, &TaskRunner::progressChanged, &tasks, [this] {
            // The signal can also arrive when no progress is set any more. Skipping that case
            // keeps the list to the texts that were shown.
            if (tasks.progress()) {
                shownProgress << tasks.progress()->text;
            }
        });
    }
    QStringList shownProgress;
};

TEST_F(ProjectChecksTest, ButtonsFollowTheFocusedSlotsAndASourceSlotReportCountsWhatItFound) {
    start();
    openSource();
    // The source is open and the list has slots, but neither side has a focus yet, so neither
    // check is offered.
    EXPECT_FALSE(checks.canInspectSourceSlot());
    EXPECT_FALSE(checks.canInspectDraftSlot());
    source.selectSource(2, Qt::NoModifier);
    EXPECT_TRUE(checks.canInspectSourceSlot());
    EXPECT_FALSE(checks.canInspectDraftSlot());

    checks.inspectSelectedSlot();
    idle();
    ASSERT_TRUE(checks.dependencyReport());
    const SlotDependencyReport& report = *checks.dependencyReport();
    // The expected counts come from the report itself, so this fixes the wording and that the
    // status agrees with the report, not how much the fixture holds.
    EXPECT_EQ(
        test::statusTexts(statuses),
        (QStringList{QStringLiteral("Prüfe Abhängigkeiten für Slot 2 …"),
                     QStringLiteral("%1 Fundstellen und %2 Verweise geprüft; Export weiterhin gesperrt.")
                         .arg(report.findings.size())
                         .arg(report.links.size())}));
    // Compared by address: shownReport hands out the stored report, not a copy.
    EXPECT_EQ(checks.shownReport(), &*checks.dependencyReport());

    // Another source slot lets the report go.
    source.selectSource(3, Qt::NoModifier);
    EXPECT_FALSE(checks.dependencyReport());
}

TEST_F(ProjectChecksTest, ASourceChangedSinceOpeningGivesNoReport) {
    start();
    openSource();
    source.selectSource(1, Qt::NoModifier);
    // The first check succeeds, which shows that the refusal further down is caused by the new
    // file.
    checks.inspectSelectedSlot();
    idle();
    ASSERT_TRUE(checks.dependencyReport());
    std::ofstream(pcg.parent_path() / "Abend.KGE") << "neu"; // a side file appears
    checks.inspectSelectedSlot();
    idle();
    // The report of the first check is gone as well, so an outdated result cannot stay on view
    // behind the message.
    EXPECT_FALSE(checks.dependencyReport());
    EXPECT_EQ(lastStatus(), QStringLiteral("Abhängigkeiten nicht lesbar: Die Quelle hat sich seit dem Öffnen "
                                           "geändert. Bitte PCG erneut öffnen."));
}

TEST_F(ProjectChecksTest, DraftChecksReportAndLetGoWhenAnotherTargetSlotIsFocused) {
    // Starts with an empty list, so the slot that addSelectedSlot places is the only draft slot.
    start(std::vector<DraftSlot>{});
    openSource();
    source.selectSource(1, Qt::NoModifier);
    setlists.addSelectedSlot(); // archives the source and places "Slot 1", which plays no multisample
    idle();
    ASSERT_TRUE(setlists.selectedDraftSlot());
    statuses.clear();

    // Focusing another source slot gives the test both kinds of report at once, that of source
    // slot 2 and that of the draft.
    source.selectSource(2, Qt::NoModifier);
    checks.inspectSelectedSlot();
    idle();
    ASSERT_TRUE(checks.dependencyReport());
    checks.inspectSelectedDraft();
    idle();
    ASSERT_TRUE(checks.draftAnalysis()) << lastStatus().toStdString();
    EXPECT_EQ(lastStatus(), QStringLiteral("Entwurf geprüft; %1 offene Punkte.")
                                .arg(checks.draftAnalysis()->report.blockers.size()));
    EXPECT_EQ(checks.shownReport(), &checks.draftAnalysis()->report); // the draft's report comes first

    // A preview of what removing the slot would leave unused. The project is not changed.
    checks.inspectDraftRemoval();
    idle();
    ASSERT_TRUE(checks.removalPreview());
    EXPECT_EQ(lastStatus(), QStringLiteral("Verwendungsprüfung abgeschlossen; es wurde nichts entfernt."));

    // The placed slot plays program 17/1, which has no zones, so there is no sample to copy and
    // staging ends with its message.
    checks.stageSelectedDraftSamples();
    idle();
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Sound-Kandidaten nicht gesichert: Für diesen Entwurf wurden keine "
                             "lokalen KMP-Kandidaten gefunden."));
    EXPECT_TRUE(checks.removalPreview()); // a failed staging keeps it

    // Moving the target focus drops what was found out about the draft slot. The source slot kept
    // its focus, so its report stays and becomes the shown one again.
    setlists.selectTargetPosition(1, Qt::NoModifier);
    EXPECT_FALSE(checks.draftAnalysis());
    EXPECT_FALSE(checks.removalPreview());
    EXPECT_EQ(checks.shownReport(), &*checks.dependencyReport());
}

TEST_F(ProjectChecksTest, StagingCopiesTheSlotsLocalSamplesIntoTheProjectAndCanBeCancelled) {
    start(std::vector<DraftSlot>{});
    openSource();
    // Source slot 0 plays program 17/0, the one whose zones need sample files.
    source.selectSource(0, Qt::NoModifier);
    setlists.addSelectedSlot();
    idle();
    ASSERT_TRUE(setlists.selectedDraftSlot());

    // A cancel before the copying leaves the project as it was.
    const Bytes before = test::stored(document);
    // Taken before the task is queued and released after the cancel, which fixes the order.
    // Without it the copying could be under way or finished before the cancel arrives.
    test::PoolHold hold(tasks);
    checks.stageSelectedDraftSamples();
    tasks.cancelWorkspaceTasks();
    hold.release();
    idle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Kopieren abgebrochen; Projektstand unverändert."));
    EXPECT_EQ(test::stored(document), before);

    // A new preview, so that the checks below can show it being dropped: copying changes what the
    // project holds, and a preview from before no longer fits.
    checks.inspectDraftRemoval();
    idle();
    ASSERT_TRUE(checks.removalPreview());
    statuses.clear();
    checks.stageSelectedDraftSamples();
    idle();
    // Multisamples 12 and 5 are the 2 KMPs, and their 3 + 2 samples are the 5 KSFs.
    EXPECT_EQ(test::statusTexts(statuses),
              (QStringList{QStringLiteral("Prüfe Entwurf und kopiere erkannte Sound-Ressourcen …"),
                           QStringLiteral("Program-/Combi-Rohdaten, 2 KMPs und 5 KSFs gesichert; weitere "
                                          "Abhängigkeiten offen.")}));
    EXPECT_FALSE(checks.removalPreview());
    EXPECT_EQ(project.project(), ProjectStore::load(document));
    EXPECT_TRUE(fs::is_directory(document.parent_path() / "data"));

    // The copied files belong to this slot, so a preview made now finds at least one entry that
    // nothing else would use.
    checks.inspectDraftRemoval();
    idle();
    ASSERT_TRUE(checks.removalPreview());
    EXPECT_GT(checks.removalPreview()->unreferencedCount(), 0u);
}

TEST_F(ProjectChecksTest, AResultArrivingAfterItsSlotLostTheFocusIsDropped) {
    start();
    setlists.selectTargetPosition(0, Qt::NoModifier);
    // No wait here: the result must still be on its way when the focus moves.
    checks.inspectDraftRemoval();
    // The focus moves before the result is applied (nothing in the window does this while work runs,
    // but the result must never show under another slot).
    project.selectDraftSetlist(project.project()->draftSetlists[1].id);
    // "Zwei" has no slots, so nothing is focused when the preview arrives, and it is dropped
    // instead of stored.
    ASSERT_FALSE(setlists.selectedDraftSlot());
    idle();
    EXPECT_FALSE(checks.removalPreview());
}

TEST_F(ProjectChecksTest, AuditsWithoutTheirProjectOrSourceDoNothing) {
    // This test never calls start() or openSource(), so there is neither a project nor a source.
    // The calls return before a task begins, and not even a status is shown.
    checks.auditOpenedSampleFiles();
    checks.auditWholeProject();
    checks.auditDraftSources();
    checks.auditStagedFiles();
    checks.archiveProjectSources();
    EXPECT_FALSE(tasks.loading());
    EXPECT_EQ(statuses.size(), 0);
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit."));
}

TEST_F(ProjectChecksTest, SourceStagedAndWholeProjectAuditsReportWhatTheyFound) {
    start(std::vector<DraftSlot>{});
    checks.auditStagedFiles();
    idle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Noch keine Sampledateien im Projekt gesichert."));
    // Finding nothing is still a result. The audit is set, which keeps "checked and empty" apart
    // from "not checked".
    ASSERT_TRUE(checks.stagedAudit());

    checks.auditDraftSources();
    idle();
    // Sources are audited by project, not by slot: the one source is listed although no slot uses
    // it.
    ASSERT_EQ(checks.sourceAudits().size(), 1u);
    EXPECT_NE(checks.sourceAudits()[0].state, DraftSourceState::verified); // its PCG is nowhere
    EXPECT_EQ(lastStatus(), QStringLiteral("0 von 1 Projektquellen unverändert."));

    // A cancelled whole check keeps the earlier results and reports that nothing changed.
    const std::vector<DraftSourceAudit> earlier = checks.sourceAudits();
    // Keeps the whole check from running before it is cancelled, as in the staging test.
    test::PoolHold hold(tasks);
    checks.auditWholeProject();
    tasks.cancelWorkspaceTasks();
    hold.release();
    idle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Gesamtprüfung abgebrochen; es wurden keine Dateien geändert."));
    // The cancelled check stores no partial result, and the two earlier audits stay as they were.
    EXPECT_FALSE(checks.projectReadiness());
    EXPECT_EQ(checks.sourceAudits(), earlier);
    EXPECT_TRUE(checks.stagedAudit());

    checks.auditWholeProject();
    idle();
    ASSERT_TRUE(checks.projectReadiness()) << lastStatus().toStdString();
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Gesamtprüfung abgeschlossen: 0 Entwürfe · 0 mit offenen Punkten."));
    // The whole check also renews the two single audits, so the separate results and the combined
    // one cannot contradict each other.
    EXPECT_EQ(checks.sourceAudits(), checks.projectReadiness()->sources);
    EXPECT_EQ(checks.stagedAudit(), checks.projectReadiness()->stagedFiles);
}

TEST_F(ProjectChecksTest, SampleFileAuditFindsMissingFilesAndRefusesAChangedSource) {
    start();
    openSource();
    checks.auditOpenedSampleFiles();
    idle();
    ASSERT_TRUE(checks.sampleFileReport()) << lastStatus().toStdString();
    EXPECT_EQ(test::statusTexts(statuses),
              (QStringList{QStringLiteral("Prüfe KSC-, KMP- und KSF-Dateiverweise …"),
                           QStringLiteral("Alle gelisteten KMP-/KSF-Dateiverweise vorhanden; Export "
                                          "weiterhin gesperrt.")}));

    // Searches below the whole folder, so the test need not know where the bank fixture puts its
    // samples. The loop ends right after the removal and does not walk on through a directory that
    // has just changed.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (entry.path().filename() == "d.KSF") {
            fs::remove(entry.path());
            break;
        }
    }
    checks.auditOpenedSampleFiles();
    idle();
    // A missing sample is a finding, not a failure: there is still a report, and the source does
    // not count as changed.
    ASSERT_TRUE(checks.sampleFileReport());
    EXPECT_FALSE(checks.sampleFileReport()->allListedFilesPresent());
    EXPECT_EQ(lastStatus(), QStringLiteral("Sampledateien fehlen; Einzelheiten im Prüfbericht."));

    // A new side file does count as a change. The audit then refuses, and the report from before
    // is dropped.
    std::ofstream(pcg.parent_path() / "Abend.KGE") << "neu";
    checks.auditOpenedSampleFiles();
    idle();
    EXPECT_FALSE(checks.sampleFileReport());
    EXPECT_EQ(lastStatus(), QStringLiteral("Sampledateien nicht prüfbar: Die Quelle hat sich seit dem Öffnen "
                                           "geändert. Bitte PCG erneut öffnen."));
}

TEST_F(ProjectChecksTest, ASampleFileReportOfAnEarlierOpeningIsDropped) {
    start();
    openSource();
    // Written before the audit starts, so nothing but the opening itself happens while the audit
    // is pending.
    const fs::path other = PCGFixture::minimal().write(folder.path(), "Anders.PCG");
    // Not awaited on purpose: its result has to arrive after another source has been opened.
    checks.auditOpenedSampleFiles();
    source.openUnchecked(other, std::nullopt); // as an open the window does not guard
    idle();
    // Makes sure that the second opening went through; otherwise a missing report could have
    // another cause.
    EXPECT_EQ(source.sourceURL(), fs::absolute(other)) << lastStatus().toStdString();
    EXPECT_FALSE(checks.sampleFileReport());
}

TEST_F(ProjectChecksTest, ArchivingCanBeCancelledAndReportsWhyItFailed) {
    start(std::vector<DraftSlot>{});
    // The same bytes serve for both halves of the test: neither a cancelled nor a failed archiving
    // may write to the document.
    const Bytes before = test::stored(document);
    test::PoolHold hold(tasks);
    checks.archiveProjectSources();
    tasks.cancelWorkspaceTasks();
    hold.release();
    idle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Quellensicherung abgebrochen."));
    EXPECT_EQ(test::stored(document), before);

    // The project's source lies nowhere: nothing is committed.
    statuses.clear();
    checks.archiveProjectSources();
    idle();
    // Two messages, the start and the failure. A third would mean that something was reported in
    // between.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Quellensicherung fehlgeschlagen: ")));
    EXPECT_EQ(test::stored(document), before);
}

TEST_F(ProjectChecksTest, ArchivingCopiesEachSourceIntoTheProjectAndCountsItsFiles) {
    startWithCardSource();
    recordProgress();
    checks.archiveProjectSources();
    idle();
    EXPECT_EQ(test::statusTexts(statuses),
              (QStringList{QStringLiteral("Sichere alle Quellversionen im Arbeitsprojekt …"),
                           QStringLiteral("Quellversionen dauerhaft gesichert.")}));
    // The four files are the PCG, its load script and the two samples. Counting begins at 0,
    // before the first file is copied, so there are five texts.
    EXPECT_EQ(shownProgress, (QStringList{"0 von 4 Dateien", "1 von 4 Dateien", "2 von 4 Dateien",
                                          "3 von 4 Dateien", "4 von 4 Dateien"}));
    // The progress is taken away when the work ends, so no finished count stays on view.
    EXPECT_FALSE(tasks.progress());
    ASSERT_TRUE(project.project());
    EXPECT_EQ(project.project(), ProjectStore::load(document));
    const SourceVersion& archived = project.project()->sources.at(0);
    // The path is stored relative to the project's folder and has to be joined with it before use.
    ASSERT_TRUE(archived.archiveRelativePath);
    EXPECT_TRUE(fs::is_regular_file(document.parent_path() / *archived.archiveRelativePath));
}

TEST_F(ProjectChecksTest, ArchivingCommitsNothingWhenTheProjectFileChangedMeanwhile) {
    startWithCardSource();
    const Bytes before = test::stored(document);
    // A line break at the end changes the bytes of the document, and that alone has to be enough
    // for the commit to be refused.
    const std::string rewritten = std::string(before.begin(), before.end()) + "\n";
    // The observer may be called for several chunks of the same file; the flag makes the rewrite
    // happen once.
    std::once_flag once;
    // Rewritten (still the same project) while the source's samples are copied.
    const tessaro::test::ChunkReads reads([&](const fs::path& file) {
        if (file.filename() == "a.KSF") {
            std::call_once(once, [&] { CardFixture::writeText(document, rewritten); });
        }
    });
    checks.archiveProjectSources();
    idle();
    EXPECT_EQ(lastStatus(), QStringLiteral("Quellensicherung fehlgeschlagen: Projekt, Quelle oder Ziel wurde "
                                           "seit der Vorbereitung verändert. Bitte neu planen."));
    // The foreign version is still there byte for byte: the archiving neither wrote its own
    // project nor brought the earlier one back.
    const Bytes after = test::stored(document);
    EXPECT_EQ(std::string(after.begin(), after.end()), rewritten);
    // The project in memory stays unarchived too, so it does not claim an archive that was never
    // committed.
    EXPECT_FALSE(project.project()->sources.at(0).archiveRelativePath);
}

TEST_F(ProjectChecksTest, ASideFileAppearingWhileTheSampleFilesAreAuditedGivesNoReport) {
    start();
    openSource();
    std::once_flag once;
    // Its first chunk is read while the source is fingerprinted before the script is audited.
    const tessaro::test::ChunkReads reads([&](const fs::path& file) {
        // Reading the load script marks a moment when the audit is already running, so the side
        // file appears in the middle of it and not between opening and audit.
        if (file.filename() == "Abend.KSC") {
            std::call_once(once, [&] { CardFixture::writeText(pcg.parent_path() / "Abend.KGE", "neu"); });
        }
    });
    checks.auditOpenedSampleFiles();
    idle();
    // The source was unchanged when the audit was asked for, and still no report is kept: what was
    // read may belong to two different states of the source.
    EXPECT_FALSE(checks.sampleFileReport());
    EXPECT_EQ(lastStatus(), QStringLiteral("Sampledateien nicht prüfbar: Die Quelle hat sich seit dem Öffnen "
                                           "geändert. Bitte PCG erneut öffnen."));
}

} // namespace
} // namespace tessaro::app
