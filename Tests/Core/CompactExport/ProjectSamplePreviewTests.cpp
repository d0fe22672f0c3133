/*
 * Builds small projects whose programs play known multisamples and checks what
 * `ProjectSamplePreview` reports for them: the issues, the planned banks and the sample memory.
 * `addPreviewSource` prepares each source in the order bank, PCG, slot, and `read` then works on
 * the resulting project. The last test bypasses the project and passes packaged banks,
 * requirements and sources straight to `compactDisplay`.
 */
#include "CompactExport/ProjectSamplePreview.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Paths.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::kOneSecondBytes;
using test::SourceBankFixture;

// Adds the source "<name>" to `run`: its bank `bank` written beside it first (so the opened source's
// fingerprint covers it), then the PCG whose program 17:0 plays multisamples `numbers` of `bankHex` in the
// zones of its first oscillator, and set list 0's slot 0, which plays that program, as a draft slot.
SourceVersion addPreviewSource(test::PlacementRun& run, const std::string& name,
                               const std::optional<SourceBankFixture>& bank,
                               const std::vector<std::uint16_t>& numbers,
                               std::string_view bankHex = SourceBankFixture::kBankHex) {
    // Without a bank the PCG still refers to `bankHex`, which gives a reference that no file
    // beside the source provides.
    if (bank) {
        // Works on a copy because the caller's bank is const. The stem follows the source name, so
        // that source `Base` gets `Base/Base.KSC`.
        SourceBankFixture named = *bank;
        named.stem = name;
        named.writeBank(run.folder / name);
    }
    test::PCGFixture fixture = test::placementSource(name, {17}, {test::program(17, 0)});
    for (std::size_t zone = 0; zone < numbers.size(); ++zone) {
        // Zone n plays `numbers[n]`, so `{1, 7, 7}` fills zones 0 to 2, two of them with the same
        // number. The zones are set before the fixture is handed to the run.
        test::PCGRecordFixture::setZone(fixture.programRecord(17, 0), 0, static_cast<int>(zone), 1, bankHex,
                                        numbers[zone]);
    }
    const SourceVersion source = run.addSource(name, fixture);
    run.addSlot(source, fixture, 0, 0);
    return source;
}

TEST(ProjectSamplePreview, ShowsThePlannedBankItsMissingNumbersAndTheMemoryItNeeds) {
    test::PlacementRun whole;
    addPreviewSource(whole, "Live", test::oneSecondBank(), {1});
    const ProjectSamplePreview complete = ProjectSamplePreview::read(whole.project);
    EXPECT_TRUE(complete.issues.empty());
    // The last field reports whether something needed is missing. It is false here and becomes
    // true below when multisample 7 cannot be found.
    EXPECT_EQ(complete.memory, (TargetSampleMemory{kOneSecondBytes, 1, 1, false}));
    ASSERT_EQ(complete.banks.size(), 1u);
    EXPECT_NE(complete.banks[0].uuid, SourceBankFixture::kBankHex) << "the planned bank's new id";
    ASSERT_EQ(complete.banks[0].multisamples.size(), 1u);
    // The program asks for multisample 1 of the source bank, but the planned bank numbers its
    // content anew from 0.
    EXPECT_EQ(complete.banks[0].multisamples[0].number, 0);
    EXPECT_EQ(complete.banks[0].multisamples[0].name, "Piano");

    test::PlacementRun lacking;
    addPreviewSource(lacking, "Live", test::oneSecondBank(), {1, 7, 7});
    const ProjectSamplePreview partial = ProjectSamplePreview::read(lacking.project);
    EXPECT_EQ(partial.issues, (std::vector<std::string>{"Live.PCG · program/17/0: Multisample 7 fehlt"}))
        << "one text however often the number is missing";
    // The bytes stay at one second: the multisample that exists is still counted, and the flag
    // alone tells that the figure is incomplete.
    EXPECT_EQ(partial.memory, (TargetSampleMemory{kOneSecondBytes, 1, 1, true}));
}

TEST(ProjectSamplePreview, ABankNobodyProvidesIsTheResolversProblemAlone) {
    test::PlacementRun run;
    addPreviewSource(run, "Live", std::nullopt, {1});
    const ProjectSamplePreview preview = ProjectSamplePreview::read(run.project);
    // A single issue is expected, the one about the bank. A second text about multisample 1
    // missing from that bank would repeat the same problem.
    ASSERT_EQ(preview.issues.size(), 1u);
    EXPECT_TRUE(
        preview.issues[0].starts_with(std::string("Bank ") + std::string(SourceBankFixture::kBankHex)))
        << preview.issues[0];
    EXPECT_TRUE(preview.banks.empty());
    EXPECT_EQ(preview.memory, (TargetSampleMemory{0, 0, 0, true}));
}

