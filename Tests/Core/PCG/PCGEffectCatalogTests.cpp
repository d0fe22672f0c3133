/*
 * Checks the effect type names, the cutting of one slot's 65-byte block out of a raw record, and
 * the template list that a snapshot derives from a file. The template tests begin with a fixture
 * whose slots are filled with 0xFF, set a few type bytes, write the file to a temporary folder and
 * ask a snapshot of it for effectTemplates(). Records have to be edited before the fixture is
 * written, since the snapshot works from the written file. The last two tests look at how the list
 * is kept between calls, under cancellation and with two threads.
 */
#include "PCG/PCGEffectCatalog.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/Cancellation.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>
#include <stop_token>
#include <thread>

namespace tessaro {
namespace {

using test::PCGFixture;
using test::TemporaryDirectory;

constexpr std::uint8_t kNoEffect = 0xFF; // above 197: names no effect type

// Record offset of an effect slot's type byte, written down apart from the catalog's table: insert effects
// 74 bytes apart from 88, then the master and total effects.
std::size_t typeOffset(int slot) {
    // Slot 11 lies at 88 + 74 * 11 = 902 and slot 12 at 976 still fits that stride, but the gaps
    // after it are 68, 72 and 68 bytes, so the last four offsets are listed.
    constexpr std::array<std::size_t, 4> kLaterSlots{976, 1044, 1116, 1184};
    // The slot must be 0 to 15; a negative one would turn into a huge offset in the cast.
    return slot < 12 ? 88 + 74 * static_cast<std::size_t>(slot)
                     : kLaterSlots[static_cast<std::size_t>(slot - 12)];
}

void setType(std::span<std::uint8_t> record, int slot, std::uint8_t type) {
    // The span refers to the fixture's own bytes, so the write changes the file that the fixture
    // produces later.
    record[typeOffset(slot)] = type;
}

TEST(PCGEffectCatalog, NamesEveryTypeFromZeroTo197AndNoOther) {
    EXPECT_EQ(PCGEffectCatalog::name(0), "No Effect");
    EXPECT_EQ(PCGEffectCatalog::name(100), "O-verb");
    EXPECT_EQ(PCGEffectCatalog::name(141), "P4EQ // P4EQ");
    EXPECT_EQ(PCGEffectCatalog::name(197), "Rotary Speaker Pro CX Custom");
    for (int type = 0; type <= 197; ++type) {
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(PCGEffectCatalog::name(type).has_value()) << type;
        EXPECT_FALSE(PCGEffectCatalog::name(type)->empty()) << type;
    }
    // The smallest 64-bit number has 32 zero low bits: cut down to an int it would become type 0
    // and wrongly find a name.
    for (const std::int64_t type :
         {std::int64_t{198}, std::int64_t{255}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_FALSE(PCGEffectCatalog::name(type).has_value()) << type;
    }
}

TEST(PCGEffectCatalog, EffectBlocksComeOnlyFromKnownSlotsOfWholeRecords) {
    for (const std::size_t recordBytes : {4960u, 7810u}) {
        for (int slot = 0; slot < 16; ++slot) {
            // A fresh record for each slot, so that markers left by an earlier slot cannot satisfy
            // the checks.
            Bytes record(recordBytes, 0);
            record[typeOffset(slot)] = 40;
            // The 64 bytes before the type byte follow it in the block. For slot 0 the type is at
            // 88, so the markers at 24 and 87 must come out as block[1] and block[64].
            record[typeOffset(slot) - 64] = 1;
            record[typeOffset(slot) - 1] = 2;
            const Bytes block = SoundParameterCatalog::effectBlock(slot, record);
            ASSERT_EQ(block.size(), 65u);
            EXPECT_EQ(block[0], 40) << slot;
            EXPECT_EQ(block[1], 1) << slot;
            EXPECT_EQ(block[64], 2) << slot;
        }
    }

    // One step outside each limit: slots -1 and 16, a record one byte short of 4960, one a byte
    // longer than 7810, and an empty one.
    const std::vector<std::pair<int, std::size_t>> refused{
        {-1, 4960}, {16, 4960}, {0, 4959}, {0, 7811}, {0, 0}};
    for (const auto& [slot, recordBytes] : refused) {
        EXPECT_THROW(SoundParameterCatalog::effectBlock(slot, Bytes(recordBytes, 0)), SoundEditError)
            << slot << " " << recordBytes;
    }
}

// One program bank (17) and one combi bank (7) whose effect slots all hold no effect type, so that each
// test sees only the types it sets.
PCGFixture withoutEffects() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addCombiBank(7);
    for (int index = 0; index < 128; ++index) {
        for (int slot = 0; slot < 16; ++slot) {
            // Zero would not do as the filler: type 0 counts as a type and would give templates of
            // its own.
            setType(fixture.programRecord(17, index), slot, kNoEffect);
            setType(fixture.combiRecord(7, index), slot, kNoEffect);
        }
    }
    return fixture;
}

struct ExpectedTemplate {
    // Role and type number joined by a slash. Slots 0 to 11 have role 0, slots 12 and 13 role 1,
    // slots 14 and 15 role 2.
    std::string id;
    PCGObjectAddress address;
    int slot;
};

TEST(PCGEffectTemplates, TheFirstObjectInCatalogOrderAndItsLowestSlotGiveEachRoleAndType) {
    PCGFixture fixture = withoutEffects();
    const PCGObjectAddress lead{PCGObjectKind::program, 17, 1};
    setType(fixture.programRecord(17, 1), 5, 40);
    setType(fixture.programRecord(17, 1), 7, 40);
    setType(fixture.programRecord(17, 2), 3, 40); // lower slot, later program
    setType(fixture.combiRecord(7, 4), 2, 101);
    setType(fixture.combiRecord(7, 4), 12, 101); // same type, master role
    setType(fixture.combiRecord(7, 5), 14, 60);
    setType(fixture.programRecord(17, 0), 15, 60); // combis come first
    setType(fixture.programRecord(17, 0), 13, 0);  // "No Effect" is a type too
    // One above the last named type, so it must give no template, while 197 in the next slot must.
    setType(fixture.programRecord(17, 3), 0, 198);
    setType(fixture.programRecord(17, 3), 1, 197);
    fixture.setProgramName(17, 1, "Lead");
    auto record = fixture.programRecord(17, 1);
    const std::size_t parameters = typeOffset(5) - 64;
    // Slot 5 has its type at 458, so this fills 394 to 457 with the values 138 to 201. They are
    // all different, which makes a shifted or reordered block visible.
    for (std::size_t offset = parameters; offset < typeOffset(5); ++offset) {
        record[offset] = static_cast<std::uint8_t>(offset);
    }
    TemporaryDirectory folder;
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()),
                                         PCGInspectionSnapshot::SlotSummaries::omit);

