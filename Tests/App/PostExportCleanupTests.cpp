/*
 * Tests the clean-up offered after an export: which questions are asked, what an answer moves to
 * the trash and what it leaves alone. The fixture opens a project from the application's folder
 * and keeps each question with its answer callback, so a test can change things between question
 * and answer. Choosing to remove the copies leads to a second, confirming question, and only its
 * answer moves the folder and ends the session. Until then the offered project, the window's
 * project and the stored document must agree.
 */
#include "Project/ProjectRepository.h"
#include "Tessaro/Export/PostExportCleanup.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

const QString kCachesCleared = QStringLiteral("Caches geleert. Dein Arbeitsprojekt bleibt erhalten.");
const QString kSessionEnded =
    QStringLiteral("Sitzung beendet. Projektkopien liegen im Papierkorb; dein Export bleibt erhalten.");
const QString kOffer = QStringLiteral("Export erfolgreich");
const QString kConfirmation = QStringLiteral("Projektkopien entfernen?");

// The window's controllers over a data folder whose "Tessaro" folder is the application's own, a trash
// in a data home of the test's own, an export folder and a scripted prompter that keeps every question
// and its answer for the test to give.
class PostExportCleanupTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // The callback can be called late, and more than once, which the tests use to give several
    // answers to one question. std::nullopt stands for a question closed without a button.
    struct Asked {
        CleanupPrompt prompt;
        std::function<void(std::optional<std::size_t>)> answer;
    };

    PostExportCleanupTest() {
        fs::create_directories(destination);
        cleanup.setPrompter(
            [this](const CleanupPrompt& prompt, std::function<void(std::optional<std::size_t>)> answer) {
                asked.push_back({prompt, std::move(answer)});
                return true;
            });
    }

    fs::path root() const { return cleanup.applicationSupportRoot(); }

    // Stores a working project in `place` (relative to the application's folder) and opens it.
    void open(const fs::path& place) {
        fs::create_directories(root() / place);
        document = tessaro::test::ProjectFixture::writeDocument(
            tessaro::test::ProjectFixture::withSetlists({"Live"}), root() / place);
        // The project is loaded through its path, as from the command line. A failed ASSERT leaves
        // only this helper, not the calling test.
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()})) << tasks.status().toStdString();
    }

    // Commits a renamed first set list, as an editor of the window would, and shows it.
    void edit(const std::string& name) {
        // replace() is given the window's current project as the state it expects on disk, so the
        // file has to be written before the window adopts the renamed copy. The order keeps window
        // and file equal.
        KronosProject renamed = *project.project();
        renamed.draftSetlists.front().name = name;
        ProjectRepository::replace(renamed, document, *project.project());
        project.adoptReloadedProject(renamed);
    }

    void offer() { cleanup.offerPostExportCleanup(destination, *project.project(), document); }

    // Answers the last question with button `button`.
    void choose(std::size_t button) {
        ASSERT_FALSE(asked.empty());
        asked.back().answer(button);
    }

    // Also true at once when no task was started, so it suits checks that an answer did nothing.
    bool settled() {
        return test::waitFor([this] { return !tasks.loading(); });
    }

    // The trash keeps only the last part of the path: a workspace WholeSets/X ends up as
    // Trash/files/X in the data home.
    fs::path trashed(const fs::path& workspace) const {
        return data.path() / "Trash" / "files" / workspace.filename();
    }

    test::TemporaryDataHome data;
    fs::path destination = folder / "Export" / "Live";
    fs::path document;
    int stopped = 0;
    PostExportCleanup cleanup{
        tasks, project, source, details, checks, exportWorkflow, presenter, settings, [this] { ++stopped; }};
    std::vector<Asked> asked;
};

