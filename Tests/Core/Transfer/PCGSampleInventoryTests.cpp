/*
 * Checks which samples a transfer must bring along, gathered both from demanded programs and from
 * the secondary library. Tests build a source PCG in memory, register it with a TransferRun,
 * collect against run.project and compare the result as flat Sample rows. The comparison is
 * ordered, so a change in visiting order fails as well as a missing or extra row. Owners use flat
 * numbers: wave sequence bank 1 starts at 150 and drum kit bank 1 at 40.
 */
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TransferFixture.h"
#include "Transfer/PCGSampleInventory.h"
#include "Transfer/SecondaryLibrarySamples.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;
using test::orderedUUID;
using test::PCGFixture;
using test::program;

// What a test compares of a requirement: owner, bank id as found, number and the drum flag.
struct Sample {
    std::string owner;
    std::string bank;
    std::int64_t number;
    bool drum;
    bool operator==(const Sample&) const = default;
};

// Keeps the order of the requirements and takes rawHex, not canonicalHex, because the canonical
// form drops the stereo bit that some expectations depend on.
std::vector<Sample> samples(const std::vector<PCGSampleRequirement>& requirements) {
    std::vector<Sample> result;
    for (const PCGSampleRequirement& requirement : requirements) {
        result.push_back(
            {requirement.owner, requirement.bank.rawHex(), requirement.number, requirement.isDrum});
    }
    return result;
}

// Each call draws a new random id, so two demands for one address agree only in source and
// address; counting them once cannot rest on the id.
TargetDemand demand(const UUID& source, const PCGObjectAddress& address) {
    return {UUID::random(), source, address, "Klang", PCGProgramEngine::hd1, std::nullopt};
}

const std::string kUser(Secondary::kUserBank);

// Program 17/0 plays wave sequence 160 (user bank 1, index 10) in zone 3 of oscillator 1 and multisample 9
// in zone 0; program 17/1 plays drum kit 41; program 17/0's drum track plays program 17/1.
PCGFixture inventorySource() {
    PCGFixture source = test::soundBankFixture({17}, {});
    source.addWaveSequenceBank(1);
    source.addDrumKitBank(1);
    // Wave sequence (1, 10) is the record that zone value 160 reaches, 150 + 10; its step 0 plays
    // multisample 3.
    Secondary::setWaveSequenceStep(source.waveSequenceRecord(1, 10), 0, Secondary::kUserBank, 3);
    Secondary::setDrumKitSample(source.drumKitRecord(1, 1), 36, 0, Secondary::kUserBank, 12);
    const std::span<std::uint8_t> first = source.programRecord(17, 0);
    // Mode 1 brings oscillator 1 into play; the wave sequence set below hangs on that oscillator.
    Record::setOscillatorMode(first, 1);
    Record::setZone(first, 0, 0, 1, Secondary::kUserBank, 9);
    Record::setZone(first, 1, 3, 2, Secondary::kROMBank, 160);
    Record::setDrumTrackProgram(first, 17, 1);
    Record::setOscillatorMode(source.programRecord(17, 1), 2);
    Record::setZone(source.programRecord(17, 1), 0, 0, 0, Secondary::kROMBank, 41);
    return source;
}

TEST(PCGSampleInventory, ZonesWaveSequencesDrumKitsAndThePerformingDrumTrack) {
    test::TransferRun run;
    const UUID a = orderedUUID(0xA0);
    run.addSource(a, inventorySource());
    // The combi demand carries no engine and adds no row to either expected list.
    const std::vector<TargetDemand> twice{
        demand(a, program(17, 0)),
        demand(a, program(17, 0)),
        {UUID::random(), a, test::combi(7, 0), "Combi", std::nullopt, std::nullopt}};

    // Demanded twice, counted once; the drum track is not followed without a performance.
    EXPECT_EQ(samples(PCGSampleInventory::collect(run.project, twice)),
              (std::vector<Sample>{{"program/17/0", kUser, 9, false}, {"program/17/0", kUser, 3, false}}));

    // Once program 17/0 is performed, its drum track leads to program 17/1 and through kit 41 to
    // sample 12. The owner of that row is the program 17/1, not the kit.
    run.playDirectly(a, program(17, 0));
    EXPECT_EQ(samples(PCGSampleInventory::collect(run.project, twice)),
              (std::vector<Sample>{{"program/17/0", kUser, 9, false},
                                   {"program/17/0", kUser, 3, false},
                                   {"program/17/1", kUser, 12, true}}));

    // A source without a known PCG path contributes nothing here; collecting does not throw.
    run.project.sources[0].pcgLocationHint.reset();
    EXPECT_TRUE(PCGSampleInventory::collect(run.project, twice).empty());
}

