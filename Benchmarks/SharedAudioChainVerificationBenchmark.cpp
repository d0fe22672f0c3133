// The read-back of a compact set whose bank holds a chain of samples each sharing the audio of the next,
// at 2,000 and 16,000 links, next to one plain SHA-256 pass over the same files read with a plain read
// loop. The read-back walks every link once, so its time per link must stay the same at both lengths; a
// walk that searched the bank for every link grew with the square of the chain and took longer than
// writing the set. For files this small the read-back costs several plain passes: it opens each file for
// its checksum, its header and its number-free hash and checks each path, where the plain pass reads it once.

#include "Benchmarks/PlainFileHash.h"
#include "Benchmarks/RatioReporter.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShort = 2'000;
constexpr std::size_t kLong = 16'000;

struct ChainedSet {
    test::TemporaryDirectory workspace;
    fs::path folder;
    std::vector<fs::path> files;

    explicit ChainedSet(std::size_t links) {
        folder = test::CompactFolderFixture().write(workspace.path()).folder;
        test::changeCompactManifest(folder, [&](CompactSetManifest& manifest) {
            test::addSharedAudioChain(folder, manifest.banks.at(0), "Samples/B0000000/MS001/A.KSF", links);
        });
        for (const ExportFileChecksum& entry : ExportFileChecksum::inventory(folder)) {
            files.push_back(folder / entry.path);
        }
        CompactInstrumentExporter::verify(folder); // a set that does not read back measures nothing
    }
};

// One set per length, written before any timing starts.
const ChainedSet& chainedSet(std::size_t links) {
    static std::map<std::size_t, std::unique_ptr<ChainedSet>> sets;
    std::unique_ptr<ChainedSet>& set = sets[links];
    if (!set) {
        set = std::make_unique<ChainedSet>(links);
    }
    return *set;
}

void verify(benchmark::State& state, std::size_t links) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompactInstrumentExporter::verify(chainedSet(links).folder));
    }
}

void readAndSHA256(benchmark::State& state, std::size_t links) {
    Bytes buffer(1 << 20);
    for (auto _ : state) {
        bench::readAndHashEach(chainedSet(links).files, buffer);
    }
}

BENCHMARK_CAPTURE(verify, 2k, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verify, 16k, kLong)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndSHA256, 2k, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndSHA256, 16k, kLong)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    for (const std::size_t links : {tessaro::kShort, tessaro::kLong}) {
        tessaro::chainedSet(links);
    }
    return tessaro::bench::runWithRatios(
        argc, argv, {{"verify/2k", "readAndSHA256/2k"}, {"verify/16k", "readAndSHA256/16k"}}, 0,
        {{"verify/2k", tessaro::kShort, "verify/16k", tessaro::kLong}});
}
