/*
 * Checks an edit to one timbre of a combi in three respects: its JSON form, the rules validate()
 * enforces and the bytes applying() writes. bareEdit() names the timbre and carries its expected
 * block, and fullEdit() adds a valid value for each optional setting; table rows then change such
 * an edit and state what must happen. An absent setting is distinct from false or zero. An edit
 * that sets nothing can be stored and read back, but both validate() and applying() refuse it.
 */
#include "Document/CombiTimbreEdit.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace tessaro {
namespace {

using nlohmann::json;
using test::PCGRecordFixture::FixtureTimbre;

// The 188-byte block of timbre 0 in a combi record built by the record fixture.
Bytes timbreBlock(const FixtureTimbre& values = {}) {
    Bytes combi(7810);
    test::PCGRecordFixture::setTimbre(combi, 0, values);
    const auto block = test::PCGRecordFixture::timbreBlock(combi, 0);
    return Bytes(block.begin(), block.end());
}

const UUID kTimbreSource = *UUID::fromString("6F1C2A4B-8D3E-4F50-9A61-7B2C3D4E5F60");

// A valid edit of combi 7/42, timbre 3, setting nothing yet.
CombiTimbreEdit bareEdit() {
    CombiTimbreEdit edit;
    edit.sourceID = kTimbreSource;
    edit.bank = 7;
    edit.index = 42;
    edit.timbre = 3;
    // Status 1 makes this an INT timbre, which matters to validation: a change to status 2 is
    // refused against this block.
    edit.expectedTimbre = timbreBlock({.status = 1});
    return edit;
}

// Must itself pass validate(), since the refusal table starts its rows from it. Several values sit
// on a limit (transpose -60, channel 16, velocities 1 and 127), and keyLow 100 above keyHigh 20 is
// allowed because the order of the two is not restricted.
CombiTimbreEdit fullEdit() {
    CombiTimbreEdit edit = bareEdit();
    edit.muted = true;
    edit.solo = false;
    edit.busCode = 21;
    edit.useDrumKitBus = true;
    edit.statusCode = 3;
    edit.program = PCGObjectAddress{PCGObjectKind::program, 17, 5};
    edit.volume = 100;
    edit.pan = 0;
    edit.transpose = -60;
    edit.midiChannelCode = 16;
    edit.keyLow = 100;
    edit.keyHigh = 20;
    edit.velocityLow = 1;
    edit.velocityHigh = 127;
    return edit;
}

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

TEST(CombiTimbreEdit, EverySettingSurvivesTheStoredForm) {
    const CombiTimbreEdit edit = fullEdit();
    const json stored = edit;
    // solo is false and pan is 0 in this edit, yet both keys are expected: a setting is written
    // when it is present, whatever its value.
    EXPECT_EQ(keysOf(stored),
              (std::set<std::string>{"sourceID", "bank", "index", "timbre", "expectedTimbre", "muted", "solo",
                                     "busCode", "useDrumKitBus", "statusCode", "program", "volume", "pan",
                                     "transpose", "midiChannelCode", "keyLow", "keyHigh", "velocityLow",
                                     "velocityHigh"}));
    EXPECT_EQ(stored["sourceID"], "6F1C2A4B-8D3E-4F50-9A61-7B2C3D4E5F60");
    EXPECT_EQ(stored["expectedTimbre"], JSONCoding::encodeBytes(edit.expectedTimbre));
    EXPECT_EQ(stored["program"], json::parse(R"({"kind": "program", "bankID": 17, "index": 5})"));
    EXPECT_EQ(stored["transpose"], -60);
    EXPECT_EQ(stored.get<CombiTimbreEdit>(), edit);
    EXPECT_EQ(edit.address(), (PCGObjectAddress{PCGObjectKind::combi, 7, 42}));
}

TEST(CombiTimbreEdit, AbsentAndNullSettingsReadAsAbsentAndAreLeftOut) {
    json stored = bareEdit();
    EXPECT_EQ(keysOf(stored),
              (std::set<std::string>{"sourceID", "bank", "index", "timbre", "expectedTimbre"}));
    // Null settings and an unknown key leave the edit equal to bareEdit(), so stored data with a
    // field this decoder does not know still loads.
    stored["volume"] = nullptr;
    stored["program"] = nullptr;
    stored["futureField"] = "ignored";
    EXPECT_EQ(stored.get<CombiTimbreEdit>(), bareEdit());
}

TEST(CombiTimbreEdit, DecodingNeedsEveryIdentifyingKey) {
    for (const char* key : {"sourceID", "bank", "index", "timbre", "expectedTimbre"}) {
        // A missing key and a null one are tried separately, because the optional settings read
        // null as absent and the identifying keys must not.
        json missing = fullEdit();
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<CombiTimbreEdit>()) << "without " << key;
        json null = fullEdit();
        null[key] = nullptr;
        EXPECT_ANY_THROW(null.get<CombiTimbreEdit>()) << key << " null";
    }
    json fraction = fullEdit();
    // The JSON library's plain conversion of 64.5 to an integer type would quietly give 64, so
    // decoding has to reject the fraction explicitly.
    fraction["volume"] = 64.5;
    EXPECT_ANY_THROW(fraction.get<CombiTimbreEdit>());
}

