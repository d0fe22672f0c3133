// One automatic allocation of the full 128 × 128 working project of the placement benchmark, as the window
// runs it: the refresh's key, the run's guard and snapshot, the released texts read, the planner on the
// pool and, back on the interface thread, the comparisons of the whole project before the plan is taken.
// The baseline is the planner call alone with the same request. The window-side work should stay within a
// tenth of the plan.

#include "Benchmarks/FullPlacementProject.h"
#include "Benchmarks/RatioReporter.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Refreshes/AutomaticAllocation.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Workspace/ProjectChecks.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tessaro {
namespace {

using namespace tessaro::app;

// Waits that never elapse: the benchmark starts each run itself.
class IdleClock final : public RefreshClock {
public:
    std::unique_ptr<Wait> after(std::chrono::milliseconds, std::function<void()>) override { return nullptr; }
};

// Sleeps until an event comes, as the window's event loop does. The overload with a time limit drops
// WaitForMoreEvents and spins, and a spinning interface thread takes a core from the planner it waits for.
void processUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The window's controllers over the project, with the target chosen and every user program slot released.
struct Window {
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project;
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    WorkspaceNavigation navigation{guard};
    SoundDetails details{tasks, guard, project, source, setlists};
    WorkspacePresenter presenter{tasks, project, setlists, navigation, details};
    ProjectChecks checks{tasks, project, source, setlists};
    ExportWorkflow exports{tasks, project, checks, settings};
    IdleClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exports, clock};
    AutomaticAllocation allocation{tasks, project, exports, presenter, refreshes};

    explicit Window(const bench::FullPlacementProject& full, const std::filesystem::path& dataFolder)
        : project(tasks, guard, settings, dataFolder) {
        project.loadDraftProject({"Tessaro", "--project", full.request.projectURL.string()});
        processUntil([this] { return !tasks.loading(); });
        if (!project.project()) {
            throw std::runtime_error(tasks.status().toStdString());
        }
        exports.setPlacementTarget(full.run.target.id);
        exports.setText(ExportText::programs,
                        QStringLiteral("U-A:000-127, U-B:000-127, U-C:000-127, U-D:000-127, U-E:000-127, "
                                       "U-F:000-127, U-G:000-127, U-AA:000-127, U-BB:000-127, U-CC:000-127, "
                                       "U-DD:000-127, U-EE:000-127, U-FF:000-127, U-GG:000-127"));
    }
};

// The window chooses its target among the project's sources, so the target is one of them here (as when
// the user has opened it); the baseline plans the same document.
// The window chooses its target among the project's sources, so here the target is one of them too (as
// once the user has opened it); the baseline plans the same document.
const bench::FullPlacementProject& setup() {
    static bench::FullPlacementProject built;
    static const bool targetAdded = [] {
        built.run.project.sources.push_back(built.run.target);
        test::ProjectFixture::writeDocument(built.run.project, built.request.projectURL.parent_path());
        return true;
    }();
    (void)targetAdded;
    return built;
}

Window& window() {
    static test::TemporaryDirectory data;
    static Window built(setup(), data.path());
    return built;
}

void allocationRunOf128By128Slots(benchmark::State& state) {
    Window& shown = window();
    for (auto _ : state) {
        shown.exports.setPlacementReport(nullptr); // as the window does when an input changes
        benchmark::DoNotOptimize(shown.refreshes.automaticAllocationKey());
        shown.allocation.refreshAutomaticAllocation();
        processUntil([&shown] { return !shown.exports.automaticAllocationBusy(); });
        if (!shown.exports.placementReport()) {
            state.SkipWithError(shown.exports.allocationMessage().toStdString().c_str());
            return;
        }
    }
}

void plannerCallAlone(benchmark::State& state) {
    ProjectPlacementRequest request = setup().request;
    request.stagingDirectory = request.projectURL.parent_path() / "data";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectPlacementPlanner::plan(request));
    }
}

BENCHMARK(allocationRunOf128By128Slots)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plannerCallAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    // Settings and data of the benchmark's own, never the user's.
    tessaro::test::TemporaryDirectory home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path() / "config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path() / "data").string()));
    QCoreApplication application(argc, argv);
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    tessaro::window();
    return tessaro::bench::runWithRatios(argc, argv, {{"allocationRunOf128By128Slots", "plannerCallAlone"}},
                                         bytes);
}
