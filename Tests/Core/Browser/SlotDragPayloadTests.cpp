#include "Browser/SlotDragPayload.h"
#include "Browser/SlotDragPayloadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaro {
namespace {

using SlotDragPayloadCase = SlotDragPayloadError::Case;
using Source = SlotDragPayload::Source;
using Positions = SlotDragPayload::ProjectPositions;
using Drafts = SlotDragPayload::Project;

const std::string U = "0F1E2D3C-4B5A-4697-8877-665544332211";
const std::string P = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const std::string S = "11111111-2222-4333-8444-555555555555";
const std::string A = "99999999-8888-4777-8666-555555555555";
const std::string B = "12345678-9ABC-4DEF-8123-456789ABCDEF";
UUID id(const std::string& text) {
    return *UUID::fromString(text);
}
std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}
std::string sources(const std::string& items, const std::string& setlist = "3") {
    return "kronos-sources:" + U + ":" + setlist + ":" + items;
}
std::string grid(const std::string& items) {
    return "kronos-draft-grid:" + P + ":" + S + ":" + items;
}
std::string drafts(const std::string& items) {
    return "kronos-drafts:" + P + ":" + S + ":" + items;
}
std::string manyItems(int count) {
    std::string items;
    for (int n = 0; n < count; ++n) {
        items += (n == 0 ? "" : ",") + std::to_string(n % 128);
    }
    return items;
}

