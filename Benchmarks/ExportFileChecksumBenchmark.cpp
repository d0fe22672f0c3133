// The inventory of an export folder holding sample-sized files (a few hundred KiB each, in a few bank
// folders) next to one plain SHA-256 pass over the same bytes: in memory, and read from the files with a
// plain read loop. The inventory's cost beyond hashing is the walk, the opens and the per-file checks.

#include "Benchmarks/PlainFileHash.h"
#include "Benchmarks/RatioReporter.h"
#include "Project/ExportFileChecksum.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

constexpr int kBanks = 4;
constexpr int kFilesPerBank = 48;
constexpr std::size_t kFileBytes = 256 * 1024;

struct SampleFolder {
    test::TemporaryDirectory folder;
    std::vector<std::filesystem::path> files;
    std::vector<Bytes> contents;

    SampleFolder() {
        std::uint32_t seed = 1;
        for (int bank = 0; bank < kBanks; ++bank) {
            const std::filesystem::path bankFolder = folder / "Samples" / fmt::format("B{:07}", bank);
            std::filesystem::create_directories(bankFolder);
            for (int index = 0; index < kFilesPerBank; ++index) {
                Bytes bytes(kFileBytes);
                for (std::uint8_t& byte : bytes) {
                    seed = seed * 1'664'525u + 1'013'904'223u;
                    byte = static_cast<std::uint8_t>(seed >> 24);
                }
                files.push_back(bankFolder / fmt::format("S{:04}.KSF", index));
                test::writeFixtureFile(files.back(), bytes);
                contents.push_back(std::move(bytes));
            }
        }
    }

    std::size_t totalBytes() const { return contents.size() * kFileBytes; }
};

const SampleFolder& samples() {
    static const SampleFolder instance;
    return instance;
}

void inventory(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<ExportFileChecksum> listed = ExportFileChecksum::inventory(samples().folder.path());
        if (listed.size() != samples().files.size()) {
            state.SkipWithError("the inventory missed files");
        }
        benchmark::DoNotOptimize(listed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples().totalBytes()));
}

void sha256InMemory(benchmark::State& state) {
    for (auto _ : state) {
        for (const Bytes& bytes : samples().contents) {
            benchmark::DoNotOptimize(SHA256::hash(bytes));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples().totalBytes()));
}

void readAndSHA256(benchmark::State& state) {
    Bytes buffer(1 << 20);
    for (auto _ : state) {
        bench::readAndHashEach(samples().files, buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples().totalBytes()));
}

BENCHMARK(inventory)->Unit(benchmark::kMillisecond);
BENCHMARK(sha256InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndSHA256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::samples().totalBytes(); // written before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"inventory", "sha256InMemory"}, {"inventory", "readAndSHA256"}}, bytes);
}
