#include "Document/KronosProject.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"
#include "Target/TargetInitSlots.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetWorkspace.h"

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
using test::prg;

PCGSetlistSettings eveningSettings() {
    PCGSetlistSettings settings = PCGSetlistSettings::neutral();
    settings.bypass = true;
    settings.inputTrim = 40;
    return settings;
}

// A set whose set lists 0 and 127 have no name and set list 1 is "Abend" with settings of its own and
// named, commented slots; user programs of bank 17 are named sounds except the Init places 17:0 and 17:3.
test::PCGFixture existingSet() {
    test::PCGFixture fixture = test::PCGFixture::minimal().addProgramBank(17);
    for (int index = 0; index < 128; ++index) {
        fixture.setProgramName(17, index, index == 0 ? "Init HD-1" : index == 3 ? "InitProg" : "Sound");
    }
    fixture.setSetlistName(0, "").setSetlistName(127, "").setSetlistName(1, "Abend");
    fixture.setSlotName(1, 0, "Piano").setSlotComment(1, 0, "Intro").setSlotName(1, 127, "Strings");
    fixture.setSlotControl(
        1, 0, test::FixtureSlotControl{.kind = 1, .bankID = 17, .index = 5, .volume = 100}.bytes());
    const Bytes tail = eveningSettings().applying(Bytes(PCGSetlistSettings::kTailBytes, 0));
    std::array<std::uint8_t, PCGSetlistSettings::kTailBytes> raw{};
    std::copy(tail.begin(), tail.end(), raw.begin());
    fixture.setSetlistTail(1, raw);
    return fixture;
}

class WholeSetWorkspaceTest : public testing::Test {
protected:
    WholeSetWorkspaceTest() {
        // Another workspace that an opening must leave alone.
        test::SourceFolderFixture::writeText(root / "Other" / "project.json", "mine");
    }

    // The folders of the root other than "Other".
    std::set<fs::path> newFolders() const {
        std::set<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            if (entry.path().filename() != "Other") {
                folders.insert(entry.path());
            }
        }
        return folders;
    }

    void expectOtherUntouched() const {
        EXPECT_EQ(readWholeFile(root / "Other" / "project.json", 16), (Bytes{'m', 'i', 'n', 'e'}));
    }

    test::TemporaryDirectory folder;
    test::PCGFixture set = existingSet();
    fs::path pcg = set.write(folder.path(), "Live.PCG");
    fs::path root = folder / "Workspaces" / "WholeSets";
};

