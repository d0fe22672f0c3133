/*
 * Writes a review list into a temporary folder and checks how it is read back.
 * ExportReviewReport::verify takes the folder, the digest returned on writing and the bytes of a
 * set, and compares all three; the tests start from a consistent VerifyCase and break one thing at
 * a time. Further tests cover links and the JSON form. The last group hands AssumedEXsVerification
 * records of assumed banks, which it accepts only if the list in the folder backs them up.
 */
#include "Document/WholeSetExportError.h"
#include "Review/AssumedEXsVerification.h"
#include "Review/ExportReviewReport.h"
#include "Samples/CompactExportError.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ReviewListFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

using test::TemporaryDirectory;

constexpr std::int64_t kControl = 2'000;                  // a controller byte inside a program record
// Comes to 5,030, counted from the start of the combi record, since the tests index the record
// with it directly.
constexpr std::int64_t kTimbreControl = 4'802 + 188 + 40; // one in timbre 1 of a combi
// The targets differ from the owners set in VerifyCase (17/3 against 17/0, and 7/5 against 7/0),
// so a check that looked at the source's record instead of the placed one would show.
const PCGObjectAddress kProgramTarget{PCGObjectKind::program, 17, 3};
const PCGObjectAddress kCombiTarget{PCGObjectKind::combi, 7, 5};

// A set and a review list that agree with each other. A test alters one part before writing the
// list, so a refusal can be traced to that part. The set holds program bank 17 and combi bank 7,
// and the controller bytes at both targets read as off unless a test sets them.
struct VerifyCase {
    test::PCGFixture pcg = test::PCGFixture::minimal().addProgramBank(17).addCombiBank(7);
    ExportReviewReport report;

    VerifyCase() {
        ExportReviewReport::Tone program;
        program.name = "Grand";
        program.owner = {PCGObjectKind::program, 17, 0};
        program.decision = ToneReviewChoice::disable;
        program.status = "Deaktiviert – gespeicherter Klang übernommen";
        program.targets = {kProgramTarget};
        program.controllerOffsets = {kControl};
        ExportReviewReport::Tone combi;
        combi.name = "Layer";
        combi.owner = {PCGObjectKind::combi, 7, 0};
        combi.timbre = 1;
        combi.decision = ToneReviewChoice::forceDisable;
        // A forced entry needs this listening note in its status and soundMayChange set; a status
        // of "Offen" in its place is refused below.
        combi.status = "Deaktiviert – Klangänderung möglich, Hörprüfung nötig";
        combi.soundMayChange = true;
        combi.targets = {kCombiTarget};
        combi.controllerOffsets = {kTimbreControl};
        report.tone = {program, combi};
        // The last value of an action has to suit its kind: false for disableTone, which keeps the
        // sound, and true for omitAddition. The ids must be filled and distinct. The faults
        // further down break these rules one by one.
        report.easyActions = std::vector<EasyExportAction>{
            {"tone-1", EasyExportAction::Kind::disableTone, UUID::random(), "program/17/0", {"Grand"}, false},
            {"omit-1", EasyExportAction::Kind::omitAddition, std::nullopt, "", {"Pad"}, true}};
    }
};

void expectInvalidOutput(const std::function<void()>& operation) {
    test::expectErrorCase<WholeSetExportError>(operation, WholeSetExportError::Case::invalidOutput);
}

TEST(ExportReviewReportVerify, AcceptsAListWhoseDisabledControllersAreOffInEveryPlacedRecord) {
    const TemporaryDirectory folder;
    VerifyCase given;
    // A kept case is not looked up in the set: its controller may stay on.
    ExportReviewReport::Tone kept = given.report.tone.front();
    kept.decision = ToneReviewChoice::keep;
    kept.status = "Beibehalten";
    given.pcg.programRecord(17, 3)[kControl] = 0;
    given.report.tone.push_back(kept);
    given.pcg.programRecord(17, 0)[kControl] = 9; // the source's own record is not the placed one
    const std::string digest = test::writeReviewList(folder.path(), given.report);

    EXPECT_NO_THROW(ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                               ExportReviewReport::ReadBack::wholeSet));
    // The list read from disk equals the one written, so no field of this report is lost or
    // changed on the way.
    EXPECT_EQ(ExportReviewReport::read(folder.path()), given.report);
}

