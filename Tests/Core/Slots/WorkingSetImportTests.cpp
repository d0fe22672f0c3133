/*
 * Builds a new project from chosen set lists of a PCG file. The fixture writes a PCG with two
 * filled set lists, inspect lists what can be chosen, and create archives the file in a new folder
 * and returns the path of its project.json, which the tests load to check slots, names and
 * settings. The remaining tests cover refusals: an invalid choice or a source changing during the
 * import must leave no new folder, and an existing destination must keep its contents.
 */
#include "Document/KronosProject.h"
#include "Document/SlotBatchError.h"
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGLayout::kSlotRecordBytes;

// Serves both as the input written into set list 5 and as the value expected after the import, so
// the two cannot drift apart. It differs from the neutral settings in two fields, which tells it
// apart from set list 2.
PCGSetlistSettings abendSettings() {
    PCGSetlistSettings settings = PCGSetlistSettings::neutral();
    settings.bypass = true;
    settings.inputTrim = 50;
    return settings;
}

// Set list 2 without a name holding slots 0 "Piano" and 7 "Strings" and slot 3 with only a comment; set
// list 5 named "Abend" with one slot "Organ" and settings of its own.
test::PCGFixture importFixture() {
    test::PCGFixture fixture = test::PCGFixture::minimal();
    fixture.setSlotName(2, 0, "Piano").setSlotName(2, 7, "Strings").setSlotComment(2, 3, "Nur ein Kommentar");
    fixture.setSetlistName(5, "Abend").setSlotName(5, 4, "Organ");
    // The settings are applied to a tail of zeros and then copied into a fixed-size array, the
    // form in which the fixture takes a tail.
    const Bytes tail = abendSettings().applying(Bytes(PCGSetlistSettings::kTailBytes, 0));
    std::array<std::uint8_t, PCGSetlistSettings::kTailBytes> raw{};
    std::copy(tail.begin(), tail.end(), raw.begin());
    fixture.setSetlistTail(5, raw);
    return fixture;
}

std::vector<std::int64_t> positions(const DraftSetlist& setlist) {
    std::vector<std::int64_t> result;
    for (const PositionedSlot& slot : setlist.positionedSlots()) {
        result.push_back(slot.position);
    }
    return result;
}

TEST(WorkingSetImport, InspectListsAll128SetListsWithTheirNamedSlots) {
    test::TemporaryDirectory folder;
    const std::vector<PCGImportSetlist> lines =
        PCGWorkingSetImport::inspect(importFixture().write(folder.path(), "Live.PCG"));
    ASSERT_EQ(lines.size(), 128u);
    for (int index = 0; index < 128; ++index) {
        EXPECT_EQ(lines[static_cast<std::size_t>(index)].id, index);
    }
    // The count is 2 for slots 0 and 7. The name is reported empty here, whereas create gives the
    // same set list a substitute name.
    EXPECT_EQ(lines[2], (PCGImportSetlist{2, "", 2})) << "a slot with only a comment is not named";
    EXPECT_EQ(lines[5], (PCGImportSetlist{5, "Abend", 1}));
    EXPECT_EQ(lines[0].namedSlots, 0);
}

