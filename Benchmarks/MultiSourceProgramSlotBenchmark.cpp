// Program slots brought in from other PCG files: a batch of 128 slots from two full-size sources into a
// full-size base, against the least such a write must do, reading and hashing the three files once, one
// copy of the base flushed to the disk as the writer's result is, and one validation. Both run inside one file-hash scope, as a caller's operation
// would, so that a file proved unchanged again is not hashed again. The sources and the base are made
// read-only, which the hash memo asks of a file before it trusts an unchanged identity.

#include "Benchmarks/DurableCopy.h"
#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGMultiSourceProgramSlotWriter.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kSlotsPerSource = 64;

struct Setup {
    test::TemporaryDirectory folder;
    fs::path basePCG;
    SourceVersion base;
    std::vector<fs::path> sources;
    fs::path out;
    std::vector<PCGMultiSourceProgramSlotCopy> copies;
    std::size_t bytes = 0;

    // Source s plays, on slot n of set list 0, program n of bank 17 + s; its copy goes to index 64 + n of
    // that bank in the base, played by slot 64·s + n of the base's set list 2.
    Setup() {
        test::PCGFixture baseBank = test::PCGFixture::full();
        std::vector<test::PCGFixture> banks;
        for (int source = 0; source < 2; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int slot = 0; slot < kSlotsPerSource; ++slot) {
                bank.setProgramName(17 + source, slot, "Source " + std::to_string(source));
                bank.setSlotControl(0, slot, test::programSlotControl(17 + source, slot, 100).bytes());
            }
            banks.push_back(bank);
        }
        for (const char* name : {"base", "one", "two", "out"}) {
            fs::create_directories(folder / name);
        }
        basePCG = baseBank.write(folder / "base", "Base.PCG");
        sources = {banks[0].write(folder / "one", "One.PCG"), banks[1].write(folder / "two", "Two.PCG")};
        for (const fs::path& file : {basePCG, sources[0], sources[1]}) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        out = folder / "out";
        bytes = fs::file_size(basePCG);
        base = test::SourceFolderFixture::opened(basePCG);
        for (int source = 0; source < 2; ++source) {
            const SourceVersion version = test::SourceFolderFixture::opened(sources[source]);
            const int bankID = 17 + source;
            for (int slot = 0; slot < kSlotsPerSource; ++slot) {
                const auto record = banks[source].programRecord(bankID, slot);
                const auto target = baseBank.programRecord(bankID, kSlotsPerSource + slot);
                PCGMultiSourceProgramCopy program{version,
                                                  sources[source],
                                                  {PCGObjectKind::program, bankID, slot},
                                                  Bytes(record.begin(), record.end()),
                                                  {PCGObjectKind::program, bankID, kSlotsPerSource + slot},
                                                  Bytes(target.begin(), target.end())};
                copies.push_back({program, banks[source].draftSlot(version.id, 0, slot),
                                  baseBank.draftSlot(base.id, 2, kSlotsPerSource * source + slot)});
            }
        }
    }
};

const Setup& setup() {
    static const Setup built;
    return built;
}

fs::path destination() {
    return setup().out / "Slots.PCG";
}

void batchOf128FromTwoSources(benchmark::State& state) {
    for (auto _ : state) {
        const FileHashScope hashes;
        PCGMultiSourceProgramSlotBatchWriter::write(setup().base, setup().basePCG, destination(),
                                                    setup().copies);
        fs::remove(destination());
    }
}

void readAndHashThreeFilesCopyAndValidateOnce(benchmark::State& state) {
    for (auto _ : state) {
        const FileHashScope hashes;
        for (const fs::path& file : {setup().basePCG, setup().sources[0], setup().sources[1]}) {
            benchmark::DoNotOptimize(SourceFingerprint::calculate({file}));
            benchmark::DoNotOptimize(PCGChunkReader::read(file));
        }
        // The writer's result is on the disk when it returns: the copy is flushed like it.
        bench::copyFileUnflushed(setup().basePCG, destination());
        bench::durable::flush(destination(), O_RDONLY);
        bench::flushFolder(destination().parent_path());
        PCGSetListReader::validate(destination());
        fs::remove(destination());
    }
}

BENCHMARK(batchOf128FromTwoSources)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndHashThreeFilesCopyAndValidateOnce)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"batchOf128FromTwoSources", "readAndHashThreeFilesCopyAndValidateOnce"}}, bytes);
}