TEST(ExportReviewReportVerify, RefusesEveryMismatch) {
    // Most entries alter the list, the first two alter the set. Those two write 1 and 0x40, so a
    // check of the lowest bit alone would miss the combi. The offsets 4,960 and -1 lie outside the
    // record on either side and must end in the same error as the rest.
    const std::vector<std::pair<const char*, std::function<void(VerifyCase&)>>> faults = {
        {"controller on in the placed program",
         [](VerifyCase& c) { c.pcg.programRecord(17, 3)[kControl] = 1; }},
        {"controller on in the placed combi",
         [](VerifyCase& c) { c.pcg.combiRecord(7, 5)[kTimbreControl] = 0x40; }},
        {"offset beyond the record", [](VerifyCase& c) { c.report.tone[0].controllerOffsets = {4'960}; }},
        {"negative offset", [](VerifyCase& c) { c.report.tone[0].controllerOffsets = {-1}; }},
        {"two actions with one id", [](VerifyCase& c) { (*c.report.easyActions)[1].id = "tone-1"; }},
        {"an action without id", [](VerifyCase& c) { (*c.report.easyActions)[0].id.clear(); }},
        {"a kept sound marked as changing",
         [](VerifyCase& c) { (*c.report.easyActions)[0].soundMayChange = true; }},
        {"an omission marked as keeping the sound",
         [](VerifyCase& c) { (*c.report.easyActions)[1].soundMayChange = false; }},
        {"a frozen entry marked as changing", [](VerifyCase& c) { c.report.tone[0].soundMayChange = true; }},
        {"a forced entry without the listening note",
         [](VerifyCase& c) { c.report.tone[1].status = "Offen"; }},
        {"another schema", [](VerifyCase& c) { c.report.schemaVersion = 2; }},
    };
    for (const auto& [name, breakIt] : faults) {
        SCOPED_TRACE(name);
        const TemporaryDirectory folder;
        // Built anew on each pass, so one fault does not carry over into the next.
        VerifyCase given;
        breakIt(given);
        // The list is written after the fault is applied, so the digest fits the faulty list and
        // the refusal has to come from its content or from the set.
        const std::string digest = test::writeReviewList(folder.path(), given.report);
        expectInvalidOutput([&] {
            ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                       ExportReviewReport::ReadBack::wholeSet);
        });
    }
}

TEST(ExportReviewReportVerify, OneByteChangedInEitherFileBreaksTheDigest) {
    // The digest covers both files, so the same change is tried in the JSON document and in the
    // readable text.
    for (const char* file : {ExportReviewReport::kDocumentName, ExportReviewReport::kTextName}) {
        SCOPED_TRACE(file);
        const TemporaryDirectory folder;
        const VerifyCase given;
        const std::string digest = test::writeReviewList(folder.path(), given.report);
        Bytes bytes = readWholeFile(folder / file, 1 << 20);
        // XOR with 1 flips the lowest bit, so the byte is sure to differ whatever it held, for
        // instance 0x61 becomes 0x60, and the file keeps its length.
        bytes[bytes.size() / 2] ^= 0x01;
        test::writeFixtureFile(folder / file, bytes);
        expectInvalidOutput([&] {
            ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                       ExportReviewReport::ReadBack::wholeSet);
        });
    }
}

TEST(ExportReviewReportVerify, AnUnplacedForcedEntryIsNotLookedUpAndAMissingRecordCannotBeLocated) {
    const TemporaryDirectory folder;
    VerifyCase given;
    // Without targets there is no record to look up. The status gains a prefix but keeps the
    // listening note that a forced entry needs.
    given.report.tone[1].targets.clear();
    given.report.tone[1].status = "Nicht übertragen · Deaktiviert – Klangänderung möglich, Hörprüfung nötig";
    std::string digest = test::writeReviewList(folder.path(), given.report);
    EXPECT_NO_THROW(ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                               ExportReviewReport::ReadBack::wholeSet));

    given.report.tone[0].targets = {{PCGObjectKind::program, 18, 0}}; // a bank the set does not hold
    // The list has changed, so it is written again and its new digest taken; the old one would
    // fail before the record is searched for.
    digest = test::writeReviewList(folder.path(), given.report);
    // A record that cannot be found is reported as CompactExportError, not as the
    // WholeSetExportError used for a controller that is still on.
    test::expectErrorCase<CompactExportError>(
        [&] {
            ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                       ExportReviewReport::ReadBack::wholeSet);
        },
        CompactExportError::Case::invalidOutput);
}

