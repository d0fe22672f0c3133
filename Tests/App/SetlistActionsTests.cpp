/*
 * Drives the set-list menu actions and the set-list settings editor through a window's
 * controllers, then checks the project in memory, the stored document and the status text. The
 * base fixture writes a ten-list project, loads it and installs prompts that reply from preset
 * fields, so a test has to set the reply before it starts the action. Actions go out by set-list
 * id and may finish later, which is why results are read after the task runner has come to rest.
 * The settings tests work on an editor that keeps a buffer apart from the stored settings; a
 * derived fixture adds a source file for it to read from.
 */
#include "Document/DraftSetlistName.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Editors/SetlistSettingsEditor.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
using tessaro::test::PCGFixture;

// Answers the set-list questions as the test tells it and remembers what was asked.
class ScriptedPrompts final : public SetlistPrompts {
public:
    // Reply to the next name question. An empty optional means the user cancelled, which is not
    // the same as an empty name.
    std::optional<QString> name;
    // Stays in force until a test changes it, so one assignment covers all later questions.
    bool confirm = true;
    QStringList askedNames;
    std::vector<SetlistConfirmation> confirmations;

    // Replies before returning, so the rest of the rename starts inside this call and no extra
    // wait for a dialog is needed.
    void askSetlistName(const QString& currentName,
                        std::function<void(std::optional<QString>)> answered) override {
        askedNames << currentName;
        answered(name);
    }
    void confirmSetlistChange(const SetlistConfirmation& confirmation,
                              std::function<void(bool)> answered) override {
        confirmations.push_back(confirmation);
        answered(confirm);
    }
};

// Settings that differ from the neutral ones in every field.
PCGSetlistSettings colourful() {
    PCGSetlistSettings settings;
    settings.bypass = true;
    settings.inputTrim = 42;
    // One entry per band in half-decibel steps: -36 reads as -18.0 dB and 3 as +1.5 dB. No two
    // entries are equal, so bands stored in the wrong order would fail a comparison.
    settings.bandHalfDB = {-36, -3, 0, 3, 6, 9, 12, 24, 36};
    settings.controlAssignFromSlot = true;
    settings.slotStyle = 2;
    return settings;
}

// The window's controllers over a working project of ten set lists "L0" … "L9" (set list n holds n
// slots), the first with own settings.
class SetlistActionsTest : public ::testing::Test {
protected:
    // Has to stay the first member: the editor and the signal spy below are built from its parts,
    // and members are constructed in declaration order and destroyed in reverse.
    test::WindowControllers window;
    // Built before SetUp loads the project, so it has to follow the loaded project and the
    // selected set list by itself; the tests find the first list's settings in it without loading
    // them.
    SetlistSettingsEditor editor{window.tasks, window.guard, window.project, window.source,
                                 window.exportWorkflow};
    ScriptedPrompts prompts;
    QSignalSpy statuses{&window.tasks, &TaskRunner::statusChanged};
    // The stored project. Tests load it again or compare its bytes to tell a change on disk from
    // one that exists just in memory.
    fs::path document;

    void SetUp() override {
        KronosProject stored =
            Fixture::withSetlists({"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"});
        // Gives each list as many slots as its index: list 0 stays empty, list 3 gets three slots
        // with the prefix "S3-". The differing counts show whose content a list holds even after
        // its name has changed.
        for (std::size_t index = 0; index < stored.draftSetlists.size(); ++index) {
            for (const DraftSlot& slot :
                 Fixture::numberedSlots(stored, "S" + std::to_string(index) + "-", static_cast<int>(index))) {
                stored.draftSetlists[index].slots.push_back(slot);
            }
        }
        stored.draftSetlists[0].settings = colourful();
        const fs::path where = window.folder / "Projekt";
        fs::create_directories(where);
        document = Fixture::writeDocument(stored, where);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to
        // dereference a project that was not loaded.
        ASSERT_TRUE(window.loadProject({"Tessaro", "--project", document.string()}));
        window.setlists.setPrompts(prompts);
        statuses.clear();
    }

