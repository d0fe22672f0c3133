/*
 * Pins down how JSON values are read and written: which members count as missing, which integers
 * and byte texts are refused, and what text a document becomes. The nesting check works on the raw
 * text, so the tests hold it against depths at, just above and far above kMaximumNesting. Refusals
 * must stay short for very deep values too, so describe and several readers are given the same
 * deeply nested list.
 */
#include "Document/ProjectDocument.h"
#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/MaximalProjectFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using nlohmann::json;

TEST(JSONCoding, NullReadsAsMissingAndAbsentOptionalsAreLeftOut) {
    const json object = json::parse(R"({"a": null, "b": 5, "list": null})");
    EXPECT_EQ(JSONCoding::optionalMember(object, "a"), nullptr);
    EXPECT_EQ(JSONCoding::optionalInteger(object, "missing"), std::nullopt);
    EXPECT_EQ(JSONCoding::optionalInteger(object, "b"), 5);
    // A member that is there but null raises out_of_range, the error the library itself uses for a
    // key that is not found.
    EXPECT_THROW(JSONCoding::required(object, "a"), json::out_of_range);
    EXPECT_TRUE(JSONCoding::listOrEmpty<std::string>(object, "list").empty());

    json written = json::object();
    JSONCoding::putOptional(written, "absent", std::optional<std::string>());
    JSONCoding::putOptional(written, "present", std::optional<std::string>("x"));
    EXPECT_EQ(JSONCoding::encodeDocument(written), "{\n  \"present\": \"x\"\n}");
}

