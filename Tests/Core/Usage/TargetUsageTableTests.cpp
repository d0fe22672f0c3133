/*
 * Fills a table keyed by slot address with a different number for each address, then reads the
 * numbers back by lookup and by visiting the entries. Addresses inside the regular bank ranges and
 * just outside them go into the same table, so a clash between the two would show up as a wrong
 * value or size.
 */
#include "Tests/Support/PCGFixture.h"
#include "Usage/TargetUsageTable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tessaro {
namespace {

using test::cmb;
using test::prg;

TargetUsageAddress wave(std::int64_t bank, std::int64_t index) {
    return TargetUsageAddress::secondary({PCGSecondaryKind::waveSequence, bank, index});
}

TargetUsageAddress kit(std::int64_t bank, std::int64_t index) {
    return TargetUsageAddress::secondary({PCGSecondaryKind::drumKit, bank, index});
}

// The places at the edges of the array and just past them, where a wrong position would let two slots
// share a value or lose one.
std::vector<TargetUsageAddress> edgeAddresses() {
    // Each kind has its last regular place next to ones just beyond. If a position were simply
    // bank * 128 + index, program 0:128 would land on 1:0. For wave sequences and drum kits, bank
    // 0 reaches further than later banks: 149 against 31, and 39 against 15.
    return {TargetUsageAddress::primary(prg(0, 0)),
            TargetUsageAddress::primary(prg(31, 127)),
            TargetUsageAddress::primary(cmb(0, 0)),
            TargetUsageAddress::primary(cmb(31, 127)),
            TargetUsageAddress::primary(prg(32, 0)),
            TargetUsageAddress::primary(prg(0, 128)),
            TargetUsageAddress::primary(prg(-1, 5)),
            TargetUsageAddress::primary(cmb(5, -1)),
            wave(0, 0),
            wave(0, 149),
            wave(1, 0),
            wave(14, 31),
            wave(1, 32),
            wave(15, 0),
            kit(0, 0),
            kit(0, 39),
            kit(1, 0),
            kit(14, 15),
            kit(1, 16),
            kit(-1, 0)};
}

TEST(TargetUsageTable, EverySlotKeepsItsOwnValueAndComesBackUnderItsOwnAddress) {
    const std::vector<TargetUsageAddress> addresses = edgeAddresses();
    TargetUsageTable<std::size_t> table; // each address's position in the list, + 1
    EXPECT_FALSE(table.contains(addresses.front()));
    EXPECT_THROW((void)table.at(addresses.front()), std::out_of_range);
    for (std::size_t position = 0; position < addresses.size(); ++position) {
        // Adding instead of assigning exposes shared entries: if the first and fifth address met,
        // the entry would hold 1 + 5 = 6. Counting from 1 keeps the first value distinct from an
        // empty one.
        table[addresses[position]] += position + 1; // starts from an empty value
    }
    EXPECT_EQ(table.size(), addresses.size());
    for (std::size_t position = 0; position < addresses.size(); ++position) {
        ASSERT_TRUE(table.contains(addresses[position])) << position;
        EXPECT_EQ(table.at(addresses[position]), position + 1);
    }
    std::vector<TargetUsageAddress> visited;
    table.forEach([&](const TargetUsageAddress& address, std::size_t& value) {
        visited.push_back(address);
        // Comparing pointers shows that the visitor gets the stored value itself, and that the
        // address passed along leads back to it.
        EXPECT_EQ(&value, table.find(address)) << address.label();
    });
    EXPECT_EQ(visited.size(), addresses.size());
    for (const TargetUsageAddress& address : addresses) {
        // Together with the equal sizes above, one hit per address means nothing was visited twice
        // or added.
        EXPECT_EQ(std::count(visited.begin(), visited.end(), address), 1) << address.label();
    }
    // Both addresses lie within the regular ranges but were not written, so having room for a slot
    // must not count as containing it.
    EXPECT_FALSE(table.contains(TargetUsageAddress::primary(prg(1, 1))));
    EXPECT_FALSE(table.contains(wave(2, 2)));
}

} // namespace
} // namespace tessaro
