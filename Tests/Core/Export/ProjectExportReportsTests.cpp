/*
 * Checks the texts that accompany an export: the script that joins the metadata of several sample
 * banks, the German read-me, and the JSON form of the result report. The inputs are built in
 * memory and the results compared as exact text, so line ends, padding and blank lines count as
 * part of the format.
 */
#include "Export/ProjectExportReports.h"
#include "Export/ProjectPlacementPlanner.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Support/JSONCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using Family = ExportRequirementFamily;

const UUID kReportedSource = *UUID::fromString("11111111-2222-4333-8444-555555555555");

// Copies the bytes unchanged, without any decoding, so bytes that are not valid UTF-8 can be
// compared too.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const std::string kReviewStart = "TESSARO – PRÜFPAKET\nStatus: Nicht als vollständiges Set freigegeben.\n\n";

TEST(ProjectExportReports, TheCollectionScriptTakesEveryBanksMetadataLinesInTheirOrder) {
    // Without banks just the two header lines remain, each ended by CR LF.
    EXPECT_EQ(text(ProjectExportReports::collectionKSC({})), "#KORG Script Version 1.0\r\n#v2\r\n");

    SamplePackageBank first;
    // The line breaks are mixed on purpose: CR LF, a lone LF and a vertical tab each end a line.
    // The user line must be dropped along with the header, and the single byte E9, which is not
    // valid UTF-8 here, must pass through as it is.
    const std::string script = "#KORG Script Version 1.0\r\n#v2\r\n#>>uuid:aa.MS1.1.0.Piano\r\n"
                               "#>uuid:aa.1.1.Bank\n#User.0.2.x\x0b#>>uuid:aa.DS4.1.0.Kick\xe9\r\n";
    first.generatedUserBankKSC = Bytes(script.begin(), script.end());
    SamplePackageBank second;
    // A lone CR separates the header from the entry, and the last line has no end at all; the
    // result must still close it with CR LF.
    const std::string other = "#KORG Script Version 1.0\r#>uuid:bb.0.0.Zweite";
    second.generatedUserBankKSC = Bytes(other.begin(), other.end());
    // The header appears once instead of once per bank, followed by the entries of the first bank
    // and then those of the second.
    EXPECT_EQ(text(ProjectExportReports::collectionKSC({first, second})),
              "#KORG Script Version 1.0\r\n#v2\r\n#>>uuid:aa.MS1.1.0.Piano\r\n#>uuid:aa.1.1.Bank\r\n"
              "#>>uuid:aa.DS4.1.0.Kick\xe9\r\n#>uuid:bb.0.0.Zweite\r\n");
}

