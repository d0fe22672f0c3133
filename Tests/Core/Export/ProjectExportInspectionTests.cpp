/*
 * Feeds hand-made inputs to ProjectExportAssessment::inspect and compares the requirements that
 * come back, including their German detail texts, which are part of the expected result. Each test
 * fills an Inspection, and run() passes its fields on and returns the requirement list; only()
 * narrows that list to one family. The helpers need() and requirement() build the input records
 * and the expected ones around the same two fixed source ids, so an expected id can be written
 * down as source, family and address joined by slashes. Nothing is kept between calls of run(), so
 * a test may change a field and ask again.
 */
#include "Document/KronosProject.h"
#include "Export/ProjectExportAssessment.h"
#include "Export/ProjectPlacementPlanner.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using Family = ExportRequirementFamily;
using test::SourceBankFixture;

const UUID kInspectedSource = *UUID::fromString("11111111-2222-4333-8444-555555555555");
const UUID kOtherSource = *UUID::fromString("22222222-2222-4333-8444-555555555555");
const std::string kUserBank(SourceBankFixture::kBankHex);
// The same bank with its stereo bit set.
const std::string kStereoUserBank = kUserBank.substr(0, 31) + "d";
// The last byte is zero here, where the EXs ids below carry 2n + 2; that byte alone tells the ROM
// bank from an EXs library.
const std::string kInspectedROMBank = "4b4f524700000000000000004d530000";

// The built-in id of EXs library n: "KORG", eight zero bytes, "MS", a zero byte and 2n + 2.
std::string inspectedEXsBank(int number) {
    // The last byte is written as two hex digits, high one first. For library 7 it is 2 * 7 + 2 =
    // 16, so the id ends in "10"; for library 8 it is 18, which gives "12". Two digits hold up to
    // 255, so number may be at most 126. Number 0 would give "02", which is the sampling RAM bank
    // of a test further down and not a library.
    static constexpr char kDigits[] = "0123456789abcdef";
    const int last = 2 * number + 2;
    return std::string("4b4f524700000000000000004d5300") + kDigits[last >> 4] + kDigits[last & 0xF];
}

// One sample that program/17/0 of the source needs. The bank text may carry the stereo bit, and
// number counts within multisamples or within drum samples depending on isDrum, so the same number
// can mean two different samples.
PCGSampleRequirement need(const std::string& bank, std::int64_t number, bool isDrum = false,
                          const UUID& source = kInspectedSource) {
    return {source, "program/17/0", SampleBankIdentity(bank), number, isDrum};
}

// The complete input of one inspection. The defaults stand for an empty project with no packages,
// no evidence, no known problem and an undecided set-list policy, so a test sets just the fields
// it is about.
struct Inspection {
    KronosProject project;
    ProjectPlacementReport report;
    std::vector<ProjectSamplePackage> packages;
    std::map<UUID, std::string> sampleProblems;
    std::optional<std::string> pcgProblem;
    std::vector<ExportRequirement> supportEvidence;
    std::vector<ExportRequirement> kgeEvidence;
    SetlistSettingsPolicy policy = SetlistSettingsPolicy::unresolved;
    std::optional<std::string> targetFingerprint;
    std::int64_t startSetlist = 0;

    // Calls the inspection anew each time with the present field values. The set-list test relies
    // on this when it changes the policy between two calls.
    std::vector<ExportRequirement> run() const {
        return ProjectExportAssessment::inspect(project, report, packages, sampleProblems, pcgProblem,
                                                supportEvidence, kgeEvidence, policy, targetFingerprint,
                                                startSetlist)
            .requirements;
    }

