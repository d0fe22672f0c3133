/*
 * Turns a written export into up to two questions and acts on the answers. The workflow's
 * setWritten signal leads to the offer, whose answer either empties the shared caches or opens the
 * confirmation for the trash. The confirmed move runs as a task, and its success resets the
 * sessions, the presenter and the export workflow and then empties the caches too. The exported
 * project and its path travel by value through each answer callback, so every stage can compare
 * them with what the session holds by then.
 */
#include "Tessaro/Export/PostExportCleanup.h"

#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectRepository.h"
#include "SampleBanks/SampleMemoryInventoryCache.h"
#include "Support/Files.h"
#include "Support/Trash.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <cerrno>
#include <system_error>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// Two keys, because the second job is started from the completion handler of the first: recycle
// ends in resetWindow, which calls clearPostExportCaches.
const QString kRecycleKey = QStringLiteral("recycleManagedWorkspace");
const QString kCachesKey = QStringLiteral("clearPostExportCaches");

CleanupPrompt::Text verbatim(QString text) {
    return {std::move(text), false};
}

CleanupPrompt::Text german(QString text) {
    return {std::move(text), true};
}

} // namespace

PostExportCleanup::PostExportCleanup(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                                     SoundDetails& details, ProjectChecks& checks, ExportWorkflow& exports,
                                     WorkspacePresenter& presenter, AppSettings& settings,
                                     std::function<void()> stopPlayback, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source), details_(details), checks_(checks),
      exports_(exports), presenter_(presenter), settings_(settings), stopPlayback_(std::move(stopPlayback)) {
    // With this object as the context, Qt drops the connection when it is destroyed, so the lambda
    // cannot run on a dead cleanup.
    connect(&exports_, &ExportWorkflow::setWritten, this,
            [this](const fs::path& destination, const KronosProject& project, const fs::path& projectURL) {
                offerPostExportCleanup(destination, project, projectURL);
            });
}

fs::path PostExportCleanup::applicationSupportRoot() const {
    return project_.dataFolder() / "Tessaro";
}

// The answer is whether ManagedWorkspaceCleanup::directory throws; the folder it finds is not used
// here. An exception of any type becomes false, so the offer merely loses its third button.
bool PostExportCleanup::recyclable(const fs::path& projectURL, const fs::path& root) {
    try {
        ManagedWorkspaceCleanup::directory(projectURL, root);
        return true;
    } catch (...) {
        return false;
    }
}

// Compares whole values, not identities: an edit made after the export makes the project unequal
// even though its path is the same, and a project opened from another path fails on the second
// half. With no project open the first comparison is already false.
bool PostExportCleanup::stillShows(const KronosProject& project, const fs::path& url) const {
    return project_.project() == project && project_.projectURL() == url;
}

void PostExportCleanup::offerPostExportCleanup(const fs::path& destination,
                                               const KronosProject& exportedProject,
                                               const fs::path& exportedProjectURL) {
    if (!stillShows(exportedProject, exportedProjectURL) || !prompter_) {
        return;
    }
    const bool removable = recyclable(exportedProjectURL, applicationSupportRoot());
    CleanupPrompt prompt;
    prompt.message = QStringLiteral("Export erfolgreich");
    prompt.informative = {
        german(QStringLiteral("Möchtest du die Caches leeren? Das Arbeitsprojekt und seine gesicherten "
                              "Quellkopien bleiben zum Weiterbearbeiten erhalten.")),
        verbatim(QStringLiteral("\n\n%1\n\n").arg(QString::fromStdString(destination.string()))),
        german(
            QStringLiteral("Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos kopieren. "
                           "User-Sample-Banken werden nicht direkt vom USB-Stick geladen.")),
        verbatim(QStringLiteral("\n")),
        german(
            QStringLiteral("Lade die PCG mit der gleichnamigen KSC und, falls vorhanden, KGE. Die gemeinsame "
                           "KSC lädt den bisherigen Samplebestand und alle Zusatzbanken zusammen. Einzelne "
                           "Banken müssen nicht separat ausgewählt werden.")),
    };
    // The order has to match the index constants: 0 keeps working, 1 is kClearCaches, 2 is
    // kRemoveCopies. The third button is appended last, so its absence does not shift the other
    // two.
    prompt.buttons = {QStringLiteral("Weiterarbeiten"), QStringLiteral("Caches leeren")};
    if (removable) {
        prompt.buttons.push_back(QStringLiteral("Projektkopien entfernen …"));
    }
    // A question closed without a choice gives an empty optional, which equals neither constant,
    // so it ends like "Weiterarbeiten". Emptying the caches needs no new look at the project, as
    // it does not touch it; removing the copies does, and confirmRecycleExportedWorkspace takes
    // that look first.
    prompter_(prompt, [this, destination, exportedProject, exportedProjectURL,
                       removable](std::optional<std::size_t> answer) {
        if (answer == kClearCaches) {
            clearPostExportCaches(true);
        } else if (answer == kRemoveCopies && removable) {
            confirmRecycleExportedWorkspace(destination, exportedProject, exportedProjectURL);
        }
    });
}

