// The longest stretch the interface thread works without returning to its event loop, for what a user does
// in the window on a full-size target (a whole set of the full preset) with a full-size source beside it:
// opening the source, switching to each section, opening the export sheet, opening the program change of
// a combi timbre with every program of the target, the library refresh a commit of the window's own
// brings, and the undo of a commit that emptied the first set list. Each figure is the longest such stretch from the action until the window rests again, in
// milliseconds; while it stays under 100 ms the window never freezes. The window runs offscreen; nothing is
// asserted, the figures are reported.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "Project/ProjectStore.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/WorkspaceExitRegistry.h"
#include "Tessaro/Session/WorkspaceSection.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times every stretch of work of the interface thread: each event it delivers at the outermost level, and
// inside an event that runs an event loop of its own, each stretch between two waits of that loop.
class MeteredApplication : public QApplication {
public:
    MeteredApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    void start() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (depth_ > 0) {
                record();
            }
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                         [this] { stretchStart_ = Clock::now(); });
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ == 0) {
            stretchStart_ = Clock::now();
            current_ = QStringLiteral("%1 to %2")
                           .arg(QString::number(static_cast<int>(event->type())),
                                QString::fromLatin1(receiver->metaObject()->className()));
        }
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0) {
            record();
        }
        return handled;
    }

    // Runs `action` as one stretch of its own, as the click that starts it would.
    template <typename Action>
    void act(Action&& action) {
        ++depth_;
        stretchStart_ = Clock::now();
        current_ = QStringLiteral("the action");
        action();
        --depth_;
        record();
    }

    void reset() {
        longest_ = {};
        longestWhat_.clear();
    }
    double longestSeconds() const { return std::chrono::duration<double>(longest_).count(); }
    // What the longest stretch delivered: "the action", or the event type's number and the receiver's class.
    std::string longestWhat() const { return longestWhat_.toStdString(); }

private:
    void record() {
        const Clock::time_point now = Clock::now();
        if (now - stretchStart_ > longest_) {
            longest_ = now - stretchStart_;
            longestWhat_ = current_;
        }
        stretchStart_ = now;
    }

    int depth_ = 0;
    Clock::time_point stretchStart_ = Clock::now();
    Clock::duration longest_{};
    QString current_;     // the outermost event being delivered
    QString longestWhat_; // and the one of the longest stretch
};

MeteredApplication* application = nullptr;

struct Scene {
    test::TemporaryDirectory folder;
    fs::path projectURL;
    fs::path sources[2]; // the same full preset twice, opened in turn
    std::vector<PCGCatalogEntry> targetPrograms;
    PCGObjectAddress combi;
    app::AppSettings settings;
    app::WorkspaceExitRegistry exits;
    std::unique_ptr<app::WorkspaceWindow> window;

