/*
 * Exercises the combi editor at two levels: as controllers wired together around a project on
 * disk, and as a complete window with its detail page. The controller fixture generates a PCG
 * file, archives it as the project's one source, writes a project snapshot and loads it; a test
 * then opens a combi and drives the editor controller, the timbre table or the panel. Results are
 * judged by the working draft, by the runner's status text and by the edits read back from the
 * project file. Loading and saving go through a shared task runner, so a test waits for the runner
 * to rest before it reads an outcome. Display texts and the program lookup are checked without
 * either fixture.
 */
#include "Document/ProjectSoundName.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Tessaro/Editors/CombiEditorController.h"
#include "Tessaro/Editors/CombiEditorPanel.h"
#include "Tessaro/Editors/CombiTimbreTable.h"
#include "Tessaro/Editors/CombiZoneControls.h"
#include "Tessaro/Editors/SoundDetailPage.h"
#include "Tessaro/Editors/SoundEditorController.h"
#include "Tessaro/Editors/TimbreRowSelection.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Record = tessaro::test::PCGRecordFixture;
using tessaro::test::PCGFixture;

// Index 5 of bank 17 reads "U-A 005" in the table and the panel. kCombiStrings lies in the same
// bank at index 6, so a change from one to the other moves the index alone.
const PCGObjectAddress kCombiPiano{PCGObjectKind::program, 17, 5};
const PCGObjectAddress kCombiStage{PCGObjectKind::combi, 7, 0};
const PCGObjectAddress kCombiStrings{PCGObjectKind::program, 17, 6};
// The controller test and the window test both expect this text, which keeps the two levels on the
// same wording.
const QString kMuteSaved = QStringLiteral(
    "1 Timbre-Status gespeichert. Benötigte Programs und Samples werden automatisch neu ermittelt.");
const QString kEditorSaved = QStringLiteral(
    "Timbre-Änderungen gespeichert. Alle Verwendungen dieser Combi im Projekt werden beim Export aktualisiert.");

// Answers the editors' questions as scripted and records what was asked.
struct ScriptedSoundPrompts final : SoundEditorPrompts {
    // std::nullopt plays the part of a cancelled rename dialog; a value is what the user typed,
    // before trimming and checks.
    std::optional<QString> name;
    bool change = false;
    // A rename question adds two entries, title and then offered name; an output question adds
    // one. Tests read answers by these positions, so asked.value(1) after a clear() is the offered
    // name.
    QStringList asked;

    void askSoundName(const QString& title, const QString& currentName,
                      std::function<void(std::optional<QString>)> answered) override {
        // The answer arrives before this call returns, so the caller's continuation runs inside
        // its own request. Whatever it starts on the task runner still has to be waited for.
        asked << title << currentName;
        answered(name);
    }
    void confirmCombiOutput(const QString& message, std::function<void(bool)> answered) override {
        asked << message;
        answered(change);
    }
};

// A working project whose one source holds program 17/5 "Piano" and combi 7/0 "Stage", all sixteen timbres
// playing 17/5 (INT; timbre 3 recorded as BTH, status 2) at volume 127. Timbre 0 plays into IFX 1, which
// feeds IFX 2; timbres 2 and 4 play into IFX 2; the others go straight to the main outputs. The window's
// controllers around the combi editor, with a copy of the source outside the project.
class CombiEditorTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Builds both PCG files from one fixture, archives the first and connects the controllers. The
    // project itself is not written here but in start(), so that a test can choose which edits are
    // already stored.
    CombiEditorTest() {
        PCGFixture fixture = PCGFixture::minimal();
        fixture.addProgramBank(17).addCombiBank(7);
        tessaro::test::SoundRecordFixture::setCommonSettings(fixture.programRecord(17, 5), {});
        const auto combi = fixture.combiRecord(7, 0);
        tessaro::test::SoundRecordFixture::setCommonSettings(combi, {});
        for (int timbre = 0; timbre < 16; ++timbre) {
            Record::setTimbre(combi, timbre, {.programIndex = 5, .programBankID = 17, .status = timbre == 3 ? 2 : 1});
        }
        // Buses and chain targets count from 1 while the effect index in setEffectRouting counts
        // from 0. Bus 1 together with index 0 and target 2 therefore gives the path "IFX1 → IFX2"
        // that the output test expects.
        Record::setTimbreBus(combi, 0, 1);
        Record::setEffectRouting(combi, 0, {.chained = true, .chainTarget = 2});
        Record::setTimbreBus(combi, 2, 2);
        Record::setTimbreBus(combi, 4, 2);
        fixture.setProgramName(17, 5, "Piano");
        // Program 17/6 is what the program change tests switch to.
        tessaro::test::SoundRecordFixture::setCommonSettings(fixture.programRecord(17, 6), {});
        fixture.setProgramName(17, 6, "Strings");
        fixture.setCombiName(7, 0, "Stage");
        fs::create_directories(folder / "Project");
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Loose");
        document = folder / "Project" / "project.json";
        const fs::path pcg = fixture.write(folder / "Sources", "Live.PCG");
        // The same content as the archived file at a second path. Its combi has the same address
        // and the same bytes, so a test that opens it shows that ownership hangs on the source and
        // not on what the combi contains.
        loose = fixture.write(folder / "Loose", "Loose.PCG");
        archived = ProjectSourceArchive::capture(tessaro::test::SourceFolderFixture::opened(pcg), document, false, {});
        for (int timbre = 0; timbre < 16; ++timbre) {
            // Read after the statuses and buses were set, so each block matches what the written
            // files hold. edit() hands these bytes out as the expected timbre, and a block taken
            // earlier would make comparisons with stored edits fail.
            blocks.push_back(tessaro::test::bytesOf(Record::timbreBlock(combi, timbre)));
        }
        // Opening a detail reaches the two editors through these hooks. They are set in the
        // constructor's body because editor and sound are declared after editors and exist only
        // once the member list is complete.
        editors.setEditorHooks({[this](int timbre) { editor.loadCombiEditor(timbre); },
                                [this](bool reset) { sound.loadSoundEditor(reset); }});
        editor.setPrompts(prompts);
        sound.setRenaming(prompts, library);
    }

    // Edits passed in are on disk before the project loads, as if an earlier session had saved
    // them.
    void start(const std::vector<CombiTimbreEdit>& edits = {}) {
        KronosProject stored;
        stored.sources = {archived};
        stored.combiEdits = edits;
        ProjectRepository::writeSnapshot(stored, document);
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()}));
    }

    // Without a file the archived source is opened together with its ID; with a file no ID is
    // passed, which makes the combi a foreign one to the project. The loose and the archived combi
    // share an address, so the wait also asks that no task is loading.
    void open(const PCGObjectAddress& address, const std::optional<fs::path>& file = std::nullopt) {
        // value_or evaluates its argument even when a file is given, so the archive needs a
        // location hint in both cases.
        details.openProgram(address, file.value_or(fs::path(*archived.pcgLocationHint)),
                            file ? std::nullopt : std::optional(archived.id), std::nullopt);
        ASSERT_TRUE(test::waitFor([this, address] {
            return !tasks.loading() && details.detail() && details.detail()->entry.address == address;
        }));
    }

    // Comes back at once when no task was started, so it also suits steps that are expected to do
    // nothing.
    bool idle() const {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // The reference points into the detail shown at this moment. Another open() may replace that
    // detail, which is why tests ask again for each use instead of keeping the reference.
    const DetailTimbre& timbre(int id) const { return details.detail()->timbres.at(static_cast<std::size_t>(id)); }

    // An edit that changes nothing yet; a test sets the fields it cares about. The source's bytes
    // go in as expectedTimbre, so comparing with a stored edit checks that part as well.
    CombiTimbreEdit edit(int timbre) const {
        CombiTimbreEdit made;
        made.sourceID = archived.id;
        made.bank = 7;
        made.timbre = timbre;
        made.expectedTimbre = blocks.at(static_cast<std::size_t>(timbre));
        return made;
    }

    // Loads the project file anew on each call instead of asking the project controller, so a
    // match proves that the change reached the disk.
    std::vector<CombiTimbreEdit> storedEdits() const { return ProjectStore::load(document).combiEdits; }

    // Members are constructed in the order they stand here and destroyed in reverse. refreshes is
    // passed to library, and editors and library are passed to editor, so each has to stay above
    // whatever receives it; prompts comes first and thus outlives the two controllers that were
    // given it.
    ScriptedSoundPrompts prompts;
    DetailEditors editors{details, presenter};
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    CombiEditorController editor{tasks, guard, project, details, editors, source, library, exportWorkflow};
    SoundEditorController sound{tasks, guard, project, details};
    fs::path document;
    fs::path loose;
    SourceVersion archived;
    // The timbres' recorded bytes, indexed by timbre from 0 to 15.
    std::vector<Bytes> blocks;
};

