/*
 * Exercises the actions that create, open, import, clear and resume a working set, with real
 * project files below the fixture's folder. A test queues dialog answers, calls an action and
 * waits in idle() until the task runner has finished. It then compares the status line, the
 * project shown, the remembered project in the settings and often the files on disk. Fixture tests
 * begin with loadProject(), so a refused or failed action has an earlier project that must still
 * be there. The naming and classification rules are static functions and are tested without the
 * fixture.
 */
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Shell/WorkingSetController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Tools/ExportExample/ExportExampleRun.h"

#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using test::stored;
using test::waitFor;

// The controllers of the window with the working-set actions, whose dialogs answer from a list the test
// fills: each answer is a path, or none for a cancelled dialog.
class WorkingSetTest : public ::testing::Test, public test::WindowControllers {
protected:
    // The chooser stands in for the dialogs and answers synchronously: `chosen` runs before the
    // chooser returns, so the action continues, and may ask for its next dialog, inside this call.
    WorkingSetTest() {
        workingSets.setPanelChooser(
            [this](const WorkingSetPanel& panel, std::function<void(std::optional<fs::path>)> chosen) {
                // Recorded before the answer is looked up, so the panel is on record even when no
                // answer is left.
                panels.push_back(panel);
                // A failed ASSERT returns from this lambda alone: `chosen` is not called, front()
                // is not reached on an empty deque, and the test body goes on with the failure
                // noted.
                ASSERT_FALSE(answers.empty()) << "a dialog nobody answers: " << panel.title;
                // The answer is copied and taken off the list before `chosen` runs. An action with
                // two dialogs, such as chooseResumePackage(), asks for the second one within that
                // call and must find its own answer at the front.
                const std::optional<fs::path> answer = answers.front();
                answers.pop_front();
                chosen(answer);
            });
    }

    // Waits for the work behind an action and yields false if it does not end within the wait.
    // Results are read after this, because the actions finish through the task runner rather than
    // by the time they return.
    bool idle() {
        return waitFor([this] { return !tasks.loading(); });
    }

    // Reads the key from the settings at each call, so it shows what an action stored there. It is
    // empty as long as no project has been remembered.
    std::optional<std::string> activeProject() const { return settings.text(AppSettings::activeProjectKey); }

    // Opens `project` stored in its own folder "<name>/project.json" as the working project.
    fs::path activate(const KronosProject& stored, const std::string& name) {
        // An existing folder is no error here, so the same name can be activated twice and the
        // document is then written over the first one.
        fs::create_directories(folder / name);
        return activate(tessaro::test::ProjectFixture::writeDocument(stored, folder / name));
    }
    // Activates a project that is expected to open and hands its path back for comparison. The
    // callback writes to a local variable, which is sound because idle() waits before the function
    // returns. The checks are EXPECT, since ASSERT cannot be used in a function that returns a
    // value.
    fs::path activate(const fs::path& url) {
        std::exception_ptr failure;
        workingSets.activateWorkingSet(url, [&failure](std::exception_ptr error) { failure = error; });
        EXPECT_TRUE(idle());
        EXPECT_FALSE(failure);
        return url;
    }

    // The last argument is the root for whole sets: each one opened gets a workspace folder of its
    // own below folder / "WholeSets".
    WorkingSetController workingSets{tasks,      guard,     project,  source,
                                     navigation, presenter, settings, folder / "WholeSets"};
    // Used from front to back, one per dialog. Assigning a new list replaces whatever an earlier
    // step left over.
    std::deque<std::optional<fs::path>> answers;
    // Grows over the whole test and is not cleared between actions, so later steps look at back()
    // and counts include earlier dialogs.
    std::vector<WorkingSetPanel> panels;
};

