// Cleaning up a whole user program bank of the full preset with its combi timbres switched off: the
// preparation builds the usage index three times (the project, the project with the timbres off, the
// project with the programs removed), reads every combi once and proves the base's fingerprint before and
// after. Compared with reading, validating and fingerprinting the base once.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Project/SourceFingerprint.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Usage/TargetProgramCleanup.h"
#include "Usage/TargetUsageInspector.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <set>

namespace tessaro {
namespace {

struct CleanupSet {
    test::TemporaryDirectory folder;
    std::filesystem::path base;
    KronosProject project;
    std::set<PCGObjectAddress> programs; // the whole bank U-A
    TargetUsageReport report;
    std::size_t bytes = 0;

    CleanupSet() {
        const test::PCGFixture fixture = test::fullPresetPlayingUserPrograms();
        base = fixture.write(folder.path(), "Full.PCG");
        bytes = std::filesystem::file_size(base);
        project = test::wholeSetProject(UUID::random(), {});
        project.sources.front().pcgLocationHint = base.string();
        project.sources.front().metadataFingerprint =
            SourceFingerprint::calculate(SourceFingerprint::metadataFiles(base));
        std::vector<TargetUsageAddress> slots;
        for (int index = 0; index < 128; ++index) {
            programs.insert({PCGObjectKind::program, 17, index});
            slots.push_back(TargetUsageAddress::primary({PCGObjectKind::program, 17, index}));
        }
        report = TargetUsageInspector::inspect(slots, project);
    }
};

const CleanupSet& cleanupSet() {
    static const CleanupSet built;
    return built;
}

void prepareBankCleanup(benchmark::State& state) {
    for (auto _ : state) {
        const TargetProgramCleanupPlan plan =
            TargetProgramCleanup::prepare(cleanupSet().programs, cleanupSet().report, true, cleanupSet().project);
        if (plan.removableCount() != 128) {
            state.SkipWithError("the bank is not removable");
        }
        benchmark::DoNotOptimize(plan.timbres.data());
    }
}

void readValidateAndFingerprintBase(benchmark::State& state) {
    for (auto _ : state) {
        const PCGInspectionSnapshot snapshot(cleanupSet().base, PCGInspectionSnapshot::SlotSummaries::omit);
        const std::string fingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(cleanupSet().base));
        benchmark::DoNotOptimize(snapshot.catalog().data());
        benchmark::DoNotOptimize(fingerprint.data());
    }
}

BENCHMARK(prepareBankCleanup)->Unit(benchmark::kMillisecond);
BENCHMARK(readValidateAndFingerprintBase)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::cleanupSet().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"prepareBankCleanup", "readValidateAndFingerprintBase"}},
                                         bytes);
}
