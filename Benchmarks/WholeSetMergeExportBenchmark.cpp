// Writing a full-size existing set (about 47 MB, 16,384 slots) back as a whole set with one added program
// whose sixteen multisamples bring a new user bank of about 200 MB: the merge plan, the render, the base
// archive copied under the set name, the added bank copied and renumbered with its collection script, the
// extended load scripts, the manifests and the complete read-back with the merge's proof, moved into place.
// Compared with the least such a folder costs: a durable copy of the written folder and one SHA-256 pass
// over its files. Both measure the CPU time of the whole process.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Sixteen multisamples of 25 zones, each zone a KSF of 250,000 frames (500 KB): 400 samples, 200 MB.
constexpr std::uint32_t kMultisamples = 16;
constexpr std::size_t kZones = 25;
constexpr std::size_t kFrames = 250'000;

struct Input {
    test::TemporaryDirectory folder;
    fs::path projectURL;
    fs::path written; // one folder as the writer leaves it, for the baseline to copy
    std::size_t bytes = 0;

    Input() {
        fs::create_directories(folder / "Base");
        const fs::path base =
            test::existingFullSetWithUnplayedInitPrograms().write(folder / "Base", "Live.PCG");
        projectURL = WholeSetWorkspace::open(base, folder / "WholeSets",
                                             WholeSetExporter::exportWriters().exportFolders);

        // Source "A": program 17:3 plays all sixteen multisamples of its bank on two oscillators.
        test::SourceBankFixture bank = test::regularBank(kMultisamples, kZones);
        bank.stem = "A";
        fs::create_directories(folder / "A");
        bank.writeBank(folder / "A");
        for (const fs::path& sample : test::rewriteSamplesWithFrames(bank, folder / "A", kFrames)) {
            bytes += fs::file_size(sample);
        }
        test::PCGFixture file = test::placementSource("A", {17}, {test::program(17, 3)});
        const auto program = file.programRecord(17, 3);
        test::PCGRecordFixture::setOscillatorMode(program, 1);
        for (std::uint32_t multisample = 0; multisample < kMultisamples; ++multisample) {
            test::PCGRecordFixture::setZone(
                program, static_cast<int>(multisample / 8), static_cast<int>(multisample % 8), 1,
                test::SourceBankFixture::kBankHex, static_cast<std::uint16_t>(multisample));
        }
        test::addMergedSource(projectURL, folder / "A", "A", file, 10, test::programSlots({17}));

        fs::create_directories(folder / "Out");
        written = folder / "Out" / "Written";
        WholeSetExporter::write(projectURL, written, KarmaWaveformPolicy::preserve());
        bytes += fs::file_size(base);
    }
};

const Input& input() {
    static const Input built;
    return built;
}

void writeMergedWholeSet(benchmark::State& state) {
    const fs::path destination = input().folder / "Out" / "LiveSet";
    for (auto _ : state) {
        WholeSetExporter::write(input().projectURL, destination, KarmaWaveformPolicy::preserve());
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

void copyMergedFolderAndHashOnce(benchmark::State& state) {
    const fs::path destination = input().folder / "Out" / "Copy";
    for (auto _ : state) {
        bench::durableCopyAndHashOnce(input().written, destination);
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

BENCHMARK(writeMergedWholeSet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(copyMergedFolderAndHashOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes; // the set is merged and written once before any timing
    return tessaro::bench::runWithRatios(argc, argv, {{"writeMergedWholeSet", "copyMergedFolderAndHashOnce"}},
                                         bytes);
}
