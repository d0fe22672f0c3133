/*
 * Checks how decisions about tone adjustments are read back from a project, turned into sound
 * edits and stored. ExportReview::preparing matches the decisions with the review cases and
 * returns a changed project, leaving its input alone. save and resolveAutomatic work on a stored
 * document instead; they also take the project as the caller last saw it and refuse if the
 * document no longer matches. A decision therefore lives in two places that must agree: the export
 * review settings and the tone fields of the sound edits.
 */
#include "Document/ProjectError.h"
#include "Document/SlotBatchError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/SoundEditError.h"
#include "Review/ExportReviewDecisions.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/ReviewFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::ReviewSource;
using Choice = ToneReviewChoice;

// Copies the viewed bytes, so the edit stays valid when the fixture's record changes. Its settings
// equal the record until a test alters one.
SoundControlEdit reviewEditOf(const ReviewSource& given, const PCGObjectAddress& address, ByteView record) {
    const Bytes bytes(record.begin(), record.end());
    return {given.source.id, address, bytes, SoundCommonSettings::read(bytes)};
}

TEST(ExportReviewChoice, StoredChoicesWinThenForcedThenFrozenOffsets) {
    ToneReviewCase toneCase;
    toneCase.id = "case";
    toneCase.sourceID = UUID::random();
    toneCase.owner = test::kReviewPiano;
    toneCase.program = test::kReviewPiano;
    toneCase.offsets = {10, 20};
    // An empty list means that the field stays unset, not that an empty list is stored. The edit
    // names the same source and program as the case, so its offsets count for that case.
    const auto project = [&](std::optional<Choice> stored, std::vector<std::int64_t> frozen,
                             std::vector<std::int64_t> forced) {
        KronosProject result;
        if (stored) {
            result.exportReview = ExportReviewSettings{};
            result.exportReview->toneChoices["case"] = *stored;
        }
        SoundControlEdit edit{toneCase.sourceID, test::kReviewPiano, {}, {}};
        if (!frozen.empty()) {
            edit.settings.frozenToneOffsets = frozen;
        }
        if (!forced.empty()) {
            edit.settings.forcedToneOffsets = forced;
        }
        result.soundEdits = {edit};
        return result;
    };
    struct Row {
        const char* name;
        KronosProject project;
        Choice expected;
    };
    // The forced EXi patch names the program but carries no offsets, so it has to match the case
    // by program.
    KronosProject exiForced = project(std::nullopt, {}, {});
    exiForced.soundEdits[0].settings.forcedEXiTone =
        std::vector<EXiToneDisable>{{std::nullopt, test::kReviewPiano, {}, {}, {}}};
    // The case owns offsets 10 and 20. Frozen offsets 20 and 30 share the 20, and one shared
    // offset is enough for disable. With 10 frozen and 20 forced both lists overlap, and forced
    // wins. 30 and 40 touch nothing, so the case stays pending. A stored choice comes before all
    // of this, even a stored pending.
    const std::vector<Row> rows = {
        {"nothing stored", KronosProject{}, Choice::pending},
        {"an edit without tone fields", project(std::nullopt, {}, {}), Choice::pending},
        {"a stored keep beats a freezing edit", project(Choice::keep, {10, 20}, {}), Choice::keep},
        {"a stored pending stays", project(Choice::pending, {10}, {}), Choice::pending},
        {"a partial overlap freezes", project(std::nullopt, {20, 30}, {}), Choice::disable},
        {"forced beats frozen", project(std::nullopt, {10}, {20}), Choice::forceDisable},
        {"no overlap", project(std::nullopt, {30}, {40}), Choice::pending},
        {"a forced EXi patch of the case's program", exiForced, Choice::forceDisable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExportReview::choice(toneCase, row.project), row.expected);
    }
}

