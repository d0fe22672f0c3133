#pragma once

#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspaceNavigation.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QObject>
#include <QString>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tessaro::app {

// One file dialog a project action asks for. Title, message and suggested name are German and translated by
// the view; a name taken from a file stays as it is within the suggested name.
struct WorkingSetPanel {
    enum class Kind {
        newFolder,    // a new name, folders may be made in the dialog
        fileOrFolder, // one existing file or one existing folder
        file,         // one existing file
        folder,       // one existing folder
    };
    Kind kind = Kind::file;
    std::string title;
    QString message;
    QString suggestedName;

    bool operator==(const WorkingSetPanel&) const = default;
};

// Shows `panel` and hands the chosen path, or none when it was cancelled, to the completion on the
// interface thread.
using WorkingSetPanelChooser = std::function<void(const WorkingSetPanel& panel,
                                                  std::function<void(std::optional<std::filesystem::path>)>)>;

// What "Set öffnen" makes of a chosen item.
struct WorkingSetChoice {
    enum class Kind { project, wholeSet, refused };
    Kind kind = Kind::refused;
    std::filesystem::path location; // the project location, or the set PCG

    bool operator==(const WorkingSetChoice&) const = default;
};

// Switches the window to another working set and reshapes the one shown: activation of a project file or
// folder, a whole set opened in a workspace of its own, a new empty set, set lists of a PCG imported as a
// working copy, clearing the set in its file, "Set öffnen" and a resumable export package. Project files
// are read, written and committed off the interface thread; each action is refused without a word while
// work runs, and those the user starts pass the unsaved-changes guard first. Every switch ends in the
// same activation: ProjectSession takes the project, each controller forgets what it held about the
// earlier one, the section "Setlists" is shown and "activeKronosProject" names the new file. Interface
// thread only.
class WorkingSetController : public QObject {
    Q_OBJECT

public:
    // `wholeSetRoot` is the folder that receives one workspace per whole set opened (see
    // wholeSetWorkspaceRoot).
    WorkingSetController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                         SourceSession& source, WorkspaceNavigation& navigation,
                         WorkspacePresenter& presenter, AppSettings& settings,
                         std::filesystem::path wholeSetRoot, QObject* parent = nullptr);

    // The dialogs of the actions; without a chooser the actions that need one do nothing.
    void setPanelChooser(WorkingSetPanelChooser chooser) { chooser_ = std::move(chooser); }

    // "$XDG_DATA_HOME/Tessaro/WholeSets", or "WholeSets" in the folder of `reviewProject` (the
    // information list's "TessaroUIReviewProject") when there is one.
    static std::filesystem::path wholeSetWorkspaceRoot(const std::filesystem::path& dataFolder,
                                                       const std::optional<QString>& reviewProject);
    // The first set list's name of a new set in `folder`: the first 24 characters of its name, or "Neues
    // Set" in the interface language when those cannot be written in ISO Latin-1.
    static std::string newSetName(const std::filesystem::path& folder);
    // The suggested folder name of a working copy of `pcg`: its name without the extension, then
    // " – Bearbeitung".
    static QString workingCopyName(const std::filesystem::path& pcg);
    // The decision of "Set öffnen" for `item`: a folder with "project.json" or any file without the
    // extension "pcg" (in any case) is a project; a PCG file is a whole set, and so is the one PCG of a
    // folder without "project.json"; a folder without "project.json" and with no or several PCGs is
    // refused. A folder that cannot be listed counts as empty.
    static WorkingSetChoice classify(const std::filesystem::path& item);

    // Reads the project at `location` (a folder means its "project.json") in the background and
    // activates it; `then` gets no error, or the error of the reading with nothing changed.
    void activateWorkingSet(const std::filesystem::path& location,
                            std::function<void(std::exception_ptr)> then);
    // Opens the set PCG `pcg` as a new working project in a workspace of its own and activates it:
    // "Öffne vollständiges Zielset und sichere seinen Bestand …", then the result. Runs to its end.
    void openWholeWorkingSet(const std::filesystem::path& pcg);

    // "Neues Set …": through the guard, a new project folder, created and activated.
    void createWorkingSet();
    // "Setlists gezielt importieren …": through the guard, a PCG whose set lists the import sheet then
    // offers (the presenter's workingImportPCG).
    void choosePCGSetlistImport();
    // The import sheet's confirmation: a new project folder for the set lists `setlists` of `pcg`,
    // imported in the background (with `omitUnnamed`, slots without name and comment stay free) and
    // activated.
    void choosePCGWorkingDestination(const std::filesystem::path& pcg, const std::set<int>& setlists,
                                     bool omitUnnamed);
    // "Aktuelles Set löschen und neu beginnen …": through the guard, the presenter's clear question.
    void requestClearWorkingSet();
    // The question's "Set löschen und neu beginnen": writes the project shown to "Set-Backup-<UUID>.json"
    // beside it, then replaces it in its file by a new empty set, only while the file still holds it; one
    // undo step brings it back. A refusal keeps the backup and changes nothing else.
    void clearWorkingSet();
    // "Set öffnen …": through the guard, a project or a set PCG (see classify).
    void chooseWorkingProject();
    // "Exportpaket öffnen …": through the guard, an export folder with a resumable project state and a new
    // folder to resume it in; the project is rebuilt there in the background (cancellable) and activated,
    // and the open source closed.
    void chooseResumePackage();

private:
    struct Activation {
        std::filesystem::path projectFile;
        KronosProject project;
    };
    struct Texts {
        QString success;
        QString failurePrefix;
        QString cancelled; // the sentence of a cancel; only for operations that can be cancelled
    };

    // Runs `make` (which returns a project location) and the reading of its project in the background
    // under `key`, then activates it and writes the texts. `before` runs on the interface thread just
    // before the activation.
    void runActivation(const QString& key, TaskRunner::Cancellation cancellation,
                       std::function<std::filesystem::path()> make, Texts texts,
                       std::function<void()> before = {});
    // The project file of `location` and the project read from it; off the interface thread.
    static Activation loadActivation(const std::filesystem::path& location);
    void apply(Activation activation);
    void choose(const WorkingSetPanel& panel, std::function<void(const std::filesystem::path&)> chosen);
    void createWorkingSetUnchecked();
    void chooseWorkingProjectUnchecked();
    void chooseResumePackageUnchecked();

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SourceSession& source_;
    WorkspaceNavigation& navigation_;
    WorkspacePresenter& presenter_;
    AppSettings& settings_;
    std::filesystem::path wholeSetRoot_;
    WorkingSetPanelChooser chooser_;
};

} // namespace tessaro::app
