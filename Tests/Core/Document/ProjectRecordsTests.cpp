/*
 * Takes stored records through nlohmann::json in both directions and checks what is kept, dropped,
 * normalised or refused. The slot cases start from slotDocument(), change a member or two, convert
 * to DraftSlot and look at the outcome or the exception. get<T>() and json(record) run the
 * conversions supplied for the records. The last two tests leave JSON aside and pin down equality
 * and the German sentences of ProjectError.
 */
#include "Document/ProjectError.h"
#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "Support/JSONCoding.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using nlohmann::json;

// Kept in upper case because that is the form identifiers are written in, and the round trips
// compare against this text.
const char* const kSlotID = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const char* const kSourceID = "11111111-2222-4333-8444-555555555555";

// Leaves out targetPosition and directObject, so it is also the exact output expected of a slot
// without them. The Base64 text AAEC decodes to the three bytes 0, 1, 2.
json slotDocument() {
    return json{{"id", kSlotID},   {"sourceID", kSourceID}, {"sourceSetlist", 2},
                {"sourceSlot", 5}, {"name", "Piano"},       {"rawSlot", "AAEC"}};
}

TEST(ProjectRecordsJSON, UnarchivedSourceVersionLeavesOutItsOptionalsAndReadsBack) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = "ab12";
    source.locationHint = "/Sets";
    source.pcgLocationHint = "/Sets/Live.PCG";

    const json written = source;

    // The four members are id, metadataFingerprint, locationHint and pcgLocationHint; an absent
    // optional written as null would raise the count.
    EXPECT_EQ(written.size(), 4u);
    EXPECT_FALSE(written.contains("archiveRelativePath"));
    EXPECT_FALSE(written.contains("contentFingerprint"));
    EXPECT_FALSE(written.contains("combiVariant"));
    EXPECT_EQ(written.get<SourceVersion>(), source);
}

TEST(ProjectRecordsJSON, SlotPositionMissingOrNullIsAbsentAndStaysOutOnWriting) {
    json withNull = slotDocument();
    withNull["targetPosition"] = nullptr;
    withNull["directObject"] = nullptr;

    for (const json& document : {slotDocument(), withNull}) {
        const DraftSlot slot = document.get<DraftSlot>();
        EXPECT_FALSE(slot.targetPosition);
        EXPECT_FALSE(slot.directObject);
        EXPECT_EQ(slot.rawSlot, (Bytes{0, 1, 2}));
        // Both inputs give the same output, so a null that was read is not carried through into
        // the written document.
        EXPECT_EQ(json(slot), slotDocument());
    }
}

TEST(ProjectRecordsJSON, LowerCaseIdentifiersAreReadAndWrittenUpperCase) {
    json document = slotDocument();
    document["id"] = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
    // An unknown key must not stop the reading, but the record has no place for it, so it cannot
    // come back on writing.
    document["unknownKey"] = {{"anything", 1}};

    const json written = document.get<DraftSlot>();

    EXPECT_EQ(written, slotDocument()); // upper-case id, unknown key gone
}

TEST(ProjectRecordsJSON, EmptyByteBufferReadsAsEmpty) {
    json document = slotDocument();
    // Empty text is valid Base64 for zero bytes, whereas a missing rawSlot is refused.
    document["rawSlot"] = "";

    EXPECT_TRUE(document.get<DraftSlot>().rawSlot.empty());
}

TEST(ProjectRecordsJSON, MalformedSlotIsUnreadable) {
    // A null value in this table is a marker for the loop to erase the key; it is not put into the
    // document. The other values replace the member.
    const std::vector<std::pair<std::string, json>> faults = {
        {"rawSlot", nullptr},       // required member missing
        {"sourceSetlist", "2"},     // integer written as text
        {"rawSlot", "not base64!"}, // byte buffer that is no Base64 text
        {"id", "0A1B2C3D"},         // identifier that is no identifier
        {"targetPosition", 1.5},    // a fraction is no position
        {"name", 7},                // text written as a number
    };
    for (const auto& [key, value] : faults) {
        json document = slotDocument();
        if (value.is_null()) {
            document.erase(key);
        } else {
            document[key] = value;
        }
        // Bad Base64 and bad identifiers must surface as json::exception too, so a caller can
        // catch unreadable records by one type.
        EXPECT_THROW(document.get<DraftSlot>(), json::exception) << key << " = " << value.dump();
    }
}