    // The one requirement of `family` the inspection gives (the test fails when there is not one).
    ExportRequirement only(Family family) const {
        // Matches are collected instead of stopping at the first one, so that a duplicate
        // requirement of the family fails the test as well as a lacking one.
        std::vector<ExportRequirement> found;
        for (const ExportRequirement& requirement : run()) {
            if (requirement.family == family) {
                found.push_back(requirement);
            }
        }
        // An EXPECT is used because the fatal ASSERT macros need a function that returns void. The
        // test therefore runs on after a wrong count, and the return below must cope with an empty
        // list by giving a default requirement.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? ExportRequirement{} : found.front();
    }
};

// Keeps the order of the requirements, so comparing the result with a list checks the order as
// well as the content.
std::vector<std::string> ids(const std::vector<ExportRequirement>& requirements) {
    std::vector<std::string> result;
    for (const ExportRequirement& requirement : requirements) {
        result.push_back(requirement.id);
    }
    return result;
}

// The id is passed whole and is not built from the other arguments, which lets a test give two
// requirements the same id but different sources or answers. The source comes last here, unlike in
// the struct, so that it can be left out; std::nullopt marks a requirement of the whole project.
ExportRequirement requirement(std::string id, Family family, std::string address, bool verified,
                              std::string detail, std::optional<UUID> source = kInspectedSource) {
    return {std::move(id), source, family, std::move(address), verified, std::move(detail)};
}

// Even an empty project gets two requirements without a source. The instrument one is open because
// no proof from the device exists, while the PCG one counts as met as long as no problem is
// reported.
TEST(ProjectExportInspection, AMinimalExportHoldsTheInstrumentAndThePCGOnly) {
    const Inspection inspection;
    const std::vector<ExportRequirement> result = inspection.run();
    // This must be an ASSERT, since the lines below index the first two elements.
    ASSERT_EQ(ids(result),
              (std::vector<std::string>{"project/instrument/KRONOS-X-OS3.2.1", "project/pcg/project"}));
    EXPECT_EQ(result[0],
              requirement("project/instrument/KRONOS-X-OS3.2.1", Family::instrument, "KRONOS-X-OS3.2.1",
                          false, "Lade-, Klang- und Streaming-Nachweis am Zielinstrument steht aus",
                          std::nullopt));
    EXPECT_EQ(result[1],
              requirement("project/pcg/project", Family::pcg, "project", true,
                          "Programs, Combis, bearbeitete Slots und Setlist-Namen strukturell vorbereitet",
                          std::nullopt));

    // A PCG problem turns the same requirement from met to open, and its text replaces the usual
    // detail word for word.
    Inspection blocked;
    blocked.pcgProblem = "PCG-Schreibplan gesperrt: Keine Slots im Projekt";
    const ExportRequirement pcg = blocked.only(Family::pcg);
    EXPECT_FALSE(pcg.verified);
    EXPECT_EQ(pcg.detail, "PCG-Schreibplan gesperrt: Keine Slots im Projekt");
}

