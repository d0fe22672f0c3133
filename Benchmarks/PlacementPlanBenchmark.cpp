// A placement plan of a full working project: 128 set lists of 128 slots from four full-size sources,
// the last two holding the played programs byte for byte alike, no local samples, planned into a
// full-size target. The baseline is the least any plan must do: load the project once and read, validate
// and fingerprint each source and the target once. The files are made read-only, which the hash memo
// asks of a file before it trusts an unchanged identity. The plan's observer times every step; their
// shares are printed after the ratio.

#include "Benchmarks/FullPlacementProject.h"
#include "Benchmarks/RatioReporter.h"
#include "Export/ProjectPlacementPlanner.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Setup = bench::FullPlacementProject;

const Setup& setup() {
    static const Setup built;
    return built;
}

constexpr std::array<const char*, 12> kStepNames{"project loaded",  "combi edits",      "target checked",
                                                 "readiness audit", "sample inventory", "sample banks",
                                                 "program reuse",   "slot choice",      "objects",
                                                 "secondary",       "set-list slots",   "target rechecked"};

std::array<double, kStepNames.size() + 1> stepSeconds{}; // the last: from the final check to the end
int plans = 0;

void planOf128By128Slots(benchmark::State& state) {
    for (auto _ : state) {
        Clock::time_point last = Clock::now();
        const auto observe = [&](ProjectPlacementStep step) {
            const Clock::time_point now = Clock::now();
            stepSeconds[static_cast<std::size_t>(step)] += std::chrono::duration<double>(now - last).count();
            last = now;
        };
        benchmark::DoNotOptimize(ProjectPlacementPlanner::plan(setup().request, observe));
        stepSeconds.back() += std::chrono::duration<double>(Clock::now() - last).count();
        ++plans;
    }
}

void loadProjectAndReadEachFileOnce(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectStore::load(setup().request.projectURL));
        for (const fs::path& file : setup().files) {
            benchmark::DoNotOptimize(SourceFingerprint::calculate(SourceFingerprint::metadataFiles(file)));
            const PCGInspectionSnapshot snapshot(file, PCGInspectionSnapshot::SlotSummaries::omit);
            benchmark::DoNotOptimize(snapshot.catalog().size());
        }
    }
}

// The plan analyses slots on several threads: the CPU time of the whole process tells what that costs.
BENCHMARK(planOf128By128Slots)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(loadProjectAndReadEachFileOnce)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void printStepShares() {
    double total = 0;
    for (const double seconds : stepSeconds) {
        total += seconds;
    }
    if (plans == 0 || total <= 0) {
        return;
    }
    for (std::size_t step = 0; step < stepSeconds.size(); ++step) {
        const char* name = step < kStepNames.size() ? kStepNames[step] : "final document check";
        fmt::print("{:>22}: {:9.1f} ms per plan, {:5.1f} %\n", name, stepSeconds[step] * 1e3 / plans,
                   stepSeconds[step] * 100 / total);
    }
}

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    const int result = tessaro::bench::runWithRatios(
        argc, argv, {{"planOf128By128Slots", "loadProjectAndReadEachFileOnce"}}, bytes);
    tessaro::printStepShares();
    return result;
}
