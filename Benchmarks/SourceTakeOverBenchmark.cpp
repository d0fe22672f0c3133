// Taking 128 slots of a full-size source over into an emptied set list of the maximal project (127 set
// lists of 128 slots besides it), the source already captured by an earlier take-over: the project is read
// and loaded once, the source fingerprinted, its archive checked and reused, the slots read from it and
// placed in one commit. Compared with one commit of the result, renaming a set list of the project the
// take-over leaves behind. The same pair on a project of two set lists shows what the source's side costs
// on its own.
//
// The window meets the first take-over of its process, which costs more than every later one: code and
// data not yet in the caches, a heap not yet grown. So each timed action runs in a process of its own. This
// program writes the scenes once; for every iteration it puts the project back as the first take-over left
// it and starts itself again as a child, which does what the window has done before the user takes slots
// over (the project loaded, the source listed, the shared inspection cache then emptied, so that the
// take-over reads the source itself) and times one take-over, or one rename for the baseline. The child's
// wall time and its whole process's CPU time are the iteration's.
//   SourceTakeOverBenchmark [benchmark flags]
//   SourceTakeOverBenchmark --fresh-child takeOver|rename <scene folder> <result file>   (one timed action)

#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFirstTaken = 128; // set list 1, as a user picks a page
constexpr std::size_t kTaken = 128;

// A scene folder: "Card/Live.PCG", "Project/project.json" as the first take-over left it, "Result/
// project.json" as one more take-over leaves it, and "scene.json" with the source's version and the set
// list the timed take-over fills.
struct Scene {
    test::TemporaryDirectory folder;
    Bytes captured; // the project after the first take-over: source archived, set list "Erste" full
    Bytes result;
    std::size_t bytes = 0;

    fs::path pcg() const { return folder / "Card" / "Live.PCG"; }
    fs::path document() const { return folder / "Project" / "project.json"; }
    fs::path resultDocument() const { return folder / "Result" / "project.json"; }

    explicit Scene(bool maximal) {
        test::SourceFolderFixture::writeText(pcg(), "");
        writeFileReplacing(pcg(), test::PCGFixture::full().bytes());
        const SourceVersion version = test::SourceFolderFixture::opened(pcg());
        const std::vector<PCGSlotSummary> all = PCGSetListReader::read(pcg());
        const std::vector<PCGSlotSummary> chosen(all.begin() + kFirstTaken, all.begin() + kFirstTaken + kTaken);

        KronosProject empty = test::ProjectFixture::withSetlists({"Erste", "Zweite"});
        if (maximal) {
            empty = test::maximalProject();
            empty.draftSetlists[1].slots.clear();
            empty.draftSetlists[2].slots.clear();
        }
        const UUID first = empty.draftSetlists[maximal ? 1 : 0].id;
        const UUID target = empty.draftSetlists[maximal ? 2 : 1].id;
        fs::create_directories(document().parent_path());
        const fs::path written = test::ProjectFixture::writeDocument(empty, document().parent_path());
        if (written != document()) {
            throw std::runtime_error("the project was written to " + written.string());
        }
        const ExportFolderKinds kinds = WholeSetExporter::exportWriters().exportFolders;
        SourceSlotTakeOver::takeOver(chosen, version, pcg(), first, 0, document(), ProjectStore::load(document()),
                                     kinds);
        captured = readWholeFile(document(), ProjectStore::maximumDocumentBytes);
        SourceSlotTakeOver::takeOver(chosen, version, pcg(), target, 0, document(), ProjectStore::load(document()),
                                     kinds);
        result = readWholeFile(document(), ProjectStore::maximumDocumentBytes);
        fs::create_directories(resultDocument().parent_path());
        writeFileReplacing(resultDocument(), result);
        bytes = result.size();
        writeFileReplacing(document(), captured);

        nlohmann::json scene;
        scene["version"] = version;
        scene["target"] = target.toString();
        const std::string text = scene.dump();
        writeFileReplacing(folder / "scene.json", ByteView(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                           text.size()));
    }
};

Scene& maximalScene() {
    static Scene instance(true);
    return instance;
}

Scene& smallScene() {
    static Scene instance(false);
    return instance;
}

// ---- the child: one timed action in a process that has done nothing else yet ----

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Action>
void timeOnce(const fs::path& resultFile, Action&& action) {
    const double cpuBefore = processSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    action();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const double cpu = processSeconds() - cpuBefore;
    std::ofstream(resultFile) << fmt::format("{:.9f} {:.9f}\n", wall.count(), cpu);
}