    Scene() {
        const fs::path pcg = test::existingFullSet().write(folder.path(), "Live.PCG");
        projectURL = WholeSetWorkspace::open(pcg, folder / "WholeSets",
                                             WholeSetExporter::exportWriters().exportFolders);
        const test::PCGFixture source = test::PCGFixture::full();
        sources[0] = source.write(folder.path(), "SourceA.PCG");
        sources[1] = source.write(folder.path(), "SourceB.PCG");
        const PCGFile target = PCGChunkReader::read(pcg);
        for (const PCGCatalogEntry& entry : PCGCatalogReader::entries(target.root, target.data)) {
            if (entry.address.kind == PCGObjectKind::program) {
                targetPrograms.push_back(entry);
            } else if (combi.kind != PCGObjectKind::combi) {
                combi = entry.address;
            }
        }
        window = std::make_unique<app::WorkspaceWindow>(
            std::vector<std::string>{"Tessaro", "--project", projectURL.string()}, settings, exits,
            folder / "Data");
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !settle()) {
            throw std::runtime_error("the window did not come to rest after opening the set");
        }
    }

    ~Scene() {
        window.reset();
        QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")).clear();
    }

    bool resting() {
        return window->project().project() && !window->tasks().loading() &&
               !window->library().loading(app::LibrarySide::source) &&
               !window->library().loading(app::LibrarySide::target) &&
               !window->library().secondaryLoading(app::LibrarySide::source) &&
               !window->library().secondaryLoading(app::LibrarySide::target) &&
               !window->exportWorkflow().automaticAllocationBusy();
    }

    // What keeps the window from resting, for the error of a run that never came to rest.
    std::string busyParts() {
        std::string parts;
        const auto add = [&](bool busy, const char* part) {
            if (busy) {
                parts += parts.empty() ? part : std::string(", ") + part;
            }
        };
        add(!window->project().project(), "no project");
        add(window->tasks().loading(), "tasks");
        add(window->library().loading(app::LibrarySide::source), "source library");
        add(window->library().loading(app::LibrarySide::target), "target library");
        add(window->library().secondaryLoading(app::LibrarySide::source), "source secondaries");
        add(window->library().secondaryLoading(app::LibrarySide::target), "target secondaries");
        add(window->exportWorkflow().automaticAllocationBusy(), "automatic allocation");
        return parts;
    }

    // Lets the window work until it rests, and a little longer for what it starts after a pause. False
    // when it did not come to rest within two minutes.
    [[nodiscard]] bool settle() {
        for (int round = 0; round < 2; ++round) {
            if (!QTest::qWaitFor([this] { return resting(); }, 120'000)) {
                return false;
            }
            QTest::qWait(400);
        }
        return true;
    }
};

std::unique_ptr<Scene> shownScene; // made in main, and gone before the application

Scene& scene() {
    return *shownScene;
}

// Lets the window come to rest; one that does not ends the benchmark with an error instead of a figure.
bool settled(benchmark::State& state) {
    if (scene().settle()) {
        return true;
    }
    static std::string error;
    error = "the window did not come to rest within two minutes; still busy: " + scene().busyParts();
    std::fprintf(stderr, "%s\n", error.c_str());
    state.SkipWithError(error.c_str());
    return false;
}

// One run of a benchmark: the longest stretch from `action` until the window rests again.
template <typename Action>
void measure(benchmark::State& state, Action&& action) {
    for (auto _ : state) {
        application->reset();
        application->act(action);
        if (!settled(state)) {
            break;
        }
        state.SetIterationTime(application->longestSeconds());
        state.SetLabel(application->longestWhat());
    }
}

void openFullSizeSource(benchmark::State& state) {
    int next = 0;
    measure(state, [&] { scene().window->source().open(scene().sources[next++ % 2], std::nullopt); });
}

void switchToSection(benchmark::State& state, app::WorkspaceSection section) {
    for (auto _ : state) {
        // From a section without lists, so that the one measured builds what it shows.
        scene().window->navigation().selectSection(section == app::WorkspaceSection::settings
                                                       ? app::WorkspaceSection::setlists
                                                       : app::WorkspaceSection::settings);
        if (!settled(state)) {
            break;
        }
        application->reset();
        application->act([&] { scene().window->navigation().selectSection(section); });
        if (!settled(state)) {
            break;
        }
        state.SetIterationTime(application->longestSeconds());
        state.SetLabel(application->longestWhat());
    }
}

void openExportSheet(benchmark::State& state) {
    for (auto _ : state) {
        application->reset();
        application->act([] { scene().window->presenter().setShowExport(true); });
        if (!settled(state)) {
            break;
        }
        state.SetIterationTime(application->longestSeconds());
        state.SetLabel(application->longestWhat());
        scene().window->presenter().setShowExport(false);
        if (!settled(state)) {
            break;
        }
    }
}

