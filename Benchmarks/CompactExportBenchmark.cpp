// Delivering a compact set: the review package's source (the full preset, set list 0 playing 20 programs
// whose zones need all 200 KSF files of about 1 MB of the local bank beside it). The delivery runs the
// compact writer into its private assembly folder (PCG rewrite, renumbered bank copies, scripts, reports,
// checksums, the complete read-back), copies the instrument files into the instrument folder and the rest
// into the project's reports, proving every copy, and moves the instrument folder into place. It is compared
// with the least any verified copy of the delivered folder costs: a durable copy of it and one SHA-256
// pass over its files. The compact write alone is measured too, so that the shares of its steps show: the
// writer against the whole delivery, and the delivery's own copying as the difference.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SampledExportSource.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "Export/ProjectExportCoordinator.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct CompactDelivery {
    test::TemporaryDirectory folder;
    example::PreparedExample prepared;
    std::size_t bytes = 0; // of the delivered folder

    CompactDelivery() : prepared(bench::prepareSampledExport(folder.path())) {
        const fs::path delivered = folder / "Measure";
        deliver(delivered);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(delivered)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
        clear(delivered);
    }

    void deliver(const fs::path& destination) const {
        const ProjectExportWriters writers = WholeSetExporter::exportWriters();
        InstrumentDelivery::write(prepared.projectURL, destination, [&](const fs::path& assembly) {
            ProjectExportCoordinator::write(prepared.plan, assembly, ProjectExportMode::compactSet, writers);
        });
    }

    // The output and what the export keeps in the project: the manifest records and the reports.
    void clear(const fs::path& output) const {
        fs::remove_all(output);
        fs::remove_all(prepared.projectURL.parent_path() / "CompactExports");
        fs::remove_all(prepared.projectURL.parent_path() / "ExportHistory");
    }
};

const CompactDelivery& compactDelivery() {
    static const CompactDelivery instance;
    return instance;
}

void clearOutput(benchmark::State& state, const fs::path& output) {
    state.PauseTiming();
    compactDelivery().clear(output);
    state.ResumeTiming();
}

void deliverCompactSet(benchmark::State& state) {
    const CompactDelivery& run = compactDelivery();
    const fs::path output = run.folder / "Live";
    for (auto _ : state) {
        run.deliver(output);
        clearOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

void writeCompactSetOnly(benchmark::State& state) {
    const CompactDelivery& run = compactDelivery();
    const fs::path output = run.folder / "Live";
    for (auto _ : state) {
        CompactInstrumentExporter::write(run.prepared.plan, output);
        clearOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// A durable copy of a delivered folder and one SHA-256 pass over the copy's files.
void copyAndHashDelivered(benchmark::State& state) {
    const CompactDelivery& run = compactDelivery();
    const fs::path delivered = run.folder / "Delivered";
    const fs::path output = run.folder / "Copy";
    run.deliver(delivered);
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(delivered, output);
        state.PauseTiming();
        fs::remove_all(output);
        state.ResumeTiming();
    }
    run.clear(delivered);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// CPU time of the whole process: the export copies and proves sample files on several threads.
BENCHMARK(deliverCompactSet)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeCompactSetOnly)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copyAndHashDelivered)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::compactDelivery().bytes; // prepared and delivered once before timing
    fmt::print("delivered compact set: {:.1f} MB\n", static_cast<double>(bytes) / 1e6);
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"deliverCompactSet", "copyAndHashDelivered"},
                                          {"writeCompactSetOnly", "copyAndHashDelivered"},
                                          {"writeCompactSetOnly", "deliverCompactSet"}},
                                         bytes);
}