int runChild(std::string_view action, const fs::path& folder, const fs::path& resultFile) {
    const fs::path document = folder / "Project" / "project.json";
    if (action == "takeOver") {
        const nlohmann::json scene = nlohmann::json::parse(std::ifstream(folder / "scene.json"));
        const SourceVersion version = scene.at("version").get<SourceVersion>();
        const UUID target = UUID::fromString(scene.at("target").get<std::string>()).value();
        const fs::path pcg = folder / "Card" / "Live.PCG";
        const KronosProject project = ProjectStore::load(document);
        const std::vector<PCGSlotSummary> all = PCGSetListReader::read(pcg);
        const std::vector<PCGSlotSummary> chosen(all.begin() + kFirstTaken, all.begin() + kFirstTaken + kTaken);
        PCGInspectionCache::shared().clear();
        const ExportFolderKinds kinds = WholeSetExporter::exportWriters().exportFolders;
        timeOnce(resultFile, [&] {
            const std::vector<UUID> placed =
                SourceSlotTakeOver::takeOver(chosen, version, pcg, target, 0, document, project, kinds);
            benchmark::DoNotOptimize(placed.data());
        });
        return 0;
    }
    if (action == "rename") {
        const fs::path result = folder / "Result" / "project.json";
        const KronosProject project = ProjectStore::load(result);
        timeOnce(resultFile, [&] { ProjectStore::renameDraftSetlist(project.draftSetlists[0].id, "Set A", result); });
        return 0;
    }
    return 2;
}

// ---- the parent: resets the scene and times each iteration in a child ----

struct ChildTimes {
    double wall = 0;
    double cpu = 0;
};

ChildTimes inFreshProcess(const char* action, const Scene& scene) {
    const fs::path resultFile = scene.folder / "times.txt";
    fs::remove(resultFile);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string folder = scene.folder.path().string();
    const std::string result = resultFile.string();
    std::vector<char*> arguments{const_cast<char*>(self.c_str()), const_cast<char*>("--fresh-child"),
                                 const_cast<char*>(action), const_cast<char*>(folder.c_str()),
                                 const_cast<char*>(result.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        throw std::runtime_error("starting the child failed");
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildTimes times;
    std::ifstream read(resultFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(read >> times.wall >> times.cpu)) {
        throw std::runtime_error(fmt::format("the child timing {} failed", action));
    }
    return times;
}

void measured(benchmark::State& state, Scene& (*sceneOf)(), const char* action) {
    const Scene& scene = sceneOf();
    double cpu = 0;
    for (auto _ : state) {
        writeFileReplacing(scene.document(), scene.captured);
        writeFileReplacing(scene.resultDocument(), scene.result);
        try {
            const ChildTimes times = inFreshProcess(action, scene);
            state.SetIterationTime(times.wall);
            cpu += times.cpu;
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    state.counters["childCPU"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// Each child loads the maximal project and reads the source before its one timed action, so a fixed count
// of iterations keeps a run within minutes.
BENCHMARK_CAPTURE(measured, takeOver128/maximal, maximalScene, "takeOver")
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measured, commitOfResult/maximal, maximalScene, "rename")
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measured, takeOver128/small, smallScene, "takeOver")
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measured, commitOfResult/small, smallScene, "rename")
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The console report, remembering each benchmark's wall time and its children's CPU time per iteration so
// that the ratios of the pairs can be printed at the end. (Its CPU column is this program's own: resetting
// the scene and waiting for the child.)
class FreshProcessReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool wanted = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            const auto cpu = run.counters.find("childCPU");
            if (wanted && !run.error_occurred && cpu != run.counters.end()) {
                wall_[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu_[run.run_name.function_name] = cpu->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const std::string& name, const std::string& baseline, std::size_t bytes) const {
        const auto found = wall_.find(name);
        const auto base = wall_.find(baseline);
        if (found == wall_.end() || base == wall_.end() || base->second <= 0 || cpu_.at(baseline) <= 0) {
            return;
        }
        fmt::print("{} / {} over {} bytes, each in a fresh process: {:.2f} (CPU {:.2f})\n", name, baseline,
                   bytes, found->second / base->second, cpu_.at(name) / cpu_.at(baseline));
    }

private:
    std::map<std::string, double> wall_;
    std::map<std::string, double> cpu_;
};

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--fresh-child") {
        return tessaro::runChild(argv[2], argv[3], argv[4]);
    }
    const std::size_t bytes = tessaro::maximalScene().bytes; // both written before any timing starts
    tessaro::smallScene();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tessaro::FreshProcessReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("measured/takeOver128/maximal", "measured/commitOfResult/maximal", bytes);
    reporter.printRatio("measured/takeOver128/small", "measured/commitOfResult/small", bytes);
    benchmark::Shutdown();
    return 0;
}
