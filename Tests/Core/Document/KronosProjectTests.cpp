/*
 * Checks how a project is turned into JSON text and read back, and which documents reading turns
 * away. minimalDocument supplies a document with six members, the tests change or add members in
 * stored form, and read turns the result into a KronosProject or throws. For the schema table,
 * refusalOf turns a thrown refusal into a value that can be compared with the expected one. Most
 * feature data comes from test::ProjectFixture::complete(), so the tests lean on its contents,
 * such as three sources and a second slot that holds a direct object.
 */
#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/EmptySetTargetError.h"
#include "Document/KronosProject.h"
#include "PCG/SoundEditError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace tessaro {
namespace {

using nlohmann::json;

const char* const kProjectID = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Holds six members and leaves out the rest, such as combiEdits and emptyTarget, which reading
// fills with empty or unset values. Passing a schema number gives an otherwise equal document of
// another version, so a refusal in the schema table comes from the number or from the one feature
// added.
json minimalDocument(std::int64_t schema = KronosProject::currentSchema) {
    return json{{"schemaVersion", schema},       {"id", kProjectID},
                {"sources", json::array()},      {"resources", json::array()},
                {"dependencies", json::array()}, {"roots", json::array()}};
}

// Errors raised during the conversion pass straight through to the caller. The malformed-document
// test and refusalOf both depend on that.
KronosProject read(const json& document) {
    return document.get<KronosProject>();
}

// Compares the value as well as the text. Equal values alone would not show a member that equality
// skips, and equal text alone would not show a member that is never written.
TEST(KronosProjectJSON, CompleteProjectWrittenReadAndWrittenAgainGivesTheSameBytes) {
    const KronosProject project = test::ProjectFixture::complete();

    const std::string first = JSONCoding::encodeDocument(project);
    const KronosProject reread = read(JSONCoding::decodeDocument(first));

    EXPECT_EQ(reread, project);
    EXPECT_EQ(JSONCoding::encodeDocument(reread), first);
}

TEST(KronosProjectJSON, MinimalDocumentGainsItsListsAndEmptyTargetOnWriting) {
    const KronosProject project = read(minimalDocument());

    EXPECT_EQ(project.id.toString(), kProjectID);
    EXPECT_FALSE(project.emptyTarget);
    // Each optional counts as true when it holds a value, so one that is set by mistake fails the
    // check.
    EXPECT_FALSE(project.exportSettings || project.fullSetBaseSourceID || project.secondaryLibrary ||
                 project.exportReview || project.externalLibraryProfile);
    // The exact text is fixed here: keys in alphabetical order, two spaces of indentation and no
    // line break at the end. Lists and emptyTarget are written even though the input lacked most
    // of them, while unset optionals leave no key. A new member that is written by default has to
    // be added to this text.
    EXPECT_EQ(JSONCoding::encodeDocument(project), R"({
  "combiEdits": [],
  "dependencies": [],
  "draftSetlists": [],
  "emptyTarget": false,
  "id": "3F2504E0-4F89-41D3-9A0C-0305E82C3301",
  "libraryEntries": [],
  "libraryRedirects": [],
  "libraryRelocations": [],
  "removedCombis": [],
  "removedPrograms": [],
  "resources": [],
  "roots": [],
  "schemaVersion": 22,
  "soundEdits": [],
  "sources": []
})");
}

// Null must count as missing, also for lists such as draftSetlists and for the emptyTarget flag,
// not just for optional members.
TEST(KronosProjectJSON, NullOptionalsUnknownKeysAndLowerCaseIdentifiers) {
    json document = minimalDocument();
    // The same identifier as kProjectID in lower case. The comparisons below hold only if letter
    // case is lost on reading and the upper-case form is written.
    document["id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    for (const char* key : {"exportSettings", "fullSetBaseSourceID", "secondaryLibrary", "exportReview",
                            "externalLibraryProfile", "draftSetlists", "emptyTarget", "combiEdits"}) {
        document[key] = nullptr;
    }
    // An unknown key must neither stop the reading nor come back on writing, because the text is
    // compared with that of the minimal document.
    document["somethingNewer"] = {{"ignored", true}};

    const KronosProject project = read(document);

    EXPECT_EQ(project, read(minimalDocument()));
    EXPECT_EQ(JSONCoding::encodeDocument(project), JSONCoding::encodeDocument(read(minimalDocument())));
}

