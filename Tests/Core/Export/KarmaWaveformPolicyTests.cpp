/*
 * Tests the policy that switches off the waveform filter bits of KARMA modules, at the three
 * places where it acts. The first tests work on bare records and on a requirement list: apply()
 * rewrites or refuses a record, and assess() marks requirements as resolved. The KarmaReport tests
 * then write an export folder from a plan and a candidate PCG and let verifyReport check that the
 * recorded policy was carried out. Each of them changes the plan or the candidate first, since the
 * folder is written from both at the moment of the check.
 */
#include "Document/PCGProjectWriteError.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Project/PortableProjectError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportFolderFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::PCGFixture;
using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;

// Under this policy apply() clears the top bit of a covered filter byte, for example 0xFF to 0x7F;
// under kPreserve it returns the record as it came.
const KarmaWaveformPolicy kOmit = KarmaWaveformPolicy::omitWaveformChanges();
const KarmaWaveformPolicy kPreserve = KarmaWaveformPolicy::preserve();

// The filter byte of KARMA module m, written out here on its own.
constexpr std::size_t filterByte(int module) {
    return 1833 + 744 * static_cast<std::size_t>(module);
}

// Bytes run 3, 10, 17 and so on, modulo 256, so neighbours always differ and a change at a wrong
// offset shows up in the comparison.
Bytes patterned(std::size_t size) {
    Bytes record(size);
    for (std::size_t i = 0; i < size; ++i) {
        record[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return record;
}

TEST(KarmaWaveformPolicy, RawValuesReadBack) {
    EXPECT_EQ(KarmaWaveformPolicy::fromRawValue("preserve"), kPreserve);
    EXPECT_EQ(KarmaWaveformPolicy::fromRawValue("omitWaveformChanges"), kOmit);
    EXPECT_EQ(kOmit.rawValue(), "omitWaveformChanges");
    // Raw values are matched with their case; an unknown one gives no policy instead of a default.
    EXPECT_EQ(KarmaWaveformPolicy::fromRawValue("Preserve"), std::nullopt);
    EXPECT_EQ(KarmaWaveformPolicy::kResolvedNote.size(), 148u);
}

TEST(KarmaWaveformPolicy, OmittingClearsOnlyTheFilterBitsOfPerformances) {
    Bytes combi = patterned(kCombiRecordBytes);
    for (int module = 0; module < 4; ++module) {
        // All eight bits are set, so the comparison with 0x7F below shows that the lower seven
        // survive.
        combi[filterByte(module)] = 0xFF;
    }
    Bytes expected = combi;
    for (int module = 0; module < 4; ++module) {
        expected[filterByte(module)] = 0x7F;
    }
    EXPECT_EQ(kOmit.apply(combi, PCGObjectKind::combi, SoundUse::performance), expected);
    EXPECT_EQ(kPreserve.apply(combi, PCGObjectKind::combi, SoundUse::performance), combi);

    Bytes program = patterned(kProgramRecordBytes);
    program[filterByte(0)] = 0x80;
    program[filterByte(1)] = 0x80; // a combi's second module: no byte of a program's KARMA
    // A program played only inside combis keeps its filter bit even under omission; the same
    // record is cleared below once it counts as a performance.
    EXPECT_EQ(kOmit.apply(program, PCGObjectKind::program, SoundUse::insideCombisOnly), program);
    Bytes cleared = program;
    cleared[filterByte(0)] = 0x00;
    EXPECT_EQ(kOmit.apply(program, PCGObjectKind::program, SoundUse::performance), cleared);
}

TEST(KarmaWaveformPolicy, ARecordOfTheWrongSizeIsRefusedUnderEitherPolicy) {
    for (const KarmaWaveformPolicy& policy : {kOmit, kPreserve}) {
        // The first pair is spelled out to give the list its element type. The sizes are one byte
        // too many for a program, then each kind with the record size of the other.
        for (const auto& [size, kind] : {std::pair{kProgramRecordBytes + 1, PCGObjectKind::program},
                                         {kCombiRecordBytes, PCGObjectKind::program},
                                         {kProgramRecordBytes, PCGObjectKind::combi}}) {
            // The structured bindings are captured through named references, because not every
            // compiler takes them in a plain capture. The use is insideCombisOnly, so the size is
            // checked even where nothing would be cleared.
            test::expectErrorCase<PCGProjectWriteError>(
                [&, &kind = kind, &size = size] {
                    policy.apply(Bytes(size), kind, SoundUse::insideCombisOnly);
                },
                PCGProjectWriteError::Case::invalidSnapshot);
        }
    }
}

TEST(KarmaWaveformPolicy, AssessVerifiesOnlyKARMADynamicReferences) {
    const UUID source = UUID::random();
    const auto requirement = [&](std::string id, ExportRequirementFamily family, std::string address,
                                 bool verified) {
        return ExportRequirement{std::move(id), source, family, std::move(address), verified, "offen"};
    };
    // Only "a" and "d" have both the dynamicReferences family and an address that ends in a KARMA
    // part. "b" fails on the family and "c" on the address.
    PCGSecondaryTransferPlan plan;
    plan.requirements = {
        requirement("a", ExportRequirementFamily::dynamicReferences, "S/dynamicReferences/combi/7/0/KARMA0",
                    false),
        requirement("b", ExportRequirementFamily::karma, "S/dynamicReferences/combi/7/0/KARMA0", false),
        requirement("c", ExportRequirementFamily::dynamicReferences, "S/waveSequence/3", false),
        requirement("d", ExportRequirementFamily::dynamicReferences, "program/17/0/KARMA", true),
    };
    EXPECT_EQ(kPreserve.assess(plan), plan);

    PCGSecondaryTransferPlan expected = plan;
    // Entry 3 was verified before, yet its detail is replaced by the note as well.
    for (const std::size_t resolved : {0u, 3u}) {
        expected.requirements[resolved].verified = true;
        expected.requirements[resolved].detail = std::string(KarmaWaveformPolicy::kResolvedNote);
    }
    EXPECT_EQ(kOmit.assess(plan), expected);
}

// An export folder of a project with three draft set lists laid from set list 5: the third list's slot
// at position 2 stands in set list 7 of "Candidate.PCG", where it plays program 17/3. Program 17/4 is
// placed too but no slot plays it; combi 7/0 is placed.
class KarmaReport : public ::testing::Test {
protected:
    KarmaReport() : candidate(PCGFixture::minimal()) {
        project = test::ProjectFixture::withSetlists({"Eins", "Zwei", "Drei"});
        DraftSlot slot = test::ProjectFixture::sourceSlot(project.sources[0].id, "Drei", 0, 0);
        // Position 2 here and set list 5 + 2 = 7 in the candidate must agree, or the check would
        // look at another slot than the one filled below.
        slot.targetPosition = 2;
        project.draftSetlists[2].slots.push_back(slot);

        candidate.addProgramBank(17).addCombiBank(7);
        candidate.setSlotControl(7, 2,
                                 test::ProjectFixture::playing({PCGObjectKind::program, 17, 3}).bytes());
        plan.startSetlist = 5;
        plan.karmaWaveformPolicy = "omitWaveformChanges";
        const UUID source = project.sources[0].id;
        // Each entry gives the source address first and the place in the candidate second; the
        // tests set filter bits at the second one.
        plan.placements = {{source, {PCGObjectKind::program, 0, 1}, {PCGObjectKind::program, 17, 3}},
                           {source, {PCGObjectKind::program, 0, 2}, {PCGObjectKind::program, 17, 4}},
                           {source, {PCGObjectKind::combi, 0, 0}, {PCGObjectKind::combi, 7, 0}}};
    }

    // Writes the folder anew on every call, so a test may alter the plan or the candidate between
    // two calls.
    void verify() const {
        test::writeExportFolder(folder.path(), plan, &candidate);
        KarmaWaveformPolicy::verifyReport(project, folder.path());
    }

    void expectRefused() const {
        test::expectErrorCase<PortableProjectError>([&] { verify(); },
                                                    PortableProjectError::Case::invalidPackage);
    }

    test::TemporaryDirectory folder;
    KronosProject project;
    PCGFixture candidate;
    test::ExportFolderPlanFixture plan;
};

TEST_F(KarmaReport, PassesWhenEveryCoveredSoundHasItsFiltersOff) {
    candidate.programRecord(17, 4)[filterByte(0)] = 0x80; // only combis may play it: not covered
    // Offset 4064, one before the filter byte of the last module: its bits must not be taken for a
    // filter.
    candidate.combiRecord(7, 0)[filterByte(3) - 1] = 0xFF;
    EXPECT_NO_THROW(verify());
}

TEST_F(KarmaReport, RefusesACoveredSoundWithAFilterOn) {
    // No slot plays this combi. Its placement alone is enough to have it checked, and the last of
    // the four modules counts like the first.
    candidate.combiRecord(7, 0)[filterByte(3)] = 0x80;
    expectRefused();
}

TEST_F(KarmaReport, SlotsAreLookedUpFromTheRecordedStartSetlist) {
    // The slot in set list 7 plays this program, which makes it a performance whose filter must be
    // off.
    candidate.programRecord(17, 3)[filterByte(0)] = 0x80;
    expectRefused();
    plan.startSetlist = 4; // the third list would stand in set list 6, which plays nothing
    EXPECT_NO_THROW(verify());
}

TEST_F(KarmaReport, WithoutARecordedOmissionThePCGIsNotRead) {
    plan.karmaWaveformPolicy.reset();
    // Without a candidate there is no PCG to read, so passing shows that the check ends before it
    // needs one.
    test::writeExportFolder(folder.path(), plan, nullptr);
    EXPECT_NO_THROW(KarmaWaveformPolicy::verifyReport(project, folder.path()));
    plan.karmaWaveformPolicy = "preserve";
    test::writeExportFolder(folder.path(), plan, nullptr);
    EXPECT_NO_THROW(KarmaWaveformPolicy::verifyReport(project, folder.path()));

    // The same folder now fails, because a recorded omission has to be checked against the PCG.
    plan.karmaWaveformPolicy = "omitWaveformChanges";
    test::writeExportFolder(folder.path(), plan, nullptr);
    EXPECT_ANY_THROW(KarmaWaveformPolicy::verifyReport(project, folder.path()));
    // An unknown policy name is refused, not treated as if none were recorded.
    plan.karmaWaveformPolicy = "never";
    EXPECT_ANY_THROW(verify());
    plan.karmaWaveformPolicy.reset();
    plan.extra["placements"] = nullptr;
    EXPECT_ANY_THROW(verify()) << "placements are required also without a policy";
}

} // namespace
} // namespace tessaro