TEST(PCGSampleInventory, SamplingMemoryNamesTheSourcesOwnBankWithItsStereoBit) {
    test::TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = test::soundBankFixture({17}, {});
    // This id ends in 03, the sampling memory id with bit 0 set, so it marks the stereo side; the
    // next zone uses the mono form.
    Record::setZone(source.programRecord(17, 0), 0, 0, 1, "4b4f524700000000000000004d530003", 4);
    Record::setZone(source.programRecord(17, 0), 0, 1, 1, Secondary::kSamplingRAMBank, 5);
    test::SourceBankFixture bank = test::oneSecondBank();
    // The last byte 0xa4 has bit 0 clear. The stereo zone must therefore come out as 0xa4 | 1 =
    // 0xa5 and the mono zone as 0xa4, with multisample numbers 4 and 5 unchanged.
    bank.bankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1aa4";
    run.addSourceWithBank(a, source, bank);

    EXPECT_EQ(samples(PCGSampleInventory::collect(run.project, std::vector{demand(a, program(17, 0))})),
              (std::vector<Sample>{{"program/17/0", "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1aa5", 4, false},
                                   {"program/17/0", "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1aa4", 5, false}}));
}

TEST(PCGSampleInventory, TheSecondaryLibraryBringsItsOwnObjectsAndTakesRedirectedOnes) {
    test::TransferRun run;
    const UUID a = orderedUUID(0xA0);
    const UUID b = orderedUUID(0xB0);
    run.addSource(a, inventorySource());
    PCGFixture other = test::soundBankFixture({17}, {});
    other.addWaveSequenceBank(1);
    Secondary::setWaveSequenceStep(other.waveSequenceRecord(1, 4), 0, Secondary::kUserBank, 77);
    run.addSource(b, other);
    SecondaryLibraryState library{orderedUUID(0xF0)};
    // Sequence 160 of A now stands for sequence 154 of B, which is also an entry of its own.
    library.redirects = {
        {{a, {PCGSecondaryKind::waveSequence, 1, 10}}, {b, {PCGSecondaryKind::waveSequence, 1, 4}}}};
    // The entry holds an id, the source object and its library place (2, 0). The owner expected
    // below, 150 + 4 = 154, comes from the source address and not from the place.
    library.entries = {{UUID::random(),
                        {b, {PCGSecondaryKind::waveSequence, 1, 4}},
                        {PCGSecondaryKind::waveSequence, 2, 0}}};
    run.project.secondaryLibrary = library;

    EXPECT_EQ(samples(SecondaryLibrarySamples::collect(run.project)),
              (std::vector<Sample>{{"waveSequence/154", kUser, 77, false}})); // visited once
    // The redirect replaces sample 3 of A's own sequence with sample 77 of B's. It is listed under
    // the library object, ahead of the program's own row, and once although both the entry and the
    // redirect lead to it.
    EXPECT_EQ(
        samples(PCGSampleInventory::collect(run.project, std::vector{demand(a, program(17, 0))})),
        (std::vector<Sample>{{"waveSequence/154", kUser, 77, false}, {"program/17/0", kUser, 9, false}}));
    run.project.secondaryLibrary.reset();
    EXPECT_TRUE(SecondaryLibrarySamples::collect(run.project).empty());
}

TEST(PCGSampleInventory, ALibraryDrumKitFromSamplingMemoryNamesItsSourcesBankAndAChangedSourceFails) {
    test::TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = test::soundBankFixture({17}, {});
    source.addDrumKitBank(1);
    // Kit (1, 2) is number 40 + 2 = 42. One sample points to sampling memory and must be bound to
    // the source's bank, the other already names a user bank and must stay as it is.
    Secondary::setDrumKitSample(source.drumKitRecord(1, 2), 36, 0, Secondary::kSamplingRAMBank, 6);
    Secondary::setDrumKitSample(source.drumKitRecord(1, 2), 38, 1, Secondary::kUserBank, 7);
    test::SourceBankFixture bank = test::oneSecondBank();
    bank.bankUUID = "5f0c1a2b-3c4d-4e5f-8a6b-7c8d9e0f1aa4";
    const std::filesystem::path pcg = run.addSourceWithBank(a, source, bank);
    SecondaryLibraryState library{orderedUUID(0xF0)};
    library.entries = {{UUID::random(), {a, {PCGSecondaryKind::drumKit, 1, 2}}, {PCGSecondaryKind::drumKit, 3, 0}}};
    run.project.secondaryLibrary = library;

    EXPECT_EQ(samples(SecondaryLibrarySamples::collect(run.project)),
              (std::vector<Sample>{{"drumKit/42", "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1aa4", 6, true},
                                   {"drumKit/42", kUser, 7, true}}));

    // The same project was collected successfully just above, so this shows that the source is
    // checked again on a later call and that a single changed byte is enough to refuse it.
    test::changeOneByte(pcg, 20);
    test::expectErrorCase<FingerprintError>([&] { SecondaryLibrarySamples::collect(run.project); },
                                            FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