// A new set takes its name from the chosen folder, cut to 24 characters, and falls back to "Neues
// Set" when the kept part cannot be written in Latin-1.
TEST(WorkingSetNames, NewSetNamesAndWorkingCopyNames) {
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"Sommer-Tour 2025 (Festival-Version)", "Sommer-Tour 2025 (Festiv"},
        {"Set \u266B", "Neues Set"},
        {"Konzert für Öl", "Konzert für Öl"},
        // Only the characters kept must be Latin-1.
        {"Ein sehr langer Setname mit \u266B", "Ein sehr langer Setname "},
    };
    for (const auto& [name, expected] : folders) {
        EXPECT_EQ(WorkingSetController::newSetName(fs::path("/tmp") / name), expected) << name;
    }
    // The folder and the extension are dropped before the suffix is added: "/Karte/Live 2024.PCG"
    // gives "Live 2024". A name without an extension, like "LIVE", is kept whole.
    EXPECT_EQ(WorkingSetController::workingCopyName("/Karte/Live 2024.PCG"),
              QStringLiteral("Live 2024 \u2013 Bearbeitung"));
    EXPECT_EQ(WorkingSetController::workingCopyName("/Karte/LIVE"),
              QStringLiteral("LIVE \u2013 Bearbeitung"));
}

TEST(WorkingSetNames, WholeSetRootFollowsTheReviewProject) {
    // Without a review project the root lies in "Tessaro/WholeSets" below the data folder. With
    // one, the data folder plays no part and the root is placed beside that project's document:
    // "/Review/Fixture/project.json" gives "/Review/Fixture/WholeSets".
    EXPECT_EQ(WorkingSetController::wholeSetWorkspaceRoot("/home/u/.local/share", std::nullopt),
              fs::path("/home/u/.local/share/Tessaro/WholeSets"));
    EXPECT_EQ(WorkingSetController::wholeSetWorkspaceRoot("/home/u/.local/share",
                                                          QStringLiteral("/Review/Fixture/project.json")),
              fs::path("/Review/Fixture/WholeSets"));
}

// A file is judged by its own name, a folder by what lies in it: project.json makes it a project,
// otherwise exactly one PCG makes it a whole set, and none or several are refused.
TEST(WorkingSetChoices, ClassifiesWhatSetOeffnenWasGiven) {
    tessaro::test::TemporaryDirectory folder;
    // Each file holds a single "x", which is neither a project nor a PCG. The expected kinds can
    // therefore come from names and folder contents, not from reading the files.
    const auto make = [&folder](const std::string& relative) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "x";
        return folder / relative;
    };
    make("Project/project.json");
    // A PCG next to project.json must not turn the folder into a whole set, yet the same PCG
    // chosen directly is one.
    make("Project/Beside.PCG");
    make("Two/A.PCG");
    // The lower-case extension counts too. Were it overlooked, "Two" would seem to hold one PCG
    // and be opened instead of refused.
    make("Two/b.pcg");
    make("One/SET.PCG");
    // The sample folder and the KSC file beside SET.PCG must not keep "One" from counting as a
    // folder with a single PCG.
    make("One/SET/Samples.KSF");
    make("One/SET.KSC");
    fs::create_directories(folder / "Empty");
    make("Loose/Other.json");

    using Kind = WorkingSetChoice::Kind;
    // The path in each result is what gets opened. A project folder is passed on as given, while
    // "One" is replaced by the PCG found in it; a refused folder keeps its own path.
    const std::vector<std::pair<fs::path, WorkingSetChoice>> cases = {
        {folder / "Project", {Kind::project, folder / "Project"}},
        {folder / "Project/project.json", {Kind::project, folder / "Project/project.json"}},
        {folder / "Project/Beside.PCG", {Kind::wholeSet, folder / "Project/Beside.PCG"}},
        {folder / "Two", {Kind::refused, folder / "Two"}},
        {folder / "Empty", {Kind::refused, folder / "Empty"}},
        {folder / "One", {Kind::wholeSet, folder / "One/SET.PCG"}},
        {folder / "Loose/Other.json", {Kind::project, folder / "Loose/Other.json"}},
    };
    for (const auto& [item, expected] : cases) {
        EXPECT_EQ(WorkingSetController::classify(item), expected) << item;
    }
}