TEST(CombiTimbreTexts, FieldsStatusesAndNotesReadAsOnTheInstrument) {
    // Fields left untouched keep their defaults, and several expectations below rest on that:
    // transpose 0, the global channel, and 127 as the upper limit of keys and velocity.
    CombiTimbreValues values;
    // Holds values by reference, so each call formats the fields as they stand at that moment.
    const auto shown = [&values](std::string_view field) { return combiDisplayValue(values, field).toStdString(); };
    values.pan = 0;
    EXPECT_EQ(shown("pan"), "RND");
    values.pan = 64;
    EXPECT_EQ(shown("pan"), "C064");
    // Pans other than centre and random are padded to three digits, a sign in front of the zeros.
    for (const auto& [pan, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {5, "005"}, {63, "063"}, {127, "127"}, {-3, "-03"}, {-120, "-120"}, {1000, "1000"}}) {
        // The sign takes up one of the three places: -3 becomes "-03" and not "-003". Longer
        // values are kept whole, as -120 and 1000 show.
        values.pan = pan;
        EXPECT_EQ(shown("pan"), text) << pan;
    }
    EXPECT_EQ(shown("transpose"), "+0");
    values.transpose = -12;
    EXPECT_EQ(shown("transpose"), "-12");
    EXPECT_EQ(shown("midi"), "Global");
    // Channels are stored from 0 and shown from 1, so a stored 0 reads "1".
    values.midiChannel = 0;
    EXPECT_EQ(shown("midi"), "1");
    // Note 61 is 5 × 12 + 1, the second note of its octave, and octave numbers start at -1: 5 - 1
    // gives C♯4. The upper limit 127 is 10 × 12 + 7 and gives G9 in the same way.
    values.keyLow = 61;
    values.velocityLow = 20;
    EXPECT_EQ(shown("keys"), "C\u266F4\u2013G9");
    EXPECT_EQ(shown("velocity"), "20\u2013127");
    // Without values the field still yields a text, a dash, so a row can be drawn for a timbre
    // that could not be read.
    EXPECT_EQ(combiDisplayValue(std::nullopt, "volume").toStdString(), "\u2014");

    // The valid range is 0 to 127; one step beyond either end gives the dash instead of a made-up
    // octave.
    for (const auto& [note, name] : std::vector<std::pair<int, std::string>>{
             {0, "C-1"}, {60, "C4"}, {61, "C\u266F4"}, {127, "G9"}, {128, "\u2014"}, {-1, "\u2014"}}) {
        EXPECT_EQ(combiNoteName(note).toStdString(), name) << note;
    }
    // An unknown code is shown with its number and not hidden or mapped to a known status.
    for (const auto& [code, label] : std::vector<std::pair<int, std::string>>{
             {0, "Off"}, {1, "INT"}, {2, "BTH (Bestand)"}, {3, "EXT"}, {4, "EX2"}, {9, "Status 9"}}) {
        EXPECT_EQ(combiStatusLabel(code).toStdString(), label) << code;
    }
}