    // Looks the project up on each call instead of keeping a reference. A test that needs a list
    // as it was before an action has to copy it first.
    const std::vector<DraftSetlist>& lists() const { return window.project.project()->draftSetlists; }
    const DraftSetlist& list(std::size_t index) const { return lists()[index]; }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const DraftSetlist& setlist : lists()) {
            shown.push_back(setlist.name);
        }
        return shown;
    }
    // Waits for the task runner to become idle, then runs the event loop for another millisecond
    // so that queued deliveries can land. The comma expression yields true after that wait; if
    // waitFor fails, the && skips it and the result is false.
    bool settle() {
        return test::waitFor([this] { return !window.tasks.loading(); }) && (QTest::qWait(1), true);
    }
    // Turns the position into an id before the action runs, because positions shift when lists
    // move. A failed assertion in here leaves this helper but not the calling test.
    void act(std::size_t index, SetlistMenuAction action) {
        window.setlists.handleSetlistAction(list(index).id, action);
        ASSERT_TRUE(settle());
    }
    QString lastStatus() const { return window.tasks.status(); }
};

// Covers both directions, since taking a list out shifts the ones behind it. Cutting 3 and pasting
// on 7 moves L4 to L7 up to places 3 to 6 and puts L3 at 7; cutting 7 and pasting on 3 pushes L3
// to L6 one place down. The target list is not replaced in either case.
TEST_F(SetlistActionsTest, PastingACutSetlistMovesItToTheTargetsNumberAndUsesTheClipboardUp) {
    struct Case {
        std::size_t cut;
        std::size_t target;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {3, 7, {"L0", "L1", "L2", "L4", "L5", "L6", "L7", "L3", "L8", "L9"}},
        {7, 3, {"L0", "L1", "L2", "L7", "L3", "L4", "L5", "L6", "L8", "L9"}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.cut);
        const std::vector<std::string> before = names();
        // A copy by value, because the paste changes which list stands at this index.
        const DraftSetlist cut = list(example.cut);
        act(example.cut, SetlistMenuAction::cut);
        EXPECT_EQ(lastStatus(),
                  QStringLiteral(
                      "Setlist ausgeschnitten. Rechtsklick auf den Zielplatz → Einfügen verschiebt sie."));
        EXPECT_TRUE(window.setlists.canPasteSetlist());

        act(example.target, SetlistMenuAction::paste);

        EXPECT_EQ(names(), example.order);
        // Compares the whole list, so its content has to travel along with its name.
        EXPECT_EQ(list(example.target), cut);
        EXPECT_EQ(lastStatus(), QStringLiteral("Setlist-Änderung gespeichert. Rückgängig mit Strg+Z."));
        // A cut can be pasted once: the clipboard is empty afterwards, whereas a copy stays
        // available.
        EXPECT_FALSE(window.setlists.setlistClipboard());
        EXPECT_FALSE(window.setlists.canPasteSetlist());
        EXPECT_EQ(window.project.selectedDraftSetlist(), cut.id);
        EXPECT_TRUE(prompts.confirmations.empty()); // a cut is pasted without asking
        EXPECT_EQ(ProjectStore::load(document), *window.project.project());
        // Undo brings the order back.
        window.project.restoreHistory(HistoryStep::undo);
        // The second case relies on this undo too, as its expected order starts again from L0 to
        // L9.
        ASSERT_TRUE(settle());
        EXPECT_EQ(names(), before);
    }
}

TEST_F(SetlistActionsTest, PastingACopyAsksAndRefusesACopyWhoseSetlistChangedSince) {
    const DraftSetlist copied = list(2);
    // Kept to show later that a replacement takes over the content of the copy but leaves the
    // target its own id.
    const UUID target = list(5).id;
    act(2, SetlistMenuAction::copy);
    EXPECT_EQ(lastStatus(), QStringLiteral("Setlist kopiert. Rechtsklick auf den Zielplatz → Einfügen."));

    // Declining comes first. The paste after it works without a new copy, which shows that a
    // cancelled question leaves the clipboard filled.
    prompts.confirm = false;
    act(5, SetlistMenuAction::paste);
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].message, QStringLiteral("Setlist „L5“ ersetzen?"));
    EXPECT_EQ(prompts.confirmations[0].informativeText,
              QStringLiteral(
                  "Eine Kopie von „L2“ wird an diesem Platz eingefügt, einschließlich Kacheln und "
                  "Setlist-Einstellungen. Programs und Combis bleiben erhalten. Rückgängig ist möglich."));
    EXPECT_EQ(prompts.confirmations[0].kind, SetlistConfirmation::Kind::replace);
    EXPECT_EQ(list(5).name, "L5"); // "Abbrechen" changes nothing

    prompts.confirm = true;
    act(5, SetlistMenuAction::paste);
    // The place keeps its identity while name and slots come from the copy: the five slots of L5
    // give way to the two of L2.
    EXPECT_EQ(list(5).id, target);
    EXPECT_EQ(list(5).name, "L2");
    EXPECT_EQ(list(5).slots.size(), copied.slots.size());
    EXPECT_EQ(window.project.selectedDraftSetlist(), target);
    EXPECT_TRUE(window.setlists.canPasteSetlist()); // a copy can be pasted again

    // Two questions have been asked by now, one declined and one confirmed. The number has to stay
    // at two for the rest of the test.
    const std::size_t asked = prompts.confirmations.size();
    act(2, SetlistMenuAction::paste); // onto the copied set list itself: nothing
    EXPECT_EQ(prompts.confirmations.size(), asked);

    prompts.name = QStringLiteral("Neu");
    // Renaming the copied list makes the clipboard out of date. The next paste is refused before
    // any question appears, so the user is not asked to confirm something that cannot be done.
    act(2, SetlistMenuAction::rename);
    EXPECT_EQ(list(2).name, "Neu");
    act(6, SetlistMenuAction::paste);
    EXPECT_EQ(
        lastStatus(),
        QStringLiteral("Die kopierte Setlist wurde geändert. Bitte erneut kopieren oder ausschneiden."));
    EXPECT_EQ(prompts.confirmations.size(), asked);
    EXPECT_EQ(list(6).name, "L6");
}