// The chosen folder does not exist yet. The action creates it, writes project.json into it, and
// makes the result both the project shown and the remembered one.
TEST_F(WorkingSetTest, NewSetIsCreatedInTheChosenFolderAndActivated) {
    ASSERT_TRUE(loadProject());
    const fs::path chosen = folder / "Sommer-Tour 2025 (Festival-Version)";
    answers = {chosen};
    workingSets.createWorkingSet();
    ASSERT_TRUE(idle());

    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].kind, WorkingSetPanel::Kind::newFolder);
    EXPECT_EQ(panels[0].title, "Neues Set erstellen");
    EXPECT_EQ(panels[0].suggestedName, QStringLiteral("Neues Set"));
    EXPECT_EQ(
        tasks.status(),
        QStringLiteral("Neues leeres Set erstellt. Öffne eine Quelle und übernimm die gewünschten Klänge."));
    EXPECT_EQ(project.projectURL(), chosen / "project.json");
    EXPECT_EQ(activeProject(), (chosen / "project.json").string());
    const KronosProject& created = *project.project();
    EXPECT_TRUE(created.emptyTarget);
    // An ASSERT, because the next checks index the first set list and start from the second.
    ASSERT_EQ(created.draftSetlists.size(), 128u);
    // The folder name passes through the same 24-character cut as in newSetName().
    EXPECT_EQ(created.draftSetlists[0].name, "Sommer-Tour 2025 (Festiv");
    // Set lists 1 to 127 keep the initial name; the first alone carries the name of the set.
    EXPECT_TRUE(std::all_of(created.draftSetlists.begin() + 1, created.draftSetlists.end(),
                            [](const DraftSetlist& setlist) { return setlist.name == "Init Set List"; }));
    EXPECT_EQ(project.selectedDraftSetlist(), created.draftSetlists[0].id);
}

// Two ways to end without a new set: a cancelled dialog, which leaves even the status line alone,
// and a folder that is already taken, which is reported.
TEST_F(WorkingSetTest, NewSetRefusalsAndCancelsLeaveTheProjectShown) {
    ASSERT_TRUE(loadProject());
    const std::optional<fs::path> before = project.projectURL();
    // Kept from before the dialog, since a cancel is proved by the text staying exactly the same.
    const QString status = tasks.status();

    answers = {std::nullopt};
    workingSets.createWorkingSet();
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), status) << "a cancelled dialog says nothing";

    // The folder is empty, and still refused: its mere existence is enough, so a new set cannot be
    // mixed with files already there.
    fs::create_directories(folder / "Taken");
    answers = {folder / "Taken"};
    workingSets.createWorkingSet();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("Neues Set nicht erstellt: ")))
        << tasks.status().toStdString();
    EXPECT_EQ(project.projectURL(), before);
    // Neither attempt may write the remembered project. loadProject() leaves that key empty, so
    // any value here would come from a refused action.
    EXPECT_FALSE(activeProject());
}

