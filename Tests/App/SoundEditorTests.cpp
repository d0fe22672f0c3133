/*
 * Drives the sound editor from its controller up to the main window and checks what the widgets
 * show, what counts as unsaved and what the project on disk holds afterwards. The fixture writes a
 * PCG file, archives it for a project and keeps one program's record bytes, against which stored
 * edits are compared. A test calls start to write and load the project, then open to bring a sound
 * into the editor; panel, controller and guard then report on the same working settings. Saving
 * runs as a task, so the document is read back after the task runner has become idle.
 */
#include "PCG/SoundParameterCatalog.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Controllers/SoundEditorController.h"
#include "Tessaro/Views/AdvancedSoundEditor.h"
#include "Tessaro/Views/DraftSlotEditorView.h"
#include "Tessaro/Views/SoundDetailPage.h"
#include "Tessaro/Views/SoundControlEditor.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <chrono>
#include <thread>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Records = tessaro::test::SoundRecordFixture;
using tessaro::test::PCGFixture;

// Program bank 17, index 5: the one program whose record the fixture keeps, so storedEdit can
// build edits for this address alone.
const PCGObjectAddress kPiano{PCGObjectKind::program, 17, 5};
const PCGObjectAddress kPad{PCGObjectKind::program, 17, 6};
const PCGObjectAddress kLayer{PCGObjectKind::combi, 7, 0};
// Status texts are compared as a whole and in order: kSaving when a save starts, kSaved when it
// has succeeded.
const QString kSaving = QStringLiteral("Speichere Klang-, Effekt- und KARMA-Einstellungen …");
const QString kSaved = QStringLiteral(
    "Klangeinstellungen gespeichert. Alle Verwendungen dieser Klangfassung werden beim Export aktualisiert.");

// The parameter rows the editor lists for the fixture's programs: 31 common rows (a master-effect bit the
// shipped table has too, so that the project read back after a save accepts a change of it, "Common ·
// Level 1" … 29 and "Common · Filter", whose meaning names a vibrato), one KARMA row and one row of effect
// type 0.
const Records::FixtureParameterRow kShippedRow{"hd1", "MFX · Common Field 1", 8400, 1, 0, 1, "Bit"};

// Row order and number carry the paging test: the shipped row and 29 levels fill a page of 30,
// which leaves "Common · Filter" alone on the second. Adding or moving an "hd1" row changes the
// counts expected there.
SoundParameterTable editorTable() {
    std::vector<Records::FixtureParameterRow> rows{kShippedRow};
    for (int index = 1; index <= 29; ++index) {
        // Each level has a byte of its own, given as a bit offset with a width of 8, so a change
        // of one level cannot touch another. Level 2 starts at 3002 * 8 = 24016.
        rows.push_back({"hd1", "Common · Level " + std::to_string(index), (3000 + index) * 8, 8, 0, 100, "Pegel"});
    }
    rows.push_back({"hd1", "Common · Filter", 3040 * 8, 8, 0, 100, "vibrato depth"});
    // Has the same "hd1" type as the common rows, yet must appear in the KARMA section and be left
    // out of the engine section's 31.
    rows.push_back({"hd1", "KARMA · Module Speed", 3050 * 8, 8, 0, 127, "Tempo"});
    // One row serves every slot holding effect type 0. Asked for slots 3 and 4, the catalog
    // returns a definition with a different key for each, although the offset here is 0 in both
    // cases.
    rows.push_back({"effect/0", "Delay · Time", 0, 8, 0, 127, "ms"});
    return SoundParameterTable::decode(Records::parameterDocument(rows));
}

