/*
 * Builds a PCG file in memory whose set lists, combis and programs refer to one another, and lays
 * three such files out in folders. The banks are added first, because naming a record or setting a
 * combi's timbres throws while its bank is absent. Slots come last and only hold bank and index
 * numbers, so nothing checks them against the banks when they are set.
 */
#include "Tests/Support/MultiSourceFixture.h"

#include "Tests/Support/PCGWriterTesting.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro::test::MultiSourceFixture {

// The tag leads each program and combi name: "A" gives "AP17:005" for program 5 of bank 17. A name
// field holds 24 bytes and the part after the tag takes seven, so a tag of more than 17 characters
// would cut off the index that tells records apart.
PCGFixture bank(std::string_view tag, const std::vector<int>& exiBanks) {
    PCGFixture fixture = PCGFixture::minimal();
    const std::vector<int> programBanks{0, 17, 18, 19};
    for (const int bankID : programBanks) {
        // A bank id in `exiBanks` that is not among the four program banks has no effect.
        const bool exi = std::find(exiBanks.begin(), exiBanks.end(), bankID) != exiBanks.end();
        fixture.addProgramBank(bankID, exi ? PCGProgramEngine::exi : PCGProgramEngine::hd1);
    }
    fixture.addCombiBank(0).addCombiBank(7);
    for (int index = 0; index < 128; ++index) {
        for (const int bankID : programBanks) {
            fixture.setProgramName(bankID, index, fmt::format("{}P{:02}:{:03}", tag, bankID, index));
        }
        for (const int bankID : {0, 7}) {
            fixture.setCombiName(bankID, index, fmt::format("{}C{:02}:{:03}", tag, bankID, index));
        }
    }
    setCombiTimbres(fixture, 7, 0,
                    {{0, 1, 17, 5}, {1, 2, 19, 2}, {2, 0, 17, 7}, {3, 3, 17, 8}, {5, 1, 17, 5}});
    setCombiTimbres(fixture, 7, 1, {{0, 1, 17, 9}, {1, 1, 0, 3}});
    setCombiTimbres(fixture, 7, 2, {{0, 0, 17, 1}, {1, 3, 17, 2}});
    setCombiTimbres(fixture, 0, 0, {{0, 1, 17, 5}});

    fixture.setSlotName(0, 0, "Pad").setSlotControl(0, 0, combiSlotControl(7, 0, 110, -12).bytes());
    fixture.setSlotComment(0, 0, "Layer");
    fixture.setSlotName(0, 1, "Lead").setSlotControl(0, 1, programSlotControl(17, 5, 90).bytes());
    fixture.setSlotName(0, 2, "Bell").setSlotControl(0, 2, programSlotControl(19, 2, 80).bytes());
    fixture.setSlotName(0, 3, "Internal").setSlotControl(0, 3, combiSlotControl(0, 0, 100).bytes());
    fixture.setSlotName(0, 4, "Mixed").setSlotControl(0, 4, combiSlotControl(7, 1, 100).bytes());
    fixture.setSlotName(0, 5, "Silent").setSlotControl(0, 5, combiSlotControl(7, 2, 100).bytes());
    fixture.setSlotName(0, 6, "Keys").setSlotControl(0, 6, programSlotControl(18, 3, 100).bytes());
    for (int slot = 0; slot < 4; ++slot) {
        fixture.setSlotName(1, slot, fmt::format("Spare {}", slot))
            .setSlotControl(1, slot, programSlotControl(17, 0, 100).bytes());
    }
    return fixture;
}

Files write(const std::filesystem::path& folder, const PCGFixture& base, const PCGFixture& one,
            const PCGFixture& two) {
    for (const char* name : {"base", "src", "other", "src2"}) {
        std::filesystem::create_directories(folder / name);
    }
    // The braces fill Files in the order of its members, so the destinations folder must stay
    // last; it is only created, and no file is written into it.
    return {base.write(folder / "base", "Base.PCG"), one.write(folder / "src", "One.PCG"),
            two.write(folder / "other", "Two.PCG"), folder / "src2"};
}

} // namespace tessaro::test::MultiSourceFixture
