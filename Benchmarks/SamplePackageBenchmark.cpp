// Preparing and writing a sample package of 200 KSF files of about 1 MB each (20 multisamples of 10
// zones), next to the least any verified copy costs: one durable copy of every file (the folder flushed in
// one batch like the package's own, then renamed into place) and one SHA-256 pass over it. Preparing
// hashes every file once; writing hashes the source while it is copied, and the copy.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Services/FileStager.h"
#include "Support/Bytes.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMultisamples = 20;
constexpr std::size_t kZones = 10;
constexpr std::size_t kFramesPerSample = 500'000; // 16-bit mono: 1 MB of audio

struct LargeBank {
    test::TemporaryDirectory folder;
    SourceVersion source;
    KronosProject project;
    std::vector<fs::path> files;
    std::size_t bytes = 0;

    LargeBank() {
        test::SourceBankFixture bank;
        for (std::uint32_t number = 0; number < kMultisamples; ++number) {
            std::vector<std::string> zones;
            for (std::size_t zone = 0; zone < kZones; ++zone) {
                zones.push_back(fmt::format("S{:02}.KSF", zone));
            }
            bank.multisample(number, fmt::format("Multisample {}", number), zones);
        }
        source = bank.writeSource(folder / "Source");
        // The large audio is written file by file, so that it is never all in memory at once.
        for (const test::BankSample& sample : bank.samples) {
            test::KSFFixture ksf = sample.ksf;
            const auto number = static_cast<std::int16_t>(BigEndian::u32(ksf.chunk("SNO1").payload, 0));
            const fs::path file = folder / "Source" / "Live" / sample.path;
            test::KSFFixture(static_cast<std::uint32_t>(number), fs::path(sample.path).stem().string(),
                             test::KSFFixture::ramp(kFramesPerSample, number))
                .write(file.parent_path(), file.filename().string());
        }
        source = test::SourceFolderFixture::opened(folder / "Source" / "Live.PCG");
        project = test::projectWithSources({source});
        for (const auto& entry : fs::recursive_directory_iterator(folder / "Source" / "Live")) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
                bytes += entry.file_size();
            }
        }
    }
};

const LargeBank& largeBank() {
    static const LargeBank instance;
    return instance;
}

void removeOutput(benchmark::State& state, const fs::path& output) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
}

void prepareAndWrite(benchmark::State& state) {
    const LargeBank& bank = largeBank();
    const fs::path output = bank.folder / "Output";
    for (auto _ : state) {
        const ProjectSamplePackage package = ProjectSamplePackage::prepare(bank.project, {bank.source.id});
        package.write(output);
        if (package.fileCount() != bank.files.size() + 3) {
            state.SkipWithError("the package lacks files");
        }
        removeOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bank.bytes));
}

void copyAndHashOnce(benchmark::State& state) {
    const LargeBank& bank = largeBank();
    const fs::path building = bank.folder / ".Copy";
    const fs::path output = bank.folder / "Copy";
    for (auto _ : state) {
        fs::create_directory(building);
        std::size_t index = 0;
        for (const fs::path& file : bank.files) {
            bench::copyFileUnflushed(file, building / std::to_string(index++));
            benchmark::DoNotOptimize(FileStager::hashFile(file));
        }
        bench::flushAndMoveIntoPlace(building, output);
        removeOutput(state, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bank.bytes));
}

BENCHMARK(prepareAndWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copyAndHashOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::largeBank().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"prepareAndWrite", "copyAndHashOnce"}}, bytes);
}
