/*
 * Checks that wave sequence and drum kit addresses convert to one flat number per kind and back,
 * and that their JSON form is decoded strictly. The numeric tests rest on one layout: bank 0 holds
 * 150 wave sequences or 40 drum kits, and banks 1 to 14 hold 32 or 16 each, which makes 598 and
 * 264 numbers. fromNumeric() throws on a number outside its kind, whereas decoding JSON tests
 * types and names but not ranges, so a decoded address still has to be asked for valid().
 */
#include "PCG/PCGSecondaryAddress.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/Printers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace tessaro {

namespace {

constexpr auto waveSequence = PCGSecondaryKind::waveSequence;
constexpr auto drumKit = PCGSecondaryKind::drumKit;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PCGSecondaryAddress, FlatNumbersMeetAtTheBankBorders) {
    struct Row {
        std::int64_t numeric;
        PCGSecondaryAddress address;
    };
    // A flat number is the size of bank 0, plus the banks between it and the wanted one, plus the
    // index: wave sequence 3/4 gives 150 + 2 * 32 + 4 = 218. The rows sit on both sides of the
    // bank borders, where an error of one would show.
    const std::vector<Row> rows = {
        {0, {waveSequence, 0, 0}},    {149, {waveSequence, 0, 149}}, {150, {waveSequence, 1, 0}},
        {181, {waveSequence, 1, 31}}, {182, {waveSequence, 2, 0}},   {218, {waveSequence, 3, 4}},
        {566, {waveSequence, 14, 0}}, {597, {waveSequence, 14, 31}}, {0, {drumKit, 0, 0}},
        {39, {drumKit, 0, 39}},       {40, {drumKit, 1, 0}},         {55, {drumKit, 1, 15}},
        {56, {drumKit, 2, 0}},        {248, {drumKit, 14, 0}},       {263, {drumKit, 14, 15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.address));
        EXPECT_EQ(PCGSecondaryAddress::fromNumeric(row.address.kind, row.numeric), row.address);
        EXPECT_TRUE(row.address.valid());
        EXPECT_EQ(row.address.numericIndex(), row.numeric);
    }
}

TEST(PCGSecondaryAddress, NumbersOutsideTheKindAreRefused) {
    struct Row {
        PCGSecondaryKind kind;
        std::int64_t numeric;
    };
    // The last numbers are 597 and 263, so 598 and 264 are the first ones past the end of their
    // kinds.
    const std::vector<Row> rows = {
        {waveSequence, -1}, {waveSequence, 598}, {waveSequence, kMin}, {waveSequence, kMax},
        {drumKit, -1},      {drumKit, 264},      {drumKit, 598},       {drumKit, kMin},
    };
    for (const Row& row : rows) {
        try {
            PCGSecondaryAddress::fromNumeric(row.kind, row.numeric);
            // Reached only when nothing was thrown. The failure is recorded without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << toString(row.kind) << ' ' << row.numeric << " accepted";
        } catch (const SampleReadError& error) {
            EXPECT_EQ(error, SampleReadError::invalidReference()) << toString(row.kind) << ' ' << row.numeric;
        }
    }
}

// Every flat number names exactly one valid address and every valid address exactly one number.
TEST(PCGSecondaryAddress, FlatNumbersAndAddressesAreInverses) {
    for (const PCGSecondaryKind kind : {waveSequence, drumKit}) {
        const std::int64_t total = PCGSecondaryLayout::totalRecords(kind);
        for (std::int64_t numeric = 0; numeric < total; ++numeric) {
            const PCGSecondaryAddress address = PCGSecondaryAddress::fromNumeric(kind, numeric);
            ASSERT_TRUE(address.valid()) << numeric;
            ASSERT_EQ(address.numericIndex(), numeric);
        }
        // The loop above starts from numbers, this one from addresses. The count must come to 150
        // + 14 * 32 = 598 or 40 + 14 * 16 = 264, which ties the bank sizes to the total.
        std::int64_t validAddresses = 0;
        for (std::int64_t bank = 0; bank <= 14; ++bank) {
            for (std::int64_t index = 0; index < PCGSecondaryLayout::bankRecords(kind, bank); ++index) {
                const PCGSecondaryAddress address{kind, bank, index};
                ASSERT_EQ(PCGSecondaryAddress::fromNumeric(kind, address.numericIndex()), address);
                ++validAddresses;
            }
        }
        EXPECT_EQ(validAddresses, total);
    }
}

