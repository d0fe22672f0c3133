#include "Browser/SoundBrowserInventory.h"
#include "Document/ProjectError.h"
#include "PCG/SoundEditError.h"
#include "PCG/TargetPlanError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <stop_token>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using namespace test::ProjectFixture;
using test::PCGFixture;
using test::PCGRecordFixture::FixtureTimbre;
namespace Records = test::PCGRecordFixture;

using test::combi;
using test::program;
std::string placeID(const PCGObjectAddress& address) {
    SoundBrowserRow row;
    row.physicalAddress = address;
    return row.id();
}
std::string sourceID(const UUID& source, const PCGObjectAddress& address) {
    return source.toString() + "/" + structuredText(address);
}

const SoundBrowserRow* rowWithID(const SoundBrowserInventory& inventory, const std::string& id) {
    for (const SoundBrowserRow& row : inventory.rows) {
        if (row.id() == id) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::string> idsOf(const SoundBrowserInventory& inventory) {
    std::vector<std::string> ids;
    for (const SoundBrowserRow& row : inventory.rows) {
        ids.push_back(row.id());
    }
    return ids;
}

DraftSlot slotPlaying(const UUID& source, const PCGObjectAddress& address, std::string name = "Slot") {
    return sourceSlot(source, name, 0, 0, playing(address));
}

// Source files in a folder of their own, a cache of their own, and a project over them.
struct Sources {
    test::TemporaryDirectory folder;
    PCGInspectionCache cache{PCGInspectionCache::kSharedMaximumBytes};
    KronosProject project = []() {
        KronosProject empty;
        empty.draftSetlists.push_back({UUID::random(), "Live", {}, {}});
        return empty;
    }();

    UUID add(PCGFixture& file, std::string_view name) {
        const SourceVersion source = pcgSource(file.write(folder.path(), name));
        project.sources.push_back(source);
        return source.id;
    }
    void play(DraftSlot slot) { project.draftSetlists[0].slots.push_back(std::move(slot)); }
    SoundBrowserInventory inventory(const WholeSetAllocationPlanner& allocation = {}) {
        return SoundBrowserInventory::project(project, cache, allocation);
    }
};

TEST(SoundBrowserInventory, SourceListsTheCatalogWithTheFileOwnUses) {
    test::TemporaryDirectory folder;
    PCGFixture file = test::soundBankFixture({0}, {3});
    for (int slot = 0; slot < 3; ++slot) {
        file.setSlotControl(1, slot, playing(program(0, 0)).bytes());
    }
    file.setSlotControl(1, 3, playing(combi(3, 1)).bytes());
    test::FixtureSlotControl song = playing(program(0, 1));
    song.kind = 2;
    file.setSlotControl(1, 4, song.bytes());
    file.setProgramName(0, 0, "Grand");
    const fs::path path = file.write(folder.path(), "Live.PCG");
    PCGInspectionCache cache(PCGInspectionCache::kSharedMaximumBytes);
    const UUID source = UUID::random();

    const SoundBrowserInventory inventory = SoundBrowserInventory::source(path, source, cache);
    ASSERT_EQ(inventory.rows.size(), 256u);
    EXPECT_EQ(inventory.rows.front().entry.address, combi(3, 0));
    EXPECT_EQ(inventory.rows[128].entry, (PCGCatalogEntry{program(0, 0), "Grand", PCGProgramEngine::hd1}));
    EXPECT_EQ(inventory.rows[128].usageCount, 3);
    EXPECT_EQ(inventory.rows[129].usageCount, 0) << "a song slot counts for nothing";
    EXPECT_EQ(inventory.rows[1].usageCount, 1);
    for (const SoundBrowserRow& row : inventory.rows) {
        EXPECT_EQ(row.sourceID, source);
        EXPECT_EQ(row.url, path);
        EXPECT_FALSE(row.physicalAddress);
        EXPECT_FALSE(row.isEmpty);
    }
    EXPECT_TRUE(inventory.issues.empty());
    EXPECT_FALSE(inventory.displayedProject);
    EXPECT_FALSE(inventory.displayedSecondary);

    // Thousands of rows of one bank hold one path between them, and a row copied out keeps it alive.
    EXPECT_TRUE(std::ranges::all_of(inventory.rows, [&](const SoundBrowserRow& row) {
        return row.url.sharesWith(inventory.rows.front().url);
    }));
    std::optional<SoundBrowserRow> kept;
    {
        SoundBrowserInventory listed = SoundBrowserInventory::source(path, source, cache);
        kept = listed.rows[128];
    }
    EXPECT_EQ(kept->url, path);
    EXPECT_FALSE(kept->url.sharesWith(inventory.rows.front().url)) << "each listing makes its own";

    EXPECT_FALSE(SoundBrowserInventory::source(path, std::nullopt, cache).rows[0].sourceID);
    EXPECT_THROW(SoundBrowserInventory::source(folder / "Missing.PCG", source, cache), FileError);
}

TEST(SoundBrowserInventory, ProjectWithoutSourcesListsNothing) {
    Sources sources;
    const SoundBrowserInventory inventory = sources.inventory();
    EXPECT_TRUE(inventory.rows.empty());
    EXPECT_TRUE(inventory.issues.empty());
    ASSERT_TRUE(inventory.displayedProject);
    EXPECT_EQ(*inventory.displayedProject, sources.project);
    EXPECT_FALSE(inventory.displayedSecondary);

    const auto shared = std::make_shared<const KronosProject>(sources.project);
    EXPECT_EQ(SoundBrowserInventory::project(shared, sources.cache).displayedProject, shared)
        << "a shared project is kept, not copied";
}

TEST(SoundBrowserInventory, ProjectListsWhatItsSlotsPlayWithTheNamesAndUsesOfTheProject) {
    Sources sources;
    PCGFixture live = test::soundBankFixture({17}, {3});
    live.setProgramName(17, 1, "Strings");
    test::SoundRecordFixture::setCommonSettings(live.programRecord(17, 1), {});
    Records::setTimbre(live.combiRecord(3, 0), 0,
                       FixtureTimbre{.programIndex = 2, .programBankID = 17, .status = 1});
    Records::setTimbre(live.combiRecord(3, 0), 1,
                       FixtureTimbre{.programIndex = 4, .programBankID = 17, .status = 3});
    Records::setTimbre(live.combiRecord(3, 0), 2,
                       FixtureTimbre{.programIndex = 5, .programBankID = 17, .status = 2, .muted = true});
    const UUID source = sources.add(live, "Live.PCG");
    sources.play(slotPlaying(source, program(17, 1)));
    sources.play(slotPlaying(source, program(17, 1)));
    sources.play(slotPlaying(source, combi(3, 0)));
    sources.play(slotPlaying(source, program(6, 3))); // a fixed program the file need not hold
    sources.play(slotPlaying(source, combi(3, 200))); // no such combi
    DraftSlot broken = slotPlaying(source, program(17, 7));
    broken.rawSlot.pop_back();
    sources.play(broken);
    sources.project.libraryEntries.push_back({slotPlaying(source, program(17, 1)), program(20, 0)});
    const auto stringsRecord = live.programRecord(17, 1);
    SoundControlEdit rename{source, program(17, 1), Bytes(stringsRecord.begin(), stringsRecord.end()),
                            SoundCommonSettings::neutral()};
    rename.settings.nameOverride = "Violins";
    sources.project.soundEdits.push_back(rename);

    const SoundBrowserInventory inventory = sources.inventory();
    ASSERT_EQ(idsOf(inventory),
              (std::vector<std::string>{sourceID(source, combi(3, 0)), sourceID(source, program(17, 2)),
                                        placeID(program(20, 0))}));
    const SoundBrowserRow& strings = *rowWithID(inventory, placeID(program(20, 0)));
    EXPECT_EQ(strings.name(), "Violins");
    EXPECT_EQ(strings.entry.address, program(17, 1));
    EXPECT_EQ(strings.usageCount, 2) << "the library entry's own slot is not counted";
    EXPECT_EQ(rowWithID(inventory, sourceID(source, program(17, 2)))->usageCount, 1);
    EXPECT_FALSE(rowWithID(inventory, sourceID(source, combi(3, 0)))->isVariant);
    EXPECT_EQ(inventory.issues,
              (std::vector<std::string>{"Live.PCG: " + structuredText(combi(3, 200)) + " nicht aufgelöst"}));
}

TEST(SoundBrowserInventory, DrumTracksOfDirectlyPlayedProgramsComeAlong) {
    Sources sources;
    PCGFixture live = test::soundBankFixture({2, 17}, {3});
    Records::setDrumTrackProgram(live.programRecord(17, 1), 2, 10);
    Records::setDrumTrackProgram(live.programRecord(2, 10), 2, 12); // played only as a drum track
    Records::setDrumTrackProgram(live.programRecord(17, 2), 2, 11);
    Records::setDrumTrackProgram(live.programRecord(17, 3), 17, 4); // two programs naming each other
    Records::setDrumTrackProgram(live.programRecord(17, 4), 17, 3);
    Records::setDrumTrackProgram(live.programRecord(17, 5), 31, 0); // no source bank
    Records::setTimbre(live.combiRecord(3, 0), 0,
                       FixtureTimbre{.programIndex = 2, .programBankID = 17, .status = 1});
    const UUID source = sources.add(live, "Live.PCG");
    sources.play(slotPlaying(source, program(17, 1)));
    sources.play(slotPlaying(source, program(17, 1)));
    sources.play(slotPlaying(source, combi(3, 0)));
    sources.play(slotPlaying(source, program(17, 3)));
    sources.play(slotPlaying(source, program(17, 5)));

    const SoundBrowserInventory inventory = sources.inventory();
    const SoundBrowserRow* drumTrack = rowWithID(inventory, sourceID(source, program(2, 10)));
    ASSERT_TRUE(drumTrack);
    EXPECT_EQ(drumTrack->usageCount, 2) << "the slots of 17/1";
    EXPECT_FALSE(rowWithID(inventory, sourceID(source, program(2, 12))))
        << "2/10 is not played directly, so its own drum track stays out";
    EXPECT_TRUE(rowWithID(inventory, sourceID(source, program(17, 2))));
    EXPECT_FALSE(rowWithID(inventory, sourceID(source, program(2, 11)))) << "17/2 plays only inside a combi";
    EXPECT_EQ(rowWithID(inventory, sourceID(source, program(17, 4)))->usageCount, 1);
    EXPECT_EQ(inventory.rows.size(), 7u) << "17/1, 2/10, 3/0, 17/2, 17/3, 17/4, 17/5";
    EXPECT_TRUE(inventory.issues.empty());
}

// A whole-set project on Base.PCG (program banks 0 and 17, combi bank 13) with additions from Live.PCG.
struct WholeSet : Sources {
    UUID base;
    UUID live;

    WholeSet() {
        PCGFixture baseFile = test::soundBankFixture({0, 17}, {13});
        baseFile.setProgramName(17, 0, "Moved");
        baseFile.setProgramName(17, 3, "Base Three");
        // Combi 13/2 plays 17/2 in a muted timbre, and 17/2's drum track plays 0/7.
        Records::setTimbre(baseFile.combiRecord(13, 2), 0,
                           FixtureTimbre{.programIndex = 2, .programBankID = 17, .status = 1, .muted = true});
        Records::setDrumTrackProgram(baseFile.programRecord(17, 2), 0, 7);
        base = add(baseFile, "Base.PCG");
        PCGFixture liveFile = test::soundBankFixture({17}, {3});
        liveFile.setProgramName(17, 2, "Added");
        live = add(liveFile, "Live.PCG");
        project.fullSetBaseSourceID = base;
        play(slotPlaying(base, program(17, 3)));
    }
};

TEST(SoundBrowserInventory, TheWholeSetBaseListsEveryPlaceOnce) {
    WholeSet set;
    set.project.libraryEntries.push_back({slotPlaying(set.live, program(17, 2)), program(17, 3)});
    set.project.libraryRelocations.push_back({program(17, 0), program(17, 5)});
    set.project.removedPrograms.push_back(program(17, 5));
    set.project.removedCombis.push_back(combi(13, 1));
    set.project.libraryRedirects.push_back({std::nullopt, program(17, 6), {set.live, program(17, 2)}});

    const SoundBrowserInventory inventory = set.inventory();
    ASSERT_EQ(inventory.rows.size(), 384u) << "every place of the base once";
    EXPECT_EQ(inventory.rows.front().id(), placeID(combi(13, 0)));
    EXPECT_EQ(inventory.rows[127].id(), placeID(combi(13, 127)));
    EXPECT_EQ(inventory.rows[128].id(), placeID(program(0, 0)));

    const SoundBrowserRow& entry = *rowWithID(inventory, placeID(program(17, 3)));
    EXPECT_EQ(entry.sourceID, set.live) << "the library entry wins over the base sound at its target";
    EXPECT_EQ(entry.name(), "Added");
    const SoundBrowserRow& moved = *rowWithID(inventory, placeID(program(17, 5)));
    EXPECT_EQ(moved.entry.address, program(17, 0));
    EXPECT_EQ(moved.name(), "Moved");
    EXPECT_FALSE(moved.isEmpty);
    for (const auto& [address, name] :
         std::vector<std::pair<PCGObjectAddress, std::string>>{{program(17, 0), "Init Program"},
                                                               {program(17, 6), "Init Program"},
                                                               {combi(13, 1), "Init Combi"}}) {
        const SoundBrowserRow& freed = *rowWithID(inventory, placeID(address));
        EXPECT_TRUE(freed.isEmpty) << name;
        EXPECT_EQ(freed.name(), name);
        EXPECT_EQ(freed.usageCount, 0);
        EXPECT_EQ(freed.sourceID, set.base);
    }
    EXPECT_EQ(rowWithID(inventory, placeID(program(17, 1)))->usageCount, 0)
        << "unused base sounds are listed";
    const SoundBrowserRow& ofBase = *rowWithID(inventory, placeID(program(17, 1)));
    EXPECT_TRUE(std::ranges::all_of(inventory.rows, [&](const SoundBrowserRow& row) {
        return row.sourceID != set.base || row.url.sharesWith(ofBase.url);
    })) << "the rows of the base, placeholders among them, share its path";

    set.play(slotPlaying(set.base, combi(13, 2)));
    const SoundBrowserInventory played = set.inventory();
    EXPECT_EQ(rowWithID(played, placeID(program(17, 2)))->usageCount, 1)
        << "the base takes muted timbres too";
    EXPECT_EQ(rowWithID(played, placeID(program(0, 7)))->usageCount, 1)
        << "in the base a program played inside a combi passes its slots to its drum track";
    EXPECT_TRUE(inventory.issues.empty());
}

TEST(SoundBrowserInventory, TheAllocationMovesAdditionsToTheirPlannedPlaces) {
    WholeSet set;
    set.play(slotPlaying(set.live, program(17, 2)));
    set.project.libraryEntries.push_back({slotPlaying(set.live, combi(3, 1)), combi(13, 4)});
    int planned = 0;
    const auto planner = [&](const KronosProject& view) {
        ++planned;
        EXPECT_EQ(view.draftSetlists, set.project.draftSetlists);
        return WholeSetAllocationSnapshot{{{set.live, program(17, 2), program(17, 9)},
                                           {set.live, program(17, 2), program(17, 10)},
                                           {set.live, combi(3, 1), combi(13, 6)}},
                                          {}};
    };
    const SoundBrowserInventory inventory = set.inventory(planner);
    EXPECT_EQ(planned, 1);
    const SoundBrowserRow& added = *rowWithID(inventory, placeID(program(17, 9)));
    EXPECT_EQ(added.sourceID, set.live) << "the base sound at the planned target is gone";
    EXPECT_EQ(rowWithID(inventory, placeID(program(17, 10))), nullptr) << "a second placement is taken, too";
    EXPECT_EQ(rowWithID(inventory, placeID(combi(13, 6)))->sourceID, set.live)
        << "the planned target replaces the library entry's";
    EXPECT_EQ(rowWithID(inventory, placeID(combi(13, 4)))->sourceID, set.base);
    EXPECT_TRUE(inventory.displayedSecondary && inventory.displayedSecondary->empty());
    EXPECT_TRUE(inventory.issues.empty());

    const SoundBrowserInventory failed =
        set.inventory([](const KronosProject&) -> WholeSetAllocationSnapshot {
            throw TargetPlanError::invalidSourceAddress();
        });
    EXPECT_EQ(failed.issues,
              (std::vector<std::string>{"Zieladressen noch nicht vollständig planbar: " +
                                        TargetPlanError::invalidSourceAddress().description()}));
    EXPECT_FALSE(failed.displayedSecondary);
    EXPECT_EQ(rowWithID(failed, placeID(program(17, 9)))->sourceID, set.base);

    const SoundBrowserInventory unplanned = set.inventory();
    EXPECT_FALSE(unplanned.displayedSecondary);
    EXPECT_EQ(rowWithID(unplanned, sourceID(set.live, program(17, 2)))->usageCount, 1);
}

TEST(SoundBrowserInventory, ASourceThatCannotBeListedAddsAnIssueAndNoRows) {
    Sources sources;
    PCGFixture file = test::soundBankFixture({17}, {3});
    const UUID withoutPath = sources.add(file, "First.PCG");
    sources.project.sources.back().pcgLocationHint.reset();
    const UUID unreadable = sources.add(file, "Broken.PCG");
    test::writeFixtureFile(sources.folder / "Broken.PCG", Bytes(40, 0));
    const UUID changedCombi = sources.add(file, "Edited.PCG");
    const UUID fine = sources.add(file, "Live.PCG");
    const UUID unused = sources.add(file, "Unused.PCG");
    fs::remove(sources.folder / "Unused.PCG");
    (void)unused;
    for (const UUID& source : {withoutPath, unreadable, changedCombi, fine}) {
        sources.play(slotPlaying(source, combi(3, 0)));
    }
    CombiTimbreEdit stale;
    stale.sourceID = changedCombi;
    stale.bank = 3;
    stale.timbre = 0;
    Bytes otherCombi(7810);
    Records::setTimbre(otherCombi, 0, FixtureTimbre{.programIndex = 9}); // decodes, but the file holds zeros
    const auto block = Records::timbreBlock(otherCombi, 0);
    stale.expectedTimbre.assign(block.begin(), block.end());
    stale.volume = 10;
    sources.project.combiEdits.push_back(stale);

    const SoundBrowserInventory inventory = sources.inventory();
    ASSERT_EQ(inventory.issues.size(), 3u);
    EXPECT_EQ(inventory.issues[0], "Quelle ohne PCG-Pfad");
    EXPECT_TRUE(inventory.issues[1].starts_with("Broken.PCG: ")) << inventory.issues[1];
    EXPECT_EQ(inventory.issues[2], "Edited.PCG: " + CombiEditError::changedSource().description());
    EXPECT_EQ(idsOf(inventory), (std::vector<std::string>{sourceID(fine, combi(3, 0))}));
}

TEST(SoundBrowserInventory, AStaleSoundEditOfTheBaseCostsTheBaseItsRows) {
    WholeSet set;
    set.play(slotPlaying(set.live, program(17, 2)));
    // Made against other bytes than Base.PCG holds for 17/1, which no slot plays.
    set.project.soundEdits.push_back({set.base, program(17, 1),
                                      test::SoundRecordFixture::recordWithSettings(4960),
                                      SoundCommonSettings::neutral()});
    const SoundBrowserInventory inventory = set.inventory();
    EXPECT_EQ(inventory.issues,
              (std::vector<std::string>{"Base.PCG: " + SoundEditError::changedSource().description()}));
    EXPECT_EQ(idsOf(inventory), (std::vector<std::string>{sourceID(set.live, program(17, 2))}));
}

TEST(SoundBrowserInventory, ProjectFailsWithoutAnInventoryWhenCancelledOrWithoutAnExportView) {
    WholeSet set;
    std::stop_source stop;
    stop.request_stop();
    {
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(set.inventory(), Cancelled);
    }
    set.project.exportReview = ExportReviewSettings{};
    set.project.exportReview->omittedSlots = {set.project.draftSetlists[0].slots[0].id}; // a base slot
    test::expectErrorCase<ProjectError>([&] { set.inventory(); }, ProjectError::Case::invalidDraftSlot);
}

TEST(SoundBrowserInventory, VariantCombisAreMarked) {
    Sources sources;
    PCGFixture file = test::soundBankFixture({17}, {3});
    const UUID variant = sources.add(file, "Variant.PCG");
    sources.project.sources.back().combiVariant = CombiVariantOrigin{UUID::random(), combi(3, 0)};
    sources.play(slotPlaying(variant, combi(3, 0)));
    sources.play(slotPlaying(variant, program(17, 0)));
    const SoundBrowserInventory inventory = sources.inventory();
    EXPECT_TRUE(rowWithID(inventory, sourceID(variant, combi(3, 0)))->isVariant);
    EXPECT_FALSE(rowWithID(inventory, sourceID(variant, program(17, 0)))->isVariant);
}

TEST(SoundBrowserInventory, PinnedRowShowsTheLibraryEntryAtItsTarget) {
    Sources sources;
    PCGFixture file = test::soundBankFixture({17}, {});
    file.setProgramName(17, 2, "Stored");
    const UUID source = sources.add(file, "Live.PCG");
    sources.project.libraryEntries.push_back({slotPlaying(source, program(17, 2)), program(20, 9)});
    sources.project.libraryEntries.push_back({slotPlaying(source, program(18, 0)), program(20, 10)});

    const std::optional<SoundBrowserRow> row =
        SoundBrowserInventory::pinnedRow(program(20, 9), sources.project, sources.cache);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id(), placeID(program(20, 9)));
    EXPECT_EQ(row->entry, (PCGCatalogEntry{program(17, 2), "Stored", PCGProgramEngine::hd1}));
    EXPECT_EQ(row->sourceID, source);
    EXPECT_EQ(row->usageCount, 0);
    EXPECT_FALSE(SoundBrowserInventory::pinnedRow(program(20, 10), sources.project, sources.cache))
        << "the file does not hold 18/0";

    sources.project.sources[0].pcgLocationHint = (sources.folder / "Missing.PCG").string();
    EXPECT_FALSE(SoundBrowserInventory::pinnedRow(program(20, 11), sources.project, sources.cache))
        << "no entry there: nothing is read";
    EXPECT_THROW(SoundBrowserInventory::pinnedRow(program(20, 9), sources.project, sources.cache), FileError);
    sources.project.sources[0].pcgLocationHint.reset();
    EXPECT_FALSE(SoundBrowserInventory::pinnedRow(program(20, 9), sources.project, sources.cache));
}

TEST(SoundBrowserInventory, DisplayingNamesFollowsRenamesUndoAndRedo) {
    const UUID source = UUID::random();
    SoundBrowserRow row;
    row.entry = {program(17, 2), "Lead", PCGProgramEngine::hd1};
    row.sourceID = source;
    SoundBrowserRow placeholder = row;
    placeholder.isEmpty = true;
    placeholder.entry.name = "Init Program";

    Bytes record = test::SoundRecordFixture::recordWithSettings(4960);
    const std::string stored = "  Stored\xA0";
    std::copy(stored.begin(), stored.end(), record.begin());
    SoundControlEdit renamed{source, program(17, 2), record, SoundCommonSettings::neutral()};
    renamed.settings.nameOverride = "Renamed";
    KronosProject withOverride;
    withOverride.soundEdits = {renamed};
    KronosProject without;

    const auto names = [&](const KronosProject& current, const KronosProject* prior) {
        std::vector<std::string> shown;
        for (const SoundBrowserRow& result :
             SoundBrowserInventory::displayingNames({row, placeholder}, current, prior)) {
            shown.push_back(result.entry.name.str());
        }
        return shown;
    };
    EXPECT_EQ(names(withOverride, nullptr), (std::vector<std::string>{"Renamed", "Init Program"}));
    EXPECT_EQ(names(without, &withOverride), (std::vector<std::string>{"Stored", "Init Program"}))
        << "the name in the record the earlier edit was made against";
    EXPECT_EQ(names(without, nullptr), (std::vector<std::string>{"Lead", "Init Program"}));
}

} // namespace
} // namespace tessaro