TEST(JSONCoding, IntegersThatWouldChangeOnTheWayAreRefused) {
    // The last two are INT64_MAX + 1 and UINT64_MAX. The parser holds both as unsigned numbers,
    // and an unchecked cast to std::int64_t would turn the second into -1.
    for (const char* bad : {"1.5", "\"7\"", "true", "9223372036854775808", "18446744073709551615"}) {
        EXPECT_ANY_THROW(JSONCoding::integer(json::parse(bad))) << bad;
    }
    EXPECT_EQ(JSONCoding::integer(json::parse("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(JSONCoding::integerList(json::parse("[1, -2]")), (std::vector<std::int64_t>{1, -2}));
}

TEST(JSONCoding, BytesAreBase64AndIdentifiersUpperCaseText) {
    const Bytes bytes{0x00, 0xFF, 0x10};
    // The 24 bits of 00 FF 10 split into the six-bit groups 0, 15, 60 and 16, which base64 writes
    // as A, P, 8 and Q.
    EXPECT_EQ(JSONCoding::encodeBytes(bytes), "AP8Q");
    EXPECT_EQ(JSONCoding::decodeBytes("AP8Q"), bytes);
    // Three characters do not fill a base64 group of four, and the missing padding is not made up
    // for.
    EXPECT_THROW(JSONCoding::decodeBytes("AP8"), json::type_error);
    EXPECT_THROW(JSONCoding::decodeBytes(12), json::type_error);

    const UUID id = *UUID::fromString("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
    EXPECT_EQ(json(id), "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    EXPECT_EQ(json("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").get<UUID>(), id);
    EXPECT_THROW(json("not-an-id").get<UUID>(), json::type_error);
}

TEST(JSONCoding, DocumentsKeepTheirKeysSorted) {
    const json document = JSONCoding::decodeDocument(R"({"zeta": 1, "alpha": {"b": 2, "a": 1}})");
    EXPECT_EQ(JSONCoding::encodeDocument(document),
              "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"zeta\": 1\n}");
}

std::string nested(std::size_t levels, std::string_view inside = "") {
    return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
}

TEST(JSONCoding, DocumentsNestedDeeperThanTheLimitAreRefusedBeforeParsing) {
    struct Row {
        std::string text;
        bool refused;
    };
    // An object counts as a level like a list, so one brace around kMaximumNesting - 1 lists just
    // reaches the limit. In the string row the escaped quote does not end the string, while the
    // quote after the escaped backslash does. In the last row the depth falls back to zero between
    // the two lists, so they do not add up.
    const std::vector<Row> rows = {
        {nested(JSONCoding::kMaximumNesting), false},
        {nested(JSONCoding::kMaximumNesting + 1), true},
        {"{\"a\":" + nested(JSONCoding::kMaximumNesting - 1) + "}", false},
        {"{\"a\":" + nested(JSONCoding::kMaximumNesting) + "}", true},
        // Brackets inside strings, escaped quotes among them, are text and do not nest.
        {nested(JSONCoding::kMaximumNesting, R"("[[[{{\"[[[\\")"), false},
        {"[" + std::string(10'000, '{') + "]", true}, // malformed but deep: refused all the same
        {nested(JSONCoding::kMaximumNesting) + nested(JSONCoding::kMaximumNesting), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 80));
        if (row.refused) {
            EXPECT_THROW(JSONCoding::checkNesting(row.text), JSONDocumentError);
            EXPECT_THROW(JSONCoding::decodeDocument(row.text), JSONDocumentError);
        } else {
            // Only the check is asked here, because the last row holds two lists side by side and
            // is no single JSON document.
            EXPECT_NO_THROW(JSONCoding::checkNesting(row.text));
        }
    }
    for (const std::size_t levels : test::kHostileNestingLevels) {
        try {
            JSONCoding::decodeDocument(test::deeplyNestedDocument(levels), "/somewhere/Mappings.json");
            ADD_FAILURE() << levels << " levels were read";
        } catch (const JSONDocumentError& error) {
            EXPECT_EQ(error.fileName(), "Mappings.json");
            EXPECT_EQ(error.description(),
                      "„Mappings.json“ ist zu tief verschachtelt und wird nicht gelesen.");
        }
    }
}

// Refusing a wrong value once described it by its whole text, recursing once per level.
TEST(JSONCoding, AWrongValueIsDescribedByItsKindAndABoundedPrefixAtAnyDepth) {
    const json deep = test::deeplyNestedValue(test::kHostileNestingLevels.back());
    // The prefix ends after 48 characters of the value's text. For a string the opening quote is
    // one of them, which leaves 47 of the x.
    EXPECT_EQ(JSONCoding::describe(deep), "array " + std::string(48, '[') + "…");
    EXPECT_EQ(JSONCoding::describe(json::parse(R"({"key": {"b": 1}})")), R"(object {"key":{"b":1}})");
    // The text stops after the first element although it is far shorter than 48 characters.
    EXPECT_EQ(JSONCoding::describe(json::parse(R"([[1, 2]])")), "array [[1…");
    EXPECT_EQ(JSONCoding::describe(json(std::string(1000, 'x'))), "string \"" + std::string(47, 'x') + "…");
    EXPECT_EQ(JSONCoding::describe(json::parse("[]")), "array []");
    EXPECT_EQ(JSONCoding::describe(json(2.5)), "number 2.5");

    try {
        JSONCoding::integer(deep);
        ADD_FAILURE() << "a list was read as an integer";
    } catch (const json::type_error& error) {
        EXPECT_LT(std::string_view(error.what()).size(), 200U);
    }
    enum class Colour { red };
    constexpr EnumNames<Colour, 1> kColours({{{Colour::red, "red"}}});
    EXPECT_THROW(kColours.decode(deep, "colour"), json::type_error);
    EXPECT_THROW(deep.get<UUID>(), json::type_error);
}

TEST(JSONCoding, TheDeepestDocumentWrittenLeavesRoomBelowTheLimit) {
    // The complete project holds every record the document knows; half the limit stays free above it.
    const std::string text =
        nested(JSONCoding::kMaximumNesting / 2, ProjectDocument::encode(test::goldenProject()));
    // Half the limit is already used up by the lists around the project, so this passes only while
    // the project's own depth fits into the other half.
    EXPECT_NO_THROW(JSONCoding::checkNesting(text));
}

} // namespace
} // namespace tessaro
