/*
 * Checks how the choices made in an export review are stored as JSON and read back. One fully
 * filled settings object serves as the model: it is compared with its expected JSON, decoded
 * again, and damaged in one place at a time to show what decoding refuses. Two keys are required,
 * while the other three fields are optional and keep the difference between absent and empty. The
 * enum names are checked in both directions.
 */
#include "Document/ExportReviewSettings.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using nlohmann::json;

// The optional is dereferenced without a check, so the literal has to be a valid identifier.
const UUID slotA = *UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
const UUID slotB = *UUID::fromString("11111111-2222-4333-8444-555555555555");

ExportReviewSettings completeSettings() {
    ExportReviewSettings settings;
    settings.toneChoices = {
        {"S/program/17/5/-1", ToneReviewChoice::pending},
        {"S/combi/7/0/3", ToneReviewChoice::keep},
        {"S/program/18/0/-1", ToneReviewChoice::disable},
        {"S/program/18/1/-1", ToneReviewChoice::forceDisable},
    };
    // slotB comes first although slotA would sort before it, so a sorted list would not match the
    // expected JSON.
    settings.omittedSlots = {slotB, slotA};
    settings.automaticToneIDs = std::vector<std::string>{"S/program/18/0/-1"};
    // A stored false differs from an absent value, and writing must not drop it.
    settings.assumeEXsAvailable = false;
    // The first action has no source and no names, the second has both. This covers an omitted
    // sourceID key as well as an empty names list, which is still written.
    settings.easyActions = std::vector<EasyExportAction>{
        {"easy/assumeEXs", EasyExportAction::Kind::assumeEXs, std::nullopt, "EXs", {}, true},
        {"R/timbresOff", EasyExportAction::Kind::timbresOff, slotA, "combi/7/0", {"Pad · Timbre 1"}, true},
    };
    return settings;
}

TEST(ExportReviewSettings, NewSettingsHoldOnlyTheTwoRequiredKeys) {
    const ExportReviewSettings settings;
    EXPECT_TRUE(settings.toneChoices.empty());
    EXPECT_TRUE(settings.omittedSlots.empty());
    // These fields are optionals, so the expression asks whether a value is present, not whether
    // it is true.
    EXPECT_FALSE(settings.automaticToneIDs || settings.assumeEXsAvailable || settings.easyActions);
    EXPECT_EQ(json(settings), json::parse(R"({"omittedSlots": [], "toneChoices": {}})"));
}

TEST(ExportReviewSettings, StoresEveryFieldUnderItsKeyAndReadsItBack) {
    const ExportReviewSettings settings = completeSettings();
    const json stored = settings;
    // JSON equality ignores the order of keys in an object but not the order of elements in a
    // list.
    EXPECT_EQ(stored, json::parse(R"({
        "toneChoices": {"S/program/17/5/-1": "pending", "S/combi/7/0/3": "keep",
                        "S/program/18/0/-1": "disable", "S/program/18/1/-1": "forceDisable"},
        "omittedSlots": ["11111111-2222-4333-8444-555555555555", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"],
        "automaticToneIDs": ["S/program/18/0/-1"],
        "assumeEXsAvailable": false,
        "easyActions": [
            {"id": "easy/assumeEXs", "kind": "assumeEXs", "address": "EXs", "names": [],
             "soundMayChange": true},
            {"id": "R/timbresOff", "kind": "timbresOff", "sourceID": "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3",
             "address": "combi/7/0", "names": ["Pad · Timbre 1"], "soundMayChange": true}
        ]})"));
    EXPECT_EQ(stored.get<ExportReviewSettings>(), settings);
}

TEST(ExportReviewSettings, MissingOrNullOptionalsReadAsAbsentAndEmptyListsStayPresent) {
    // Two optionals are null and assumeEXsAvailable is missing; both forms read as absent. The
    // unknown key is ignored, and the lower-case identifier has to equal slotA.
    const json stored =
        json::parse(R"({"toneChoices": {}, "omittedSlots": ["0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"],
                                        "automaticToneIDs": null, "easyActions": null, "future": 1})");
    const auto settings = stored.get<ExportReviewSettings>();
    EXPECT_EQ(settings.omittedSlots, std::vector<UUID>{slotA});
    EXPECT_FALSE(settings.automaticToneIDs || settings.assumeEXsAvailable || settings.easyActions);

    const json emptyLists = json::parse(R"({"toneChoices": {}, "omittedSlots": [], "automaticToneIDs": [],
                                            "easyActions": []})");
    const auto present = emptyLists.get<ExportReviewSettings>();
    EXPECT_EQ(present.automaticToneIDs, std::vector<std::string>{});
    EXPECT_EQ(present.easyActions, std::vector<EasyExportAction>{});
    // An empty list that is present makes the settings differ from new ones, so the two states
    // must not be merged.
    EXPECT_NE(present, ExportReviewSettings{});
}

