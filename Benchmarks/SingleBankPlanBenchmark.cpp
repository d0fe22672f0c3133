// Planning one shared sampling bank at the instrument's limits: eight bank scripts with 500 multisamples
// of four zones and 2,000 samples each (4,000 KMPs, 16,000 KSFs, 16,000 zones), a quarter of the samples
// playing the audio of another, next to reading the header of every KMP and KSF once. The plan reads each
// script, multisample and sample and computes the byte patches of every file; it is measured against a floor
// that also builds the files it hands out.

#include "Benchmarks/RatioReporter.h"
#include "CompactExport/SingleBankSamplePlan.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/SingleBankFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kBanks = 8;
constexpr int kMultisamplesPerBank = 500;
constexpr int kZonesPerMultisample = 4;
constexpr int kFrames = 64;

struct LimitFolder {
    test::TemporaryDirectory root;
    std::vector<ExportFileChecksum> inventory;
    std::vector<fs::path> multisamples;
    std::vector<fs::path> samples;
    std::size_t bytes = 0;

    LimitFolder() {
        for (int bank = 0; bank < kBanks; ++bank) {
            const std::string script = bank == 0 ? "Live.KSC" : fmt::format("Samples/B{:07d}.KSC", bank);
            const fs::path folder = fs::path(root / script).replace_extension();
            fs::create_directories(folder);
            test::KSCFixture ksc(test::singleBankUUID(bank + 1));
            int sample = 0;
            for (int multisample = 0; multisample < kMultisamplesPerBank; ++multisample) {
                const std::string name = fmt::format("M{:04d}", multisample);
                std::vector<std::string> zones;
                for (int zone = 0; zone < kZonesPerMultisample; ++zone, ++sample) {
                    zones.push_back(fmt::format("S{:04d}.KSF", sample));
                    test::KSFFixture file(static_cast<std::uint32_t>(sample), "Sample",
                                          test::KSFFixture::ramp(kFrames));
                    if (sample % 4 == 3) { // plays the audio of the sample before it
                        file = test::KSFFixture(static_cast<std::uint32_t>(sample), "Linked");
                        file.shareAudioOf(fmt::format("S{:04d}.KSF", sample - 1));
                    }
                    fs::create_directories(folder / name);
                    samples.push_back(file.write(folder / name, zones.back()));
                }
                multisamples.push_back(test::KMPFixture(static_cast<std::uint32_t>(multisample), name, zones)
                                           .write(folder, name + ".KMP"));
                ksc.entry(name + ".KMP");
            }
            ksc.write(fs::path(root / script).parent_path(), fs::path(script).filename().string());
        }
        inventory = ExportFileChecksum::inventory(root.path());
        for (const fs::path& file : multisamples) {
            bytes += fs::file_size(file);
        }
        for (const fs::path& file : samples) {
            bytes += fs::file_size(file);
        }
    }
};

const LimitFolder& limitFolder() {
    static const LimitFolder instance;
    return instance;
}

void preparePlan(benchmark::State& state) {
    const LimitFolder& input = limitFolder();
    for (auto _ : state) {
        const SingleBankSamplePlan plan =
            SingleBankSamplePlan::prepare(input.root.path(), "Live", input.inventory);
        if (plan.files.size() != input.multisamples.size() + input.samples.size()) {
            state.SkipWithError("the plan lacks files");
        }
    }
}

void readHeadersOnce(benchmark::State& state) {
    const LimitFolder& input = limitFolder();
    for (auto _ : state) {
        for (const fs::path& file : input.multisamples) {
            benchmark::DoNotOptimize(KMPReader::read(file));
        }
        for (const fs::path& file : input.samples) {
            benchmark::DoNotOptimize(KSFReader::read(file));
        }
    }
}

// A floor of the plan: the headers read once, as readHeadersOnce reads them, and the files the plan hands
// out built and freed again, each record copied from a plan made before the timing starts (its paths,
// bank id, digest and byte patches, allocated as the plan allocates them). What the plan does beyond it is
// its own: reading the scripts, checking each path on the way, finding the renumbering and the links
// between samples, and computing the patches and the bank's id.
void readHeadersAndBuildFiles(benchmark::State& state) {
    const LimitFolder& input = limitFolder();
    const SingleBankSamplePlan made =
        SingleBankSamplePlan::prepare(input.root.path(), "Live", input.inventory);
    for (auto _ : state) {
        for (const fs::path& file : input.multisamples) {
            benchmark::DoNotOptimize(KMPReader::read(file));
        }
        for (const fs::path& file : input.samples) {
            benchmark::DoNotOptimize(KSFReader::read(file));
        }
        const std::vector<SingleBankFile> files = made.files;
        benchmark::DoNotOptimize(files.data());
    }
}

BENCHMARK(preparePlan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(readHeadersOnce)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(readHeadersAndBuildFiles)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::limitFolder().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"preparePlan", "readHeadersOnce"}, {"preparePlan", "readHeadersAndBuildFiles"}}, bytes);
}
