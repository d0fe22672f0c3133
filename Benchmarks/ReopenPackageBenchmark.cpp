// Reopening a review package as a new working project: the package of the export benchmark (the full
// preset as source and target, 20 programs playing a local bank of 200 KSF files of about 1 MB each),
// written once. Opening verifies every listed file, the archives and the export's proofs, archives the
// source afresh from the package, copies the base and re-verifies the new project before moving it into
// place. It is compared with the least any verified copy of the package costs: a durable copy of the
// folder (every file and folder flushed, as the new project's are, and renamed into place) and one SHA-256
// pass over its files.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SampledExportSource.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportCoordinator.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct WrittenPackage {
    test::TemporaryDirectory folder;
    fs::path package = folder / "Package";
    std::size_t bytes = 0;

    WrittenPackage() {
        const example::PreparedExample prepared = bench::prepareSampledExport(folder.path());
        ProjectExportCoordinator::write(prepared.plan, package, ProjectExportMode::reviewPackage,
                                        WholeSetExporter::exportWriters());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(package)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
    }
};

const WrittenPackage& writtenPackage() {
    static const WrittenPackage instance;
    return instance;
}

void removeOpened(benchmark::State& state, const fs::path& output) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
}

void openPackage(benchmark::State& state) {
    const WrittenPackage& run = writtenPackage();
    const fs::path output = run.folder / "Reopened";
    for (auto _ : state) {
        benchmark::DoNotOptimize(PortableProjectPackage::open(
            run.package, output, WholeSetExporter::exportWriters().exportFolders));
        removeOpened(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

void copyPackageAndHashOnce(benchmark::State& state) {
    const WrittenPackage& run = writtenPackage();
    const fs::path output = run.folder / "Copy";
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(run.package, output);
        removeOpened(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.bytes));
}

BENCHMARK(openPackage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copyPackageAndHashOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::writtenPackage().bytes; // written once before any timing
    fmt::print("review package: {:.1f} MB\n", static_cast<double>(bytes) / 1e6);
    return tessaro::bench::runWithRatios(argc, argv, {{"openPackage", "copyPackageAndHashOnce"}}, bytes);
}