TEST(CombiTimbreTexts, TheLookupNamesAProgramAfterTheFirstRowAtItsPlaceEachTimeItIsBuilt) {
    const UUID base = UUID::random();
    KronosProject project;
    project.fullSetBaseSourceID = base;
    const PCGObjectAddress taken{PCGObjectKind::program, 17, 5};
    const PCGObjectAddress planned{PCGObjectKind::program, 17, 7};
    const PCGObjectAddress outside{PCGObjectKind::program, 40, 2}; // beyond the banks of the flat table
    const PCGObjectAddress other{PCGObjectKind::program, 18, 9};
    const PCGObjectAddress unnamed{PCGObjectKind::program, 19, 1};
    // The entry's own address always lies in bank 0 and differs from the physical one. A lookup
    // that indexed rows by their entry address would miss the places asked for below.
    const auto row = [&base](std::optional<PCGObjectAddress> at, std::int64_t index, std::string name) {
        SoundBrowserRow made;
        made.physicalAddress = at;
        made.entry = {{PCGObjectKind::program, 0, index}, std::move(name), PCGProgramEngine::hd1};
        made.sourceID = base;
        made.url = SharedPath("/sets/Base.PCG");
        return made;
    };
    // Has an address but is marked empty, so it must not answer for 17/6 although its name is set.
    SoundBrowserRow placeholder = row(PCGObjectAddress{PCGObjectKind::program, 17, 6}, 3, "Leer");
    placeholder.isEmpty = true;
    const std::vector<SoundBrowserRow> rows = {row(taken, 0, "First"),          row(taken, 1, "Second"),
                                               row(std::nullopt, 2, "Planned"), placeholder,
                                               row(outside, 4, "Far"),          row(outside, 5, "Farther"),
                                               row(unnamed, 6, "")};
    // Later rows of the same length at another place: what the first lookup noted must not answer here.
    std::vector<SoundBrowserRow> others(rows.size(), row(other, 6, "Other"));
    // Row 2 has no physical address, and this plan alone puts it at 17/7. The plan keeps naming
    // that row in the second pass, where it is no longer among the shown rows, so 17/7 must then
    // find nothing.
    const auto plan = [&rows, &planned] {
        PlannedAddresses addresses;
        addresses.planRow(rows[2], planned);
        return addresses;
    };
    SoundDetail detail;
    detail.sourceID = base;
    detail.entry = {{PCGObjectKind::combi, 7, 0}, "Stage", std::nullopt};
    // "Program" is the name recorded with the timbre. It serves when no row stands at the timbre's
    // own address.
    const DetailTimbre timbre{0, taken, QStringLiteral("Program"), 1, std::nullopt, Bytes(188)};

    // Two lookups are built one after the other, the first over rows and the second over others.
    // Anything noted by the first and kept beyond its life would show up as a wrong answer in the
    // second pass.
    for (const bool first : {true, false}) {
        const std::vector<SoundBrowserRow>& shown = first ? rows : others;
        const CombiTimbreLookup lookup(&project, shown, plan);
        const auto nameAt = [&lookup, &shown](const PCGObjectAddress& at) {
            const SoundBrowserRow* found = lookup.row(at);
            // The distance from the start of the list tells rows at one place apart: 17/5 is held
            // by rows 0 and 1, and "First 0" proves that the earlier one wins.
            return found == nullptr ? std::string("none")
                                    : found->name() + " " + std::to_string(found - shown.data());
        };
        EXPECT_EQ(nameAt(taken), first ? "First 0" : "none");
        EXPECT_EQ(nameAt(planned), first ? "Planned 2" : "none");
        EXPECT_EQ(nameAt(outside), first ? "Far 4" : "none");
        // All rows of the second list sit at 18/9, so the first of them answers with "Other 0".
        EXPECT_EQ(nameAt(other), first ? "none" : "Other 0");
        EXPECT_EQ(nameAt({PCGObjectKind::program, 17, 6}), "none") << "a placeholder holds no sound";
        EXPECT_EQ(nameAt({PCGObjectKind::combi, 17, 5}), "none") << "only program places are indexed";
        // In the second pass no row holds 17/5 and the recorded name steps in. That name belongs
        // to the timbre's own program, so 19/1, checked next, gets the system's text for an
        // unresolved program instead.
        EXPECT_EQ(lookup.programName(detail, timbre, taken).text, first ? "First" : "Program");
        // A row without a name is named by the system, in the view's language.
        EXPECT_EQ(lookup.programName(detail, timbre, unnamed),
                  (CombiProgramName{first ? QStringLiteral("Ohne Namen") : QStringLiteral("Nicht aufgelöst"), true}));
        EXPECT_EQ(lookup.displayedProgram(detail, taken), taken);
        // No working values are passed, so the zones consist of dashes, while number and place
        // still come from the timbre and its address. Timbre 0 is shown as "01".
        const CombiTimbreRowTexts texts = combiTimbreRowTexts(detail, timbre, std::nullopt, taken, lookup);
        EXPECT_EQ(texts.number, QStringLiteral("01"));
        EXPECT_EQ(texts.place, QStringLiteral("U-A 005"));
        EXPECT_EQ(texts.zones, QStringLiteral("Tasten \u2014 \u00B7 Vel \u2014"));
    }
}

// The stored edit changes the status alone. The draft then has to be the source's values with that
// one change laid over them: status 0 from the edit, volume 127 from the recording.
TEST_F(CombiEditorTest, WorkingValuesLoadFromTheStoredEditAndAreUnsavedOnlyByValue) {
    CombiTimbreEdit status = edit(5);
    status.statusCode = 0;
    start({status});
    open(kCombiStage);
    editor.loadCombiEditor(5);
    EXPECT_EQ(editor.combiPreviousEdit(), status);
    EXPECT_EQ(editor.working().status, 0);
    EXPECT_EQ(editor.working().volume, 127);
    // The draft differs from the source but equals the stored edit, and the stored state is what
    // counts as saved.
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());

    CombiTimbreValues changed = editor.working();
    changed.volume = 126;
    editor.setWorking(changed);
    EXPECT_TRUE(editor.hasUnsavedCombiEdits());
    // The guard has to hear of the draft too, since it is the guard that puts the question before
    // the user leaves.
    EXPECT_TRUE(guard.hasUnsavedEdits());
    // The table follows the draft of the timbre open in the editor, and only that one.
    EXPECT_EQ(editor.rowTexts(*details.detail(), timbre(5)).volume, QStringLiteral("126"));
    EXPECT_EQ(editor.rowTexts(*details.detail(), timbre(6)).volume, QStringLiteral("127"));
    EXPECT_EQ(editor.rowTexts(*details.detail(), timbre(5)).name, (CombiProgramName{QStringLiteral("Piano"), false}));
    // Going back to the stored value clears the unsaved state, so it is found by comparing values
    // and not by a flag that setWorking() raises.
    changed.volume = 127;
    editor.setWorking(changed);
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());
}

TEST_F(CombiEditorTest, AMuteIsStoredAtOnceAndAnEditorSaveKeepsIt) {
    start();
    open(kCombiStage);
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    // Timbre 2 has not been loaded into the editor by the test; a mute needs no draft and no
    // separate save.
    editor.toggleMute(*details.detail(), timbre(2));
    ASSERT_TRUE(idle());
    CombiTimbreEdit muted = edit(2);
    muted.muted = true;
    // Comparing the whole list shows that the mute added one edit and set no other field in it.
    EXPECT_EQ(storedEdits(), std::vector{muted});
    EXPECT_EQ(test::statusTexts(statuses).last(), kMuteSaved);
    EXPECT_TRUE(editor.timbreMuted(*details.detail(), timbre(2)));

    editor.loadCombiEditor(2);
    CombiTimbreValues louder = editor.working();
    louder.volume = 126;
    editor.setWorking(louder);
    // An empty function is accepted as the follow-up when nothing is to happen after the save.
    editor.saveCombiEditor({});
    ASSERT_TRUE(idle());
    ASSERT_EQ(storedEdits().size(), 1U);
    // The draft's volume joins the edit already stored, so the mute made before is still there and
    // the list has not grown.
    EXPECT_EQ(storedEdits()[0].muted, true);
    EXPECT_EQ(storedEdits()[0].volume, 126);
    EXPECT_FALSE(storedEdits()[0].statusCode.has_value()) << "an unchanged status is not stored";
    EXPECT_EQ(tasks.status(), kEditorSaved);
    EXPECT_EQ(editor.combiPreviousEdit(), storedEdits()[0]);
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());

    // Back to the source's volume: the mute keeps the edit; restoring removes it.
    editor.restoreCombiTimbre();
    ASSERT_TRUE(idle());
    // The edit goes as a whole, mute included, and not just the volume that was changed last.
    EXPECT_TRUE(storedEdits().empty());
    EXPECT_EQ(tasks.status(), QStringLiteral("Originalwerte dieses Timbres wiederhergestellt."));
    EXPECT_FALSE(editor.combiPreviousEdit().has_value());
}

