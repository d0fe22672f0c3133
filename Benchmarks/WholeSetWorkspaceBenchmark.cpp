// Opening an existing full-size set (the full preset bank, about 47 MB and 16,384 slots, its U-A programs
// Init places) as a whole-set workspace: reading and checking the set, fingerprinting and archiving it,
// writing the project of 16,384 pinned slots and registering the Init places as released, which validates
// them against the whole base. Compared with the least an opening must do: reading, validating and hashing
// the PCG once, and encoding and decoding the project document it writes once. Both measure the CPU time of
// the whole process.

#include "Benchmarks/RatioReporter.h"
#include "Document/KronosProject.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct Input {
    test::TemporaryDirectory folder;
    fs::path pcg;
    fs::path root;
    KronosProject project; // as an opening writes it
    std::size_t bytes = 0;

    Input() {
        pcg = test::existingFullSet().write(folder.path(), "Live.PCG");
        root = folder / "WholeSets";
        const fs::path projectURL =
            WholeSetWorkspace::open(pcg, root, WholeSetExporter::exportWriters().exportFolders);
        project = ProjectStore::load(projectURL);
        fs::remove_all(projectURL.parent_path());
        bytes = fs::file_size(pcg);
    }
};

const Input& input() {
    static const Input built;
    return built;
}

void openWorkspace(benchmark::State& state) {
    const ExportFolderKinds kinds = WholeSetExporter::exportWriters().exportFolders;
    for (auto _ : state) {
        const fs::path projectURL = WholeSetWorkspace::open(input().pcg, input().root, kinds);
        state.PauseTiming();
        fs::remove_all(projectURL.parent_path());
        state.ResumeTiming();
    }
}

void readValidateHashAndCodeDocument(benchmark::State& state) {
    for (auto _ : state) {
        const PCGFile file = PCGChunkReader::read(input().pcg);
        PCGSetListReader::validate(file.root, file.data);
        const std::string digest = SHA256::hexDigest(file.data);
        benchmark::DoNotOptimize(digest.data());
        const Bytes document = ProjectRepository::encode(input().project);
        const KronosProject decoded =
            nlohmann::json::parse(document.begin(), document.end()).get<KronosProject>();
        benchmark::DoNotOptimize(decoded.draftSetlists.data());
    }
}

BENCHMARK(openWorkspace)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readValidateHashAndCodeDocument)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes; // the set is written and opened once before any timing
    return tessaro::bench::runWithRatios(argc, argv, {{"openWorkspace", "readValidateHashAndCodeDocument"}},
                                         bytes);
}