void openProgramChange(benchmark::State& state) {
    Scene& shown = scene();
    const std::optional<SourceVersion> base = [&]() -> std::optional<SourceVersion> {
        const KronosProject& project = *shown.window->project().project();
        for (const SourceVersion& source : project.sources) {
            if (source.id == project.fullSetBaseSourceID) {
                return source;
            }
        }
        return std::nullopt;
    }();
    if (!base || shown.targetPrograms.empty()) {
        state.SkipWithError("the scene has no target programs");
        return;
    }
    for (auto _ : state) {
        application->reset();
        application->act([&] {
            shown.window->presenter().presentProgramChange({UUID::random(), base->id, shown.combi, 0,
                                                           shown.targetPrograms.front().address,
                                                           shown.targetPrograms});
        });
        if (!settled(state)) {
            break;
        }
        state.SetIterationTime(application->longestSeconds());
        state.SetLabel(application->longestWhat());
        shown.window->presenter().close(app::WorkspaceSheet::programChange);
        if (!settled(state)) {
            break;
        }
    }
}

void libraryRefreshAfterACommit(benchmark::State& state) {
    int round = 0;
    measure(state, [&] {
        Scene& shown = scene();
        const KronosProject& project = *shown.window->project().project();
        const UUID list = project.draftSetlists.front().id;
        const fs::path url = shown.projectURL;
        const std::string name = "Abend " + std::to_string(++round);
        shown.window->project().commit<bool>(
            QStringLiteral("benchmarkRename"), app::TaskRunner::Cancellation::allowed,
            [list, name, url] {
                ProjectStore::renameDraftSetlist(list, name, url);
                return true;
            },
            [](const app::TaskOutcome<bool>&) {}, [](const bool&) { return QStringLiteral("Umbenannt."); });
    });
}

void undoALargeChange(benchmark::State& state) {
    for (auto _ : state) {
        Scene& shown = scene();
        const DraftSetlist& first = shown.window->project().project()->draftSetlists.front();
        const UUID list = first.id;
        std::unordered_set<UUID> ids;
        for (const DraftSlot& slot : first.slots) {
            ids.insert(slot.id);
        }
        const fs::path url = shown.projectURL;
        shown.window->project().commit<bool>(
            QStringLiteral("benchmarkClear"), app::TaskRunner::Cancellation::allowed,
            [list, ids, url] {
                ProjectSlotBatchEditor::remove(ids, list, url);
                return true;
            },
            [](const app::TaskOutcome<bool>&) {}, [](const bool&) { return QStringLiteral("Geleert."); });
        if (!settled(state)) {
            break;
        }
        application->reset();
        application->act([&] { shown.window->restoreHistory(app::HistoryStep::undo); });
        if (!settled(state)) {
            break;
        }
        state.SetIterationTime(application->longestSeconds());
        state.SetLabel(application->longestWhat());
    }
}

constexpr auto kRuns = 3;

BENCHMARK(openFullSizeSource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, setlists, app::WorkspaceSection::setlists)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, programs, app::WorkspaceSection::programs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, combis, app::WorkspaceSection::combis)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, drumkits, app::WorkspaceSection::drumkits)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, waveSequences, app::WorkspaceSection::waveSequences)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, samples, app::WorkspaceSection::samples)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK_CAPTURE(switchToSection, settings, app::WorkspaceSection::settings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK(openExportSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRuns);
BENCHMARK(openProgramChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRuns);
BENCHMARK(libraryRefreshAfterACommit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRuns);
BENCHMARK(undoALargeChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRuns);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    // Offscreen, with settings and data of its own: the user's are never touched.
    const tessaro::test::TemporaryDirectory home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (home.path() / "config").c_str());
    qputenv("XDG_DATA_HOME", (home.path() / "data").c_str());
    tessaro::MeteredApplication metered(argc, argv);
    tessaro::application = &metered;
    metered.start();
    try {
        tessaro::shownScene = std::make_unique<tessaro::Scene>(); // opened before any measurement
    } catch (const std::exception& error) {
        std::fprintf(stderr, "InterfaceStallBenchmark: %s\n", error.what());
        return 1;
    }
    // Each run is one action on a window that lives on: a warm-up timed by the actions' own stretches
    // would repeat them for minutes.
    const int result = tessaro::bench::runWithRatios(argc, argv, {}, 0, {}, tessaro::bench::WarmUp::none);
    tessaro::shownScene.reset();
    return result;
}
