// What placed sounds need: 128 set lists of 128 slots from four full-size sources, whose demands fill
// every user program and combi bank of the target, through object preparation, the sample inventory and
// the secondary transfer planning, against the least such work must do: read, validate and fingerprint
// each source and the target once. Both run inside one file-hash and read scope, as the placement
// pipeline does; the files are read-only so that the hash memo may trust an unchanged identity.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/SourceFingerprint.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TransferFixture.h"
#include "Transfer/PCGSampleInventory.h"
#include "Transfer/PCGSecondaryTransferPlan.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;

constexpr int kSources = 4;
constexpr int kEXiBank = 24; // the full preset's EXi user bank: its records are left as they are

struct Setup {
    test::TransferRun run;
    SourceVersion target;
    std::unordered_map<UUID, ProjectObjectPreparation::Source> sources;
    std::vector<TargetDemand> demands;
    std::vector<TargetPlacement> placements;
    std::vector<PCGSecondaryAddress> available;
    std::vector<fs::path> files;
    std::size_t bytes = 0;

    // Source s holds the user program banks 17 + s, 21 + s, … and the combi banks 7 + s, 11 + s, … of
    // the target; each of its HD-1 programs plays a wave sequence of user bank 1 (the same content in every
    // source) and a multisample. Every object goes to its own address in the target.
    Setup() {
        for (int source = 0; source < kSources; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int index = 0; index < 32; ++index) {
                Secondary::setWaveSequenceStep(bank.waveSequenceRecord(1, index), 0, Secondary::kUserBank,
                                               static_cast<std::uint16_t>(index));
            }
            const UUID id = test::orderedUUID(static_cast<std::uint8_t>(0x10 * (source + 1)));
            for (int bankID = 17 + source; bankID <= 30; bankID += kSources) {
                for (int index = 0; index < 128; ++index) {
                    if (bankID != kEXiBank) {
                        const std::span<std::uint8_t> program = bank.programRecord(bankID, index);
                        Record::setZone(program, 0, 0, 2, Secondary::kROMBank,
                                        static_cast<std::uint16_t>(150 + index % 32));
                        Record::setZone(program, 0, 1, 1, Secondary::kUserBank,
                                        static_cast<std::uint16_t>(index));
                    }
                    add(id, {PCGObjectKind::program, bankID, index},
                        bankID == kEXiBank ? PCGProgramEngine::exi : PCGProgramEngine::hd1);
                }
            }
            for (int bankID = 7 + source; bankID <= 13; bankID += kSources) {
                for (int index = 0; index < 128; ++index) {
                    add(id, {PCGObjectKind::combi, bankID, index}, std::nullopt);
                }
            }
            files.push_back(run.addSource(id, bank));
            sources.emplace(id, ProjectObjectPreparation::Source{run.project.sources.back(), files.back()});
        }
        files.push_back(run.writeTarget(test::PCGFixture::full()));
        target = test::SourceFolderFixture::opened(run.target);
        for (const fs::path& file : files) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            bytes += fs::file_size(file);
        }
        // 128 × 128 slots playing the demanded objects in turn, so every program counts as a performance.
        run.project.draftSetlists.resize(128);
        for (int slot = 0; slot < 128 * 128; ++slot) {
            const TargetDemand& played = demands[static_cast<std::size_t>(slot) % demands.size()];
            run.project.draftSetlists[static_cast<std::size_t>(slot / 128)].slots.push_back(
                test::ProjectFixture::sourceSlot(played.sourceVersionID, "Slot", slot / 128, slot % 128,
                                                 test::ProjectFixture::playing(played.sourceAddress)));
        }
        for (const PCGSecondaryKind kind : {PCGSecondaryKind::waveSequence, PCGSecondaryKind::drumKit}) {
            for (std::int64_t bank = 1; bank <= 14; ++bank) {
                for (std::int64_t index = 0; index < PCGSecondaryLayout::userBankRecords(kind); ++index) {
                    available.push_back({kind, bank, index});
                }
            }
        }
    }

    void add(const UUID& source, const PCGObjectAddress& address, std::optional<PCGProgramEngine> engine) {
        const UUID resource = UUID::random();
        demands.push_back({resource, source, address, "Klang", engine, std::nullopt});
        placements.push_back({resource, source, address, address});
    }
};

const Setup& setup() {
    static const Setup built;
    return built;
}

void prepareInventoryAndTransfer(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        const FileHashScope hashes;
        const PCGReadScope reads;
        const ProjectObjectPreparation objects = ProjectObjectPreparation::prepare(
            s.demands, s.placements, s.sources, s.target, s.run.target, {}, {}, {});
        benchmark::DoNotOptimize(PCGSampleInventory::collect(s.run.project, s.demands));
        benchmark::DoNotOptimize(PCGSecondaryTransferPlan::prepare(objects, s.run.project, s.run.target,
                                                                   s.available, {}, {}, std::nullopt));
    }
}

void readValidateAndFingerprintEachFileOnce(benchmark::State& state) {
    for (auto _ : state) {
        const FileHashScope hashes;
        const PCGReadScope reads;
        for (const fs::path& file : setup().files) {
            benchmark::DoNotOptimize(SourceFingerprint::calculate(SourceFingerprint::metadataFiles(file)));
            const PCGFile read = PCGChunkReader::read(file);
            PCGSetListReader::validate(read.root, read.data);
        }
    }
}

BENCHMARK(prepareInventoryAndTransfer)->Unit(benchmark::kMillisecond);
BENCHMARK(readValidateAndFingerprintEachFileOnce)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"prepareInventoryAndTransfer", "readValidateAndFingerprintEachFileOnce"}}, bytes);
}