// A working project whose one source, archived into the project, holds programs 17/5 "Piano" and 17/6
// (4,960-byte records) and combi 7/0 (7,810 bytes), each with readable common settings at tempo 120.00 BPM;
// the window's controllers around the sound editor and its panel.
class SoundEditorTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // The fixture gets all its contents before the first write, so Live.PCG, Loose.PCG and the
    // record copied at the end agree about program 17/5.
    SoundEditorTest() {
        PCGFixture fixture = PCGFixture::minimal();
        fixture.addProgramBank(17);
        fixture.addCombiBank(7);
        for (const int index : {5, 6}) {
            Records::setCommonSettings(fixture.programRecord(17, index), {});
        }
        for (const int index : {0, 1}) {
            Records::setCommonSettings(fixture.combiRecord(7, index), {});
        }
        fixture.setProgramName(17, 5, "Piano");
        fs::create_directories(folder / "Project");
        fs::create_directories(folder / "Sources");
        // The path is settled here because the capture below needs to know which project it
        // archives for. The document itself does not exist until start writes it.
        document = folder / "Project" / "project.json";
        const fs::path pcg = fixture.write(folder / "Sources", "Live.PCG");
        fs::create_directories(folder / "Loose");
        // The same contents in a folder that no project source points to, for the test of a sound
        // opened from outside the project.
        loose = fixture.write(folder / "Loose", "Loose.PCG");
        archived = ProjectSourceArchive::capture(tessaro::test::SourceFolderFixture::opened(pcg), document, false, {});
        // These are the bytes a stored edit names as its expected record, and the baseline that
        // parameter changes are measured against.
        record = tessaro::test::bytesOf(fixture.programRecord(17, 5));
    }

    // Writes a project with the archived source, loads it as the command line would, and leaves no
    // sound open. The source is in place before the callback runs, so a callback may change
    // stored.sources[0] or add edits that refer to it. Changes to the document made after this
    // call bypass the loaded session.
    void start(const std::function<void(KronosProject&)>& change = {}) {
        KronosProject stored;
        stored.sources = {archived};
        if (change) {
            change(stored);
        }
        ProjectRepository::writeSnapshot(stored, document);
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()}));
    }

    // Opens a program of the archived source and fills the editor with it. Passing archived.id
    // ties the detail to the project's source; without an id the same program would be a plain
    // source view.
    void open(const PCGObjectAddress& address) {
        details.openProgram(address, *archived.pcgLocationHint, archived.id, std::nullopt);
        // Both conditions are needed: the detail arrives through a task, and the editor can be
        // loaded only when the runner is idle and the detail is there.
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading() && details.detail(); }));
        editor.loadSoundEditor(true);
    }

    // A true result says that the runner became idle, not that the save succeeded: a refused save
    // ends idle as well. Callers therefore check the status or the stored document. With original
    // set, the source's own settings are restored instead of the working ones being stored.
    bool saveAndWait(bool original = false) {
        editor.saveSoundEditor({}, original);
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // Builds an edit as the editor would have saved it for kPiano. The address, source id and
    // record have to match the opened sound, or it would not be taken up as that sound's previous
    // edit.
    SoundControlEdit storedEdit(SoundCommonSettings settings) const {
        return {archived.id, kPiano, record, std::move(settings)};
    }

    // The controllers passed in belong to the base class, so they are constructed before the
    // editor and destroyed after it.
    SoundEditorController editor{tasks, guard, project, details};
    fs::path document;
    fs::path loose;
    SourceVersion archived;
    Bytes record;
};

TEST_F(SoundEditorTest, ATempoChangeIsSavedAsOneEditOfTheSound) {
    start();
    open(kPiano);
    SoundControlEditor panel(editor, details, project, tasks);
    EXPECT_EQ(panel.tempoStepper().label().text(), QStringLiteral("Tempo · 120.00 BPM"));
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Gespeichert"));
    // Each button has its own condition: saving needs an unsaved change, restoring needs an edit
    // already stored in the project. A freshly opened sound has neither.
    EXPECT_FALSE(panel.saveButton().isEnabled());
    EXPECT_FALSE(panel.originalButton().isEnabled());

    panel.tempoStepper().upButton().click();
    // Tempo is kept in hundredths of a BPM and a click moves it by a whole BPM, so 12000 (120.00)
    // becomes 12100 (121.00).
    EXPECT_EQ(editor.soundWorking().tempo, 12100);
    EXPECT_TRUE(editor.hasUnsavedSoundEdits());
    // The guard asks the editor for its state, so navigation is held up as soon as the editor has
    // something unsaved.
    EXPECT_TRUE(guard.hasUnsavedEdits());
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Ungespeichert"));
    EXPECT_TRUE(panel.saveButton().isEnabled());

    // By value: back to 120 is clean again.
    panel.tempoStepper().downButton().click();
    EXPECT_FALSE(editor.hasUnsavedSoundEdits());
    panel.tempoStepper().upButton().click();

    // The spy is created after the clicks so that it records the texts of the save and nothing
    // earlier.
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    ASSERT_TRUE(saveAndWait());
    EXPECT_EQ(test::statusTexts(statuses), (QStringList{kSaving, kSaved}));
    const KronosProject saved = ProjectStore::load(document);
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].address, kPiano);
    // The edit keeps the source's unchanged bytes beside the new settings; the tempo of 12100 is
    // not written into the record.
    EXPECT_EQ(saved.soundEdits[0].expectedRecord, record);
    EXPECT_EQ(saved.soundEdits[0].settings.tempo, 12100);
    // After a save the stored edit becomes the new baseline, which is why the same working values
    // no longer count as unsaved.
    EXPECT_EQ(editor.soundPrevious(), saved.soundEdits[0]);
    EXPECT_FALSE(editor.hasUnsavedSoundEdits());
    EXPECT_TRUE(panel.originalButton().isEnabled());
}

