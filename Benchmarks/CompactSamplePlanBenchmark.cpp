// Planning the compact bank of 200 KSF files of about 1 MB each (20 multisamples of 10 zones, two of them a
// stereo pair), inside the file-hash scope in which the bank was packaged, next to one SHA-256 pass over the
// same files. The plan hashes each sample's content once with its number zeroed; the file digests and the
// KMP and KSF reads of the packaging are remembered by the scope, which is new for every export.

#include "Benchmarks/RatioReporter.h"
#include "CompactExport/CompactSamplePlan.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMultisamples = 20;
constexpr std::size_t kZones = 10;
constexpr std::size_t kFramesPerSample = 500'000; // 16-bit mono: 1 MB of audio

struct PlannedBank {
    // Every volume trusted, so that the scope remembers the read-only files wherever the folder lies.
    test::VolumeTrustOverride trust{true};
    test::TemporaryDirectory folder;
    SourceVersion source;
    KronosProject project;
    std::vector<PCGSampleRequirement> needs;
    std::vector<fs::path> files;
    std::size_t bytes = 0;

    PlannedBank() {
        test::SourceBankFixture bank;
        std::vector<std::string> zones;
        for (std::size_t zone = 0; zone < kZones; ++zone) {
            zones.push_back(fmt::format("S{:02}.KSF", zone));
        }
        for (std::uint32_t number = 0; number < kMultisamples; ++number) {
            const std::string name = number == 0   ? "Pad-L"
                                     : number == 1 ? "Pad-R"
                                                   : fmt::format("Multisample {}", number);
            bank.multisample(number, name, zones);
        }
        const fs::path pcg = bank.write(folder / "Source");
        test::rewriteSamplesWithFrames(bank, folder / "Source", kFramesPerSample);
        source = test::SourceFolderFixture::opened(pcg);
        project = test::projectWithSources({source});
        for (const auto& entry : fs::recursive_directory_iterator(folder / "Source" / bank.stem)) {
            if (entry.is_regular_file()) {
                // Without write permission a file has an identity, under which the scope remembers it.
                fs::permissions(entry.path(),
                                fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                files.push_back(entry.path());
                bytes += entry.file_size();
            }
        }
        const std::string mono = SampleBankIdentity(bank.bankUUID).canonicalHex();
        std::string stereo = mono;
        ++stereo.back(); // a mono id ends in an even digit: the stereo side ends in the next one
        needs.push_back(
            {source.id, "program/17/0", SampleBankIdentity(stereo), 1, false}); // and its partner 0
        for (std::uint32_t number = 2; number < kMultisamples; ++number) {
            needs.push_back({source.id, "program/17/0", SampleBankIdentity(mono), number, false});
        }
    }
};

const PlannedBank& plannedBank() {
    static const PlannedBank instance;
    return instance;
}

void preparePlan(benchmark::State& state) {
    const PlannedBank& input = plannedBank();
    for (auto _ : state) {
        // Each export packages and plans in a scope of its own: a scope kept across iterations would
        // answer the plan's digests from the first iteration's work.
        state.PauseTiming();
        const FileHashScope scope;
        const ProjectSamplePackage package = ProjectSamplePackage::prepare(input.project, {input.source.id});
        state.ResumeTiming();
        const CompactSamplePlan plan = CompactSamplePlan::prepare(package.banks, input.needs);
        if (plan.banks.size() != 1 || plan.banks[0].mapping.files.size() != input.files.size()) {
            state.SkipWithError("the plan lacks files");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes));
}

void hashOnce(benchmark::State& state) {
    const PlannedBank& input = plannedBank();
    for (auto _ : state) {
        for (const fs::path& file : input.files) {
            benchmark::DoNotOptimize(FileStager::hashFile(file));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes));
}

BENCHMARK(preparePlan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(hashOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::plannedBank().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"preparePlan", "hashOnce"}}, bytes);
}