// Timbre 1 goes straight to the main outputs, so its output concerns no other timbre. Timbre 0
// plays through IFX1 into IFX2, whose output timbres 2 and 4 use as well, and such a change has to
// be confirmed.
TEST_F(CombiEditorTest, ADirectRouteChangesAtOnceAndASharedChainAsksFirst) {
    start();
    open(kCombiStage);
    ASSERT_EQ(editor.combiOutputPath(*details.detail(), timbre(0))->description(), "IFX1 \u2192 IFX2");
    editor.changeCombiOutput(*details.detail(), timbre(1), CombiOutput::left);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(tasks.status(), QStringLiteral("Output gespeichert. Die Zuordnung wird beim Export übernommen."));
    EXPECT_EQ(editor.combiOutputPath(*details.detail(), timbre(1))->output, CombiOutput::left);

    // Already contains the edit made for timbre 1, so the refused change is measured against this
    // list and not against an empty one.
    const std::vector<CombiTimbreEdit> before = storedEdits();
    prompts.change = false;
    editor.changeCombiOutput(*details.detail(), timbre(0), CombiOutput::left);
    ASSERT_TRUE(idle());
    // The message counts timbres from 1: 2 and 4, which play into IFX2, are named as 3 and 5.
    EXPECT_EQ(prompts.asked,
              QStringList{QStringLiteral("IFX1 \u2192 IFX2 erhält Ausgang L. Das betrifft auch Timbres 3, 5, die diese "
                                         "Kette nutzen oder deren Drumkit-Routing sie nutzen kann. Die IFX-Kette "
                                         "bleibt erhalten.")});
    EXPECT_EQ(storedEdits(), before) << "Abbrechen stores nothing";
    // A declined question must leave no parked change behind that a later confirmation could carry
    // out.
    EXPECT_FALSE(editor.pendingCombiOutput().has_value());

    prompts.change = true;
    editor.changeCombiOutput(*details.detail(), timbre(0), CombiOutput::left);
    ASSERT_TRUE(idle());
    // Timbre 2 was never named in the request. Its output changes because it plays into the same
    // last effect as timbre 0.
    EXPECT_EQ(editor.combiOutputPath(*details.detail(), timbre(2))->output, CombiOutput::left)
        << "the shared effect moved for every timbre on its chain";
}

// The editor loads while no edit is stored and then saves after one has appeared. The save must be
// refused, the draft must survive and the follow-up must not run.
TEST_F(CombiEditorTest, AStaleSaveKeepsTheDraft) {
    start();
    open(kCombiStage);
    editor.loadCombiEditor(0);
    CombiTimbreValues changed = editor.working();
    changed.pan = 5;
    editor.setWorking(changed);
    CombiTimbreEdit elsewhere = edit(0);
    elsewhere.volume = 90;
    // Goes straight to the project file, past the controllers, which therefore still take the
    // timbre for unedited. std::nullopt states that no earlier edit is expected, which is true at
    // this point.
    ProjectCombiEditor::save(elsewhere, std::nullopt, document); // another window, meanwhile
    bool followed = false;
    editor.saveCombiEditor([&followed] { followed = true; });
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("Combi nicht gespeichert: Diese Combi wurde inzwischen geändert. Bitte "
                                             "die gespeicherte Fassung neu laden."));
    EXPECT_EQ(editor.working(), changed);
    EXPECT_TRUE(editor.hasUnsavedCombiEdits());
    // Lets queued events run first, so a follow-up that was merely postponed would be noticed too.
    QApplication::processEvents();
    EXPECT_FALSE(followed);
}

// A refused combi edit, saved or applied to timbres, says so in an English window in English.
TEST_F(CombiEditorTest, AnEnglishStatusLineTellsOfARefusedCombiEditWithoutAGermanWord) {
    // Chosen before the status bar is built, so that the bar starts out in English.
    const test::ChosenLanguage english(AppLanguage::en);
    WorkspaceStatusBar bar(tasks);
    start();
    open(kCombiStage);
    editor.loadCombiEditor(0);
    CombiTimbreValues changed = editor.working();
    changed.pan = 5;
    editor.setWorking(changed);
    CombiTimbreEdit elsewhere = edit(0);
    elsewhere.volume = 90;
    ProjectCombiEditor::save(elsewhere, std::nullopt, document); // another window, meanwhile
    editor.saveCombiEditor([] {});
    ASSERT_TRUE(idle());
    // Read from the bar's label, the text the user sees. Without the English language the same
    // refusal appears in German, as the test before this one expects.
    EXPECT_EQ(bar.statusLine().text(), QStringLiteral("Combi not saved: This Combi has been changed in the "
                                                      "meantime. Please reload the saved version."));
    EXPECT_TRUE(test::germanIn(bar.statusLine().text(), AppLanguage::en).empty());
}

TEST_F(CombiEditorTest, ClicksShiftClicksAndDragsSelectRowsAndASettledClickSwitchesTheEditor) {
    start();
    open(kCombiStage);
    // A mouse click without movement is a press and a release on the same row, which the
    // controller receives as a begin and a finish.
    const auto click = [this](int row, bool shift = false, bool command = false) {
        editor.beginCombiSelection(row, shift, command);
        editor.finishCombiSelection(*details.detail(), row, false);
    };
    click(3);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{3}));
    EXPECT_EQ(editor.selectedTimbreIndex(), 3);
    // Shift selects from the anchor to the clicked row, both included. The anchor is the row of
    // the last plain click, here 3, and the editor stays on it.
    click(7, true);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{3, 4, 5, 6, 7}));
    click(1, true);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{1, 2, 3})) << "the anchor stays 3";
    EXPECT_EQ(editor.selectedTimbreIndex(), 3);
    // The command key toggles the one row: 2 leaves {1, 2, 3} and the others stay selected.
    click(2, false, true);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{1, 3}));

    // The drag goes out to row 9 and back to 6. The selection always runs from the pressed row to
    // the current one, so it shrinks to {5, 6} and keeps nothing of rows 7 to 9.
    editor.beginCombiSelection(5, false, false);
    for (const int target : {9, 6}) {
        editor.dragCombiSelection(target);
    }
    editor.finishCombiSelection(*details.detail(), 5, false);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{5, 6}));
    // Selecting several rows by dragging does not move the editor; it still shows timbre 3 and
    // would otherwise have replaced its values.
    EXPECT_EQ(editor.selectedTimbreIndex(), 3);

    // With a draft, a switch waits behind the question, asked once.
    CombiTimbreValues changed = editor.working();
    changed.volume = 100;
    editor.setWorking(changed);
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);
    // The first click opens the question and parks the switch to 8. The second finds a question
    // open and is dropped, so discarding leads to 8 and not to 9.
    click(8);
    click(9);
    EXPECT_EQ(questions.count(), 1);
    EXPECT_EQ(editor.selectedTimbreIndex(), 3);
    guard.answer(WorkspaceGuard::Answer::discard);
    EXPECT_EQ(editor.selectedTimbreIndex(), 8);
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());
}