TEST(ProjectExportInspection, ProvesROMAndEXsNeedsByNumberReviewAndProfile) {
    // One row of input and expected answer. An empty assumeEXs leaves the project without review
    // settings, which differs from false, where the settings exist but make no assumption.
    struct Case {
        const char* name;
        std::string bank;
        std::int64_t number;
        std::optional<bool> assumeEXs;
        std::optional<std::string> profileFingerprint; // with EXs 7 installed on "Kronos 2"
        std::optional<std::string> targetFingerprint;
        bool verified;
        std::string detail;
    };
    const std::string rom = "Unveränderter Verweis auf die eingebaute ROM-Bank des Kronos-Zielprofils";
    const std::string easy =
        "Easy Mode: EXs7 wird als vorhanden vorausgesetzt; Installation und Autorisierung "
        "am Kronos erforderlich, externe Daten werden nicht kopiert";
    const std::string confirmed = "EXs7 für Kronos 2 vom Benutzer als installiert und autorisiert bestätigt; "
                                  "externe Daten werden nicht "
                                  "kopiert";
    const std::string open = "Benötigte EXs7-Library für dieses Zielprofil noch nicht bestätigt";
    // The rows mark the borders of each rule. Number 16382 is accepted and 16383 is refused, for
    // ROM and for an assumed library alike. The Easy Mode assumption is asked before the profile,
    // as the row with both expects the Easy Mode text. A profile counts only if its fingerprint
    // equals that of the target and it lists the library: the one here lists 7, so a need for
    // library 8 stays open.
    const std::vector<Case> cases = {
        {"ROM 16382", kInspectedROMBank, 16382, {}, {}, {}, true, rom},
        {"ROM 16383", kInspectedROMBank, 16383, {}, {}, {}, false, rom},
        {"assumed EXs, profile too", inspectedEXsBank(7), 5, true, "target", "target", true, easy},
        {"assumed EXs 16383", inspectedEXsBank(7), 16383, true, {}, {}, false, easy},
        {"profile of this target", inspectedEXsBank(7), 5, false, "target", "target", true, confirmed},
        {"profile of another target", inspectedEXsBank(7), 5, {}, "target", "other", false, open},
        {"no target fingerprint", inspectedEXsBank(7), 5, {}, "target", {}, false, open},
        {"another library",
         inspectedEXsBank(8),
         5,
         {},
         "target",
         "target",
         false,
         "Benötigte EXs8-Library für dieses Zielprofil noch nicht bestätigt"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Inspection inspection;
        // This asks whether the row has a value, not whether the value is true. A row with false
        // still creates review settings, and thereby shows that a declined assumption lets the
        // profile decide.
        if (item.assumeEXs) {
            inspection.project.exportReview = ExportReviewSettings{};
            inspection.project.exportReview->assumeEXsAvailable = item.assumeEXs;
        }
        if (item.profileFingerprint) {
            // The name given here appears in the expected text as "EXs7 für Kronos 2", so the two
            // must be changed together.
            inspection.project.externalLibraryProfile =
                ExternalLibraryProfile(*item.profileFingerprint, "Kronos 2", {7});
        }
        inspection.targetFingerprint = item.targetFingerprint;
        // A single need goes in, so exactly one requirement of the external bank family must come
        // out, whether it is proven or not.
        inspection.report.secondary.samples = {need(item.bank, item.number)};
        const ExportRequirement found = inspection.only(Family::externalBank);
        EXPECT_EQ(found.verified, item.verified);
        EXPECT_EQ(found.detail, item.detail);
        EXPECT_EQ(found.sourceID, kInspectedSource);
        // The id repeats the address, which holds bank, kind, side and number; two needs that
        // differ in one of these thus get separate requirements.
        EXPECT_EQ(found.id, kInspectedSource.toString() + "/externalBank/" + found.address);
    }
}

TEST(ProjectExportInspection, SamplingRAMStaysOpenAndAddressesNameKindSideAndNumber) {
    Inspection inspection;
    // The bank id ends in "03", which is "02" with the stereo bit set. The address expected below
    // splits this up: the bank is written with the bit cleared, and the side is spelled out as
    // "stereo". The true argument becomes "drumsample", and 12 is the number, so no part of the
    // need is lost.
    inspection.report.secondary.samples = {need("4b4f524700000000000000004d530003", 12, true)};
    const ExportRequirement found = inspection.only(Family::sampleBank);
    EXPECT_EQ(found.address, "4b4f524700000000000000004d530002/drumsample/stereo/12");
    EXPECT_FALSE(found.verified);
    EXPECT_EQ(found.detail,
              "Legacy-Sampling-RAM konnte keiner eindeutigen vollständigen Quellbank zugeordnet werden");
}

TEST(ProjectExportInspection, AUserBankNeedIsProvenByExactlyOneCopiedBank) {
    // The folder must outlive the loop at the end of the test. The inspection goes back to the
    // source files for a stereo need, as the row with unreachable files shows, so a folder deleted
    // earlier would make the stereo pair fail too.
    test::TemporaryDirectory folder;
    SourceBankFixture fixture;
    // Numbers 10 and 11 form a stereo pair by their names, which differ in the endings -L and -R,
    // and by their equal lists of zones. Number 12 has no partner, and number 40 exists as a drum
    // sample but not as a multisample.
    fixture.multisample(10, "Piano-L", {"A.KSF", "B.KSF"});
    fixture.multisample(11, "Piano-R", {"A.KSF", "B.KSF"});
    fixture.multisample(12, "Pad", {"A.KSF"});
    fixture.sample("Kick.KSF", test::KSFFixture(40, "Kick", test::KSFFixture::ramp(4)), true);
    const SourceVersion source = fixture.writeSource(folder.path());
    const ProjectSamplePackage package =
        ProjectSamplePackage::prepare(test::projectWithSources({source}), {source.id});
    // A copy that differs from the good package just in where its files are said to lie. Its banks
    // and numbers are intact, so a failing stereo need can only come from the files that cannot be
    // opened.
    ProjectSamplePackage unreadable = package;
    for (SamplePackageFile& file : unreadable.banks.front().files) {
        file.sourceURL = folder / "nowhere" / file.relativePath;
    }
    const std::string mono = "Benötigte Nummer ist in der vollständig kopierten lokalen Bank enthalten";
    const std::string stereo = "Stereo-Namens-/Zonengruppe ist vollständig übernommen; alle möglichen "
                               "Partner und Nummern bleiben erhalten";
    const std::string missing =
        "Sample-/Stereo-Nummer ist nicht eindeutig in einer kopierbaren lokalen Bank nachgewiesen";
    struct Case {
        const char* name;
        PCGSampleRequirement need;
        std::vector<ProjectSamplePackage> packages;
        bool verified;
        std::string detail;
    };
    // Number 40 is proven as a drum sample and refused as a multisample, so the kind is part of
    // the match. A stereo need for 11 finds its pair, while one for 12 fails although the number
    // exists, because Pad has no second side. Packaging the same bank twice also fails: the proof
    // asks for exactly one bank, and two equal candidates are not unique.
    const std::vector<Case> cases = {
        {"mono multisample", need(kUserBank, 12), {package}, true, mono},
        {"mono drum sample", need(kUserBank, 40, true), {package}, true, mono},
        {"multisample number the bank lacks", need(kUserBank, 40), {package}, false, missing},
        {"stereo pair", need(kStereoUserBank, 11), {package}, true, stereo},
        {"stereo need on a mono multisample", need(kStereoUserBank, 12), {package}, false, missing},
        {"bank packaged twice", need(kUserBank, 12), {package, package}, false, missing},
        {"no copied bank", need(kUserBank, 12), {}, false, missing},
        {"stereo bank whose files are gone", need(kStereoUserBank, 11), {unreadable}, false, missing},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Inspection inspection;
        inspection.packages = item.packages;
        // The list is replaced and not extended, which leaves one need and lets only() expect one
        // requirement.
        inspection.report.secondary.samples = {item.need};
        const ExportRequirement found = inspection.only(Family::sampleBank);
        EXPECT_EQ(found.verified, item.verified);
        EXPECT_EQ(found.detail, item.detail);
    }
}

TEST(ProjectExportInspection, AnAssumedEXsBankOfTheNeedsOwnSourceProvesItsSample) {
    // The bank has a user bank id, so nothing in the id itself points to EXs 7; the link comes
    // from this record. The first script line names multisample 3 of the bank, and that entry is
    // what proves a need for number 3.
    AssumedEXsBank assumed{
        kInspectedSource,
        std::string(64, 'a'),
        kUserBank,
        7,
        {"#>>uuid:" + kUserBank + ".MS3.1.0.Piano", "#>uuid:" + kUserBank + ".1.1.EXs7 Pianos"}};
    struct Case {
        const char* name;
        PCGSampleRequirement need;
        Family family;
        bool verified;
    };
    // Just the first row matches in bank, kind, number and source. Each other row changes one of
    // the last three and falls back to an unproven requirement. The family changes with the
    // outcome: a proven need is listed as an external bank, an unproven one as a sample bank.
    const std::vector<Case> cases = {
        {"named multisample", need(kUserBank, 3), Family::externalBank, true},
        {"drum sample of that number", need(kUserBank, 3, true), Family::sampleBank, false},
        {"another number", need(kUserBank, 4), Family::sampleBank, false},
        {"another source", need(kUserBank, 3, false, kOtherSource), Family::sampleBank, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Inspection inspection;
        inspection.report.sampling.assumedEXs = {assumed};
        inspection.report.secondary.samples = {item.need};
        // Asking for the expected family also checks the classification, since a requirement filed
        // under the other family would leave this search empty.
        const ExportRequirement found = inspection.only(item.family);
        EXPECT_EQ(found.verified, item.verified);
        if (item.family == Family::externalBank) {
            EXPECT_EQ(found.detail,
                      "Easy Mode: EXs7 laut ursprünglicher KSC; Verfügbarkeit wird vorausgesetzt, "
                      "externe Audiodaten werden nicht kopiert");
        }
    }
}

TEST(ProjectExportInspection, NamesEachTargetSetlistFromTheStartOnUnderThePolicy) {
    Inspection inspection;
    // Target numbers count on from here in the order of the drafts: the first draft becomes set
    // list 5, and the second 5 + 1 = 6.
    inspection.startSetlist = 5;
    DraftSetlist own;
    own.id = UUID::random();
    // Having settings at all, even default ones, is what separates this draft from the plain one
    // below, whose settings stay empty.
    own.settings = PCGSetlistSettings{};
    DraftSetlist plain;
    plain.id = UUID::random();
    inspection.project.draftSetlists = {own, plain};

    // Looks a set list up by its id, since the ids are random and the position in the result is
    // therefore not known in advance. The inspection is captured by reference and run again on
    // each call, so a later change of policy takes effect.
    const auto detailOf = [&](const DraftSetlist& setlist) {
        for (const ExportRequirement& found : inspection.run()) {
            if (found.id == "project/setlistSettings/" + setlist.id.toString()) {
                EXPECT_EQ(found.address, setlist.id.toString());
                EXPECT_EQ(found.sourceID, std::nullopt);
                return std::make_pair(found.verified, found.detail);
            }
        }
        // FAIL cannot be used here because it returns without a value. The failure is recorded,
        // and the pair below merely gives the comparison something to work on.
        ADD_FAILURE() << "no requirement for the set list";
        return std::make_pair(false, std::string());
    };
    EXPECT_EQ(detailOf(own), std::make_pair(true, std::string("Ziel-Setlist 5: gespeicherter 9-Band-EQ und "
                                                              "unterstützte Setlist-Einstellungen; übrige "
                                                              "Basiswerte bleiben erhalten")));
    // Without settings of its own a set list stays open until the policy decides. The one with
    // settings above is already met under the unresolved policy.
    EXPECT_EQ(detailOf(plain),
              std::make_pair(false, std::string("Ziel-Setlist 6: eigene Einstellungen speichern "
                                                "oder Beibehalten der Basis bestätigen")));
    // Choosing to keep the base answers the question for the plain set list; its target number 6
    // stays the same.
    inspection.policy = SetlistSettingsPolicy::preserveBase;
    EXPECT_EQ(detailOf(plain), std::make_pair(true, std::string("Ziel-Setlist 6: setlistweite Einstellungen "
                                                                "ausdrücklich aus der Basis beibehalten")));
}

TEST(ProjectExportInspection, TakesVerifiedEvidenceOnlyAndTheFirstRequirementOfAnIdWins) {
    const std::string local = kInspectedSource.toString() + "/sampleBank/local";
    const std::string karma = kInspectedSource.toString() + "/karma/ge-2048";
    Inspection inspection;
    // Two verified statements share one id, so the first must survive and the second must vanish.
    // The unverified drum kit statement must not show up at all, not even as an open requirement.
    inspection.supportEvidence = {
        requirement(local, Family::sampleBank, "local", true, "Bank vollständig"),
        requirement(local, Family::sampleBank, "local", true, "zweite Aussage"),
        requirement(kInspectedSource.toString() + "/drumKit/DKT1-retained", Family::drumKit, "DKT1-retained",
                    false, "abweichend"),
    };
    // The problem of the inspected source leads to an id that the evidence above has already
    // taken, so it is dropped. The other source has no such evidence, and its problem comes
    // through as a requirement.
    inspection.sampleProblems = {{kInspectedSource, "Bank fehlt"}, {kOtherSource, "Andere Bank fehlt"}};
    // The second entry for ge-2048 is verified, yet it comes later and must not replace the open
    // first one. Only the KGE evidence below may answer that.
    inspection.report.secondary.requirements = {
        requirement(karma, Family::karma, "ge-2048", false, "GE offen"),
        requirement(karma, Family::karma, "ge-2048", true, "später, gleiche Id"),
        requirement(kInspectedSource.toString() + "/karma/ge-2049", Family::karma, "ge-2049", false,
                    "GE 2049 offen"),
    };
    // KGE evidence answers open requirements but adds none: the one for ge-2048 finds its partner,
    // whereas ge-3000 has none and must be missing from the result.
    inspection.kgeEvidence = {
        requirement(karma, Family::karma, "ge-2048", true, "aus der KGE übernommen"),
        requirement(kInspectedSource.toString() + "/karma/ge-3000", Family::karma, "ge-3000", true,
                    "ohne Partner"),
    };
    // A source in the verified state adds nothing; the changed one gives a requirement of its own
    // under "source/metadata".
    inspection.report.readiness.sources = {{kInspectedSource, "Live.PCG", DraftSourceState::verified},
                                           {kOtherSource, "Other.PCG", DraftSourceState::changed}};

    const std::vector<ExportRequirement> result = inspection.run();
    // Seven ids remain, in ascending text order. The digits of the source ids sort before the word
    // "project", so requirements of the whole project come last.
    EXPECT_EQ(ids(result),
              (std::vector<std::string>{karma, kInspectedSource.toString() + "/karma/ge-2049", local,
                                        kOtherSource.toString() + "/sampleBank/local",
                                        kOtherSource.toString() + "/source/metadata",
                                        "project/instrument/KRONOS-X-OS3.2.1", "project/pcg/project"}));
    EXPECT_EQ(result[0].detail, "aus der KGE übernommen");
    EXPECT_EQ(result[1].detail, "GE 2049 offen");
    EXPECT_EQ(result[2].detail, "Bank vollständig");
    EXPECT_EQ(result[4], requirement(kOtherSource.toString() + "/source/metadata", Family::source, "metadata",
                                     false, "Quelle nicht unverändert verfügbar", kOtherSource));
}

// An answer must match the source as well as the address. The evidence of the other source stands
// first and has the same id and address, so a search by id alone would return the wrong text.
TEST(ProjectExportInspection, AnOpenKarmaRequirementTakesTheKGEPlansAnswerForItsSourceAndAddress) {
    const std::string id = kInspectedSource.toString() + "/karma/ge-2048";
    Inspection inspection;
    inspection.report.secondary.requirements = {requirement(id, Family::karma, "ge-2048", false, "GE offen")};
    inspection.kgeEvidence = {
        requirement(id, Family::karma, "ge-2048", true, "andere Quelle", kOtherSource),
        requirement(id, Family::karma, "ge-2048", true, "aus der KGE übernommen"),
    };
    const ExportRequirement found = inspection.only(Family::karma);
    EXPECT_TRUE(found.verified);
    EXPECT_EQ(found.detail, "aus der KGE übernommen");
}

} // namespace
} // namespace tessaro
