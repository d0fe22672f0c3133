// The read-back of a written compact set holding about 200 MB of samples next to one plain SHA-256 pass
// over the same files read with a plain read loop. The read-back hashes every file for its checksum once
// (the two file-set passes compare paths only), hashes every sample once more with its number zeroed and
// reads the sample headers, so its cost is a small multiple of the plain pass.

#include "Benchmarks/PlainFileHash.h"
#include "Benchmarks/RatioReporter.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Support/SHA256.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 12;
constexpr int kZonesPerProgram = 8; // one oscillator
constexpr std::uint32_t kMultisamples = kPrograms * kZonesPerProgram;
constexpr std::size_t kFramesPerSample = 1'048'576; // 2 MiB of audio, so 96 samples hold about 200 MB

struct LargeCompactSet {
    test::TemporaryDirectory workspace;
    fs::path folder;
    std::vector<fs::path> files;
    std::size_t bytes = 0;

    LargeCompactSet() {
        test::CompactFolderFixture fixture;
        fixture.bank = test::regularBank(kMultisamples, 1);
        fixture.pcg = test::PCGFixture::minimal();
        fixture.pcg.addProgramBank(17);
        fixture.programs.clear();
        fixture.combis.clear();
        fixture.slots.clear();
        for (int program = 0; program < kPrograms; ++program) {
            const auto record = fixture.pcg.programRecord(17, program);
            for (int zone = 0; zone < kZonesPerProgram; ++zone) {
                test::PCGRecordFixture::setZone(
                    record, 0, zone, 1, test::SourceBankFixture::kBankHex,
                    static_cast<std::uint16_t>(program * kZonesPerProgram + zone));
            }
            test::PCGRecordFixture::setDrumTrackProgram(record, 6, 0);
            test::FixtureSlotControl control;
            control.bankID = 17;
            control.index = program;
            fixture.pcg.setSlotControl(0, program, control.bytes());
            fixture.programs.push_back(test::program(17, program));
            fixture.slots.push_back({0, program});
        }
        folder = fixture.write(workspace.path()).folder;

        // Large audio in every copied sample, keeping each one's number and name.
        test::changeCompactManifest(folder, [&](CompactSetManifest& manifest) {
            for (CompactFileMapping& file : manifest.banks.at(0).files) {
                if (file.kind != CompactFileKind::sample) {
                    continue;
                }
                const fs::path location = folder / file.path;
                fs::remove(location);
                test::KSFFixture(
                    static_cast<std::uint32_t>(file.targetNumber), location.stem().string(),
                    test::KSFFixture::ramp(kFramesPerSample, static_cast<std::int16_t>(file.targetNumber)))
                    .write(location.parent_path(), location.filename().string());
                file.invariantSHA256 = CompactSamplePlan::normalizedHash(location, "SNO1");
            }
        });
        for (const ExportFileChecksum& entry : ExportFileChecksum::inventory(folder)) {
            files.push_back(folder / entry.path);
            bytes += fs::file_size(files.back());
        }
        CompactInstrumentExporter::verify(folder); // a set that does not read back measures nothing
    }
};

const LargeCompactSet& largeSet() {
    static const LargeCompactSet instance;
    return instance;
}

void compactVerify(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompactInstrumentExporter::verify(largeSet().folder));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeSet().bytes));
}

void readAndSHA256(benchmark::State& state) {
    Bytes buffer(1 << 20);
    for (auto _ : state) {
        bench::readAndHashEach(largeSet().files, buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeSet().bytes));
}

BENCHMARK(compactVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndSHA256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::largeSet().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"compactVerify", "readAndSHA256"}}, bytes);
}
