/*
 * Has ExportReviewReport::write turn a project and its placements into a review list, then checks
 * the JSON document, the readable text and the returned digest. WrittenList prepares a project
 * with an automatic decision, an undecided combi and an omitted slot. The decisions come from the
 * project's review settings, the targets from the placements, and the written list is finally held
 * against an exported set through verify. A project without review settings writes no files.
 */
#include "Document/WholeSetExportError.h"
#include "Review/ExportReviewDecisions.h"
#include "Review/ExportReviewReport.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ReviewFixture.h"
#include "Tests/Support/ReviewListFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

using test::ReviewSource;
using test::TemporaryDirectory;

const PCGObjectAddress kPlacedPiano{PCGObjectKind::program, 17, 20};

// Takes the bytes over unchanged, so the German texts are compared byte by byte with the literals
// in this file.
std::string reviewFileText(const std::filesystem::path& file) {
    const Bytes bytes = readWholeFile(file, 1 << 20);
    return {bytes.begin(), bytes.end()};
}

// The piano decided disable automatically and placed at 17/20; the combi left undecided and not placed.
struct WrittenList {
    ReviewSource given;
    KronosProject project;
    TemporaryDirectory folder;
    std::vector<WholeSetMergePlacement> placements;

    WrittenList() {
        const DraftSlot layer = given.slot(0);
        DraftSlot omitted = given.slot(2);
        // This position shows up in the list as "Slot 7", with nothing added to it.
        omitted.targetPosition = 7;
        KronosProject start = given.project({layer, given.slot(1), omitted});
        ExportReviewSettings settings;
        settings.toneChoices[given.caseID(test::kReviewPiano, -1)] = ToneReviewChoice::disable;
        // The choice above says what was decided, this entry that it was made automatically.
        // Together they give the piano the status "Automatisch übernommen · Klang erhalten".
        settings.automaticToneIDs = std::vector<std::string>{given.caseID(test::kReviewPiano, -1)};
        settings.omittedSlots = {omitted.id};
        project = ExportReview::preparing(settings, start);
        // The piano's placement is given twice to show that a target is listed once. The third
        // placement has the combi's address but a random source, so it must not count as a
        // placement of this project's combi.
        placements = {{given.source.id, test::kReviewPiano, kPlacedPiano},
                      {given.source.id, test::kReviewPiano, kPlacedPiano},
                      {UUID::random(), test::kReviewCombi, {PCGObjectKind::combi, 7, 9}}};
    }
};

