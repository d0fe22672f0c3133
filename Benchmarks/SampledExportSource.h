#pragma once

// The source of the export benchmarks: the full preset whose set list 0 plays 20 programs, each of whose
// first oscillator zone plays one multisample of the local bank beside it: 200 KSF files of about 1 MB,
// every one of them needed. Written with the shared fixture builders.

#include "Tools/ExportExample/ExportExampleRun.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"

#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro::bench {

namespace sampledSource {

namespace fs = std::filesystem;

constexpr std::uint32_t kMultisamples = 20;
constexpr std::size_t kZones = 10;
constexpr std::size_t kFramesPerSample = 500'000; // 16-bit mono: 1 MB of audio
constexpr int kProgramBank = 17;

// The full preset's wave sequences hold zeroed records, and a zeroed step names no bank; the instrument's
// own initial sequences play a ROM multisample, which every sequence here does in its first step.
inline void playROMInWaveSequences(test::PCGFixture& fixture) {
    for (int bank = 0; bank < 15; ++bank) {
        for (int index = 0; index < (bank == 0 ? 150 : 32); ++index) {
            test::PCGSecondaryFixture::setWaveSequenceStep(fixture.waveSequenceRecord(bank, index), 0,
                                                           test::PCGSecondaryFixture::kROMBank, 0);
        }
    }
}

// Set list 0 of the full preset, slot n playing program 17/(n mod 20), whose first zone plays multisample
// n mod 20 of the bank written beside it.
inline void writeSource(const fs::path& folder) {
    test::SourceBankFixture bank(test::SourceBankFixture::kBankUUID, "Live");
    for (std::uint32_t number = 0; number < kMultisamples; ++number) {
        std::vector<std::string> zones;
        for (std::size_t zone = 0; zone < kZones; ++zone) {
            zones.push_back(fmt::format("S{:02}.KSF", zone));
        }
        bank.multisample(number, fmt::format("Multisample {}", number), zones);
    }
    bank.writeBank(folder);
    test::rewriteSamplesWithFrames(bank, folder, kFramesPerSample);

    test::PCGFixture source = test::PCGFixture::full();
    playROMInWaveSequences(source);
    for (std::uint32_t number = 0; number < kMultisamples; ++number) {
        test::PCGRecordFixture::setZone(source.programRecord(kProgramBank, static_cast<int>(number)), 0, 0, 1,
                                        test::SourceBankFixture::kBankHex,
                                        static_cast<std::uint16_t>(number));
    }
    for (int slot = 0; slot < 128; ++slot) {
        source.setSlotControl(
            0, slot,
            test::ProjectFixture::playing(test::program(kProgramBank, slot % kMultisamples)).bytes());
    }
    source.write(folder, "Live.PCG");
}

} // namespace sampledSource

// The source and the target ("Sources/Live.PCG", "Sets/Target.PCG") written below `folder`, set list 0
// imported as a new project "Project" and its export into the released programs U-A prepared.
inline example::PreparedExample prepareSampledExport(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "Sources");
    sampledSource::writeSource(folder / "Sources");
    fs::create_directories(folder / "Sets");
    test::PCGFixture target = test::PCGFixture::full();
    sampledSource::playROMInWaveSequences(target);
    target.write(folder / "Sets", "Target.PCG");
    example::ExportExampleInput input;
    input.sourcePCG = folder / "Sources" / "Live.PCG";
    input.setlists = {0};
    input.targetPCG = folder / "Sets" / "Target.PCG";
    input.releasedPrograms = "U-A:0-127";
    input.projectFolder = folder / "Project";
    example::PreparedExample prepared = example::prepareExample(input);
    if (prepared.plan.samplePackages.empty() || !prepared.plan.pcgPlan) {
        throw std::runtime_error("the plan carries no sample bank or no PCG plan");
    }
    return prepared;
}

} // namespace tessaro::bench
