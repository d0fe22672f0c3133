// The target PCG of an export with every one of its 16,384 set-list slots and all 128 set-list names
// replaced, written into a full-size bank, against the least such a write must do: read the file, write
// it anew with a flush, and validate it once. The write proves the project file and the target's
// fingerprint before reading and again before the move, as it always does; the target is read-only like
// an archived source, so that the one file-hash scope of the write hashes it once. The steps of the write
// are measured on their own too, each printed as its share of the whole write.

#include "Benchmarks/RatioReporter.h"
#include "Export/PCGProjectPatches.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Services/FileHashEvidence.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSetlists = 128;
constexpr std::size_t kSlots = 128;

struct Setup {
    test::TemporaryDirectory folder;
    fs::path targetURL;
    fs::path out;
    std::optional<PCGProjectWritePlan> plan;
    PCGFile target;
    PCGSlotRewrite::SetlistChunks chunks;
    std::size_t bytes = 0;

    // Every slot of the full preset gets a new name and volume; every set list a new name.
    Setup() {
        test::PCGFixture fixture = test::PCGFixture::full();
        fs::create_directories(folder / "target");
        fs::create_directories(folder / "project");
        out = folder / "out";
        fs::create_directories(out);
        targetURL = fixture.write(folder / "target", "Target.PCG");
        fs::permissions(targetURL, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        bytes = fs::file_size(targetURL);

        KronosProject project;
        ProjectPlacementReport report;
        for (std::size_t setlist = 0; setlist < kSetlists; ++setlist) {
            project.draftSetlists.push_back(
                {UUID::random(), fmt::format("Set {:03}", setlist), {}, std::nullopt});
            for (std::size_t slot = 0; slot < kSlots; ++slot) {
                const auto held = fixture.slotRecord(static_cast<int>(setlist), static_cast<int>(slot));
                Bytes prepared(held.begin(), held.end());
                const auto name = test::nameField(fmt::format("Neu {:03}-{:03}", setlist, slot));
                std::copy(name.begin(), name.end(), prepared.begin());
                prepared[24 + 4] = 100; // the volume
                report.slotPreparations.push_back({UUID::random(),
                                                   "Set",
                                                   "Neu",
                                                   static_cast<std::int64_t>(setlist),
                                                   static_cast<std::int64_t>(slot),
                                                   Bytes(held.begin(), held.end()),
                                                   Bytes(held.begin(), held.end()),
                                                   std::move(prepared),
                                                   {}});
            }
        }
        const fs::path projectURL = test::ProjectFixture::writeDocument(project, folder / "project");
        plan = PCGProjectWriter::prepareUsingReport(
            projectURL, readWholeFile(projectURL, ProjectStore::maximumDocumentBytes), project,
            std::move(report), test::SourceFolderFixture::opened(targetURL), targetURL, 0,
            KarmaWaveformPolicy::preserve());
        target = PCGChunkReader::read(targetURL);
        chunks = *PCGSlotRewrite::setlistChunks(target.root);
    }
};

const Setup& setup() {
    static const Setup built;
    return built;
}

fs::path destination() {
    return setup().out / "Live.PCG";
}

void writeAllSlots(benchmark::State& state) {
    for (auto _ : state) {
        PCGProjectWriter::write(*setup().plan, destination());
        fs::remove(destination());
    }
}

void copyAndValidateOnce(benchmark::State& state) {
    for (auto _ : state) {
        const Bytes data = readWholeFile(setup().targetURL, PCGChunkReader::kMaximumFileBytes);
        writeNewFile(destination(), data);
        const PCGChunk root = PCGChunkReader::read(data);
        PCGSetListReader::validate(root, data);
        fs::remove(destination());
    }
}

// The steps of the write, each as the write runs it.

void stepFingerprintTheTarget(benchmark::State& state) {
    for (auto _ : state) {
        const FileHashScope hashes;
        benchmark::DoNotOptimize(
            SourceFingerprint::calculate(SourceFingerprint::metadataFiles(setup().targetURL)));
    }
}

void stepReadTheTarget(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(PCGChunkReader::read(setup().targetURL));
    }
}

void stepValidateTheTarget(benchmark::State& state) {
    for (auto _ : state) {
        PCGSetListReader::validate(setup().target.root, setup().target.data);
    }
}

void stepCollectThePatches(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(PCGProjectPatches::collect(*setup().plan, setup().target, setup().chunks));
    }
}

// Putting the same patches into the same buffer again gives the same bytes, so one buffer serves.
void stepPatchTheBuffer(benchmark::State& state) {
    const PCGProjectPatchList patches =
        PCGProjectPatches::collect(*setup().plan, setup().target, setup().chunks);
    Bytes output = setup().target.data;
    for (auto _ : state) {
        patches.requireDisjoint();
        patches.applyTo(output);
        benchmark::DoNotOptimize(output.data());
    }
}

void stepWriteReadBackAndMove(benchmark::State& state) {
    const PCGProjectPatchList patches =
        PCGProjectPatches::collect(*setup().plan, setup().target, setup().chunks);
    Bytes output = setup().target.data;
    patches.applyTo(output);
    for (auto _ : state) {
        PCGSlotRewrite::writeVerified(
            destination(), output,
            [&](const PCGFile& written) {
                PCGSetListReader::validate(written.root, written.data);
                benchmark::DoNotOptimize(patches.heldBy(written.data));
            },
            [] {});
        fs::remove(destination());
    }
}

BENCHMARK(writeAllSlots)->Unit(benchmark::kMillisecond);
BENCHMARK(copyAndValidateOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(stepFingerprintTheTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(stepReadTheTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(stepValidateTheTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(stepCollectThePatches)->Unit(benchmark::kMillisecond);
BENCHMARK(stepPatchTheBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(stepWriteReadBackAndMove)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"writeAllSlots", "copyAndValidateOnce"},
                                          {"stepFingerprintTheTarget", "writeAllSlots"},
                                          {"stepReadTheTarget", "writeAllSlots"},
                                          {"stepValidateTheTarget", "writeAllSlots"},
                                          {"stepCollectThePatches", "writeAllSlots"},
                                          {"stepPatchTheBuffer", "writeAllSlots"},
                                          {"stepWriteReadBackAndMove", "writeAllSlots"}},
                                         bytes);
}