TEST_F(SoundEditorTest, TheSteppersStopAtTheirBounds) {
    start();
    open(kPiano);
    SoundControlEditor panel(editor, details, project, tasks);
    // Runs through both ends of the tempo range. The setter takes the limit itself, 4000 or 30000,
    // without altering it.
    for (const auto& [tempo, shown] : std::vector<std::pair<int, QString>>{
             {4000, QStringLiteral("Tempo · 40.00 BPM")}, {30000, QStringLiteral("Tempo · 300.00 BPM")}}) {
        editor.setTempo(tempo);
        EXPECT_EQ(panel.tempoStepper().label().text(), shown);
        // The button that would lead out of the range: down at 40.00 BPM, up at 300.00 BPM.
        QToolButton& beyond = tempo == 4000 ? panel.tempoStepper().downButton() : panel.tempoStepper().upButton();
        EXPECT_FALSE(beyond.isEnabled());
        // Qt ignores click() on a disabled button, so the value has to stay where it is.
        beyond.click();
        EXPECT_EQ(editor.soundWorking().tempo, tempo);
    }
    // The setters keep the range themselves, whatever the buttons allow. Values outside are moved
    // to the nearest limit, not refused: a tempo of 100 (1.00 BPM) becomes the minimum, a volume
    // of 500 becomes 127 and a return of -3 becomes 0.
    editor.setTempo(100);
    EXPECT_EQ(editor.soundWorking().tempo, SoundEditorController::kMinimumTempo);
    editor.setMasterVolume(500);
    EXPECT_EQ(editor.soundWorking().masterVolume, 127);
    editor.setMasterReturn(1, -3);
    EXPECT_EQ(editor.soundWorking().masterReturns[1], 0);
}

TEST_F(SoundEditorTest, TheEffectGridReadsLeftToRightInEveryLanguage) {
    start();
    open(kPiano);
    SoundControlEditor panel(editor, details, project, tasks);
    // Qt hands a parent's layout direction down to children that have none of their own, so the
    // grid would be mirrored too if it did not set its direction itself.
    panel.setLayoutDirection(Qt::RightToLeft);
    panel.resize(900, 900);
    panel.show();
    // Positions are settled when the panel has been shown and its pending layout events have been
    // handled; the comparisons below depend on that.
    QApplication::processEvents();
    EXPECT_EQ(panel.effectGrid().layoutDirection(), Qt::LeftToRight);
    // IFX 1 left of IFX 2, IFX 5 on the second row, TFX 2 last.
    const auto at = [&panel](int slot) { return panel.effectSwitch(slot).mapTo(&panel, QPoint(0, 0)); };
    // Slots are numbered from 0 through all three groups: IFX 1 is 0, IFX 5 is 4, MFX 2 is 13 and
    // TFX 2 is 15. Positions are mapped to the panel so that switches compare in one coordinate
    // system.
    EXPECT_LT(at(0).x(), at(1).x());
    EXPECT_LT(at(1).x(), at(3).x());
    EXPECT_GT(at(4).y(), at(0).y());
    // MFX 1 (slot 12) and TFX 2 (slot 15) share a row, so the master and total effects stay on one
    // line.
    EXPECT_EQ(at(15).y(), at(12).y());
    EXPECT_EQ(panel.effectSwitch(13).accessibleName(), QStringLiteral("MFX 2 aktiv"));

    // Effects are on in the fixture's settings, so one click switches TFX 1 off and makes the
    // sound unsaved.
    panel.effectSwitch(14).click();
    EXPECT_FALSE(editor.soundWorking().effectsEnabled[14]);
    EXPECT_TRUE(editor.hasUnsavedSoundEdits());
}

