/*
 * Checks whether the proof accepts a report's requirements for the sample banks and piano types
 * that the played programs use. ResourceFolder supplies a project with one source and an export
 * folder of three JSON documents. A test first edits program records, then calls `finish` to pass
 * the source and its slots to the project, and after that can write and verify several variants of
 * the documents in turn. Acceptance means that nothing is thrown; refusal is the invalidPackage
 * case of PortableProjectError.
 */
#include "Export/ExportResultReport.h"
#include "Export/ReportResourceProof.h"
#include "Project/PortableProjectError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace proofRecord = test::PCGRecordFixture;

// EXs library 5 (mono) and a user bank on both sides, as 32 hexadecimal digits.
constexpr std::string_view kEXs5 = "4b4f524700000000000000004d53000c";
// Differs from the stereo form below in the last digit alone. A zone stores the stereo form ending
// in 1, whereas a requirement's address gives the form ending in 0 and says "stereo" in its third
// part.
constexpr std::string_view kUserMono = "11112222333344445555666677778800";
constexpr std::string_view kUserStereo = "11112222333344445555666677778801";
// A second user bank, in its mono form, used as the target of a route.
constexpr std::string_view kOtherUser = "99998888777766665555444433332200";

// A source "A" whose set list 0 plays program 17/5 (HD-1) in slot 0, and the export folder documents
// the proof reads, written by `write`.
struct ResourceFolder {
    test::PlacementRun run;
    test::PCGFixture source = test::placementSource("A", {17}, {test::program(17, 5)});
    // Computed from `run`, so it must stay declared after it: members are initialised in the order
    // of declaration.
    fs::path folder = run.folder / "export";

    // A played program's drum track is its own program here, so the walk reads no bank the fixture lacks.
    ResourceFolder() { proofRecord::setDrumTrackProgram(program(), 17, 5); }

    // Gives a writable view into the fixture's record, so edits change `source` itself. The
    // defaults name the program that slot 0 plays.
    std::span<std::uint8_t> program(int bank = 17, int index = 5) {
        return source.programRecord(bank, index);
    }

    // Adds the source and its slots 0 to `slots` - 1 to the project.
    SourceVersion finish(int slots = 1) {
        // The source goes in before its slots because each slot is added with the version returned
        // here.
        const SourceVersion added = run.addSource("A", source);
        for (int slot = 0; slot < slots; ++slot) {
            run.addSlot(added, source, 0, slot);
        }
        return added;
    }

    // Takes the id of the project's first source, so `finish` has to run first; at(0) throws while
    // the project has no source.
    ExportRequirement requirement(ExportRequirementFamily family, std::string address,
                                  bool verified = true) const {
        // The address is copied into the id before it is moved from. That is sound because a
        // braced list is evaluated from left to right.
        return {"r/" + address, run.project.sources.at(0).id, family, std::move(address), verified, "detail"};
    }

    // Replaces all three documents on each call, which lets a test try many variants in one
    // folder. The default plan has no bank routes, and schema 8 is the version from which a review
    // also asks for piano types.
    void write(ProjectExportMode mode, const std::vector<ExportRequirement>& requirements,
               const nlohmann::json& plan = nlohmann::json::object(), int schemaVersion = 8) const {
        fs::create_directories(folder);
        ExportResultReport report;
        report.mode = mode;
        report.assessment.requirements = requirements;
        test::SourceFolderFixture::writeText(folder / "ExportReport.json",
                                             JSONCoding::encodeDocument(report));
        test::SourceFolderFixture::writeText(folder / "VerificationPlan.json", plan.dump());
        test::SourceFolderFixture::writeText(folder / "ProjectSnapshot.json",
                                             nlohmann::json{{"schemaVersion", schemaVersion}}.dump());
    }

    void verify() const { ReportResourceProof::verify(run.project, folder); }

    // Insists on the invalidPackage case, so a failure of another kind, such as an unreadable
    // document, does not pass for a refusal.
    void expectInvalid() const {
        test::expectErrorCase<PortableProjectError>([&] { verify(); },
                                                    PortableProjectError::Case::invalidPackage);
    }
};

// Joins the parts with slashes: kEXs5, "multisample", "mono" and 3 give
// "4b4f524700000000000000004d53000c/multisample/mono/3".
std::string sampleAddress(std::string_view bank, std::string_view kind, std::string_view side, int number) {
    return std::string(bank) + "/" + std::string(kind) + "/" + std::string(side) + "/" +
           std::to_string(number);
}