// Fills the state that several controllers keep about a project, then opens another one.
// Everything tied to the old project must be reset, while the open source, which belongs to no
// project, must survive.
TEST_F(WorkingSetTest, ActivationForgetsTheEarlierProjectAndKeepsTheSource) {
    ASSERT_TRUE(loadProject());
    // An undo step, a selected position, a search, an export text and another section.
    KronosProject changed = *project.project();
    changed.draftSetlists[0].name = "Geändert";
    project.adoptReloadedProject(changed);
    // Makes sure there is history to lose; otherwise the empty undo list after the activation
    // would prove nothing.
    ASSERT_EQ(project.undoProjects().size(), 1u);
    setlists.selectTargetPosition(5, Qt::NoModifier);
    setlists.setTargetPage(2);
    setlists.setTargetSearch(QStringLiteral("Piano"));
    exportWorkflow.setText(ExportText::programs, QStringLiteral("U-A:000"));
    navigation.showSection(WorkspaceSection::settings);
    const fs::path pcg = tessaro::test::PCGFixture::minimal().write(folder.path(), "Quelle.PCG");
    source.open(pcg, std::nullopt);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(source.sourceURL());

    // The complete fixture brings export settings with a base source, which the check of the
    // placement target below dereferences.
    const KronosProject stored = tessaro::test::ProjectFixture::complete();
    const fs::path url = activate(stored, "Live");

    EXPECT_EQ(project.projectURL(), url);
    EXPECT_EQ(project.project()->id, stored.id);
    EXPECT_TRUE(project.undoProjects().empty());
    EXPECT_TRUE(project.redoProjects().empty());
    // The flag has to be down again once loading ends, or the next change would be taken for part
    // of a restore and not be recorded.
    EXPECT_FALSE(project.restoringHistory());
    EXPECT_TRUE(setlists.selectedTargetPositions().empty());
    EXPECT_FALSE(setlists.selectedDraftSlot());
    EXPECT_EQ(setlists.targetPage(), 0);
    EXPECT_TRUE(setlists.targetSearch().isEmpty());
    EXPECT_EQ(navigation.section(), WorkspaceSection::setlists);
    EXPECT_EQ(project.selectedDraftSetlist(), stored.draftSetlists[0].id);
    EXPECT_EQ(project.draftSetlistName(), QString::fromStdString(stored.draftSetlists[0].name));
    // The new project's stored controls, not the earlier text.
    EXPECT_EQ(exportWorkflow.placementTarget(), stored.exportSettings->baseSource.id);
    // Shows that the text typed for the old project is gone, without fixing what the new project
    // stores in its place.
    EXPECT_NE(exportWorkflow.text(ExportText::programs), QStringLiteral("U-A:000"));
    EXPECT_EQ(activeProject(), url.string());
    EXPECT_EQ(source.sourceURL(), pcg);
}

// The second activation loads a project equal to the one already shown, so no difference in
// content marks its end. Recording of changes must nevertheless be switched on again afterwards.
TEST_F(WorkingSetTest, ActivatingTheProjectShownAgainRecordsTheNextChange) {
    ASSERT_TRUE(loadProject());
    const KronosProject stored = tessaro::test::ProjectFixture::withSetlists({"Live"});
    const fs::path url = activate(stored, "Live");
    activate(stored, "Live");
    ASSERT_EQ(project.projectURL(), url);
    EXPECT_FALSE(project.restoringHistory());

    // An ordinary edit, made on a copy and adopted. Exactly one undo step proves that neither
    // activation left the history blocked or added a step of its own.
    KronosProject renamed = *project.project();
    renamed.draftSetlists[0].name = "Abend";
    project.adoptReloadedProject(renamed);
    EXPECT_EQ(project.undoProjects().size(), 1u) << "the change after a repeated activation is an undo step";
}

// The error reaches the caller through the callback, and the project shown is compared by its
// whole content, not just by its path.
TEST_F(WorkingSetTest, AFolderWithoutAProjectFailsToActivateAndChangesNothing) {
    ASSERT_TRUE(loadProject());
    const std::optional<KronosProject> before = project.project();
    fs::create_directories(folder / "Leer");
    std::exception_ptr failure;
    // Calls the controller directly, because the activate() helper treats any failure as a test
    // error.
    workingSets.activateWorkingSet(folder / "Leer",
                                   [&failure](std::exception_ptr error) { failure = error; });
    ASSERT_TRUE(idle());
    EXPECT_TRUE(failure);
    EXPECT_EQ(project.project(), before);
    EXPECT_FALSE(activeProject());
}

