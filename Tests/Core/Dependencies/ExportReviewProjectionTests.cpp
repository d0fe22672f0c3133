/*
 * Checks ExportReview::projectForExport, which turns a project with omitted slots into the project
 * that is exported. WholeSetProject builds a base file and a second source in a temporary folder,
 * with a project over both; omitting() returns a copy that lists slot ids as omitted, and the
 * tests compare the projected result with its input. An omitted addition gives way to the base's
 * slot at the same place, or to a gap when there is no base. The link root and the edits that
 * served just that addition go with it.
 */
#include "Dependencies/ExportReviewProjection.h"
#include "Document/DraftSlotEditor.h"
#include "Document/ProjectError.h"
#include "PCG/PCGErrors.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace test::ProjectFixture;
using test::PCGFixture;

using test::cmb;
using test::prg;

// A whole-set project on a base PCG whose set list 1, slot 4 is "Base Four", with additions from
// "Other.PCG", whose set list 0 plays program 17/0 in slot 0, 17/1 in slot 1, combi 7/0 (timbre 0 on
// program 17/2) in slot 3 and program 17/5 in slot 5:
//   set list 0: slots[0] "Added A" (17/0), [1] "Added B" (17/1), [2] "Base C" (base), no positions
//   set list 1: slots[0] "Added X" (combi 7/0) at position 4
//   one library entry of program 17/5; a sample link (resource, dependency, root) on "Added A"
struct WholeSetProject {
    test::TemporaryDirectory folder;
    PCGFixture pcg = PCGFixture::minimal();
    PCGFixture otherPCG = PCGFixture::minimal();
    std::filesystem::path basePCG;
    KronosProject project;
    UUID base = UUID::random();
    UUID other = UUID::random();

    WholeSetProject() {
        pcg.setSlotName(1, 4, "Base Four");
        pcg.setSlotControl(1, 4, playing(prg(17, 9)).bytes());
        basePCG = pcg.write(folder.path(), "Base.PCG");

        otherPCG.addProgramBank(17).addCombiBank(7);
        for (int index = 0; index < 6; ++index) {
            test::SoundRecordFixture::setCommonSettings(otherPCG.programRecord(17, index), {});
            // A drum track on the fixed general-MIDI bank leads to no program of the file.
            test::PCGRecordFixture::setDrumTrackProgram(otherPCG.programRecord(17, index), 6, 0);
        }
        test::SoundRecordFixture::setCommonSettings(otherPCG.combiRecord(7, 0), {});
        test::PCGRecordFixture::setTimbre(otherPCG.combiRecord(7, 0), 0,
                                          {.programIndex = 2, .programBankID = 17, .status = 1});
        for (const auto& [slot, address] :
             {std::pair{0, prg(17, 0)}, {1, prg(17, 1)}, {3, cmb(7, 0)}, {5, prg(17, 5)}}) {
            otherPCG.setSlotControl(0, slot, playing(address).bytes());
        }
        // Recorded after all changes to otherPCG, because the file must still match its
        // fingerprint when the additions are inspected.
        SourceVersion otherSource =
            test::SourceFolderFixture::opened(otherPCG.write(folder.path(), "Other.PCG"));
        // added() gives its slots the id in other, so the source has to carry the same one.
        otherSource.id = other;

        project.sources = {pcgSource(basePCG, base), otherSource};
        // A whole-set base is an archived source; its hint still points at the fixture file.
        project.sources[0].archiveRelativePath = "Sources/" + base.toString() + "/files/Base.PCG";
        project.fullSetBaseSourceID = base;
        // These three have no target position and count by their index, 0 to 2.
        project.draftSetlists.push_back(
            {UUID::random(),
             "Eins",
             {added("Added A", 0), added("Added B", 1), sourceSlot(base, "Base C", 0, 2)},
             {}});
        DraftSlot x = added("Added X", 3);
        // Position 4 in set list 1 is the place of "Base Four", which therefore returns when this
        // slot is omitted.
        x.targetPosition = 4;
        project.draftSetlists.push_back({UUID::random(), "Zwei", {x}, {}});
        // The entry plays 17/5 of the other source; 17/0 is the target address it is given.
        project.libraryEntries.push_back({added("Library", 5), prg(17, 0)});
        const UUID staged = addStagedFile(project, other, "bank/1", "Sample");
        addSampleLink(project, slot(0, 0), {staged});
    }