TEST_F(SoundEditorTest, OriginalSettingsKeepAStoredNameAndDropTheRest) {
    // The stored edit differs from the source in two ways, a name and a tempo, so the test can
    // tell which of them restoring keeps.
    SoundCommonSettings renamed = SoundCommonSettings::read(record);
    renamed.nameOverride = "Stage Piano";
    renamed.tempo = 9000;
    start([&](KronosProject& stored) { stored.soundEdits = {storedEdit(renamed)}; });
    open(kPiano);
    // Makes sure that the stored edit was really taken up; otherwise there would be nothing to
    // restore and the checks below would prove little.
    ASSERT_EQ(editor.soundPrevious(), storedEdit(renamed));
    editor.setAdvancedSoundSearch(QStringLiteral("Level"));

    // The edit itself survives because the name is still an edit. The tempo goes from 9000 back to
    // the 12000 that the source record holds.
    ASSERT_TRUE(saveAndWait(true));
    const KronosProject saved = ProjectStore::load(document);
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.nameOverride, "Stage Piano");
    EXPECT_EQ(saved.soundEdits[0].settings.tempo, 12000);
    EXPECT_TRUE(editor.advancedSoundSearch().isEmpty()) << "restoring starts the advanced editor over";
}

TEST_F(SoundEditorTest, OriginalSettingsWithoutANameLeaveNoEdit) {
    // The tempo is the only difference here, so restoring leaves settings equal to the source. An
    // edit that changes nothing is removed from the project, not stored.
    SoundCommonSettings faster = SoundCommonSettings::read(record);
    faster.tempo = 9000;
    start([&](KronosProject& stored) { stored.soundEdits = {storedEdit(faster)}; });
    open(kPiano);
    SoundControlEditor panel(editor, details, project, tasks);
    EXPECT_TRUE(panel.originalButton().isEnabled());
    ASSERT_TRUE(saveAndWait(true));
    EXPECT_TRUE(ProjectStore::load(document).soundEdits.empty());
    EXPECT_FALSE(editor.soundPrevious());
    EXPECT_FALSE(panel.originalButton().isEnabled());
}

TEST_F(SoundEditorTest, AnEditChangedElsewhereIsRefusedAndTheValuesStay) {
    start();
    open(kPiano);
    // The sound was loaded while the project had no edit for it; that state is what the save
    // expects to find in the document.
    editor.setKarmaEnabled(true);
    SoundCommonSettings elsewhere = SoundCommonSettings::read(record);
    elsewhere.masterVolume = 64;
    KronosProject changed = ProjectStore::load(document);
    changed.soundEdits = {storedEdit(elsewhere)};
    // Written straight to the document, past the loaded session, so the editor's idea of the
    // previous edit is out of date when it saves.
    ProjectRepository::writeSnapshot(changed, document);

    bool continued = false;
    editor.saveSoundEditor([&continued] { continued = true; }, false);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    // Gives a continuation that might still be queued the chance to run, so that the check for
    // false below has meaning.
    QApplication::processEvents();
    EXPECT_EQ(tasks.status(), QStringLiteral("Klangeinstellungen nicht gespeichert: Die Klangeinstellungen wurden "
                                             "inzwischen geändert. Bitte neu laden."));
    // A refused save throws nothing away: the user's values remain in the editor and remain
    // unsaved.
    EXPECT_TRUE(editor.hasUnsavedSoundEdits());
    EXPECT_TRUE(editor.soundWorking().karmaEnabled);
    EXPECT_FALSE(continued);
}

