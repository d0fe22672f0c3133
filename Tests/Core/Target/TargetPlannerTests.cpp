/*
 * Exercises the planner that assigns each demanded program or combi a released slot in a target
 * PCG file. The first tests call the planning step on hand-built slot lists and check placement
 * order, engine compatibility and the error raised for inconsistent input. Later tests write PCG
 * fixtures to a temporary folder and use the verified entry points, which take engines from the
 * target's banks and compare the source with its recorded fingerprint. The last test damages the
 * target's bank layout before it is read. Small helpers reduce a plan to its target addresses, so
 * an expectation lists one address per demand, in demand order.
 */
#include "PCG/PCGErrors.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Target/TargetPlanner.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace tessaro {
namespace {

using test::PCGFixture;
using TargetPlanCase = TargetPlanError::Case;
using TargetPlanner::SlotPreference;

constexpr auto kHD1 = PCGProgramEngine::hd1;
constexpr auto kEXi = PCGProgramEngine::exi;

using test::cmb;
using test::prg;

// The engine is empty for combi slots and set for program slots; the planner refuses both other
// combinations as invalidAvailableAddress.
TargetAvailableSlot slot(PCGObjectAddress address, std::optional<PCGProgramEngine> engine) {
    return {address, engine};
}

// Shared default version, so demands made without an explicit one all refer to the same source. It
// is random per run, so expectations must use the constant and not a literal.
const UUID kVersion = UUID::random();

// Each call draws a new resource ID. Two demands for the same address therefore still count as
// different resources, and a test that needs a shared ID has to copy it over by hand.
TargetDemand demand(PCGObjectAddress source, std::optional<PCGProgramEngine> engine,
                    std::optional<PCGObjectAddress> pinned = std::nullopt, UUID version = kVersion) {
    return {UUID::random(), version, source, "Sound", engine, pinned};
}

// Keeps the order of the placements, which the tests rely on to match the n-th address with the
// n-th demand.
std::vector<PCGObjectAddress> targets(const std::vector<TargetPlacement>& placements) {
    std::vector<PCGObjectAddress> result;
    for (const TargetPlacement& placement : placements) {
        result.push_back(placement.targetAddress);
    }
    return result;
}

std::vector<PCGObjectAddress> planned(const std::vector<TargetDemand>& demands,
                                      const std::vector<TargetAvailableSlot>& available,
                                      SlotPreference preference = SlotPreference::sameBank) {
    return targets(TargetPlanner::plan(demands, available, preference));
}

TEST(TargetPlanner, PlacesPinnedThenSameBankThenLowestSlot) {
    // Bank 18 lists index 100 before index 7, so a planner that merely took the first matching
    // entry would fail the expectations below.
    const std::vector<TargetAvailableSlot> free = {slot(prg(17, 9), kHD1), slot(prg(18, 100), kHD1),
                                                   slot(prg(18, 7), kHD1)};
    const std::vector<TargetDemand> fromBank18 = {demand(prg(18, 4), kHD1)};
    // The same demand tells the two preferences apart: staying in bank 18 gives 18/7, while the
    // lowest slot overall is 17/9.
    EXPECT_EQ(planned(fromBank18, free), std::vector{prg(18, 7)});
    EXPECT_EQ(planned(fromBank18, free, SlotPreference::lowestSlot), std::vector{prg(17, 9)});
    EXPECT_EQ(planned({demand(prg(3, 10), kHD1)}, free), std::vector{prg(17, 9)}); // internal bank

    // The pinned pass runs first: a slot pinned by a later demand is not the earlier demand's to take,
    // neither as its same-bank choice nor as the lowest slot.
    const UUID other = UUID::random();
    // The third demand reserves 17/9. The first would have taken it as its same-bank choice and
    // falls back to 18/7, the second gets the remaining 18/100, and the result still follows
    // demand order rather than the order of the passes.
    const std::vector<TargetDemand> pinnedLater = {demand(prg(17, 0), kHD1), demand(prg(5, 0), kHD1),
                                                   demand(prg(17, 1), kHD1, prg(17, 9), other)};
    EXPECT_EQ(planned(pinnedLater, free), (std::vector{prg(18, 7), prg(18, 100), prg(17, 9)}));

    const std::vector<TargetDemand> demands = {demand(cmb(7, 3), std::nullopt), demand(prg(24, 1), kEXi)};
    // The slots are released in the opposite order to the demands, so kind and engine decide the
    // match and not position. Combi index 127 is the highest usable one; 128 is refused further
    // down.
    const auto placements =
        TargetPlanner::plan(demands, std::vector{slot(prg(24, 0), kEXi), slot(cmb(13, 127), std::nullopt)},
                            SlotPreference::sameBank);
    ASSERT_EQ(placements.size(), 2u);
    // A placement carries the demand's resource ID, version and source address through unchanged,
    // and only the target address is new.
    EXPECT_EQ(placements[0], (TargetPlacement{demands[0].resourceID, kVersion, cmb(7, 3), cmb(13, 127)}));
    EXPECT_EQ(placements[1], (TargetPlacement{demands[1].resourceID, kVersion, prg(24, 1), prg(24, 0)}));

    EXPECT_TRUE(TargetPlanner::plan({}, free, SlotPreference::sameBank).empty());
}

TEST(TargetPlanner, NeverMovesAProgramIntoABankOfTheOtherEngine) {
    // Bank 18 is EXi in this target: the HD-1 program from bank 18 skips it, the EXi one lands there.
    const std::vector<TargetAvailableSlot> free = {slot(prg(17, 9), kHD1), slot(prg(18, 7), kEXi),
                                                   slot(prg(18, 100), kEXi)};
    // Engine outranks the same-bank preference: 18/7 and 18/100 are free in the demand's own bank,
    // yet the HD-1 program moves to 17/9.
    EXPECT_EQ(planned({demand(prg(18, 4), kHD1)}, free), std::vector{prg(17, 9)});
    // The EXi demand comes first and 17/9 is the lowest free slot, but it is HD-1, so the demand
    // takes 18/7 and leaves 17/9 to the second one.
    EXPECT_EQ(planned({demand(prg(1, 0), kEXi), demand(prg(18, 4), kHD1)}, free, SlotPreference::lowestSlot),
              (std::vector{prg(18, 7), prg(17, 9)}));
    test::expectErrorCase<TargetPlanError>(
        [&] {
            // Three slots are free for two demands, but only 17/9 is HD-1. Capacity is counted per
            // engine, so the second demand fails.
            planned({demand(prg(17, 9), kHD1), demand(prg(17, 10), kHD1)}, free);
        },
        TargetPlanCase::insufficientCapacity);
}

TEST(TargetPlanner, NamesTheKindThatRanOutOfSlots) {
    const std::vector<TargetAvailableSlot> free = {slot(cmb(7, 0), std::nullopt),
                                                   slot(cmb(7, 1), std::nullopt), slot(prg(17, 0), kEXi)};
    // Returns the error itself and not just its case, so that the kind and the text can be checked
    // too. An empty result means the plan succeeded; any other exception type escapes and fails
    // the test.
    const auto failure = [&](const std::vector<TargetDemand>& demands) -> std::optional<TargetPlanError> {
        try {
            planned(demands, free);
        } catch (const TargetPlanError& error) {
            return error;
        }
        return std::nullopt;
    };
    // Three combis compete for two combi slots; the free program slot does not help them.
    const auto combis = failure(
        {demand(cmb(0, 0), std::nullopt), demand(cmb(0, 1), std::nullopt), demand(cmb(0, 2), std::nullopt)});
    ASSERT_TRUE(combis);
    EXPECT_EQ(*combis, TargetPlanError::insufficientCapacity(PCGObjectKind::combi));
    EXPECT_EQ(combis->description(), "Zu wenige Combi-Plätze freigegeben. Bitte weitere Zielplätze angeben.");

    // One program slot is free, but it is EXi and the demand is HD-1, so an incompatible slot is
    // reported as missing capacity for programs.
    const auto programs = failure({demand(prg(17, 0), kHD1)});
    ASSERT_TRUE(programs);
    EXPECT_EQ(*programs, TargetPlanError::insufficientCapacity(PCGObjectKind::program));
    // Both errors have the same case, so this holds only if equality also compares the kind.
    EXPECT_NE(*programs, *combis);
    EXPECT_EQ(programs->description(), "Zu wenige kompatible Programplätze freigegeben. Bitte "
                                       "HD-1-/EXi-Banktypen und Platzbedarf prüfen.");
}

TEST(TargetPlanner, RefusesInconsistentSlotsDemandsAndPins) {
    const UUID shared = UUID::random();
    TargetDemand first = demand(prg(17, 0), kHD1);
    TargetDemand sameResource = demand(prg(17, 1), kHD1);
    // The two demands name different source addresses, 17/0 and 17/1, so the shared resource ID is
    // the only thing that can trigger duplicateDemand.
    sameResource.resourceID = first.resourceID;
    const std::vector<TargetAvailableSlot> free = {slot(prg(17, 0), kHD1), slot(prg(17, 1), kHD1),
                                                   slot(cmb(7, 0), std::nullopt)};
    struct Row {
        const char* what;
        std::vector<TargetDemand> demands;
        std::vector<TargetAvailableSlot> available;
        TargetPlanCase expected;
    };
    // Each row breaks one rule. The slot rows have no demands, which shows that released slots are
    // checked even when nothing is to be placed. The pin rows separate the causes: 17/2 is a
    // program slot nobody released, 17/0 is released but HD-1 and so incompatible with an EXi
    // program, and 17/1 is valid but claimed twice.
    const std::vector<Row> rows = {
        {"program slot without engine",
         {},
         {slot(prg(17, 0), std::nullopt)},
         TargetPlanCase::invalidAvailableAddress},
        {"combi slot with engine", {}, {slot(cmb(7, 0), kHD1)}, TargetPlanCase::invalidAvailableAddress},
        {"internal slot", {}, {slot(prg(0, 5), kHD1)}, TargetPlanCase::invalidAvailableAddress},
        {"index 128", {}, {slot(cmb(7, 128), std::nullopt)}, TargetPlanCase::invalidAvailableAddress},
        {"slot released twice",
         {},
         {slot(prg(17, 0), kHD1), slot(prg(17, 0), kHD1)},
         TargetPlanCase::duplicateAvailableAddress},
        {"shared resource identity", {first, sameResource}, free, TargetPlanCase::duplicateDemand},
        {"GM bank source", {demand(prg(6, 0), kHD1)}, free, TargetPlanCase::invalidSourceAddress},
        {"program without engine",
         {demand(prg(17, 0), std::nullopt)},
         free,
         TargetPlanCase::invalidSourceAddress},
        {"combi with engine", {demand(cmb(7, 0), kEXi)}, free, TargetPlanCase::invalidSourceAddress},
        {"one source object twice",
         {demand(prg(17, 0), kHD1, std::nullopt, shared), demand(prg(17, 0), kHD1, std::nullopt, shared)},
         free,
         TargetPlanCase::duplicateSourceIdentity},
        {"combi pinned to a program slot",
         {demand(cmb(7, 0), std::nullopt, prg(17, 0))},
         free,
         TargetPlanCase::invalidPinnedAddress},
        {"pinned to an internal slot",
         {demand(prg(17, 0), kHD1, prg(5, 0))},
         free,
         TargetPlanCase::invalidPinnedAddress},
        {"pinned to an unreleased slot",
         {demand(prg(17, 0), kHD1, prg(17, 2))},
         free,
         TargetPlanCase::pinnedAddressUnavailable},
        {"EXi pinned to an HD-1 slot",
         {demand(prg(24, 0), kEXi, prg(17, 0))},
         free,
         TargetPlanCase::pinnedAddressIncompatible},
        {"two pinned to one slot",
         {demand(prg(17, 0), kHD1, prg(17, 1)), demand(prg(18, 0), kHD1, prg(17, 1))},
         free,
         TargetPlanCase::pinnedAddressConflict},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::expectErrorCase<TargetPlanError>([&] { planned(row.demands, row.available); }, row.expected);
    }
}

// Programs in banks 17 (HD-1) and 24 (EXi), combis in bank 7.
PCGFixture sourceFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addProgramBank(24, kEXi).addCombiBank(7);
    return fixture;
}