// Tries a name made of blanks, one of 25 letters and one with a snowman character. Each has to
// leave the name and the bytes of the document as they were.
TEST_F(SetlistActionsTest, RenameTrimsTheNameAndRefusesOneTheInstrumentCannotStore) {
    // Runs the same name check directly and returns its error text, or an empty string if the name
    // passes. The expected status is built from it, so the wording of the reasons is not repeated
    // here.
    const auto sentence = [](const std::string& name) {
        try {
            DraftSetlistName::checked(name);
        } catch (...) {
            return QString::fromStdString(errorDescription(std::current_exception()));
        }
        return QString();
    };
    for (const std::string& refused :
         {std::string("   "), std::string(25, 'A'), std::string("Schnee \u2603")}) {
        SCOPED_TRACE(refused);
        const Bytes before = test::stored(document);
        prompts.name = QString::fromStdString(refused);
        act(1, SetlistMenuAction::rename);
        // Without this an accepted name would give an empty reason, and the comparison below would
        // no longer prove a refusal.
        ASSERT_FALSE(sentence(refused).isEmpty());
        EXPECT_EQ(lastStatus(), QStringLiteral("Setlist nicht geändert: ") + sentence(refused));
        EXPECT_EQ(list(1).name, "L1");
        EXPECT_EQ(test::stored(document), before);
    }
    prompts.name = QStringLiteral(" Live ");
    act(1, SetlistMenuAction::rename);
    // The question offers the current name. It is still L1 here, as the three refused names left
    // no trace.
    EXPECT_EQ(prompts.askedNames.back(), QStringLiteral("L1"));
    EXPECT_EQ(list(1).name, "Live");
    EXPECT_EQ(window.project.selectedDraftSetlist(), list(1).id);
    EXPECT_EQ(window.project.draftSetlistName(), QStringLiteral("Live"));

    prompts.name.reset(); // "Abbrechen"
    act(1, SetlistMenuAction::rename);
    EXPECT_EQ(list(1).name, "Live");
}

// Clearing keeps the list's id and place, so the project still has ten lists afterwards; the slots
// go and the name becomes the initial one. Declining first shows that the four slots survive until
// the user agrees.
TEST_F(SetlistActionsTest, ClearingAsksAndEmptiesTheSetlistInPlace) {
    const UUID id = list(4).id;
    prompts.confirm = false;
    act(4, SetlistMenuAction::clear);
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].message, QStringLiteral("Setlist „L4“ löschen?"));
    EXPECT_EQ(prompts.confirmations[0].kind, SetlistConfirmation::Kind::clear);
    EXPECT_EQ(list(4).slots.size(), 4u);

    prompts.confirm = true;
    act(4, SetlistMenuAction::clear);
    EXPECT_EQ(list(4).id, id);
    EXPECT_TRUE(list(4).slots.empty());
    EXPECT_EQ(list(4).name, DraftSetlistName::initName);
    EXPECT_EQ(lists().size(), 10u);
}

