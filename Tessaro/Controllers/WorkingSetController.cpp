/*
 * Opens, creates, imports, resumes and clears the working project. The entry points that begin
 * with a panel first ask the workspace guard, then hand the chosen path to a task that produces a
 * project location, loads the project from it and passes it to apply(), which makes it the shown
 * one. Thus the session is switched only after a successful load, and a failure leaves the current
 * project in place. Clearing is the exception: it replaces the contents of the current project
 * file and keeps its location.
 */
#include "Tessaro/Controllers/WorkingSetController.h"

#include "Export/PortableProjectPackage.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Support/Latin1.h"
#include "Support/Text.h"
#include "Support/UUID.h"
#include "Tessaro/Controllers/DraftProjectLoading.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <QFile>
#include <algorithm>
#include <system_error>
#include <utility>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// The number of leading characters of a folder name that a new set takes as its name.
constexpr std::size_t kNewSetNameLength = 24;
const std::string kProjectFileName = "project.json";
const std::string kClearedSetName = "Neues Set";

// The keys under which the tasks run, one for each kind of work.
const QString kActivateKey = QStringLiteral("activateWorkingSet");
const QString kWholeSetOpenKey = QStringLiteral("openWholeWorkingSet");
const QString kNewSetKey = QStringLiteral("createWorkingSet");
const QString kImportKey = QStringLiteral("importWorkingSet");
const QString kClearKey = QStringLiteral("clearWorkingSet");
const QString kResumeKey = QStringLiteral("resumePackage");

// The overload with an error code does not throw: a missing or unreadable location counts as no
// folder.
bool isFolder(const fs::path& location) {
    std::error_code error;
    return fs::is_directory(location, error);
}

// A folder means the project document inside it; anything else, also what cannot be looked at, is the
// document itself.
fs::path projectFileOf(const fs::path& location) {
    return isFolder(location) ? location / kProjectFileName : location;
}

// Judges the name alone and ignores case, so "LIVE.PCG" matches. Whether the item is a folder has
// to be asked separately.
bool hasPCGExtension(const fs::path& item) {
    return lowercased(item.extension().string()) == ".pcg";
}

QString locationText(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace

WorkingSetController::WorkingSetController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                           SourceSession& source, WorkspaceNavigation& navigation,
                                           WorkspacePresenter& presenter, AppSettings& settings,
                                           fs::path wholeSetRoot, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source),
      navigation_(navigation), presenter_(presenter), settings_(settings),
      wholeSetRoot_(std::move(wholeSetRoot)) {}

// A review project keeps its whole sets beside itself: "/tmp/r/project.json" gives
// "/tmp/r/WholeSets". Otherwise they go below the application's data folder.
fs::path WorkingSetController::wholeSetWorkspaceRoot(const fs::path& dataFolder,
                                                     const std::optional<QString>& reviewProject) {
    if (reviewProject) {
        return fs::path(QFile::encodeName(*reviewProject).toStdString()).parent_path() / "WholeSets";
    }
    return dataFolder / "Tessaro" / "WholeSets";
}

// The name is cut before it is tested, so a character outside Latin-1 after the 24th does no harm.
// One within the first 24 discards the whole folder name in favour of the default name.
std::string WorkingSetController::newSetName(const fs::path& folder) {
    const std::string name = leadingCharacters(folder.filename().string(), kNewSetNameLength);
    return Latin1::encode(name) ? name : interfaceSetlistName(kClearedSetName);
}

// "Live.PCG" becomes "Live – Bearbeitung"; the panel offers it as the folder name and the user may
// change it.
QString WorkingSetController::workingCopyName(const fs::path& pcg) {
    return QStringLiteral("%1 \u2013 Bearbeitung").arg(locationText(pcg.stem()));
}