// The combi was opened from a file without a source ID. Its table is filled as usual, but the
// editor offers no timbre to edit and the controls that write are off.
TEST_F(CombiEditorTest, ACombiOutsideTheProjectIsShownReadOnly) {
    start();
    open(kCombiStage, loose);
    CombiTimbreTable table(editor, details, library, tasks);
    EXPECT_FALSE(editor.ownsCombi(*details.detail()));
    EXPECT_EQ(editor.editableCombiTimbre(), nullptr);
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());
    // With no editable timbre the save returns without starting a task, which the next check
    // confirms.
    editor.saveCombiEditor({});
    EXPECT_FALSE(tasks.loading());
    ASSERT_EQ(table.rows().size(), 16U);
    EXPECT_TRUE(table.countLabel().isHidden());
    EXPECT_TRUE(table.selectAllButton().isHidden());
    EXPECT_TRUE(table.offButton().isHidden());
    const CombiTimbreRow& row = *table.rows()[0];
    EXPECT_FALSE(row.statusPicker().isEnabled());
    EXPECT_FALSE(row.outputPicker().isEnabled());
    EXPECT_FALSE(row.muteSwitch().isEnabled());
    // Of the row controls checked here this one alone stays enabled.
    EXPECT_TRUE(row.programButton().isEnabled());
}

TEST_F(CombiEditorTest, TheTableShowsEachTimbreAndItsRowsSelectWithTheMouse) {
    start();
    open(kCombiStage);
    CombiTimbreTable table(editor, details, library, tasks);
    table.resize(1400, 480);
    table.show();
    // Real mouse events follow, so the table has to be on screen with its rows laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    ASSERT_EQ(table.rows().size(), 16U);
    const CombiTimbreRow& bth = *table.rows()[3];
    EXPECT_EQ(bth.numberLabel().text(), QStringLiteral("04"));
    EXPECT_EQ(bth.nameLabel().text(), QStringLiteral("Piano"));
    // The fifth entry, BTH, is offered where the timbre was recorded with that status. Timbre 1
    // was recorded as INT and its picker ends after four.
    ASSERT_EQ(bth.statusPicker().count(), 5);
    EXPECT_EQ(bth.statusPicker().itemText(4), QStringLiteral("BTH (Bestand)"));
    EXPECT_EQ(bth.statusPicker().currentText(), QStringLiteral("BTH (Bestand)"));
    EXPECT_EQ(table.rows()[1]->statusPicker().count(), 4);
    EXPECT_EQ(table.rows()[0]->pathLabel().text(), QStringLiteral("IFX1 \u2192 IFX2"));
    EXPECT_EQ(table.rows()[1]->outputPicker().currentText(), QStringLiteral("L/R"));
    EXPECT_EQ(bth.zonesLabel().text(), QStringLiteral("Tasten C-1\u2013G9 \u00B7 Vel 1\u2013127"));
    EXPECT_EQ(bth.placeLabel().text().right(4), QStringLiteral(" 005"));
    EXPECT_EQ(bth.muteSwitch().size(), QSize(CombiSwitch::kWidth, CombiSwitch::kHeight));
    EXPECT_EQ(table.scrollArea().height(), CombiTimbreTable::kTableHeight);
    EXPECT_GE(table.scrollArea().widget()->minimumWidth(), CombiTimbreTable::kContentWidth);
    EXPECT_EQ(table.rows()[2]->selection().accessibleName(), QStringLiteral("Timbre 3 auswählen"));

    const auto area = [&table](int row) -> TimbreRowSelection& { return table.rows()[static_cast<std::size_t>(row)]->selection(); };
    QTest::mouseClick(&area(2), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&area(6), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(table.countLabel().text(), QStringLiteral("5 ausgewählt"));

    // A press on row 5 dragged over row 9 and back to row 6: rows 5–6, and no double click.
    const auto send = [](QWidget& widget, QEvent::Type type, int y, Qt::MouseButtons buttons) {
        // Follows Qt's rules for mouse events: a move names no button of its own and reports the
        // held ones in buttons, while a release names its button but no longer counts it as held.
        QMouseEvent event(type, QPointF(20, y), widget.mapToGlobal(QPointF(20, y)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    // Starts with a double-click press on purpose: the movement after it has to turn the gesture
    // into a drag, or the release would open the program.
    send(area(4), QEvent::MouseButtonDblClick, 20, Qt::LeftButton);
    // Four row heights below row index 4 is index 8, the ninth row; one row height below is index
    // 5. The selection then covers indexes 4 and 5.
    send(area(4), QEvent::MouseMove, 20 + 4 * TimbreRowSelection::kRowPitch, Qt::LeftButton);
    send(area(4), QEvent::MouseMove, 20 + TimbreRowSelection::kRowPitch, Qt::LeftButton);
    send(area(4), QEvent::MouseButtonRelease, 20 + TimbreRowSelection::kRowPitch, Qt::NoButton);
    EXPECT_EQ(editor.selectedCombiTimbres(), (std::set<int>{4, 5}));
    EXPECT_EQ(details.detail()->entry.address, kCombiStage) << "a dragged release is no double click";
    // Positions count from the row's own widget, so -200 lies above row 4. However far out the
    // pointer is, the result stays between 0 and 15, so a drag past the table's edge still has a
    // valid row.
    EXPECT_EQ(area(4).rowAt(-200), 0);
    EXPECT_EQ(area(4).rowAt(2000), 15);

    // A double click as the window system delivers it: press, release, double-click press, release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        send(area(0), type, 20, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    }
    // Row 0 plays program 17/5, so the detail page has to move from the combi to that program.
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading() && details.detail()->entry.address == kCombiPiano; }));
}

TEST_F(CombiEditorTest, RenamingStoresTheNameOrSaysWhyNot) {
    start();
    open(kCombiPiano);
    // Compared after each step to show that a refusal or an unchanged name adds no undo step and
    // that a rename adds exactly one.
    const std::size_t undoBefore = project.undoProjects().size();
    // The first name has 25 characters, one above the limit of 24 for names. The second is short
    // enough but contains the euro sign, which the Kronos character set lacks.
    const std::vector<std::pair<QString, QString>> refused = {
        {QString(25, QLatin1Char('a')), QStringLiteral("Der Wert liegt außerhalb des zulässigen Bereichs. Textgrenzen: "
                                                       "24 Zeichen für Slotnamen, 512 für Kommentare.")},
        {QStringLiteral("Piano \u20AC"),
         QStringLiteral("Der Text enthält Zeichen, die der Kronos-Zeichensatz nicht unterstützt.")}};
    for (const auto& [name, why] : refused) {
        prompts.name = name;
        sound.renameSound(archived.id, kCombiPiano, QStringLiteral("Piano"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(tasks.status(), why) << name.toStdString();
    }
    // Each refused attempt left two entries in the list, so the first two belong to the first
    // question.
    EXPECT_EQ(prompts.asked.mid(0, 2), (QStringList{QStringLiteral("Program umbenennen"), QStringLiteral("Piano")}));
    EXPECT_EQ(project.undoProjects().size(), undoBefore);

    // The surrounding blanks are removed before storing; the project then holds "Stage Piano".
    prompts.name = QStringLiteral("  Stage Piano ");
    sound.renameSound(archived.id, kCombiPiano, QStringLiteral("Piano"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("Klangname gespeichert. Rückgängig mit Strg+Z."));
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
    EXPECT_EQ(ProjectSoundName::name(archived.id, kCombiPiano, &*project.project(), "Piano"), "Stage Piano");

    // The name the project already stores: no text, no undo step; the dialog offered the stored name.
    tasks.setStatus(QStringLiteral("Bereit."));
    prompts.asked.clear();
    sound.renameSound(archived.id, kCombiPiano, QStringLiteral("Piano"));
    ASSERT_TRUE(idle());
    // The caller passed "Piano" again, yet the dialog has to offer the name the project stores.
    // Answering with that name in blanks is the same name once trimmed, so nothing is saved.
    EXPECT_EQ(prompts.asked.value(1), QStringLiteral("Stage Piano"));
    EXPECT_EQ(tasks.status(), QStringLiteral("Bereit."));
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);

    prompts.asked.clear();
    prompts.name.reset();
    sound.renameSound(archived.id, kCombiStage, QStringLiteral("Stage"));
    // The title follows the kind in the address: the same call asked about a Program above.
    EXPECT_EQ(prompts.asked.value(0), QStringLiteral("Combi umbenennen"));
    EXPECT_FALSE(tasks.loading()) << "Abbrechen stores nothing";
}

TEST_F(CombiEditorTest, AProgramChangeOpensForAnOwnedCombiOnlyAndAsksAboutADraftFirst) {
    start();
    open(kCombiStage, loose);
    editor.openProgramChange(*details.detail(), timbre(1), presenter);
    EXPECT_FALSE(presenter.programChangeContext()) << "a combi outside the project";
    open(kCombiStage);
    {
        // Keeps the task runner busy until the block ends. The request made meanwhile is dropped
        // and not queued, so the test asks again once the runner rests.
        const test::PoolHold hold(tasks);
        editor.openProgramChange(*details.detail(), timbre(1), presenter);
        EXPECT_FALSE(presenter.programChangeContext()) << "nothing while work runs";
    }
    ASSERT_TRUE(idle());
    editor.openProgramChange(*details.detail(), timbre(1), presenter);
    std::optional<ProgramChangeContext> context = presenter.programChangeContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->sourceID, archived.id);
    EXPECT_EQ(context->combi, kCombiStage);
    EXPECT_EQ(context->timbre, 1);
    EXPECT_EQ(context->initial, kCombiPiano);
    EXPECT_EQ(context->programs, details.detail()->programs);
    // Closed so that the next context can come only from the next request.
    presenter.close(WorkspaceSheet::programChange);

    // A draft that plays another program: the question first, and after "Speichern" the saved program.
    editor.loadCombiEditor(1);
    CombiTimbreValues draft = editor.working();
    // Differs from the stored program 17/5, so the context opened after saving shows whether it
    // was built from the saved state or from the old one.
    draft.program = kCombiStrings;
    editor.setWorking(draft);
    QSignalSpy asked(&guard, &WorkspaceGuard::unsavedChangesQuestion);
    editor.openProgramChange(*details.detail(), timbre(1), presenter);
    // Comes while the question for timbre 1 is still open, so it neither asks again nor replaces
    // the parked request.
    editor.openProgramChange(*details.detail(), timbre(2), presenter);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(presenter.programChangeContext());
    guard.answer(WorkspaceGuard::Answer::save);
    // After the answer the draft is saved on the runner and the sheet opens afterwards, so both
    // conditions are needed.
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading() && presenter.programChangeContext(); }));
    context = presenter.programChangeContext();
    EXPECT_EQ(context->timbre, 1) << "the first opening stays parked";
    EXPECT_EQ(context->initial, kCombiStrings);
}

