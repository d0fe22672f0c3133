#pragma once

#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaro::app {

// The lists the window rebuilds by itself whenever what they show from changed.
enum class WindowRefresh { sourceLists, targetLists, targetSamples, automaticAllocation };
inline constexpr std::array kWindowRefreshes = {WindowRefresh::sourceLists, WindowRefresh::targetLists,
                                                WindowRefresh::targetSamples,
                                                WindowRefresh::automaticAllocation};

// One step of a refresh. Called on the interface thread when the step begins, it takes what its work
// needs and returns the work, which runs on the pool under the refresh's cancellation and returns what
// to apply back on the interface thread. An empty work skips the step.
using RefreshApply = std::function<void()>;
using RefreshWork = std::function<RefreshApply()>;
using RefreshStep = std::function<RefreshWork()>;

// What the library's comparison controls put into the browser keys: the comparison mode, the PCG the
// target side compares with and the token that forces both sides to reload.
struct ComparisonKeyParts {
    int mode = 0;
    std::optional<std::filesystem::path> file;
    std::optional<UUID> refresh;
};

// The window's keyed refreshes. Each refresh has a key made of everything its lists are built from;
// whenever the key changes, the running refresh is given up and a new one waits a moment (so that a burst
// of changes, such as clicking through sources, is followed by one rebuild) and then runs its steps in
// order. A refresh given up in its wait or its work ends without any effect and runs no further step.
// The steps are registered by the lists that are rebuilt. Interface thread only.
class WindowRefreshes : public QObject {
    Q_OBJECT

public:
    WindowRefreshes(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                    WorkspacePresenter& presenter, ExportWorkflow& exports, RefreshClock& clock,
                    QObject* parent = nullptr);
    ~WindowRefreshes() override;

    // How long a refresh waits after its key last changed.
    static std::chrono::milliseconds wait(WindowRefresh refresh);

    // The source side's lists: the source file, its version and the forced-refresh mark.
    QString sourceBrowserKey() const;
    // The target side's lists: the comparison and, while the working project is compared, the project.
    QString targetBrowserKey() const;
    // The project and the revision of its allocation ("none" without a project).
    QString projectBrowserKey() const;
    // The automatic allocation: the way of exporting, its inputs, the busy flag, the export sheet and
    // the open review panel.
    QString automaticAllocationKey() const;
    // The key `refresh` runs under.
    QString key(WindowRefresh refresh) const;

    void addStep(WindowRefresh refresh, RefreshStep step);
    // Where the browser keys read the comparison from; until it is given, mode 0 with no file and no token.
    void setComparisonParts(std::function<ComparisonKeyParts()> parts);

    // The export sheet's keyed task: while the expert export is shown, every change of the export's auto-check
    // key gives up the waiting automatic preparation and starts it anew; closing the sheet ends it.
    // None while the sheet is closed.
    const std::optional<QString>& exportPreparationKey() const noexcept { return exportKey_; }

    // The window is shown: every refresh starts with its key now.
    void start();
    // Looks at every key again; a refresh whose key changed starts anew.
    void keysMayHaveChanged();
    // The window goes away: every refresh is given up until start() is called again.
    void cancelAll();

Q_SIGNALS:
    // Emitted when the running refresh `refresh` is given up (its key changed or the window goes away):
    // a step that started work of its own ends it.
    void givenUp(tessaro::app::WindowRefresh refresh);
    // Emitted when a new run of `refresh` begins its wait, with its key already current: the lists it
    // rebuilds show that they are loading from now on.
    void waiting(tessaro::app::WindowRefresh refresh);

private:
    struct Run {
        QString key;
        std::uint64_t generation = 0;
        std::unique_ptr<RefreshClock::Wait> wait;
        std::vector<RefreshStep> steps;
    };

    Run& run(WindowRefresh refresh) { return runs_[static_cast<std::size_t>(refresh)]; }
    static QString taskKey(WindowRefresh refresh);
    void giveUp(WindowRefresh refresh);
    void restart(WindowRefresh refresh);
    void runStep(WindowRefresh refresh, std::uint64_t generation, std::size_t step);
    void exportSheetMayHaveChanged();
    // The easy sheet's keyed task: while the easy export is shown, every change of the automatic
    // allocation key lets it prepare the export plan (ExportWorkflow::prepareEasyExport, which starts it
    // at most once per project state).
    void easySheetMayHaveChanged(bool open);

    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    WorkspacePresenter& presenter_;
    ExportWorkflow& exports_;
    RefreshClock& clock_;
    std::array<Run, kWindowRefreshes.size()> runs_{};
    bool started_ = false;
    bool exportShown_ = false;
    std::optional<QString> exportKey_;
    std::optional<QString> easyKey_;
    bool exportOpen_ = false;
    std::unique_ptr<RefreshClock::Wait> exportWait_;
    std::function<ComparisonKeyParts()> comparison_;
};

} // namespace tessaro::app