// Decides from names and folder contents, without opening a PCG or a project. The order of the
// tests matters: a folder with project.json is a project even if PCG files lie beside it.
WorkingSetChoice WorkingSetController::classify(const fs::path& item) {
    if (hasPCGExtension(item) && !isFolder(item)) {
        return {WorkingSetChoice::Kind::wholeSet, item};
    }
    std::error_code error;
    // Anything that is no folder, even a path that does not exist, is taken for a project
    // document; loading it then reports what is wrong.
    if (!isFolder(item) || fs::exists(item / kProjectFileName, error)) {
        return {WorkingSetChoice::Kind::project, item};
    }
    std::vector<fs::path> sets;
    // Looks at the folder's direct entries, not at subfolders. A failed step ends the loop, so the
    // error has to be tested again afterwards, or a partly read folder could pass as holding a
    // single set.
    for (fs::directory_iterator entry(item, error), end; !error && entry != end; entry.increment(error)) {
        if (hasPCGExtension(entry->path())) {
            sets.push_back(entry->path());
        }
    }
    // One PCG is unambiguous; with none or with two there is nothing to choose by, and the user
    // has to pick the file.
    if (error || sets.size() != 1) {
        return {WorkingSetChoice::Kind::refused, item};
    }
    return {WorkingSetChoice::Kind::wholeSet, sets.front()};
}

// The callback must not be empty. It receives the error on failure, or null once the project is
// already shown, so it can report success without checking the session.
void WorkingSetController::activateWorkingSet(const fs::path& location,
                                              std::function<void(std::exception_ptr)> then) {
    tasks_.run<Activation>(
        kActivateKey, TaskRunner::Cancellation::runsToEnd, [location] { return loadActivation(location); },
        [this, then = std::move(then)](TaskOutcome<Activation> outcome) {
            if (!outcome.value) {
                then(outcome.error);
                return;
            }
            apply(std::move(*outcome.value));
            then(nullptr);
        });
}

// `make` runs inside the task and returns a file or project folder; what it wrote is loaded back
// from there, so the project shown is the one on disk. `before` runs after a successful load and
// ahead of the switch, and is skipped on failure or cancellation. The failure text needs a %1 for
// the reason.
void WorkingSetController::runActivation(const QString& key, TaskRunner::Cancellation cancellation,
                                         std::function<fs::path()> make, Texts texts,
                                         std::function<void()> before) {
    tasks_.run<Activation>(
        key, cancellation, [make = std::move(make)] { return loadActivation(make()); },
        [this, texts = std::move(texts), before = std::move(before)](TaskOutcome<Activation> outcome) {
            if (outcome.cancelled) {
                tasks_.setStatus(texts.cancelled);
                return;
            }
            if (!outcome.value) {
                tasks_.setStatus(texts.failurePrefix.arg(describe(outcome.error)));
                return;
            }
            if (before) {
                before();
            }
            apply(std::move(*outcome.value));
            tasks_.setStatus(texts.success);
        });
}

// Runs within the task, so it touches no member. What the load throws arrives as the error of the
// outcome.
WorkingSetController::Activation WorkingSetController::loadActivation(const fs::path& location) {
    const fs::path file = projectFileOf(location);
    return Activation{file, ProjectStore::load(file)};
}

// The setting is written last, once the session has taken the project over.
void WorkingSetController::apply(Activation activation) {
    // Taken before the next line moves the path away.
    const QString path = locationText(activation.projectFile);
    project_.activateWorkingSet(std::move(activation.projectFile), std::move(activation.project));
    navigation_.showSection(WorkspaceSection::setlists);
    settings_.setText(AppSettings::activeProjectKey, path);
}

// Without a chooser the request is dropped silently, and so is a dismissed panel. The callback is
// kept by the panel, so callers must capture their values by copy.
void WorkingSetController::choose(const WorkingSetPanel& panel, std::function<void(const fs::path&)> chosen) {
    if (!chooser_) {
        return;
    }
    chooser_(panel, [this, chosen = std::move(chosen)](std::optional<fs::path> path) {
        // The window may have started work while the dialog was open.
        if (path && !tasks_.loading()) {
            chosen(*path);
        }
    });
}

// The root is copied into the task along with the PCG path, so the work does not read the
// controller's members.
void WorkingSetController::openWholeWorkingSet(const fs::path& pcg) {
    tasks_.setStatus(QStringLiteral("Öffne vollständiges Zielset und sichere seinen Bestand …"));
    runActivation(
        kWholeSetOpenKey, TaskRunner::Cancellation::runsToEnd,
        [pcg, root = wholeSetRoot_] {
            return WholeSetWorkspace::open(pcg, root, WholeSetExporter::exportWriters().exportFolders);
        },
        {QStringLiteral("Vollständiges Zielset geöffnet · alle enthaltenen Programs, Combis und 128 Setlists "
                        "bleiben erhalten."),
         QStringLiteral("Zielset nicht geöffnet: %1"), QString()});
}