TEST(ExportReviewReportVerify, AListReachedThroughALinkIsRefused) {
    const TemporaryDirectory elsewhere;
    const TemporaryDirectory folder;
    const VerifyCase given;
    const std::string digest = test::writeReviewList(elsewhere.path(), given.report);
    // The text is a real copy and the document is a link to the unchanged original. The contents
    // therefore still fit the digest, and the link alone is the reason for the refusal.
    std::filesystem::copy_file(elsewhere / ExportReviewReport::kTextName,
                               folder / ExportReviewReport::kTextName);
    std::filesystem::create_symlink(elsewhere / ExportReviewReport::kDocumentName,
                                    folder / ExportReviewReport::kDocumentName);

    test::expectErrorCase<SourceArchiveError>(
        [&] {
            ExportReviewReport::verify(folder.path(), digest, given.pcg.bytes(),
                                       ExportReviewReport::ReadBack::wholeSet);
        },
        SourceArchiveError::Case::unsafePath);
    // Reading without a digest refuses the link as well, so the check does not depend on verify
    // being called.
    test::expectErrorCase<SourceArchiveError>([&] { ExportReviewReport::read(folder.path()); },
                                              SourceArchiveError::Case::unsafePath);
}

TEST(ExportReviewReportJSON, WritesOptionalsOnlyWhenPresentAndAProgramWithoutTimbre) {
    VerifyCase given;
    // VerifyCase fills the actions, so they are cleared here to test the absent key; it does not
    // set assumeEXsAvailable.
    given.report.easyActions.reset();
    const nlohmann::json json = given.report;
    // The object is const, and operator[] on a const JSON object must not be given a missing key,
    // so absence is tested with contains.
    EXPECT_FALSE(json.contains("assumeEXsAvailable"));
    EXPECT_FALSE(json.contains("easyActions"));
    EXPECT_FALSE(json["tone"][0].contains("timbre"));
    EXPECT_EQ(json["tone"][1]["timbre"], 1);
    EXPECT_EQ(json["tone"][1]["decision"], "forceDisable");
    EXPECT_EQ(json["tone"][1]["owner"]["kind"], "combi");
    // Absent keys come back as empty optionals, otherwise the two reports would differ.
    EXPECT_EQ(json.get<ExportReviewReport>(), given.report);
}

// The assumed-EXs read-back relies on the list.

const std::string kVerifiedBank = "0123456789abcdef0123456789abcdee";
const std::string kVerifiedOtherBank = "00112233445566778899aabbccddeefe";

// Bank and library are repeated inside the two strings, so library 3 yields "EXs3 Grand" there.
// The default source is drawn anew on each call: two calls with the same bank give records of two
// sources, unless a test passes the source itself.
AssumedEXsBank assumedBank(const std::string& bank, std::int64_t library,
                           const UUID& source = UUID::random()) {
    const std::string number = std::to_string(library);
    return {source,
            std::string(64, 'a'),
            bank,
            library,
            {"#>>uuid:" + bank + ".MS17.1.0.Grand C4", "#>uuid:" + bank + ".12.40.EXs" + number + " Grand"}};
}

// With no records the folder is not consulted. The same empty folder gives a FileError as soon as
// there is one record, as the last test shows.
TEST(AssumedEXsVerification, AnEmptyListReadsNothing) {
    const TemporaryDirectory folder; // holds no list at all
    EXPECT_TRUE(AssumedEXsVerification::verifiedIDs({}, folder.path(), {}).empty());
}