TEST(KronosProjectJSON, MalformedDocumentsFailNamingTheMember) {
    // One way to spoil a valid document. The member is the path the error must report, with list
    // positions counted from zero, as in draftSetlists[0].slots[0].rawSlot.
    struct Fault {
        const char* fault;
        std::function<void(json&)> apply;
        const char* member;
    };
    const std::vector<Fault> faults = {
        {"roots missing", [](json& d) { d.erase("roots"); }, "roots"},
        {"sources null", [](json& d) { d["sources"] = nullptr; }, "sources"},
        {"schema as text", [](json& d) { d["schemaVersion"] = "22"; }, "schemaVersion"},
        {"id not an identifier", [](json& d) { d["id"] = "project"; }, "id"},
        {"emptyTarget as text", [](json& d) { d["emptyTarget"] = "no"; }, "emptyTarget"},
        {"slot without rawSlot",
         [](json& d) {
             // Starts from a complete set list so that rawSlot is the one thing missing. A
             // hand-made slot could fail on another member first and report a different path.
             json setlist = test::ProjectFixture::complete().draftSetlists[0];
             setlist["slots"][0].erase("rawSlot");
             d["draftSetlists"] = json::array({setlist});
         },
         "draftSetlists[0].slots[0].rawSlot"},
    };
    for (const Fault& fault : faults) {
        // A fresh document for each fault keeps an earlier change from causing the later error.
        json document = minimalDocument();
        fault.apply(document);
        try {
            read(document);
            // Reached only when read did not throw. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << fault.fault << " was read";
        } catch (const JSONDocumentError& error) {
            EXPECT_EQ(error.errorCase(), JSONDocumentError::Case::invalidMember) << fault.fault;
            EXPECT_EQ(error.member(), fault.member) << fault.fault;
        }
    }
}

TEST(KronosProjectEquality, ComparesListsInOrder) {
    const KronosProject project = test::ProjectFixture::complete();
    KronosProject reordered = project;
    std::swap(reordered.sources[0], reordered.sources[1]);
    KronosProject oneByte = project;
    // Flipping the lowest bit changes the byte whatever value it had, so the two projects surely
    // differ. The line needs slots[1] to hold a direct object with a non-empty record.
    oneByte.draftSetlists[0].slots[1].directObject->expectedRecord[0] ^= 1;

    EXPECT_EQ(KronosProject(project), project);
    EXPECT_NE(reordered, project);
    EXPECT_NE(oneByte, project);
    // Each default-constructed project gets an id of its own, so two new projects differ even when
    // both are empty.
    EXPECT_NE(KronosProject{}.id, KronosProject{}.id);
}

// The fixture has one draft set list and one library entry, which gives two analysis set lists:
// the drafts first, then one named "Bibliothek" that holds the slots of the entries.
TEST(KronosProjectAnalysisSetlists, LibraryEntriesFollowAsAMadeUpSetlist) {
    KronosProject project = test::ProjectFixture::complete();
    const std::vector<DraftSetlist> setlists = project.analysisSetlists();
    ASSERT_EQ(setlists.size(), 2U);
    EXPECT_EQ(setlists[0], project.draftSetlists[0]);
    EXPECT_EQ(setlists[1].name, "Bibliothek");
    EXPECT_FALSE(setlists[1].settings);
    EXPECT_EQ(setlists[1].slots, std::vector<DraftSlot>{project.libraryEntries[0].slot});
    // Code that needs to match the made-up set list across calls cannot use its id. The slot ids
    // do stay the same, as the next check relies on.
    EXPECT_NE(project.analysisSetlists()[1].id, setlists[1].id) << "a new id on every call";
    EXPECT_TRUE(project.analysisSlotIDs().contains(project.libraryEntries[0].slot.id));
    // analysisSlots hands out pointers, so the slots are copied here to compare their contents
    // rather than their addresses.
    std::vector<DraftSlot> inPlace;
    for (const DraftSlot* slot : project.analysisSlots()) {
        inPlace.push_back(*slot);
    }
    std::vector<DraftSlot> copied = setlists[0].slots;
    copied.insert(copied.end(), setlists[1].slots.begin(), setlists[1].slots.end());
    EXPECT_EQ(inPlace, copied) << "the slots of the analysis set lists, in their order";

    // Without library entries no empty "Bibliothek" list is appended, and the result is exactly
    // the draft lists, ids included.
    project.libraryEntries.clear();
    EXPECT_EQ(project.analysisSetlists(), project.draftSetlists);
}

// ---- Older schema versions

using Refusal = std::variant<ProjectError, SoundEditError, CombiEditError, CombiVariantError,
                             SetlistSettingsError, EmptySetTargetError>;

