/*
 * Checks how a list of export requirements decides whether a standalone set may be created and how
 * the open ones are grouped for display. The helpers build open or verified requirements, and each
 * test reads the blockers, the groups or the EXs numbers derived from them. An open instrument
 * requirement is a blocker, yet it neither prevents a set nor forms a group. Group order, titles
 * and German texts are compared exactly, so a change of wording has to be made here too.
 */
#include "Export/ProjectExportAssessment.h"
#include "Support/JSONCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using Family = ExportRequirementFamily;

// The family is used before the address is moved, and the ID is built from the address first:
// braced initialisers run left to right, so the move in the fourth place cannot empty the string
// that the first place reads.
ExportRequirement open(Family family, std::string address) {
    return {std::string(toString(family)) + "/" + address,
            std::nullopt,
            family,
            std::move(address),
            false,
            "offen"};
}

// Differs from an open requirement only in the flag, so a test that mixes both shows the effect of
// the flag alone.
ExportRequirement verified(Family family, std::string address) {
    ExportRequirement requirement = open(family, std::move(address));
    requirement.verified = true;
    return requirement;
}

// "KORG", eight zero bytes, "MS", a zero byte, then the byte that selects EXs library n.
std::string exsBank(int number) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The last byte is twice the number plus one, written as two hex digits: 3 gives 8 and "08",
    // 12 gives 26 and "1a". Numbers up to 126 fit, where the byte is 254 or "fe"; 127 would give
    // 256 and index past the sixteen digits.
    const int last = (number + 1) << 1;
    return std::string("4b4f52470000000000000000") + "4d5300" + kDigits[last >> 4] + kDigits[last & 0xF];
}

// Keeps the order of blockerGroups(), so a comparison with a list checks the sorting as well as
// the content.
std::vector<std::string> groupIDs(const ProjectExportAssessment& assessment) {
    std::vector<std::string> ids;
    for (const ExportBlockerGroup& group : assessment.blockerGroups()) {
        ids.push_back(group.id);
    }
    return ids;
}

// Same layout with a last byte of "00". Since library 0 would already give "02", no library number
// from 0 upwards produces this bank, and it must not show up among the EXs numbers.
const std::string kAssessedROMBank = std::string("4b4f52470000000000000000") + "4d5300" + "00";

const std::string kExternalStart = "Dies sind einzelne Klangverweise, nicht ebenso viele fehlende Libraries.";
const std::string kExternalEnd = " Nur am Zielgerät installierte und autorisierte Daten bestätigen; "
                                 "Pianodaten gegebenenfalls separat prüfen.";

TEST(ProjectExportAssessment, AllowsAStandaloneSetWhileOnlyTheInstrumentIsOpen) {
    // With no requirements at all nothing is open, so a set is allowed.
    const ProjectExportAssessment empty;
    EXPECT_TRUE(empty.blockers().empty());
    EXPECT_TRUE(empty.canCreateStandaloneSet());
    EXPECT_TRUE(empty.blockerGroups().empty());
    EXPECT_TRUE(empty.unconfirmedEXsNumbers().empty());

    const ExportRequirement instrument{
        "project/instrument/KRONOS-X-OS3.2.1", std::nullopt, Family::instrument, "KRONOS-X-OS3.2.1", false,
        "Auf dem Instrument prüfen."};
    const ProjectExportAssessment onlyInstrument{{instrument}};
    // The instrument is listed by blockers() but not by softwareBlockers(), and it is the second
    // list that goes with the permission to create a set.
    EXPECT_EQ(onlyInstrument.blockers(), std::vector<ExportRequirement>{instrument});
    EXPECT_TRUE(onlyInstrument.softwareBlockers().empty());
    EXPECT_TRUE(onlyInstrument.canCreateStandaloneSet());
    EXPECT_TRUE(onlyInstrument.blockerGroups().empty());
}

TEST(ProjectExportAssessment, AnOpenSampleBankBlocksAndFormsItsGroup) {
    const ExportRequirement bank = open(Family::sampleBank, "bank/multisample/mono/3");
    // The verified entry beside the bank shows that only the open one reaches the blockers and the
    // group.
    const ProjectExportAssessment assessment{{verified(Family::pcg, "project"), bank}};
    EXPECT_FALSE(assessment.canCreateStandaloneSet());
    EXPECT_EQ(assessment.softwareBlockers(), std::vector<ExportRequirement>{bank});
    const std::vector<ExportBlockerGroup> groups = assessment.blockerGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (ExportBlockerGroup{"sampleBank",
                                             "Lokale oder UUID-basierte Samplebanken",
                                             "Benötigte lokale Dateien und eindeutige Zuordnungen prüfen.",
                                             {bank}}));
}