// Clearing must be reversible in two independent ways: by one undo step that brings back the file
// byte for byte, and by a backup file that is a complete project itself.
TEST_F(WorkingSetTest, ClearingKeepsABackupAndOneUndoStepRestoresTheFile) {
    ASSERT_TRUE(loadProject());
    // A project as the program writes it, so that its file is what the program would write again.
    const fs::path url = activate(ProjectWorkspaceEditor::create(folder / "Live", "Live"));
    // The bytes are kept for the comparison after undo. The project value taken next serves for
    // the undo step and the backup, which are compared by content.
    const Bytes original = stored(url);
    const KronosProject before = *project.project();
    // activate() has just stored this project's own path. A different value makes it visible
    // whether clearing writes the key.
    settings.setText(AppSettings::activeProjectKey, QStringLiteral("/elsewhere/project.json"));

    // The request merely raises the presenter's flag for the question. Nothing is removed until
    // clearWorkingSet() is called, which the test does after lowering the flag as an answered
    // question would.
    workingSets.requestClearWorkingSet();
    EXPECT_TRUE(presenter.showClearWorkingSet());
    presenter.setShowClearWorkingSet(false);
    workingSets.clearWorkingSet();
    ASSERT_TRUE(idle());

    EXPECT_EQ(tasks.status(),
              QStringLiteral("Set entfernt. Rückgängig oder die Set-Backup-Datei im "
                             "Projektordner stellen es wieder her. Quelldateien sind erhalten."));
    EXPECT_EQ(project.projectURL(), url);
    EXPECT_EQ(activeProject(), "/elsewhere/project.json") << "clearing keeps the remembered project";
    EXPECT_EQ(project.project()->draftSetlists.front().name, "Neues Set");
    EXPECT_EQ(project.draftSetlistName(), QStringLiteral("Neues Set"));
    EXPECT_TRUE(project.project()->emptyTarget);
    ASSERT_EQ(project.undoProjects().size(), 1u);
    // The undo step holds the state from before the clearing, complete and unchanged.
    EXPECT_EQ(*project.undoProjects().back(), before);

    // Backups lie next to project.json and are found by their prefix, so the test needs no
    // knowledge of the identifier chosen.
    std::vector<fs::path> backups;
    for (const fs::directory_entry& entry : fs::directory_iterator(url.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Set-Backup-")) {
            backups.push_back(entry.path());
        }
    }
    ASSERT_EQ(backups.size(), 1u);
    // stem() drops the extension and substr() the prefix, which leaves the identifier alone.
    const std::string id = backups[0].stem().string().substr(std::string("Set-Backup-").size());
    EXPECT_TRUE(UUID::fromString(id));
    // Parsing and printing must give the same text again. An identifier in another spelling could
    // still parse but would differ here.
    EXPECT_EQ(id, UUID::fromString(id)->toString()) << "the upper-case form";
    // The backup loads like any project document and equals the state before clearing.
    EXPECT_EQ(ProjectStore::load(backups[0]), before);

    // Undo also writes the project file, through the task runner, so the bytes are read after the
    // wait.
    project.restoreHistory(HistoryStep::undo);
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored(url), original);
    EXPECT_EQ(project.project(), before);
}

// The file no longer matches the project shown, so clearing it would destroy changes the window
// has not loaded. The action stops and tells the user to load the current state first.
TEST_F(WorkingSetTest, ClearingAProjectChangedElsewhereIsRefusedButKeepsTheBackup) {
    ASSERT_TRUE(loadProject());
    const fs::path url = activate(tessaro::test::ProjectFixture::withSetlists({"Live"}), "Live");
    KronosProject elsewhere = *project.project();
    elsewhere.draftSetlists[0].name = "Anderswo";
    // Writes to the file past the project controller: the window still shows "Live" while the file
    // now says "Anderswo".
    ProjectRepository::replace(elsewhere, url, *project.project());
    const Bytes changed = stored(url);

    workingSets.clearWorkingSet();
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Set nicht entfernt: Das Arbeitsprojekt wurde inzwischen geändert. "
                             "Bitte den aktuellen Stand laden und die Aktion erneut ausführen."));
    // The outside change must survive in the file, and the window keeps showing its old state
    // rather than silently taking over the new one.
    EXPECT_EQ(stored(url), changed);
    EXPECT_EQ(project.project()->draftSetlists[0].name, "Live");
    EXPECT_TRUE(project.undoProjects().empty());
    std::size_t backups = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(url.parent_path())) {
        backups += entry.path().filename().string().starts_with("Set-Backup-") ? 1 : 0;
    }
    // The refusal does not take the backup away again: one file remains although nothing was
    // removed.
    EXPECT_EQ(backups, 1u);
}