// The row counts gaps between lists in the order before the move. For the list at index 5, row 5
// is the gap above it and row 6 the gap below it, so both leave it where it is.
TEST_F(SetlistActionsTest, ADropRightAboveItselfCommitsNothingAndRecordsNoUndoStep) {
    // Baseline for the undo history: the two drops without effect must leave it alone, and the
    // real move at the end adds exactly one step.
    const std::size_t undo = window.project.undoProjects().size();
    const std::vector<std::string> before = names();
    for (const int row : {5, 6}) { // above itself and below itself
        window.setlists.moveDraftSetlist(list(5).id, row);
        ASSERT_TRUE(settle());
        EXPECT_EQ(names(), before);
        // A drop without effect still reports the normal success text, so the status cannot be
        // used to tell whether something was committed.
        EXPECT_EQ(lastStatus(), QStringLiteral("Setlist-Änderung gespeichert. Rückgängig mit Strg+Z."));
        EXPECT_EQ(window.project.undoProjects().size(), undo);
    }
    window.setlists.moveDraftSetlist(list(9).id, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(names().front(), "L9");
    // The moved list is selected at its new place, index 0.
    EXPECT_EQ(window.project.selectedDraftSetlist(), list(0).id);
    EXPECT_EQ(window.project.undoProjects().size(), undo + 1);
}

TEST_F(SetlistActionsTest, UnsavedSetlistSettingsParkAnActionBehindTheQuestion) {
    QSignalSpy questions(&window.guard, &WorkspaceGuard::unsavedChangesQuestion);
    // Changes band 0 of the first list from -36 to 4 in the editor's buffer, which is what makes
    // the guard ask.
    editor.setBand(0, 4);
    ASSERT_TRUE(editor.hasUnsavedSetlistSettings());
    act(3, SetlistMenuAction::cut);
    // The task runner is idle although the cut has not run: the action waits for the answer, and
    // the clipboard stays empty until then.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(window.setlists.setlistClipboard());

    // "Speichern" stores the settings first, then runs the parked cut.
    window.guard.answer(WorkspaceGuard::Answer::save);
    ASSERT_TRUE(settle());
    // An idle task runner does not prove that the parked cut has run, so the test waits for the
    // clipboard itself.
    ASSERT_TRUE(test::waitFor([this] { return window.setlists.setlistClipboard().has_value(); }));
    EXPECT_EQ(list(0).settings->bandHalfDB[0], 4);
    EXPECT_FALSE(editor.hasUnsavedSetlistSettings());
}

TEST_F(SetlistActionsTest, OwnSettingsStartNeutralAreSavedAndGiveWayToTheBasisAgain) {
    // The second list has no stored settings, so the editor begins with those of the export base.
    window.project.selectDraftSetlist(list(1).id);
    EXPECT_FALSE(editor.eqUsesOwnSettings());
    EXPECT_FALSE(editor.hasUnsavedSetlistSettings());

    editor.startOwnSettings();
    // Neutral values count as unsaved because the list has no settings stored at all, and having
    // none differs from having neutral ones.
    EXPECT_TRUE(editor.hasUnsavedSetlistSettings()); // started, never stored
    editor.loadEQEditor();                           // "Entwurf verwerfen"
    EXPECT_FALSE(editor.eqUsesOwnSettings());

    editor.startOwnSettings();
    // The argument chooses what is stored: false writes the buffer as the list's own settings,
    // true removes them so that the export base applies again.
    editor.saveEQEditor(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(), QStringLiteral("Setlist-EQ und Anzeigeeinstellungen gespeichert."));
    // Neutral means no bypass, an input trim of 99, nine bands at 0, no control assignment from
    // the slot and slot style 0.
    const PCGSetlistSettings neutral{false, 99, std::vector<std::int64_t>(9, 0), false, 0};
    EXPECT_EQ(list(1).settings, neutral);
    EXPECT_EQ(ProjectStore::load(document).draftSetlists[1].settings, neutral);
    EXPECT_TRUE(editor.eqUsesOwnSettings());
    EXPECT_FALSE(editor.hasUnsavedSetlistSettings());

    editor.setBand(2, 2.5);
    // The slider value 2.5 is rounded to the whole step 3, that is +1.5 dB.
    EXPECT_EQ(editor.eqWorkingSettings().bandHalfDB[2], 3);
    EXPECT_TRUE(editor.hasUnsavedSetlistSettings());
    // Unsaved changes are found by comparing the buffer with the stored settings, so going back to
    // the old value clears the mark without a save.
    editor.setBand(2, 0); // changed back: stored again
    EXPECT_FALSE(editor.hasUnsavedSetlistSettings());

    editor.saveEQEditor(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(), QStringLiteral("Setlist verwendet wieder die Einstellungen der Exportbasis."));
    // The list ends up with no settings at all, not with a neutral set, which would override the
    // export base.
    EXPECT_FALSE(list(1).settings);
    EXPECT_FALSE(editor.eqUsesOwnSettings());
}

// Text is half the step with one decimal and a sign, zero included: 3 gives "+1.5". Rounding has
// to be symmetric, as adding a half and rounding down would turn -2.5 into -2 instead of -3. The
// value 99 is held at the upper end, 36.
TEST_F(SetlistActionsTest, BandValuesShowInDecibelsAndSlidersRoundHalvesAwayFromZero) {
    EXPECT_EQ(SetlistSettingsEditor::decibelText(3), QStringLiteral("+1.5"));
    EXPECT_EQ(SetlistSettingsEditor::decibelText(-36), QStringLiteral("-18.0"));
    EXPECT_EQ(SetlistSettingsEditor::decibelText(0), QStringLiteral("+0.0"));
    EXPECT_EQ(SetlistSettingsEditor::bandStep(2.5), 3);
    EXPECT_EQ(SetlistSettingsEditor::bandStep(-2.5), -3);
    EXPECT_EQ(SetlistSettingsEditor::bandStep(99), 36);
    QStringList labels;
    for (const int hertz : PCGSetlistSettings::frequencies) {
        labels << SetlistSettingsEditor::frequencyLabel(hertz);
    }
    EXPECT_EQ(labels.join(QLatin1Char(' ')), QStringLiteral("63 125 250 500 1k 2k 4k 8k 16k"));
}

// A save names the settings it believes to be stored and is refused if the document holds others.
// The editor still expects an input trim of 42 when the document already says 7.
TEST_F(SetlistActionsTest, ASaveAfterTheStoredSettingsChangedElsewhereIsRefused) {
    ASSERT_EQ(editor.eqPreviousSettings(), colourful());
    PCGSetlistSettings elsewhere = colourful();
    elsewhere.inputTrim = 7;
    // Writes to the document without telling the window. This save succeeds because the settings
    // it expects, the third argument, are still the stored ones.
    ProjectSetlistSettingsEditor::save(elsewhere, list(0).id, colourful(), document);

    editor.setInputTrim(12);
    editor.saveEQEditor(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Setlist nicht gespeichert: Die Setlist-Einstellungen wurden inzwischen "
                             "geändert. Bitte neu laden."));
    // The refused value 12 stays in the buffer as unsaved, so the user's work is not lost, and the
    // document keeps the 7 from elsewhere.
    EXPECT_EQ(editor.eqWorkingSettings().inputTrim, 12);
    EXPECT_TRUE(editor.hasUnsavedSetlistSettings());
    EXPECT_EQ(ProjectStore::load(document).draftSetlists[0].settings, elsewhere);
}