TEST_F(SoundEditorTest, ASaveStoppedByAGuardDoesNotContinue) {
    start();
    open(kPiano);
    editor.setKarmaEnabled(true);
    bool continued = false;
    // Keeps the runner busy for 50 ms. A save requested in that time is turned away: it writes
    // nothing and its continuation is dropped, not postponed.
    tasks.run<bool>(
        QStringLiteral("busy"), TaskRunner::Cancellation::allowed,
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        },
        [](const TaskOutcome<bool>&) {});
    editor.saveSoundEditor([&continued] { continued = true; }, false);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    QApplication::processEvents();
    EXPECT_FALSE(continued);
    EXPECT_TRUE(ProjectStore::load(document).soundEdits.empty());

    // The guard's "Speichern" saves, then goes on.
    guard.requestDetailNavigation([&continued] { continued = true; });
    // The earlier refusal left the change unsaved, so the guard holds the navigation back until
    // this answer.
    guard.answer(WorkspaceGuard::Answer::save);
    // The callback runs after a successful save, so waiting for it also guarantees that the
    // document already holds the edit.
    ASSERT_TRUE(test::waitFor([&continued] { return continued; }));
    EXPECT_EQ(ProjectStore::load(document).soundEdits.size(), 1U);
}

// Which sounds the editor may change: a removed program of the whole-set base and every combi of an own
// combi variant but its own are shown as read from the source and never count as unsaved.
TEST_F(SoundEditorTest, SoundsTheProjectDoesNotOwnAreSourceViews) {
    // One row of the table: the project is built anew for each case, and an empty change leaves it
    // with just the archived source.
    struct Case {
        const char* name;
        PCGObjectAddress address;
        std::function<void(KronosProject&)> change;
        bool owned;
    };
    // Shares bank 7 with kLayer, the variant's own combi, so the two cases differ in nothing but
    // the index.
    const PCGObjectAddress otherCombi{PCGObjectKind::combi, 7, 1};
    const std::vector<Case> cases{
        {"a plain program", kPiano, {}, true},
        {"a removed base program", kPiano,
         [](KronosProject& stored) {
             stored.fullSetBaseSourceID = stored.sources[0].id;
             stored.removedPrograms = {kPiano};
         },
         false},
        {"a removed base combi", kLayer,
         [](KronosProject& stored) {
             stored.fullSetBaseSourceID = stored.sources[0].id;
             // A combi differs from a program here: removed from the base, it still belongs to the
             // project and stays editable.
             stored.removedCombis = {kLayer};
         },
         true},
        {"a program of a variant", kPad,
         [](KronosProject& stored) { stored.sources[0].combiVariant = CombiVariantOrigin{UUID::random(), kLayer}; },
         true},
        {"the variant's combi", kLayer,
         [](KronosProject& stored) { stored.sources[0].combiVariant = CombiVariantOrigin{UUID::random(), kLayer}; },
         true},
        {"another combi of a variant", otherCombi,
         [](KronosProject& stored) { stored.sources[0].combiVariant = CombiVariantOrigin{UUID::random(), kLayer}; },
         false},
    };
    for (const Case& given : cases) {
        KronosProject stored;
        stored.sources = {archived};
        if (given.change) {
            given.change(stored);
        }
        // The detail is assembled by hand, with the source id, address and record that the
        // ownership question looks at, so no file has to be opened for the cases.
        SoundDetail detail;
        detail.sourceID = archived.id;
        detail.entry.address = given.address;
        // The record has to suit the kind of object: the stored one has a program's length, so
        // combis get one of combi length.
        detail.originalRecord = given.address.kind == PCGObjectKind::program
                                    ? record
                                    : Records::recordWithSettings(SoundParameterCatalog::kCombiRecordBytes);
        EXPECT_EQ(app::ownsSoundControls(detail, &stored), given.owned) << given.name;
    }

    // A sound of a file outside the project.
    start();
    details.openProgram(kPiano, loose, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading() && details.detail(); }));
    // Without this the checks below would be about an owned sound; a missing source id is what
    // makes it a source view.
    ASSERT_FALSE(details.detail()->sourceID);
    editor.loadSoundEditor(true);
    SoundControlEditor panel(editor, details, project, tasks);
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Quellansicht"));
    // The panel is never shown here, so isVisible would be false in either case. isVisibleTo asks
    // whether the row would appear along with the panel.
    EXPECT_FALSE(panel.buttonRow().isVisibleTo(&panel));
    EXPECT_FALSE(panel.tempoStepper().isEnabled());
    // The setter itself ignores a sound the project does not own, so the lock does not depend on
    // the disabled widgets.
    editor.setTempo(9000);
    EXPECT_FALSE(editor.hasUnsavedSoundEdits());
    EXPECT_EQ(panel.tempoStepper().label().text(), QStringLiteral("Tempo · 120.00 BPM"));
}