TEST(ProjectExportAssessment, GroupsDynamicReferencesByWhatTheirAddressNames) {
    struct Row {
        std::string address;
        std::string group;
    };
    // The third row names both words with KARMA first and still lands in toneAdjust, so that word
    // takes precedence regardless of position. The fourth row shows that case matters:
    // "toneadjust" matches nothing and falls back to the family's own group.
    for (const Row& row : std::vector<Row>{{"program/17/0/ToneAdjust", "toneAdjust"},
                                           {"program/17/0/KARMA", "karmaWaveform"},
                                           {"KARMA/ToneAdjust", "toneAdjust"},
                                           {"program/17/0/toneadjust", "dynamicReferences"}}) {
        SCOPED_TRACE(row.address);
        const ProjectExportAssessment assessment{{open(Family::dynamicReferences, row.address)}};
        const std::vector<ExportBlockerGroup> groups = assessment.blockerGroups();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].id, row.group);
    }
    // This address contains neither word. The fallback group has no German title and shows its key
    // instead, with a general explanation.
    const ProjectExportAssessment neither{{open(Family::dynamicReferences, "x")}};
    EXPECT_EQ(neither.blockerGroups()[0].title, "dynamicReferences");
    EXPECT_EQ(neither.blockerGroups()[0].explanation,
              "Die technischen Einträge nennen Quelle und betroffenen Platz.");
}

TEST(ProjectExportAssessment, OrdersGroupsByKeyAndLeavesVerifiedEntriesOut) {
    // Fourteen entries in no sorted order. The two verified ones and the instrument drop out,
    // which leaves eleven groups; the three dynamicReferences entries split into three different
    // groups by address.
    const ProjectExportAssessment assessment{{
        open(Family::waveSequence, "w"),
        open(Family::dynamicReferences, "ToneAdjust"),
        verified(Family::drumKit, "d"),
        open(Family::setlistSettings, "s"),
        open(Family::dynamicReferences, "KARMA"),
        open(Family::karma, "k"),
        open(Family::source, "meta"),
        open(Family::drumTrack, "t"),
        open(Family::dynamicReferences, "other"),
        open(Family::pcg, "project"),
        open(Family::engine, "e"),
        verified(Family::sampleBank, "b"),
        open(Family::externalBank, "x"),
        open(Family::instrument, "KRONOS"),
    }};
    EXPECT_EQ(groupIDs(assessment),
              (std::vector<std::string>{"drumTrack", "dynamicReferences", "engine", "externalBank", "karma",
                                        "karmaWaveform", "pcg", "setlistSettings", "source", "toneAdjust",
                                        "waveSequence"}));
    // Position 7 counts from zero in the sorted list above and is setlistSettings.
    const ExportBlockerGroup setlists = assessment.blockerGroups()[7];
    EXPECT_EQ(setlists.title, "Setlist-Einstellungen");
    EXPECT_EQ(setlists.explanation,
              "Eigene Einstellungen speichern oder die Basis-Einstellungen ausdrücklich beibehalten.");
}

TEST(ProjectExportAssessment, NamesEachUnconfirmedEXsLibraryOnce) {
    // The open EXs banks come as 12, 3, 12 and must be reported as 3, 12, sorted and without the
    // repeat. Library 40 is left out because it is verified, library 50 because it belongs to
    // another family.
    const ProjectExportAssessment assessment{{
        open(Family::externalBank, exsBank(12) + "/multisample/mono/1"),
        open(Family::externalBank, exsBank(3) + "/multisample/stereo/7"),
        open(Family::externalBank, "/" + exsBank(12) + "/drumsample/mono/2"), // leading empty piece
        open(Family::externalBank, kAssessedROMBank + "/multisample/mono/0"),
        open(Family::externalBank, "piano/3"),
        verified(Family::externalBank, exsBank(40) + "/multisample/mono/1"),
        open(Family::sampleBank, exsBank(50) + "/multisample/mono/1"),
    }};
    EXPECT_EQ(assessment.unconfirmedEXsNumbers(), (std::vector<int>{3, 12}));
    const std::vector<ExportBlockerGroup> groups = assessment.blockerGroups();
    ASSERT_EQ(groups[0].id, "externalBank");
    EXPECT_EQ(groups[0].title, "Externe Klangbibliotheken");
    // Only the numbers are merged, not the requirements: all five open entries of the family stay
    // in the group, including the ROM bank and the piano, which name no EXs library.
    EXPECT_EQ(groups[0].requirements.size(), 5u);
    EXPECT_EQ(groups[0].explanation, kExternalStart + " Benötigte EXs: EXs3, EXs12." + kExternalEnd);

    // Without any EXs number the sentence that lists them is dropped whole, and the start and end
    // join directly.
    const ProjectExportAssessment withoutEXs{
        {open(Family::externalBank, kAssessedROMBank + "/multisample/mono/0"),
         open(Family::externalBank, "piano/3")}};
    EXPECT_TRUE(withoutEXs.unconfirmedEXsNumbers().empty());
    EXPECT_EQ(withoutEXs.blockerGroups()[0].explanation, kExternalStart + kExternalEnd);
}

TEST(ProjectExportAssessment, RoundTripsUnderItsOneKey) {
    const ProjectExportAssessment assessment{
        {verified(Family::pcg, "project"), open(Family::karma, "ge/2048")}};
    // Goes through encoded bytes and back instead of comparing JSON values, so the encoder and
    // decoder are covered too.
    const nlohmann::json json = assessment;
    EXPECT_EQ(json.size(), 1u);
    EXPECT_EQ(JSONCoding::decodeDocument(JSONCoding::encodeDocument(json)).get<ProjectExportAssessment>(),
              assessment);
    // An object without the key is an error and is not read as an empty assessment, which would
    // count as nothing being open.
    EXPECT_THROW(nlohmann::json::object().get<ProjectExportAssessment>(), nlohmann::json::exception);
}

} // namespace
} // namespace tessaro