// The result is the start number plus the list's index, offered within 0 to 127. So 120 with index
// 7 gives 127, while index 8 would give 128 and yields nothing; -2 with index 2 gives 0, and index
// 1 would give -1. Empty text, a word, a leading blank and a number too large to parse yield
// nothing either.
TEST_F(SetlistActionsTest, ExportBaseSetlistIsOfferedOnlyWithinTheInstrumentsSetlists) {
    KronosProject project = *window.project.project();
    SourceVersion base = project.sources[0];
    base.pcgLocationHint = (window.folder / "Basis.PCG").string();
    project.sources[0] = base;
    ProjectRepository::replace(project, document, *window.project.project());
    // The window takes over the project as just stored, so that the base source is known to it
    // before being chosen as the placement target.
    window.project.adoptReloadedProject(ProjectStore::load(document));
    window.exportWorkflow.setPlacementTarget(base.id);

    struct Case {
        const char* start;
        std::size_t list;
        std::optional<int> setlist;
    };
    for (const Case& example : std::vector<Case>{{"120", 7, 127},
                                                 {"120", 8, std::nullopt},
                                                 {"+3", 2, 5},
                                                 {"-2", 2, 0},
                                                 {"-2", 1, std::nullopt},
                                                 {"", 0, std::nullopt},
                                                 {"drei", 0, std::nullopt},
                                                 {" 3", 0, std::nullopt},
                                                 {"99999999999999999999", 0, std::nullopt}}) {
        SCOPED_TRACE(example.start);
        window.exportWorkflow.setText(ExportText::startSetlist, QString::fromUtf8(example.start));
        window.project.selectDraftSetlist(list(example.list).id);
        EXPECT_EQ(editor.exportBaseSetlist(), example.setlist);
    }
}

