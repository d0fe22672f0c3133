/*
 * Checks how wave sequences and drum kits are listed, for a whole target set as well as for a
 * single source file. The tests go from bare rows with their ids and names, through a set whose
 * plan combines a removal, a relocation and copies, to a project whose base has no file path. The
 * larger ones write PCG files to a temporary folder, record the plan in the project and pass it to
 * the inventory with an inspection cache. Places are written below as bank:index, so 2:4 is bank
 * 2, index 4.
 */
#include "TargetLibrary/SecondaryBrowserInventory.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::program;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;

using test::kitAt;
using test::sequenceAt;

// Builds the wanted id from a probe that has nothing but a physical address, so it matches target
// rows only. Rows of a source file start their id with the source or the path instead. The
// reference points into the inventory, which must outlive it.
const SecondaryBrowserRow& rowAt(const SecondaryBrowserInventory& inventory,
                                 const PCGSecondaryAddress& place) {
    SecondaryBrowserRow probe;
    probe.physicalAddress = place;
    const auto found = std::ranges::find_if(
        inventory.rows, [&](const SecondaryBrowserRow& row) { return row.id() == probe.id(); });
    EXPECT_NE(found, inventory.rows.end()) << probe.id();
    return *found;
}

TEST(SecondaryBrowserInventory, RowIdsAndNames) {
    SecondaryBrowserRow placed;
    placed.physicalAddress = kitAt(0, 12);
    EXPECT_EQ(placed.id(), "target/drumKit/0/12");
    // Without a physical place the id starts with the file path, and an empty stored name is shown
    // as a placeholder.
    SecondaryBrowserRow plain{{sequenceAt(3, 7), ""}, std::nullopt, SharedPath("/x/A.PCG"), true,
                              std::nullopt,           false};
    EXPECT_EQ(plain.id(), "/x/A.PCG/waveSequence/3/7");
    EXPECT_EQ(plain.name(), "Ohne Namen");
    const UUID source = UUID::random();
    // Once a source id is set, it takes the place of the path in the row's id.
    plain.sourceID = source;
    EXPECT_EQ(plain.id(), source.toString() + "/waveSequence/3/7");
}

TEST(SecondaryBrowserInventory, TheWholeSetListsEveryTargetSlotOnceByItsPhysicalPlace) {
    test::TemporaryDirectory folder;
    test::PCGFixture baseFixture = test::secondaryLibraryBase();
    // Both kits carry the same Init name, but only 1:5 is released further down. The pair shows
    // that the name alone does not make a slot empty.
    baseFixture.setDrumKitName(1, 5, "Init Drumkit").setDrumKitName(1, 6, "Init Drumkit");
    test::LibraryProjectFixture library{folder.path(), baseFixture};
    test::PCGFixture otherFixture = test::soundBankFixture({17}, {});
    otherFixture.addDrumKitBank(1).setDrumKitName(1, 4, "Kit B");
    const SourceVersion other = library.addSource("Other", otherFixture);
    library.release({});
    library.project.exportSettings->secondaryAddresses = {kitAt(1, 5)};
    SecondaryLibraryState state{library.base.id};
    // U-A 003 moved over the removed U-B 000.
    state.relocations = {{sequenceAt(1, 3), sequenceAt(2, 0)}};
    state.removed = {sequenceAt(2, 0)};
    library.project.secondaryLibrary = state;
    // The window's sound inventory of this very project brings the planned copies.
    SoundBrowserInventory sounds;
    sounds.displayedProject = std::make_shared<const KronosProject>(library.project);
    // The first copy brings Kit B from the other source to 2:3. The second names the base as its
    // own source, so its target 2:4 goes on showing what the base holds there.
    sounds.displayedSecondary = std::vector<PCGSecondaryCopy>{
        {other.id, kitAt(1, 4), kitAt(2, 3), {}, {}, {}}, {library.base.id, kitAt(1, 1), kitAt(2, 4), {}, {}, {}}};
    PCGInspectionCache cache{PCGInspectionCache::kSharedMaximumBytes};

    const SecondaryBrowserInventory inventory =
        SecondaryBrowserInventory::project(library.project, sounds, cache);

    EXPECT_TRUE(inventory.issues.empty());
    // The first three numbers are the drum kit banks, 72 slots, and the last three the wave
    // sequence banks, 214 slots, which makes 286 rows. Removed, moved and empty slots count too,
    // since the list follows places and not objects.
    ASSERT_EQ(inventory.rows.size(), 40u + 16 + 16 + 150 + 32 + 32);
    // The kind's name is compared before the slot number, so the drumKit rows precede the
    // waveSequence rows.
    EXPECT_TRUE(std::ranges::is_sorted(inventory.rows, [](const auto& left, const auto& right) {
        return std::make_pair(toString(left.physicalAddress->kind), left.physicalAddress->numericIndex()) <
               std::make_pair(toString(right.physicalAddress->kind), right.physicalAddress->numericIndex());
    }));
    const SecondaryBrowserRow& relocated = rowAt(inventory, sequenceAt(2, 0));
    // The entry keeps the address the object has in its file, 1:3, while the row's physical
    // address is its new place, 2:0.
    EXPECT_EQ(relocated.entry, (PCGSecondaryCatalogEntry{sequenceAt(1, 3), "Wave 1:3"}));
    EXPECT_TRUE(relocated.retained);
    EXPECT_FALSE(relocated.isEmpty);
    // The slot left behind does not drop out of the list. It becomes an empty Init row that still
    // belongs to the base.
    const SecondaryBrowserRow& vacated = rowAt(inventory, sequenceAt(1, 3));
    EXPECT_EQ(vacated.name(), "Init WaveSequence");
    EXPECT_TRUE(vacated.isEmpty && vacated.retained);
    EXPECT_EQ(vacated.sourceID, library.base.id);

    const SecondaryBrowserRow& copied = rowAt(inventory, kitAt(2, 3));
    EXPECT_EQ(copied.sourceID, other.id);
    EXPECT_EQ(copied.name(), "Kit B");
    EXPECT_FALSE(copied.retained);
    EXPECT_EQ(rowAt(inventory, kitAt(2, 4)).name(), "Kit 2:4")
        << "a copy within the base itself is no addition";
    EXPECT_TRUE(rowAt(inventory, kitAt(1, 5)).isEmpty) << "an Init kit in a released slot";
    EXPECT_FALSE(rowAt(inventory, kitAt(1, 6)).isEmpty) << "an Init kit in a slot not released";
    EXPECT_EQ(rowAt(inventory, kitAt(0, 12)).entry.address, kitAt(0, 12));

    // The source side lists one file as it is.
    const SecondaryBrowserInventory file =
        SecondaryBrowserInventory::source(*other.pcgLocationHint, other.id, cache);
    // The other source has a single drum kit bank, bank 1, and its 16 slots are the whole list.
    ASSERT_EQ(file.rows.size(), 16u);
    EXPECT_TRUE(std::ranges::all_of(file.rows, [&](const SecondaryBrowserRow& row) {
        return row.retained && !row.physicalAddress && row.sourceID == other.id &&
               row.url.sharesWith(file.rows.front().url);
    }));
    // The path is rebuilt as a separate holder with the same text, then replaced by a different
    // one, to tell equal content from shared storage.
    SecondaryBrowserRow alike = file.rows.front();
    alike.url = SharedPath(alike.url.path());
    EXPECT_EQ(alike, file.rows.front()) << "rows compare by the path, not by who holds it";
    alike.url = SharedPath("/elsewhere/Other.PCG");
    EXPECT_NE(alike, file.rows.front());
}