// The refusal reading gives, or nothing when the document is read; other exceptions fail the test.
std::optional<Refusal> refusalOf(const json& document) {
    // EXPECT_EQ does not catch exceptions, so a refusal thrown while read runs inside it still
    // reaches caughtError. When reading succeeds, the same line checks that the version was
    // raised, for example from 1 to 22. The error types listed here must match the alternatives of
    // Refusal.
    return test::caughtError<ProjectError, SoundEditError, CombiEditError, CombiVariantError,
                             SetlistSettingsError, EmptySetTargetError>(
        [&] { EXPECT_EQ(read(document).schemaVersion, KronosProject::currentSchema); });
}

// Features as their stored form, each without any later feature.
json plainSoundEdit() {
    // The fixture's edit carries settings from later schemas. With nameOverride left in, for
    // example, the case "sound edit in schema 7" would be refused, since that key is taken only
    // from schema 19 on.
    json edit = test::ProjectFixture::complete().soundEdits[0];
    edit["settings"].erase("nameOverride");
    edit["settings"].erase("effectOverrides");
    return edit;
}

// Puts one settings key on top of the plain edit and wraps it as the one-element list that
// soundEdits expects. The value may be an empty array, because for some keys their mere presence
// is what the schema check reacts to.
json soundEditWith(const std::string& key, json value) {
    json edit = plainSoundEdit();
    edit["settings"][key] = std::move(value);
    return json::array({edit});
}

// The fixture's edit is used without removing anything. This works as long as its own keys are
// accepted from schema 2 on, which the volume case in that schema confirms; a newer key in the
// fixture would break the older cases.
json combiEditWith(const std::string& key, json value) {
    json edit = test::ProjectFixture::complete().combiEdits[0];
    edit[key] = std::move(value);
    return json::array({edit});
}

// Removes what would itself need a newer schema: the settings, taken from schema 3 on, and every
// slot but the first, since the second has a direct object, taken from schema 21 on. The change
// runs last, so it can put settings back.
json setlistWith(const std::function<void(json&)>& change) {
    json setlist = test::ProjectFixture::complete().draftSetlists[0];
    setlist.erase("settings");
    setlist["slots"] = json::array({setlist["slots"][0]});
    change(setlist);
    return json::array({setlist});
}

// One row of the table: add puts the feature into a minimal document of the given schema, and an
// empty expected value means that the document must be read.
struct SchemaCase {
    const char* name;
    std::int64_t schema;
    std::function<void(json&)> add;
    std::optional<Refusal> expected;
};

