// Opening a bank: parsing the container, validating and decoding the set lists, and listing the programs
// and combis, compared with the fastest plain pass over the same bytes (an SSE2 byte sum). Two files of
// the same full size: the fixture's full preset, whose names are short and whose comments are empty, and
// a bank filled as a player's instrument holds one (names of up to 24 characters, comments, slots that
// play sounds from every bank). Each file is built once and every step reads it in place. The product's
// own checksum sum is measured against the SSE2 sum too. Aim: inspection within 1.5 times the SSE2 sum.

#include "Benchmarks/PlainByteSum.h"
#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Tests/Support/InstrumentBankFixture.h"
#include "Tests/Support/PCGFixture.h"

#include <benchmark/benchmark.h>

namespace tessaro {
namespace {

const Bytes& fixturePreset() {
    static const Bytes data = test::PCGFixture::full().bytes();
    return data;
}

const Bytes& filledBank() {
    static const Bytes data = test::instrumentFilledBank().bytes();
    return data;
}

using File = const Bytes& (*)();

void inspection(benchmark::State& state, File file) {
    const ByteView data = file();
    for (auto _ : state) {
        const PCGChunk root = PCGChunkReader::read(data);
        std::vector<PCGSlotSummary> slots = PCGSetListReader::read(root, data);
        std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(root, data);
        benchmark::DoNotOptimize(slots.data());
        benchmark::DoNotOptimize(catalog.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void validation(benchmark::State& state, File file) {
    const ByteView data = file();
    for (auto _ : state) {
        const PCGChunk root = PCGChunkReader::read(data);
        PCGSetListReader::validate(root, data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void sse2Sum(benchmark::State& state, File file) {
    const ByteView data = file();
    for (auto _ : state) {
        std::uint8_t sum = bench::sse2ByteSum(data.data(), data.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void checksumSum(benchmark::State& state, File file) {
    const ByteView data = file();
    for (auto _ : state) {
        std::uint8_t sum = PCGByteChecksum::sum(data, 0, data.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Whatever a parse hands to other threads is counted: CPU time is the whole process's.
BENCHMARK_CAPTURE(inspection, fixture, fixturePreset)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(inspection, filled, filledBank)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(validation, fixture, fixturePreset)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(validation, filled, filledBank)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(sse2Sum, fixture, fixturePreset)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(sse2Sum, filled, filledBank)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(checksumSum, filled, filledBank)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::filledBank().size(); // both built before any timing starts
    tessaro::fixturePreset();
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"inspection/fixture", "sse2Sum/fixture"},
                                          {"inspection/filled", "sse2Sum/filled"},
                                          {"validation/fixture", "sse2Sum/fixture"},
                                          {"validation/filled", "sse2Sum/filled"},
                                          {"checksumSum/filled", "sse2Sum/filled"}},
                                         bytes);
}
