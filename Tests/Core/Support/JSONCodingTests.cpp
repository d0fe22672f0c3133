#include "Support/JSONCoding.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using nlohmann::json;

TEST(JSONCoding, NullReadsAsMissingAndAbsentOptionalsAreLeftOut) {
    const json object = json::parse(R"({"a": null, "b": 5, "list": null})");
    EXPECT_EQ(JSONCoding::optionalMember(object, "a"), nullptr);
    EXPECT_EQ(JSONCoding::optionalInteger(object, "missing"), std::nullopt);
    EXPECT_EQ(JSONCoding::optionalInteger(object, "b"), 5);
    EXPECT_THROW(JSONCoding::required(object, "a"), json::out_of_range);
    EXPECT_TRUE(JSONCoding::listOrEmpty<std::string>(object, "list").empty());

    json written = json::object();
    JSONCoding::putOptional(written, "absent", std::optional<std::string>());
    JSONCoding::putOptional(written, "present", std::optional<std::string>("x"));
    EXPECT_EQ(JSONCoding::encodeDocument(written), "{\n  \"present\": \"x\"\n}");
}

TEST(JSONCoding, IntegersThatWouldChangeOnTheWayAreRefused) {
    for (const char* bad : {"1.5", "\"7\"", "true", "9223372036854775808", "18446744073709551615"}) {
        EXPECT_ANY_THROW(JSONCoding::integer(json::parse(bad))) << bad;
    }
    EXPECT_EQ(JSONCoding::integer(json::parse("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(JSONCoding::integerList(json::parse("[1, -2]")), (std::vector<std::int64_t>{1, -2}));
}

TEST(JSONCoding, BytesAreBase64AndIdentifiersUpperCaseText) {
    const Bytes bytes{0x00, 0xFF, 0x10};
    EXPECT_EQ(JSONCoding::encodeBytes(bytes), "AP8Q");
    EXPECT_EQ(JSONCoding::decodeBytes("AP8Q"), bytes);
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

} // namespace
} // namespace tessaro
