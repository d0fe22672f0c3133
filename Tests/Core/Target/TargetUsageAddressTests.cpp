/*
 * Runs a table of target addresses through label() and allocatable(), which word a place for the
 * user and tell whether it is a user place. Programs and combis are addressed by kind, bank and
 * index, wave sequences and drum kits through the secondary form. The lambdas only shorten
 * building the latter.
 */
#include "Target/TargetUsageAddress.h"
#include "Tests/Support/PCGFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::cmb;
using test::prg;

TEST(TargetUsageAddress, LabelsNameBanksAsTheInstrumentDoesAndAllocatableMeansAUserPlace) {
    struct Case {
        TargetUsageAddress address;
        std::string label;
        bool allocatable;
    };
    const auto wave = [](std::int64_t bank, std::int64_t index) {
        return TargetUsageAddress::secondary({PCGSecondaryKind::waveSequence, bank, index});
    };
    const auto kit = [](std::int64_t bank, std::int64_t index) {
        return TargetUsageAddress::secondary({PCGSecondaryKind::drumKit, bank, index});
    };
    // Program bank 17 is U-A, so bank 24, seven further, is U-AA and bank 30 is U-GG. A program
    // index past its bank (17:128) still gets a label but is not allocatable, while a secondary
    // address past its bank, such as wave sequence 1:32, gets the invalid-place text instead of a
    // name.
    const std::vector<Case> cases{
        {TargetUsageAddress::primary(prg(17, 5)), "Program U-A 005", true},
        {TargetUsageAddress::primary(prg(24, 5)), "Program U-AA 005", true},
        {TargetUsageAddress::primary(prg(30, 127)), "Program U-GG 127", true},
        {TargetUsageAddress::primary(prg(5, 0)), "Program I-F 000", false},
        {TargetUsageAddress::primary(prg(9, 12)), "Program Bank 9 012", false},
        {TargetUsageAddress::primary(prg(17, 128)), "Program U-A 128", false},
        {TargetUsageAddress::primary(cmb(0, 0)), "Combi I-A 000", false},
        {TargetUsageAddress::primary(cmb(6, 1)), "Combi I-G 001", false},
        {TargetUsageAddress::primary(cmb(13, 127)), "Combi U-G 127", true},
        {TargetUsageAddress::primary(cmb(14, 0)), "Combi Bank 14 000", false},
        {wave(1, 5), "WaveSequence U-A 005", true},
        {wave(0, 149), "WaveSequence INT 149", false},
        {wave(1, 32), "Ungültiger Ressourcenplatz", false},
        {kit(0, 39), "Drumkit INT 039", false},
        {kit(14, 15), "Drumkit U-GG 015", true},
        {kit(15, 0), "Ungültiger Ressourcenplatz", false},
    };
    for (const Case& expected : cases) {
        EXPECT_EQ(expected.address.label(), expected.label);
        EXPECT_EQ(expected.address.allocatable(), expected.allocatable) << expected.label;
    }
    // Bank and index agree here, so the kind alone has to keep the two addresses apart.
    EXPECT_NE(TargetUsageAddress::primary(prg(17, 0)), TargetUsageAddress::primary(cmb(17, 0)));
}

} // namespace
} // namespace tessaro
