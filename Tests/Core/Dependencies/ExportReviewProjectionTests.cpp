#include "Dependencies/ExportReviewProjection.h"
#include "Document/ProjectError.h"
#include "PCG/PCGErrors.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using namespace test::ProjectFixture;
using test::PCGFixture;

// A whole-set project on a base PCG whose set list 1, slot 4 is "Base Four":
//   set list 0: slots[0] "Added A" (other source), [1] "Added B" (other), [2] "Base C" (base), no positions
//   set list 1: slots[0] "Added X" (other) at position 4
//   one library entry of the other source; a sample link (resource, dependency, root) on "Added A"
struct WholeSetProject {
    test::TemporaryDirectory folder;
    PCGFixture pcg = PCGFixture::minimal();
    std::filesystem::path basePCG;
    KronosProject project;
    UUID base = UUID::random();
    UUID other = UUID::random();

    WholeSetProject() {
        pcg.setSlotName(1, 4, "Base Four");
        pcg.setSlotControl(1, 4, playing({PCGObjectKind::program, 17, 9}).bytes());
        basePCG = pcg.write(folder.path(), "Base.PCG");

        project.sources = {pcgSource(basePCG, base), pcgSource(folder / "Other.PCG", other)};
        project.fullSetBaseSourceID = base;
        project.draftSetlists.push_back(
            {UUID::random(),
             "Eins",
             {sourceSlot(other, "Added A", 0, 0), sourceSlot(other, "Added B", 0, 1),
              sourceSlot(base, "Base C", 0, 2)},
             {}});
        DraftSlot added = sourceSlot(other, "Added X", 0, 3);
        added.targetPosition = 4;
        project.draftSetlists.push_back({UUID::random(), "Zwei", {added}, {}});
        project.libraryEntries.push_back(
            {sourceSlot(other, "Library", 0, 5), {PCGObjectKind::program, 17, 0}});
        const UUID staged = addStagedFile(project, other, "bank/1", "Sample");
        addSampleLink(project, slot(0, 0), {staged});
    }

    const DraftSlot& slot(std::size_t setlist, std::size_t index) const {
        return project.draftSetlists[setlist].slots[index];
    }

    KronosProject omitting(const std::vector<UUID>& ids) const {
        KronosProject result = project;
        result.exportReview = ExportReviewSettings{};
        result.exportReview->omittedSlots = ids;
        return result;
    }
};

TEST(ExportReviewProjection, NothingOmittedGivesTheProjectUnchanged) {
    const WholeSetProject fixture;
    KronosProject withEdits = complete();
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

    EXPECT_TRUE(result.exportReview->omittedSlots.empty());
    EXPECT_EQ(result.exportReview->toneChoices, input.exportReview->toneChoices);
    DraftSetlist pinned = input.draftSetlists[0];
    pinned.pinPositions();
    EXPECT_EQ(result.draftSetlists[0], pinned) << "an untouched set list only gets its positions";

    const KronosProject again = ExportReview::projectForExport(input);
    EXPECT_NE(again.draftSetlists[1].slots[0].id, restored.id);
    KronosProject sameIDs = again;
    sameIDs.draftSetlists[1].slots[0].id = restored.id;
    EXPECT_EQ(sameIDs, result);
}

TEST(ExportReviewProjection, TheOtherSlotsKeepTheirPositionsAndTheLinkLosesItsRoot) {
    const WholeSetProject fixture;
    const KronosProject result = ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 0).id}));
    const DraftSetlist& eins = result.draftSetlists[0];
    ASSERT_EQ(eins.slots.size(), 3u);
    EXPECT_EQ(eins.slots[0].name, "Added B");
    EXPECT_EQ(eins.slots[0].targetPosition, 1);
    EXPECT_EQ(eins.slots[1].name, "Base C");
    EXPECT_EQ(eins.slots[1].targetPosition, 2);
    EXPECT_EQ(eins.slots[2].sourceID, fixture.base);
    EXPECT_EQ(eins.slots[2].targetPosition, 0);

    EXPECT_TRUE(result.roots.empty());
    EXPECT_EQ(result.resources, fixture.project.resources);
    EXPECT_EQ(result.dependencies, fixture.project.dependencies);
}

TEST(ExportReviewProjection, WithoutABaseAnOmittedSlotLeavesAGap) {
    WholeSetProject fixture;
    fixture.project.fullSetBaseSourceID.reset();
    const UUID omitted = fixture.slot(0, 2).id; // a slot of the former base counts as an addition now
    const KronosProject result = ExportReview::projectForExport(fixture.omitting({omitted}));
    const DraftSetlist& eins = result.draftSetlists[0];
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
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({fixture.slot(0, 2).id})); },
        ProjectError::Case::invalidDraftSlot);
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({UUID::random()})); },
        ProjectError::Case::invalidDraftSlot);

    KronosProject outOfRange = fixture.omitting({fixture.slot(1, 0).id});
    outOfRange.draftSetlists[1].slots[0].targetPosition = 200;
    test::expectErrorCase<ProjectError>([&] { ExportReview::projectForExport(outOfRange); },
                                        ProjectError::Case::invalidDraftPosition);

    fixture.project.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<ProjectError>(
        [&] { ExportReview::projectForExport(fixture.omitting({fixture.slot(1, 0).id})); },
        ProjectError::Case::invalidDraftPosition);

    WholeSetProject damaged;
    test::writeFixtureFile(damaged.basePCG, Bytes(64, 0));
    EXPECT_THROW(ExportReview::projectForExport(damaged.omitting({damaged.slot(1, 0).id})), PCGReadError);
}

} // namespace
} // namespace tessaro