TEST_F(PostExportCleanupTest, OffersToRemoveOnlyAProjectInAManagedFolder) {
    const std::string id = UUID::random().toString();
    // A folder counts as managed when it lies in WholeSets or Sessions and is named by a UUID. The
    // other rows have a foreign parent, a name that is no UUID, or are the application's folder
    // itself.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {fs::path("WholeSets") / id, true},
        {fs::path("Sessions") / id, true},
        {fs::path("Other") / id, false},
        {fs::path("WholeSets") / "Mein Set", false},
        {fs::path("."), false},
    };
    for (const auto& [place, removable] : cases) {
        SCOPED_TRACE(place.string());
        open(place);
        asked.clear();
        offer();
        ASSERT_EQ(asked.size(), 1u);
        std::vector<QString> buttons = {QStringLiteral("Weiterarbeiten"), QStringLiteral("Caches leeren")};
        if (removable) {
            buttons.push_back(QStringLiteral("Projektkopien entfernen …"));
        }
        EXPECT_EQ(asked[0].prompt.buttons, buttons);
    }
    const CleanupPrompt& prompt = asked[0].prompt;
    EXPECT_EQ(prompt.style, CleanupPrompt::Style::information);
    EXPECT_EQ(prompt.message, kOffer);
    ASSERT_EQ(prompt.informative.size(), 5u);
    EXPECT_EQ(prompt.informative[1],
              (CleanupPrompt::Text{
                  QStringLiteral("\n\n%1\n\n").arg(QString::fromStdString(destination.string())), false}));

    // An offer for a project the window no longer shows is not made.
    const KronosProject exported = *project.project();
    // The copy is taken before the edit. Path and export folder still match afterwards, so the
    // changed content alone withholds the offer.
    edit("Geändert");
    cleanup.offerPostExportCleanup(destination, exported, document);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PostExportCleanupTest, MovingTheCopiesToTheTrashEndsTheSessionAndKeepsTheExport) {
    const fs::path workspace = fs::path("WholeSets") / UUID::random().toString();
    open(workspace);
    // From here session state is filled, with undo history, source, settings, export text and
    // view, so that finding it empty at the end proves a reset.
    edit("Mit Verlauf");
    const fs::path pcg = tessaro::test::PCGFixture::minimal().write(folder.path(), "Quelle.PCG");
    source.openUnchecked(pcg, std::nullopt);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(source.sourceURL().has_value());
    ASSERT_FALSE(project.undoProjects().empty());
    settings.setData(AppSettings::activeProjectKey, QByteArray::fromStdString(document.string()));
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000-127"));
    const UUID revision = exportWorkflow.allocationRevision();
    presenter.setShowExport(true);

    offer();
    choose(PostExportCleanup::kRemoveCopies);
    ASSERT_EQ(asked.size(), 2u);
    const CleanupPrompt& confirmation = asked[1].prompt;
    EXPECT_EQ(confirmation.style, CleanupPrompt::Style::warning);
    EXPECT_EQ(confirmation.message, kConfirmation);
    EXPECT_EQ(confirmation.buttons, (std::vector<QString>{QStringLiteral("Abbrechen"),
                                                          QStringLiteral("In den Papierkorb verschieben")}));
    ASSERT_EQ(confirmation.informative.size(), 2u);
    EXPECT_EQ(confirmation.informative[1].text,
              QStringLiteral("\n\n%1").arg(QString::fromStdString((root() / workspace).string())));

    // "Abbrechen" and a closed question leave everything as it was.
    asked[1].answer(0);
    // Both answers go to the same question. It remains the last one asked, so choose() below
    // reaches it a third time.
    asked[1].answer(std::nullopt);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(fs::exists(document));

    choose(PostExportCleanup::kMoveToTrash);
    // The closing sentence is awaited, not just an idle runner, because the checks below need the
    // move and the reset to have succeeded.
    ASSERT_TRUE(test::waitFor([this] { return tasks.status() == kSessionEnded; }))
        << tasks.status().toStdString();
    EXPECT_FALSE(fs::exists(root() / workspace));
    EXPECT_TRUE(fs::exists(trashed(workspace) / "project.json"));
    EXPECT_TRUE(fs::is_directory(destination));
    EXPECT_TRUE(fs::exists(pcg));

    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(project.project().has_value());
    EXPECT_FALSE(project.projectURL().has_value());
    EXPECT_TRUE(project.undoProjects().empty());
    EXPECT_TRUE(project.redoProjects().empty());
    EXPECT_FALSE(source.sourceURL().has_value());
    EXPECT_TRUE(source.slots().empty());
    EXPECT_EQ(source.sourceName(), QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_TRUE(source.rememberedSources().empty());
    // The stored settings are emptied too, not only the controllers, so neither the source history
    // nor the project path is left for a later start.
    EXPECT_TRUE(settings.data(AppSettings::browserSourceHistoryKey).isEmpty());
    EXPECT_FALSE(settings.text(AppSettings::activeProjectKey).has_value());
    EXPECT_TRUE(exportWorkflow.text(ExportText::programs).isEmpty());
    EXPECT_EQ(exportWorkflow.allocationMessage(), QStringLiteral("Zielbasis und verfügbare Plätze wählen."));
    EXPECT_NE(exportWorkflow.allocationRevision(), revision);
    EXPECT_FALSE(presenter.showExport());
}

TEST_F(PostExportCleanupTest, AnAnswerAfterTheWindowMovedOnMovesNothing) {
    const fs::path workspace = fs::path("Sessions") / UUID::random().toString();
    open(workspace);
    // Each call makes a fresh offer from the window's present project, so a later phase starts
    // from a matching state. True means the second question appeared.
    const auto confirmationOpen = [this] {
        asked.clear();
        offer();
        choose(PostExportCleanup::kRemoveCopies);
        return asked.size() == 2;
    };
    const auto unchanged = [&] {
        EXPECT_TRUE(fs::exists(document));
        EXPECT_TRUE(project.project().has_value());
        EXPECT_FALSE(fs::exists(trashed(workspace)));
    };

    // Edited after the offer: no confirmation, but the caches are still cleared.
    asked.clear();
    offer();
    edit("Nach dem Angebot");
    // The offer holds the project from before the edit. Removal is refused without a second
    // question, so the next choose() answers the same offer, whose cache button still works.
    choose(PostExportCleanup::kRemoveCopies);
    EXPECT_EQ(asked.size(), 1u);
    choose(PostExportCleanup::kClearCaches);
    ASSERT_TRUE(test::waitFor([this] { return tasks.status() == kCachesCleared; }));
    EXPECT_TRUE(project.project().has_value());

    // Edited while the confirmation was open.
    ASSERT_TRUE(confirmationOpen());
    edit("Während der Frage");
    choose(PostExportCleanup::kMoveToTrash);
    ASSERT_TRUE(settled());
    unchanged();

    // Work running when the answer comes.
    ASSERT_TRUE(confirmationOpen());
    // The gate keeps the task running until the answer has been given. It is shared because the
    // task's closure holds it as well.
    auto gate = std::make_shared<test::Gate>();
    tasks.run<int>(
        QStringLiteral("busy"), TaskRunner::Cancellation::runsToEnd,
        [gate] {
            gate->wait();
            return 0;
        },
        [](TaskOutcome<int>) {});
    choose(PostExportCleanup::kMoveToTrash);
    gate->open();
    ASSERT_TRUE(settled());
    unchanged();

    // The project stored by another window meanwhile: refused with the repository's sentence.
    ASSERT_TRUE(confirmationOpen());
    // Only the file changes; the window keeps the project it offered. The conflict thus shows up
    // only in the comparison with the stored document.
    KronosProject elsewhere = *project.project();
    elsewhere.draftSetlists.front().name = "Anderes Fenster";
    ProjectRepository::replace(elsewhere, document, *project.project());
    choose(PostExportCleanup::kMoveToTrash);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen "
                             "Stand laden und die Aktion erneut ausführen."));
    unchanged();
    // Brings the window back in line with the file; otherwise the next phase would start from a
    // stale project.
    project.adoptReloadedProject(elsewhere);

    // The export folder gone before the answer: the missing folder is reported.
    ASSERT_TRUE(confirmationOpen());
    // The folder disappears after the confirmation was opened, so it has to be looked up again
    // when the answer comes. The copies then stay where they are.
    fs::remove_all(destination);
    choose(PostExportCleanup::kMoveToTrash);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tasks.status().toStdString(),
              FileError(FileOperation::accessing, destination, ENOENT).description());
    unchanged();
}

} // namespace
} // namespace tessaro::app
