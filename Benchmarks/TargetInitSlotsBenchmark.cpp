// Finding the Init slots of a full bank file: reading, parsing and validating the file, cataloguing it,
// testing every catalog name against the Init pattern and judging every user wave sequence and drum kit,
// compared with reading the same file and summing its bytes. A second file leaves every user program and
// combi unnamed, so that each of them is located and judged by its record too: the worst case.

#include "Benchmarks/PlainByteSum.h"
#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "Target/TargetInitSlots.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

struct Files {
    test::TemporaryDirectory folder;
    std::filesystem::path named;
    std::filesystem::path unnamed;
    std::size_t bytes = 0;

    Files() {
        test::PCGFixture fixture = test::PCGFixture::full();
        named = fixture.write(folder.path(), "Full.PCG");
        for (int bank = 17; bank <= 30; ++bank) {
            for (int index = 0; index < 128; ++index) {
                fixture.setProgramName(bank, index, "");
            }
        }
        for (int bank = 7; bank <= 13; ++bank) {
            for (int index = 0; index < 128; ++index) {
                fixture.setCombiName(bank, index, "");
            }
        }
        unnamed = fixture.write(folder.path(), "Unnamed.PCG");
        bytes = std::filesystem::file_size(named);
    }
};

const Files& files() {
    static const Files built;
    return built;
}

void initSlots(benchmark::State& state) {
    for (auto _ : state) {
        TargetInitSlots slots = TargetInitSlots::read(files().named);
        benchmark::DoNotOptimize(slots.secondary.data());
    }
}

void initSlotsAllUnnamed(benchmark::State& state) {
    for (auto _ : state) {
        TargetInitSlots slots = TargetInitSlots::read(files().unnamed);
        benchmark::DoNotOptimize(slots.primary.data());
    }
}

// Reading the file plainly and the fastest pass over its bytes we know, an SSE2 byte sum.
void readAndSSE2Sum(benchmark::State& state) {
    for (auto _ : state) {
        const bench::PlainFileBytes data = bench::readPlainly(files().named);
        std::uint8_t sum = bench::sse2ByteSum(data.data.get(), data.size);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(initSlots)->Unit(benchmark::kMillisecond);
BENCHMARK(initSlotsAllUnnamed)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndSSE2Sum)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::files().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"initSlots", "readAndSSE2Sum"}, {"initSlotsAllUnnamed", "readAndSSE2Sum"}}, bytes);
}