// Program 17/5 with three switches on PROG, reviewed as two hand-made cases sharing one control.
TEST(ExportReviewPreparing, DisabledCasesOfOneOwnerJoinTheirOffsetsAscending) {
    ReviewSource given;
    namespace Record = test::PCGRecordFixture;
    const std::span<std::uint8_t> piano = given.pcg.programRecord(17, 5);
    // Adds entries 9 and 10; the third switch, entry 8, already comes with the fixture.
    for (const int entry : {9, 10}) {
        Record::setProgramToneAdjust(piano, entry, Record::assignment(53), 0xFF, 0xFF);
    }
    // Written and opened again after the record changed, so that the source version describes the
    // file as it now is.
    given.source = test::SourceFolderFixture::opened(given.pcg.write(given.folder.path(), "Live.PCG"));
    const auto offset = [](int entry) {
        return static_cast<std::int64_t>(Record::programToneAdjustOffset(entry));
    };
    ToneReviewCase first;
    first.id = "a";
    first.sourceID = given.source.id;
    first.owner = first.program = test::kReviewPiano;
    first.canDisable = true;
    // Taken after the switches were set, so it equals the record in the file just written.
    first.expectedRecord = test::bytesOf(piano);
    first.offsets = {offset(9), offset(10)};
    ToneReviewCase second = first;
    second.id = "b";
    // Entry 10 appears in both cases, and this list is deliberately out of order. The result must
    // hold 8, 9 and 10, sorted and with the shared offset once.
    second.offsets = {offset(10), offset(8)};
    ExportReviewSettings settings;
    settings.toneChoices = {{"a", Choice::disable}, {"b", Choice::disable}};

    // Passing an inventory makes these hand-made cases the ones that count, so the short ids a and
    // b can be resolved.
    const KronosProject prepared =
        ExportReview::preparing(settings, given.project({}), ExportReviewInventory{{first, second}, {}});
    // Both cases belong to one program and must end in a single edit; two edits for the same
    // address would compete for one record.
    ASSERT_EQ(prepared.soundEdits.size(), 1U);
    EXPECT_EQ(prepared.soundEdits[0].settings.frozenToneOffsets,
              (std::vector<std::int64_t>{offset(8), offset(9), offset(10)}));
    EXPECT_EQ(prepared.exportReview, settings);
}

TEST(ExportReviewPreparing, RefusesDecisionsTheCaseCannotCarry) {
    ReviewSource given;
    const KronosProject project = given.project({given.slot(3)}); // the EXi case can never keep its sound
    ExportReviewSettings settings;
    // The -1 marks a case of the program itself; cases of a combi carry their timbre number there.
    settings.toneChoices[given.caseID(test::kReviewStrings, -1)] = Choice::disable;
    // Disable promises an unchanged sound, which this case cannot give. The call is refused as a
    // whole instead of quietly falling back to forceDisable.
    EXPECT_EQ(
        test::caughtSentence([&] { ExportReview::preparing(settings, project); }),
        "Diese Auswahl kann den gespeicherten Klang nicht garantiert erhalten. Wähle für den markierten "
        "Fall ausdrücklich „Deaktivieren · Klangänderung möglich“, sofern angeboten.");
    test::expectErrorCase<WholeSetMergeError>([&] { ExportReview::preparing(settings, project); },
                                              WholeSetMergeError::Case::blocked);
}