// One table row: change runs on a fresh fullEdit(), so rows do not influence one another, and name
// tells in the failure output which row it was.
struct EditCase {
    const char* name;
    std::function<void(CombiTimbreEdit&)> change;
};

TEST(CombiTimbreEdit, ValidationRefusesEachBrokenRule) {
    // Bus codes are not one unbroken range: 17, 20 and 23 are refused although 16, 21, 22 and 25
    // are accepted. The program rows dereference the optional, which holds a value because
    // fullEdit() sets it. The last row shows that expectedTimbre must also decode, not just have
    // 188 bytes: a velocityLow of 0 lies below the minimum of 1.
    const std::vector<EditCase> cases{
        {"combi bank 14", [](CombiTimbreEdit& e) { e.bank = 14; }},
        {"combi bank -1", [](CombiTimbreEdit& e) { e.bank = -1; }},
        {"combi index 128", [](CombiTimbreEdit& e) { e.index = 128; }},
        {"timbre 16", [](CombiTimbreEdit& e) { e.timbre = 16; }},
        {"timbre -1", [](CombiTimbreEdit& e) { e.timbre = -1; }},
        {"187-byte block", [](CombiTimbreEdit& e) { e.expectedTimbre.pop_back(); }},
        {"189-byte block", [](CombiTimbreEdit& e) { e.expectedTimbre.push_back(0); }},
        {"empty block", [](CombiTimbreEdit& e) { e.expectedTimbre.clear(); }},
        {"nothing set", [](CombiTimbreEdit& e) { e = bareEdit(); }},
        {"bus 17", [](CombiTimbreEdit& e) { e.busCode = 17; }},
        {"bus 20", [](CombiTimbreEdit& e) { e.busCode = 20; }},
        {"bus 23", [](CombiTimbreEdit& e) { e.busCode = 23; }},
        {"bus 26", [](CombiTimbreEdit& e) { e.busCode = 26; }},
        {"bus -1", [](CombiTimbreEdit& e) { e.busCode = -1; }},
        {"volume 128", [](CombiTimbreEdit& e) { e.volume = 128; }},
        {"pan -1", [](CombiTimbreEdit& e) { e.pan = -1; }},
        {"transpose -61", [](CombiTimbreEdit& e) { e.transpose = -61; }},
        {"transpose 61", [](CombiTimbreEdit& e) { e.transpose = 61; }},
        {"channel 17", [](CombiTimbreEdit& e) { e.midiChannelCode = 17; }},
        {"key low 128", [](CombiTimbreEdit& e) { e.keyLow = 128; }},
        {"key high -1", [](CombiTimbreEdit& e) { e.keyHigh = -1; }},
        {"velocity low 0", [](CombiTimbreEdit& e) { e.velocityLow = 0; }},
        {"velocity high 128", [](CombiTimbreEdit& e) { e.velocityHigh = 128; }},
        {"status 2 on an INT timbre", [](CombiTimbreEdit& e) { e.statusCode = 2; }},
        {"status 5", [](CombiTimbreEdit& e) { e.statusCode = 5; }},
        {"status -1", [](CombiTimbreEdit& e) { e.statusCode = -1; }},
        {"program of kind combi", [](CombiTimbreEdit& e) { e.program->kind = PCGObjectKind::combi; }},
        {"program bank 31", [](CombiTimbreEdit& e) { e.program->bankID = 31; }},
        {"program index 128", [](CombiTimbreEdit& e) { e.program->index = 128; }},
        {"undecodable block", [](CombiTimbreEdit& e) { e.expectedTimbre = timbreBlock({.velocityLow = 0}); }},
    };
    for (const EditCase& row : cases) {
        CombiTimbreEdit edit = fullEdit();
        row.change(edit);
        SCOPED_TRACE(row.name);
        test::expectErrorCase<CombiEditError>([&] { edit.validate(); }, CombiEditError::Case::invalidEdit);
    }
}