TEST_F(CombiEditorTest, AnAppliedProgramChangeIsOneUndoStepAndARefusalLeavesTheStatusAlone) {
    start();
    open(kCombiStage);
    editor.loadCombiEditor(1);
    // The preview is tied to the project as it stands here. The test applies it three times: while
    // the runner is busy, then with success, then against the project that the second attempt
    // changed.
    const ProgramChangePreview preview =
        ProgramChange::prepare(*project.project(), archived.id, kCombiStage, 1, kCombiStrings, {});
    std::vector<std::optional<QString>> answers;
    // Gathers one entry per attempt: std::nullopt for success, a text for a refusal.
    const auto answered = [&answers](std::optional<QString> answer) { answers.push_back(std::move(answer)); };
    {
        const test::PoolHold hold(tasks);
        editor.applyProgramChange(preview, answered);
    }
    ASSERT_TRUE(idle());
    const QString busy = QStringLiteral("Das Projekt wird gerade bearbeitet. Bitte kurz warten.");
    EXPECT_EQ(answers, std::vector<std::optional<QString>>{busy});

    // Taken after the busy attempt, so the difference below belongs to the successful one.
    const std::size_t undoBefore = project.undoProjects().size();
    editor.applyProgramChange(preview, answered);
    ASSERT_TRUE(idle());
    ASSERT_EQ(answers.size(), 2U);
    EXPECT_EQ(answers[1], std::nullopt);
    const QString saved = QStringLiteral(
        "Programwechsel gespeichert. Effekte und Routing gemäß Vorschau übernommen. Rückgängig mit Strg+Z.");
    EXPECT_EQ(tasks.status(), saved);
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
    // Timbre 1 was loaded before the change. The editor must reload it, or its old draft would
    // count as unsaved against the new stored program.
    EXPECT_EQ(editor.working().program, kCombiStrings) << "the editor shows the stored change";
    EXPECT_FALSE(editor.hasUnsavedCombiEdits());

    // The same preview again: the stored project is no longer the one it was made from.
    editor.applyProgramChange(preview, answered);
    ASSERT_TRUE(idle());
    ASSERT_EQ(answers.size(), 3U);
    ASSERT_TRUE(answers[2]);
    // This refusal has another cause than a busy runner, so it must not repeat that text.
    EXPECT_NE(*answers[2], busy);
    EXPECT_EQ(tasks.status(), saved) << "a refusal is shown by the dialog only";
    EXPECT_EQ(project.undoProjects().size(), undoBefore + 1);
}