    DraftSlot added(std::string_view name, int slot) {
        return DraftSlotEditor::name(name, otherPCG.draftSlot(other, 0, slot));
    }

    const DraftSlot& slot(std::size_t setlist, std::size_t index) const {
        return project.draftSetlists[setlist].slots[index];
    }

    // Works on a copy, so one fixture can serve several omissions; review settings other than the
    // omitted ids stay at their defaults.
    KronosProject omitting(const std::vector<UUID>& ids) const {
        KronosProject result = project;
        result.exportReview = ExportReviewSettings{};
        result.exportReview->omittedSlots = ids;
        return result;
    }

    // An edit of `address` of `source` made against `record`: a new name.
    static SoundControlEdit soundEdit(const UUID& source, const PCGObjectAddress& address, ByteView record) {
        SoundControlEdit edit;
        edit.sourceID = source;
        edit.address = address;
        // The edit keeps the record it was made against, and its settings are read from those same
        // bytes, so the name is the one difference.
        edit.expectedRecord.assign(record.begin(), record.end());
        edit.settings = SoundCommonSettings::read(edit.expectedRecord);
        edit.settings.nameOverride = "Neu";
        return edit;
    }

    SoundControlEdit otherSoundEdit(int program) {
        return soundEdit(other, prg(17, program), otherPCG.programRecord(17, program));
    }

    // A volume edit of timbre 0 of combi `bank`/`index` of `source`, made against `record`.
    static CombiTimbreEdit combiEdit(const UUID& source, std::int64_t bank, std::int64_t index,
                                     ByteView record) {
        CombiTimbreEdit edit;
        edit.sourceID = source;
        edit.bank = bank;
        edit.index = index;
        // Timbre 0 fills the 188 bytes from 4802 to 4989; the edit keeps just this block and not
        // the whole combi record.
        const ByteView block = record.subspan(4802, 188);
        edit.expectedTimbre.assign(block.begin(), block.end());
        edit.volume = 100;
        return edit;
    }
};

TEST(ExportReviewProjection, NothingOmittedGivesTheProjectUnchanged) {
    const WholeSetProject fixture;
    KronosProject withEdits = complete();
    // The review settings stay in place with an empty list here; the fixture's project in the
    // second check was given none. In both cases not even the slot positions are filled in.
    withEdits.exportReview->omittedSlots.clear();
    EXPECT_EQ(ExportReview::projectForExport(withEdits), withEdits);
    EXPECT_EQ(ExportReview::projectForExport(fixture.project), fixture.project);
}

TEST(ExportReviewProjection, AnOmittedAdditionGivesTheBaseSlotBack) {
    const WholeSetProject fixture;
    const UUID omitted = fixture.slot(1, 0).id;
    const KronosProject input = fixture.omitting({omitted});
    const KronosProject result = ExportReview::projectForExport(input);

    const DraftSetlist& zwei = result.draftSetlists[1];
    ASSERT_EQ(zwei.slots.size(), 1u);
    const DraftSlot& restored = zwei.slots[0];
    EXPECT_NE(restored.id, omitted);
    EXPECT_EQ(restored.sourceID, fixture.base);
    EXPECT_EQ(restored.targetPosition, 4);
    EXPECT_EQ(restored.sourceSetlist, 1);
    EXPECT_EQ(restored.sourceSlot, 4);
    EXPECT_EQ(restored.name, "Base Four");
    EXPECT_FALSE(restored.directObject.has_value());
    const auto record = const_cast<PCGFixture&>(fixture.pcg).slotRecord(1, 4);
    EXPECT_EQ(restored.rawSlot, Bytes(record.begin(), record.end()));

    // The list is empty afterwards, so projecting the result again would leave it as it is.
    EXPECT_TRUE(result.exportReview->omittedSlots.empty());
    EXPECT_EQ(result.exportReview->toneChoices, input.exportReview->toneChoices);
    DraftSetlist pinned = input.draftSetlists[0];
    pinned.pinPositions();
    EXPECT_EQ(result.draftSetlists[0], pinned) << "an untouched set list only gets its positions";

    // The restored slot gets a new id on each call, so two results are compared after giving one
    // the other's id; nothing else may differ.
    const KronosProject again = ExportReview::projectForExport(input);
    EXPECT_NE(again.draftSetlists[1].slots[0].id, restored.id);
    KronosProject sameIDs = again;
    sameIDs.draftSetlists[1].slots[0].id = restored.id;
    EXPECT_EQ(sameIDs, result);
}

