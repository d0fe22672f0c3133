// Plans the KGE of an export from a full target KGE and two full source KGEs, each source using 256 user
// GEs of which half differ from the target and are released, and compares that with the least any plan
// must do: read the three files and hash their bytes once.
#include "Benchmarks/RatioReporter.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/KGETransferPlan.h"

#include <benchmark/benchmark.h>

namespace tessaro {
namespace {

namespace KGE = test::KGEFixture;
namespace fs = std::filesystem;

struct Setup {
    test::TemporaryDirectory folder;
    KronosProject project;
    std::map<UUID, std::set<std::int64_t>> references;
    std::set<std::int64_t> available;
    std::vector<fs::path> files;
    std::size_t bytes = 0;

    Setup() {
        files.push_back(test::writeFixtureFile(folder / "Target.KGE", KGE::build(KGE::kFullGEBanks)));
        for (const std::uint8_t fill : {0x11, 0x22}) {
            Bytes kge = KGE::build(KGE::kFullGEBanks);
            SourceVersion source{UUID::random(), "", folder.path().string()};
            const fs::path pcg = folder / fmt::format("Source{}.PCG", fill);
            source.pcgLocationHint = pcg.string();
            for (std::uint32_t number = 2048; number < 2048 + 256; ++number) {
                references[source.id].insert(number);
                if (number % 2 == 0) {
                    // Both sources differ from the target at the same number; the first one's copy wins.
                    KGE::setGE(kge, KGE::kFullGEBanks, number, fill);
                    available.insert(number);
                }
            }
            files.push_back(test::writeFixtureFile(fs::path(pcg).replace_extension("KGE"), kge));
            project.sources.push_back(source);
        }
        for (const fs::path& file : files) {
            bytes += fs::file_size(file);
        }
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void prepare(benchmark::State& state) {
    for (auto _ : state) {
        const KGETransferPlan plan = KGETransferPlan::prepare(setup().project, setup().folder / "Target.PCG",
                                                              setup().references, setup().available);
        if (plan.copies.size() != 128) {
            state.SkipWithError("the plan copied another number of GEs");
        }
        benchmark::DoNotOptimize(plan.bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().bytes));
}

void readAndSHA256(benchmark::State& state) {
    for (auto _ : state) {
        for (const fs::path& file : setup().files) {
            const Bytes bytes = readWholeFile(file, std::size_t{1} << 24);
            benchmark::DoNotOptimize(SHA256::hash(bytes));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().bytes));
}

BENCHMARK(prepare)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndSHA256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"prepare", "readAndSHA256"}}, bytes);
}