TEST(ReportResourceProof, EachOutsideSampleNeedsExactlyOneRequirement) {
    ResourceFolder proof;
    proofRecord::setOscillatorMode(proof.program(), 1); // two oscillators with velocity zones
    // The three zones lead to two requirements: the EXs sample as externalBank with number 3, and
    // the stereo user sample as sampleBank with number 4.
    proofRecord::setZone(proof.program(), 0, 0, 1, kEXs5, 3);
    proofRecord::setZone(proof.program(), 0, 1, 1, kUserStereo, 4);
    proofRecord::setZone(proof.program(), 1, 0, 1, kUserMono, 5); // a mono user sample needs nothing
    proof.finish();
    const ExportRequirement exs = proof.requirement(ExportRequirementFamily::externalBank,
                                                    sampleAddress(kEXs5, "multisample", "mono", 3));
    const ExportRequirement stereo = proof.requirement(ExportRequirementFamily::sampleBank,
                                                       sampleAddress(kUserMono, "multisample", "stereo", 4));

    proof.write(ProjectExportMode::reviewPackage, {exs, stereo});
    EXPECT_NO_THROW(proof.verify());
    proof.write(ProjectExportMode::completeSet, {exs, stereo});
    EXPECT_NO_THROW(proof.verify());

    ExportRequirement otherSource = stereo;
    // Only the source differs from the accepted entry, so family and address alone do not make a
    // match.
    otherSource.sourceID = UUID::random();
    const std::vector<std::vector<ExportRequirement>> refused = {
        {exs},                 // the stereo sample is missing
        {stereo},              // the EXs sample is missing
        {exs, stereo, stereo}, // listed twice
        {exs, otherSource},    // of another source
    };
    for (const std::vector<ExportRequirement>& requirements : refused) {
        proof.write(ProjectExportMode::reviewPackage, requirements);
        proof.expectInvalid();
    }
    // A complete set needs every requirement verified; a review package does not.
    ExportRequirement open = exs;
    // Differs from the accepted entry in this flag alone.
    open.verified = false;
    proof.write(ProjectExportMode::reviewPackage, {open, stereo});
    EXPECT_NO_THROW(proof.verify());
    // The same two verified requirements pass as a complete set, so here the mode itself is what
    // gets refused.
    proof.write(ProjectExportMode::compactSet, {exs, stereo});
    proof.expectInvalid();
}

TEST(ReportResourceProof, ARouteGivesTheTargetBankAndMustLeadToAMonoUserBank) {
    ResourceFolder proof;
    proofRecord::setOscillatorMode(proof.program(), 0);
    proofRecord::setZone(proof.program(), 0, 0, 1, kUserStereo, 4);
    proof.finish();
    // Routes the user bank to `target`. The original bank is named in its mono form although the
    // zone stores the stereo one. The source's id is read when the lambda is called, after
    // `finish`.
    const auto plan = [&](std::string_view target) {
        return nlohmann::json{
            {"sampleBankRoutes", nlohmann::json::array({{{"sourceID", proof.run.project.sources[0].id},
                                                         {"originalBankUUID", kUserMono},
                                                         {"targetBankUUID", target}}})}};
    };
    // The route swaps the bank part of the address only; "multisample", "stereo" and number 4
    // carry over from the zone.
    const ExportRequirement routed = proof.requirement(ExportRequirementFamily::sampleBank,
                                                       sampleAddress(kOtherUser, "multisample", "stereo", 4));
    proof.write(ProjectExportMode::reviewPackage, {routed}, plan(kOtherUser));
    EXPECT_NO_THROW(proof.verify());
    // The stereo form of the same target bank: the last digit is 1 instead of 0, and that alone
    // turns acceptance into refusal.
    proof.write(ProjectExportMode::reviewPackage, {routed}, plan("99998888777766665555444433332201"));
    proof.expectInvalid();
    // An EXs library is no user bank, so it cannot be a target either.
    proof.write(ProjectExportMode::reviewPackage, {routed}, plan(kEXs5));
    proof.expectInvalid();
}