TEST(ExportReviewProjection, TheOtherSlotsKeepTheirPositionsAndTheLinkLosesItsRoot) {
    const WholeSetProject fixture;
    // With "Added A" gone, "Added B" moves from index 1 to 0 in the vector. Its position 1 has to
    // be written down, since a slot without one would now land at 0.
    const KronosProject result = ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 0).id}));
    const DraftSetlist& eins = result.draftSetlists[0];
    ASSERT_EQ(eins.slots.size(), 3u);
    EXPECT_EQ(eins.slots[0].name, "Added B");
    EXPECT_EQ(eins.slots[0].targetPosition, 1);
    EXPECT_EQ(eins.slots[1].name, "Base C");
    EXPECT_EQ(eins.slots[1].targetPosition, 2);
    // The base slot goes to the end of the vector though it belongs at position 0; the position
    // counts, not the order.
    EXPECT_EQ(eins.slots[2].sourceID, fixture.base);
    EXPECT_EQ(eins.slots[2].targetPosition, 0);

    EXPECT_TRUE(result.roots.empty());
    // Resources and dependencies stay even though the root that led to them is gone.
    EXPECT_EQ(result.resources, fixture.project.resources);
    EXPECT_EQ(result.dependencies, fixture.project.dependencies);
}

TEST(ExportReviewProjection, WithoutABaseAnOmittedSlotLeavesAGap) {
    WholeSetProject fixture;
    fixture.project.fullSetBaseSourceID.reset();
    const UUID omitted = fixture.slot(0, 2).id; // a slot of the former base counts as an addition now
    const KronosProject result = ExportReview::projectForExport(fixture.omitting({omitted}));
    const DraftSetlist& eins = result.draftSetlists[0];
    // Nothing fills position 2: the remaining slots keep 0 and 1.
    ASSERT_EQ(eins.slots.size(), 2u);
    EXPECT_EQ(eins.slots[0].targetPosition, 0);
    EXPECT_EQ(eins.slots[1].targetPosition, 1);
}

TEST(ExportReviewProjection, AnOmittedLibrarySlotRemovesItsEntryOnly) {
    WholeSetProject fixture;
    const KronosProject input = fixture.omitting({fixture.project.libraryEntries[0].slot.id});
    const KronosProject result = ExportReview::projectForExport(input);
    EXPECT_TRUE(result.libraryEntries.empty());
    EXPECT_EQ(result.draftSetlists[1].slots, input.draftSetlists[1].slots);

    fixture.project.sources[0].pcgLocationHint.reset(); // a library slot needs no base slot table
    EXPECT_TRUE(ExportReview::projectForExport(fixture.omitting({fixture.project.libraryEntries[0].slot.id}))
                    .libraryEntries.empty());
}

