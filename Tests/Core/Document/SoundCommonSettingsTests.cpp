/*
 * Exercises the settings that programs and combis have in common along their whole path: read out
 * of a record's bytes, turned into JSON and back, validated on their own, and written into a
 * record again. Most tests start from a valid value, either everyOptionalSet or the neutral
 * settings, and change one thing in it. validate judges what can be known without a record, while
 * applying and checkAppliesTo also judge whether an edit fits the bytes they are given. Records
 * are built by the fixture helpers, so expected results can be stated as single bytes at fixed
 * offsets.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/KronosProject.h"
#include "Document/ProjectSoundName.h"
#include "Document/SoundCommonSettings.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <variant>

namespace tessaro {
namespace {

using nlohmann::json;
using test::SoundRecordFixture::FixtureCommonSettings;
using test::SoundRecordFixture::recordWithSettings;

using test::PCGLayout::kCombiRecordBytes;
using test::PCGLayout::kProgramRecordBytes;

// Fixed rather than random, because the storage test compares the stored donorSourceID with this
// literal text.
const UUID kDonor = *UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");

// A valid override of IFX 4 with IFX 1 of program U-A 3.
SoundEffectOverride effectOverride(std::int64_t slot = 3, std::int64_t donorSlot = 0) {
    // Byte 0 of the 65-byte block is the effect type; the other 64 bytes are filler that the last
    // test recognises in the written record. Type 42 must match the effect number in the key
    // "fx3/effect/42:17" used with this override.
    Bytes block(65, 0x11);
    block[0] = 42;
    // Slots count from 0 through all effect groups: 0–11 are IFX, 12–13 MFX and 14–15 TFX. Both
    // slots of an override must lie in the same group, so callers that pass other numbers decide
    // whether the result is still valid.
    return SoundEffectOverride{slot, kDonor, PCGObjectAddress{PCGObjectKind::program, 17, 3}, donorSlot,
                               block};
}

// A well-formed disable for timbre 5. Timbre blocks of 188 bytes start at 4802, so this one starts
// at 4802 + 940 = 5742 and the two offsets are 5796 and 5828. Sixteen blocks end at 7810, the
// length of a combi record. The two expected copies have the lengths of a program record, 4960,
// and of one timbre block.
EXiToneDisable exiDisable() {
    return EXiToneDisable{5,
                          PCGObjectAddress{PCGObjectKind::program, 1, 9},
                          Bytes(4960, 3),
                          Bytes(188, 4),
                          {4802 + 188 * 5 + 54, 4802 + 188 * 5 + 86}};
}

// Must pass validate as it stands, or the refusal tests could no longer tell which change caused
// the error. Several of their lambdas use effectOverrides->front() and forcedEXiTone->front()
// without a check, so both lists must stay set and hold at least one element.
SoundCommonSettings everyOptionalSet() {
    SoundCommonSettings settings = SoundCommonSettings::neutral();
    settings.nameOverride = "Grand Piano Ä";
    // Tempo is held in hundredths of a BPM, so this is 95.50 BPM.
    settings.tempo = 9550;
    settings.karmaEnabled = true;
    settings.effectsEnabled[4] = false;
    settings.masterReturns = {0, 64};
    settings.disabledSampleZones = std::vector<std::int64_t>{0, 9};
    settings.disabledEXiSampleZones = std::vector<std::int64_t>{5};
    settings.frozenToneOffsets = std::vector<std::int64_t>{2603};
    settings.forcedToneOffsets = std::vector<std::int64_t>{2606, 2610};
    settings.disabledDrumTrack = true;
    settings.forcedEXiTone = std::vector<EXiToneDisable>{exiDisable()};
    // Covers both shapes of key, one into the combi record and one into an effect slot, and a
    // negative value, which has to keep its sign in JSON.
    settings.parameterChanges =
        std::vector<SoundParameterChange>{{"combi:38536", 7}, {"fx3/effect/42:17", -4}};
    settings.effectOverrides = std::vector<SoundEffectOverride>{effectOverride()};
    settings.masterVolume = 90;
    return settings;
}

// Returns a set, so the comparison ignores order but is exact: a key too many fails as surely as a
// missing one.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

// The keys that are written even for neutral settings and without which decoding throws. A new
// required setting has to be added here; a new optional one belongs in the key lists of the two
// storage tests below.
const std::set<std::string> kRequiredKeys{"tempo",          "karmaEnabled",  "karmaLatch",
                                          "effectsEnabled", "masterReturns", "masterVolume"};

TEST(SoundCommonSettings, EveryOptionalSurvivesTheStoredForm) {
    const SoundCommonSettings settings = everyOptionalSet();
    // Goes through the implicit conversion to JSON, the same route that the stored form takes when
    // it is nested in other values.
    const json stored = settings;
    std::set<std::string> expectedKeys = kRequiredKeys;
    expectedKeys.insert({"nameOverride", "disabledSampleZones", "disabledEXiSampleZones", "frozenToneOffsets",
                         "forcedToneOffsets", "disabledDrumTrack", "forcedEXiTone", "parameterChanges",
                         "effectOverrides"});
    EXPECT_EQ(keysOf(stored), expectedKeys);
    // The nested objects are checked by name too, since renaming one of their keys would leave
    // existing stored projects unreadable while a plain round trip still passed.
    EXPECT_EQ(keysOf(stored["effectOverrides"][0]),
              (std::set<std::string>{"slot", "donorSourceID", "donorAddress", "donorSlot", "expectedBlock"}));
    EXPECT_EQ(keysOf(stored["forcedEXiTone"][0]),
              (std::set<std::string>{"timbre", "program", "expectedProgram", "expectedControls", "offsets"}));
    EXPECT_EQ(stored["parameterChanges"][1], json::parse(R"({"key": "fx3/effect/42:17", "value": -4})"));
    EXPECT_EQ(stored["effectOverrides"][0]["donorSourceID"], "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    // Byte blocks are stored in the encoding of JSONCoding, not as a JSON array of numbers.
    EXPECT_EQ(stored["effectOverrides"][0]["expectedBlock"],
              JSONCoding::encodeBytes(settings.effectOverrides->front().expectedBlock));
    EXPECT_EQ(stored["effectsEnabled"][4], false);
    // Compares the whole value, so a field that is written but not read back, or the reverse,
    // shows up here.
    EXPECT_EQ(stored.get<SoundCommonSettings>(), settings);
}

// Unset optionals leave no key behind, not even a null. On the way back the reader is more
// tolerant: null counts as absent and unknown keys are skipped.
TEST(SoundCommonSettings, NeutralSettingsWriteOnlyTheRequiredKeys) {
    const SoundCommonSettings& neutral = SoundCommonSettings::neutral();
    EXPECT_EQ(neutral.tempo, 12000);
    EXPECT_FALSE(neutral.karmaEnabled || neutral.karmaLatch);
    EXPECT_EQ(neutral.effectsEnabled, std::vector<bool>(16, true));
    EXPECT_EQ(neutral.masterReturns, (std::vector<std::int64_t>{127, 127}));
    EXPECT_EQ(neutral.masterVolume, 127);
    // Neutral settings are the starting point of the applying tests, so they have to be valid
    // themselves.
    EXPECT_NO_THROW(neutral.validate());

    json stored = neutral;
    EXPECT_EQ(keysOf(stored), kRequiredKeys);
    for (const char* key :
         {"nameOverride", "disabledSampleZones", "disabledEXiSampleZones", "frozenToneOffsets",
          "forcedToneOffsets", "disabledDrumTrack", "forcedEXiTone", "parameterChanges", "effectOverrides"}) {
        // An explicit null must decode to an unset optional, not to an empty list or to false;
        // otherwise the comparison below would fail.
        stored[key] = nullptr;
    }
    // A key the reader does not know must not stop it from decoding the rest.
    stored["laterSetting"] = 1;
    EXPECT_EQ(stored.get<SoundCommonSettings>(), neutral);
}

// Required settings have no silent default: a document without one of them is refused rather than
// filled up with neutral values.
TEST(SoundCommonSettings, DecodingNeedsEveryRequiredKey) {
    for (const std::string& key : kRequiredKeys) {
        json missing = SoundCommonSettings::neutral();
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<SoundCommonSettings>()) << "without " << key;
    }
    json wrongType = SoundCommonSettings::neutral();
    // The switches are strict booleans; the number 1 is not taken for true.
    wrongType["effectsEnabled"][0] = 1;
    EXPECT_ANY_THROW(wrongType.get<SoundCommonSettings>());
    json exiWithoutProgram = everyOptionalSet();
    exiWithoutProgram["forcedEXiTone"][0].erase("program");
    EXPECT_ANY_THROW(exiWithoutProgram.get<SoundCommonSettings>());
    json exiWithoutTimbre = everyOptionalSet();
    // Inside a disable the timbre is optional while the program is required, so dropping the
    // timbre yields nullopt instead of an error.
    exiWithoutTimbre["forcedEXiTone"][0].erase("timbre");
    EXPECT_EQ(exiWithoutTimbre.get<SoundCommonSettings>().forcedEXiTone->front().timbre, std::nullopt);
}

TEST(SoundCommonSettings, ReadTakesTheCommonFieldsOfProgramsAndCombis) {
    FixtureCommonSettings stored;
    // 30000 is the highest tempo allowed, and the levels below include 0 and 1, so this also shows
    // that reading accepts values at the edge of the ranges.
    stored.tempo = 30000;
    stored.karmaOn = true;
    stored.karmaLatch = true;
    stored.effectsOn[0] = false;
    stored.effectsOn[15] = false;
    stored.masterReturns = {0, 100};
    stored.masterVolume = 1;
    // One pass for each record length. The same expectations hold for both, because the common
    // fields are read in the same way from a program and a combi.
    for (const std::size_t size : {kProgramRecordBytes, kCombiRecordBytes}) {
        const SoundCommonSettings settings = SoundCommonSettings::read(recordWithSettings(size, stored));
        EXPECT_EQ(settings.tempo, 30000);
        EXPECT_TRUE(settings.karmaEnabled && settings.karmaLatch);
        std::vector<bool> effects(16, true);
        effects[0] = effects[15] = false;
        EXPECT_EQ(settings.effectsEnabled, effects);
        EXPECT_EQ(settings.masterReturns, (std::vector<std::int64_t>{0, 100}));
        EXPECT_EQ(settings.masterVolume, 1);
        // Reading fills in only what the record stores. The optionals describe edits, so they stay
        // unset after a read and writing the result back edits nothing.
        EXPECT_EQ(settings.nameOverride, std::nullopt);
        EXPECT_EQ(settings.disabledSampleZones, std::nullopt);
        EXPECT_EQ(settings.parameterChanges, std::nullopt);
    }
    // The fixture's default record carries neutral values, which lets later tests take it as a
    // base that reads without errors.
    EXPECT_EQ(SoundCommonSettings::read(recordWithSettings(kProgramRecordBytes)),
              SoundCommonSettings::neutral());
}

// Uses bytes in which the neighbouring bits are set and the wanted ones are clear, so a reader
// that tested the whole byte for nonzero would report everything as switched on.
TEST(SoundCommonSettings, ReadLooksOnlyAtTheSwitchAndKarmaBits) {
    Bytes record = recordWithSettings(kProgramRecordBytes);
    for (const std::size_t offset : SoundCommonSettings::effectOffsets) {
        record[offset] = 0xBF; // every bit but the switch
    }
    // Clears the top two bits and sets the other six; both KARMA flags must then read as false.
    record[test::SoundRecordFixture::kKarmaOffset] = 0x3F;
    const SoundCommonSettings settings = SoundCommonSettings::read(record);
    EXPECT_EQ(settings.effectsEnabled, std::vector<bool>(16, false));
    EXPECT_FALSE(settings.karmaEnabled || settings.karmaLatch);
    for (int slot = 0; slot < 16; ++slot) {
        // The loop above wrote through the same offset table that read uses, so a wrong entry
        // would cancel itself out. Comparing the table with the fixture's own offsets closes that
        // gap.
        EXPECT_EQ(SoundCommonSettings::effectOffsets[slot],
                  test::SoundRecordFixture::effectSwitchOffset(slot));
    }
}

// A stored value out of range is named with its value, so that the user knows what to look for; a record
// of another length has no settings to name.
TEST(SoundCommonSettings, ReadRefusesRecordsWithoutValidSettings) {
    // The sentence without a value, used when the length of the record already rules out reading
    // any field.
    const std::string generic = "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.";
    const struct {
        const char* name;
        Bytes record;
        std::string sentence;
    } cases[] = {
        {"tempo 0", recordWithSettings(kProgramRecordBytes, {.tempo = 0}),
         "Das gespeicherte Tempo 0.00 BPM liegt außerhalb von 40.00–300.00 BPM."},
        {"tempo 3999", recordWithSettings(kCombiRecordBytes, {.tempo = 3999}),
         "Das gespeicherte Tempo 39.99 BPM liegt außerhalb von 40.00–300.00 BPM."},
        {"tempo 30001", recordWithSettings(kProgramRecordBytes, {.tempo = 30001}),
         "Das gespeicherte Tempo 300.01 BPM liegt außerhalb von 40.00–300.00 BPM."},
        {"return 128", recordWithSettings(kProgramRecordBytes, {.masterReturns = {127, 128}}),
         "MFX 2 Return ist mit 128 gespeichert; erlaubt sind 0–127."},
        {"volume 128", recordWithSettings(kCombiRecordBytes, {.masterVolume = 128}),
         "Die Master-Lautstärke ist mit 128 gespeichert; erlaubt sind 0–127."},
        {"4,959 bytes", Bytes(kProgramRecordBytes - 1), generic},
        {"7,811 bytes", Bytes(kCombiRecordBytes + 1), generic},
        {"a timbre block", Bytes(188), generic},
        {"nothing", Bytes(), generic},
    };
    // Each record is tried for the error case and for the exact sentence, since different causes
    // share the case invalidSettings and differ only in their text. Tempo 3999 must appear as
    // 39.99, and the second return as MFX 2, counted from 1.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<SoundEditError>([&] { SoundCommonSettings::read(row.record); },
                                              SoundEditError::Case::invalidSettings);
        EXPECT_EQ(test::caughtSentence([&] { SoundCommonSettings::read(row.record); }), row.sentence);
        // The check that builds nothing refuses each record the same way.
        EXPECT_EQ(test::caughtSentence([&] { SoundCommonSettings::checkReadable(row.record); }),
                  row.sentence);
    }
}

// Read for a sound of the project, a refusal says which sound of which file it is, once.
TEST(SoundCommonSettings, ReadOfASoundNamesItsPlaceAndFile) {
    KronosProject project;
    SourceVersion source;
    source.id = UUID::random();
    // Only the last part of the path, "Live.PCG", may appear in the sentence.
    source.pcgLocationHint = "/sets/Live.PCG";
    project.sources.push_back(source);
    const Bytes record = recordWithSettings(kCombiRecordBytes, {.tempo = 0});
    // The bank name depends on the kind of object: combi bank 7 is U-A here, while program U-A has
    // bank number 17. The slot number is padded to three digits, so 3 becomes 003.
    EXPECT_EQ(test::caughtSentence([&] {
                  SoundCommonSettings::readOf(record, project, source.id, {PCGObjectKind::combi, 7, 3});
              }),
              "Combi U-A 003 in „Live.PCG“: Das gespeicherte Tempo 0.00 BPM liegt außerhalb von 40.00–300.00 BPM.");
    // This source is not in the project, so there is no file name to show and the sentence falls
    // back to the text of the ID. The refusal of the 10-byte record must still come through.
    const UUID unknown = UUID::random();
    EXPECT_EQ(test::caughtSentence([&] {
                  SoundCommonSettings::readOf(Bytes(10), project, unknown, {PCGObjectKind::program, 0, 12});
              }),
              "Program I-A 012 in „" + unknown.toString() +
                  "“: Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.");
}

using ExpectedSettingsError = std::variant<SoundEditError::Case, DraftSlotEditError::Case>;

// One row of the validation tables: a change made to a fresh everyOptionalSet and the error it
// must cause. The table of accepted edges uses the same type and ignores the expected error.
struct SettingsCase {
    const char* name;
    std::function<void(SoundCommonSettings&)> change;
    // Rows about names set this themselves, because names are refused with the errors of the slot
    // editor and the other settings with SoundEditError.
    ExpectedSettingsError expected = SoundEditError::Case::invalidSettings;
};

// The two error enums belong to different exception types, so the alternative held by the variant
// decides which type has to be thrown, not just which case.
void expectRefusal(const SoundCommonSettings& settings, const ExpectedSettingsError& expected) {
    if (const auto* soundCase = std::get_if<SoundEditError::Case>(&expected)) {
        test::expectErrorCase<SoundEditError>([&] { settings.validate(); }, *soundCase);
    } else {
        test::expectErrorCase<DraftSlotEditError>([&] { settings.validate(); },
                                                  std::get<DraftSlotEditError::Case>(expected));
    }
}

TEST(SoundCommonSettings, ValidationRefusesEachBrokenRule) {
    using Zones = std::vector<std::int64_t>;
    const auto outOfRange = DraftSlotEditError::Case::outOfRange;
    const auto notRepresentable = DraftSlotEditError::Case::textNotRepresentable;
    // A name has at most 24 characters, all from Latin-1 and none of them a control character:
    // tab, line break, DEL and U+0085 are refused, as is the euro sign, which lies outside
    // Latin-1. The lone byte C3 begins a two-byte UTF-8 sequence that never ends. Too long a name
    // is outOfRange, a bad character textNotRepresentable.
    const std::vector<SettingsCase> cases{
        {"25-character name", [](auto& s) { s.nameOverride = std::string(25, 'a'); }, outOfRange},
        {"name with a tab", [](auto& s) { s.nameOverride = "Grand\tPiano"; }, notRepresentable},
        {"name ending in a line break", [](auto& s) { s.nameOverride = "Piano\n"; }, notRepresentable},
        {"name with the euro sign", [](auto& s) { s.nameOverride = "Piano €"; }, notRepresentable},
        {"name with DEL", [](auto& s) { s.nameOverride = "Piano\x7F"; }, notRepresentable},
        {"name with a C1 control", [](auto& s) { s.nameOverride = "Piano\u0085"; }, notRepresentable},
        {"name that is not UTF-8", [](auto& s) { s.nameOverride = "Piano\xC3"; }, notRepresentable},
        {"EXi zone 8", [](auto& s) { s.disabledEXiSampleZones = Zones{8}; }},
        {"EXi zone -1", [](auto& s) { s.disabledEXiSampleZones = Zones{-1}; }},
        {"EXi zone twice",
         [](auto& s) {
             // All three numbers are within 0–7; the repeated 3 alone makes the list invalid, even
             // though the two are not adjacent.
             s.disabledEXiSampleZones = Zones{3, 1, 3};
         }},
        {"HD-1 zone 16", [](auto& s) { s.disabledSampleZones = Zones{16}; }},
        {"HD-1 zone twice",
         [](auto& s) {
             // Zone 0 is valid once, so the refusal comes from the repetition.
             s.disabledSampleZones = Zones{0, 0};
         }},
        {"8,193 parameter changes",
         [](auto& s) { s.parameterChanges = std::vector<SoundParameterChange>(8193); }},
        {"17 effect overrides",
         [](auto& s) { s.effectOverrides = std::vector<SoundEffectOverride>(17, effectOverride()); }},
        {"17 EXi disables", [](auto& s) { s.forcedEXiTone = std::vector<EXiToneDisable>(17, exiDisable()); }},
        {"override IFX from MFX", [](auto& s) { s.effectOverrides->front().donorSlot = 12; }},
        {"override MFX from TFX",
         [](auto& s) { s.effectOverrides = std::vector<SoundEffectOverride>{effectOverride(13, 14)}; }},
        {"override slot 16", [](auto& s) { s.effectOverrides->front().slot = 16; }},
        {"override donor slot -1", [](auto& s) { s.effectOverrides->front().donorSlot = -1; }},
        {"override donor in program bank 6",
         [](auto& s) { s.effectOverrides->front().donorAddress.bankID = 6; }},
        {"override donor combi bank 14",
         [](auto& s) {
             // The limit for banks depends on the kind of object: combi bank 13 is the last one
             // accepted as a donor, whereas program bank 17 is valid and program bank 6 is not.
             s.effectOverrides->front().donorAddress = {PCGObjectKind::combi, 14, 0};
         }},
        {"override block of 64 bytes", [](auto& s) { s.effectOverrides->front().expectedBlock.pop_back(); }},
        {"override block of 66 bytes",
         [](auto& s) { s.effectOverrides->front().expectedBlock.push_back(0); }},
        {"override effect type 198", [](auto& s) { s.effectOverrides->front().expectedBlock[0] = 198; }},
        {"tempo 3999", [](auto& s) { s.tempo = 3999; }},
        {"tempo 30001", [](auto& s) { s.tempo = 30001; }},
        {"15 effect switches", [](auto& s) { s.effectsEnabled.pop_back(); }},
        {"17 effect switches", [](auto& s) { s.effectsEnabled.push_back(true); }},
        {"3 master returns",
         [](auto& s) {
             // Each level is valid; the list must hold exactly two, one for each MFX return.
             s.masterReturns = {127, 127, 127};
         }},
        {"1 master return", [](auto& s) { s.masterReturns = {127}; }},
        {"master return 128",
         [](auto& s) {
             // The first return is valid, so this fails only if the check goes past the first
             // element.
             s.masterReturns = {0, 128};
         }},
        {"master return -1",
         [](auto& s) {
             // Levels are signed in memory, so the lower bound needs its own check; once cut down
             // to a byte, -1 would be stored as 255.
             s.masterReturns = {-1, 0};
         }},
        {"master volume 128", [](auto& s) { s.masterVolume = 128; }},
        {"master volume -1", [](auto& s) { s.masterVolume = -1; }},
    };
    for (const SettingsCase& row : cases) {
        // A fresh copy for each row keeps one broken rule from hiding the next.
        SoundCommonSettings settings = everyOptionalSet();
        row.change(settings);
        SCOPED_TRACE(row.name);
        expectRefusal(settings, row.expected);
    }
}

// The counterpart of the refusals: the last values still allowed, and the fields that validate
// leaves to applying because they cannot be judged without a record.
TEST(SoundCommonSettings, ValidationAcceptsTheEdgesAndLeavesRecordDependentFieldsAlone) {
    // The name limit counts characters, not bytes: "ÄÖÜäöüß Grand Piano 1234" has 24 characters
    // but takes 31 bytes in UTF-8. The lists of 8,192 changes and 16 EXi disables consist of equal
    // elements, so validate bounds their number without objecting to repetition.
    const std::vector<SettingsCase> cases{
        {"every optional", [](auto&) {}},
        {"24 Latin-1 characters", [](auto& s) { s.nameOverride = "ÄÖÜäöüß Grand Piano 1234"; }},
        {"empty name", [](auto& s) { s.nameOverride = ""; }},
        {"name with no-break space and ÿ", [](auto& s) { s.nameOverride = "\u00A0Piano\u00FF"; }},
        {"all 16 HD-1 zones",
         [](auto& s) {
             // Zones need not be in ascending order; being in range and distinct is enough.
             s.disabledSampleZones =
                 std::vector<std::int64_t>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
         }},
        {"EXi zone 7",
         [](auto& s) {
             s.disabledEXiSampleZones = std::vector<std::int64_t>{7, 0};
         }},
        {"empty zone lists",
         [](auto& s) { s.disabledSampleZones = s.disabledEXiSampleZones = std::vector<std::int64_t>{}; }},
        {"8,192 parameter changes",
         [](auto& s) { s.parameterChanges = std::vector<SoundParameterChange>(8192); }},
        {"16 EXi disables", [](auto& s) { s.forcedEXiTone = std::vector<EXiToneDisable>(16, exiDisable()); }},
        {"MFX from MFX and TFX from TFX",
         [](auto& s) {
             // Slots may differ as long as the group is the same: 12 and 13 are both MFX, 14 and
             // 15 both TFX.
             s.effectOverrides =
                 std::vector<SoundEffectOverride>{effectOverride(12, 13), effectOverride(15, 14)};
         }},
        {"effect type 197", [](auto& s) { s.effectOverrides->front().expectedBlock[0] = 197; }},
        {"donor combi bank 13",
         [](auto& s) {
             s.effectOverrides->front().donorAddress = {PCGObjectKind::combi, 13, 127};
         }},
        {"tempo 4000 and levels 0",
         [](auto& s) {
             s.tempo = 4000, s.masterReturns = {0, 0}, s.masterVolume = 0;
         }},
        {"tone offsets and drum track are not checked here",
         [](auto& s) {
             // Whether an offset or key exists depends on the record and the parameter table, so
             // even -5 and an unknown key pass at this stage. Passing validate therefore does not
             // mean that the settings can be written.
             s.frozenToneOffsets = std::vector<std::int64_t>{-5, 99999};
             s.forcedToneOffsets = std::vector<std::int64_t>{-5};
             s.disabledDrumTrack = true;
             s.forcedEXiTone->front().offsets.clear();
             s.parameterChanges->front().key = "no such key";
         }},
    };
    for (const SettingsCase& row : cases) {
        SoundCommonSettings settings = everyOptionalSet();
        row.change(settings);
        EXPECT_NO_THROW(settings.validate()) << row.name;
    }
}

// A stored name takes 24 bytes, one for each character, filled up with zeros. Spaces at either end
// are part of the name and stay.
TEST(SoundCommonSettingsName, EncodesLatin1PaddedAndUntrimmed) {
    Bytes expected(24, 0);
    const std::string text = " Pi\xC3\xA4no "; // " Piäno " in UTF-8
    // The two UTF-8 bytes C3 A4 become the single byte E4, so seven characters give seven bytes
    // and 17 zeros follow.
    const Bytes latin1{' ', 'P', 'i', 0xE4, 'n', 'o', ' '};
    std::copy(latin1.begin(), latin1.end(), expected.begin());
    EXPECT_EQ(ProjectSoundName::encode(text), expected);
    EXPECT_EQ(ProjectSoundName::encode(""), Bytes(24, 0));
    // A name of full length fills the field completely and has no terminating zero.
    EXPECT_EQ(ProjectSoundName::encode(std::string(24, 'x')), Bytes(24, 'x'));
}

// These sentences are shown to the user, and names of sounds are refused with the same errors as
// names of slots, so the wording is pinned here.
TEST(SoundCommonSettingsName, ErrorsCarryTheSlotEditorSentences) {
    EXPECT_EQ(
        DraftSlotEditError::outOfRange().description(),
        "Der Wert liegt außerhalb des zulässigen Bereichs. Textgrenzen: 24 Zeichen für Slotnamen, 512 für "
        "Kommentare.");
    EXPECT_EQ(DraftSlotEditError::textNotRepresentable().description(),
              "Der Text enthält Zeichen, die der Kronos-Zeichensatz nicht unterstützt.");
    EXPECT_EQ(DraftSlotEditError::invalidSlot().description(),
              "Die Slot-Daten entsprechen nicht dem unterstützten Kronos-Format.");
    EXPECT_EQ(DraftSlotEditError::unknownCommentTail().description(),
              "Der Kommentar enthält nicht ausgewertete Zusatzdaten und kann nicht sicher ersetzt werden.");
}

// A record whose every byte is noise, except the common fields, which carry valid values.
Bytes noisyRecord(std::size_t size, std::uint32_t seed) {
    // The noise comes from the seed alone, so a failing record can be rebuilt. The unsigned
    // product wraps around by design, and each byte is taken from the top of the state, because
    // the low bits of such a generator repeat after short periods.
    Bytes record(size);
    for (std::uint8_t& byte : record) {
        seed = seed * 1664525U + 1013904223U;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    // Has to come after the noise: random bytes would often give a tempo or level out of range and
    // read would throw. The tempo lies between 4000 and 29999, inside the allowed range.
    test::SoundRecordFixture::setCommonSettings(record, {.tempo = 4000 + static_cast<int>(seed % 26000),
                                                         .karmaOn = (seed & 1) != 0,
                                                         .masterReturns = {3, 126},
                                                         .masterVolume = 77});
    return record;
}

TEST(SoundCommonSettingsApplying, ReadSettingsWriteTheSameRecordBack) {
    for (const std::size_t size : {kProgramRecordBytes, kCombiRecordBytes}) {
        for (const std::uint32_t seed : {1U, 2U, 77U}) {
            const Bytes record = noisyRecord(size, seed);
            // Reading and writing back must be an identity on every byte. Noise makes a stray
            // write visible, for instance one that clears the bits next to an effect switch.
            EXPECT_EQ(SoundCommonSettings::read(record).applying(record), record) << size << " seed " << seed;
        }
    }
}

TEST(SoundCommonSettingsApplying, NeutralSettingsSwitchEveryEffectOnAndLevelsUp) {
    Bytes zero(kProgramRecordBytes, 0);
    // The tempo is stored low byte first: 0x2EE0 is 12000. Without these two bytes the zero record
    // would have tempo 0 and read would refuse it.
    zero[1304] = 0xE0;
    zero[1305] = 0x2E;
    const SoundCommonSettings read = SoundCommonSettings::read(zero);
    EXPECT_EQ(read.tempo, 12000);
    EXPECT_EQ(read.effectsEnabled, std::vector<bool>(16, false));

    const Bytes neutral = SoundCommonSettings::neutral().applying(zero);
    Bytes expected = zero;
    for (const std::size_t offset : SoundCommonSettings::effectOffsets) {
        // The switch is bit 0x40, and since the rest of the byte was zero, exactly this value must
        // appear.
        expected[offset] = 0x40;
    }
    // The two master returns and the master volume, the other bytes that neutral settings change
    // in this record. The tempo already matches and stays as it is.
    expected[1048] = expected[1049] = expected[1188] = 127;
    EXPECT_EQ(neutral, expected);
    EXPECT_EQ(SoundCommonSettings::read(neutral), SoundCommonSettings::neutral());

    Bytes full = zero;
    // Byte 163 holds the switch of effect slot 1. With all the lower bits set, switching it off
    // must give 0x7F without 0x40, which is 0x3F, and switching it on must leave 0x7F.
    full[163] = 0x7F;
    SoundCommonSettings oneOff = SoundCommonSettings::neutral();
    oneOff.effectsEnabled[1] = false;
    EXPECT_EQ(oneOff.applying(full)[163], 0x3F);
    EXPECT_EQ(SoundCommonSettings::neutral().applying(full)[163], 0x7F);
}

TEST(SoundCommonSettingsApplying, SpecialEditsWriteTheirFields) {
    namespace fixture = test::PCGRecordFixture;
    Bytes program = test::SoundRecordFixture::recordWithSettings(kProgramRecordBytes);
    // Mode 1 is needed for zone 9 below; with mode 0, a single oscillator, zones from 8 on are
    // refused.
    fixture::setOscillatorMode(program, 1);
    fixture::setDrumTrackProgram(program, 17, 9);
    // Bits are set beforehand around those that the edits clear, so the expected bytes also show
    // which bits must survive.
    program[1295] = 0xFF;
    program[fixture::zoneOffset(0, 0)] = 0xFF;
    program[fixture::zoneOffset(1, 1)] = 0x02;
    SoundCommonSettings settings = SoundCommonSettings::read(program);
    settings.nameOverride = "Grand";
    settings.disabledDrumTrack = true;
    // Zones are numbered through both oscillators, eight for each: 9 is 8 + 1, zone 1 of
    // oscillator 1, which is the byte at zoneOffset(1, 1).
    settings.disabledSampleZones = std::vector<std::int64_t>{0, 9};
    const Bytes edited = settings.applying(program);
    Bytes expected = program;
    std::copy_n("Grand", 5, expected.begin());
    // Disabling the drum track clears bit 0x10 here and also replaces its program reference in the
    // two bytes at 2688.
    expected[1295] = 0xEF;
    expected[2688] = 0;
    expected[2689] = 6;
    // Disabling a zone clears the low two bits and keeps the other six, so 0xFF becomes 0xFC and
    // 0x02 becomes 0.
    expected[fixture::zoneOffset(0, 0)] = 0xFC;
    expected[fixture::zoneOffset(1, 1)] = 0x00;
    EXPECT_EQ(edited, expected);

    Bytes exi = test::SoundRecordFixture::recordWithSettings(kProgramRecordBytes);
    fixture::setOscillatorMode(exi, 3);
    fixture::setEXiInstrument(exi, 1, 4);
    // Four bits are set so that the result shows that reference 5 clears bit 0x02 alone: 0x0F
    // becomes 0x0D.
    exi[4501] = 0x0F;
    SoundCommonSettings references = SoundCommonSettings::read(exi);
    references.disabledEXiSampleZones = std::vector<std::int64_t>{5};
    EXPECT_EQ(references.applying(exi)[4501], 0x0D);

    const Bytes combi = test::SoundRecordFixture::recordWithSettings(kCombiRecordBytes);
    SoundCommonSettings noZones = SoundCommonSettings::read(combi);
    // An empty zone list and a false drum track flag mean no edit, so even a combi, which would
    // refuse a real one, comes back unchanged.
    noZones.disabledSampleZones = std::vector<std::int64_t>{};
    noZones.disabledDrumTrack = false;
    EXPECT_EQ(noZones.applying(combi), combi);
}

// The check a project's validation makes of each edit skips the written copy where no setting depends on
// the record; it must still refuse and accept exactly what writing the settings does.
TEST(SoundCommonSettingsApplying, EditsThatDoNotFitTheRecordAreRefused) {
    namespace fixture = test::PCGRecordFixture;
    // The records build on each other by copying, so the two EXi variants differ only in the
    // instrument of slot 1, and that alone decides whether sample references may be disabled.
    Bytes singleOscillator = test::SoundRecordFixture::recordWithSettings(kProgramRecordBytes);
    fixture::setOscillatorMode(singleOscillator, 0);
    const Bytes combi = test::SoundRecordFixture::recordWithSettings(kCombiRecordBytes);
    Bytes exiWithoutSamples = singleOscillator;
    fixture::setOscillatorMode(exiWithoutSamples, 3);
    fixture::setEXiInstrument(exiWithoutSamples, 1, 2);
    Bytes exi = exiWithoutSamples;
    fixture::setEXiInstrument(exi, 1, 4);
    const Bytes shortRecord(188, 0);
    struct Case {
        const char* name;
        // A reference, not a copy: the records above must be declared before the table and outlive
        // it.
        const Bytes& record;
        std::function<void(SoundCommonSettings&)> change;
        bool refused = true;
    };
    const std::vector<Case> cases{
        {"zone 8 of a single oscillator", singleOscillator,
         [](SoundCommonSettings& s) { s.disabledSampleZones = std::vector<std::int64_t>{8}; }},
        {"a zone of a combi", combi,
         [](SoundCommonSettings& s) { s.disabledSampleZones = std::vector<std::int64_t>{0}; }},
        {"the drum track of a combi", combi, [](SoundCommonSettings& s) { s.disabledDrumTrack = true; }},
        {"EXi references of an HD-1 program", singleOscillator,
         [](SoundCommonSettings& s) { s.disabledEXiSampleZones = std::vector<std::int64_t>{0}; }},
        {"EXi references of a slot without samples", exiWithoutSamples,
         [](SoundCommonSettings& s) { s.disabledEXiSampleZones = std::vector<std::int64_t>{4}; }},
        {"an empty list of EXi references of a combi", combi,
         [](SoundCommonSettings& s) { s.disabledEXiSampleZones = std::vector<std::int64_t>{}; }},
        {"a parameter the table lacks", combi,
         [](SoundCommonSettings& s) {
             // The key has the right form but names no known parameter, which comes to light only
             // when the change is looked up.
             s.parameterChanges = std::vector<SoundParameterChange>{{"combi:1", 1}};
         }},
        {"a tone freeze of no control", singleOscillator,
         [](SoundCommonSettings& s) { s.frozenToneOffsets = std::vector<std::int64_t>{2603}; }},
        {"a record of another length", shortRecord, [](SoundCommonSettings&) {}},
        {"a tempo out of range", singleOscillator, [](SoundCommonSettings& s) { s.tempo = 30001; }},
        {"plain settings of a program", singleOscillator, [](SoundCommonSettings&) {}, false},
        {"a new name on a combi", combi, [](SoundCommonSettings& s) { s.nameOverride = "Pad"; }, false},
        {"empty lists of tones and zones", combi,
         [](SoundCommonSettings& s) {
             // Empty lists of tones and zones are accepted on a combi, unlike the empty list of
             // EXi references above, which is refused there just for being set.
             s.frozenToneOffsets = std::vector<std::int64_t>{};
             s.forcedToneOffsets = std::vector<std::int64_t>{};
             s.disabledSampleZones = std::vector<std::int64_t>{};
             s.disabledDrumTrack = false;
         },
         false},
        {"EXi references of a slot with samples", exi,
         [](SoundCommonSettings& s) { s.disabledEXiSampleZones = std::vector<std::int64_t>{5}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from neutral rather than everyOptionalSet, whose zones, tone offsets and
        // overrides would themselves be refused by some of these records.
        SoundCommonSettings settings = SoundCommonSettings::neutral();
        c.change(settings);
        if (c.refused) {
            // Both calls run on the same settings and record, so the short check cannot drift away
            // from what applying accepts.
            test::expectErrorCase<SoundEditError>([&] { settings.applying(c.record); },
                                                  SoundEditError::Case::invalidSettings);
            test::expectErrorCase<SoundEditError>([&] { settings.checkAppliesTo(c.record); },
                                                  SoundEditError::Case::invalidSettings);
        } else {
            EXPECT_NO_THROW(settings.applying(c.record));
            EXPECT_NO_THROW(settings.checkAppliesTo(c.record));
        }
    }
}

TEST(SoundCommonSettingsApplying, ParameterChangesSeeTheBorrowedEffect) {
    const SoundParameterTable table = SoundParameterTable::decode(
        test::SoundRecordFixture::parameterDocument({{"effect/42", "FX · Depth", 17, 7, -64, 63, ""}}));
    // applying takes no table as an argument; the binding has to stay alive until it has run. The
    // table is declared first and so outlives the binding.
    const SoundParameterCatalog::TableBinding binding(table);
    const Bytes combi = test::SoundRecordFixture::recordWithSettings(kCombiRecordBytes);
    SoundCommonSettings settings = SoundCommonSettings::read(combi);
    settings.effectOverrides = std::vector<SoundEffectOverride>{effectOverride(3, 0)};
    // The key names effect 42 in slot 3, which the override puts there. The override must
    // therefore be written before the changes, or the key would be looked up against the effect
    // the combi had before.
    settings.parameterChanges = std::vector<SoundParameterChange>{{"fx3/effect/42:17", -1}};
    const Bytes edited = settings.applying(combi);
    // Byte 310 receives the effect type, the first byte of the block. At 248 the change has
    // replaced the filler with -1, stored as 0xFF, while 247 still holds the filler 0x11: the
    // block was written first and the change touched just its own byte.
    EXPECT_EQ(edited[310], 42);
    EXPECT_EQ(edited[248], 0xFF);
    EXPECT_EQ(edited[247], 0x11);
}

} // namespace
} // namespace tessaro