TEST(SecondaryBrowserInventory, WithoutAReadableBaseTheUsedObjectsAreListedSourceBySource) {
    test::TemporaryDirectory folder;
    test::PCGFixture live = test::soundBankFixture({17}, {});
    live.addWaveSequenceBank(0).setWaveSequenceName(0, 3, "Pad");
    Record::setOscillatorMode(live.programRecord(17, 0), 2);
    // The missing object is reported as drumKit 45. Bank 0 has 40 kits, so 45 is index 5 of bank
    // 1, which this file does not contain.
    Record::setZone(live.programRecord(17, 0), 0, 0, 0, Secondary::kROMBank, 45); // bank 1 is missing
    Record::setZone(live.programRecord(17, 1), 0, 0, 2, Secondary::kROMBank, 3);
    KronosProject project;
    SourceVersion base =
        test::ProjectFixture::pcgSource(test::PCGFixture::minimal().write(folder.path(), "B.PCG"));
    // The base stays in the project as the full set's base, but without a path it cannot be
    // opened.
    base.pcgLocationHint.reset();
    const SourceVersion source = test::ProjectFixture::pcgSource(live.write(folder.path(), "Live.PCG"));
    project.sources = {base, source};
    project.fullSetBaseSourceID = base.id;
    project.draftSetlists.push_back({UUID::random(), "Live", {}, {}});
    // Playing both programs from a set list is what makes their wave sequence and drum kit count
    // as used.
    for (const int index : {0, 1}) {
        project.draftSetlists[0].slots.push_back(test::ProjectFixture::sourceSlot(
            source.id, "Slot", 0, index, test::ProjectFixture::playing(program(17, index))));
    }
    PCGInspectionCache cache{PCGInspectionCache::kSharedMaximumBytes};

    const SecondaryBrowserInventory inventory = SecondaryBrowserInventory::project(project, cache);

    // The sound inventory's own issues come first and the ones about secondary objects follow, so
    // the order matters in this comparison.
    std::vector<std::string> issues = SoundBrowserInventory::project(project, cache).issues;
    issues.insert(issues.end(), {"Quelle ohne PCG-Pfad", "Live.PCG: drumKit 45 nicht enthalten"});
    EXPECT_EQ(inventory.issues, issues);
    // Only the wave sequence that program 1 uses becomes a row. The other slots of its bank are
    // not listed, and the missing drum kit yields an issue instead of a row.
    ASSERT_EQ(inventory.rows.size(), 1u);
    EXPECT_EQ(inventory.rows[0].id(), source.id.toString() + "/waveSequence/0/3");
    EXPECT_EQ(inventory.rows[0].name(), "Pad");
    EXPECT_FALSE(inventory.rows[0].retained);
}

} // namespace
} // namespace tessaro
