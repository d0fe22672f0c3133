/*
 * Checks that a draft set list can be laid over one set list of a bank and written as a new file,
 * with the source left as it was. The fixture writes a source bank to a temporary folder, records
 * its fingerprint, and prepares a draft together with snapshots of the target slots it will
 * replace. Success is judged by comparing the whole output with an expected bank, so an unwanted
 * change anywhere fails the test. Refusals run from a table whose rows each spoil one input, and
 * no row may leave an output or a temporary file.
 */
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Slots/PCGDraftOverlayWriter.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::FixtureSlotControl;
using test::PCGFixture;
using namespace test::PCGLayout;

// Differs from set list 0, where the draft's slots come from, so source and target records cannot
// be confused.
constexpr int kTarget = 3;
using test::kMaximumRead;

// The target set list has old slots at 1, 5 and 6 and a tail of nines. The draft replaces 1 and 5;
// slot 6 and the tail are there to show that the rest survives.
PCGFixture bank() {
    const FixtureSlotControl piano = test::programSlotControl(17, 4, 100);
    FixtureSlotControl organ = piano;
    organ.index = 5;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17)
        .setSetlistName(0, "Live")
        .setSetlistName(kTarget, "Target")
        .setSlotName(0, 0, "Piano")
        .setSlotControl(0, 0, piano.bytes())
        .setSlotName(0, 1, "Organ")
        .setSlotControl(0, 1, organ.bytes())
        .setSlotName(kTarget, 1, "Old One")
        .setSlotName(kTarget, 5, "Old Five")
        .setSlotName(kTarget, 6, "Old Six")
        .setSetlistTail(kTarget, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    return fixture;
}

// Members are public: the table rows below change them through a reference to the fixture.
class PCGDraftOverlayWriterTest : public ::testing::Test {
public:
    void SetUp() override {
        sourceURL = test::writeSourceBank(folder, fixture);
        sourceBytes = readWholeFile(sourceURL, kMaximumRead);
        source.id = UUID::random();
        // Taken right after the bank is written. The writer checks the folder against it, so a
        // side file that appears later is noticed.
        source.metadataFingerprint =
            SourceFingerprint::calculate(SourceFingerprint::metadataFiles(sourceURL));
        source.locationHint = (folder / "Source").string();
        source.pcgLocationHint = sourceURL.string();

        // The piano, renamed and quieter, at position 5; the organ as it is at index 1, so position 1.
        DraftSlot piano = fixture.draftSlot(source.id, 0, 0);
        test::setSlotName(piano, "Stage Piano", "Stage Piano");
        piano.rawSlot[kSlotVolumeByte] = 80;
        // An explicit target position wins over the source index: the piano comes from index 0 but
        // goes to 5.
        piano.targetPosition = 5;
        draft =
            DraftSetlist{UUID::random(), "Encore", {piano, fixture.draftSlot(source.id, 0, 1)}, std::nullopt};
        // One snapshot for each position the draft fills, as the target set list stands in the
        // source. They are in position order, while the draft lists position 5 before 1.
        expectedTargets = {target(1), target(5)};
    }

    DraftSlot target(int slot) { return fixture.draftSlot(source.id, kTarget, slot); }
    void write(const std::vector<DraftSlot>& targets, int targetSetlist = kTarget) {
        PCGDraftOverlayWriter::write(sourceURL, destination, source, draft, targetSetlist, targets);
    }
    // Call it when the destination is a path that did not exist before the write; it also proves
    // the source is unchanged byte for byte.
    void expectNothingWritten() {
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
        EXPECT_EQ(readWholeFile(sourceURL, kMaximumRead), sourceBytes);
    }

    // Must stay declared before destination, whose initializer uses it.
    test::TemporaryDirectory folder;
    PCGFixture fixture = bank();
    fs::path sourceURL;
    Bytes sourceBytes; // as SetUp wrote them
    fs::path destination = folder / "Out" / "Overlay.PCG";
    SourceVersion source;
    DraftSetlist draft;
    std::vector<DraftSlot> expectedTargets;
    // Rows change this one; write takes it as an argument because its own default is kTarget.
    int targetSetlist = kTarget;
};

TEST_F(PCGDraftOverlayWriterTest, LaysTheDraftOverTheTargetSetlist) {
    write(expectedTargets);

    // Starts from the source bank and changes just the name and two records, so whatever else
    // differs in the output is an error.
    PCGFixture expected = fixture;
    expected.setSetlistName(kTarget, "Encore")
        .setSlotRecord(kTarget, 5, draft.slots[0].rawSlot)
        .setSlotRecord(kTarget, 1, draft.slots[1].rawSlot);
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), expected.bytes());
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder.path()).empty());
}

TEST_F(PCGDraftOverlayWriterTest, AnEmptyDraftOnlyRenamesTheSetlist) {
    draft.slots.clear();
    // No draft slots means no positions to replace, so the snapshot list has to be empty too.
    write({});
    PCGFixture expected = fixture;
    expected.setSetlistName(kTarget, "Encore");
    EXPECT_EQ(readWholeFile(destination, kMaximumRead), expected.bytes());
}

