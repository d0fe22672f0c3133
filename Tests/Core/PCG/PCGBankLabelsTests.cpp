/*
 * Checks how bank numbers become labels for programs, combis and secondary banks. An object bank
 * outside the internal and user ranges still gets a numbered label, while the user and secondary
 * lookups answer such a number with an empty optional.
 */
#include "PCG/PCGBankLabels.h"

#include <gtest/gtest.h>
#include <tuple>

namespace tessaro {
namespace {

TEST(PCGBankLabels, NamesInternalAndUserBanksOfEachKindAndNumbersEveryOtherBank) {
    // The numbers sit on the edges of the ranges: programs have internal banks 0 to 5 and user
    // banks 17 to 30, combis 0 to 6 and 7 to 13.
    const std::tuple<PCGObjectKind, std::int64_t, std::string> cases[] = {
        {PCGObjectKind::program, 0, "I-A"},      {PCGObjectKind::program, 5, "I-F"},
        {PCGObjectKind::program, 6, "Bank 6"},   {PCGObjectKind::program, 16, "Bank 16"},
        {PCGObjectKind::program, 17, "U-A"},     {PCGObjectKind::program, 30, "U-GG"},
        {PCGObjectKind::program, 31, "Bank 31"}, {PCGObjectKind::program, -1, "Bank -1"},
        {PCGObjectKind::combi, 6, "I-G"},        {PCGObjectKind::combi, 7, "U-A"},
        {PCGObjectKind::combi, 13, "U-G"},       {PCGObjectKind::combi, 14, "Bank 14"},
    };
    for (const auto& [kind, bank, label] : cases) {
        EXPECT_EQ(PCGBankLabels::objectBankLabel(kind, bank), label) << toString(kind) << " " << bank;
    }
}

TEST(PCGBankLabels, UserBanksAreTheWritableOnesOnly) {
    // Banks 17 to 30 make 14 labels, and combi banks 7 to 13 make 7.
    EXPECT_EQ(PCGBankLabels::userBankLabels(PCGObjectKind::program).size(), 14u);
    EXPECT_EQ(PCGBankLabels::userBankLabels(PCGObjectKind::combi).size(), 7u);
    EXPECT_EQ(PCGBankLabels::userBankLabel(PCGObjectKind::program, 5), std::nullopt);
    EXPECT_EQ(PCGBankLabels::userBankLabel(PCGObjectKind::combi, 14), std::nullopt);
    EXPECT_EQ(PCGBankLabels::userBankLabel(PCGObjectKind::combi, 6), std::nullopt);
}

TEST(PCGBankLabels, SecondaryBanksAreINTThenTheUserLetters) {
    EXPECT_EQ(PCGBankLabels::secondaryBankLabel(0), "INT");
    EXPECT_EQ(PCGBankLabels::secondaryBankLabel(1), "U-A");
    // INT takes number 0, so the fourteen user labels fill 1 to 14 and 15 is the first number
    // without one.
    EXPECT_EQ(PCGBankLabels::secondaryBankLabel(14), "U-GG");
    EXPECT_EQ(PCGBankLabels::secondaryBankLabel(15), std::nullopt);
    EXPECT_EQ(PCGBankLabels::secondaryBankLabel(-1), std::nullopt);
}

} // namespace
} // namespace tessaro