void PostExportCleanup::confirmRecycleExportedWorkspace(const fs::path& destination,
                                                        const KronosProject& expected, const fs::path& url) {
    if (!stillShows(expected, url) || tasks_.loading() || !prompter_) {
        return;
    }
    CleanupPrompt prompt;
    prompt.style = CleanupPrompt::Style::warning;
    prompt.message = QStringLiteral("Projektkopien entfernen?");
    prompt.informative = {
        german(QStringLiteral("Das aktuelle Arbeitsprojekt mit seinen gesicherten Quellkopien wird in den "
                              "Papierkorb verschoben. Die Sitzung endet. Dein Export und die ursprünglichen "
                              "Quellsets bleiben erhalten. Zum Fortsetzen dieses Projekt aus dem Papierkorb "
                              "wiederherstellen.")),
        verbatim(QStringLiteral("\n\n%1").arg(QString::fromStdString(url.parent_path().string()))),
    };
    // "Abbrechen" stands first and is therefore the default button, so confirming by reflex moves
    // nothing. The trash is index 1 here, the same number that means kClearCaches in the offer.
    prompt.buttons = {QStringLiteral("Abbrechen"), QStringLiteral("In den Papierkorb verschieben")};
    prompter_(prompt, [this, destination, expected, url](std::optional<std::size_t> answer) {
        // Time passes while the question is open, so the conditions checked before asking are
        // checked again before the move starts.
        if (answer == kMoveToTrash && stillShows(expected, url) && !tasks_.loading()) {
            recycle(destination, expected, url);
        }
    });
}

void PostExportCleanup::recycle(const fs::path& destination, const KronosProject& expected,
                                const fs::path& url) {
    // Read here, before the task starts, so that the worker gets plain copies and does not reach
    // into project_ from its thread.
    const fs::path root = applicationSupportRoot();
    // The lock and the move wait on the disk: off the interface thread, with the window busy meanwhile so
    // that nothing changes the project until the window has let go of it.
    tasks_.run<bool>(
        kRecycleKey, TaskRunner::Cancellation::runsToEnd,
        [destination, expected, url, root] {
            std::error_code error;
            // The export must still be there before the working copies go. The error_code overload
            // returns false instead of throwing when the lookup itself fails, so that case is
            // reported as ENOENT too.
            if (!fs::exists(destination, error)) {
                throw FileError(FileOperation::accessing, destination, ENOENT);
            }
            FreedesktopTrash trash = FreedesktopTrash::home();
            ProjectRepository::recycleManagedWorkspace(url, expected, root, trash);
            return true;
        },
        [this](TaskOutcome<bool> outcome) {
            // The window lets go of its project only after the move reported success. On an error
            // it keeps everything and shows the description; an outcome with neither error nor
            // value changes nothing.
            if (outcome.error) {
                tasks_.setStatus(describe(outcome.error));
            } else if (outcome.value) {
                resetWindow();
            }
        });
}

// Playback stops first, before the details and the source it may play from are closed. The caches
// come last, after the sessions that were shown have been closed.
void PostExportCleanup::resetWindow() {
    if (stopPlayback_) {
        stopPlayback_();
    }
    details_.closeDetails();
    source_.closeSource();
    checks_.clearProjectAudits();
    source_.forgetBrowserSources();
    project_.closeProject();
    // The export the project made is over with it: its sheet closes and a jump it asked for is dropped.
    presenter_.setPendingIssueJump(std::nullopt, false);
    presenter_.setShowExport(false);
    exports_.reset();
    settings_.remove(AppSettings::activeProjectKey);
    clearPostExportCaches(false);
}

// Both caches are shared by the whole process, so the job needs nothing from this object.
// keepingProject does not change what is emptied, only which sentence the status line gets.
void PostExportCleanup::clearPostExportCaches(bool keepingProject) {
    tasks_.runQuietly<bool>(
        kCachesKey,
        [] {
            PCGInspectionCache::shared().clear();
            SampleMemoryInventoryCache::shared().clear();
            return true;
        },
        [this, keepingProject](TaskOutcome<bool>) {
            tasks_.setStatus(keepingProject
                                 ? QStringLiteral("Caches geleert. Dein Arbeitsprojekt bleibt erhalten.")
                                 : QStringLiteral("Sitzung beendet. Projektkopien liegen im Papierkorb; dein "
                                                  "Export bleibt erhalten."));
        });
}

} // namespace tessaro::app