// Table and panel share one editor controller. Changes made in the panel therefore show in the
// table's row through the draft, before anything is saved.
TEST_F(CombiEditorTest, ThePanelEditsOneTimbresDraftAndItsZoneBarsFollowTheLimits) {
    start();
    // Starts with the combi outside the project, for which the panel hides its controls and
    // explains how to get an editable one.
    open(kCombiStage, loose);
    CombiTimbreTable table(editor, details, library, tasks);
    CombiEditorPanel panel(editor, details, tasks, presenter);
    EXPECT_TRUE(panel.editorArea().isHidden());
    EXPECT_EQ(panel.messageLabel().text(), QStringLiteral("Öffne eine übernommene Combi über Mein Set, um ihre "
                                                          "Timbres im Arbeitsprojekt zu bearbeiten."));
    open(kCombiStage);
    editor.loadCombiEditor(1);
    EXPECT_FALSE(panel.editorArea().isHidden());
    EXPECT_EQ(panel.titleLabel().text(), QStringLiteral("02 · Piano"));
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Gespeichert"));
    EXPECT_EQ(panel.programButton().text(), QStringLiteral("Program wechseln … · U-A 005"));
    EXPECT_EQ(panel.statusPicker().count(), 4);
    EXPECT_EQ(panel.transposeStepper().field().text(), QStringLiteral("+0"));
    EXPECT_FALSE(panel.saveButton().isEnabled());
    EXPECT_FALSE(panel.discardButton().isEnabled());

    // One click lowers the volume from 127 to 126; the draft, the panel's own field and the
    // table's row must all agree afterwards.
    panel.volumeStepper().downButton().click();
    EXPECT_EQ(editor.working().volume, 126);
    EXPECT_EQ(panel.volumeStepper().field().value(), 126);
    EXPECT_EQ(table.rows()[1]->volumeLabel().text(), QStringLiteral("126")) << "the row follows before saving";
    EXPECT_EQ(panel.stateLabel().text(), QStringLiteral("Ungespeicherte Änderungen"));
    EXPECT_TRUE(panel.saveButton().isEnabled());
    EXPECT_FALSE(panel.restoreButton().isEnabled()) << "never saved: nothing to restore";

    CombiZoneControls& zones = panel.zones();
    CombiTimbreValues values = editor.working();
    // 16 stands for the global channel. The picker lists that entry first, so the item at index 16
    // is channel 16, which is stored as 15.
    values.midiChannel = 16;
    editor.setWorking(values);
    EXPECT_EQ(zones.channelPicker().currentText(), QStringLiteral("Global (Gch)"));
    EXPECT_EQ(zones.channelPicker().itemText(16), QStringLiteral("Kanal 16"));
    EXPECT_EQ(zones.keyLow().label().text(), QStringLiteral("Von C-1 · 0"));
    EXPECT_EQ(zones.keyHigh().label().text(), QStringLiteral("Bis G9 · 127"));
    // Keys 0 to 127 are 128 steps, so a bar 256 wide gives each key 2. Velocity starts at 1 and
    // has 127 steps, hence the width of 254 for the same scale.
    EXPECT_EQ(zones.keyBar().rangeRect(256), QRectF(0, 0, 256, CombiZoneRange::kHeight));
    EXPECT_EQ(zones.velocityBar().rangeRect(254), QRectF(0, 0, 254, CombiZoneRange::kHeight));
    EXPECT_TRUE(zones.warning().isHidden());
    zones.velocityLow().downButton().click();
    EXPECT_EQ(editor.working().velocityLow, 1) << "the stepper stops at 1";

    // Low 70 above high 60 is an inverted zone. The draft accepts it and the controls warn, so a
    // user may pass through this state while moving both limits.
    values.keyLow = 70;
    values.keyHigh = 60;
    editor.setWorking(values);
    EXPECT_FALSE(zones.warning().isHidden());
    EXPECT_FALSE(zones.keyBar().rangeRect(256)) << "an inverted zone shows the track alone";
    values.keyLow = 60;
    editor.setWorking(values);
    EXPECT_TRUE(zones.warning().isHidden());
    // Low and high may be equal: a zone of the single key 60 starts at 60 × 2 = 120 and is 2 wide.
    EXPECT_EQ(zones.keyBar().rangeRect(256), QRectF(120, 0, 2, CombiZoneRange::kHeight));
    EXPECT_EQ(zones.keyBar().accessibleName(), QStringLiteral("Bereich von 60 bis 60"));
    EXPECT_TRUE(storedEdits().empty()) << "nothing is stored before saving";
}

} // namespace
} // namespace tessaro::app

