// The uses of one wave sequence of a full-size whole-set base (every user wave-sequence and drum-kit bank
// used by 1,000 HD-1 programs, placements given so nothing is planned) against the least any answer costs:
// reading and cataloguing the base once.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "TargetLibrary/SecondaryLibraryReferences.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;

constexpr int kUsingPrograms = 1000;
constexpr int kUserWaveSequences = 14 * 32;
constexpr int kUserDrumKits = 14 * 16;

struct Input {
    test::TemporaryDirectory folder;
    fs::path pcg;
    KronosProject project;
    std::size_t bytes = 0;

    Input() {
        test::PCGFixture base = test::PCGFixture::full();
        // The HD-1 user programs in bank order play every user wave sequence, then every user drum kit,
        // then the wave sequences again.
        int used = 0;
        for (int bank = 17; bank <= 30 && used < kUsingPrograms; ++bank) {
            if (bank == 24) {
                continue; // an EXi bank
            }
            for (int index = 0; index < 128 && used < kUsingPrograms; ++index, ++used) {
                const std::span<std::uint8_t> program = base.programRecord(bank, index);
                const int object = used % (kUserWaveSequences + kUserDrumKits);
                if (object < kUserWaveSequences) {
                    Record::setOscillatorMode(program, 0);
                    Record::setZone(program, 0, 0, 2, test::PCGSecondaryFixture::kROMBank,
                                    static_cast<std::uint16_t>(150 + object));
                } else {
                    Record::setOscillatorMode(program, 2);
                    Record::setZone(program, 0, 0, 0, test::PCGSecondaryFixture::kROMBank,
                                    static_cast<std::uint16_t>(40 + object - kUserWaveSequences));
                }
            }
        }
        pcg = base.write(folder.path(), "Live.PCG");
        const SourceVersion source = test::SourceFolderFixture::opened(pcg);
        project.sources.push_back(source);
        project.fullSetBaseSourceID = source.id;
        bytes = fs::file_size(pcg);
    }
};

const Input& input() {
    static const Input built;
    return built;
}

void references(benchmark::State& state) {
    const std::optional<std::vector<WholeSetMergePlacement>> placements{std::in_place};
    const PCGSecondaryAddress target{PCGSecondaryKind::waveSequence, 3, 7};
    for (auto _ : state) {
        const std::vector<SecondaryLibraryUse> uses =
            SecondaryLibraryEditor::references(target, input().project, {}, placements);
        benchmark::DoNotOptimize(uses.size());
    }
}

void readAndCatalogueOnce(benchmark::State& state) {
    for (auto _ : state) {
        const PCGInspectionSnapshot snapshot(input().pcg, PCGInspectionSnapshot::SlotSummaries::omit);
        benchmark::DoNotOptimize(snapshot.catalog().size());
    }
}

BENCHMARK(references)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readAndCatalogueOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes;
    return tessaro::bench::runWithRatios(argc, argv, {{"references", "readAndCatalogueOnce"}}, bytes);
}