TEST(ExportReviewSettings, DecodingRefusesMissingKeysWrongTypesAndUnknownNames) {
    // Damage starts from JSON that decodes without error, so each exception is due to the one
    // change in its row.
    const json complete = completeSettings();
    struct Row {
        const char* label;
        std::function<void(json&)> damage;
    };
    const std::vector<Row> rows = {
        {"no tone choices", [](json& j) { j.erase("toneChoices"); }},
        {"null omitted slots", [](json& j) { j["omittedSlots"] = nullptr; }},
        {"tone choices as list",
         [](json& j) {
             // Pairs in an array are how the JSON library writes maps whose keys are not strings.
             // Tone choices have to be an object, so this form is refused.
             j["toneChoices"] = json::array({json::array({"a", "keep"})});
         }},
        {"choice in other case", [](json& j) { j["toneChoices"]["S/combi/7/0/3"] = "Keep"; }},
        {"choice as number", [](json& j) { j["toneChoices"]["S/combi/7/0/3"] = 1; }},
        {"slot id not an identifier", [](json& j) { j["omittedSlots"][0] = "slot-1"; }},
        {"assumption as text", [](json& j) { j["assumeEXsAvailable"] = "true"; }},
        {"unknown action kind", [](json& j) { j["easyActions"][0]["kind"] = "muteTimbre"; }},
        {"action without names", [](json& j) { j["easyActions"][1].erase("names"); }},
        {"action without soundMayChange", [](json& j) { j["easyActions"][0].erase("soundMayChange"); }},
        {"action source not an identifier", [](json& j) { j["easyActions"][1]["sourceID"] = 7; }},
    };
    for (const Row& row : rows) {
        json damaged = complete;
        row.damage(damaged);
        // Catches the library's base exception, which leaves open whether a missing key, a wrong
        // type or an unknown name is reported by its own subclass.
        EXPECT_THROW(damaged.get<ExportReviewSettings>(), json::exception) << row.label;
    }
}

TEST(ExportReviewSettings, EveryActionKindIsStoredUnderItsCaseName) {
    using Kind = EasyExportAction::Kind;
    // The table is kept by hand, so a new kind is covered once it gets a row here.
    const std::vector<std::pair<Kind, std::string>> kinds = {
        {Kind::assumeEXs, "assumeEXs"},
        {Kind::sampleZonesOff, "sampleZonesOff"},
        {Kind::timbresOff, "timbresOff"},
        {Kind::omitAddition, "omitAddition"},
        {Kind::disableKarma, "disableKarma"},
        {Kind::disableTone, "disableTone"},
        {Kind::forceDisableTone, "forceDisableTone"},
        {Kind::disableMissingGE, "disableMissingGE"},
    };
    for (const auto& [kind, name] : kinds) {
        EXPECT_EQ(json(kind), name);
        EXPECT_EQ(json(name).get<Kind>(), kind);
    }
    // The lookup functions are case-sensitive and return no value for an unknown name. Decoding
    // JSON with such a name throws instead, as the damaged rows above show.
    EXPECT_EQ(easyExportActionKindFromString("AssumeEXs"), std::nullopt);
    EXPECT_EQ(toneReviewChoiceFromString("forcedisable"), std::nullopt);
}

} // namespace
} // namespace tessaro