// The panel is opened from the guard's callback, so it does not appear while the guard holds the
// request back.
void WorkingSetController::createWorkingSet() {
    guard_.requestDetailNavigation([this] { createWorkingSetUnchecked(); });
}

void WorkingSetController::createWorkingSetUnchecked() {
    choose({WorkingSetPanel::Kind::newFolder, "Neues Set erstellen",
            QStringLiteral("Wähle einen neuen Projektordner. Dein bisheriges Set bleibt gespeichert und kann "
                           "später wieder geöffnet werden."),
            QStringLiteral("Neues Set")},
           [this](const fs::path& folder) {
               // The chosen folder serves twice: as the place of the project and, through
               // newSetName(), as the source of the set's name.
               runActivation(kNewSetKey, TaskRunner::Cancellation::runsToEnd,
                             [folder] { return ProjectWorkspaceEditor::create(folder, newSetName(folder)); },
                             {QStringLiteral(
                                  "Neues leeres Set erstellt. Öffne eine Quelle und übernimm die gewünschten "
                                  "Klänge."),
                              QStringLiteral("Neues Set nicht erstellt: %1"), QString()});
           });
}

// Imports nothing yet: it hands the file to the presenter, and choosePCGWorkingDestination() does
// the work once the setlists are known. The fresh id makes picking the same file twice two
// distinct requests.
void WorkingSetController::choosePCGSetlistImport() {
    guard_.requestDetailNavigation([this] {
        choose({WorkingSetPanel::Kind::file, "Setlists aus PCG importieren", QString(), QString()},
               [this](const fs::path& pcg) {
                   presenter_.setWorkingImportPCG(WorkingPCGImport{UUID::random(), pcg});
               });
    });
}

// Loading is tested here, before the panel opens, and again by choose() when it closes. The
// selection is copied at the call, so later changes to it do not affect the import.
void WorkingSetController::choosePCGWorkingDestination(const fs::path& pcg, const std::set<int>& setlists,
                                                       bool omitUnnamed) {
    if (tasks_.loading()) {
        return;
    }
    choose(
        {WorkingSetPanel::Kind::newFolder, "Arbeitskopie des Kronos-Sets erstellen",
         QStringLiteral("Wähle einen neuen Projektordner. Die Original-PCG bleibt unverändert. Verfügbare "
                        "zugehörige Sampledateien werden im Projekt gesichert."),
         workingCopyName(pcg)},
        [this, pcg, setlists, omitUnnamed](const fs::path& folder) {
            tasks_.setStatus(QStringLiteral("Importiere Setlists und sichere die Quelldateien …"));
            runActivation(
                kImportKey, TaskRunner::Cancellation::runsToEnd,
                [pcg, setlists, folder, omitUnnamed] {
                    return PCGWorkingSetImport::create(pcg, setlists, folder, omitUnnamed,
                                                       WholeSetExporter::exportWriters().exportFolders);
                },
                {QStringLiteral("%1 Setlists als bearbeitbares Zielset importiert. Weitere Quellsets lassen "
                                "sich links öffnen und ergänzen.")
                     .arg(setlists.size()),
                 QStringLiteral("PCG-Set nicht importiert: %1"), QString()});
        });
}

// Raises the presenter's flag and changes no data; without a project there is nothing to clear and
// the flag stays down.
void WorkingSetController::requestClearWorkingSet() {
    guard_.requestDetailNavigation([this] {
        if (project_.project()) {
            presenter_.setShowClearWorkingSet(true);
        }
    });
}

