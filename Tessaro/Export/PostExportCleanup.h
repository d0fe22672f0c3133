#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard headers that the core's headers include.
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QObject>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tessaro::app {

// One question of the clean-up after an export, as the window asks it. Texts marked for translation are
// German and translated when the question is built; the others (paths) are shown as they are.
struct CleanupPrompt {
    enum class Style { information, warning };

    struct Text {
        QString text;
        bool translated = true;

        bool operator==(const Text&) const = default;
    };

    Style style = Style::information;
    QString message;               // German
    std::vector<Text> informative; // joined without separators
    std::vector<QString> buttons;  // German, in order; the first is the default button

    bool operator==(const CleanupPrompt&) const = default;
};

// Asks `prompt` without blocking and answers on the interface thread with the index of the button chosen,
// none when the question was closed without one. Returns false, answering never, when the window cannot
// ask now (it is not shown).
using CleanupPrompter =
    std::function<bool(const CleanupPrompt& prompt, std::function<void(std::optional<std::size_t>)> answer)>;

// After a compact set was written the window offers three ways on: keep working, empty the process-wide
// caches, or, for a working project the application keeps in a managed folder of its own
// ("<data>/Tessaro/WholeSets/<UUID>" or ".../Sessions/<UUID>"), move that folder with its archived source
// copies to the trash and end the session. The way to the trash is guarded three times (when the offer is
// made, when the confirmation opens and when it is answered): an answer that comes after the project
// changed, another project was opened or work started does nothing. The export and the sources are never
// touched. Interface thread only.
class PostExportCleanup : public QObject {
    Q_OBJECT

public:
    // Button indices of the offer and of the confirmation.
    static constexpr std::size_t kKeepWorking = 0;
    static constexpr std::size_t kClearCaches = 1;
    static constexpr std::size_t kRemoveCopies = 2;
    static constexpr std::size_t kMoveToTrash = 1;

    // `stopPlayback` stops whatever plays a sample preview.
    PostExportCleanup(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                      SoundDetails& details, ProjectChecks& checks, ExportWorkflow& exports,
                      WorkspacePresenter& presenter, AppSettings& settings,
                      std::function<void()> stopPlayback, QObject* parent = nullptr);

    // The window's questions; without a prompter nothing is offered.
    void setPrompter(CleanupPrompter prompter) { prompter_ = std::move(prompter); }

    // The folder the application keeps its own data in: "Tessaro" in the user's data folder.
    std::filesystem::path applicationSupportRoot() const;
    // True when `projectURL` is a project document in a managed folder under `root` (any doubt counts as
    // not).
    static bool recyclable(const std::filesystem::path& projectURL, const std::filesystem::path& root);

    // "Export erfolgreich": offered while the window still shows `exportedProject` from
    // `exportedProjectURL`; the third button only for a recyclable project.
    void offerPostExportCleanup(const std::filesystem::path& destination,
                                const KronosProject& exportedProject,
                                const std::filesystem::path& exportedProjectURL);
    // "Projektkopien entfernen?": asked while the window shows `expected` from `url` and no work runs; the
    // move to the trash starts only when that still holds at the answer and `destination` still exists.
    // It runs in the background under the project's lock; the stored project must still equal `expected`.
    // Afterwards the window holds no project and no source, and the caches are emptied. A failure writes
    // its description to the status line and changes nothing.
    void confirmRecycleExportedWorkspace(const std::filesystem::path& destination,
                                         const KronosProject& expected, const std::filesystem::path& url);
    // Empties the inspection and the sample-memory caches in the background, then says so: "Caches
    // geleert. Dein Arbeitsprojekt bleibt erhalten." while the project stays, else that the session ended.
    // Nothing cancels it.
    void clearPostExportCaches(bool keepingProject);

private:
    // The window still shows `project` from `url`.
    bool stillShows(const KronosProject& project, const std::filesystem::path& url) const;
    void recycle(const std::filesystem::path& destination, const KronosProject& expected,
                 const std::filesystem::path& url);
    // The window after its project went to the trash: no project, no source, nothing remembered of them.
    void resetWindow();

    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    SoundDetails& details_;
    ProjectChecks& checks_;
    ExportWorkflow& exports_;
    WorkspacePresenter& presenter_;
    AppSettings& settings_;
    std::function<void()> stopPlayback_;
    CleanupPrompter prompter_;
};

} // namespace tessaro::app
