/*
 * Drives making a combi variant end to end: a test opens a slot's sound, asks the editor
 * controller for a variant and waits until the background work has ended. The fixture holds the
 * scene on disk and the window's controllers, so each result can be checked twice, in the stored
 * document and in the project the window shows. The tests cover success, refusal after an outside
 * change, cancelling, unsaved timbre values and a project that cannot be read back. The last one
 * follows the same path through the buttons and labels of the box.
 */
#include "Project/ProjectStore.h"
#include "Tessaro/Controllers/CombiEditorController.h"
#include "Tessaro/Controllers/WindowRefreshes.h"
#include "Tessaro/Views/CombiVariantBox.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/CombiVariantFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro::app {
namespace {

// Compared whole with the status line, so a change of wording in the controller has to be repeated
// here. The test of the unreadable project spells the second sentence out again as a prefix.
const QString kVariantRunning = QStringLiteral("Lege eigene Combi-Variante an …");
const QString kVariantMade = QStringLiteral("Eigene Combi-Variante angelegt.");

// The window's controllers around the combi editor over the combi-variant scene: set list "Live" plays
// combi 7:0 ("Pad") at positions 0–2, program 17:5 at 3 and combi 7:1 at 4, all of the bank source.
class CombiVariantTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Declaration order is construction order here: refreshes is built from clock, library from
    // refreshes, and editor from editors and library. Moving one of them up would hand it a member
    // that is not constructed yet.
    tessaro::test::CombiVariantScene scene;
    DetailEditors editors{details, presenter};
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    CombiEditorController editor{tasks, guard, project, details, editors, source, library, exportWorkflow};

    void SetUp() override {
        // The first hook lets a request for a timbre reach the editor under test; the second one
        // is deliberately empty.
        editors.setEditorHooks({[this](int timbre) { editor.loadCombiEditor(timbre); }, [](bool) {}});
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a loaded project.
        ASSERT_TRUE(loadProject({"Tessaro", "--project", scene.document.string()}));
    }

    // Reads the project the window shows, not the scene's copy, so after a variant is made it
    // returns the slot with its new source. An index past the end throws through at().
    const DraftSlot& liveSlot(std::size_t index) const {
        return project.project()->draftSetlists[0].slots.at(index);
    }
    // Opens the sound slot `index` of "Live" plays and waits for it.
    void openSlot(std::size_t index) {
        // Copied, because the condition below is evaluated again and again while the window's
        // state may change.
        const UUID id = liveSlot(index).id;
        details.openDraftDetail(liveSlot(index));
        ASSERT_TRUE(test::waitFor([this, id] {
            return !tasks.loading() && details.detail() && details.detail()->draftSlotID == id;
        }));
    }
    // After loading ends, the comma expression lets events run for one more millisecond, so that
    // work queued by the ending is handled too. On a timeout the && stops early and the answer is
    // false.
    bool settle() {
        return test::waitFor([this] { return !tasks.loading(); }) && (QTest::qWait(1), true);
    }
    // Waits until the variant is made, its slot shown again playing it and the sentence said last.
    bool variantMade() {
        // Relies on the new source being appended last. Loading having ended is not enough: the
        // shown detail must already carry that source's ID, otherwise a test could still read the
        // detail from before the creation.
        return test::waitFor([this] {
            const std::optional<SoundDetail>& shown = details.detail();
            return !tasks.loading() && tasks.status() == kVariantMade && shown &&
                   shown->sourceID == project.project()->sources.back().id &&
                   project.project()->sources.back().combiVariant;
        });
    }
    // Needs an open detail, so call openSlot first.
    std::optional<CombiVariantControls> shownControls() const {
        return editor.combiVariantControls(*details.detail());
    }
};

