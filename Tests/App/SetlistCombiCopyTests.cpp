/*
 * Copies a set list together with its combis onto another one and checks the three ways this can
 * end: success with one undo, refusal because the document changed elsewhere, and cancellation.
 * The fixture loads a prepared scene into a window whose prompts agree to each replacement.
 * Copying fills the clipboard at once, while pasting starts a background task, so tests look at
 * the running status first and at project and document after settle().
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/CombiVariantFixture.h"

#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// Confirms every replacement and remembers what it was asked.
class ConfirmingPrompts final : public SetlistPrompts {
public:
    std::vector<SetlistConfirmation> confirmations;

    // Declines any request for a name; the tests here do not rename.
    void askSetlistName(const QString&, std::function<void(std::optional<QString>)> answered) override {
        answered(std::nullopt);
    }
    void confirmSetlistChange(const SetlistConfirmation& confirmation,
                              std::function<void(bool)> answered) override {
        confirmations.push_back(confirmation);
        answered(true);
    }
};

// The window over the combi-variant scene: set list "Live" (three slots of one combi, a program and a
// second combi) and the empty "Ziel".
class SetlistCombiCopyTest : public ::testing::Test {
protected:
    // Declared before the window, so it is built first and destroyed last: the window loads the
    // document that belongs to this scene.
    tessaro::test::CombiVariantScene scene;
    test::WindowControllers window;
    ConfirmingPrompts prompts;

    void SetUp() override {
        ASSERT_TRUE(window.loadProject({"Tessaro", "--project", scene.document.string()}));
        window.setlists.setPrompts(prompts);
    }

    const DraftSetlist& list(std::size_t index) const {
        return window.project.project()->draftSetlists[index];
    }
    // One more turn of the event loop after the runner is idle lets queued deliveries land; a
    // timeout returns false without that turn.
    bool settle() {
        return test::waitFor([this] { return !window.tasks.loading(); }) && (QTest::qWait(1), true);
    }
    // Copies "Live" with own combis and pastes it onto "Ziel"; returns the status shown while it ran.
    QString copyOntoTarget() {
        window.setlists.handleSetlistAction(list(0).id, SetlistMenuAction::copyWithCombis);
        window.setlists.handleSetlistAction(list(1).id, SetlistMenuAction::paste);
        // Read before settle(), because the closing status replaces it.
        const QString running = window.tasks.status();
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(settle());
        return running;
    }
};

TEST_F(SetlistCombiCopyTest, PastingAsksRunsInTheBackgroundAndOneUndoRestoresTheFile) {
    // Copies once by itself so that the clipboard can be examined before a paste; copyOntoTarget()
    // then copies again.
    window.setlists.handleSetlistAction(list(0).id, SetlistMenuAction::copyWithCombis);
    ASSERT_TRUE(window.setlists.setlistClipboard());
    EXPECT_TRUE(window.setlists.setlistClipboard()->ownCombis);
    EXPECT_FALSE(window.setlists.setlistClipboard()->cutting);
    EXPECT_EQ(window.tasks.status(),
              QStringLiteral("Setlist kopiert. Rechtsklick auf den Zielplatz → Einfügen."));

    EXPECT_EQ(copyOntoTarget(), QStringLiteral("Lege eigene Combi-Variante an …"));
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].message, QStringLiteral("Setlist „Ziel“ ersetzen?"));
    EXPECT_EQ(prompts.confirmations[0].informativeText,
              QStringLiteral("Die Kopie erhält eigene Combis. Bass-Programs lassen sich dort einzeln ändern; "
                             "Splitpunkte und Effekte bleiben erhalten. Die ursprüngliche Setlist bleibt "
                             "unverändert."));
    EXPECT_EQ(window.tasks.status(), QStringLiteral("Setlist-Änderung gespeichert. Rückgängig mit Strg+Z."));
    const KronosProject& shown = *window.project.project();
    EXPECT_EQ(ProjectStore::load(scene.document), shown);
    // Two new sources for four combi slots: one per distinct combi, not one per slot. They are
    // appended, so the first stands at the index equal to the old number of sources.
    ASSERT_EQ(shown.sources.size(), scene.project.sources.size() + 2);
    const UUID padVariant = shown.sources[scene.project.sources.size()].id;
    const DraftSetlist& copy = list(1);
    ASSERT_EQ(copy.slots.size(), 5u);
    // The three slots of the same combi share one variant.
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(copy.slots[index].sourceID, padVariant);
    }
    // The program slot needs no variant and keeps pointing at its original source.
    EXPECT_EQ(copy.slots[3].sourceID, scene.bankSource);
    EXPECT_EQ(list(0), scene.live());
    EXPECT_EQ(window.project.selectedDraftSetlist(), copy.id);

    window.project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(settle());
    // A single step has to take back the pasted slots and both added sources.
    EXPECT_EQ(ProjectStore::load(scene.document), scene.project);
    EXPECT_EQ(*window.project.project(), scene.project);
}

TEST_F(SetlistCombiCopyTest, AFailureSaysSoAndChangesNothing) {
    // Another window renamed "Ziel" after this one loaded the project.
    KronosProject elsewhere = scene.project;
    elsewhere.draftSetlists[1].name = "Anders";
    // Writes past the window, which still holds the project with the old name and so pastes from
    // an outdated state.
    tessaro::ProjectRepository::writeSnapshot(elsewhere, scene.document);
    // Taken after the foreign write, so the comparison below shows that the other window's change
    // is still there.
    const Bytes stored = test::stored(scene.document);
    const KronosProject shown = *window.project.project();

    copyOntoTarget();

    EXPECT_EQ(
        window.tasks.status(),
        QStringLiteral("Setlist nicht geändert: Das Arbeitsprojekt wurde inzwischen geändert. Bitte den "
                       "aktuellen Stand laden und die Aktion erneut ausführen."));
    EXPECT_EQ(test::stored(scene.document), stored);
    EXPECT_EQ(*window.project.project(), shown);
    // A failed task must also end the loading state, otherwise the window would stay busy.
    EXPECT_FALSE(window.tasks.loading());
}

TEST_F(SetlistCombiCopyTest, ACancelledCopySaysSoAndChangesNothing) {
    const Bytes stored = test::stored(scene.document);
    window.setlists.handleSetlistAction(list(0).id, SetlistMenuAction::copyWithCombis);
    window.setlists.handleSetlistAction(list(1).id, SetlistMenuAction::paste);
    // Cancels before settle() runs the event loop, so the paste has not yet been reported as
    // finished. Neither the document nor the shown project may then hold part of the copy.
    window.tasks.cancelWorkspaceTasks();
    ASSERT_TRUE(settle());
    EXPECT_EQ(window.tasks.status(),
              QStringLiteral("Setlist nicht geändert: Der Vorgang wurde abgebrochen."));
    EXPECT_EQ(test::stored(scene.document), stored);
    EXPECT_EQ(*window.project.project(), scene.project);
}

} // namespace
} // namespace tessaro::app