TEST(AssumedEXsVerification, GivesTheBanksOfRecordsTheListAssumes) {
    const TemporaryDirectory folder;
    test::writeReviewList(folder.path(), test::assumingEXsReport());
    // The first two records share bank and library but come from different random sources. That is
    // allowed, and the bank appears once in the resulting set.
    const std::vector<AssumedEXsBank> records = {assumedBank(kVerifiedBank, 3), assumedBank(kVerifiedBank, 3),
                                                 assumedBank(kVerifiedOtherBank, 5)};

    EXPECT_EQ(
        AssumedEXsVerification::verifiedIDs(records, folder.path(), {"ffffffffffffffffffffffffffffff00"}),
        (std::set<std::string>{kVerifiedBank, kVerifiedOtherBank}));
}

TEST(AssumedEXsVerification, RefusesWhatTheListOrTheRecordsDoNotBackUp) {
    const UUID source = UUID::random();
    ExportReviewReport noAction = test::assumingEXsReport();
    // The action stays in the list under another kind, so the assumption flag is still set but no
    // action supports it.
    noAction.easyActions->front().kind = EasyExportAction::Kind::timbresOff;
    ExportReviewReport notAssumed = test::assumingEXsReport();
    // The reverse case: the action remains while the flag is gone. Both are needed.
    notAssumed.assumeEXsAvailable.reset();
    ExportReviewReport noActions = test::assumingEXsReport();
    noActions.easyActions.reset();
    AssumedEXsBank invalid = assumedBank(kVerifiedBank, 3);
    // Leaves 63 of the 64 characters, which makes the record invalid by itself, whatever the list
    // says.
    invalid.sourceFingerprint.pop_back();
    struct Case {
        const char* name;
        ExportReviewReport report;
        std::vector<AssumedEXsBank> records;
        std::set<std::string> excluding;
    };
    // The first three entries weaken the list, the others keep it whole and vary the records or
    // the excluded banks. Passing one source to both records turns the pair accepted above into a
    // duplicate, and libraries 3 and 4 for one bank contradict each other.
    const std::vector<Case> cases = {
        {"no assumeEXs action", noAction, {assumedBank(kVerifiedBank, 3)}, {}},
        {"no easy actions", noActions, {assumedBank(kVerifiedBank, 3)}, {}},
        {"EXs not assumed", notAssumed, {assumedBank(kVerifiedBank, 3)}, {}},
        {"a bank the export writes",
         test::assumingEXsReport(),
         {assumedBank(kVerifiedBank, 3)},
         {kVerifiedBank}},
        {"one source and bank twice",
         test::assumingEXsReport(),
         {assumedBank(kVerifiedBank, 3, source), assumedBank(kVerifiedBank, 3, source)},
         {}},
        {"one bank, two libraries",
         test::assumingEXsReport(),
         {assumedBank(kVerifiedBank, 3), assumedBank(kVerifiedBank, 4)},
         {}},
        {"an invalid record", test::assumingEXsReport(), {invalid}, {}},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        const TemporaryDirectory folder;
        test::writeReviewList(folder.path(), given.report);
        test::expectErrorCase<CompactExportError>(
            [&] { AssumedEXsVerification::verifiedIDs(given.records, folder.path(), given.excluding); },
            CompactExportError::Case::invalidOutput);
    }
}

TEST(AssumedEXsVerification, AMissingOrLinkedListIsAnError) {
    const TemporaryDirectory elsewhere;
    const TemporaryDirectory folder;
    const std::vector<AssumedEXsBank> records = {assumedBank(kVerifiedBank, 3)};
    // The folder is still empty here, so this has to run before the link is created below.
    EXPECT_THROW(AssumedEXsVerification::verifiedIDs(records, folder.path(), {}), FileError);

    test::writeReviewList(elsewhere.path(), test::assumingEXsReport());
    // Only the document is linked, and the readable text is absent from this folder; the error is
    // still the one for the link.
    std::filesystem::create_symlink(elsewhere / ExportReviewReport::kDocumentName,
                                    folder / ExportReviewReport::kDocumentName);
    test::expectErrorCase<SourceArchiveError>(
        [&] { AssumedEXsVerification::verifiedIDs(records, folder.path(), {}); },
        SourceArchiveError::Case::unsafePath);
}

} // namespace
} // namespace tessaro