TEST_F(CombiVariantTest, OneOfThreeSlotsGetsItsOwnVariantAndIsShownAgainPlayingIt) {
    openSlot(0);
    const std::optional<CombiVariantControls> shared = shownControls();
    ASSERT_TRUE(shared);
    // Positions 0, 1 and 2 play the same combi from the same source, hence three.
    EXPECT_EQ(shared->usage, 3u);
    EXPECT_FALSE(shared->ownVariant);
    EXPECT_EQ(shared->place.setlistName, "Live");
    EXPECT_EQ(shared->place.slot, scene.live().slots[0]);

    // Set up before the creation, so that the first text recorded is the one for the running work.
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    editor.createCombiVariant(*details.detail());
    // Checked before any waiting: the sentence has to be set within the call itself.
    EXPECT_EQ(tasks.status(), kVariantRunning);
    ASSERT_TRUE(variantMade());

    const KronosProject& shown = *project.project();
    // What the window shows must equal what was written, not merely resemble it.
    EXPECT_EQ(ProjectStore::load(scene.document), shown);
    ASSERT_EQ(shown.sources.size(), scene.project.sources.size() + 1);
    const SourceVersion& variant = shown.sources.back();
    ASSERT_TRUE(variant.combiVariant);
    EXPECT_EQ(variant.combiVariant->parentSourceID, scene.bankSource);
    EXPECT_EQ(liveSlot(0).sourceID, variant.id);
    // The other two slots stay on the bank source; only the slot that asked is moved to the
    // variant.
    EXPECT_EQ(liveSlot(1).sourceID, scene.bankSource);
    EXPECT_EQ(liveSlot(2).sourceID, scene.bankSource);

    // The slot is shown afresh, now playing its own variant; the versions of the others are not counted.
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->sourceID, variant.id);
    EXPECT_EQ(details.detail()->draftSlotID, liveSlot(0).id);
    // Showing the slot again must not leave the earlier detail behind as a step to go back to.
    EXPECT_TRUE(details.detailHistory().empty());
    const std::optional<CombiVariantControls> own = shownControls();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->usage, 1u);
    EXPECT_TRUE(own->ownVariant);
    // Said once the work has ended, and again after the detail's own loading texts.
    EXPECT_EQ(test::statusTexts(statuses).front(), kVariantRunning);
    EXPECT_EQ(test::statusTexts(statuses).back(), kVariantMade);

    openSlot(1);
    const std::optional<CombiVariantControls> rest = shownControls();
    ASSERT_TRUE(rest);
    // Three slots shared the combi and one left for its variant, so two remain.
    EXPECT_EQ(rest->usage, 2u);
    EXPECT_FALSE(rest->ownVariant);
}

TEST_F(CombiVariantTest, OnlyACombiOpenedFromTheSlotPlayingItHasAVariantSlot) {
    openSlot(3); // a program
    EXPECT_FALSE(editor.variantSlot(*details.detail()));
    openSlot(0);
    SoundDetail detail = *details.detail();
    EXPECT_TRUE(editor.variantSlot(detail));

    // Each copy breaks just one condition: no slot ID, a source the slot does not play, or a combi
    // index other than the slot's 0.
    SoundDetail unslotted = detail;
    unslotted.draftSlotID.reset();
    SoundDetail otherVersion = detail;
    otherVersion.sourceID = scene.otherSource;
    SoundDetail otherCombi = detail;
    otherCombi.entry.address.index = 1;
    for (const SoundDetail& shown : {unslotted, otherVersion, otherCombi}) {
        EXPECT_FALSE(editor.variantSlot(shown));
        EXPECT_FALSE(editor.combiVariantControls(shown));
    }

    // Asked for such a detail, the creation does nothing at all.
    const Bytes stored = test::stored(scene.document);
    editor.createCombiVariant(otherCombi);
    EXPECT_FALSE(tasks.loading());
    // Still the sentence from opening the slot, which shows that the refused call did not touch
    // the status.
    EXPECT_EQ(tasks.status(), QStringLiteral("Klangdetails aus geprüftem Lesestand geladen."));
    EXPECT_EQ(test::stored(scene.document), stored);
}

TEST_F(CombiVariantTest, ARefusedCreationSaysWhyKeepsTheDetailAndWritesNothing) {
    struct Case {
        const char* name;
        // Applied to the copy that goes to disk only; the window keeps what it has loaded.
        std::function<void(KronosProject&)> elsewhere;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"slot moved to another source",
         [this](KronosProject& changed) { changed.draftSetlists[0].slots[2].sourceID = scene.otherSource; },
         QStringLiteral("Das Projekt wurde inzwischen geändert. Bitte die Combi erneut öffnen.")},
        {"slot removed",
         [](KronosProject& changed) {
             // Erasing index 2 moves the later slots up, so position 2 still exists but holds the
             // former slot 3. The opened slot's ID is what can no longer be found.
             std::vector<DraftSlot>& slots = changed.draftSetlists[0].slots;
             slots.erase(slots.begin() + 2);
         },
         QStringLiteral("Ein benötigter Projekteintrag fehlt.")},
    };
    // The third "Pad", which has no staged samples that would name it.
    openSlot(2);
    const SoundDetail opened = *details.detail();
    const KronosProject loaded = scene.project;
    for (const Case& refused : cases) {
        // Another window changed the project after this one loaded it.
        KronosProject changed = loaded;
        refused.elsewhere(changed);
        scene.store(changed);
        // Taken after the outside change was stored, so the comparison below detects only writes
        // by the creation.
        const Bytes stored = test::stored(scene.document);
        const std::size_t archives = scene.archiveFolders();

        editor.createCombiVariant(opened);
        ASSERT_TRUE(settle()) << refused.name;
        EXPECT_EQ(tasks.status(), QStringLiteral("Combi-Variante nicht angelegt: %1").arg(refused.reason))
            << refused.name;
        EXPECT_EQ(test::stored(scene.document), stored) << refused.name;
        EXPECT_EQ(scene.archiveFolders(), archives) << refused.name;
        ASSERT_TRUE(details.detail()) << refused.name;
        EXPECT_EQ(details.detail()->id(), opened.id()) << refused.name;
    }
}