// Reading from a PCG whose set list 5 carries own settings.
class SetlistSettingsReadTest : public SetlistActionsTest {
protected:
    fs::path pcg;
    SourceVersion version;

    void SetUp() override {
        // Has to run first: the code below needs the window's folder and the loaded project.
        SetlistActionsTest::SetUp();
        const Bytes tail = colourful().applying(Bytes(PCGSetlistSettings::kTailBytes, 0));
        std::array<std::uint8_t, 16> bytes{};
        // Copies without a bounds check, so the tail must not be longer than the 16 bytes of the
        // array.
        std::copy(tail.begin(), tail.end(), bytes.begin());
        pcg = PCGFixture::minimal().setSetlistTail(5, bytes).write(window.folder.path(), "Quelle.PCG");
        version = Fixture::pcgSource(pcg);
        // Calculated after the file has been written, so it describes exactly this content.
        // Rewriting the file later makes the fingerprint out of date.
        version.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
        // A list without own settings: whatever own settings the editor shows afterwards must come
        // from the read.
        window.project.selectDraftSetlist(list(1).id);
    }
};

TEST_F(SetlistSettingsReadTest, ReadsTheSettingsIntoTheBufferWithoutStoringThem) {
    const Bytes before = test::stored(document);
    editor.readEQSettings(pcg, version, 5);
    // Already true before the event loop has run; the values themselves arrive while settle()
    // waits.
    EXPECT_TRUE(editor.reading());
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(), QStringLiteral("Einstellungen eingelesen. Zum Übernehmen bitte speichern."));
    EXPECT_EQ(editor.eqWorkingSettings(), colourful());
    EXPECT_TRUE(editor.eqUsesOwnSettings());
    EXPECT_TRUE(editor.hasUnsavedSetlistSettings());
    EXPECT_FALSE(editor.reading());
    EXPECT_EQ(test::stored(document), before);
}

TEST_F(SetlistSettingsReadTest, AChangedSourceIsNotRead) {
    // Replaces the file under the same path while version keeps the old fingerprint, so the read
    // has to notice the difference and leave the buffer alone.
    PCGFixture::minimal().setSetlistName(0, "Anders").write(window.folder.path(), "Quelle.PCG");
    editor.readEQSettings(pcg, version, 5);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(),
              QStringLiteral("Setlist-Einstellungen nicht gelesen: Die Quelle hat sich seit dem "
                             "Öffnen geändert. Bitte PCG erneut öffnen."));
    EXPECT_FALSE(editor.eqUsesOwnSettings());
}

TEST_F(SetlistSettingsReadTest, AReadForAnotherSetlistIsDropped) {
    // The read's outcome comes back through the event loop, so the set list changes before it lands.
    editor.readEQSettings(pcg, version, 5);
    // The new list has no own settings either, so any that show up below would have come from the
    // dropped read.
    window.project.selectDraftSetlist(list(2).id);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastStatus(), QStringLiteral("Lesen der Setlist-Einstellungen abgebrochen."));
    EXPECT_FALSE(editor.eqUsesOwnSettings());
    EXPECT_FALSE(editor.hasUnsavedSetlistSettings());
}

// Restoring the export controls means the whole project was replaced: the EQ editor reads the current set
// list again, and keeps only values the user has not saved.
TEST_F(SetlistActionsTest, RestoringTheExportControlsReloadsTheEQEditor) {
    QSignalSpy reloads(&editor, &SetlistSettingsEditor::settingsChanged);
    window.exportWorkflow.restoreExportControls();
    // At least one signal is required; the exact number is left open because the editor may report
    // several changes during one restore.
    EXPECT_GE(reloads.count(), 1);
    EXPECT_EQ(editor.eqWorkingSettings(), colourful());

    editor.setInputTrim(7);
    ASSERT_TRUE(editor.hasUnsavedSetlistSettings());
    window.exportWorkflow.restoreExportControls();
    // The unsaved 7 survives the reload, where a buffer without changes would have gone back to
    // the stored 42.
    EXPECT_EQ(editor.eqWorkingSettings().inputTrim, 7);
}

} // namespace
} // namespace tessaro::app