TEST(ProjectExportReports, TheReadMeListsTargetsSlotsLibrariesAndOpenRequirements) {
    ProjectPlacementReport placement;
    placement.placements = {
        {UUID::random(), kReportedSource, {PCGObjectKind::program, 2, 7}, {PCGObjectKind::program, 17, 5}},
        {UUID::random(), kReportedSource, {PCGObjectKind::combi, 0, 12}, {PCGObjectKind::combi, 8, 120}}};
    ProjectSlotPreparation slot;
    slot.targetSetlist = 3;
    slot.targetSlot = 9;
    slot.slotName = "Grand Piano";
    placement.slotPreparations = {slot};
    // The family and the verified flag choose the section: the verified external bank goes to the
    // libraries, while the unverified one is listed as open together with the instrument.
    const ProjectExportAssessment assessment{{
        {"a", kReportedSource, Family::externalBank, "bank/multisample/mono/5", true,
         "EXs7 für Kronos bestätigt"},
        {"b", kReportedSource, Family::externalBank, "rom/multisample/mono/16383", false, "ROM-Verweis"},
        {"c", std::nullopt, Family::instrument, "KRONOS-X-OS3.2.1", false, "Nachweis steht aus"},
    }};

    const std::string review =
        ProjectExportReports::readme(placement, assessment, ProjectExportMode::reviewPackage);
    ASSERT_TRUE(review.starts_with(kReviewStart));
    // Target places are padded to three digits, so 5 becomes 005 and set list 3, slot 9 becomes
    // 003/009, but the source address stays unpadded as 2/7. The text ends without a line break.
    const std::string tail =
        "Basisplätze übertragen; die Freigabeliste beschreibt nur die Änderungen gegen die Basis.\n"
        "\nGEÄNDERTE KLANGZIELE (numerische Bank-IDs aus dem Prüfprofil)\n"
        "- program Bank 17, Platz 005 ← Quellversion " +
        kReportedSource.toString() +
        ", Bank 2/7\n"
        "- combi Bank 8, Platz 120 ← Quellversion " +
        kReportedSource.toString() +
        ", Bank 0/12\n"
        "\nGEÄNDERTE ZIELSLOTS\n- 003/009: Grand Piano\n"
        "\nEXTERNE LIBRARIES (BENUTZERBESTÄTIGUNG, NICHT IM PAKET ENTHALTEN)\n"
        "- EXs7 für Kronos bestätigt · bank/multisample/mono/5\n"
        "\nOFFENE VORAUSSETZUNGEN\n"
        "- [externalBank] rom/multisample/mono/16383: ROM-Verweis\n"
        "- [instrument] KRONOS-X-OS3.2.1: Nachweis steht aus";
    EXPECT_TRUE(review.ends_with(tail)) << review;
    // Guards the middle part, which is not compared as text. The start holds 3 line breaks and the
    // tail 14, which leaves 11 between them.
    EXPECT_EQ(std::count(review.begin(), review.end(), '\n'), 28);

    // Empty lists keep their headings. The body is then an empty line, which is why three line
    // breaks follow each heading except the last.
    const std::string complete = ProjectExportReports::readme({}, {}, ProjectExportMode::completeSet);
    EXPECT_TRUE(complete.starts_with("TESSARO – SOFTWARESEITIG VORBEREITETES ZIELSET\nStatus: "
                                     "Softwareprüfungen bestanden; Instrumentabnahme steht aus.\n\n"));
    EXPECT_TRUE(complete.ends_with("(numerische Bank-IDs aus dem Prüfprofil)\n\n\nGEÄNDERTE ZIELSLOTS\n\n\n"
                                   "EXTERNE LIBRARIES (BENUTZERBESTÄTIGUNG, NICHT IM PAKET ENTHALTEN)\n\n\n"
                                   "OFFENE VORAUSSETZUNGEN\n"));
}

TEST(ProjectExportReports, TheResultReportRequiresEveryKeyAndKnowsTheModes) {
    ExportResultReport report;
    report.mode = ProjectExportMode::completeSet;
    report.objectCount = 3;
    report.slotCount = 4;
    report.sampleBankCount = 1;
    report.assessment.requirements = {
        {"project/pcg/project", std::nullopt, Family::pcg, "project", true, "ok"}};
    // Seven keys are expected, and instrumentReady is false although the mode is completeSet and
    // the single requirement is met.
    const nlohmann::json json = report;
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(json.at("mode"), "completeSet");
    EXPECT_EQ(json.at("instrumentReady"), false);
    EXPECT_EQ(json.get<ExportResultReport>(), report);
    for (const auto& [key, value] : json.items()) {
        // Each round removes one key from a fresh copy, so the failure belongs to that key alone
        // and the object being iterated stays unchanged.
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<ExportResultReport>()) << key;
    }
    EXPECT_EQ(projectExportModeFromString("reviewPackage"), ProjectExportMode::reviewPackage);
    EXPECT_EQ(projectExportModeFromString("compactSet"), ProjectExportMode::compactSet);
    // Mode names are matched with their case; an unknown name gives no value instead of an error.
    EXPECT_EQ(projectExportModeFromString("CompleteSet"), std::nullopt);
}

} // namespace
} // namespace tessaro
