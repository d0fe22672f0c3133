/*
 * Checks the small records that describe library changes: how an entry finds its identity in the
 * raw bytes of its slot, how the records look as JSON, and which source a redirect applies to.
 * slotRecord and entry build the input, which is then converted to JSON directly or sent through
 * the document text and back. Reading accepts unknown keys and a null optional but throws when a
 * required member is missing or null.
 */
#include "Document/LibraryRecords.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/JSONCoding.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;

// The first and last bytes show up at the two ends of the text form, so recordUUID(3) is written
// as A0000000-0000-0000-0000-000000000003.
UUID recordUUID(std::uint8_t last) {
    UUID::Value value{};
    value[0] = 0xA0;
    value[15] = last;
    return UUID(value);
}

// A 542-byte slot record naming the object through its control bytes 24–26.
Bytes slotRecord(std::uint8_t type, std::uint8_t bank, std::uint8_t index) {
    Bytes record(PCGSetListLayout::kSlotRecordBytes, 0);
    record[24] = type;
    record[25] = bank;
    record[26] = index;
    record[28] = 127;
    return record;
}

// The target, program 17:4, differs from every address in the identity rows, so a test cannot pass
// by reading the target in place of the record.
LibraryEntry entry(Bytes record) {
    LibraryEntry result;
    result.slot.id = recordUUID(1);
    result.slot.sourceID = recordUUID(2);
    result.slot.name = "Grand Piano";
    result.slot.rawSlot = std::move(record);
    result.target = {PCGObjectKind::program, 17, 4};
    return result;
}

TEST(LibraryRecords, EntryIdentityIsReadFromTheSlotRecord) {
    struct Row {
        const char* what;
        Bytes record;
        PCGObjectAddress expected;
    };
    // Bytes 24 to 26 are still valid in both of these records, so the result of -1 for bank and
    // index comes from the length alone.
    Bytes oneShort = slotRecord(1, 17, 5);
    oneShort.pop_back();
    Bytes oneLong = slotRecord(1, 17, 5);
    oneLong.push_back(0);
    // In the row with mixed bits, 0xFC has its two lowest bits clear and so reads as a combi, and
    // 0xE0 | 30 is 0xFE, whose five lowest bits give bank 30.
    const std::vector<Row> rows = {
        {"combi", slotRecord(0, 7, 12), {PCGObjectKind::combi, 7, 12}},
        {"program", slotRecord(1, 17, 127), {PCGObjectKind::program, 17, 127}},
        {"type 2 reads as program", slotRecord(2, 3, 0), {PCGObjectKind::program, 3, 0}},
        {"type 3 reads as program", slotRecord(3, 3, 0), {PCGObjectKind::program, 3, 0}},
        // Colour, font and transpose bits share the bytes with type and bank.
        {"only the low bits count", slotRecord(0xFC, 0xE0 | 30, 1), {PCGObjectKind::combi, 30, 1}},
        {"empty record", {}, {PCGObjectKind::program, -1, -1}},
        {"541 bytes", oneShort, {PCGObjectKind::program, -1, -1}},
        {"543 bytes", oneLong, {PCGObjectKind::program, -1, -1}},
    };
    for (const Row& row : rows) {
        const LibraryEntry subject = entry(row.record);
        EXPECT_EQ(subject.identity(), (LibraryObjectID{recordUUID(2), row.expected})) << row.what;
    }
    // The id of an entry is that of its slot and does not depend on the record, so it works even
    // when the record is empty.
    EXPECT_EQ(entry({}).id(), recordUUID(1));
}

TEST(LibraryRecords, StoredFormsUseTheirExactKeys) {
    const LibraryObjectID id{recordUUID(3), {PCGObjectKind::combi, 8, 9}};
    // nlohmann's json keeps object keys sorted by default, which makes the dumped text steady
    // enough to compare whole.
    EXPECT_EQ(json(id).dump(), R"({"address":{"bankID":8,"index":9,"kind":"combi"},)"
                               R"("sourceID":"A0000000-0000-0000-0000-000000000003"})");

    const LibraryRelocation relocation{{PCGObjectKind::program, 0, 1}, {PCGObjectKind::program, 18, 2}};
    EXPECT_EQ(json(relocation).dump(), R"({"original":{"bankID":0,"index":1,"kind":"program"},)"
                                       R"("target":{"bankID":18,"index":2,"kind":"program"}})");

    // Without a source the key is left out rather than written as null.
    LibraryRedirect redirect{std::nullopt, {PCGObjectKind::combi, 7, 0}, id};
    EXPECT_EQ(json(redirect).dump(), R"({"original":{"bankID":7,"index":0,"kind":"combi"},)"
                                     R"("replacement":)" +
                                         json(id).dump() + "}");
    redirect.sourceID = recordUUID(4);
    EXPECT_EQ(json(redirect)["sourceID"], "A0000000-0000-0000-0000-000000000004");

    const LibraryEntry added = entry(slotRecord(1, 17, 5));
    const json stored = added;
    // Slot and target are the only members stored. The identity is not written, since it can be
    // worked out from the slot record.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["slot"], json(added.slot));
    EXPECT_EQ(stored["target"], json(added.target));
}