// Three choices through the same dialog: an ambiguous folder, a project folder and a path that
// cannot be loaded. Only the second may change the project shown.
TEST_F(WorkingSetTest, SetOeffnenActivatesProjectsAndRefusesAmbiguousFolders) {
    ASSERT_TRUE(loadProject());
    const std::optional<fs::path> before = project.projectURL();
    fs::create_directories(folder / "Two");
    tessaro::test::PCGFixture::minimal().write(folder / "Two", "A.PCG");
    tessaro::test::PCGFixture::minimal().write(folder / "Two", "B.PCG");
    answers = {folder / "Two"};
    workingSets.chooseWorkingProject();
    ASSERT_TRUE(idle());
    EXPECT_EQ(panels.back().kind, WorkingSetPanel::Kind::fileOrFolder);
    EXPECT_EQ(panels.back().title, "Set öffnen");
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Bitte eine einzelne PCG-Datei oder einen Arbeitsprojektordner mit "
                             "project.json auswählen."));
    EXPECT_EQ(project.projectURL(), before);

    fs::create_directories(folder / "Projekt");
    const KronosProject stored = tessaro::test::ProjectFixture::withSetlists({"Live"});
    const fs::path url = tessaro::test::ProjectFixture::writeDocument(stored, folder / "Projekt");
    // Makes the folder hold both kinds. project.json takes precedence, so this PCG does not make
    // the choice ambiguous.
    tessaro::test::PCGFixture::minimal().write(folder / "Projekt", "Beside.PCG");
    answers = {folder / "Projekt"};
    workingSets.chooseWorkingProject();
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(), QStringLiteral("Arbeitsprojekt geöffnet."));
    EXPECT_EQ(project.projectURL(), url);
    EXPECT_EQ(activeProject(), url.string());

    // No such file exists, and its extension is ".txt", not ".PCG". It is therefore tried as a
    // project, as the status prefix shows, and the project opened in the previous step stays
    // active.
    answers = {folder / "Two" / "A.PCG.txt"};
    workingSets.chooseWorkingProject();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("Projekt nicht geöffnet: ")))
        << tasks.status().toStdString();
    EXPECT_EQ(project.projectURL(), url);
}

// Opens the same PCG twice, first through its folder and then directly. Both ways lead to a whole
// set, and each opening creates a fresh workspace instead of reusing the first.
TEST_F(WorkingSetTest, SetOeffnenOpensTheOnePCGOfAFolderAsAWholeSet) {
    ASSERT_TRUE(loadProject());
    fs::create_directories(folder / "Karte");
    tessaro::test::wholeSetBase().write(folder / "Karte", "SET.PCG");
    // The progress text is replaced by the final one before idle() returns, so it can be seen only
    // in the recorded changes.
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    // One answer for each of the two calls below.
    answers = {folder / "Karte", folder / "Karte" / "SET.PCG"};
    workingSets.chooseWorkingProject();
    ASSERT_TRUE(idle());
    workingSets.chooseWorkingProject();
    ASSERT_TRUE(idle());

    const QStringList texts = test::statusTexts(statuses);
    EXPECT_EQ(texts.count(QStringLiteral("Öffne vollständiges Zielset und sichere seinen Bestand …")), 2);
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Vollständiges Zielset geöffnet · alle enthaltenen Programs, Combis "
                             "und 128 Setlists bleiben erhalten."));
    ASSERT_TRUE(project.projectURL());
    // The document lies at WholeSets/<identifier>/project.json, so two steps up from it is the
    // root given to the controller.
    EXPECT_EQ(project.projectURL()->parent_path().parent_path(), folder / "WholeSets");
    EXPECT_TRUE(project.project()->fullSetBaseSourceID);
    EXPECT_EQ(project.project()->draftSetlists.size(), 128u);
    std::size_t workspaces = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "WholeSets")) {
        // Counts just the entries whose name is a valid identifier, so other files in the root
        // would not distort the number.
        workspaces += UUID::fromString(entry.path().filename().string()) ? 1 : 0;
    }
    EXPECT_EQ(workspaces, 2u) << "the same set opened twice gets two workspaces";
}