TEST(SlotDragPayload, ReadsTheThreeForms) {
    const std::vector<std::pair<std::string, SlotDragPayload>> cases{
        {sources("7,2"), {Source{id(U), 3, {2, 7}}}},
        {sources("+5,007"), {Source{id(U), 3, {5, 7}}}},
        {sources("0", "-0"), {Source{id(U), 0, {0}}}},
        {"kronos-sources:" + lower(U) + ":127:127", {Source{id(U), 127, {127}}}},
        {grid("0=" + A + ",3=-"), {Positions{id(P), id(S), {0, 3}, {id(A), std::nullopt}}}},
        {"kronos-draft-grid:" + lower(P) + ":" + lower(S) + ":5=" + lower(A),
         {Positions{id(P), id(S), {5}, {id(A)}}}},
        {drafts(B + "," + A), {Drafts{id(P), id(S), {id(B), id(A)}}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SlotDragPayload::parse(text), expected);
        EXPECT_EQ(SlotDragPayload::fromText(text), expected);
    }
    EXPECT_EQ(std::get<Source>(SlotDragPayload::parse(sources(manyItems(128))).value).slots.size(), 128u);
}

TEST(SlotDragPayload, RefusesEachBrokenRuleWithItsCase) {
    const std::string longest = grid(std::string(6000 - grid("1=-").size(), '0') + "1=-");
    ASSERT_EQ(longest.size(), 6000u);
    EXPECT_NO_THROW(SlotDragPayload::parse(longest));

    const std::vector<std::tuple<const char*, std::string, SlotDragPayloadCase>> cases{
        {"6,001 bytes", longest + "0", SlotDragPayloadCase::tooLong},
        {"6,001 bytes without any separator", std::string(6001, 'x'), SlotDragPayloadCase::tooLong},
        {"a trailing colon", sources("2,7:"), SlotDragPayloadCase::wrongFieldCount},
        {"a missing field", "kronos-sources:" + U + ":2,7", SlotDragPayloadCase::wrongFieldCount},
        {"a path", "/Users/me/Live.PCG", SlotDragPayloadCase::wrongFieldCount},
        {"a file URL", "file:///Users/me/Live.PCG", SlotDragPayloadCase::wrongFieldCount},
        {"a URL with four fields", "https://user:secret@host:8080/a", SlotDragPayloadCase::invalidIdentifier},
        {"an empty identifier", "kronos-sources::3:5", SlotDragPayloadCase::invalidIdentifier},
        {"an identifier in braces", "kronos-drafts:{" + P.substr(1, 34) + "}:" + S + ":" + A,
         SlotDragPayloadCase::invalidIdentifier},
        {"129 items", sources(manyItems(129)), SlotDragPayloadCase::wrongItemCount},
        {"the kind in another letter case", "KRONOS-sources:" + U + ":3:5", SlotDragPayloadCase::unknownKind},
        {"an unknown kind", "kronos-library:" + U + ":3:5", SlotDragPayloadCase::unknownKind},
        {"set list 128", sources("5", "128"), SlotDragPayloadCase::invalidSetlist},
        {"an empty set list", sources("5", ""), SlotDragPayloadCase::invalidSetlist},
        {"a trailing comma", sources("2,7,"), SlotDragPayloadCase::invalidSlotNumber},
        {"a blank", sources("2, 7"), SlotDragPayloadCase::invalidSlotNumber},
        {"a line break", sources("5\n"), SlotDragPayloadCase::invalidSlotNumber},
        {"two signs", sources("+-5"), SlotDragPayloadCase::invalidSlotNumber},
        {"a number beyond 64 bits", sources("99999999999999999999"), SlotDragPayloadCase::invalidSlotNumber},
        {"slot 128", sources("128"), SlotDragPayloadCase::slotOutOfRange},
        {"the lowest 64-bit number", sources("-9223372036854775808"), SlotDragPayloadCase::slotOutOfRange},
        {"5 twice", sources("5,05"), SlotDragPayloadCase::repeatedItem},
        {"a set-list id that is no UUID", "kronos-drafts:" + P + ":3:" + A,
         SlotDragPayloadCase::invalidSetlistID},
        {"a grid item without \"=\"", grid("4"), SlotDragPayloadCase::invalidGridItem},
        {"a grid item with two \"=\"", grid("4=-=-"), SlotDragPayloadCase::invalidGridItem},
        {"an empty position", grid("=-"), SlotDragPayloadCase::invalidPosition},
        {"position 128", grid("128=-"), SlotDragPayloadCase::invalidPosition},
        {"\"4=\"", grid("4="), SlotDragPayloadCase::invalidExpectedSlot},
        {"a slot id that is no UUID", grid("4=abc"), SlotDragPayloadCase::invalidExpectedSlot},
        {"descending positions", grid("5=-,3=-"), SlotDragPayloadCase::descendingPositions},
        {"a repeated position", grid("3=-,3=" + A), SlotDragPayloadCase::repeatedItem},
        {"a draft id that is no UUID", drafts(A + ",x"), SlotDragPayloadCase::invalidSlotID},
        {"a repeated draft id", drafts(A + "," + lower(A)), SlotDragPayloadCase::repeatedItem},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        test::expectErrorCase<SlotDragPayloadError>([&, &text = text] { SlotDragPayload::parse(text); },
                                                    expected);
        EXPECT_FALSE(SlotDragPayload::fromText(text).has_value());
    }
}

TEST(SlotDragPayload, WrittenTextsReadBack) {
    const Source source{id(U), 12, {9, 0, 127}};
    EXPECT_EQ(SlotDragPayload::text(source), "kronos-sources:" + U + ":12:0,9,127");
    EXPECT_EQ(SlotDragPayload::parse(SlotDragPayload::text(source)),
              (SlotDragPayload{Source{id(U), 12, {0, 9, 127}}}));

    const Positions tiles{id(P), id(S), {7, 2}, {std::nullopt, id(A)}};
    EXPECT_EQ(SlotDragPayload::text(tiles), "kronos-draft-grid:" + P + ":" + S + ":2=" + A + ",7=-");
    EXPECT_EQ(SlotDragPayload::parse(SlotDragPayload::text(tiles)),
              (SlotDragPayload{Positions{id(P), id(S), {2, 7}, {id(A), std::nullopt}}}));
}

// A project with set lists "Origin" (tiles at positions 0–2, then 10) and "Full" (128 slots).
struct DropFixture {
    KronosProject project = test::ProjectFixture::withSetlists({"Origin", "Full", "Empty"});
    std::unordered_set<std::int64_t> shown{0, 1, 2, 3, 4, 5};

    DropFixture() {
        project.id = id(P);
        project.draftSetlists[0].id = id(S);
        project.draftSetlists[0].slots = test::ProjectFixture::numberedSlots(project, "O", 3);
        DraftSlot far = test::ProjectFixture::numberedSlots(project, "X", 1, 10)[0];
        far.targetPosition = 10;
        project.draftSetlists[0].slots.push_back(far);
        project.draftSetlists[1].slots = test::ProjectFixture::numberedSlots(project, "F", 128);
    }

    const UUID& origin() const { return project.draftSetlists[0].id; }
    const UUID& full() const { return project.draftSetlists[1].id; }
    const UUID& empty() const { return project.draftSetlists[2].id; }
    UUID slotAt(std::size_t index) const { return project.draftSetlists[0].slots[index].id; }
    const UUID& sourceVersion() const { return project.sources[0].id; }

    bool drop(const SlotDragPayload& payload, const UUID& target, std::int64_t gap,
              SlotDropOptions options) const {
        return payload.canDrop(project, target, gap, sourceVersion(), 4, shown, options);
    }
};

constexpr SlotDropOptions kFixed{true, false, false};
constexpr SlotDropOptions kLoose{false, false, false};
constexpr SlotDropOptions kReplacing{true, true, true};

TEST(SlotDragPayload, GapsOutsideTheSetListNeverDrop) {
    const DropFixture fixture;
    const std::vector<SlotDragPayload> payloads{
        {Source{fixture.sourceVersion(), 4, {1}}},
        {Drafts{fixture.project.id, fixture.origin(), {fixture.slotAt(0)}}},
        {Positions{fixture.project.id, fixture.origin(), {0}, {fixture.slotAt(0)}}},
    };
    for (const SlotDragPayload& payload : payloads) {
        for (const std::int64_t gap : {-1, 129}) {
            for (const SlotDropOptions& options : {kFixed, kLoose, kReplacing}) {
                EXPECT_FALSE(fixture.drop(payload, fixture.empty(), gap, options)) << gap;
            }
        }
        EXPECT_FALSE(payload.canDrop(fixture.project, UUID::random(), 5, fixture.sourceVersion(), 4,
                                     fixture.shown, kReplacing))
            << "no such target";
    }
    EXPECT_TRUE(fixture.drop(payloads[0], fixture.empty(), 128, kLoose));
    EXPECT_FALSE(fixture.drop(payloads[0], fixture.empty(), 128, kFixed));
}

TEST(SlotDragPayload, GridTilesDropOntoThemselvesOrReplacing) {
    DropFixture fixture;
    const SlotDragPayload tiles{Positions{fixture.project.id,
                                          fixture.origin(),
                                          {1, 2, 3},
                                          {fixture.slotAt(1), fixture.slotAt(2), std::nullopt}}};
    EXPECT_TRUE(fixture.drop(tiles, fixture.origin(), 2, kFixed)) << "onto positions the dragged tiles hold";
    EXPECT_TRUE(fixture.drop(tiles, fixture.origin(), 3, kFixed)) << "onto free positions";
    EXPECT_FALSE(fixture.drop(tiles, fixture.origin(), 0, kFixed)) << "onto another tile at position 0";
    EXPECT_FALSE(fixture.drop(tiles, fixture.origin(), 9, kFixed)) << "onto another tile at position 10";
    EXPECT_TRUE(fixture.drop(tiles, fixture.origin(), 9, {true, false, true}));
    EXPECT_FALSE(fixture.drop(tiles, fixture.full(), 0, kFixed)) << "moving tiles free nothing elsewhere";
    EXPECT_FALSE(fixture.drop(tiles, fixture.empty(), 126, kFixed)) << "beyond position 127";
    EXPECT_FALSE(fixture.drop(tiles, fixture.empty(), 0, kLoose)) << "tiles only land on fixed positions";

    const SlotDragPayload foreign{Positions{UUID::random(), fixture.origin(), {1}, {fixture.slotAt(1)}}};
    EXPECT_FALSE(fixture.drop(foreign, fixture.empty(), 0, kReplacing)) << "another project";

    // A tile replaced, cleared or filled after the drag started.
    const std::vector<std::pair<const char*, std::function<void(KronosProject&)>>> changes{
        {"replaced", [](KronosProject& p) { p.draftSetlists[0].slots[1].id = UUID::random(); }},
        {"cleared",
         [](KronosProject& p) { p.draftSetlists[0].slots.erase(p.draftSetlists[0].slots.begin() + 2); }},
        {"filled",
         [](KronosProject& p) {
             DraftSlot filler = p.draftSetlists[0].slots[0];
             filler.id = UUID::random();
             filler.targetPosition = 3;
             p.draftSetlists[0].slots.push_back(filler);
         }},
    };
    for (const auto& [name, change] : changes) {
        DropFixture changed;
        const SlotDragPayload dragged{Positions{changed.project.id,
                                                changed.origin(),
                                                {1, 2, 3},
                                                {changed.slotAt(1), changed.slotAt(2), std::nullopt}}};
        ASSERT_TRUE(changed.drop(dragged, changed.empty(), 0, kReplacing)) << name;
        change(changed.project);
        EXPECT_FALSE(changed.drop(dragged, changed.empty(), 0, kReplacing)) << name;
    }
}

TEST(SlotDragPayload, DraftSlotsNeedRoomOnlyWhereTheyAreNew) {
    const DropFixture fixture;
    const SlotDragPayload withinFull{
        Drafts{fixture.project.id, fixture.full(), {fixture.project.draftSetlists[1].slots[0].id}}};
    EXPECT_TRUE(fixture.drop(withinFull, fixture.full(), 0, kLoose)) << "moved within its full set list";
    const SlotDragPayload intoFull{Drafts{fixture.project.id, fixture.origin(), {fixture.slotAt(0)}}};
    EXPECT_FALSE(fixture.drop(intoFull, fixture.full(), 0, kLoose));
    EXPECT_TRUE(fixture.drop(intoFull, fixture.empty(), 0, kLoose));
    EXPECT_TRUE(fixture.drop(intoFull, fixture.origin(), 0, kFixed)) << "onto its own position";
    EXPECT_FALSE(fixture.drop(intoFull, fixture.origin(), 1, kFixed)) << "onto another slot";
    EXPECT_TRUE(fixture.drop(intoFull, fixture.full(), 5, kReplacing)) << "replacing within the positions";

    const SlotDragPayload unknown{Drafts{fixture.project.id, fixture.origin(), {UUID::random()}}};
    EXPECT_FALSE(fixture.drop(unknown, fixture.empty(), 0, kLoose)) << "a slot no longer in its set list";
    const SlotDragPayload foreign{Drafts{UUID::random(), fixture.origin(), {fixture.slotAt(0)}}};
    EXPECT_FALSE(fixture.drop(foreign, fixture.empty(), 0, kLoose)) << "another project";
}

TEST(SlotDragPayload, SourceSlotsComeFromWhatTheWindowShows) {
    const DropFixture fixture;
    const SlotDragPayload shown{Source{fixture.sourceVersion(), 4, {1, 2}}};
    EXPECT_TRUE(fixture.drop(shown, fixture.empty(), 0, kFixed));
    EXPECT_TRUE(fixture.drop(shown, fixture.origin(), 3, kFixed));
    EXPECT_FALSE(fixture.drop(shown, fixture.origin(), 2, kFixed)) << "onto an occupied position";
    EXPECT_TRUE(fixture.drop(shown, fixture.origin(), 2, {true, true, false}));
    EXPECT_FALSE(fixture.drop(shown, fixture.origin(), 2, {true, false, true})) << "only draft drags replace";
    EXPECT_FALSE(fixture.drop(shown, fixture.full(), 0, kLoose)) << "no room";
    EXPECT_TRUE(fixture.drop(shown, fixture.full(), 0, {true, true, false})) << "replacing needs no room";

    EXPECT_FALSE(
        shown.canDrop(fixture.project, fixture.empty(), 0, fixture.sourceVersion(), 5, fixture.shown, kFixed))
        << "another set list is shown now";
    EXPECT_FALSE(shown.canDrop(fixture.project, fixture.empty(), 0, UUID::random(), 4, fixture.shown, kFixed))
        << "another source version is open now";
    EXPECT_FALSE(shown.canDrop(fixture.project, fixture.empty(), 0, std::nullopt, 4, fixture.shown, kFixed));
    EXPECT_FALSE(fixture.drop({Source{fixture.sourceVersion(), 4, {1, 9}}}, fixture.empty(), 0, kFixed))
        << "a slot the shown set list does not hold";
}

} // namespace
} // namespace tessaro