TEST(CombiTimbreEdit, ValidationAcceptsTheEdgesOfEveryRange) {
    // A setting counts by its presence, so muted set to false alone makes a valid edit. Status 2
    // passes once the expected block already has it. In rows with a comma the parts run left to
    // right, so bareEdit() is assigned before the single setting is made.
    const std::vector<EditCase> cases{
        {"full edit", [](CombiTimbreEdit&) {}},
        {"only solo", [](CombiTimbreEdit& e) { e = bareEdit(), e.solo = true; }},
        {"only muted false", [](CombiTimbreEdit& e) { e = bareEdit(), e.muted = false; }},
        {"bus 0", [](CombiTimbreEdit& e) { e.busCode = 0; }},
        {"bus 16", [](CombiTimbreEdit& e) { e.busCode = 16; }},
        {"bus 22", [](CombiTimbreEdit& e) { e.busCode = 22; }},
        {"bus 25", [](CombiTimbreEdit& e) { e.busCode = 25; }},
        {"transpose 60", [](CombiTimbreEdit& e) { e.transpose = 60; }},
        {"key low 0, velocity low 1", [](CombiTimbreEdit& e) { e.keyLow = 0, e.velocityLow = 1; }},
        {"low above high", [](CombiTimbreEdit& e) { e.velocityLow = 127, e.velocityHigh = 1; }},
        {"status 0", [](CombiTimbreEdit& e) { e.statusCode = 0; }},
        {"status 4", [](CombiTimbreEdit& e) { e.statusCode = 4; }},
        {"status 2 kept on a BTH timbre",
         [](CombiTimbreEdit& e) { e.statusCode = 2, e.expectedTimbre = timbreBlock({.status = 2}); }},
        {"program in bank 6", [](CombiTimbreEdit& e) { e.program->bankID = 6; }},
        {"program in bank 30", [](CombiTimbreEdit& e) { e.program->bankID = 30; }},
        {"combi bank 0, timbre 15", [](CombiTimbreEdit& e) { e.bank = 0, e.timbre = 15; }},
        {"combi bank 13, index 127", [](CombiTimbreEdit& e) { e.bank = 13, e.index = 127; }},
    };
    for (const EditCase& row : cases) {
        CombiTimbreEdit edit = fullEdit();
        row.change(edit);
        EXPECT_NO_THROW(edit.validate()) << row.name;
    }
}

// A timbre block with raw bytes set at given offsets, the rest zero.
Bytes rawBlock(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes block(188, 0);
    for (const auto& [offset, value] : bytes) {
        block[offset] = value;
    }
    return block;
}

// expected lists only the bytes that change, but the comparison covers the whole block, so a stray
// write elsewhere fails too.
struct ApplyingCase {
    const char* name;
    std::function<void(CombiTimbreEdit&)> change;
    Bytes block;
    std::vector<std::pair<std::size_t, std::uint8_t>> expected; // bytes that must differ from `block`
};

