// Planning the placements of a whole set: every program and combi of a full bank file demanded at once
// against a target that releases every user slot. The pure plan is measured on its own and together with
// the file checks of planVerified (two fingerprints of the source, reading and validating source and
// target). A full target has 2,688 user slots, so of the 4,352 objects a full file holds only those 2,688
// can be placed; planning all 4,352 runs into the capacity error, which is measured as well.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Target/TargetPlanner.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unordered_map>
#include <vector>

namespace tessaro {
namespace {

constexpr std::int64_t kObjectsPerBank = 128;
constexpr std::int64_t kFirstUserProgramBank = 17;
constexpr std::int64_t kFirstUserCombiBank = 7;

// The engines PCGFixture::full() gives its program banks: EXi in banks 1 and 24, HD-1 elsewhere.
PCGProgramEngine fullPresetEngine(std::int64_t bank) {
    return bank == 1 || bank == 24 ? PCGProgramEngine::exi : PCGProgramEngine::hd1;
}

std::vector<std::int64_t> programBanks(bool userOnly) {
    std::vector<std::int64_t> banks;
    for (std::int64_t bank = userOnly ? kFirstUserProgramBank : 0; bank <= 30; ++bank) {
        if (bank <= 5 || bank >= kFirstUserProgramBank) {
            banks.push_back(bank);
        }
    }
    return banks;
}

std::vector<TargetDemand> demands(const UUID& version, bool userOnly) {
    std::vector<TargetDemand> result;
    for (std::int64_t bank = userOnly ? kFirstUserCombiBank : 0; bank <= 13; ++bank) {
        for (std::int64_t index = 0; index < kObjectsPerBank; ++index) {
            result.push_back({UUID::random(),
                              version,
                              {PCGObjectKind::combi, bank, index},
                              "",
                              std::nullopt,
                              std::nullopt});
        }
    }
    for (std::int64_t bank : programBanks(userOnly)) {
        for (std::int64_t index = 0; index < kObjectsPerBank; ++index) {
            result.push_back({UUID::random(),
                              version,
                              {PCGObjectKind::program, bank, index},
                              "",
                              fullPresetEngine(bank),
                              std::nullopt});
        }
    }
    return result;
}

std::vector<PCGObjectAddress> releasedAddresses() {
    std::vector<PCGObjectAddress> result;
    for (const TargetDemand& demand : demands(UUID(), true)) {
        result.push_back(demand.sourceAddress);
    }
    return result;
}

std::vector<TargetAvailableSlot> releasedSlots() {
    std::vector<TargetAvailableSlot> result;
    for (const TargetDemand& demand : demands(UUID(), true)) {
        result.push_back({demand.sourceAddress, demand.programEngine});
    }
    return result;
}

void planEveryUserObject(benchmark::State& state, TargetPlanner::SlotPreference preference) {
    const std::vector<TargetDemand> wanted = demands(UUID::random(), true);
    const std::vector<TargetAvailableSlot> available = releasedSlots();
    for (auto _ : state) {
        auto placements = TargetPlanner::plan(wanted, available, preference);
        benchmark::DoNotOptimize(placements.data());
    }
    state.counters["demands"] = static_cast<double>(wanted.size());
}

void planEveryObjectUntilFull(benchmark::State& state) {
    const std::vector<TargetDemand> wanted = demands(UUID::random(), false);
    const std::vector<TargetAvailableSlot> available = releasedSlots();
    for (auto _ : state) {
        try {
            auto placements = TargetPlanner::plan(wanted, available, TargetPlanner::SlotPreference::sameBank);
            benchmark::DoNotOptimize(placements.data());
            state.SkipWithError("a full target cannot take every object of a full file");
        } catch (const TargetPlanError& error) {
            benchmark::DoNotOptimize(error.errorCase());
        }
    }
    state.counters["demands"] = static_cast<double>(wanted.size());
}

// A full preset written once as the source and once as the target, with the source's version.
struct FullFiles {
    test::TemporaryDirectory folder;
    std::filesystem::path source;
    std::filesystem::path target;
    SourceVersion version;

    FullFiles() {
        const test::PCGFixture full = test::PCGFixture::full();
        source = full.write(folder.path(), "Source.PCG");
        target = full.write(folder.path(), "Target.PCG");
        version = {UUID::random(), SourceFingerprint::calculate(SourceFingerprint::metadataFiles(source)),
                   folder.path().string()};
    }
};

const FullFiles& fullFiles() {
    static const FullFiles files;
    return files;
}

void planVerifiedEveryUserObject(benchmark::State& state) {
    const FullFiles& files = fullFiles();
    const std::unordered_map<UUID, TargetPlanner::SourcePCG> sources = {
        {files.version.id, {files.version, files.source}}};
    const std::vector<TargetDemand> wanted = demands(files.version.id, true);
    const std::vector<PCGObjectAddress> released = releasedAddresses();
    for (auto _ : state) {
        auto placements = TargetPlanner::planVerified(wanted, sources, files.target, released,
                                                      TargetPlanner::SlotPreference::sameBank);
        benchmark::DoNotOptimize(placements.data());
    }
    state.counters["demands"] = static_cast<double>(wanted.size());
}

// The file work planVerified cannot avoid: the source fingerprinted twice, source and target each read
// and validated once.
void fileChecksAlone(benchmark::State& state) {
    const FullFiles& files = fullFiles();
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            SourceFingerprint::verify(files.version, files.source);
        }
        for (const auto& path : {files.source, files.target}) {
            const PCGFile file = PCGChunkReader::read(path);
            PCGSetListReader::validate(file.root, file.data);
        }
    }
}

BENCHMARK_CAPTURE(planEveryUserObject, sameBank, TargetPlanner::SlotPreference::sameBank)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planEveryUserObject, lowestSlot, TargetPlanner::SlotPreference::lowestSlot)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(planEveryObjectUntilFull)->Unit(benchmark::kMillisecond);
BENCHMARK(planVerifiedEveryUserObject)->Unit(benchmark::kMillisecond);
BENCHMARK(fileChecksAlone)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const auto& files = tessaro::fullFiles(); // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"planVerifiedEveryUserObject", "fileChecksAlone"}},
                                         std::filesystem::file_size(files.source));
}
