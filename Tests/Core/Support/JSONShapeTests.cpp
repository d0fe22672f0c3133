/*
 * Checks reading JSON through a shape that says which members are kept, how long lists may grow
 * and which lists are handed over element by element. The first tests turn either outcome, the
 * kept tree or the refusal's sentence, into one string, so that a row can expect both kinds alike.
 * The later ones watch streamed elements arrive at a visitor, then let JSONRecords decode them and
 * check that a failure carries the full path of the member at fault.
 */
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/HostileDocuments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;

// What reading `text` through `shape` gives: the kept tree as text, or the refusal's sentence.
std::string keptByShape(std::string_view text, const JSONShape& shape) {
    std::string kept;
    // The assignment to kept happens only when decoding went through, so after a refusal it is
    // still empty and the sentence has to be returned instead.
    const std::string refusal =
        test::caughtSentence([&] { kept = JSONCoding::decodeDocument(text, shape).dump(); });
    return refusal == "no error" ? kept : refusal;
}

// The same for the text cut into pieces of three characters, with empty pieces between them.
std::string keptByShapeInPieces(std::string_view text, const JSONShape& shape) {
    // The list starts with one empty piece, so "abcd" becomes "", "abc", "", "d", "". A key such
    // as "kept" takes six characters with its quotes and is therefore split between pieces. The
    // pieces are views into text and copy nothing.
    std::vector<std::string_view> pieces{{}};
    for (std::size_t at = 0; at < text.size(); at += 3) {
        pieces.push_back(text.substr(at, 3));
        pieces.emplace_back();
    }
    std::string kept;
    const std::string refusal =
        test::caughtSentence([&] { kept = JSONCoding::decodeDocument(pieces, shape).dump(); });
    return refusal == "no error" ? kept : refusal;
}

struct ShapedPair {
    std::int64_t a = 0;
    std::string b;
    bool operator==(const ShapedPair&) const = default;
};

// The library finds this by argument-dependent lookup when it converts a list element, so it has
// to stay in the namespace of ShapedPair.
void from_json(const json& in, ShapedPair& pair) {
    pair.a = JSONCoding::requiredInteger(in, "a");
    pair.b = JSONCoding::requiredValue<std::string>(in, "b");
}

struct ShapedHolder {
    std::vector<ShapedPair> pairs;
};

void from_json(const json& in, ShapedHolder& holder) {
    holder.pairs = JSONCoding::requiredValue<std::vector<ShapedPair>>(in, "pairs");
}

