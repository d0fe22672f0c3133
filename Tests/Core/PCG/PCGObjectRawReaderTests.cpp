/*
 * Builds PCG files on disk and checks what PCGObjectRawReader::read hands back or refuses for a
 * list of demands. Two small builders make the demands, sourceFixture supplies banks with known
 * contents, and the tests write a fixture to a temporary folder before reading it by path.
 * Refusals come as two error types: TargetPlanError for a demand that is wrong in itself,
 * PCGSetListError for a file that cannot serve it.
 */
#include "PCG/PCGErrors.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::PCGFixture;

// The engine is optional so that a test can leave it out and provoke sourceEngineMismatch. The
// UUIDs are random, so two demands for one address still differ in them.
TargetDemand programDemand(std::int64_t bank, std::int64_t index, std::optional<PCGProgramEngine> engine) {
    return {UUID::random(), UUID::random(), {PCGObjectKind::program, bank, index}, "", engine, std::nullopt};
}

TargetDemand combiDemand(std::int64_t bank, std::int64_t index) {
    return {UUID::random(), UUID::random(), {PCGObjectKind::combi, bank, index}, "",
            std::nullopt,   std::nullopt};
}

// Program banks 5 (HD-1) and 24 (EXi), combi bank 7; one named record in each.
PCGFixture sourceFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(5).addProgramBank(24, PCGProgramEngine::exi).addCombiBank(7);
    fixture.setProgramName(5, 127, "Grand").setProgramName(24, 3, "Organ").setCombiName(7, 0, "Layer");
    return fixture;
}

TEST(PCGObjectRawReader, HandsOutEachDemandedRecordByItsAddress) {
    test::TemporaryDirectory folder;
    const auto path = sourceFixture().write(folder.path());
    const auto records =
        PCGObjectRawReader::read(path, {programDemand(5, 127, PCGProgramEngine::hd1),
                                        programDemand(24, 3, PCGProgramEngine::exi), combiDemand(7, 0)});
    ASSERT_EQ(records.size(), 3u);
    // The result is keyed by address, not by the position of the demand in the list. Index 127 is
    // the highest one accepted, so this also covers the end of the bank.
    const Bytes& grand = records.at({PCGObjectKind::program, 5, 127});
    EXPECT_EQ(grand.size(), 4960u);
    EXPECT_EQ(std::string(grand.begin(), grand.begin() + 5), "Grand");
    EXPECT_EQ(std::string(records.at({PCGObjectKind::program, 24, 3}).begin(),
                          records.at({PCGObjectKind::program, 24, 3}).begin() + 5),
              "Organ");
    EXPECT_EQ(records.at({PCGObjectKind::combi, 7, 0}).size(), 7810u);
    EXPECT_TRUE(PCGObjectRawReader::read(path, {}).empty());
}

TEST(PCGObjectRawReader, RefusesBadDemandsAndBanks) {
    test::TemporaryDirectory folder;
    const auto path = sourceFixture().write(folder.path());
    const auto refusedDemand = [&](std::vector<TargetDemand> demands, TargetPlanError::Case expected) {
        test::expectErrorCase<TargetPlanError>([&] { PCGObjectRawReader::read(path, demands); }, expected);
    };
    refusedDemand({programDemand(6, 0, PCGProgramEngine::hd1)}, TargetPlanError::Case::invalidSourceAddress);
    // Bank 7 is in the file; the index is at fault, being one past 127.
    refusedDemand({combiDemand(7, 128)}, TargetPlanError::Case::invalidSourceAddress);
    // The address 7:1 is valid, and asking for it twice in one call is what gets refused.
    refusedDemand({combiDemand(7, 1), combiDemand(7, 1)}, TargetPlanError::Case::invalidSourceAddress);
    refusedDemand({programDemand(5, 0, std::nullopt)}, TargetPlanError::Case::sourceEngineMismatch);

    // These addresses are well formed, so the complaint is about the file. A wrong engine lands
    // here too, whereas a missing engine gives sourceEngineMismatch.
    const auto refusedLayout = [&](std::vector<TargetDemand> demands) {
        test::expectErrorCase<PCGSetListError>([&] { PCGObjectRawReader::read(path, demands); },
                                               PCGSetListError::Case::unsupportedLayout);
    };
    refusedLayout({programDemand(24, 0, PCGProgramEngine::hd1)}); // an EXi bank asked for as HD-1
    refusedLayout({programDemand(17, 0, PCGProgramEngine::hd1)}); // bank not in the file
    refusedLayout({combiDemand(8, 0)});
}

TEST(PCGObjectRawReader, HoldsCombisButNotProgramsToTheirRecordSize) {
    PCGFixture fixture = PCGFixture::minimal();
    // The banks must exist before bank() can find them by chunk name and code. They are then
    // replaced in place by banks of 128 records with 4,000 and 7,800 bytes instead of 4,960 and
    // 7,810.
    fixture.addProgramBank(17).addCombiBank(7);
    *fixture.root().bank("PBK1", 0x20000) = test::makeBank("PBK1", 128, 4000, 0x20000);
    *fixture.root().bank("CBK1", 0x20000) = test::makeBank("CBK1", 128, 7800, 0x20000);
    test::TemporaryDirectory folder;
    const auto path = fixture.write(folder.path());
    EXPECT_EQ(PCGObjectRawReader::read(path, {programDemand(17, 127, PCGProgramEngine::hd1)})
                  .at({PCGObjectKind::program, 17, 127})
                  .size(),
              4000u);
    test::expectErrorCase<PCGSetListError>([&] { PCGObjectRawReader::read(path, {combiDemand(7, 0)}); },
                                           PCGSetListError::Case::unsupportedLayout);
}

TEST(PCGObjectRawReader, RefusesAFileThatFailsValidationEvenWithoutDemands) {
    PCGFixture fixture = sourceFixture();
    fixture.corruptChecksum("PBK1");
    test::TemporaryDirectory folder;
    const auto path = fixture.write(folder.path());
    // With an undamaged file an empty list of demands gives an empty result, so the error here
    // comes from validating the file and not from serving a demand.
    test::expectErrorCase<PCGSetListError>([&] { PCGObjectRawReader::read(path, {}); },
                                           PCGSetListError::Case::unsupportedLayout);
}

} // namespace
} // namespace tessaro