TEST_F(CombiVariantTest, ACancelledCreationWritesNothing) {
    openSlot(0);
    const Bytes stored = test::stored(scene.document);
    const std::size_t archives = scene.archiveFolders();
    editor.createCombiVariant(*details.detail());
    // No events are handled between start and cancel, so the window cannot have taken over a
    // finished result.
    tasks.cancelWorkspaceTasks();
    ASSERT_TRUE(settle());
    EXPECT_EQ(tasks.status(), QStringLiteral("Combi-Variante nicht angelegt: Der Vorgang wurde abgebrochen."));
    EXPECT_EQ(test::stored(scene.document), stored);
    EXPECT_EQ(scene.archiveFolders(), archives);
    EXPECT_EQ(*project.project(), scene.project);
}

TEST_F(CombiVariantTest, UnsavedTimbreValuesAreSavedOrDiscardedBeforeTheVariantIsMade) {
    openSlot(0);
    editor.loadCombiEditor(0);
    CombiTimbreValues draft = editor.working();
    // Makes the working values differ from the saved ones, which is what raises the question
    // below.
    draft.volume = 33;
    editor.setWorking(draft);
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);
    const Bytes stored = test::stored(scene.document);

    editor.createCombiVariant(*details.detail());
    EXPECT_EQ(questions.size(), 1);
    // The creation waits in the guard as the pending action: no task has started and the file is
    // untouched until an answer comes.
    EXPECT_TRUE(guard.hasPendingAction());
    EXPECT_FALSE(tasks.loading());
    EXPECT_EQ(test::stored(scene.document), stored);

    // Answering lets the waiting creation go on, so the test does not call it a second time.
    guard.answer(WorkspaceGuard::Answer::discard);
    ASSERT_TRUE(variantMade());
    EXPECT_TRUE(project.project()->sources.back().combiVariant);
}

TEST_F(CombiVariantTest, AVariantWhoseProjectCannotBeReadBackCountsAsMadeAndKeepsTheDetail) {
    openSlot(0);
    const SoundDetail opened = *details.detail();
    const Bytes stored = test::stored(scene.document);
    editor.createCombiVariant(opened);
    // Without handling events the window cannot read the project back before the file turns unreadable.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Watches the file itself, as the write happens on another thread. The deadline of 30 seconds
    // keeps a missing write from hanging the test, and the assertion after the loop reports it.
    while (test::stored(scene.document) == stored && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(test::stored(scene.document), stored);
    // A lone brace is not a complete document, so loading fails. The temporary stream closes at
    // the end of the statement, before events are handled again.
    std::ofstream(scene.document, std::ios::trunc) << "{";
    ASSERT_TRUE(settle());

    // Only the beginning is compared, since the loading error's own text follows it.
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("Eigene Combi-Variante angelegt. Aktueller Projektstand "
                                                         "nicht geladen: ")))
        << tasks.status().toStdString();
    ASSERT_TRUE(details.detail());
    EXPECT_EQ(details.detail()->id(), opened.id());
    // The variant is on disk, but the window goes on showing the project from before it.
    EXPECT_EQ(*project.project(), scene.project);
}

TEST_F(CombiVariantTest, TheBoxShowsTheSharedCombiItsPlaceAndUsageAndRestsWhileBusy) {
    QWidget page;
    // Owned by the page, which is a local and so goes before the fixture's controllers the box
    // refers to.
    auto* box = new CombiVariantBox(editor, details, tasks, &page);
    page.show();
    // No detail is open yet, so there is no slot a variant could be made for.
    EXPECT_TRUE(box->isHidden());

    openSlot(3); // a program
    EXPECT_TRUE(box->isHidden());
    openSlot(0);
    ASSERT_FALSE(box->isHidden());
    EXPECT_EQ(box->titleLabel().text(), QStringLiteral("Gemeinsame Combi"));
    EXPECT_EQ(box->placeLabel().text(), QStringLiteral("Live \u00B7 Pad"));
    EXPECT_EQ(box->usageLabel().text(),
              QStringLiteral("3 Slots verwenden diese Fassung. Eine neue Variante übernimmt die gespeicherten "
                             "Timbre-Werte und wird nur diesem Slot zugeordnet."));
    EXPECT_EQ(box->createButton().text(), QStringLiteral("Eigene Variante für diesen Slot"));
    EXPECT_TRUE(box->createButton().isEnabled());

    box->createButton().click();
    // Disabled as soon as the click returns, so a second click cannot start another creation
    // meanwhile.
    EXPECT_FALSE(box->createButton().isEnabled());
    ASSERT_TRUE(variantMade());
    EXPECT_EQ(box->titleLabel().text(), QStringLiteral("Eigene Combi-Variante"));
    // With a usage of 1 the sentence changes to the singular.
    EXPECT_TRUE(box->usageLabel().text().startsWith(QStringLiteral("1 Slot verwendet diese Fassung.")));
    EXPECT_EQ(box->createButton().text(), QStringLiteral("Weitere Variante für diesen Slot"));
    EXPECT_TRUE(box->createButton().isEnabled());
}

} // namespace
} // namespace tessaro::app