TEST_F(WorkingSetTest, AWholeSetThatCannotBeReadLeavesTheProjectActive) {
    ASSERT_TRUE(loadProject());
    const std::optional<fs::path> before = project.projectURL();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the controller opens it.
    std::ofstream(folder / "Kaputt.PCG") << "kein PCG";
    workingSets.openWholeWorkingSet(folder / "Kaputt.PCG");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("Zielset nicht geöffnet: ")))
        << tasks.status().toStdString();
    EXPECT_EQ(project.projectURL(), before);
    EXPECT_FALSE(tasks.loading());
}

// The import takes two steps. Choosing the PCG hands it to the presenter, where the set lists are
// picked; the second call asks for a destination and creates the project there.
TEST_F(WorkingSetTest, ImportedSetListsBecomeTheWorkingSet) {
    ASSERT_TRUE(loadProject());
    tessaro::test::PCGFixture live = tessaro::test::PCGFixture::minimal();
    live.setSetlistName(1, "Eins").setSlotName(1, 0, "Piano");
    const fs::path pcg = live.write(folder.path(), "Live 2024.PCG");

    answers = {pcg};
    workingSets.choosePCGSetlistImport();
    ASSERT_TRUE(presenter.workingImportPCG());
    EXPECT_EQ(presenter.workingImportPCG()->url, pcg);
    // Takes the request back, as the window would once the selection is made.
    presenter.setWorkingImportPCG(std::nullopt);

    answers = {folder / "Live 2024 – Bearbeitung"};
    // Three set lists are asked for, so the status names three and the new project holds 3 of
    // them, not the 128 of a new or whole set.
    workingSets.choosePCGWorkingDestination(pcg, {0, 1, 2}, true);
    ASSERT_TRUE(idle());
    EXPECT_EQ(panels.back().suggestedName, QStringLiteral("Live 2024 \u2013 Bearbeitung"));
    EXPECT_EQ(panels.back().title, "Arbeitskopie des Kronos-Sets erstellen");
    EXPECT_EQ(tasks.status(),
              QStringLiteral("3 Setlists als bearbeitbares Zielset importiert. Weitere Quellsets "
                             "lassen sich links öffnen und ergänzen."));
    EXPECT_EQ(project.projectURL(), folder / "Live 2024 – Bearbeitung" / "project.json");
    EXPECT_EQ(project.project()->draftSetlists.size(), 3u);

    const std::optional<fs::path> before = project.projectURL();
    // The folder now exists from the first import. The second is refused and must leave that first
    // result active.
    answers = {folder / "Live 2024 – Bearbeitung"};
    workingSets.choosePCGWorkingDestination(pcg, {0}, true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("PCG-Set nicht importiert: ")))
        << tasks.status().toStdString();
    EXPECT_EQ(project.projectURL(), before);
}

// Resuming asks for the package first and for the new project folder second; the second one must
// not exist yet.
TEST_F(WorkingSetTest, ResumingIntoAnExistingFolderIsRefused) {
    ASSERT_TRUE(loadProject());
    const std::optional<fs::path> before = project.projectURL();
    fs::create_directories(folder / "Paket");
    fs::create_directories(folder / "Vorhanden");
    // "Paket" is empty, yet the status below speaks of the destination: an existing project folder
    // is refused before the package's contents matter.
    answers = {folder / "Paket", folder / "Vorhanden"};
    workingSets.chooseResumePackage();
    ASSERT_TRUE(idle());
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].kind, WorkingSetPanel::Kind::folder);
    EXPECT_EQ(panels[1].suggestedName, QStringLiteral("Kronos-Arbeitsprojekt"));
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Projektstand nicht geöffnet: Für die Wiederaufnahme wird ein neuer, "
                             "noch nicht vorhandener Projektordner benötigt."));
    EXPECT_EQ(project.projectURL(), before);
}