TEST(LibraryRecords, RoundTripWithEveryOptionalPresent) {
    LibraryEntry added = entry(slotRecord(0, 9, 100));
    added.slot.targetPosition = 12;
    // The direct object names combi 9:100, the same object as the slot record above.
    added.slot.directObject = DirectSlotObject{{PCGObjectKind::combi, 9, 100}, Bytes{1, 2, 3}};
    const LibraryRedirect redirect{
        recordUUID(5), {PCGObjectKind::program, 2, 7}, {recordUUID(6), {PCGObjectKind::program, 19, 0}}};
    const LibraryRelocation relocation{{PCGObjectKind::combi, 3, 4}, {PCGObjectKind::combi, 12, 127}};

    // Through the document text, as the project stores them.
    const auto reread = [](const auto& value) {
        // decltype(value) is a const reference here; decay_t reduces it to the plain type that get
        // can return.
        return JSONCoding::decodeDocument(JSONCoding::encodeDocument(json(value)))
            .get<std::decay_t<decltype(value)>>();
    };
    EXPECT_EQ(reread(added), added);
    EXPECT_EQ(reread(redirect), redirect);
    EXPECT_EQ(reread(relocation), relocation);
    EXPECT_EQ(reread(redirect.replacement), redirect.replacement);
}

TEST(LibraryRecords, MinimalRedirectLeavesTheSourceOutAndReadsNullAsMissing) {
    const LibraryRedirect initial;
    EXPECT_EQ(initial.sourceID, std::nullopt);

    // Covers several allowances at once: a null source, a lower-case identifier, keys in another
    // order and unknown keys at two levels.
    const json stored = json::parse(R"({
        "sourceID": null,
        "original": {"kind": "program", "bankID": 17, "index": 0},
        "replacement": {"sourceID": "a0000000-0000-0000-0000-000000000007",
                        "address": {"kind": "program", "bankID": 0, "index": 3}, "note": "ignored"},
        "comment": "ignored"
    })");
    const auto redirect = stored.get<LibraryRedirect>();
    EXPECT_EQ(redirect, (LibraryRedirect{std::nullopt,
                                         {PCGObjectKind::program, 17, 0},
                                         {recordUUID(7), {PCGObjectKind::program, 0, 3}}}));
    // A null that was read is not kept, so writing the redirect again drops the key.
    EXPECT_FALSE(json(redirect).contains("sourceID"));
}

TEST(LibraryRecords, MissingOrNullRequiredMembersFail) {
    // Valid parts shared by the rows, so that each row has just one thing wrong.
    const json address = {{"kind", "program"}, {"bankID", 17}, {"index", 0}};
    const json source = "A0000000-0000-0000-0000-000000000001";
    const json slot = entry(slotRecord(1, 17, 0)).slot;
    struct Row {
        const char* what;
        std::function<void()> decode;
    };
    const std::vector<Row> rows = {
        {"object id without address",
         [&] {
             json{{"sourceID", source}}.get<LibraryObjectID>();
         }},
        {"object id with null source",
         [&] {
             json{{"sourceID", nullptr}, {"address", address}}.get<LibraryObjectID>();
         }},
        {"relocation without target",
         [&] {
             json{{"original", address}}.get<LibraryRelocation>();
         }},
        {"redirect without replacement",
         [&] {
             json{{"original", address}}.get<LibraryRedirect>();
         }},
        {"entry without slot",
         [&] {
             json{{"target", address}}.get<LibraryEntry>();
         }},
        {"entry with null target",
         [&] {
             json{{"slot", slot}, {"target", nullptr}}.get<LibraryEntry>();
         }},
        {"bank id with a fraction",
         [&] {
             // A plain nlohmann conversion to an integer would cut 17.5 down to 17 without
             // complaint, so this row passes only if reading checks for whole numbers.
             const json fraction = {{"kind", "program"}, {"bankID", 17.5}, {"index", 0}};
             json{{"original", fraction}, {"target", address}}.get<LibraryRelocation>();
         }},
    };
    for (const Row& row : rows) {
        // json::exception is the base class of the library's errors, so the rows do not fix which
        // kind is thrown.
        EXPECT_THROW(row.decode(), json::exception) << row.what;
    }
}

// The redirect's own source wins even when a base is given. With neither, the result is empty and
// the redirect applies to no source.
TEST(LibraryRecords, RedirectBelongsToItsOwnSourceElseTheBase) {
    const LibraryRedirect ownSource{recordUUID(1), {}, {}};
    const LibraryRedirect baseSource{std::nullopt, {}, {}};
    EXPECT_EQ(ownSource.effectiveSource(recordUUID(9)), recordUUID(1));
    EXPECT_EQ(ownSource.effectiveSource(std::nullopt), recordUUID(1));
    EXPECT_EQ(baseSource.effectiveSource(recordUUID(9)), recordUUID(9));
    EXPECT_EQ(baseSource.effectiveSource(std::nullopt), std::nullopt);
}

} // namespace
} // namespace tessaro