TEST(ExportReviewPreparing, ForcingAnEXiCaseAddsItsPatchAndKeepingDropsTheEditUnlessItChangesMore) {
    ReviewSource given;
    KronosProject project = given.project({given.slot(3), given.slot(1)});
    ExportReviewSettings settings;
    settings.toneChoices[given.caseID(test::kReviewStrings, -1)] = Choice::forceDisable;
    settings.toneChoices[given.caseID(test::kReviewPiano, -1)] = Choice::disable;
    // The id "gone" belongs to no case and has to disappear from the stored list, while the
    // piano's mark survives.
    settings.automaticToneIDs = std::vector<std::string>{given.caseID(test::kReviewPiano, -1), "gone"};

    KronosProject prepared = ExportReview::preparing(settings, project);
    ASSERT_EQ(prepared.soundEdits.size(), 2U);
    // The order of the two edits is not part of the contract, so the strings are found by address.
    const SoundControlEdit& strings = prepared.soundEdits[0].address == test::kReviewStrings
                                          ? prepared.soundEdits[0]
                                          : prepared.soundEdits[1];
    ASSERT_TRUE(strings.settings.forcedEXiTone);
    // Forcing an EXi case fills a field of its own, with the offset of the affected knob; the
    // plain list of forced offsets stays unset.
    EXPECT_EQ(strings.settings.forcedEXiTone->front().offsets,
              std::vector<std::int64_t>{ReviewSource::kEXiKnob});
    EXPECT_FALSE(strings.settings.forcedToneOffsets);
    EXPECT_EQ(prepared.exportReview->automaticToneIDs,
              std::vector<std::string>{given.caseID(test::kReviewPiano, -1)});

    // Back to keep: the piano's edit goes; with a tempo of its own it stays, without tone fields.
    settings.toneChoices[given.caseID(test::kReviewPiano, -1)] = Choice::keep;
    // Starts from the prepared project, which already holds the piano's edit. Since that edit did
    // nothing but freeze offsets, keep removes it and the strings' edit remains.
    KronosProject kept = ExportReview::preparing(settings, prepared);
    EXPECT_EQ(kept.soundEdits.size(), 1U);
    // The list stays present but empty: a mark is dropped once its case is no longer disabled.
    EXPECT_TRUE(kept.exportReview->automaticToneIDs->empty());

    // The same keep decision now meets an edit with a tempo change. Dropping the edit would lose
    // the tempo, so it has to survive with its tone fields unset.
    SoundControlEdit tempo = reviewEditOf(given, test::kReviewPiano, given.pcg.programRecord(17, 5));
    tempo.settings.tempo = 9'000;
    project.soundEdits = {tempo};
    kept = ExportReview::preparing(settings, project);
    // The forced strings add an edit as well, so the piano is searched for by address.
    const auto piano = std::ranges::find(kept.soundEdits, test::kReviewPiano, &SoundControlEdit::address);
    ASSERT_NE(piano, kept.soundEdits.end());
    EXPECT_EQ(piano->settings.tempo, 9'000);
    EXPECT_FALSE(piano->settings.frozenToneOffsets);
}

TEST(ExportReviewPreparing, DecisionsOfASourceWithoutPCGAreNotDroppedSilently) {
    ReviewSource given;
    KronosProject project = given.project({given.slot(1)});
    // A copy of the source under a new id and without a PCG location, so its cases cannot be
    // worked out.
    SourceVersion unlocated = given.source;
    unlocated.id = UUID::random();
    unlocated.pcgLocationHint.reset();
    project.sources.push_back(unlocated);

    ExportReviewSettings settings;
    // The id is spelled out because the decision belongs to the copied source: source id, kind,
    // bank, index, then -1 for no timbre.
    settings.toneChoices[unlocated.id.toString() + "/program/17/5/-1"] = Choice::disable;
    // A decision that cannot be matched must raise an error here; ignoring it would export the
    // sound as if nothing had been decided.
    EXPECT_EQ(test::caughtSentence([&] { ExportReview::preparing(settings, project); }),
              "Ein benötigter Projekteintrag fehlt.");

    // The reverse case: no decision is passed, but an existing edit freezes an offset in the
    // source without a PCG. Clearing or keeping that field would both be a guess, so the call must
    // fail too.
    SoundControlEdit frozen = reviewEditOf(given, test::kReviewPiano, given.pcg.programRecord(17, 5));
    frozen.sourceID = unlocated.id;
    frozen.settings.frozenToneOffsets = std::vector<std::int64_t>{ReviewSource::kProgramSwitch};
    project.soundEdits = {frozen};
    test::expectErrorCase<ProjectError>([&] { ExportReview::preparing(ExportReviewSettings{}, project); },
                                        ProjectError::Case::missingSource);
}

TEST(ExportReviewSave, StoresTheDecisionsAsEditsAndRefusesAStaleProject) {
    ReviewSource given;
    const test::StoredProject stored(given.project({given.slot(1)}));
    ExportReviewSettings settings;
    settings.toneChoices[given.caseID(test::kReviewPiano, -1)] = Choice::disable;

    // The difference is just a setlist name, which has nothing to do with tone decisions. Any
    // deviation from the stored project counts as stale, since saving over it would lose the other
    // change.
    KronosProject other = stored.project;
    other.draftSetlists[0].name = "Another window";
    stored.expectRefused<SlotBatchError>([&] { ExportReview::save(settings, stored.document, other); },
                                         SlotBatchError::Case::staleProject);
    EXPECT_EQ(test::caughtSentence([&] { ExportReview::save(settings, stored.document, other); }),
              "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");

    // Succeeds with the project as first stored, which also shows that the refused calls left the
    // document as it was.
    ExportReview::save(settings, stored.document, stored.project);
    // Reads the document again, so the checks cover what was written. The decision and the edit it
    // produces must both be there.
    const KronosProject saved = stored.reload();
    EXPECT_EQ(saved.exportReview->toneChoices, settings.toneChoices);
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.frozenToneOffsets,
              std::vector<std::int64_t>{ReviewSource::kProgramSwitch});
}