// Builds a real review package with the export example and resumes it in a new folder. Unlike a
// plain activation, which keeps the source open, resuming closes it.
TEST_F(WorkingSetTest, AResumedPackageBecomesTheWorkingSetAndTheSourceCloses) {
    // A review package exported from a source of two programs into a target set.
    fs::create_directories(folder / "Sources");
    tessaro::test::placementSource("L", {17}, {tessaro::test::program(17, 5), tessaro::test::program(17, 6)})
        .write(folder / "Sources", "Live.PCG");
    fs::create_directories(folder / "Sets");
    tessaro::test::soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");
    tessaro::test::SourceFolderFixture::writeText(folder / "Sets" / "Target.KSC",
                                                  "#KORG Script Version 1.0\r\n");
    example::ExportExampleInput input;
    input.sourcePCG = folder / "Sources" / "Live.PCG";
    input.setlists = {0};
    input.targetPCG = folder / "Sets" / "Target.PCG";
    input.releasedPrograms = "U-A:0-127";
    input.projectFolder = folder / "Exported";
    input.destination = folder / "Export";
    std::ostringstream out;
    // An empty refusal means the export went through. Otherwise its output explains the failure,
    // as the rest of the test depends on the package.
    ASSERT_FALSE(example::runExportExample(input, out).refusal) << out.str();

    ASSERT_TRUE(loadProject());
    // Opened on purpose, and checked, so that the closed source at the end is an effect of
    // resuming.
    source.open(input.sourcePCG, std::nullopt);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(source.sourceURL());
    answers = {folder / "Export", folder / "Wieder"};
    workingSets.chooseResumePackage();
    ASSERT_TRUE(idle());
    EXPECT_EQ(tasks.status(),
              QStringLiteral("Projektstand mit gesicherten Quellversionen wiederaufgenommen."));
    EXPECT_EQ(project.projectURL(), folder / "Wieder" / "project.json");
    EXPECT_EQ(activeProject(), (folder / "Wieder" / "project.json").string());
    EXPECT_FALSE(source.sourceURL());
    // The identifier equals that of the exported project: resuming continues the same project at a
    // new place rather than starting another.
    EXPECT_EQ(project.project()->id, ProjectStore::load(folder / "Exported" / "project.json").id);
}

// Every entry point has to pass the guard before it opens a dialog or shows a question of its own.
TEST_F(WorkingSetTest, UnsavedEditsAskFirstAndACancelDoesNothing) {
    ASSERT_TRUE(loadProject());
    bool dirty = true;
    // The save hook reports success without clearing `dirty`, while discard clears it. If `dirty`
    // is still set at the end, no cancel has discarded the values.
    guard.registerEditor(EditorRole::combiEditor,
                         {[&dirty] { return dirty; }, [](std::function<void()> saved) { saved(); },
                          [&dirty] { dirty = false; }});
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);
    const std::vector<std::function<void()>> entries = {
        [this] { workingSets.createWorkingSet(); }, [this] { workingSets.chooseWorkingProject(); },
        [this] { workingSets.chooseResumePackage(); }, [this] { workingSets.choosePCGSetlistImport(); },
        [this] { workingSets.requestClearWorkingSet(); }};
    for (const auto& entry : entries) {
        entry();
        // A dialog would show up here and would also fail in the chooser, as no answers are
        // queued.
        EXPECT_TRUE(panels.empty());
        EXPECT_FALSE(presenter.showClearWorkingSet());
        // The cancel also frees the guard. It parks one action at a time and drops others, so
        // without an answer the remaining entries would raise no question and the count below
        // would stay at 1 instead of 5.
        guard.answer(WorkspaceGuard::Answer::cancel);
    }
    EXPECT_EQ(questions.count(), static_cast<int>(entries.size()));
    EXPECT_TRUE(dirty);
    // The hooks refer to the local `dirty`, but the guard belongs to the fixture and outlives it.
    // Empty hooks replace them before the variable goes.
    guard.registerEditor(EditorRole::combiEditor, {});
}

} // namespace
} // namespace tessaro::app
