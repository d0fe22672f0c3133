// The dependency inspection of a program slot whose two 128-zone multisamples take all their audio from
// other KSF files (every sample linked to shared audio), in a source folder of 5,000 files, next to the
// least the inspection has to do: one plain walk of the folder, one plain read of the PCG and of every
// KSF it reaches. The shared audio is found by one walk for the whole inspection, however many samples
// name it.

#include "Benchmarks/RatioReporter.h"
#include "Dependencies/SlotDependencyInspector.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;

constexpr std::uint32_t kMultisamples = 2;
constexpr std::size_t kZones = 128;
constexpr std::size_t kFiles = 5'000;
constexpr std::size_t kFillerFolders = 40; // other banks' sample folders, as a card holds them
constexpr std::size_t kFramesPerSample = 1'000;

struct SharedAudioSource {
    test::TemporaryDirectory folder;
    fs::path pcg;
    PCGSlotSummary slot;
    std::vector<fs::path> samples; // every KSF the inspection reads
    std::size_t files = 0;

    SharedAudioSource() {
        test::PCGFixture fixture = test::PCGFixture::minimal();
        fixture.addProgramBank(17).addCombiBank(7);
        test::FixtureSlotControl control;
        control.bankID = 17;
        control.index = 5;
        fixture.setSlotControl(0, 0, control.bytes());
        const auto program = fixture.programRecord(17, 5);
        Record::setDrumTrackProgram(program, 17, 5);
        Record::setOscillatorMode(program, 1);
        pcg = fixture.write(folder.path(), "Live.PCG");

        test::SourceBankFixture bank;
        for (std::uint32_t number = 1; number <= kMultisamples; ++number) {
            Record::setZone(program, static_cast<int>(number - 1), 0, 1, test::SourceBankFixture::kBankHex,
                            static_cast<std::uint16_t>(number));
            std::vector<std::string> zones;
            for (std::size_t zone = 0; zone < kZones; ++zone) {
                const std::string name = fmt::format("M{}Z{:03}.KSF", number, zone);
                const std::string audio = fmt::format("A{}Z{:03}.KSF", number, zone);
                const auto sampleNumber = static_cast<std::uint32_t>(1'000 * number + zone);
                bank.sample(fmt::format("MS{:03}/{}", number, name),
                            test::KSFFixture(sampleNumber, name, {}, 48'000).shareAudioOf(audio));
                bank.sample(fmt::format("Audio/{}", audio),
                            test::KSFFixture(sampleNumber, audio, test::KSFFixture::ramp(kFramesPerSample)));
                zones.push_back(name);
            }
            bank.multisample(number, fmt::format("Multisample {}", number), zones);
        }
        fixture.write(folder.path(), "Live.PCG");
        bank.writeBank(folder.path());
        slot = PCGSetListReader::read(pcg).front();

        // Other banks' files fill the folder up to kFiles.
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            files += entry.is_regular_file() ? 1 : 0;
            if (Paths::upperExtension(entry.path()) == "KSF") {
                samples.push_back(entry.path());
            }
        }
        for (std::size_t index = 0; files < kFiles; ++index, ++files) {
            const fs::path filler =
                folder / fmt::format("Other/B{:07}/F{:05}.KSF", index % kFillerFolders, index);
            fs::create_directories(filler.parent_path());
            test::writeFixtureFile(filler, "x");
        }
    }
};

const SharedAudioSource& source() {
    static const SharedAudioSource instance;
    return instance;
}

void inspect(benchmark::State& state) {
    const SharedAudioSource& fixture = source();
    const UUID version = UUID::random();
    for (auto _ : state) {
        const SlotDependencyReport report =
            SlotDependencyInspector::inspect(fixture.slot, fixture.pcg, version, {}, {}, std::nullopt, {});
        if (report.findings.size() != 3 + kMultisamples * (1 + 2 * kZones)) {
            throw std::logic_error("shared audio was not found for every sample");
        }
        benchmark::DoNotOptimize(report);
    }
}

void walkAndRead(benchmark::State& state) {
    const SharedAudioSource& fixture = source();
    for (auto _ : state) {
        std::size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(fixture.folder.path())) {
            entries += entry.path().filename().empty() ? 0 : 1;
        }
        std::size_t bytes = readWholeFile(fixture.pcg, 1 << 27).size();
        for (const fs::path& sample : fixture.samples) {
            bytes += readWholeFile(sample, 1 << 20).size();
        }
        benchmark::DoNotOptimize(entries + bytes);
    }
}

BENCHMARK(inspect)->Unit(benchmark::kMillisecond);
BENCHMARK(walkAndRead)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    tessaro::source();
    return tessaro::bench::runWithRatios(argc, argv, {{"inspect", "walkAndRead"}}, tessaro::kFiles);
}