TEST_F(WholeSetWorkspaceTest, OpensEverySlotOfTheSetAtItsOwnPlace) {
    const fs::path projectURL = WholeSetWorkspace::open(pcg, root, {});
    EXPECT_EQ(projectURL.filename(), "project.json");
    EXPECT_EQ(newFolders(), (std::set<fs::path>{projectURL.parent_path()}));
    const std::optional<UUID> folderID = UUID::fromString(projectURL.parent_path().filename().string());
    ASSERT_TRUE(folderID);
    EXPECT_EQ(folderID->toString(), projectURL.parent_path().filename().string());
    expectOtherUntouched();

    const KronosProject project = ProjectStore::load(projectURL);
    ASSERT_EQ(project.sources.size(), 1u);
    const SourceVersion& base = project.sources.front();
    EXPECT_EQ(project.fullSetBaseSourceID, base.id);
    ASSERT_TRUE(base.archiveRelativePath && base.pcgLocationHint);
    EXPECT_EQ(readWholeFile(*base.pcgLocationHint, 1 << 26), set.bytes());
    EXPECT_FALSE(project.emptyTarget);
    EXPECT_FALSE(project.secondaryLibrary);

    ASSERT_EQ(project.draftSetlists.size(), 128u);
    EXPECT_EQ(project.draftSetlists[0].name, "Setlist 000");
    EXPECT_EQ(project.draftSetlists[1].name, "Abend");
    EXPECT_EQ(project.draftSetlists[127].name, "Setlist 127");
    EXPECT_EQ(project.draftSetlists[1].settings, eveningSettings());
    std::size_t slots = 0;
    for (std::size_t setlist = 0; setlist < 128; ++setlist) {
        const DraftSetlist& draft = project.draftSetlists[setlist];
        ASSERT_EQ(draft.slots.size(), 128u) << setlist;
        for (std::size_t position = 0; position < 128; ++position) {
            const DraftSlot& slot = draft.slots[position];
            const auto record = set.slotRecord(static_cast<int>(setlist), static_cast<int>(position));
            ASSERT_EQ(slot.targetPosition, static_cast<std::int64_t>(position));
            ASSERT_EQ(slot.sourceID, base.id);
            ASSERT_EQ(slot.sourceSetlist, static_cast<std::int64_t>(setlist));
            ASSERT_EQ(slot.sourceSlot, static_cast<std::int64_t>(position));
            ASSERT_FALSE(slot.directObject);
            ASSERT_EQ(slot.rawSlot, Bytes(record.begin(), record.end()));
            ++slots;
        }
    }
    EXPECT_EQ(slots, 16'384u);
    EXPECT_EQ(project.draftSetlists[1].slots[0].name, "Piano");
    EXPECT_EQ(project.draftSetlists[1].slots[127].name, "Strings");

    // The base's Init places are released, and registering them again finds nothing to add.
    ASSERT_TRUE(project.exportSettings);
    EXPECT_EQ(project.exportSettings->baseSource.id, base.id);
    EXPECT_EQ(project.exportSettings->availableAddresses,
              (std::vector<PCGObjectAddress>{prg(17, 0), prg(17, 3)}));
    EXPECT_TRUE(project.exportSettings->secondaryAddresses.empty());
    EXPECT_EQ(TargetInitSlots::registration(project), std::nullopt);

    // A second opening of the same set is a workspace of its own.
    const fs::path second = WholeSetWorkspace::open(pcg, root, {});
    EXPECT_NE(second.parent_path(), projectURL.parent_path());
    const KronosProject other = ProjectStore::load(second);
    EXPECT_NE(other.id, project.id);
    EXPECT_NE(other.sources.front().id, base.id);
}

TEST_F(WholeSetWorkspaceTest, ASetWithoutInitPlacesKeepsNoExportSettings) {
    const fs::path plain = test::PCGFixture::minimal().write(folder.path(), "Plain.PCG");
    const KronosProject project = ProjectStore::load(WholeSetWorkspace::open(plain, root, {}));
    EXPECT_FALSE(project.exportSettings);
    EXPECT_EQ(project.draftSetlists.size(), 128u);
}

TEST_F(WholeSetWorkspaceTest, ASetThatIsNoWholeSetIsRefusedBeforeAnyFolderIsMade) {
    const fs::path fresh = folder / "Fresh";
    test::PCGFixture partial = test::PCGFixture::minimal();
    partial.replaceChunk("SBK1", test::makeBank("SBK1", 127, test::PCGLayout::kSetlistRecordBytes, 0));
    const fs::path broken = partial.write(folder.path(), "Partial.PCG");
    EXPECT_THROW(WholeSetWorkspace::open(broken, fresh, {}), PCGSetListError);
    EXPECT_THROW(WholeSetWorkspace::open(folder / "Missing.PCG", fresh, {}), FileError);
    EXPECT_FALSE(fs::exists(fresh));
    // A root that cannot be made: a file stands where one of its folders would be.
    EXPECT_THROW(WholeSetWorkspace::open(pcg, pcg / "WholeSets", {}), FileError);
}

TEST_F(WholeSetWorkspaceTest, ASetChangingBeforeItIsArchivedLeavesNoWorkspace) {
    std::optional<std::string> sentence;
    {
        const test::SourceFolderFixture::PCGChangedWhileHashed change;
        try {
            WholeSetWorkspace::open(pcg, root, {});
        } catch (const SourceArchiveError& error) {
            EXPECT_EQ(error.errorCase(), SourceArchiveError::Case::changed);
            sentence = error.description();
        }
        EXPECT_TRUE(change.changed());
    }
    EXPECT_EQ(sentence, "Die Quellversion oder eine gesicherte Datei hat sich verändert.");
    EXPECT_TRUE(newFolders().empty());
    expectOtherUntouched();
}

} // namespace
} // namespace tessaro
