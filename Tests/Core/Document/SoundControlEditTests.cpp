/*
 * Pins down how a sound edit is written to JSON, read back and validated. The tests start from one
 * valid program edit and alter a copy, so a failure points at the change just made. Two tables of
 * named changes drive validation: the first must be refused, the second accepted, and read
 * together they show the edges of the allowed addresses, record sizes and settings. The last test
 * fixes the German error sentences.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/SoundControlEdit.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace tessaro {
namespace {

using nlohmann::json;
using test::SoundRecordFixture::recordWithSettings;

using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;

// An edit of program U-A 5 that switches KARMA on.
SoundControlEdit programEdit() {
    // This edit must stay valid by itself, which the first row of the accepting table checks. If
    // it became invalid, the refusing rows would still throw and prove nothing about their own
    // change.
    SoundControlEdit edit;
    edit.sourceID = *UUID::fromString("11111111-2222-4333-8444-555555555555");
    edit.address = PCGObjectAddress{PCGObjectKind::program, 17, 5};
    // Tempo counts hundredths of a BPM: 9000 is 90.00 BPM, inside the 40.00 to 300.00 that the
    // error sentences name, while the 30001 of a row below is one step too high.
    edit.expectedRecord = recordWithSettings(kProgramRecordBytes, {.tempo = 9000});
    edit.settings = SoundCommonSettings::neutral();
    edit.settings.karmaEnabled = true;
    return edit;
}

TEST(SoundControlEdit, StoredFormKeepsEveryField) {
    SoundControlEdit edit = programEdit();
    edit.settings.nameOverride = "Solo";
    edit.settings.disabledDrumTrack = false;
    const json stored = edit;
    // Comparing the whole key set also catches a key added to the stored form, which checks of the
    // four values alone would let through.
    std::set<std::string> keys;
    for (const auto& [key, value] : stored.items()) {
        keys.insert(key);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"sourceID", "address", "expectedRecord", "settings"}));
    EXPECT_EQ(stored["sourceID"], "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(stored["address"], json::parse(R"({"kind": "program", "bankID": 17, "index": 5})"));
    EXPECT_EQ(stored["expectedRecord"], JSONCoding::encodeBytes(edit.expectedRecord));
    EXPECT_EQ(stored["settings"], json(edit.settings));
    EXPECT_EQ(stored.get<SoundControlEdit>(), edit);

    json withExtra = stored;
    withExtra["note"] = "ignored";
    EXPECT_EQ(withExtra.get<SoundControlEdit>(), edit);
    // Each round starts from the complete stored form, so one key at a time is missing or null.
    // Both must throw, so no field may quietly fall back to a default; the exception type is left
    // open.
    for (const char* key : {"sourceID", "address", "expectedRecord", "settings"}) {
        json missing = stored;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<SoundControlEdit>()) << "without " << key;
        json null = stored;
        null[key] = nullptr;
        EXPECT_ANY_THROW(null.get<SoundControlEdit>()) << key << " null";
    }
}

// One row of a validation table: the change turns a fresh edit into the case, and the name tells
// in a failure message which row broke.
struct EditCase {
    const char* name;
    std::function<void(SoundControlEdit&)> change;
};

TEST(SoundControlEdit, ValidationRefusesEachBrokenRule) {
    // Read with the accepted rows of the next test, these rows mark the edges: program index 127
    // passes and 128 does not, combi bank 13 passes and 14 does not. Program banks are no plain
    // range, as 0, 17 and 30 pass but 6 is refused.
    const std::vector<EditCase> invalid{
        {"program bank 6", [](auto& e) { e.address.bankID = 6; }},
        {"program index 128", [](auto& e) { e.address.index = 128; }},
        {"combi bank 14",
         [](auto& e) {
             e.address = {PCGObjectKind::combi, 14, 0}, e.expectedRecord = Bytes(kCombiRecordBytes);
         }},
        {"program record of combi size",
         [](auto& e) { e.expectedRecord = recordWithSettings(kCombiRecordBytes); }},
        {"combi record of program size", [](auto& e) { e.address.kind = PCGObjectKind::combi; }},
        {"empty record", [](auto& e) { e.expectedRecord.clear(); }},
        {"record whose tempo is 0", [](auto& e) { e.expectedRecord = Bytes(kProgramRecordBytes); }},
        {"record whose volume is 128",
         [](auto& e) { e.expectedRecord = recordWithSettings(kProgramRecordBytes, {.masterVolume = 128}); }},
        {"settings with tempo 30001", [](auto& e) { e.settings.tempo = 30001; }},
        {"settings with a repeated zone",
         [](auto& e) {
             e.settings.disabledSampleZones = std::vector<std::int64_t>{2, 2};
         }},
        {"settings that do not write into the record: a combi's drum track",
         [](auto& e) {
             // Address and record are both made to fit a combi, so that the drum track setting is
             // left as the reason for the refusal.
             e.address = {PCGObjectKind::combi, 3, 0},
             e.expectedRecord = recordWithSettings(kCombiRecordBytes);
             e.settings.disabledDrumTrack = true;
         }},
        {"settings that do not write into the record: an unknown parameter",
         [](auto& e) {
             e.settings.parameterChanges = std::vector<SoundParameterChange>{{"hd1:3", 1}};
         }},
    };
    for (const EditCase& row : invalid) {
        SoundControlEdit edit = programEdit();
        row.change(edit);
        SCOPED_TRACE(row.name);
        test::expectErrorCase<SoundEditError>([&] { edit.validate(); },
                                              SoundEditError::Case::invalidSettings);
    }

    // A name of 25 characters is refused with another error type, so this case cannot join the
    // table, whose loop expects invalidSettings for each row.
    SoundControlEdit longName = programEdit();
    longName.settings.nameOverride = std::string(25, 'n');
    test::expectErrorCase<DraftSlotEditError>([&] { longName.validate(); },
                                              DraftSlotEditError::Case::outOfRange);
}

TEST(SoundControlEdit, ValidationAcceptsProgramsAndCombisOfEverySourceBank) {
    // The last row takes its settings straight from the record: an edit that changes nothing is
    // valid, not an error.
    const std::vector<EditCase> valid{
        {"program U-A 5", [](auto&) {}},
        {"program bank 0, index 0", [](auto& e) { e.address.bankID = 0, e.address.index = 0; }},
        {"program bank 30, index 127", [](auto& e) { e.address.bankID = 30, e.address.index = 127; }},
        {"combi bank 13",
         [](auto& e) {
             // Address and record have to change together, as a combi address beside a
             // program-sized record is refused in the table above.
             e.address = {PCGObjectKind::combi, 13, 127},
             e.expectedRecord = recordWithSettings(kCombiRecordBytes);
         }},
        {"settings equal to the record",
         [](auto& e) { e.settings = SoundCommonSettings::read(e.expectedRecord); }},
    };
    for (const EditCase& row : valid) {
        SoundControlEdit edit = programEdit();
        row.change(edit);
        EXPECT_NO_THROW(edit.validate()) << row.name;
    }
}

TEST(SoundControlEdit, SoundEditErrorSentences) {
    // The whole text is compared, so a new wording has to be entered here too; the easy export
    // tests expect this first sentence as well.
    EXPECT_EQ(SoundEditError::invalidSettings().description(),
              "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.");
    EXPECT_EQ(SoundEditError::changedSource().description(),
              "Die Klangquelle stimmt nicht mehr mit dem gespeicherten Ausgangsstand überein.");
    EXPECT_EQ(SoundEditError::changedProject().description(),
              "Die Klangeinstellungen wurden inzwischen geändert. Bitte neu laden.");
}

} // namespace
} // namespace tessaro