// Programs in banks 17 (HD-1) and 18 (EXi), combis in banks 7 and 8.
PCGFixture targetFixture() {
    // Bank 24 of the source is absent here, so its EXi programs have to change bank. Combi bank 8
    // exists only in the target, which lets a test demand a combi the source does not hold.
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addProgramBank(18, kEXi).addCombiBank(7).addCombiBank(8);
    return fixture;
}

// Writes a source and a target PCG for each test and registers the source under kVersion.
// GoogleTest builds a new fixture object per test, so a test may edit or delete these files and
// replace the sources map without affecting the others.
class TargetPlannerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "Source");
        sourcePCG = sourceFixture().write(folder / "Source", "Source.PCG");
        targetPCG = targetFixture().write(folder.path(), "Target.PCG");
        // The fingerprint is taken from the files on disk, so the source has to be written first.
        // It then stays fixed, and a later rewrite of the file no longer matches it.
        version = {kVersion, SourceFingerprint::calculate(SourceFingerprint::metadataFiles(sourcePCG)),
                   (folder / "Source").string()};
        sources = {{kVersion, {version, sourcePCG}}};
    }

    // Passes addresses without engines, since the verified path gets those from the target file.
    // It reads the members at call time, so a test can change the sources map between two calls.
    std::vector<PCGObjectAddress> plan(const std::vector<TargetDemand>& demands,
                                       const std::vector<PCGObjectAddress>& released) const {
        return targets(
            TargetPlanner::planVerified(demands, sources, targetPCG, released, SlotPreference::sameBank));
    }

    test::TemporaryDirectory folder;
    std::filesystem::path sourcePCG;
    std::filesystem::path targetPCG;
    SourceVersion version;
    // Keyed by the version ID that a demand carries; the version inside the entry must have the
    // same ID, or the source counts as missing.
    std::unordered_map<UUID, TargetPlanner::SourcePCG> sources;
};