TEST(ExportReviewProjection, RefusesWhatCannotBeOmitted) {
    WholeSetProject fixture;
    // Slot 2 of set list 0 already comes from the base, so there is no addition to take out; an
    // unknown id ends in the same error.
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 2).id})); },
        ProjectError::Case::invalidDraftSlot);
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({UUID::random()})); },
        ProjectError::Case::invalidDraftSlot);

    KronosProject outOfRange = fixture.omitting({fixture.slot(1, 0).id});
    // Position 200 lies outside a set list, so the base has no slot to put there.
    outOfRange.draftSetlists[1].slots[0].targetPosition = 200;
    test::expectErrorCase<ProjectError>([&] { ExportReview::projectForExport(outOfRange); },
                                        ProjectError::Case::invalidDraftPosition);

    // Here the position is valid, but without a path the base's slots cannot be looked up; the
    // error case is the same.
    fixture.project.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({fixture.slot(1, 0).id})); },
        ProjectError::Case::invalidDraftPosition);

    WholeSetProject damaged;
    // The path still exists but the content is no PCG, so the reader's own error comes through
    // instead of a ProjectError.
    test::writeFixtureFile(damaged.basePCG, Bytes(64, 0));
    EXPECT_THROW(ExportReview::projectForExport(damaged.omitting({damaged.slot(1, 0).id})), PCGReadError);
}

TEST(ExportReviewProjection, EditsOnlyAnOmittedAdditionNeededAreDropped) {
    WholeSetProject fixture;
    const Bytes baseProgram =
        test::SoundRecordFixture::recordWithSettings(test::PCGLayout::kProgramRecordBytes);
    Bytes baseCombi = test::SoundRecordFixture::recordWithSettings(test::PCGLayout::kCombiRecordBytes);
    test::PCGRecordFixture::setTimbre(baseCombi, 0, {});
    const SoundControlEdit onlyA = fixture.otherSoundEdit(0);
    const SoundControlEdit ofB = fixture.otherSoundEdit(1);
    // No slot plays program 17/2 directly; it is reached through timbre 0 of combi 7/0.
    const SoundControlEdit timbreOfX = fixture.otherSoundEdit(2);
    // Edits on the base stay whichever addition goes, as both results below show.
    const SoundControlEdit ofBase = WholeSetProject::soundEdit(fixture.base, prg(17, 9), baseProgram);
    const CombiTimbreEdit ofX =
        WholeSetProject::combiEdit(fixture.other, 7, 0, fixture.otherPCG.combiRecord(7, 0));
    // Same bank and index as ofX but on the base, so edits must be matched by source as well as by
    // address.
    const CombiTimbreEdit ofBaseCombi = WholeSetProject::combiEdit(fixture.base, 7, 0, baseCombi);
    fixture.project.soundEdits = {onlyA, ofB, timbreOfX, ofBase};
    fixture.project.combiEdits = {ofX, ofBaseCombi};

    const KronosProject withoutA = ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 0).id}));
    // The edit of 17/0 goes although the library entry names 17/0: that address is where the entry
    // lands, not what it plays.
    EXPECT_EQ(withoutA.soundEdits, (std::vector{ofB, timbreOfX, ofBase}));
    EXPECT_EQ(withoutA.combiEdits, fixture.project.combiEdits);

    const KronosProject withoutX = ExportReview::projectForExport(fixture.omitting({fixture.slot(1, 0).id}));
    EXPECT_EQ(withoutX.soundEdits, (std::vector{onlyA, ofB, ofBase})) << "the program of X's timbre too";
    EXPECT_EQ(withoutX.combiEdits, std::vector{ofBaseCombi});

    fixture.project.exportReview = ExportReviewSettings{};
    EXPECT_EQ(ExportReview::projectForExport(fixture.project), fixture.project)
        << "nothing omitted: all stay";
}

TEST(ExportReviewProjection, AFailingInspectionOfARemainingAdditionEndsTheCall) {
    WholeSetProject fixture;
    // The PCG itself is unchanged; a new file beside it is enough, because the side files belong
    // to what was recorded when the source was opened.
    test::writeFixtureFile(fixture.folder / "Other.KSC", Bytes{'x'}); // a side file appeared since opening
    // The fixture adds no edits to sort out, and the remaining additions are inspected all the
    // same.
    test::expectErrorCase<FingerprintError>(
        [&] { ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 0).id})); },
        FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
