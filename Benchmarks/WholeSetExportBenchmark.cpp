// Writing a full-size existing set (the full preset bank, about 47 MB, 16,384 slots) back as a whole set
// with all 128 set lists renamed: the render of every record and set list, the base archive copied under
// the set name, the kept base PCG, the load-script proof, the manifests and the complete read-back, moved
// into place. Compared with the least such a folder costs: a durable copy of the written folder and one
// SHA-256 pass over its files. Both measure the CPU time of the whole process.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct Input {
    test::TemporaryDirectory folder;
    fs::path projectURL;
    fs::path written; // one folder as the writer leaves it, for the baseline to copy
    std::size_t bytes = 0;

    Input() {
        const fs::path pcg = test::existingFullSet().write(folder.path(), "Live.PCG");
        projectURL = WholeSetWorkspace::open(pcg, folder / "WholeSets",
                                             WholeSetExporter::exportWriters().exportFolders);
        const KronosProject project = ProjectStore::load(projectURL);
        for (std::size_t setlist = 0; setlist < project.draftSetlists.size(); ++setlist) {
            ProjectStore::renameDraftSetlist(project.draftSetlists[setlist].id,
                                             fmt::format("Abend {:03d}", setlist), projectURL);
        }
        fs::create_directories(folder / "Out");
        written = folder / "Out" / "Written";
        WholeSetExporter::write(projectURL, written, KarmaWaveformPolicy::preserve());
        bytes = fs::file_size(pcg);
    }
};

const Input& input() {
    static const Input built;
    return built;
}

void writeWholeSet(benchmark::State& state) {
    const fs::path destination = input().folder / "Out" / "LiveSet";
    for (auto _ : state) {
        WholeSetExporter::write(input().projectURL, destination, KarmaWaveformPolicy::preserve());
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

void copyFolderAndHashOnce(benchmark::State& state) {
    const fs::path destination = input().folder / "Out" / "Copy";
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(input().written, destination);
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

BENCHMARK(writeWholeSet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(copyFolderAndHashOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes; // the set is opened and written once before any timing
    return tessaro::bench::runWithRatios(argc, argv, {{"writeWholeSet", "copyFolderAndHashOnce"}}, bytes);
}