TEST_F(TargetPlannerFiles, PlansAgainstTheEnginesOfTheRealBanks) {
    const std::vector<PCGObjectAddress> released = {prg(18, 0), prg(17, 1), prg(17, 0), cmb(8, 0)};
    // The slots come back in the order they were released, with the engine of their bank added;
    // sorting by address is left to the planning step.
    EXPECT_EQ(TargetPlanner::verifiedAvailableSlots(targetPCG, released),
              (std::vector{slot(prg(18, 0), kEXi), slot(prg(17, 1), kHD1), slot(prg(17, 0), kHD1),
                           slot(cmb(8, 0), std::nullopt)}));
    // The EXi program takes 18/0, the only EXi slot. The HD-1 program from 17/3 takes 17/0
    // although 17/1 was released earlier, and the combi goes to bank 8 because nothing in bank 7
    // is released.
    EXPECT_EQ(
        plan({demand(prg(24, 0), kEXi), demand(prg(17, 3), kHD1), demand(cmb(7, 5), std::nullopt)}, released),
        (std::vector{prg(18, 0), prg(17, 0), cmb(8, 0)}));
    EXPECT_TRUE(plan({}, released).empty());
}

TEST_F(TargetPlannerFiles, RefusesMissingSourcesAndDemandsTheSourceContradicts) {
    const std::vector<PCGObjectAddress> released = {prg(17, 0), prg(18, 0), cmb(7, 0)};
    const auto refused = [&](const std::vector<TargetDemand>& demands, TargetPlanCase expected) {
        test::expectErrorCase<TargetPlanError>([&] { plan(demands, released); }, expected);
    };
    refused({demand(prg(17, 0), kHD1, std::nullopt, UUID::random())}, TargetPlanCase::missingSourcePCG);
    refused({demand(prg(24, 0), kHD1)}, TargetPlanCase::sourceEngineMismatch); // an EXi bank in the source
    refused({demand(cmb(8, 0), std::nullopt)},
            TargetPlanCase::invalidSourceAddress); // no such bank in the source
    refused({demand(prg(6, 0), kHD1)}, TargetPlanCase::invalidSourceAddress);

    SourceVersion otherID = version;
    // The map key still matches the demand here, but the version stored under it has another ID,
    // which is refused just like an absent entry.
    otherID.id = UUID::random();
    sources = {{kVersion, {otherID, sourcePCG}}};
    refused({demand(prg(17, 0), kHD1)}, TargetPlanCase::missingSourcePCG);

    // Checked against the source before the plan's own rule on engines.
    sources = {{kVersion, {version, sourcePCG}}};
    // Planning alone reports this demand as invalidSourceAddress, as the row "program without
    // engine" shows; with a source file at hand the mismatch is found first.
    refused({demand(prg(17, 0), std::nullopt)}, TargetPlanCase::sourceEngineMismatch);

    // Has to come last, because the checks above need the file. The demand itself is valid, so the
    // error can only stem from the missing source.
    std::filesystem::remove(sourcePCG);
    test::expectErrorCase<FingerprintError>([&] { plan({demand(prg(17, 0), kHD1)}, released); },
                                            FingerprintError::Case::unsupportedInput);
}