TEST(JSONShape, KeepsWhatTheShapeNamesAndPassesOverTheRest) {
    const JSONShape shape = JSONShape::object({{"kept", JSONShape::value()},
                                               {"inner", JSONShape::record({"x"})},
                                               {"list", JSONShape::list(2, JSONShape::record({"y"}))}});
    struct Row {
        const char* text;
        const char* kept;
    };
    // Kept members come out in key order, which is why inner stands before kept in the first
    // result. The list of two in the second row just fills the bound of 2, and the three empty
    // objects of the last row exceed it.
    const std::vector<Row> rows{
        {R"({"kept": {"deep": [1, 2]}, "other": [{}, {}], "inner": {"x": 1, "z": 2}})",
         R"({"inner":{"x":1},"kept":{"deep":[1,2]}})"},
        // The last of repeated members counts; null is kept as null.
        {R"({"kept": 1, "kept": null, "list": [{"y": 1, "n": 2}, 3]})",
         R"({"kept":null,"list":[{"y":1},3]})"},
        // A value of another type than the shape's is kept whole, for its reader to refuse.
        {R"({"inner": [5], "list": {"y": 1}})", R"({"inner":[5],"list":{"y":1}})"},
        {"[1, 2]", "[1,2]"},
        // Whatever is passed over must still be JSON, and no deeper than the limit.
        {R"({"other": [}, "kept": 1})", "Die Daten sind kein gültiges JSON-Dokument."},
        {R"({"kept": 1} 2)", "Die Daten sind kein gültiges JSON-Dokument."},
        {R"({"list": [{}, {}, {}]})", "Der Eintrag „list“ ist größer, als sein Format erlaubt."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(keptByShape(row.text, shape), row.kept) << row.text;
        // Where the text is cut must change neither the kept tree nor the sentence of a refusal.
        EXPECT_EQ(keptByShapeInPieces(row.text, shape), row.kept) << row.text;
    }
    // The object around the lists is a level of its own, so this is one level too deep, though the
    // shape does not name the member.
    const std::string deepInOther = R"({"other": )" + std::string(JSONCoding::kMaximumNesting, '[') +
                                    std::string(JSONCoding::kMaximumNesting, ']') + "}";
    EXPECT_EQ(keptByShape(deepInOther, shape),
              "Das JSON-Dokument ist zu tief verschachtelt und wird nicht gelesen.");
}

// A refusal costs a few megabytes at most, however much the document holds of what is kept whole.
TEST(JSONShape, AReadingKeepsABoundedNumberOfValues) {
    // The bound of 10 counts the entries of records only. The document below has a single entry,
    // so just the overall bound on kept values can refuse it.
    const JSONShape shape = JSONShape::object({{"records", JSONShape::list(10, JSONShape::value())}});
    std::string wide = R"({"records": [[)";
    // The loop writes kMaximumKeptValues + 1 zeros and the closing text adds one more. The refusal
    // names records[0], the entry being kept whole, and not the zero that went over.
    for (std::size_t value = 0; value <= JSONShape::kMaximumKeptValues; ++value) {
        wide += "0,";
    }
    wide += "0]]}";
    EXPECT_EQ(keptByShape(wide, shape), "Der Eintrag „records[0]“ ist größer, als sein Format erlaubt.");
}

// Writes each call down as a line of text, so that one comparison covers the order of the calls,
// the paths and the elements.
class ShapedVisitor final : public JSONElementVisitor {
public:
    void listBegins(std::string_view list) override { events.push_back("begins " + std::string(list)); }
    bool element(std::string_view list, std::size_t index, json& element) override {
        events.push_back(JSONCoding::elementPath(list, index) + " " + element.dump());
        // The answer says whether more elements are wanted: with stopAfter at 1 the element at
        // index 0 already returns false.
        return index + 1 < stopAfter;
    }
    std::vector<std::string> events;
    std::size_t stopAfter = 100;
};

TEST(JSONShape, StreamedListsAreHandedOverElementByElementAndLeaveAnEmptyListBehind) {
    const JSONShape shape = JSONShape::object(
        {{"outer", JSONShape::object({{"items", JSONShape::streamed(3, JSONShape::record({"k"}))}})}});
    ShapedVisitor visitor;
    const json kept =
        JSONCoding::decodeDocument(R"({"outer": {"items": [{"k": 1, "x": 2}, 7]}})", shape, &visitor);
    // The elements reach the caller through the visitor alone; the returned tree keeps the list as
    // an empty one.
    EXPECT_EQ(kept.dump(), R"({"outer":{"items":[]}})");
    // The record shape has dropped x before the visitor sees the element, while 7 is no object and
    // arrives as it is.
    EXPECT_EQ(visitor.events, (std::vector<std::string>{"begins outer.items", R"(outer.items[0] {"k":1})",
                                                        "outer.items[1] 7"}));

    // A visitor that wants no more leaves the rest of the list unbuilt and uncounted.
    ShapedVisitor stopping;
    stopping.stopAfter = 1;
    // Five elements would exceed the bound of 3, but counting ends with the visitor's interest, so
    // nothing is thrown.
    JSONCoding::decodeDocument(R"({"outer": {"items": [1, 2, 3, 4, 5]}})", shape, &stopping);
    EXPECT_EQ(stopping.events, (std::vector<std::string>{"begins outer.items", "outer.items[0] 1"}));
    EXPECT_EQ(test::caughtSentence([&] {
                  ShapedVisitor counting;
                  JSONCoding::decodeDocument(R"({"outer": {"items": [1, 2, 3, 4]}})", shape, &counting);
              }),
              "Der Eintrag „outer.items“ ist größer, als sein Format erlaubt.");
}

TEST(JSONShape, ADecodingFailureNamesTheMemberAtFault) {
    // Both objects serve every row, so what an earlier row decoded must not satisfy a later one:
    // the last row has no holders at all and still has to fail.
    JSONRecords<ShapedHolder> holders;
    JSONRecordLists lists;
    lists.add("holders", holders);
    const JSONShape shape =
        JSONShape::object({{"holders", JSONShape::streamed(JSONShape::kUnbounded, JSONShape::value())}});
    struct Row {
        const char* text;
        const char* failure;
    };
    const std::vector<Row> rows{
        {R"({"holders": [{"pairs": [{"a": 1, "b": "x"}, {"a": 2}]}]})", "holders[0].pairs[1].b"},
        {R"({"holders": [{"pairs": []}, {"pairs": [{"a": 1.5, "b": ""}]}]})", "holders[1].pairs[0].a"},
        {R"({"holders": [{}]})", "holders[0].pairs"},
        {R"({"holders": 4})", "holders"},
        {R"({})", "holders"},
    };
    for (const Row& row : rows) {
        try {
            // Decoding and required stand in the same try, so a row passes whichever of the two
            // raises the error.
            const json document = JSONCoding::decodeDocument(row.text, shape, &lists);
            holders.required(document, "holders");
            ADD_FAILURE() << row.text << " was read";
        } catch (const JSONDocumentError& error) {
            EXPECT_EQ(error.errorCase(), JSONDocumentError::Case::invalidMember) << row.text;
            EXPECT_EQ(error.member(), row.failure) << row.text;
        }
    }
    JSONDocumentError named = JSONDocumentError::invalidMember("sources[3].id");
    // The whole path is attached, but the sentence shows only its last component.
    named.attachFile("/Projects/Live/project.json");
    EXPECT_EQ(named.description(), "„project.json“ ist beschädigt: Der Eintrag „sources[3].id“ fehlt oder "
                                   "hat nicht das richtige Format.");
}

} // namespace
} // namespace tessaro