TEST(ReportResourceProof, AReviewSkipsWhatItCannotReadWhereACompleteSetRefuses) {
    // Each row puts one value the proof cannot follow into the program that slot 0 plays.
    struct Row {
        const char* name;
        std::function<void(std::span<std::uint8_t>)> program;
    };
    const std::vector<Row> rows = {
        {"oscillator mode 3", [](std::span<std::uint8_t> p) { proofRecord::setOscillatorMode(p, 3); }},
        {"drum kit 264",
         [](std::span<std::uint8_t> p) {
             // With mode 2 the number 264 is taken as a drum kit's, as the row's name says.
             proofRecord::setOscillatorMode(p, 2);
             proofRecord::setZone(p, 0, 0, 0, "00000000000000000000000000000000", 264);
         }},
        {"zone source 3",
         [](std::span<std::uint8_t> p) {
             // The mono user bank would need no requirement with zone source 1, so the complete
             // set's refusal comes from the value 3.
             proofRecord::setOscillatorMode(p, 0);
             proofRecord::setZone(p, 0, 0, 3, kUserMono, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, since edits to the program would otherwise pile up.
        ResourceFolder proof;
        row.program(proof.program());
        proof.finish();
        // The list is empty in both modes: a review asks for nothing where it cannot read on,
        // while a complete set fails.
        proof.write(ProjectExportMode::reviewPackage, {});
        EXPECT_NO_THROW(proof.verify());
        proof.write(ProjectExportMode::completeSet, {});
        proof.expectInvalid();
    }
}

TEST(ReportResourceProof, PianoTypesAreRequiredFromSchemaEightOnAndInEveryCompleteSet) {
    ResourceFolder proof;
    // Replaces the whole fixture, including the constructor's edit to 17/5, so that slot 0 plays
    // 18/0. Views of program records must be taken after this.
    proof.source = test::placementSource("A", {17}, {test::program(18, 0)});
    proof.source.addProgramBank(18, PCGProgramEngine::exi);
    std::span<std::uint8_t> exi = proof.program(18, 0);
    // Points the drum track at the program itself, as the constructor does for 17/5, so that no
    // other program is drawn in.
    proofRecord::setDrumTrackProgram(exi, 18, 0);
    // Instrument 8 here and detail 12 on the next line are what the address "SGX-2/PianoType/12"
    // below answers to.
    proofRecord::setEXiInstrument(exi, 0, 8);
    proofRecord::setEXiTypeDetail(exi, 0, 12);
    proof.finish();
    const ExportRequirement piano =
        proof.requirement(ExportRequirementFamily::externalBank, "SGX-2/PianoType/12");

    proof.write(ProjectExportMode::reviewPackage, {}, nlohmann::json::object(), 7);
    EXPECT_NO_THROW(proof.verify());
    proof.write(ProjectExportMode::reviewPackage, {piano}, nlohmann::json::object(), 7);
    EXPECT_NO_THROW(proof.verify()); // a requirement no key asks for is not examined
    proof.write(ProjectExportMode::reviewPackage, {}, nlohmann::json::object(), 8);
    proof.expectInvalid();
    proof.write(ProjectExportMode::reviewPackage, {piano}, nlohmann::json::object(), 8);
    EXPECT_NO_THROW(proof.verify());
    // Back to schema 7, where a review passed with an empty list: a complete set needs the piano
    // type whatever the version.
    proof.write(ProjectExportMode::completeSet, {}, nlohmann::json::object(), 7);
    proof.expectInvalid();
    proof.write(ProjectExportMode::completeSet, {piano}, nlohmann::json::object(), 7);
    EXPECT_NO_THROW(proof.verify());
}

// Program 17/6 has program 17/7 as drum track, which plays an EXs sample: only when 17/6 is played on its
// own does the drum track count.
TEST(ReportResourceProof, AProgramPlayedOnlyInACombiDoesNotPullInItsDrumTrack) {
    ResourceFolder proof;
    proofRecord::setDrumTrackProgram(proof.program(17, 6), 17, 7);
    proofRecord::setOscillatorMode(proof.program(17, 7), 0);
    proofRecord::setZone(proof.program(17, 7), 0, 0, 1, kEXs5, 9);
    // Combi 7/0 plays 17/6 in a timbre, and the next line makes slot 0 play that combi instead of
    // program 17/5.
    test::setCombiTimbres(proof.source, 7, 0, {{0, 1, 17, 6}});
    proof.source.setSlotControl(0, 0, test::combiSlotControl(7, 0, 100).bytes());
    proof.finish();
    // Nothing is required although 17/7 uses an EXs sample, because 17/6 is reached through the
    // combi only.
    proof.write(ProjectExportMode::reviewPackage, {});
    EXPECT_NO_THROW(proof.verify());

    // The counterpart: slot 0 still plays 17/5 directly, and now that program has 17/7 as its drum
    // track, so the empty list is refused until the EXs sample is listed.
    ResourceFolder played;
    proofRecord::setDrumTrackProgram(played.program(17, 5), 17, 7);
    proofRecord::setOscillatorMode(played.program(17, 7), 0);
    proofRecord::setZone(played.program(17, 7), 0, 0, 1, kEXs5, 9);
    played.finish();
    played.write(ProjectExportMode::reviewPackage, {});
    played.expectInvalid();
    played.write(ProjectExportMode::reviewPackage,
                 {played.requirement(ExportRequirementFamily::externalBank,
                                     sampleAddress(kEXs5, "multisample", "mono", 9))});
    EXPECT_NO_THROW(played.verify());
}

} // namespace
} // namespace tessaro
