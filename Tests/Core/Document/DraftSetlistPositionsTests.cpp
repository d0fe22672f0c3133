/*
 * Fixes how a draft setlist maps its slots to the positions 0 to 127. A slot without a target
 * position takes its index in the list; positionedSlots, slot and firstFreeRange all work from the
 * resulting positions, and pinPositions writes them into the slots so that later removals do not
 * shift them.
 */
#include "Document/ProjectRecords.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// An empty position leaves the slot to be placed by its index in the list.
DraftSlot slotAt(std::optional<std::int64_t> position, std::string name = "") {
    DraftSlot slot;
    slot.id = UUID::random();
    slot.name = std::move(name);
    slot.targetPosition = position;
    return slot;
}

DraftSetlist setlistOf(std::vector<DraftSlot> slots) {
    DraftSetlist setlist;
    setlist.id = UUID::random();
    setlist.name = "Set";
    setlist.slots = std::move(slots);
    return setlist;
}

// Reduces the slots to position and name, so that the order can be compared without the random
// IDs.
std::vector<std::pair<std::int64_t, std::string>> positions(const DraftSetlist& setlist) {
    std::vector<std::pair<std::int64_t, std::string>> result;
    for (const PositionedSlot& positioned : setlist.positionedSlots()) {
        result.emplace_back(positioned.position, positioned.slot.name);
    }
    return result;
}

// A is first in the list but asks for 3; B and C take their indices, 1 and 2, and so come before
// it.
TEST(DraftSetlistPositions, ImplicitPositionsFollowTheListAndExplicitOnesSortIn) {
    const DraftSetlist setlist = setlistOf({slotAt(3, "A"), slotAt({}, "B"), slotAt({}, "C")});

    EXPECT_EQ(positions(setlist),
              (std::vector<std::pair<std::int64_t, std::string>>{{1, "B"}, {2, "C"}, {3, "A"}}));
    EXPECT_FALSE(setlist.slot(0));
    EXPECT_EQ(setlist.slot(3)->name, "A");
    EXPECT_EQ(setlist.firstFreeRange(1, 0), 0);
    // Position 0 is free but 1 to 3 are taken, so the first run of two starts at 4.
    EXPECT_EQ(setlist.firstFreeRange(2, 0), 4);
}

TEST(DraftSetlistPositions, ClashingSlotsKeepListOrderAndTheFirstIsFound) {
    // A gets 0 from its index and B asks for 0 explicitly. Sorting must be stable for A to stay
    // first.
    const DraftSetlist setlist = setlistOf({slotAt({}, "A"), slotAt(0, "B")});

    EXPECT_EQ(positions(setlist), (std::vector<std::pair<std::int64_t, std::string>>{{0, "A"}, {0, "B"}}));
    EXPECT_EQ(setlist.slot(0)->name, "A");
}

TEST(DraftSetlistPositions, OutOfRangePositionIsListedLastAndBlocksNoRun) {
    const DraftSetlist setlist = setlistOf({slotAt(200, "Far"), slotAt(5, "Near")});

    EXPECT_EQ(positions(setlist),
              (std::vector<std::pair<std::int64_t, std::string>>{{5, "Near"}, {200, "Far"}}));
    EXPECT_EQ(setlist.slot(200)->name, "Far");
    // Positions 6 to 127 are exactly 122, so the run fits only if the slot at 200 counts for
    // nothing.
    EXPECT_EQ(setlist.firstFreeRange(122, 6), 6);
}

TEST(DraftSetlistPositions, PinningKeepsRemainingSlotsInPlaceWhenOneIsRemoved) {
    DraftSetlist pinned = setlistOf({slotAt({}, "A"), slotAt(5, "B"), slotAt({}, "C")});
    DraftSetlist unpinned = pinned;

    // Pinning fills in only the empty positions: A gets 0 and C gets 2, while B keeps its 5.
    pinned.pinPositions();
    EXPECT_EQ(pinned.slots[0].targetPosition, 0);
    EXPECT_EQ(pinned.slots[1].targetPosition, 5);
    EXPECT_EQ(pinned.slots[2].targetPosition, 2);

    pinned.slots.erase(pinned.slots.begin());
    unpinned.slots.erase(unpinned.slots.begin());
    // Without A, C has index 1. The pinned copy still finds it at 2, the unpinned one has moved it
    // to 1.
    EXPECT_EQ(pinned.slot(2)->name, "C");
    EXPECT_EQ(unpinned.slot(1)->name, "C");
}

TEST(DraftSetlistPositions, FirstFreeRangeCases) {
    const DraftSetlist empty = setlistOf({});
    std::vector<DraftSlot> tail;
    // Taking 100 to 127 leaves exactly 0 to 99 free, so a run of 100 fits and one of 101 does not.
    for (std::int64_t position = 100; position < 128; ++position) {
        tail.push_back(slotAt(position));
    }
    const DraftSetlist fullTail = setlistOf(tail);

    struct Case {
        // A reference, so the setlists must outlive the table; both are declared before it.
        const DraftSetlist& setlist;
        std::int64_t count;
        std::int64_t start;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {empty, 128, 0, 0},
        {empty, 1, 127, 127},
        {empty, 2, 127, std::nullopt}, // a run never extends past 127
        {empty, 0, 0, std::nullopt},
        {empty, 129, 0, std::nullopt},
        {empty, 1, -1, std::nullopt},
        {empty, 1, 128, std::nullopt},
        {fullTail, 1, 100, std::nullopt}, // no wrap to the free positions below the start
        {fullTail, 100, 0, 0},
        {fullTail, 101, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.setlist.firstFreeRange(c.count, c.start), c.expected)
            << "count " << c.count << " from " << c.start;
    }
    EXPECT_TRUE(empty.positionedSlots().empty());
    EXPECT_FALSE(empty.slot(0));
}

} // namespace
} // namespace tessaro