    const std::vector<SoundEffectTemplate> templates = snapshot.effectTemplates();
    // Sorted by role and then by type as a number: compared as text, "0/101" would come before
    // "0/40".
    const std::vector<ExpectedTemplate> expected{
        {"0/40", lead, 5},
        {"0/101", {PCGObjectKind::combi, 7, 4}, 2},
        {"0/197", {PCGObjectKind::program, 17, 3}, 1},
        {"1/0", {PCGObjectKind::program, 17, 0}, 13},
        {"1/101", {PCGObjectKind::combi, 7, 4}, 12},
        {"2/60", {PCGObjectKind::combi, 7, 5}, 14},
    };
    ASSERT_EQ(templates.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(templates[index].id(), expected[index].id) << index;
        EXPECT_EQ(templates[index].address, expected[index].address) << index;
        EXPECT_EQ(templates[index].slot, expected[index].slot) << index;
    }

    const SoundEffectTemplate& first = templates.front();
    EXPECT_EQ(first.soundName, "Lead");
    EXPECT_EQ(first.type, 40);
    EXPECT_EQ(first.role(), 0);
    Bytes block{40};
    // The record stores the parameters before the type byte, the block puts the type first.
    block.insert(block.end(), record.begin() + parameters, record.begin() + typeOffset(5));
    EXPECT_EQ(first.block, block);
}

TEST(PCGEffectTemplates, AreBuiltOnceAndACancelledBuildKeepsNothing) {
    PCGFixture fixture = withoutEffects();
    setType(fixture.combiRecord(7, 9), 0, 77);
    TemporaryDirectory folder;
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()),
                                         PCGInspectionSnapshot::SlotSummaries::omit);
    std::stop_source cancelled;
    // Stopped before the first call, so the build is refused from the start and must leave no
    // empty or partial list behind.
    cancelled.request_stop();

    {
        const CancellationScope scope(cancelled.get_token());
        EXPECT_THROW(snapshot.effectTemplates(), Cancelled);
    }
    // The cancelled scope has ended with its block, so this call can build the list.
    const std::vector<SoundEffectTemplate> built = snapshot.effectTemplates();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front().id(), "0/77");
    {
        // A cancelled operation still gets the list: the memo answers without reading a record.
        const CancellationScope scope(cancelled.get_token());
        EXPECT_EQ(snapshot.effectTemplates(), built);
    }
}

TEST(PCGEffectTemplates, ConcurrentCallersReceiveTheSameList) {
    PCGFixture fixture = withoutEffects();
    setType(fixture.programRecord(17, 0), 12, 3);
    TemporaryDirectory folder;
    const PCGInspectionSnapshot snapshot(fixture.write(folder.path()),
                                         PCGInspectionSnapshot::SlotSummaries::omit);

    // Each thread writes a vector of its own, and both are read after the joins, so the snapshot
    // is the one object the threads use at the same time.
    std::vector<SoundEffectTemplate> first;
    std::vector<SoundEffectTemplate> second;
    std::thread one([&] { first = snapshot.effectTemplates(); });
    std::thread two([&] { second = snapshot.effectTemplates(); });
    one.join();
    two.join();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace tessaro
