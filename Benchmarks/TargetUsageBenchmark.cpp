// The usage report of a whole existing set: building the usage index of the full preset (every combi
// timbre playing a user program, so that every user program has uses to weigh) and judging all user
// program, combi, wave-sequence and drum-kit slots, once as a report (inspect) and once as the largest
// releasable set (resolve). Compared with reading and validating the base once, which every build does.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Usage/TargetUsageIndex.h"
#include "Usage/TargetUsageInspector.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

struct UsageSet {
    test::TemporaryDirectory folder;
    std::filesystem::path base;
    KronosProject project;
    std::vector<TargetUsageAddress> slots;
    std::size_t bytes = 0;

    UsageSet() {
        const test::PCGFixture fixture = test::fullPresetPlayingUserPrograms();
        base = fixture.write(folder.path(), "Full.PCG");
        bytes = std::filesystem::file_size(base);
        const UUID baseID = UUID::random();
        project = test::wholeSetProject(baseID, {});
        project.sources.front().pcgLocationHint = base.string();
        for (const PCGObjectKind kind : {PCGObjectKind::combi, PCGObjectKind::program}) {
            const int first = kind == PCGObjectKind::combi ? 7 : 17;
            const int last = kind == PCGObjectKind::combi ? 13 : 30;
            for (int bank = first; bank <= last; ++bank) {
                for (int index = 0; index < 128; ++index) {
                    slots.push_back(TargetUsageAddress::primary({kind, bank, index}));
                }
            }
        }
        for (const PCGSecondaryKind kind : {PCGSecondaryKind::waveSequence, PCGSecondaryKind::drumKit}) {
            for (int bank = 1; bank <= 14; ++bank) {
                for (int index = 0; index < PCGSecondaryLayout::userBankRecords(kind); ++index) {
                    slots.push_back(TargetUsageAddress::secondary({kind, bank, index}));
                }
            }
        }
    }
};

const UsageSet& usageSet() {
    static const UsageSet built;
    return built;
}

void inspectAllUserSlots(benchmark::State& state) {
    for (auto _ : state) {
        const TargetUsageReport report = TargetUsageInspector::inspect(usageSet().slots, usageSet().project);
        benchmark::DoNotOptimize(report.results.data());
    }
}

void resolveAllUserSlots(benchmark::State& state) {
    const TargetUsageSet proposed(usageSet().slots.begin(), usageSet().slots.end());
    for (auto _ : state) {
        const TargetUsageIndex index(usageSet().project, true);
        const TargetUsageSet kept = index.resolve(proposed);
        benchmark::DoNotOptimize(kept.size());
    }
}

void readAndValidateBase(benchmark::State& state) {
    for (auto _ : state) {
        const PCGInspectionSnapshot snapshot(usageSet().base, PCGInspectionSnapshot::SlotSummaries::omit);
        benchmark::DoNotOptimize(snapshot.catalog().data());
    }
}

// Both sides hand work to helper threads: CPU time is the whole process's.
BENCHMARK(inspectAllUserSlots)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(resolveAllUserSlots)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readAndValidateBase)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::usageSet().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"inspectAllUserSlots", "readAndValidateBase"},
                                          {"resolveAllUserSlots", "readAndValidateBase"}},
                                         bytes);
}