TEST(WorkingSetImport, CreatesAProjectOfTheChosenSetListsAroundOneArchivedSource) {
    test::TemporaryDirectory folder;
    const test::PCGFixture fixture = importFixture();
    fs::create_directories(folder / "Card");
    const fs::path pcg = fixture.write(folder / "Card", "Live.PCG");
    const Bytes original = fixture.bytes();

    // The choice is given as 5, 2, but the project lists set list 2 first and set list 5 second.
    const fs::path projectURL = PCGWorkingSetImport::create(pcg, {5, 2}, folder / "Imported", true, {});
    EXPECT_EQ(projectURL, folder / "Imported" / "project.json");
    const KronosProject project = ProjectStore::load(projectURL);

    EXPECT_TRUE(project.emptyTarget);
    EXPECT_FALSE(project.exportSettings);
    // Two set lists were chosen from one file, and they share a single archived source.
    ASSERT_EQ(project.sources.size(), 1u);
    const SourceVersion& source = project.sources[0];
    EXPECT_EQ(source.archiveRelativePath, "Sources/" + source.id.toString() + "/files/Live.PCG");
    ProjectSourceArchive::verify(project, projectURL);
    EXPECT_EQ(readWholeFile(*source.pcgLocationHint, original.size()), original);

    ASSERT_EQ(project.draftSetlists.size(), 2u);
    const DraftSetlist& unnamed = project.draftSetlists[0];
    const DraftSetlist& named = project.draftSetlists[1];
    EXPECT_EQ(unnamed.name, "Setlist 002");
    EXPECT_EQ(named.name, "Abend");
    // Slot 3 is kept although it has no name: omitting unnamed slots spares one that has a
    // comment. So three slots are imported where inspect counts two named ones.
    EXPECT_EQ(positions(unnamed), (std::vector<std::int64_t>{0, 3, 7})) << "gaps stay gaps";
    EXPECT_EQ(positions(named), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(unnamed.settings, PCGSetlistSettings::neutral());
    EXPECT_EQ(named.settings, abendSettings());

    // A modifiable copy is needed because slotRecord hands out a writable span, which the const
    // fixture cannot give.
    test::PCGFixture copy = fixture;
    const std::span<std::uint8_t> record = copy.slotRecord(2, 7);
    // Index 2 is the third slot kept, the one at position 7; the index in slots is not the
    // position.
    const DraftSlot& strings = unnamed.slots[2];
    EXPECT_EQ(strings.name, "Strings");
    EXPECT_EQ(strings.sourceID, source.id);
    EXPECT_EQ(strings.sourceSetlist, 2);
    EXPECT_EQ(strings.sourceSlot, 7);
    EXPECT_EQ(strings.rawSlot, Bytes(record.begin(), record.end()));
    EXPECT_EQ(strings.rawSlot.size(), kSlotRecordBytes);
}

TEST(WorkingSetImport, KeepsEverySlotUnlessUnnamedOnesAreOmitted) {
    test::TemporaryDirectory folder;
    const fs::path pcg = importFixture().write(folder.path(), "Live.PCG");
    const KronosProject project =
        ProjectStore::load(PCGWorkingSetImport::create(pcg, {2}, folder / "All", false, {}));
    // With the flag off, all 128 slots come over, including those with neither name nor comment.
    EXPECT_EQ(project.draftSetlists.at(0).slots.size(), 128u);
}

TEST(WorkingSetImport, AnEmptyOrInvalidChoiceCreatesNothing) {
    test::TemporaryDirectory folder;
    const fs::path pcg = importFixture().write(folder.path(), "Live.PCG");
    // 128 is one past the last index, 127. The third choice pairs -1 with the valid 3, so one
    // invalid index refuses the whole import. All three report the same case as an empty choice.
    for (const std::set<int>& choice : {std::set<int>{}, std::set<int>{128}, std::set<int>{-1, 3}}) {
        SCOPED_TRACE(choice.size());
        try {
            PCGWorkingSetImport::create(pcg, choice, folder / "New", true, {});
            ADD_FAILURE() << "the import succeeded";
        } catch (const SlotBatchError& error) {
            EXPECT_EQ(error.errorCase(), SlotBatchError::Case::emptySelection);
            EXPECT_EQ(error.description(), "Wähle mindestens einen Slot aus.");
        }
        EXPECT_FALSE(fs::exists(folder / "New"));
    }
}

TEST(WorkingSetImport, AnExistingDestinationIsLeftUntouched) {
    test::TemporaryDirectory folder;
    const fs::path pcg = importFixture().write(folder.path(), "Live.PCG");
    test::SourceFolderFixture::writeText(folder / "Taken" / "keep.txt", "mine");
    EXPECT_THROW(PCGWorkingSetImport::create(pcg, {2}, folder / "Taken", true, {}), FileError);
    // Exactly one entry may remain, which also rules out temporary files left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Taken"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(folder / "Taken" / "keep.txt"));
}

TEST(WorkingSetImport, APCGChangingWhileItIsArchivedRemovesTheNewFolder) {
    test::TemporaryDirectory folder;
    const fs::path pcg = importFixture().write(folder.path(), "Live.PCG");
    // It stays empty if nothing is thrown, so the comparison after the block also fails when the
    // import wrongly succeeds.
    std::optional<std::string> sentence;
    {
        const test::SourceFolderFixture::PCGChangedWhileHashed change;
        try {
            PCGWorkingSetImport::create(pcg, {2}, folder / "New", true, {});
        } catch (const SourceArchiveError& error) {
            EXPECT_EQ(error.errorCase(), SourceArchiveError::Case::changed);
            sentence = error.description();
        }
        // Confirms that the file really was changed during the import; without this the refusal
        // could have had another cause.
        EXPECT_TRUE(change.changed());
    }
    EXPECT_EQ(sentence, "Die Quellversion oder eine gesicherte Datei hat sich verändert.");
    EXPECT_FALSE(fs::exists(folder / "New"));
}

} // namespace
} // namespace tessaro
