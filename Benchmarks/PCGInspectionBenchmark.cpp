// Opening a bank: parsing the container, validating and decoding the set lists, and listing the programs
// and combis of the full preset, compared with the fastest plain pass over the same bytes. The file is built
// once and every step reads it in place.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Tests/Support/PCGFixture.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <map>

namespace tessaro {
namespace {

const Bytes& fullPreset() {
    static const Bytes data = test::PCGFixture::full().bytes();
    return data;
}

void inspection(benchmark::State& state) {
    const ByteView data = fullPreset();
    for (auto _ : state) {
        const PCGChunk root = PCGChunkReader::read(data);
        std::vector<PCGSlotSummary> slots = PCGSetListReader::read(root, data);
        std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(root, data);
        benchmark::DoNotOptimize(slots.data());
        benchmark::DoNotOptimize(catalog.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void validation(benchmark::State& state) {
    const ByteView data = fullPreset();
    for (auto _ : state) {
        const PCGChunk root = PCGChunkReader::read(data);
        PCGSetListReader::validate(root, data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The fastest pass we know: the checksum's own wrapping byte sum over the whole buffer at once.
void wrappingPass(benchmark::State& state) {
    const ByteView data = fullPreset();
    for (auto _ : state) {
        std::uint8_t sum = PCGByteChecksum::sum(data, 0, data.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(inspection)->Unit(benchmark::kMillisecond);
BENCHMARK(validation)->Unit(benchmark::kMillisecond);
BENCHMARK(wrappingPass)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::fullPreset().size(); // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"inspection", "wrappingPass"}, {"validation", "wrappingPass"}}, bytes);
}