// The advanced group on the fixture's own parameter rows.
class AdvancedSoundEditorTest : public SoundEditorTest {
protected:
    // The table is declared before the binding that takes it, because members are initialised in
    // this order and destroyed in reverse. While the binding exists, the catalog's lookups answer
    // from these rows, without the table being passed to them.
    SoundParameterTable table = editorTable();
    SoundParameterCatalog::TableBinding binding{table};

    // Finds a definition of the open sound by its label, so open must have succeeded first. The
    // empty slot asks for the rows outside the effects. A missing label throws, which fails the
    // test at once; an ASSERT cannot be used in a function that returns a value.
    SoundParameterDefinition row(std::string_view label) const {
        const std::optional<SoundDetail>& detail = details.detail();
        for (const SoundParameterDefinition& definition :
             SoundParameterCatalog::definitions(*detail->originalRecord, std::nullopt)) {
            if (definition.label == label) {
                return definition;
            }
        }
        throw std::logic_error("no such row");
    }
};

TEST_F(AdvancedSoundEditorTest, PagesSectionsAndSearch) {
    start();
    open(kPiano);
    SoundControlEditor panel(editor, details, project, tasks);
    AdvancedSoundEditor& view = panel.advancedEditor();
    view.disclosure().click();
    ASSERT_TRUE(editor.showAdvancedSound());

    // 1 shipped row, 29 levels and the filter make 31; the KARMA row and the effect row belong to
    // other sections.
    EXPECT_EQ(view.countLabel().text(), QStringLiteral("31 dokumentierte Parameter"));
    EXPECT_EQ(view.rangeLabel().text(), QStringLiteral("1–30"));
    EXPECT_EQ(view.rows().size(), 30U);
    EXPECT_FALSE(view.previousButton().isEnabled());
    view.nextButton().click();
    EXPECT_EQ(view.rangeLabel().text(), QStringLiteral("31–31"));
    EXPECT_FALSE(view.nextButton().isEnabled());
    EXPECT_TRUE(view.previousButton().isEnabled());
    ASSERT_EQ(view.rows().size(), 1U);
    EXPECT_EQ(view.rows()[0].label->text(), QStringLiteral("Common · Filter"));

    // Searching starts at the first page; the meaning is not searched.
    view.searchField().setText(QStringLiteral("vibrato"));
    // The view was on page 1 before the text was entered. The word occurs in the meaning of
    // "Common · Filter" but in no label, so nothing is found.
    EXPECT_EQ(editor.advancedSoundPage(), 0U);
    EXPECT_EQ(view.countLabel().text(), QStringLiteral("0 dokumentierte Parameter"));
    EXPECT_EQ(view.rangeLabel().text(), QStringLiteral("0–0"));
    EXPECT_FALSE(view.nextButton().isEnabled());
    EXPECT_FALSE(view.previousButton().isEnabled());

    // KARMA rows only in their own section, found in any letter case.
    view.searchField().setText(QStringLiteral("karma"));
    // The search stays within the chosen section, here still the engine's, so the KARMA row is not
    // found until its section is selected.
    EXPECT_EQ(editor.advancedSoundParameters(*details.detail()).count, 0U);
    view.sectionButton(AdvancedSoundSection::karma).click();
    const AdvancedSoundPage karma = editor.advancedSoundParameters(*details.detail());
    ASSERT_EQ(karma.count, 1U);
    EXPECT_EQ(karma.rows[0].label, "KARMA · Module Speed");
    view.searchField().clear();
    EXPECT_EQ(editor.advancedSoundParameters(*details.detail()).count, 1U);

    // A page left beyond the end shows no rows and the range n–n.
    view.sectionButton(AdvancedSoundSection::engine).click();
    // Pages count from 0, so page 3 would begin at row 91 of 31. The setter accepts it, and the
    // range shown is held at the last row.
    editor.setAdvancedSoundPage(3);
    EXPECT_EQ(view.rangeLabel().text(), QStringLiteral("31–31"));
    EXPECT_TRUE(view.rows().empty());
}