TEST(PCGSecondaryAddress, ValidityFollowsTheBankSizes) {
    struct Row {
        PCGSecondaryAddress address;
        bool valid;
    };
    // Each bank's last index is paired with the one after it, and bank 15 is the first past the
    // end. The 64-bit extremes must simply give false.
    const std::vector<Row> rows = {
        {{drumKit, 0, 39}, true},       {{drumKit, 0, 40}, false},        {{drumKit, 1, 15}, true},
        {{drumKit, 1, 16}, false},      {{drumKit, 14, 15}, true},        {{drumKit, 15, 0}, false},
        {{waveSequence, 0, 149}, true}, {{waveSequence, 0, 150}, false},  {{waveSequence, 1, 31}, true},
        {{waveSequence, 1, 32}, false}, {{waveSequence, 15, 0}, false},   {{waveSequence, -1, 0}, false},
        {{waveSequence, 0, -1}, false}, {{waveSequence, kMin, 0}, false}, {{drumKit, kMax, kMax}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.address.valid(), row.valid) << testing::PrintToString(row.address);
    }
}

TEST(PCGSecondaryAddress, EqualAddressesCollapseInASet) {
    // Only the repeated 3/5 wave sequence collapses, so five entries leave four. Kind, bank and
    // index all take part in equality, and equal addresses must also hash alike or the duplicate
    // could survive.
    const std::unordered_set<PCGSecondaryAddress> set = {
        {waveSequence, 3, 5}, {waveSequence, 3, 5}, {drumKit, 3, 5},
        {waveSequence, 5, 3}, {waveSequence, 3, 6},
    };
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains({drumKit, 3, 5}));
    EXPECT_FALSE(set.contains({drumKit, 5, 3}));
}

TEST(PCGSecondaryAddress, StoredFormRoundTripsWithoutRangeTest) {
    const PCGSecondaryAddress address{waveSequence, 3, 5};
    const nlohmann::json json = address;
    // The JSON library sorts object keys by default, so the text is alphabetical whatever order
    // the members are written in.
    EXPECT_EQ(json.dump(), R"({"bank":3,"index":5,"kind":"waveSequence"})");
    EXPECT_EQ(json.get<PCGSecondaryAddress>(), address);
    EXPECT_EQ(nlohmann::json(drumKit).dump(), R"("drumKit")");

    const auto decoded = nlohmann::json::parse(R"({"kind":"drumKit","bank":20,"index":3,"extra":true})")
                             .get<PCGSecondaryAddress>();
    // Bank 20 does not exist, yet it decodes unchanged, and the unknown member is ignored.
    EXPECT_EQ(decoded, (PCGSecondaryAddress{drumKit, 20, 3}));
    EXPECT_FALSE(decoded.valid());
}

TEST(PCGSecondaryAddress, StoredFormRefusesMalformedMembers) {
    // Each text is well-formed JSON, so the exception has to come from the conversion. A text with
    // a syntax error would throw from the same exception family and pass for the wrong reason.
    const std::vector<std::string> documents = {
        R"({"kind":"WaveSequence","bank":0,"index":0})",
        R"({"kind":"wavesequence","bank":0,"index":0})",
        R"({"kind":"drumkit","bank":0,"index":0})",
        R"({"kind":"program","bank":0,"index":0})",
        R"({"kind":null,"bank":0,"index":0})",
        R"({"bank":0,"index":0})",
        R"({"kind":"drumKit","index":0})",
        R"({"kind":"drumKit","bank":0})",
        R"({"kind":"drumKit","bank":1.5,"index":0})",
        R"({"kind":"drumKit","bank":"1","index":0})",
        R"({"kind":"drumKit","bank":0,"index":null})",
        // Too large for a signed 64-bit number: must not wrap round to a small or negative one.
        R"({"kind":"drumKit","bank":18446744073709551615,"index":0})",
        R"({"kind":"drumKit","bank":0,"index":9223372036854775808})",
    };
    for (const std::string& document : documents) {
        EXPECT_THROW(nlohmann::json::parse(document).get<PCGSecondaryAddress>(), nlohmann::json::exception)
            << document;
    }
    // Unlike the JSON conversion, this lookup answers an unknown name with an empty optional
    // instead of throwing; case matters here too.
    EXPECT_EQ(secondaryKindFromString("waveSequence"), waveSequence);
    EXPECT_EQ(secondaryKindFromString("drumKit"), drumKit);
    EXPECT_EQ(secondaryKindFromString("DrumKit"), std::nullopt);
}

} // namespace
} // namespace tessaro
