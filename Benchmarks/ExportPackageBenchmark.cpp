// Writing a review package: the full preset as source and target, set list 0 playing 20 programs whose
// oscillators use the source's local sample bank of 200 KSF files of about 1 MB each. The write copies the
// bank into "Samples/", archives the source (bank included) and the base into the resumable project,
// writes the candidate PCG, the reports and the checksum list, and proves everything on the way. It is
// compared with the least any verified copy of the finished folder costs: a durable copy of the folder
// (every file and folder flushed, as the package's own are, and renamed into place) and one SHA-256 pass
// over its files. The whole write runs in one file-hash scope.

#include "Benchmarks/DurableCopy.h"
#include "Tools/ExportExample/ExportExampleRun.h"
#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SampledExportSource.h"
#include "Export/ProjectExportCoordinator.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct ReviewExport {
    test::TemporaryDirectory folder;
    example::PreparedExample prepared;
    std::size_t bytes = 0; // of the written folder

    ReviewExport() : prepared(prepare(folder)) {
        const fs::path written = folder / "Measure";
        ProjectExportCoordinator::write(prepared.plan, written, ProjectExportMode::reviewPackage,
                                        WholeSetExporter::exportWriters());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(written)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
        fs::remove_all(written);
    }

    static example::PreparedExample prepare(const test::TemporaryDirectory& folder) {
        return bench::prepareSampledExport(folder.path());
    }
};

const ReviewExport& reviewExport() {
    static const ReviewExport instance;
    return instance;
}

void removeOutput(benchmark::State& state, const fs::path& output) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
}

void writeReviewPackage(benchmark::State& state) {
    const ReviewExport& run = reviewExport();
    const fs::path output = run.folder / "Export";
    for (auto _ : state) {
        ProjectExportCoordinator::write(run.prepared.plan, output, ProjectExportMode::reviewPackage,
                                        WholeSetExporter::exportWriters());
        removeOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

// A durable copy of a written package and one SHA-256 pass over the copy's files.
void copyAndHashOnce(benchmark::State& state) {
    const ReviewExport& run = reviewExport();
    const fs::path package = run.folder / "Package";
    const fs::path output = run.folder / "Copy";
    ProjectExportCoordinator::write(run.prepared.plan, package, ProjectExportMode::reviewPackage,
                                    WholeSetExporter::exportWriters());
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(package, output);
        removeOutput(state, output);
    }
    fs::remove_all(package);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

BENCHMARK(writeReviewPackage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copyAndHashOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::reviewExport().bytes; // prepared and written once before any timing
    fmt::print("review package: {:.1f} MB\n", static_cast<double>(bytes) / 1e6);
    return tessaro::bench::runWithRatios(argc, argv, {{"writeReviewPackage", "copyAndHashOnce"}}, bytes);
}