TEST(ExportReviewReportWrite, WithoutReviewSettingsNothingIsWritten) {
    ReviewSource given;
    const TemporaryDirectory folder;
    // No digest is returned, which tells the caller that there is no list to verify.
    EXPECT_EQ(ExportReviewReport::write(given.project({given.slot(1)}), {}, folder.path()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ExportReviewReportWrite, ListsEveryCaseWithItsDecisionPlacesAndSlots) {
    WrittenList list;
    const std::optional<std::string> digest =
        ExportReviewReport::write(list.project, list.placements, list.folder.path());
    ASSERT_TRUE(digest);
    const std::string document = reviewFileText(list.folder / ExportReviewReport::kDocumentName);
    const std::string text = reviewFileText(list.folder / ExportReviewReport::kTextName);
    // The digest is taken over the document followed directly by the text, so swapping the two
    // would give another value.
    EXPECT_EQ(*digest,
              WholeSetExporter::hash(ByteView(reinterpret_cast<const std::uint8_t*>((document + text).data()),
                                              document.size() + text.size())));

    const ExportReviewReport report = ExportReviewReport::read(list.folder.path());
    ASSERT_EQ(report.tone.size(), 3U); // timbres 10 and 2 of the combi, then the piano
    const ExportReviewReport::Tone& piano = report.tone[2];
    EXPECT_EQ(piano.status, "Automatisch übernommen · Klang erhalten");
    EXPECT_EQ(piano.decision, ToneReviewChoice::disable);
    EXPECT_FALSE(piano.soundMayChange);
    EXPECT_EQ(piano.targets, std::vector<PCGObjectAddress>{kPlacedPiano}); // placed twice, listed once
    EXPECT_EQ(piano.controllerOffsets, std::vector<std::int64_t>{ReviewSource::kProgramSwitch});
    EXPECT_EQ(piano.setlistEntries, std::vector<std::string>{"Live · Slot 1 · Piano"});
    EXPECT_EQ(report.tone[0].status, "Nicht übertragen"); // another source's combi was placed, not this one
    EXPECT_EQ(report.tone[0].timbre, 10);
    EXPECT_EQ(report.omittedEntries, std::vector<std::string>{"Live · Slot 7 · Choir"});
    EXPECT_TRUE(report.installedEXs.empty());
    EXPECT_FALSE(nlohmann::json::parse(document)["tone"][2].contains("timbre"));

    // The text counts timbres from one while the report counts from zero: timbre 10 prints as
    // "Timbre 11" and timbre 2 as "Timbre 3".
    EXPECT_TRUE(
        text.starts_with("Klangprüfliste · Exportentscheidungen\n\nLayer · Timbre 11\nNicht übertragen\n"));
    EXPECT_NE(text.find("\nLayer · Timbre 3\n"), std::string::npos);
    EXPECT_NE(text.find("Piano\nAutomatisch übernommen · Klang erhalten\n  "), std::string::npos);
    EXPECT_NE(text.find("\n  Live · Slot 1 · Piano\n\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Bewusst nicht übertragene Ergänzungen:\nLive · Slot 7 · Choir\n"));

    // The exported piano has its switch off: the list passes its read-back.
    test::PCGFixture exported = test::soundBankFixture({17}, {7});
    // The combi cases have no targets, so the piano at 17/20 is the record that matters here.
    EXPECT_NO_THROW(ExportReviewReport::verify(list.folder.path(), *digest, exported.bytes(),
                                               ExportReviewReport::ReadBack::wholeSet));
    // Turns the placed piano's switch on. The list and its digest are untouched, so the refusal
    // comes from the set alone.
    exported.programRecord(17, 20)[ReviewSource::kProgramSwitch] = 0x35;
    EXPECT_THROW(ExportReviewReport::verify(list.folder.path(), *digest, exported.bytes(),
                                            ExportReviewReport::ReadBack::wholeSet),
                 WholeSetExportError);
}

TEST(ExportReviewReportWrite, CountsOnlyTheTargetsProfileAsInstalledAndLogsTheEasyActions) {
    WrittenList list;
    ProjectExportSettings settings;
    // Makes the fixture's source the export target, whose fingerprint the profile has to match.
    settings.baseSource = list.given.source;
    list.project.exportSettings = settings;
    list.project.externalLibraryProfile = ExternalLibraryProfile("another set", "Kronos", {3, 5});
    list.project.exportReview->assumeEXsAvailable = true;
    // The first action may change the sound and the second keeps it, which gives them different
    // wording in the text below.
    list.project.exportReview->easyActions = std::vector<EasyExportAction>{
        {"exs", EasyExportAction::Kind::assumeEXs, std::nullopt, "", {"EXs 3", "EXs 5"}, true},
        {"tone",
         EasyExportAction::Kind::disableTone,
         list.given.source.id,
         "program/17/5",
         {"Piano"},
         false}};

    ExportReviewReport::write(list.project, list.placements, list.folder.path());
    // The assumption is already switched on at this point, yet it does not make a library count as
    // installed; the profile still belongs to another set.
    EXPECT_TRUE(ExportReviewReport::read(list.folder.path()).installedEXs.empty());

    list.project.externalLibraryProfile->targetFingerprint = list.given.source.metadataFingerprint;
    // Writes into the same folder again; the new list takes the place of the first, as the read
    // below shows.
    ExportReviewReport::write(list.project, list.placements, list.folder.path());
    const ExportReviewReport report = ExportReviewReport::read(list.folder.path());
    EXPECT_EQ(report.installedEXs, (std::vector<std::int64_t>{3, 5}));
    EXPECT_EQ(report.assumeEXsAvailable, true);
    EXPECT_EQ(report.easyActions, list.project.exportReview->easyActions);
    // The applied solutions follow the omitted entries, in the order of the actions. The EXs
    // action carries the listening note because its flag is true, while the tone action reads
    // "Klang erhalten".
    EXPECT_TRUE(
        reviewFileText(list.folder / ExportReviewReport::kTextName)
            .ends_with("Live · Slot 7 · Choir\n\nAutomatisch angewendete Lösungen\n"
                       "EXs: Verfügbarkeit vorausgesetzt, kein Installations- oder Autorisierungsnachweis.\n"
                       "EXs · EXs 3, EXs 5\nDeaktiviert – Klangänderung möglich, Hörprüfung nötig\n"
                       "Zuweisung abschalten · Klang erhalten · Piano\n"));
}

} // namespace
} // namespace tessaro