TEST(ProjectRecordsJSON, ResourceAndGraphRecordsRoundTrip) {
    // The hash text is 2 + 62 = 64 characters long. It and the text after it fill the two
    // optionals that are reset further down.
    Resource resource{UUID::random(),  UUID::random(), "program",
                      "17/5",          "Piano",        "ab" + std::string(62, '0'),
                      "kept as stored"};
    const DraftSetlist setlist{
        UUID::random(), "Set", {slotDocument().get<DraftSlot>()}, PCGSetlistSettings{}};
    const Dependency dependency{UUID::random(), UUID::random()};
    const ProjectRoot root{UUID::random(), resource.id, "draft-slot-samples"};

    EXPECT_EQ(json(resource).get<Resource>(), resource);
    EXPECT_EQ(json(setlist).get<DraftSetlist>(), setlist);
    EXPECT_EQ(json(dependency).get<Dependency>(), dependency);
    EXPECT_EQ(json(root).get<ProjectRoot>(), root);

    // With both optionals emptied, their keys must vanish from the document.
    resource.stagedFileHash.reset();
    resource.pinnedTargetAddress.reset();
    EXPECT_FALSE(json(resource).contains("stagedFileHash"));
    EXPECT_FALSE(json(resource).contains("pinnedTargetAddress"));
}

TEST(ProjectRecordsEquality, DirectObjectsDifferingInOneRecordByteAreUnequalAndSoAreTheirSlots) {
    const DirectSlotObject first{{PCGObjectKind::combi, 3, 9}, Bytes(16, 0x11)};
    DirectSlotObject second = first;
    // Index 15 is the last of the 16 bytes, so the comparison has to run to the end of the record
    // to see the difference.
    second.expectedRecord[15] = 0x12;
    DraftSlot a = slotDocument().get<DraftSlot>();
    DraftSlot b = a;
    // The slots are copies of each other up to here; only directObject can make them unequal.
    a.directObject = first;
    b.directObject = second;

    EXPECT_NE(first, second);
    EXPECT_NE(a, b);
}

TEST(ProjectErrorTest, SentencesAndEquality) {
    const std::string duplicate = "Ein Eintrag mit dieser Identität ist bereits vorhanden.";
    const std::string missing = "Ein benötigter Projekteintrag fehlt.";
    // Several errors share one sentence, so the text alone does not tell which rule was broken;
    // the error value does.
    const std::vector<std::pair<ProjectError, std::string>> cases = {
        {ProjectError::unsupportedSchema(23), "Diese Projektversion wird noch nicht unterstützt."},
        {ProjectError::duplicateSource(), duplicate},
        {ProjectError::duplicateResource(), duplicate},
        {ProjectError::duplicateRoot(), duplicate},
        {ProjectError::duplicateResourceIdentity(), duplicate},
        {ProjectError::missingSource(), missing},
        {ProjectError::missingResource(), missing},
        {ProjectError::missingDependencyEndpoint(), missing},
        {ProjectError::missingRoot(), missing},
        {ProjectError::duplicateDraftSetlist(), duplicate},
        {ProjectError::duplicateDraftSlot(), duplicate},
        {ProjectError::invalidDraftSlot(), "Die Slot-Daten sind ungültig."},
        {ProjectError::missingDraftSetlist(), missing},
        {ProjectError::missingDraftSlot(), missing},
        {ProjectError::invalidDraftSetlistName(), "Der Setlist-Name darf nicht leer sein."},
        {ProjectError::draftSetlistFull(),
         "Eine Setlist oder das Projekt hat die Grenze von 128 Einträgen erreicht."},
        {ProjectError::invalidDraftPosition(), "Diese Slot-Position ist ungültig."},
        {ProjectError::sourceVersionMismatch(), "Die gespeicherte Quellversion passt nicht zu diesem Slot."},
    };
    for (const auto& [error, sentence] : cases) {
        EXPECT_EQ(error.description(), sentence);
        // what() must give the same text as description(), for handlers that know only
        // std::exception.
        EXPECT_STREQ(error.what(), sentence.c_str());
    }

    // The schema number is not part of the sentence, yet it takes part in equality and can be read
    // back through schema().
    EXPECT_EQ(ProjectError::unsupportedSchema(21).description(),
              ProjectError::unsupportedSchema(23).description());
    EXPECT_NE(ProjectError::unsupportedSchema(21), ProjectError::unsupportedSchema(23));
    EXPECT_EQ(ProjectError::unsupportedSchema(23).schema(), 23);
    // The two share a sentence and must still be unequal.
    EXPECT_NE(ProjectError::duplicateSource(), ProjectError::duplicateResource());
}

} // namespace
} // namespace tessaro
