// Linked copies in a full bank file: 128 slots copied in one batch, each pointing at its own copied combi
// with one program copied for it, against a single linked copy (the batch should cost about what one copy
// costs: the work follows the file, not the plans), and against the least any verified rewrite must do, a
// plain copy of the file plus two validations of it. Files live in memory, so the times are the work of
// reading, checking, patching and writing, not of the disk.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGLinkedCopyWriter.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kPlans = 128;
constexpr int kCombisPerBank = kPlans / 2;

struct Setup {
    test::TemporaryDirectory folder = test::TemporaryDirectory::inMemory();
    fs::path source;
    fs::path out;
    std::vector<PCGLinkedCopyPlan> plans;
    std::size_t bytes = 0;

    // Set list 0 plays combis 0–63 of banks 7 and 8, each timbre 0 playing the program of the same index
    // in bank 17 or 18. Plan s copies slot s of set list 0 to slot s of set list 1, its combi and its
    // program 64 places further.
    Setup() {
        test::PCGFixture fixture = test::PCGFixture::full();
        for (int slot = 0; slot < kPlans; ++slot) {
            const int combiBank = slot < kCombisPerBank ? 7 : 8;
            const int index = slot % kCombisPerBank;
            test::setCombiTimbres(fixture, combiBank, index, {{0, 1, combiBank + 10, index}});
            fixture.setSlotControl(0, slot, test::combiSlotControl(combiBank, index, 100).bytes());
        }
        fs::create_directories(folder / "src");
        fs::create_directories(folder / "out");
        source = fixture.write(folder / "src", "Full.PCG");
        out = folder / "out";
        bytes = fs::file_size(source);

        const PCGReadScope reads;
        const UUID sourceID = UUID::random();
        for (int slot = 0; slot < kPlans; ++slot) {
            const int combiBank = slot < kCombisPerBank ? 7 : 8;
            const int index = slot % kCombisPerBank;
            const PCGObjectAddress program{PCGObjectKind::program, combiBank + 10, index};
            const PCGObjectAddress programCopy{PCGObjectKind::program, combiBank + 10,
                                               index + kCombisPerBank};
            plans.push_back(PCGLinkedCopyPlanner::prepare(
                source, sourceID, 0, slot, 1, slot, {PCGObjectKind::combi, combiBank, index + kCombisPerBank},
                {{program, programCopy}}));
        }
    }
};

const Setup& setup() {
    static const Setup built;
    return built;
}

fs::path destination() {
    return setup().out / "Linked.PCG";
}

void linkedBatchOf128(benchmark::State& state) {
    for (auto _ : state) {
        PCGLinkedBatchWriter::write(setup().source, destination(), setup().plans);
        fs::remove(destination());
    }
}

void linkedSingle(benchmark::State& state) {
    for (auto _ : state) {
        PCGLinkedCopyWriter::write(setup().source, destination(), setup().plans.front());
        fs::remove(destination());
    }
}

void plainCopyAndTwoValidations(benchmark::State& state) {
    for (auto _ : state) {
        fs::copy_file(setup().source, destination());
        PCGSetListReader::validate(destination());
        PCGSetListReader::validate(destination());
        fs::remove(destination());
    }
}

BENCHMARK(linkedBatchOf128)->Unit(benchmark::kMillisecond);
BENCHMARK(linkedSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopyAndTwoValidations)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built and planned before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"linkedBatchOf128", "linkedSingle"},
                                          {"linkedSingle", "plainCopyAndTwoValidations"},
                                          {"linkedBatchOf128", "plainCopyAndTwoValidations"}},
                                         bytes);
}