TEST(CombiTimbreEdit, ApplyingWritesEachSettingIntoItsBits) {
    // Some settings share a byte, and the bits of the others must survive. Byte 2 holds the
    // channel in its low five bits and the status above them: 0x21 is status 1, channel 1, and
    // status 3 with channel 5 gives 3 * 32 + 5 = 0x65. In byte 29, bus 25 (0x19) joins the kept
    // 0xE0 to give 0xF9. Mute is bit 7 of byte 34. A negative transpose is stored in two's
    // complement: 256 - 60 = 196, or 0xC4.
    const std::vector<ApplyingCase> cases{
        {"transpose -60", [](CombiTimbreEdit& e) { e.transpose = -60; }, rawBlock({}), {{7, 0xC4}}},
        {"transpose +60", [](CombiTimbreEdit& e) { e.transpose = 60; }, rawBlock({}), {{7, 0x3C}}},
        {"channel 5 and status 3",
         [](CombiTimbreEdit& e) { e.midiChannelCode = 5, e.statusCode = 3; },
         rawBlock({{2, 0x21}}),
         {{2, 0x65}}},
        {"channel 5 alone",
         [](CombiTimbreEdit& e) { e.midiChannelCode = 5; },
         rawBlock({{2, 0x21}}),
         {{2, 0x25}}},
        {"unmuted", [](CombiTimbreEdit& e) { e.muted = false; }, rawBlock({{34, 0xFF}}), {{34, 0x7F}}},
        {"muted", [](CombiTimbreEdit& e) { e.muted = true; }, rawBlock({{34, 0x01}}), {{34, 0x81}}},
        {"drum-kit bus with bus 1",
         [](CombiTimbreEdit& e) { e.useDrumKitBus = true, e.busCode = 1; },
         rawBlock({}),
         {{29, 0x81}}},
        {"bus 25 keeps bits 5–7",
         [](CombiTimbreEdit& e) { e.busCode = 25; },
         rawBlock({{29, 0xE0}}),
         {{29, 0xF9}}},
        {"keys low above high",
         [](CombiTimbreEdit& e) { e.keyLow = 100, e.keyHigh = 20; },
         rawBlock({}),
         {{38, 100}, {37, 20}}},
        {"velocities",
         [](CombiTimbreEdit& e) { e.velocityLow = 1, e.velocityHigh = 127; },
         rawBlock({}),
         {{41, 1}, {40, 127}}},
        {"volume and pan",
         [](CombiTimbreEdit& e) { e.volume = 100, e.pan = 64; },
         rawBlock({}),
         {{5, 100}, {14, 64}}},
        {"program",
         [](CombiTimbreEdit& e) {
             // The index goes to byte 0 and the bank to byte 1, the reverse of their order in the
             // address.
             e.program = PCGObjectAddress{PCGObjectKind::program, 17, 5};
         },
         rawBlock({}),
         {{0, 5}, {1, 17}}},
        {"only solo", [](CombiTimbreEdit& e) { e.solo = true; }, rawBlock({{34, 0x80}}), {}},
    };
    for (const ApplyingCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Starts from bareEdit() so that only the row's own settings can touch the block;
        // fullEdit() would overwrite further bytes.
        CombiTimbreEdit edit = bareEdit();
        row.change(edit);
        Bytes expected = row.block;
        for (const auto& [offset, value] : row.expected) {
            expected[offset] = value;
        }
        // These blocks differ from the edit's expectedTimbre and are still accepted: applying()
        // does not itself compare the two.
        EXPECT_EQ(edit.applying(row.block), expected);
    }
}

TEST(CombiTimbreEdit, ApplyingRefusesAnInvalidEditOrABlockOfAnotherSize) {
    // Volume 10 makes the edit valid, so only the block size can cause the refusals in the loop.
    // After the loop it is the other way round: 188 bytes fit, and the edit that sets nothing is
    // refused.
    CombiTimbreEdit valid = bareEdit();
    valid.volume = 10;
    for (const std::size_t size : {187u, 189u, 0u}) {
        SCOPED_TRACE(size);
        test::expectErrorCase<CombiEditError>([&] { valid.applying(Bytes(size)); },
                                              CombiEditError::Case::invalidEdit);
    }
    test::expectErrorCase<CombiEditError>([&] { bareEdit().applying(Bytes(188)); },
                                          CombiEditError::Case::invalidEdit);
}

TEST(CombiTimbreEditError, EachCaseHasItsSentence) {
    const std::vector<std::pair<CombiEditError, std::string>> cases{
        {CombiEditError::invalidEdit(),
         "Die Combi-Änderung liegt außerhalb der unterstützten Timbre-Felder oder Wertebereiche."},
        {CombiEditError::changedSource(),
         "Die ursprünglichen Combi-Daten stimmen nicht mehr mit der Änderung überein."},
        {CombiEditError::changedProject(),
         "Diese Combi wurde inzwischen geändert. Bitte die gespeicherte Fassung neu laden."},
    };
    for (const auto& [error, sentence] : cases) {
        // description() and what() must carry the same sentence. EXPECT_STREQ compares the
        // characters, where EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_EQ(error.description(), sentence);
        EXPECT_STREQ(error.what(), sentence.c_str());
    }
}

} // namespace
} // namespace tessaro
