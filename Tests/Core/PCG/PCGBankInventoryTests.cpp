/*
 * Checks which program and combi banks are listed for a PCG file written to a temporary folder,
 * with an engine for each program bank. A file whose containers are empty gives an empty
 * inventory, while one without them raises an error, so a caller can tell the two apart.
 */
#include "PCG/PCGBankInventory.h"
#include "PCG/TargetPlanError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::PCGFixture;

TEST(PCGBankInventory, ListsProgramBanksWithTheirEnginesAndCombiBanks) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(0).addProgramBank(5).addProgramBank(17).addProgramBank(30, PCGProgramEngine::exi);
    fixture.addCombiBank(0).addCombiBank(13);
    const PCGBankInventory inventory = PCGBankInventory::read(fixture.write(folder.path()));
    // Both expected collections are unordered, so the test fixes the content of the inventory and
    // not an order.
    const std::unordered_map<std::int64_t, PCGProgramEngine> programs{{0, PCGProgramEngine::hd1},
                                                                      {5, PCGProgramEngine::hd1},
                                                                      {17, PCGProgramEngine::hd1},
                                                                      {30, PCGProgramEngine::exi}};
    EXPECT_EQ(inventory.programs, programs);
    EXPECT_EQ(inventory.combis, (std::unordered_set<std::int64_t>{0, 13}));
}

TEST(PCGBankInventory, EmptyContainersListNothingAndAMissingOneIsUnusable) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    // Both containers are present but hold no bank, which must equal a default-constructed
    // inventory.
    fixture.addChunk("PCG1", test::FixtureChunk::node("PRG1"))
        .addChunk("PCG1", test::FixtureChunk::node("CMB1"));
    EXPECT_EQ(PCGBankInventory::read(fixture.write(folder.path(), "Empty.PCG")), PCGBankInventory{});

    // No container is added to this fixture, and that is the difference from the empty file above.
    test::expectErrorCase<TargetPlanError>(
        [&] { PCGBankInventory::read(PCGFixture::minimal().write(folder.path(), "Bare.PCG")); },
        TargetPlanError::Case::invalidAvailableAddress);
}

} // namespace
} // namespace tessaro
