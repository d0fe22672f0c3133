// The stored form of "project.json" byte for byte: documents written by earlier versions are compared
// byte for byte by every commit, so the encoding may get faster but never different.

#include "Document/ProjectDocument.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SHA256.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <typeinfo>
#include <vector>

namespace tessaro {
namespace {

// The maximal project as the JSON library wrote it before the document got a writer of its own.
constexpr std::size_t kMaximalBytes = 15'991'927;
constexpr const char* kMaximalDigest = "b455b8e19f52080a29a050e9c6d2ea5d04a2cd715e5e16128b286d6a51d9d164";

std::string documentText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Read both ways: directly from the text, and through the JSON library's tree; they must agree.
KronosProject decodedDocument(const Bytes& document) {
    const KronosProject direct = ProjectDocument::decode(documentText(document));
    EXPECT_EQ(JSONCoding::decodeDocument(documentText(document)).get<KronosProject>(), direct);
    return direct;
}

// What reading a document gives: the project's document again, or the error's type and text.
std::string outcome(std::string_view text, bool direct) {
    try {
        const KronosProject project =
            direct ? ProjectDocument::decode(text) : JSONCoding::decodeDocument(text).get<KronosProject>();
        return ProjectDocument::encode(project);
    } catch (const std::exception& error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

TEST(ProjectDocumentGolden, TheGoldenProjectIsStoredAsTheGoldenFile) {
    const Bytes golden =
        readWholeFile(TESSARO_GOLDEN_DIR "/GoldenProject.json", ProjectStore::maximumDocumentBytes);
    const KronosProject project = test::goldenProject();
    EXPECT_EQ(documentText(ProjectRepository::encode(project)), documentText(golden));
    EXPECT_EQ(decodedDocument(golden), project);
}

TEST(ProjectDocumentGolden, TheMaximalProjectKeepsItsBytes) {
    const KronosProject project = test::maximalProject();
    const Bytes document = ProjectRepository::encode(project);
    EXPECT_EQ(document.size(), kMaximalBytes);
    EXPECT_EQ(SHA256::hexDigest(document), kMaximalDigest);
    EXPECT_EQ(decodedDocument(document), project);

    // A commit writes the document from its pieces.
    const test::TemporaryDirectory folder;
    ProjectRepository::create(project, folder.path() / "project.json");
    EXPECT_EQ(SHA256::hexDigest(readWholeFile(folder.path() / "project.json", ProjectStore::maximumDocumentBytes)),
              kMaximalDigest);
}

// The pieces make up the text whatever the set lists: none, empty ones, several.
TEST(ProjectDocumentGolden, PiecesMakeUpTheDocument) {
    const KronosProject golden = test::goldenProject();
    KronosProject withoutSetlists = golden;
    withoutSetlists.draftSetlists.clear();
    KronosProject several = golden;
    several.draftSetlists.push_back(golden.draftSetlists[0]);
    several.draftSetlists.push_back(golden.draftSetlists[0]);
    KronosProject emptySetlists = several;
    for (DraftSetlist& setlist : emptySetlists.draftSetlists) {
        setlist.slots.clear();
    }
    for (const KronosProject& project : {golden, several, withoutSetlists, emptySetlists}) {
        std::string joined;
        for (const std::string& piece : ProjectDocument::encodePieces(project)) {
            joined += piece;
        }
        EXPECT_EQ(joined, ProjectDocument::encode(project));
    }
}

// Most slots are written from prepared pieces, the others member by member: every kind of slot comes out
// as the library writes it, in the first place of a list and after another slot.
TEST(ProjectDocumentGolden, EveryKindOfSlotIsWrittenAsTheLibraryWritesIt) {
    const KronosProject golden = test::goldenProject();
    const DraftSlot plain = golden.draftSetlists[0].slots[0];
    std::vector<DraftSlot> slots(8, plain);
    slots[1].targetPosition = 127;
    slots[2].directObject = DirectSlotObject{{PCGObjectKind::combi, 3, 7}, Bytes(24, 0x41)};
    slots[2].sourceSetlist = -1;
    slots[2].sourceSlot = -1;
    slots[3].name = "Say \"Hi\" \\ now";
    slots[4].name = "Klänge\x01";
    slots[5].name = "";
    slots[6].rawSlot = {};
    slots[7].rawSlot = {0xFF, 0x00};
    slots[7].sourceSetlist = -12;
    for (std::size_t first = 0; first < slots.size(); ++first) {
        KronosProject project = golden;
        project.draftSetlists[0].slots = {slots[first], plain, slots[first]};
        EXPECT_EQ(ProjectDocument::encode(project), JSONCoding::encodeDocument(nlohmann::json(project))) << first;
    }
}

// The direct reader leaves whatever it does not read as the library would to the library: repeated keys
// (the last counts), nulls, numbers that are no integers, lower-case ids, malformed text and missing or
// mistyped members all come out as the library's reading gives them.
TEST(ProjectDocumentGolden, DocumentsReadDirectlyAsTheLibraryReadsThem) {
    const std::string id = R"("id": "C0000000-0000-4000-8000-00000000000A")";
    const std::string head = R"({"schemaVersion": 22, )" + id +
                             R"(, "sources": [{"id": "C0000000-0000-4000-8000-00000000000B", )"
                             R"("metadataFingerprint": "f", "locationHint": "/s"}], "resources": [], )"
                             R"("dependencies": [], "roots": [])";
    const std::string slot = R"({"id": "c0000000-0000-4000-8000-00000000000c", )"
                             R"("sourceID": "C0000000-0000-4000-8000-00000000000B", "sourceSetlist": 0, )"
                             R"("sourceSlot": 1, "name": "A", "rawSlot": "QQ==", "targetPosition": null})";
    const std::vector<std::string> documents = {
        head + "}",
        head + R"(, "draftSetlists": null})",
        head + R"(, "draftSetlists": [{)" + id + R"(, "name": "L", "slots": [)" + slot + "]}]}",
        head + R"(, "draftSetlists": [{)" + id + R"(, "name": "L", "name": "M", "slots": []}]})",
        head + R"(, "draftSetlists": [{)" + id + R"(, "name": "L", "slots": [{"sourceSlot": 1.0}]}]})",
        head + R"(, "draftSetlists": [{)" + id + R"(, "slots": []}]})",
        head + R"(, "draftSetlists": {}})",
        head + R"(, "draftSetlists": [], "draftSetlists": [{)" + id + R"(, "name": "L", "slots": []}]})",
        R"({"schemaVersion": 22, "draftSetlists": []})",
        head + R"(, "draftSetlists": [)",
        "[]",
    };
    for (const std::string& document : documents) {
        EXPECT_EQ(outcome(document, true), outcome(document, false)) << document;
    }
}

// Nesting near the limit: the direct reader's parser stops a little below it and leaves deeper text to the
// library's reading, which refuses whatever is nested too deeply before anything else, also text that is
// malformed further on.
TEST(ProjectDocumentGolden, NestingNearTheLimitIsReadAsTheLibraryReadsIt) {
    const std::string head = R"({"schemaVersion": 22, "id": "C0000000-0000-4000-8000-00000000000A", )"
                             R"("sources": [], "resources": [], "dependencies": [], "roots": [], "deep": )";
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string tooDeep = typeid(JSONDocumentError).name();
    for (std::size_t levels = JSONCoding::kMaximumNesting - 4; levels <= JSONCoding::kMaximumNesting; ++levels) {
        const std::string document = head + nested(levels) + "}";
        const std::string read = outcome(document, true);
        EXPECT_EQ(read, outcome(document, false)) << levels;
        // The document itself is one level.
        EXPECT_EQ(read.starts_with(tooDeep), levels + 1 > JSONCoding::kMaximumNesting) << levels;
    }
    const std::string malformedFurtherOn = head + nested(JSONCoding::kMaximumNesting) + ", ]";
    EXPECT_TRUE(outcome(malformedFurtherOn, true).starts_with(tooDeep));
}

// A large document's set lists are read apart, found by their lines; text that only looks like that form
// must still be read as the library reads it.
TEST(ProjectDocumentGolden, LargeDocumentsReadApartAsTheLibraryReadsThem) {
    const KronosProject project = test::maximalProject();
    const std::string document = documentText(ProjectRepository::encode(project));
    const std::string opening = "\n  \"draftSetlists\": [\n    ";
    const std::size_t first = document.find(opening) + opening.size();
    const std::size_t end = document.find("\n  ]", first);
    const std::string setlists = document.substr(first, end - first);

    // The set lists as the last member, ending close to the end of the text.
    KronosProject withoutSetlists = project;
    withoutSetlists.draftSetlists.clear();
    std::string setlistsLast = documentText(ProjectRepository::encode(withoutSetlists));
    setlistsLast.resize(setlistsLast.rfind("\n}"));
    setlistsLast += ",\n  \"draftSetlists\": [\n    " + setlists + "\n  ]}";
    EXPECT_EQ(ProjectDocument::decode(setlistsLast), project);

    // A member before them holding a set list in lines of that form, and a record that does not decode.
    const std::string firstSetlist = setlists.substr(0, setlists.find("\n    }") + 6);
    std::string decoy = document;
    decoy.insert(1, "\n\"aDecoy\": {\n  \"draftSetlists\": [\n    " + firstSetlist + "\n  ]\n},");
    std::string broken = document;
    broken.replace(broken.find("\"rawSlot\": \"", document.size() / 2) + 12, 4, "!!!!");
    for (const std::string* text : {&decoy, &broken}) {
        EXPECT_EQ(outcome(*text, true), outcome(*text, false));
    }
}

} // namespace
} // namespace tessaro