TEST_F(PCGDraftOverlayWriterTest, RefusesAndLeavesNothingBehind) {
    using Expectation = std::function<void(const std::function<void()>&)>;
    // Rows expect different error types, so each one carries a function that runs the write and
    // checks type and case. Errors of the copy writer and of the fingerprint check reach the
    // caller as they are, not turned into overlay errors.
    const auto overlayCase = [](PCGDraftOverlayError::Case expected) -> Expectation {
        return [=](const std::function<void()>& run) {
            test::expectErrorCase<PCGDraftOverlayError>(run, expected);
        };
    };
    const auto copyCase = [](PCGSlotCopyError::Case expected) -> Expectation {
        return
            [=](const std::function<void()>& run) { test::expectErrorCase<PCGSlotCopyError>(run, expected); };
    };
    struct Row {
        const char* name;
        std::function<void(PCGDraftOverlayWriterTest&)> change;
        Expectation expect;
    };
    // The draft fills positions 1 and 5, so snapshots for 1 and 6, or 5 twice, are refused even
    // though their number is right. A record has 542 bytes, and dropping one gives the 541 of the
    // size row. A well-formed snapshot with a wrong volume passes these checks and fails against
    // the file as sourceChanged. For target 128 the snapshots still name set list 3, yet
    // invalidDraft is expected, so the range of the target is reported ahead of the mismatch.
    const std::vector<Row> rows = {
        {"snapshots of other positions",
         [](auto& t) {
             t.expectedTargets = {t.target(1), t.target(6)};
         },
         overlayCase(PCGDraftOverlayError::Case::invalidTargetSnapshots)},
        {"one snapshot too many", [](auto& t) { t.expectedTargets.push_back(t.target(6)); },
         overlayCase(PCGDraftOverlayError::Case::invalidTargetSnapshots)},
        {"two snapshots of one position",
         [](auto& t) {
             t.expectedTargets = {t.target(5), t.target(5)};
         },
         overlayCase(PCGDraftOverlayError::Case::invalidTargetSnapshots)},
        {"snapshot of another set list", [](auto& t) { t.expectedTargets[0].sourceSetlist = kTarget + 1; },
         overlayCase(PCGDraftOverlayError::Case::invalidTargetSnapshots)},
        {"snapshot of 541 bytes", [](auto& t) { t.expectedTargets[1].rawSlot.pop_back(); },
         overlayCase(PCGDraftOverlayError::Case::invalidTargetSnapshots)},
        {"snapshot that does not match the source",
         [](auto& t) { t.expectedTargets[1].rawSlot[kSlotVolumeByte] = 7; },
         copyCase(PCGSlotCopyError::Case::sourceChanged)},
        {"target set list 128", [](auto& t) { t.targetSetlist = 128; },
         overlayCase(PCGDraftOverlayError::Case::invalidDraft)},
        {"slot of another source", [](auto& t) { t.draft.slots[1].sourceID = UUID::random(); },
         overlayCase(PCGDraftOverlayError::Case::invalidDraft)},
        {"direct slot",
         [](auto& t) {
             // Turns the organ into a slot that carries its own object and has no place in the
             // source file; the overlay takes just slots that come from the source bank.
             DraftSlot& slot = t.draft.slots[1];
             slot.sourceSetlist = -1;
             slot.sourceSlot = -1;
             slot.directObject = DirectSlotObject{{PCGObjectKind::program, 17, 5}, Bytes(4960, 0)};
         },
         overlayCase(PCGDraftOverlayError::Case::invalidDraft)},
        {"slot that plays another program than the source's",
         [](auto& t) { t.draft.slots[1].rawSlot[kSlotIndexByte] = 9; },
         copyCase(PCGSlotCopyError::Case::unsupportedEdit)},
        {"name that cannot be stored", [](auto& t) { t.draft.name = "   "; },
         copyCase(PCGSlotCopyError::Case::invalidSetlistName)},
        {"destination beside the source",
         [](auto& t) { t.destination = t.folder / "Source" / "Overlay.PCG"; },
         overlayCase(PCGDraftOverlayError::Case::destinationInsideSourceFolder)},
        {"destination is the source", [](auto& t) { t.destination = t.sourceURL; },
         overlayCase(PCGDraftOverlayError::Case::destinationInsideSourceFolder)},
        {"side file appeared since the source was opened",
         [](auto& t) { writeNewFile(t.folder / "Source" / "Bank.KSC", Bytes{1}); },
         [](const std::function<void()>& run) {
             test::expectErrorCase<FingerprintError>(run, FingerprintError::Case::sourceChanged);
         }},
    };
    // The writer only reads the source, so each row starts from the draft and snapshots SetUp made.
    const DraftSetlist setUpDraft = draft;
    const std::vector<DraftSlot> setUpTargets = expectedTargets;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Undo what the previous row changed, so that a row fails for its own reason and not for
        // an earlier one.
        draft = setUpDraft;
        expectedTargets = setUpTargets;
        targetSetlist = kTarget;
        destination = folder / "Out" / "Overlay.PCG";
        row.change(*this);
        // The lambda reads the members when it runs, so it sees the row's changes.
        row.expect([&] { write(expectedTargets, targetSetlist); });
        // The side file would change the folder's fingerprint for any row after the one that adds
        // it. For the other rows there is nothing to remove, which is no error.
        fs::remove(folder / "Source" / "Bank.KSC");
        // When the destination is the source itself, the file rightly exists and the check for a
        // missing destination would fail. The source bytes are compared again in the next row.
        if (destination != sourceURL) {
            expectNothingWritten();
        }
    }
}

} // namespace
} // namespace tessaro
