/*
 * Checks the value type that names an object by kind, bank and index: which addresses are
 * supported, how they sort and hash, and how they and the kind and engine names turn into text and
 * JSON. An address may hold any 64-bit bank and index. Comparing and decoding accept such values,
 * and the two isSupported checks judge the range. Most tests run through a table of cases that
 * need no file and do not depend on each other.
 */
#include "PCG/PCGObjectAddress.h"
#include "Tests/Support/Printers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_set>

namespace tessaro {

// Internal linkage: readable failure messages without claiming the name for the whole test program.
namespace {

constexpr auto kProgram = PCGObjectKind::program;
constexpr auto kCombi = PCGObjectKind::combi;

TEST(PCGObjectAddress, SourceAndTargetFollowTheBankTable) {
    struct Row {
        PCGObjectAddress address;
        bool source;
        bool target;
    };
    // The rows sit on both sides of each limit: program banks 5 and 6, 16 and 17, 30 and 31, combi
    // banks 6 and 7, 13 and 14, index 127 and 128. Program banks 0 to 5 and combi banks 0 to 6 may
    // be read from but not written to, and no row is a target without also being a source.
    const std::vector<Row> rows = {
        {{kProgram, 0, 0}, true, false},    {{kProgram, 5, 127}, true, false},
        {{kProgram, 6, 0}, false, false},   {{kProgram, 16, 0}, false, false},
        {{kProgram, 17, 0}, true, true},    {{kProgram, 30, 127}, true, true},
        {{kProgram, 31, 0}, false, false},  {{kProgram, 17, 128}, false, false},
        {{kProgram, 0, 128}, false, false}, {{kProgram, -1, 0}, false, false},
        {{kProgram, 17, -1}, false, false}, {{kCombi, 0, 0}, true, false},
        {{kCombi, 6, 0}, true, false},      {{kCombi, 7, 0}, true, true},
        {{kCombi, 13, 127}, true, true},    {{kCombi, 14, 0}, false, false},
        {{kCombi, 7, 128}, false, false},   {{kCombi, -1, 0}, false, false},
        {{kCombi, 20, 0}, false, false},    {{kProgram, INT64_MIN, INT64_MIN}, false, false},
    };
    for (const Row& row : rows) {
        // Names the address in the failure message, since the checks run in a loop.
        SCOPED_TRACE(testing::PrintToString(row.address));
        EXPECT_EQ(row.address.isSupportedSource(), row.source);
        EXPECT_EQ(row.address.isSupportedTarget(), row.target);
    }
}

TEST(PCGObjectAddress, ProgramBanks6To16AreTheBuiltInOnes) {
    // Bank -6 would pass as 6 if the sign were lost.
    for (const auto& [bank, builtIn] : std::vector<std::pair<std::int64_t, bool>>{
             {5, false}, {6, true}, {11, true}, {16, true}, {17, false}, {-6, false}}) {
        EXPECT_EQ(isBuiltInProgramBank(bank), builtIn) << bank;
    }
}

TEST(PCGObjectAddress, OrdersCombisFirstThenBankThenIndex) {
    struct Row {
        PCGObjectAddress lower;
        PCGObjectAddress higher;
    };
    // Each row lets one part decide against the later ones: combi 99, 999 still precedes program
    // -5, -5, and bank 17 with index 5 precedes bank 24 with index 0. In the last row a comparison
    // by subtraction would overflow.
    const std::vector<Row> rows = {
        {{kCombi, 13, 127}, {kProgram, 0, 0}},
        {{kCombi, 99, 999}, {kProgram, -5, -5}},
        {{kProgram, 17, 5}, {kProgram, 24, 0}},
        {{kProgram, -1, 0}, {kProgram, 0, 0}},
        {{kProgram, 17, -1}, {kProgram, 17, 0}},
        {{kCombi, 7, 3}, {kCombi, 7, 4}},
        {{kProgram, INT64_MIN, 0}, {kProgram, INT64_MAX, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.lower) + " < " + testing::PrintToString(row.higher));
        EXPECT_LT(row.lower, row.higher);
        // The reverse must be false too: sorted containers and sorting rely on a strict order.
        EXPECT_FALSE(row.higher < row.lower);
        EXPECT_LE(row.lower, row.higher);
        EXPECT_GT(row.higher, row.lower);
        EXPECT_NE(row.lower, row.higher);
    }
    const PCGObjectAddress address{kCombi, 7, 3};
    // An address must not be less than its equal, or a sorted set would keep duplicates.
    EXPECT_FALSE(address < (PCGObjectAddress{kCombi, 7, 3}));
    EXPECT_LE(address, (PCGObjectAddress{kCombi, 7, 3}));
}

TEST(PCGObjectAddress, EqualAddressesCollapseInASet) {
    const std::unordered_set<PCGObjectAddress> set = {
        {kProgram, 17, 5}, {kProgram, 17, 5}, {kCombi, 17, 5}, {kProgram, 5, 17}, {kProgram, 17, 6},
    };
    // Five entries with one repeated. Program 5, 17 stays apart from program 17, 5, so swapped
    // numbers are not taken as equal even if their hashes should meet.
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains({kProgram, 17, 5}));
    // Differs from the stored program 5, 17 in its kind alone.
    EXPECT_FALSE(set.contains({kCombi, 5, 17}));
}

TEST(PCGObjectAddress, KindAndEngineTextsAreExact) {
    EXPECT_EQ(toString(kProgram), "program");
    EXPECT_EQ(toString(kCombi), "combi");
    EXPECT_EQ(objectKindFromString("program"), kProgram);
    EXPECT_EQ(objectKindFromString("combi"), kCombi);
    EXPECT_EQ(toString(PCGProgramEngine::hd1), "hd1");
    EXPECT_EQ(toString(PCGProgramEngine::exi), "exi");
    EXPECT_EQ(programEngineFromString("hd1"), PCGProgramEngine::hd1);
    EXPECT_EQ(programEngineFromString("exi"), PCGProgramEngine::exi);
    // Reading a name is exact: no change of case, no trimming, and no match on a beginning such as
    // "programs".
    for (const std::string_view text : {"Program", "COMBI", " program", "combi ", "", "programs"}) {
        EXPECT_EQ(objectKindFromString(text), std::nullopt) << text;
    }
    for (const std::string_view text : {"HD1", "EXi", "hd-1", " exi", ""}) {
        EXPECT_EQ(programEngineFromString(text), std::nullopt) << text;
    }
}

TEST(PCGObjectAddress, JSONRoundTripsWithSortedKeys) {
    const PCGObjectAddress address{kCombi, 7, 3};
    const nlohmann::json json = address;
    // The JSON library keeps the members of an object sorted by key, so the text does not depend
    // on the order in which they were set.
    EXPECT_EQ(json.dump(), R"({"bankID":7,"index":3,"kind":"combi"})");
    EXPECT_EQ(json.get<PCGObjectAddress>(), address);

    // The limits must come back exactly, which they would not if they passed through a
    // floating-point number.
    const PCGObjectAddress extreme{kProgram, INT64_MIN, INT64_MAX};
    EXPECT_EQ(nlohmann::json(extreme).get<PCGObjectAddress>(), extreme);

    EXPECT_EQ(nlohmann::json(PCGProgramEngine::exi).dump(), R"("exi")");
    EXPECT_EQ(nlohmann::json("hd1").get<PCGProgramEngine>(), PCGProgramEngine::hd1);
    EXPECT_EQ(nlohmann::json(kProgram).dump(), R"("program")");
}

// Bank 99 and index 400 decode without complaint and the unknown member is ignored. Code that
// takes addresses from JSON has to ask isSupportedSource or isSupportedTarget itself.
TEST(PCGObjectAddress, DecodingMakesNoRangeCheck) {
    const auto address = nlohmann::json::parse(R"({"kind":"combi","bankID":99,"index":400,"extra":1})")
                             .get<PCGObjectAddress>();
    EXPECT_EQ(address, (PCGObjectAddress{kCombi, 99, 400}));
    EXPECT_FALSE(address.isSupportedSource());
    EXPECT_FALSE(address.isSupportedTarget());
}

TEST(PCGObjectAddress, DecodingRefusesMalformedMembers) {
    // A missing member, a wrong type and an unknown kind are all refused. 17.0 is refused like
    // 17.5, because JSON text with a decimal point is parsed as a floating-point number.
    const std::vector<std::string> documents = {
        R"({"bankID":17,"index":0})",
        R"({"kind":"program","index":0})",
        R"({"kind":"program","bankID":17})",
        R"({"kind":"Program","bankID":17,"index":0})",
        R"({"kind":"","bankID":17,"index":0})",
        R"({"kind":null,"bankID":17,"index":0})",
        R"({"kind":1,"bankID":17,"index":0})",
        R"({"kind":"program","bankID":17.5,"index":0})",
        R"({"kind":"program","bankID":17.0,"index":0})",
        R"({"kind":"program","bankID":"17","index":0})",
        R"({"kind":"program","bankID":17,"index":null})",
        R"({"kind":"program","bankID":17,"index":true})",
        // Too large for a signed 64-bit number: must not wrap round to -1 or another small bank.
        R"({"kind":"program","bankID":18446744073709551615,"index":0})",
        R"({"kind":"program","bankID":17,"index":9223372036854775808})",
        R"([{"kind":"program","bankID":17,"index":0}])",
    };
    for (const std::string& document : documents) {
        // Parsed outside the check: a syntax error throws from the same exception family and would
        // otherwise pass for a refused member.
        const nlohmann::json json = nlohmann::json::parse(document);
        EXPECT_THROW(json.get<PCGObjectAddress>(), nlohmann::json::exception) << document;
    }
    // The enum names are refused on their own as well, with the same regard for case.
    EXPECT_THROW(nlohmann::json("HD1").get<PCGProgramEngine>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json("Combi").get<PCGObjectKind>(), nlohmann::json::exception);
}

} // namespace
} // namespace tessaro
