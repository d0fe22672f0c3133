// A placement plan of a full working project: 128 set lists of 128 slots from four full-size sources,
// the last two holding the played programs byte for byte alike, no local samples, planned into a
// full-size target. The baseline is the least any plan must do: load the project once and read, validate
// and fingerprint each source and the target once. The files are made read-only, which the hash memo
// asks of a file before it trusts an unchanged identity. The plan's observer times every step; their
// shares are printed after the ratio.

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

constexpr int kSources = 4;
constexpr int kSlots = 128;

// 128 set lists unless PLACEMENT_BENCHMARK_SETLISTS asks for fewer (a multiple of four), for a quick look.
int setlistCount() {
    const char* asked = std::getenv("PLACEMENT_BENCHMARK_SETLISTS");
    return asked == nullptr ? 128 : std::atoi(asked);
}

struct Setup {
    test::PlacementRun run;
    std::vector<fs::path> files; // the sources, then the target
    ProjectPlacementRequest request;
    std::size_t bytes = 0;

    // Set list L of the project comes from source L·4/128, whose own set list L plays program n of bank
    // 17 + L mod 4 in slot n: each source demands 512 programs, 2,048 in all, more than the target's HD-1
    // user slots hold unless the two alike sources share theirs.
    Setup() {
        const int setlists = setlistCount();
        std::vector<test::PCGFixture> banks;
        for (int source = 0; source < kSources; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int setlist = 0; setlist < setlists; ++setlist) {
                for (int slot = 0; slot < kSlots; ++slot) {
                    bank.setSlotControl(
                        setlist, slot,
                        test::ProjectFixture::playing(test::program(17 + setlist % 4, slot)).bytes());
                }
            }
            if (source < 2) {
                for (int bankID = 17; bankID <= 20; ++bankID) {
                    for (int index = 0; index < 128; ++index) {
                        bank.setProgramName(bankID, index,
                                            fmt::format("S{}P{}:{:03}", source, bankID, index));
                    }
                }
            }
            bank.setCombiName(0, 0, fmt::format("Source {}", source)); // no two files alike
            banks.push_back(std::move(bank));
        }
        std::vector<SourceVersion> sources;
        for (int source = 0; source < kSources; ++source) {
            sources.push_back(run.addSource(fmt::format("Source{}", source), banks[source]));
        }
        for (int setlist = 0; setlist < setlists; ++setlist) {
            const int source = setlist * kSources / setlists;
            for (int slot = 0; slot < kSlots; ++slot) {
                run.addSlot(sources[source], banks[source], setlist, slot, static_cast<std::size_t>(setlist));
            }
        }
        run.writeTarget(test::PCGFixture::full());
        request = run.store(test::programSlots({17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
        for (const SourceVersion& source : sources) {
            files.push_back(*source.pcgLocationHint);
        }
        files.push_back(run.targetPCG);
        for (const fs::path& file : files) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            bytes += fs::file_size(file);
        }
    }
};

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

BENCHMARK(planOf128By128Slots)->Unit(benchmark::kMillisecond);
BENCHMARK(loadProjectAndReadEachFileOnce)->Unit(benchmark::kMillisecond);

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