// Checks the conditions again itself, since work may have begun or the project gone since the
// request.
void WorkingSetController::clearWorkingSet() {
    if (tasks_.loading() || !project_.project() || !project_.projectURL()) {
        return;
    }
    // Copies serve two purposes: the task works on the state of this moment, and the result is
    // compared with it before anything is installed.
    const KronosProject shown = *project_.project();
    const fs::path url = *project_.projectURL();
    tasks_.run<KronosProject>(
        kClearKey, TaskRunner::Cancellation::runsToEnd,
        [shown, url] {
            const KronosProject cleared = ProjectWorkspaceEditor::emptyProject(interfaceSetlistName(kClearedSetName));
            const fs::path backup = url.parent_path() / ("Set-Backup-" + UUID::random().toString() + ".json");
            // The backup is written first. If that fails, the exception ends the task before the
            // project file is touched. The random part of the name gives each clearing its own
            // file, so an earlier backup is not overwritten.
            ProjectStore::save(shown, backup);
            ProjectRepository::replace(cleared, url, shown);
            // The cleared set is read back from the file, so the session shows what was actually
            // stored.
            return ProjectStore::load(url);
        },
        [this, shown, url](TaskOutcome<KronosProject> outcome) {
            if (!outcome.value) {
                tasks_.setStatus(QStringLiteral("Set nicht entfernt: %1").arg(describe(outcome.error)));
                return;
            }
            // Nothing else may replace the project while the clearing runs; should it have, the file
            // holds the cleared set and the next refresh shows it.
            if (project_.projectURL() != url || project_.project() != shown) {
                return;
            }
            // The location is unchanged, so this does not go through apply() and the
            // active-project setting stays valid.
            project_.installClearedProject(std::move(*outcome.value));
            navigation_.showSection(WorkspaceSection::setlists);
            tasks_.setStatus(
                QStringLiteral("Set entfernt. Rückgängig oder die Set-Backup-Datei im Projektordner "
                               "stellen es wieder her. Quelldateien sind erhalten."));
        });
}

void WorkingSetController::chooseWorkingProject() {
    guard_.requestDetailNavigation([this] { chooseWorkingProjectUnchecked(); });
}

// One panel serves both projects and PCG files; classify() tells them apart afterwards.
void WorkingSetController::chooseWorkingProjectUnchecked() {
    choose(
        {WorkingSetPanel::Kind::fileOrFolder, "Set öffnen",
         QStringLiteral("Wähle ein Arbeitsprojekt (project.json oder Projektordner) oder eine Kronos-PCG zum "
                        "Bearbeiten."),
         QString()},
        [this](const fs::path& item) {
            const WorkingSetChoice choice = classify(item);
            switch (choice.kind) {
            // Refusal leaves the current project shown and asks for a clearer choice.
            case WorkingSetChoice::Kind::refused:
                tasks_.setStatus(
                    QStringLiteral("Bitte eine einzelne PCG-Datei oder einen Arbeitsprojektordner "
                                   "mit project.json auswählen."));
                return;
            case WorkingSetChoice::Kind::wholeSet:
                // For a folder this is the PCG found inside it, not the folder that was picked.
                openWholeWorkingSet(choice.location);
                return;
            case WorkingSetChoice::Kind::project:
                // Uses the callback form because the two result texts are set here;
                // runActivation() would set them itself.
                activateWorkingSet(choice.location, [this](const std::exception_ptr& error) {
                    tasks_.setStatus(error ? QStringLiteral("Projekt nicht geöffnet: %1").arg(describe(error))
                                           : QStringLiteral("Arbeitsprojekt geöffnet."));
                });
                return;
            }
        });
}

void WorkingSetController::chooseResumePackage() {
    guard_.requestDetailNavigation([this] { chooseResumePackageUnchecked(); });
}

// Two panels in a row, the package first and then the new folder. Dismissing either one ends the
// process with nothing written, and choose() tests for running work after both.
void WorkingSetController::chooseResumePackageUnchecked() {
    choose({WorkingSetPanel::Kind::folder, "Exportpaket mit Projektstand öffnen", QString(), QString()},
           [this](const fs::path& package) {
               choose(
                   {WorkingSetPanel::Kind::newFolder, "Neuen Arbeitsprojekt-Ordner wählen",
                    QStringLiteral("Der Projektstand wird in einem neuen Ordner wiederaufgenommen."),
                    QStringLiteral("Kronos-Arbeitsprojekt")},
                   [this, package](const fs::path& destination) {
                       tasks_.setStatus(QStringLiteral("Prüfe Paket und stelle Quellenbestand wieder her …"));
                       // Of the tasks here this is the one that may be cancelled, hence its third
                       // text, which the others leave empty. The open source is closed once the
                       // resumed project has loaded and just before it is shown; after a failure
                       // or a cancellation the source stays open.
                       runActivation(
                           kResumeKey, TaskRunner::Cancellation::allowed,
                           [package, destination] {
                               return PortableProjectPackage::open(
                                   package, destination, WholeSetExporter::exportWriters().exportFolders);
                           },
                           {QStringLiteral("Projektstand mit gesicherten Quellversionen wiederaufgenommen."),
                            QStringLiteral("Projektstand nicht geöffnet: %1"),
                            QStringLiteral("Wiederaufnahme abgebrochen.")},
                           [this] { source_.closeSource(); });
                   });
           });
}

} // namespace tessaro::app
