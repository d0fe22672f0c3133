/*
 * Draws a draft slot from a PCG file on disk and compares it with the bytes the fixture wrote,
 * then changes the file behind the reader's back. Each test follows the same path: the fixture
 * writes a file, a summary is read from it, and the summary goes back to the reader together with
 * the path. The summary thus acts as a claim about the file, and the refusal tests break that
 * claim through the file or through the summary itself.
 */
#include "Document/PCGDraftSlotReader.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

using test::PCGFixture;

// Yields nullopt when the call returns normally, so comparing the result with a case fails for a
// missing refusal as well as for a wrong one. Exceptions of other types pass through and fail the
// test.
std::optional<PCGSetListError::Case> refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PCGSetListError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// The reader's list is flat with 128 slots per set list, so set list 3, slot 7 is entry 3 * 128 +
// 7 = 391. A shorter list makes at() throw instead of reading past the end.
PCGSlotSummary summaryOf(const std::filesystem::path& pcg, int setlist, int slot) {
    return PCGSetListReader::read(pcg).at(static_cast<std::size_t>(setlist * 128 + slot));
}

TEST(DraftSlotReader, CarriesTheSlotRecordOfTheFileUnderANewID) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotName(3, 7, "Grand Piano").setSlotComment(3, 7, "Intro");
    const auto pcg = fixture.write(folder.path());
    const UUID source = UUID::random();
    const PCGSlotSummary summary = summaryOf(pcg, 3, 7);

    const DraftSlot first = PCGSetListReader::draftSlot(summary, source, pcg);
    const DraftSlot second = PCGSetListReader::draftSlot(summary, source, pcg);

    const auto record = fixture.slotRecord(3, 7);
    EXPECT_EQ(first.rawSlot, Bytes(record.begin(), record.end()));
    EXPECT_EQ(first.name, "Grand Piano");
    EXPECT_EQ(first.sourceID, source);
    EXPECT_EQ(first.sourceSetlist, 3);
    EXPECT_EQ(first.sourceSlot, 7);
    EXPECT_FALSE(first.directObject);
    EXPECT_FALSE(first.targetPosition);
    // Two drafts of one slot must stay distinguishable although their bytes are equal.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.rawSlot, second.rawSlot);
}

TEST(DraftSlotReader, RefusesASummaryTheFileNoLongerMatches) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotName(0, 1, "Old");
    const auto pcg = fixture.write(folder.path());
    const PCGSlotSummary summary = summaryOf(pcg, 0, 1);
    // The summary still says "Old" while the file says "New". The path from the first write is
    // used again below, so the second write has to land on the same file.
    fixture.setSlotName(0, 1, "New").write(folder.path());

    PCGSlotSummary beyondTheBank = summary;
    // Set lists count from 0 to 127, which makes 128 the first value out of range.
    beyondTheBank.setlist = 128;
    PCGSlotSummary negative = summary;
    negative.slot = -1;

    for (const PCGSlotSummary& stale : {summary, beyondTheBank, negative}) {
        EXPECT_EQ(refusalOf([&] { PCGSetListReader::draftSlot(stale, UUID::random(), pcg); }),
                  PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(DraftSlotReader, ASelectionIsTakenFromOneReadAndRefusedWhenOneSlotChanged) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSlotName(0, 1, "One").setSlotName(2, 5, "Two");
    const auto pcg = fixture.write(folder.path());
    // Chosen against file order, so the checks below show that drafts follow the selection and not
    // the file.
    const std::vector<PCGSlotSummary> chosen = {summaryOf(pcg, 2, 5), summaryOf(pcg, 0, 1)};

    std::vector<std::pair<std::size_t, std::size_t>> told;
    const std::vector<DraftSlot> drafts = PCGSetListReader::draftSlots(
        chosen, UUID::random(), pcg,
        [&told](std::size_t made, std::size_t total) { told.emplace_back(made, total); });
    ASSERT_EQ(drafts.size(), 2U);
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(drafts[0].name, "Two");
    EXPECT_EQ(drafts[1].name, "One");
    EXPECT_EQ(drafts[1].rawSlot, PCGSetListReader::draftSlot(chosen[1], UUID::random(), pcg).rawSlot);

    // The first chosen slot, "Two", is still intact; one stale entry refuses the entire selection.
    fixture.setSlotName(0, 1, "Changed").write(folder.path());
    EXPECT_EQ(refusalOf([&] { PCGSetListReader::draftSlots(chosen, UUID::random(), pcg); }),
              PCGSetListError::Case::unsupportedLayout);
}

TEST(DraftSlotReader, FileThatFailsValidationIsRefusedByTheReader) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    const auto pcg = fixture.write(folder.path());
    const PCGSlotSummary summary = summaryOf(pcg, 0, 0);
    // Slot 0/0 keeps its content here, so the refusal comes from the damaged checksum and not from
    // a changed slot.
    fixture.corruptChecksum("SBK1").write(folder.path());

    EXPECT_EQ(refusalOf([&] { PCGSetListReader::draftSlot(summary, UUID::random(), pcg); }),
              PCGSetListError::Case::unsupportedLayout);
}

} // namespace
} // namespace tessaro