namespace tessaro::app {
namespace {

// The window's detail page carries the combi's timbre table and the way to rename it.
class CombiEditorWindowTest : public test::ProjectWindowTest {
protected:
    // A taken-over combi of sixteen timbres, its detail page open; without `readableSettings` the combi
    // keeps the record's zeros, a tempo of 0 among them, which no common settings allow.
    void openTakenOverCombi(bool readableSettings = true) {
        PCGFixture fixture = PCGFixture::minimal();
        fixture.addProgramBank(0).addCombiBank(0);
        fixture.setProgramName(0, 0, "Grand");
        const auto combi = fixture.combiRecord(0, 0);
        if (readableSettings) {
            tessaro::test::SoundRecordFixture::setCommonSettings(combi, {});
        }
        // The last timbre plays program 0:1, which has no name.
        for (int timbre = 0; timbre < 16; ++timbre) {
            // Status 1 is INT. Fifteen timbres play the named program 0:0 and the last one the
            // unnamed 0:1.
            Record::setTimbre(combi, timbre, {.programIndex = timbre == 15 ? 1 : 0, .programBankID = 0, .status = 1});
        }
        fixture.setSlotControl(0, 0, tessaro::test::combiSlotControl(0, 0, 127).bytes());
        fixture.setSlotName(0, 0, "Abendcombi");
        showAndLoad();
        openSource(fixture.write(data.path(), "Abend.PCG"));
        // The combi is reached through the set list slot that names it. Adding that slot to the
        // draft is what takes the combi over into the project and makes its timbres editable.
        window->source().selectSource(0, Qt::NoModifier);
        window->setlists().addSelectedSlot();
        // A failed ASSERT leaves this helper only. Callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that they stop as well and do not go on without a detail.
        ASSERT_TRUE(idle());
        window->soundDetails().openDraftDetail(window->project().currentDraftSetlist()->slots.front());
        ASSERT_TRUE(
            test::waitFor([this] { return window->soundDetails().detail() && !window->tasks().loading(); }));
    }
};

// On a 1280 × 800 window the table is narrower than its columns: a click selects a row where it is, and the
// table and the page stay where the user scrolled them.
TEST_F(CombiEditorWindowTest, ATableScrolledSidewaysStaysWhereItIsWhenARowIsClicked) {
    // Set before the combi opens, so the table is laid out at the narrow width from the start.
    window->resize(1280, 800);
    ASSERT_NO_FATAL_FAILURE(openTakenOverCombi());
    CombiTimbreTable& table = window->combiTable();
    // Gives the layout time to settle; the scroll range read next depends on the final widths.
    QTest::qWait(50);
    QScrollBar& across = *table.scrollArea().horizontalScrollBar();
    ASSERT_GT(across.maximum(), 0) << "the table is wider than the window";
    // Scrolled fully to the right, both values are noted before any click. A move of the table or
    // of the page towards the clicked widget would show up as a difference from them.
    across.setValue(across.maximum());
    QScrollBar& page = *window->detailPage().horizontalScrollBar();
    const int scrolled = across.value();
    const int pageScrolled = page.value();

    for (const int row : {5, 9}) {
        QTest::mouseClick(&table.rows()[static_cast<std::size_t>(row)]->selection(), Qt::LeftButton, {},
                          QPoint(20, 20));
        ASSERT_TRUE(idle());
        // Waits for scrolling that might be triggered late, after the click itself has been
        // handled.
        QTest::qWait(50);
        EXPECT_EQ(window->combiEditor().selectedCombiTimbres(), std::set<int>{row});
        EXPECT_EQ(across.value(), scrolled) << "row " << row;
        EXPECT_EQ(page.value(), pageScrolled) << "row " << row;
    }
    // A picker of a row takes the keyboard where it is, too.
    QComboBox& picker = table.rows()[3]->statusPicker();
    QTest::mouseClick(&picker, Qt::LeftButton);
    QTest::qWait(50);
    // The click opens the list, which is closed again so that the next click reaches the row's
    // button and not the popup.
    picker.hidePopup();
    EXPECT_EQ(across.value(), scrolled) << "a picker";
    EXPECT_EQ(page.value(), pageScrolled) << "a picker";
    QTest::mouseClick(&table.rows()[3]->programButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(across.value(), scrolled) << "a button";
}

// A program without a name is named as the rest of the window names it, in the interface language.
TEST_F(CombiEditorWindowTest, AnUnnamedProgramOfATimbreIsNamedInTheInterfaceLanguage) {
    const test::ChosenLanguage english(AppLanguage::en);
    ASSERT_NO_FATAL_FAILURE(openTakenOverCombi());
    CombiTimbreTable& table = window->combiTable();
    ASSERT_EQ(table.rows().size(), 16U);
    // A name from the file stays as it is in each language; the text for a missing name, checked
    // next, is the one that is translated.
    EXPECT_EQ(table.rows()[0]->nameLabel().text(), QStringLiteral("Grand"));
    EXPECT_EQ(table.rows()[15]->nameLabel().text(), QStringLiteral("Untitled"));
}

// A combi whose record holds a tempo of 0 has no common settings to edit: the page says which setting
// and what it holds, and what does not depend on them stays: its timbres take another program, and only
// taking the program's effects over, which changes those settings, is refused, naming combi and file.
TEST_F(CombiEditorWindowTest, ACombiWithAStoredTempoOfZeroSaysSoAndStillChangesItsPrograms) {
    // Leaves out the common settings, so the stored tempo is 0 and lies below the lower bound of
    // 40.
    ASSERT_NO_FATAL_FAILURE(openTakenOverCombi(false));
    SoundDetailPage& page = window->detailPage();
    EXPECT_EQ(page.stateLabel().text(), QStringLiteral("Klangeinstellungen nicht lesbar"));
    EXPECT_EQ(page.helpLine().text(),
              QStringLiteral("Die Einstellungen dieses Klangs lassen sich nicht lesen: Das gespeicherte Tempo "
                             "0.00 BPM liegt außerhalb von 40.00–300.00 BPM."));

    CombiEditorController& editor = window->combiEditor();
    editor.loadCombiEditor(0);
    // The timbre must stay editable although the common settings cannot be read.
    const DetailTimbre* timbre = editor.editableCombiTimbre();
    ASSERT_NE(timbre, nullptr);
    auto* change = window->combiPanel().findChild<QPushButton*>(QStringLiteral("combiProgramChange"));
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isVisibleTo(&page) && change->isEnabled());

    // The source ID is dereferenced below, which needs a combi that belongs to a source of the
    // project.
    const SoundDetail& detail = *window->soundDetails().detail();
    const PCGObjectAddress other{PCGObjectKind::program, 0, 1};
    // Taking over the effects reaches into the common settings and must fail. The same change with
    // default options leaves them alone and goes through.
    ProgramChangeOptions takeEffects;
    takeEffects.copyEffects = true;
    EXPECT_EQ(tessaro::test::caughtSentence([&] {
                  ProgramChange::prepare(*window->project().project(), *detail.sourceID, detail.entry.address, 0,
                                         other, takeEffects);
              }),
              "Combi I-A 000 in „Abend.PCG“: Das gespeicherte Tempo 0.00 BPM liegt außerhalb von 40.00–300.00 BPM.");
    const ProgramChangePreview preview =
        ProgramChange::prepare(*window->project().project(), *detail.sourceID, detail.entry.address, 0, other, {});
    EXPECT_TRUE(preview.problems.empty());
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // refusal. A plain optional could not tell success from no answer at all.
    std::optional<std::optional<QString>> answer;
    editor.applyProgramChange(preview, [&answer](std::optional<QString> text) { answer = std::move(text); });
    ASSERT_TRUE(idle());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    // One edit for timbre 0 and no second one: the refused attempt left nothing behind.
    ASSERT_EQ(window->project().project()->combiEdits.size(), 1U);
    EXPECT_EQ(window->project().project()->combiEdits.front().program, other);
}

// Follows a user through the assembled window: the combi's table appears on the detail page, a
// click on a mute switch is stored at once, and the rename dialog changes the page's title.
TEST_F(CombiEditorWindowTest, ATakenOverCombiShowsItsTimbresStoresAMuteAndIsRenamed) {
    ASSERT_NO_FATAL_FAILURE(openTakenOverCombi());

    CombiTimbreTable& table = window->combiTable();
    ASSERT_TRUE(table.isVisibleTo(&window->detailPage()));
    ASSERT_EQ(table.rows().size(), 16U);
    EXPECT_EQ(table.rows()[0]->nameLabel().text(), QStringLiteral("Grand"));
    table.rows()[1]->muteSwitch().click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), kMuteSaved);
    // The switch is read again after the save, so it shows the stored state and not merely the
    // click.
    EXPECT_TRUE(table.rows()[1]->muteSwitch().isOn());
    ASSERT_EQ(window->project().project()->combiEdits.size(), 1U);

    QPushButton& rename = window->detailPage().renameButton();
    ASSERT_TRUE(rename.isVisibleTo(&window->detailPage()));
    rename.click();
    QDialog* dialog = nullptr;
    // The dialog may appear some time after the click. The lambda holds the pointer by reference,
    // so it is set for the lines below once the wait succeeds.
    ASSERT_TRUE(test::waitFor([this, &dialog] {
        dialog = window->findChild<QDialog*>(QStringLiteral("soundRenameDialog"));
        return dialog != nullptr && dialog->isVisible();
    }));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("soundNameField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Abendstimmung"));
    dialog->accept();
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), QStringLiteral("Klangname gespeichert. Rückgängig mit Strg+Z."));
    // The page has to take up the new name by itself; the test does not open the combi again.
    EXPECT_EQ(window->detailPage().nameLabel().text(), QStringLiteral("Abendstimmung"));
}

} // namespace
} // namespace tessaro::app