TEST(ProjectSamplePreview, AWholeSetBaseShowsItsOwnBankFirstAndAddsItsMemoryWithoutBeingAnalysed) {
    test::PlacementRun run;
    SourceBankFixture baseBank = test::oneSecondBank();
    // An id of its own keeps the base bank apart from the bank of `Live`. The fixture takes the
    // dashed form, while the PCG reference below uses the same digits without dashes.
    baseBank.bankUUID = "22222222-2222-4222-8222-222222222220";
    // The base's program plays a multisample its bank lacks: base slots are not analysed, so no issue.
    const SourceVersion base =
        addPreviewSource(run, "Base", baseBank, {1, 9}, "22222222222242228222222222222220");
    addPreviewSource(run, "Live", test::oneSecondBank(), {1});
    run.project.fullSetBaseSourceID = base.id;
    // `sources[0]` is the base because it was added first; swapping the two `addPreviewSource`
    // calls would put this path on the wrong source.
    run.project.sources[0].archiveRelativePath = "Sources/" + base.id.toString() + "/files/Base.PCG";

    const ProjectSamplePreview preview = ProjectSamplePreview::read(run.project);
    // Calling `front()` is fine although the list should be empty: the macro evaluates the
    // streamed message when the check fails, and then there is at least one issue.
    EXPECT_TRUE(preview.issues.empty()) << preview.issues.front();
    ASSERT_EQ(preview.banks.size(), 2u);
    EXPECT_EQ(preview.banks[0].kscURL, Paths::resolved(run.folder / "Base" / "Base.KSC"));
    // The base bank keeps its own id, unlike the planned bank in the first test, which receives a
    // new one.
    EXPECT_EQ(preview.banks[0].uuid, "22222222222242228222222222222220");
    EXPECT_EQ(preview.banks[1].kscURL, run.folder / "Live" / "Live.KSC");
    // One second of audio from the base plus one from `Live`. The flag stays false even though the
    // base refers to multisample 9, which its bank lacks.
    EXPECT_EQ(preview.memory, (TargetSampleMemory{2 * kOneSecondBytes, 0, 0, false}));
}

TEST(ProjectSamplePreview, ACancelledReadLeavesTheGateFree) {
    test::PlacementRun run;
    addPreviewSource(run, "Live", test::oneSecondBank(), {1});
    std::stop_source stop;
    stop.request_stop();
    {
        // The stop is already requested when the scope begins, so the read is cancelled from the
        // start. The block ends the scope before the second read, which has to succeed and would
        // not if the first one had kept the gate.
        const CancellationScope cancelled(stop.get_token());
        EXPECT_THROW(ProjectSamplePreview::read(run.project), Cancelled);
    }
    EXPECT_TRUE(ProjectSamplePreview::read(run.project).issues.empty());
}

TEST(ProjectSamplePreview, TheCompactDisplayNamesEachMissingNumberAndEachBankItCannotPlan) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank = test::oneSecondBank();
    bank.sample("Kick.KSF", test::oneSecondSample(7, "Kick"), true);
    SamplePackageBank live = bank.packagedBank(folder / "Live");
    live.multisampleNumbers = {1};
    live.drumSampleNumbers = {7, 100};
    SourceBankFixture otherBank = test::oneSecondBank();
    otherBank.bankUUID = "33333333-3333-4333-8333-333333333330";
    SamplePackageBank gone = otherBank.packagedBank(folder / "Gone");
    gone.multisampleNumbers = {1};
    // The files are removed after `packagedBank` has described them, so the bank is known to the
    // display but can no longer be read.
    fs::remove_all(folder / "Gone" / "Live");

    SourceVersion source;
    // Sharing the id with the packaged bank's source lets the issue text show the file name
    // `Live.PCG`. `stranger` has no entry among the sources, so its text falls back to the bare
    // id.
    source.id = live.source.id;
    source.pcgLocationHint = (folder / "Live" / "Live.PCG").string();
    const UUID stranger = UUID::random();
    const SampleBankIdentity liveID(SourceBankFixture::kBankHex);
    // Per owner, one number is present and one is not: multisample 1 against 3, then drum sample 7
    // against 8, with the last field marking a drum sample. The final entry needs the bank whose
    // files were deleted.
    const std::vector<PCGSampleRequirement> needs{
        {source.id, "program/17/0", liveID, 1, false},
        {source.id, "program/17/0", liveID, 3, false},
        {stranger, "drumKit/0", liveID, 7, true},
        {stranger, "drumKit/0", liveID, 8, true},
        {source.id, "program/17/1", SampleBankIdentity("33333333333343338333333333333330"), 1, false},
    };
    const CompactSampleDisplay display =
        ProjectSamplePreview::compactDisplay(std::vector{live, gone}, needs, std::vector{source});
    EXPECT_EQ(display.issues, (std::vector<std::string>{
                                  "Live.PCG · program/17/0: Multisample 3 fehlt",
                                  stranger.toString() + " · drumKit/0: Drumsample 8 fehlt",
                                  "Lesen von „MS001.KMP“ nicht möglich: Die Datei oder der Ordner existiert nicht."}));
    // The unreadable bank costs its own place in the plan but not the other one's: `live` is still
    // planned, under its original id.
    ASSERT_EQ(display.plan.banks.size(), 1u);
    EXPECT_EQ(display.plan.banks[0].mapping.selectedBankUUID, SourceBankFixture::kBankHex);
}

} // namespace
} // namespace tessaro