TEST_F(TargetPlannerFiles, RefusesASourceChangedSinceItWasOpened) {
    PCGFixture changed = sourceFixture();
    changed.setProgramName(17, 0, "Edited");
    // Overwrites the same path, so the name and location still match and only the content differs
    // from the fingerprint recorded in SetUp.
    changed.write(folder / "Source", "Source.PCG");
    test::expectErrorCase<FingerprintError>([&] { plan({demand(prg(17, 0), kHD1)}, {prg(17, 0)}); },
                                            FingerprintError::Case::sourceChanged);
}

TEST_F(TargetPlannerFiles, RefusesReleasedSlotsTheTargetDoesNotHold) {
    // Program bank 19 and combi bank 9 are not in the target, program bank 5 is internal, and
    // 7/128 lies one past the last index of an existing bank. Each address is passed alone, so one
    // refusal cannot hide another.
    for (const PCGObjectAddress& address : {prg(19, 0), cmb(9, 0), prg(5, 0), cmb(7, 128)}) {
        test::expectErrorCase<TargetPlanError>(
            [&] { TargetPlanner::verifiedAvailableSlots(targetPCG, std::vector{address}); },
            TargetPlanCase::invalidAvailableAddress);
    }
}

// The file is read and validated before its banks are listed, so faults the validation already finds
// reach the caller as its errors; the rest of an unusable layout is invalidAvailableAddress.
TEST(TargetPlannerBankLayout, RefusesTargetsWhoseBanksCannotBePlanned) {
    using Failure = std::variant<TargetPlanError, PCGSetListError, PCGReadError>;
    struct Row {
        const char* what;
        std::function<void(PCGFixture&)> change;
        Failure expected;
    };
    const Failure unusable = TargetPlanError::invalidAvailableAddress();
    // The first three rows remove or replace existing parts, the others add a bank to PRG1. In the
    // duplicate row the tags differ, MBK1 against the fixture's own PBK1, but both have code
    // 0x20000, so it is the code that must be unique.
    const std::vector<Row> rows = {
        {"no combi container", [](PCGFixture& f) { f.removeChunk("CMB1"); }, unusable},
        {"program bank of 127 records",
         [](PCGFixture& f) { *f.root().bank("PBK1", 0x20000) = test::makeBank("PBK1", 127, 4960, 0x20000); },
         unusable},
        {"combi records of another size",
         [](PCGFixture& f) { *f.root().bank("CBK1", 0x20000) = test::makeBank("CBK1", 128, 7800, 0x20000); },
         unusable},
        {"two program banks with one code",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("MBK1", 128, 4960, 0x20000)); },
         PCGSetListError::duplicateObject()},
        {"program bank with an unknown code",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 128, 4960, 0x1FFF0)); },
         PCGSetListError::invalidBank("PBK1")},
        {"unknown bank tag among programs",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("XBK1", 128, 4960, 0x20002)); },
         PCGReadError::unexpectedChild("XBK1")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts from a new fixture and folder, so changes do not add up.
        PCGFixture fixture = targetFixture();
        row.change(fixture);
        test::TemporaryDirectory folder;
        const auto path = fixture.write(folder.path());
        // No slots are released, so the error must come from the bank layout and not from an
        // address. The types are listed in the same order as in Failure, because the indexes of
        // the two variants are compared below.
        const auto failure = test::caughtError<TargetPlanError, PCGSetListError, PCGReadError>(
            [&] { TargetPlanner::verifiedAvailableSlots(path, {}); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->index(), row.expected.index());
        // The reader's errors name the target file they refuse.
        const auto named = [&](auto expected) {
            // The by-value parameter matters twice: attachFile changes a copy and not the row, and
            // decltype yields the plain class, whereas a reference type would make the base check
            // false.
            if constexpr (std::is_base_of_v<FileContentError, decltype(expected)>) {
                expected.attachFile(path);
            }
            // Copied into a string because what() may point into the local copy, which is gone
            // after the return.
            return std::string(expected.what());
        };
        EXPECT_EQ(std::string(std::visit([](const auto& e) { return e.what(); }, *failure)),
                  std::visit(named, row.expected));
        if (const auto* planError = std::get_if<TargetPlanError>(&*failure)) {
            EXPECT_EQ(*planError, std::get<TargetPlanError>(row.expected));
        }
    }
}

} // namespace
} // namespace tessaro