TEST(ExportReviewResolveAutomatic, DisablesWhatCanKeepItsSoundAndMarksItAscending) {
    ReviewSource given;
    const std::string piano = given.caseID(test::kReviewPiano, -1);
    const std::string timbre2 = given.caseID(test::kReviewCombi, 2);
    const std::string timbre10 = given.caseID(test::kReviewCombi, 10);
    // The three slots bring in the combi, the piano and the strings, and with them cases that are
    // decided, open and unable to keep their sound.
    KronosProject start = given.project({given.slot(0), given.slot(1), given.slot(3)});
    start.exportReview = ExportReviewSettings{};
    start.exportReview->toneChoices[piano] = Choice::disable; // decided automatically earlier
    start.exportReview->toneChoices[timbre10] = Choice::keep;
    start.exportReview->automaticToneIDs = std::vector<std::string>{piano};
    // Preparing first gives the stored project the edit that belongs to the piano's earlier
    // decision, so both halves agree from the start.
    const test::StoredProject stored(ExportReview::preparing(*start.exportReview, start));

    KronosProject other = stored.project;
    other.draftSetlists[0].name = "Another window";
    stored.expectRefused<SlotBatchError>([&] { ExportReview::resolveAutomatic(stored.document, other); },
                                         SlotBatchError::Case::staleProject);

    const KronosProject resolved = ExportReview::resolveAutomatic(stored.document, stored.project);
    // The returned project must equal the stored one, so a caller can go on with it without
    // reloading and not be refused as stale.
    EXPECT_EQ(resolved, stored.reload());
    // Timbre 2 is the one case left to decide: the kept timbre stays kept, and the EXi case cannot keep its
    // sound.
    std::vector<std::string> expected{piano, timbre2};
    // The ids are sorted as text, so the expected order is computed the same way. The piano's
    // earlier mark stays beside the new one for timbre 2, and the user's own keep for timbre 10
    // gets none.
    std::ranges::sort(expected);
    EXPECT_EQ(resolved.exportReview->automaticToneIDs, expected);
    EXPECT_EQ(resolved.exportReview->toneChoices.at(timbre2), Choice::disable);
    EXPECT_EQ(resolved.exportReview->toneChoices.at(timbre10), Choice::keep);
    // The undecided case is stored explicitly as pending; at() would throw if its entry were
    // absent.
    EXPECT_EQ(resolved.exportReview->toneChoices.at(given.caseID(test::kReviewStrings, -1)), Choice::pending);

    // A second run finds nothing left to decide. The equal inode shows that the file was not
    // replaced, which comparing contents alone could not tell.
    const std::uint64_t inode = stored.inode();
    EXPECT_EQ(ExportReview::resolveAutomatic(stored.document, resolved), resolved);
    EXPECT_EQ(stored.inode(), inode);
}

} // namespace
} // namespace tessaro