TEST_F(AdvancedSoundEditorTest, ValuesAreKeptInRangeAndTheBaselineStoresNoChange) {
    start();
    open(kPiano);
    const SoundParameterDefinition level = row("Common · Level 2");
    // The record passed along is the baseline. The row's range is 0 to 100, so 250 is stored as
    // 100.
    editor.setSoundParameter(level, 250, record);
    ASSERT_TRUE(editor.soundWorking().parameterChanges);
    EXPECT_EQ(*editor.soundWorking().parameterChanges, (std::vector<SoundParameterChange>{{level.key(), 100}}));
    // Reads the value back out of the record with the working changes applied, which shows that
    // the change reaches the right bits.
    EXPECT_EQ(SoundEditorController::parameterValue(level, *editor.currentSoundRecord(*details.detail())), 100);

    const SoundParameterDefinition other = row("Common · Level 3");
    editor.setSoundParameter(other, 7, record);
    // A second value for the same key replaces the first and moves to the end: level, other
    // becomes other, level.
    editor.setSoundParameter(level, 50, record);
    EXPECT_EQ(*editor.soundWorking().parameterChanges,
              (std::vector<SoundParameterChange>{{other.key(), 7}, {level.key(), 50}}))
        << "one change per key, the last at the end";

    // Typing back what the sound holds removes the change; the last one removed leaves the list absent.
    editor.setSoundParameter(other, 0, record);
    editor.setSoundParameter(level, 0, record);
    // An absent list and an empty one are different values of the optional. Were an empty one left
    // behind, the settings would no longer equal the loaded ones and the sound would seem unsaved.
    EXPECT_FALSE(editor.soundWorking().parameterChanges.has_value());
    EXPECT_FALSE(editor.hasUnsavedSoundEdits());

    // Saved together with the common settings.
    const SoundParameterDefinition shipped = row(kShippedRow.label);
    editor.setSoundParameter(shipped, 1, record);
    ASSERT_TRUE(saveAndWait());
    EXPECT_EQ(tasks.status(), kSaved);
    const KronosProject saved = ProjectStore::load(document);
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.parameterChanges,
              (std::vector<SoundParameterChange>{{shipped.key(), 1}}));
}