TEST(KronosProjectSchemas, OlderDocumentsAreReadUnlessTheyCarryANewerFeature) {
    const KronosProject complete = test::ProjectFixture::complete();
    const json source = complete.sources[1];
    const json variant = complete.sources[2];
    const auto none = [](json&) {};
    // The error depends on the feature as well as on the version. Combi-edit keys give invalidEdit
    // throughout, from schema 1 to schema 17. Sound-edit settings give invalidSettings for
    // parameterChanges in schema 7, but the version mismatch for frozenToneOffsets in schema 11
    // and for later keys.
    const auto mismatch = ProjectError::sourceVersionMismatch();
    const auto invalidEdit = CombiEditError::invalidEdit();
    const auto invalidSettings = SoundEditError::invalidSettings();

    // Some rows fix the order of the checks: a sound edit in schema 0 gives invalidSettings, not
    // unsupportedSchema(0), so edits are looked at before the lower limit. Others fix what counts
    // as using a feature. An empty disabledSampleZones list is refused in schema 19, while an
    // empty libraryEntries list in schema 15 and a null exportReview in schema 5 are accepted.
    const std::vector<SchemaCase> cases = {
        {"current schema", 22, none, std::nullopt},
        {"oldest schema", 1, none, std::nullopt},
        {"schema 23", 23, none, ProjectError::unsupportedSchema(23)},
        {"schema 0", 0, none, ProjectError::unsupportedSchema(0)},
        {"schema 0 with a sound edit", 0, [&](json& d) { d["soundEdits"] = json::array({plainSoundEdit()}); },
         invalidSettings},
        {"schema 23 with a direct slot", 23, [&](json& d) { d["draftSetlists"] = complete.draftSetlists; },
         ProjectError::unsupportedSchema(23)},
        // Each feature in the last schema without it and in the first with it.
        {"combi edit in schema 1", 1, [&](json& d) { d["combiEdits"] = combiEditWith("volume", 90); },
         invalidEdit},
        {"combi edit in schema 2", 2, [&](json& d) { d["combiEdits"] = combiEditWith("volume", 90); },
         std::nullopt},
        {"set-list settings in schema 2", 2,
         [&](json& d) {
             // Default settings are enough for a refusal, so it is their presence that counts and
             // not a value that was changed.
             d["draftSetlists"] = setlistWith([](json& s) { s["settings"] = PCGSetlistSettings{}; });
         },
         SetlistSettingsError::invalidValue()},
        {"set-list settings in schema 3", 3,
         [&](json& d) {
             d["draftSetlists"] = setlistWith([](json& s) { s["settings"] = PCGSetlistSettings{}; });
         },
         std::nullopt},
        {"key range in schema 3", 3, [&](json& d) { d["combiEdits"] = combiEditWith("keyLow", 10); },
         invalidEdit},
        {"velocity in schema 4", 4, [&](json& d) { d["combiEdits"] = combiEditWith("velocityHigh", 100); },
         std::nullopt},
        {"combi variant in schema 4", 4,
         [&](json& d) {
             d["sources"] = json::array({source, variant});
         },
         CombiVariantError::invalidOrigin()},
        {"combi variant in schema 5", 5,
         [&](json& d) {
             d["sources"] = json::array({source, variant});
         },
         std::nullopt},
        {"timbre status in schema 5", 5, [&](json& d) { d["combiEdits"] = combiEditWith("statusCode", 1); },
         invalidEdit},
        {"timbre program in schema 6", 6,
         [&](json& d) {
             d["combiEdits"] = combiEditWith("program", PCGObjectAddress{PCGObjectKind::program, 0, 1});
         },
         std::nullopt},
        {"sound edit in schema 6", 6, [&](json& d) { d["soundEdits"] = json::array({plainSoundEdit()}); },
         invalidSettings},
        {"library profile in schema 6", 6,
         [&](json& d) { d["externalLibraryProfile"] = ExternalLibraryProfile("fp", "Kronos", {}); },
         invalidSettings},
        {"sound edit in schema 7", 7, [&](json& d) { d["soundEdits"] = json::array({plainSoundEdit()}); },
         std::nullopt},
        {"parameter changes in schema 7", 7,
         [&](json& d) { d["soundEdits"] = soundEditWith("parameterChanges", json::array()); },
         invalidSettings},
        {"piano types in schema 7", 7,
         [&](json& d) { d["externalLibraryProfile"] = *complete.externalLibraryProfile; }, invalidSettings},
        {"piano types in schema 8", 8,
         [&](json& d) { d["externalLibraryProfile"] = *complete.externalLibraryProfile; }, std::nullopt},
        {"empty target in schema 8", 8, [](json& d) { d["emptyTarget"] = true; },
         EmptySetTargetError::unsupportedTemplate()},
        {"empty target false in schema 8", 8, [](json& d) { d["emptyTarget"] = false; }, std::nullopt},
        {"empty target and base in schema 8", 8,
         [&](json& d) {
             // Both members are too new for schema 8: emptyTarget is taken from 9 on and a base
             // source from 11 on. Alone, emptyTarget gives unsupportedTemplate, so the mismatch
             // expected here shows that the base source decides when both are present.
             d["emptyTarget"] = true;
             d["fullSetBaseSourceID"] = complete.sources[0].id;
         },
         mismatch},
        {"empty target in schema 9", 9, [](json& d) { d["emptyTarget"] = true; }, std::nullopt},
        {"slot position in schema 9", 9,
         [&](json& d) {
             // A slot position has an error of its own, invalidDraftPosition, instead of the
             // general version mismatch.
             d["draftSetlists"] = setlistWith([](json& s) { s["slots"][0]["targetPosition"] = 3; });
         },
         ProjectError::invalidDraftPosition()},
        {"slot position in schema 10", 10,
         [&](json& d) {
             // The same position passes one schema later, which shows that the refusal in schema 9
             // comes from the version and not from the number 3.
             d["draftSetlists"] = setlistWith([](json& s) { s["slots"][0]["targetPosition"] = 3; });
         },
         std::nullopt},
        {"base source in schema 10", 10, [&](json& d) { d["fullSetBaseSourceID"] = complete.sources[0].id; },
         mismatch},
        {"base source in schema 11", 11, [&](json& d) { d["fullSetBaseSourceID"] = complete.sources[0].id; },
         std::nullopt},
        {"export review in schema 11", 11, [&](json& d) { d["exportReview"] = *complete.exportReview; },
         mismatch},
        {"null export review in schema 5", 5, [](json& d) { d["exportReview"] = nullptr; }, std::nullopt},
        {"frozen tones in schema 11", 11,
         [&](json& d) { d["soundEdits"] = soundEditWith("frozenToneOffsets", json::array()); }, mismatch},
        {"export review in schema 12", 12, [&](json& d) { d["exportReview"] = *complete.exportReview; },
         std::nullopt},
        {"bus in schema 12", 12, [&](json& d) { d["combiEdits"] = combiEditWith("useDrumKitBus", true); },
         invalidEdit},
        {"bus in schema 13", 13, [&](json& d) { d["combiEdits"] = combiEditWith("busCode", 1); },
         std::nullopt},
        {"forced EXi tone in schema 13", 13,
         [&](json& d) { d["soundEdits"] = soundEditWith("forcedEXiTone", json::array()); }, mismatch},
        {"removed programs in schema 14", 14,
         [&](json& d) { d["removedPrograms"] = complete.removedPrograms; }, mismatch},
        {"removed programs in schema 15", 15,
         [&](json& d) { d["removedPrograms"] = complete.removedPrograms; }, std::nullopt},
        {"empty library entries in schema 15", 15, [](json& d) { d["libraryEntries"] = json::array(); },
         std::nullopt},
        {"library entry in schema 15", 15, [&](json& d) { d["libraryEntries"] = complete.libraryEntries; },
         mismatch},
        {"removed combis in schema 15", 15, [&](json& d) { d["removedCombis"] = complete.removedCombis; },
         mismatch},
        {"drum track in schema 15", 15,
         [&](json& d) { d["soundEdits"] = soundEditWith("disabledDrumTrack", true); }, mismatch},
        {"library entry in schema 16", 16, [&](json& d) { d["libraryEntries"] = complete.libraryEntries; },
         std::nullopt},
        {"secondary library in schema 16", 16,
         [&](json& d) { d["secondaryLibrary"] = *complete.secondaryLibrary; }, mismatch},
        {"mute in schema 17", 17, [&](json& d) { d["combiEdits"] = combiEditWith("muted", true); },
         invalidEdit},
        {"solo in schema 18", 18, [&](json& d) { d["combiEdits"] = combiEditWith("solo", true); },
         std::nullopt},
        {"name override in schema 18", 18,
         [&](json& d) { d["soundEdits"] = soundEditWith("nameOverride", "Lead"); }, mismatch},
        {"name override in schema 19", 19,
         [&](json& d) { d["soundEdits"] = soundEditWith("nameOverride", "Lead"); }, std::nullopt},
        {"empty sample-zone list in schema 19", 19,
         [&](json& d) { d["soundEdits"] = soundEditWith("disabledSampleZones", json::array()); }, mismatch},
        {"direct slot in schema 20", 20, [&](json& d) { d["draftSetlists"] = complete.draftSetlists; },
         mismatch},
        {"direct slot in schema 21", 21, [&](json& d) { d["draftSetlists"] = complete.draftSetlists; },
         std::nullopt},
        {"EXi sample zones in schema 21", 21,
         [&](json& d) { d["soundEdits"] = soundEditWith("disabledEXiSampleZones", json::array({1})); },
         mismatch},
        {"EXi sample zones in schema 22", 22,
         [&](json& d) { d["soundEdits"] = soundEditWith("disabledEXiSampleZones", json::array({1})); },
         std::nullopt},
    };
    for (const SchemaCase& c : cases) {
        json document = minimalDocument(c.schema);
        // The row functions hold references to complete, source and variant, so those must outlive
        // this loop.
        c.add(document);
        const std::optional<Refusal> refusal = refusalOf(document);
        // Comparing variants checks the error type first, so a CombiEditError never passes for a
        // ProjectError.
        EXPECT_EQ(refusal, c.expected) << c.name;
    }
    // These texts are fixed word for word, so a change of wording has to be made here too.
    EXPECT_EQ(ProjectError::unsupportedSchema(23).description(),
              "Diese Projektversion wird noch nicht unterstützt.");
    EXPECT_EQ(
        EmptySetTargetError::unsupportedTemplate().description(),
        "Die Quellen enthalten noch keine geeigneten HD-1-/AL-1- und Ressourcen-Datensätze für die leere "
        "Zielbasis.");
}

TEST(KronosProjectSchemas, AcceptedOlderDocumentIsTakenUnchangedApartFromItsSchema) {
    // Schema 16 is the first that takes library entries, so the document is as old as its contents
    // allow.
    json document = minimalDocument(16);
    const KronosProject complete = test::ProjectFixture::complete();
    document["libraryEntries"] = complete.libraryEntries;
    document["sources"] = complete.sources;

    const KronosProject project = read(document);

    // The version is raised in memory, so writing this project again stores it as schema 22.
    EXPECT_EQ(project.schemaVersion, 22);
    EXPECT_EQ(project.libraryEntries, complete.libraryEntries);
    EXPECT_EQ(project.sources, complete.sources);
}

} // namespace
} // namespace tessaro
