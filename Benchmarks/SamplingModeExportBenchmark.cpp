// Writing a compact set in sampling mode: the compact export benchmark's source (the full preset, set list 0
// playing 20 programs whose zones need all 200 KSF files of about 1 MB of its local bank). The export writes
// the compact set into its private assembly folder (with the compact writer's complete read-back), merges
// it into one sampling bank (the source set proven before and after, every file copied with its patches and
// proven, the complete read-back of the merged set) and moves it into place. It is compared with the least
// any verified copy of the result costs: a durable copy of it and one SHA-256 pass over its files. The
// compact write alone is measured too, so that the merge's share shows as the difference.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SampledExportSource.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/SingleBankSetExporter.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct SamplingModeRun {
    test::TemporaryDirectory folder;
    example::PreparedExample prepared;
    std::size_t bytes = 0; // of the written set

    SamplingModeRun() : prepared(bench::prepareSampledExport(folder.path())) {
        const fs::path written = folder / "Measure";
        CompactInstrumentExporter::writeSamplingMode(prepared.plan, written);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(written)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
        clear(written);
    }

    // The output and the manifest records the compact writer keeps in the project.
    void clear(const fs::path& output) const {
        fs::remove_all(output);
        fs::remove_all(prepared.projectURL.parent_path() / "CompactExports");
    }
};

const SamplingModeRun& samplingModeRun() {
    static const SamplingModeRun instance;
    return instance;
}

void clearSamplingOutput(benchmark::State& state, const fs::path& output) {
    state.PauseTiming();
    samplingModeRun().clear(output);
    state.ResumeTiming();
}

void writeSamplingMode(benchmark::State& state) {
    const SamplingModeRun& run = samplingModeRun();
    const fs::path output = run.folder / "Live";
    for (auto _ : state) {
        CompactInstrumentExporter::writeSamplingMode(run.prepared.plan, output);
        clearSamplingOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

void writeCompactSetAlone(benchmark::State& state) {
    const SamplingModeRun& run = samplingModeRun();
    const fs::path output = run.folder / "Live";
    for (auto _ : state) {
        CompactInstrumentExporter::write(run.prepared.plan, output);
        clearSamplingOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// The merge's own read-back of the finished set, the second proof of every merged file.
void verifySamplingSet(benchmark::State& state) {
    const SamplingModeRun& run = samplingModeRun();
    const fs::path written = run.folder / "Verified";
    CompactInstrumentExporter::writeSamplingMode(run.prepared.plan, written);
    for (auto _ : state) {
        SingleBankSetExporter::verify(written);
    }
    run.clear(written);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// A durable copy of a written set and one SHA-256 pass over the copy's files.
void copyAndHashSamplingSet(benchmark::State& state) {
    const SamplingModeRun& run = samplingModeRun();
    const fs::path written = run.folder / "Written";
    const fs::path output = run.folder / "Copy";
    CompactInstrumentExporter::writeSamplingMode(run.prepared.plan, written);
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(written, output);
        state.PauseTiming();
        fs::remove_all(output);
        state.ResumeTiming();
    }
    run.clear(written);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// CPU time of the whole process: the export copies and proves sample files on several threads.
BENCHMARK(writeSamplingMode)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeCompactSetAlone)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(verifySamplingSet)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copyAndHashSamplingSet)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::samplingModeRun().bytes; // prepared and written once before timing
    fmt::print("sampling-mode set: {:.1f} MB\n", static_cast<double>(bytes) / 1e6);
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"writeSamplingMode", "copyAndHashSamplingSet"},
                                          {"writeCompactSetAlone", "writeSamplingMode"},
                                          {"verifySamplingSet", "writeSamplingMode"}},
                                         bytes);
}