TEST_F(AdvancedSoundEditorTest, AdoptingAnAlgorithmReplacesTheSlotsOverrideAndDropsItsChanges) {
    start();
    open(kPiano);
    // A copy, so the test can later hand the editor a variation of it without touching the opened
    // detail.
    const SoundDetail detail = *details.detail();
    editor.setAdvancedSoundTab(AdvancedSoundSection::effects);
    std::vector<SoundParameterChange> changes;
    // Gives two slots the same change, so that the adoption below can be seen to clear one slot
    // and spare the other.
    for (const int slot : {3, 4}) {
        editor.setAdvancedEffectSlot(slot);
        const std::vector<SoundParameterDefinition> effect =
            SoundParameterCatalog::definitions(*detail.originalRecord, slot);
        ASSERT_EQ(effect.size(), 1U);
        editor.setSoundParameter(effect[0], 9, *detail.originalRecord);
        changes.push_back({effect[0].key(), 9});
    }
    ASSERT_EQ(editor.soundWorking().parameterChanges, changes);
    editor.setAdvancedEffectSlot(3);
    // Any page but the first will do; adopting a template has to lead back to page 0.
    editor.setAdvancedSoundPage(2);

    SoundEffectTemplate donor{kPad, 5, "Pad", 0, Bytes(65, 0)};
    editor.adoptEffectTemplate(detail, donor);
    ASSERT_TRUE(editor.soundWorking().effectOverrides);
    ASSERT_EQ(editor.soundWorking().effectOverrides->size(), 1U);
    // The override goes to the slot chosen in the editor, 3, while the donor's own slot, 5, is
    // kept as its origin.
    EXPECT_EQ((*editor.soundWorking().effectOverrides)[0].slot, 3);
    EXPECT_EQ((*editor.soundWorking().effectOverrides)[0].donorSlot, 5);
    EXPECT_EQ(editor.soundWorking().parameterChanges, (std::vector<SoundParameterChange>{changes[1]}))
        << "the fx3/ change goes, the fx4/ change stays";
    EXPECT_EQ(editor.advancedSoundPage(), 0U);

    // A slot has at most one override: the second adoption replaces the first and does not add
    // another entry.
    donor.slot = 7;
    editor.adoptEffectTemplate(detail, donor);
    ASSERT_EQ(editor.soundWorking().effectOverrides->size(), 1U);
    EXPECT_EQ((*editor.soundWorking().effectOverrides)[0].donorSlot, 7);

    // Only templates of the chosen slot's role are offered.
    SoundDetail offered = detail;
    // One template for each role: slot 1 is an insert, 12 a master and 14 a total effect. Slot 15
    // is TFX 2, so the template from slot 14 is the one left.
    offered.effectTemplates = {{kPad, 1, "Pad", 0, Bytes(65, 0)}, {kPad, 12, "Pad", 0, Bytes(65, 0)},
                               {kPad, 14, "Pad", 0, Bytes(65, 0)}};
    editor.setAdvancedEffectSlot(15);
    const std::vector<SoundEffectTemplate> total = editor.adoptableTemplates(offered);
    ASSERT_EQ(total.size(), 1U);
    EXPECT_EQ(total[0].slot, 14);
}

} // namespace
} // namespace tessaro::app

namespace tessaro::app {
namespace {

// The window's detail page carries the sound editor, loaded for each sound it shows.
class SoundEditorWindowTest : public test::ProjectWindowTest {};

TEST_F(SoundEditorWindowTest, TheDetailPageOfATakenOverProgramEditsItsSettings) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(0);
    Records::setCommonSettings(fixture.programRecord(0, 0), {.tempo = 9600});
    // The control is left at its defaults, which make the slot play program 0/0; the 96.00 BPM
    // shown later can come from nowhere else.
    tessaro::test::FixtureSlotControl control;
    fixture.setSlotControl(0, 0, control.bytes());
    fixture.setSlotName(0, 0, "Warm Pad");
    showAndLoad();
    openSource(fixture.write(data.path(), "Abend.PCG"));
    window->source().selectSource(0, Qt::NoModifier);
    // Takes the slot into the draft set list, which makes its program a sound of the project and
    // therefore editable.
    window->setlists().addSelectedSlot();
    ASSERT_TRUE(idle());
    const DraftSetlist* setlist = window->project().currentDraftSetlist();
    // Both parts guard the front() below, which must not be called on an empty list.
    ASSERT_TRUE(setlist != nullptr && !setlist->slots.empty());
    window->soundDetails().openDraftDetail(setlist->slots.front());
    ASSERT_TRUE(test::waitFor([this] { return window->soundDetails().detail() && !window->tasks().loading(); }));

    SoundControlEditor& panel = window->soundControlEditor();
    EXPECT_TRUE(panel.isVisibleTo(&window->detailPage()));
    EXPECT_EQ(panel.tempoStepper().label().text(), QStringLiteral("Tempo · 96.00 BPM"));
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Gespeichert"));
    panel.tempoStepper().upButton().click();
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Ungespeichert"));
    EXPECT_TRUE(window->guard().hasUnsavedEdits());

    // Saves through the button, so the wiring from the panel to the controller and back is covered
    // as well.
    panel.saveButton().click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), kSaved);
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Gespeichert"));
    ASSERT_EQ(window->project().project()->soundEdits.size(), 1U);
    // 9600 plus one step of 100, read from the project the window holds in memory.
    EXPECT_EQ(window->project().project()->soundEdits[0].settings.tempo, 9700);
}

} // namespace
} // namespace tessaro::app
