/*
 * Checks the batch operations that write slots into a project file: placing at fixed positions,
 * inserting at a list index, registering the source the slots come from, and committing the
 * result. The tests build a project in memory, write it out through StoredProject, run an
 * operation on that document and then check either the error case or what is read back. A caller
 * may hand in the project it loaded, but it has to equal the stored one, so a test can go on using
 * the same project only while its earlier calls were refused.
 */
#include "Document/SlotBatchError.h"
#include "Project/ProjectRepository.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Slots/SlotPositionError.h"
#include "Support/Cancellation.h"
#include "Tests/Support/ProjectFixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro {
namespace {

using namespace ProjectSlotBatchEditor;
using test::StoredProject;
using test::ProjectFixture::SlotLayout;
namespace Fixture = test::ProjectFixture;

// ---- place

TEST(ProjectSlotBatchPlace, PutsTheSlotsAtConsecutivePositionsInsideTheSetlist) {
    struct Row {
        std::int64_t at;
        int count;
        bool accepted;
    };
    // Positions run from 0 to 127, and both ends of the range have to fit. 127 + 1 slot ends at
    // 127 and 0 + 128 slots fills the set list exactly, while 127 + 2 and 1 + 128 would both end
    // at 128.
    const std::vector<Row> rows = {{127, 1, true},  {0, 128, true}, {127, 2, false},
                                   {128, 1, false}, {-1, 1, false}, {1, 128, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.at << " + " << row.count);
        StoredProject stored(Fixture::withSetlists({"Live"}));
        const UUID live = stored.project.draftSetlists[0].id;
        const std::vector<DraftSlot> slots = Fixture::numberedSlots(stored.project, "New ", row.count);
        // The call inside needs its namespace: within this initializer the plain name already
        // means the lambda being declared, whose type is not known yet.
        const auto place = [&] {
            ProjectSlotBatchEditor::place(slots, stored.project.sources[0], live, row.at, Occupied::refuse,
                                          stored.document, &stored.project);
        };
        if (!row.accepted) {
            stored.expectRefused<ProjectError>(place, ProjectError::Case::invalidDraftPosition);
            // The message is compared word for word, so a change to the displayed text has to be
            // made here as well.
            EXPECT_EQ(ProjectError::invalidDraftPosition().description(),
                      "Diese Slot-Position ist ungültig.");
            continue;
        }
        place();
        const DraftSetlist placed = stored.reload().draftSetlists[0];
        // This has to be an ASSERT, because front() and back() on an empty list would be
        // undefined. When it fails it ends the whole test, so later rows do not run.
        ASSERT_EQ(placed.slots.size(), slots.size());
        EXPECT_EQ(placed.slots.front().targetPosition, row.at);
        EXPECT_EQ(placed.slots.back().targetPosition, row.at + row.count - 1);
        EXPECT_EQ(placed.slots.front().id, slots.front().id) << "slots keep the ids they were given";
    }
}

// "Live" holds A0, A1, A2 without target positions (so at 0, 1, 2) and B at 10; A1 has an active
// sample link on a staged file.
struct OccupiedSetlist {
    // The default initializer runs before the constructor body, so the body can already rely on
    // one set list and one source being there.
    KronosProject project = Fixture::withSetlists({"Live"});
    UUID file;
    UUID link;

    OccupiedSetlist() {
        std::vector<DraftSlot> slots = Fixture::numberedSlots(project, "A", 3);
        // The last argument is the number that the names start from, not a position: it gives the
        // name "B10". The position has to be set separately on the next line.
        DraftSlot b = Fixture::numberedSlots(project, "B", 1, 10)[0];
        b.targetPosition = 10;
        slots.push_back(b);
        // The project gets a copy of the list. The local vector stays usable, and its slots[1] has
        // the same id as the stored A1, which is what ties the link below to that slot.
        project.draftSetlists[0].slots = slots;
        file = Fixture::addStagedFile(project, project.sources[0].id, "bank/1", "Strings.KMP");
        link = Fixture::addSampleLink(project, slots[1], {file});
    }
};

TEST(ProjectSlotBatchPlace, AnOccupiedRangeIsRefusedOrReplaced) {
    OccupiedSetlist setup;
    StoredProject stored(setup.project);
    const UUID live = stored.project.draftSetlists[0].id;
    const std::vector<DraftSlot> slots = Fixture::numberedSlots(stored.project, "New ", 2, 20);

    // The range covers positions 2 and 3. Only 2 is taken, by A2, and that one slot is enough to
    // refuse the whole batch.
    stored.expectRefused<SlotPositionError>(
        [&] {
            place(slots, stored.project.sources[0], live, 2, Occupied::refuse, stored.document,
                  &stored.project);
        },
        SlotPositionError::Case::occupied);
    EXPECT_EQ(SlotPositionError::occupied().description(),
              "Der Zielbereich enthält belegte Slots. Wähle genügend aufeinanderfolgende freie Plätze.");

    // Now the range is 1 to 2, so A1 and A2 go, while A0 and B10 lie outside it and have to
    // survive. The refusal above stored nothing, which is why stored.project still matches the
    // file and can be passed again.
    place(slots, stored.project.sources[0], live, 1, Occupied::replace, stored.document, &stored.project);
    const KronosProject reloaded = stored.reload();
    EXPECT_EQ(Fixture::layout(reloaded.draftSetlists[0]),
              (SlotLayout{{0, "A0"}, {1, "New 20"}, {2, "New 21"}, {10, "B10"}}));
    // The list itself has to be in position order: the new slots stand where the replaced ones
    // were and are not appended after B10.
    EXPECT_EQ(Fixture::positionsInListOrder(reloaded.draftSetlists[0]),
              (std::vector<std::int64_t>{0, 1, 2, 10}));
    EXPECT_TRUE(reloaded.roots.empty()) << "the replaced slot's link is released";
    // Releasing a link takes away its root only. The resource and its dependency on the staged
    // file stay in the project.
    EXPECT_EQ(reloaded.resources, stored.project.resources);
    EXPECT_EQ(reloaded.dependencies, stored.project.dependencies);
}

TEST(ProjectSlotBatchPlace, PlacesIntoFreePositionsBetweenPinnedSlots) {
    OccupiedSetlist setup;
    StoredProject stored(setup.project);
    const std::vector<DraftSlot> slots = Fixture::numberedSlots(stored.project, "New ", 3, 20);
    // Three slots from 5 fill 5, 6 and 7, which lie in the gap between A2 at 2 and B at 10. With
    // nullptr there is no caller's project to compare with the stored one.
    place(slots, stored.project.sources[0], stored.project.draftSetlists[0].id, 5, Occupied::refuse,
          stored.document, nullptr);
    const DraftSetlist placed = stored.reload().draftSetlists[0];
    EXPECT_EQ(Fixture::positionsInListOrder(placed), (std::vector<std::int64_t>{0, 1, 2, 5, 6, 7, 10}));
    // A0, A1 and A2 came in without a target position and held 0, 1 and 2 through their place in
    // the list. Placing writes those positions down, so afterwards no slot depends on its index
    // any more.
    EXPECT_TRUE(std::all_of(placed.slots.begin(), placed.slots.end(),
                            [](const DraftSlot& slot) { return slot.targetPosition.has_value(); }));
}

// Placing into the project the caller loaded changes it in place instead of a copy; what it stores, and
// whether it stores anything at all, is what placing into a project loaded from the file gives.
TEST(ProjectSlotBatchPlace, PlacingIntoTheLoadedProjectStoresWhatLoadingAgainStores) {
    // The written field says whether the file is expected to be replaced. A placement that leaves
    // the project equal must not touch it.
    struct Row {
        const char* name;
        std::int64_t at;
        Occupied occupied;
        bool written;
    };
    const std::vector<Row> rows = {{"a slot over itself", 0, Occupied::replace, false},
                                   {"new slots into free places", 3, Occupied::refuse, true},
                                   {"new slots over a linked slot", 1, Occupied::replace, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OccupiedSetlist setup;
        // Placing gives a target position to slots that have none, as the test before this one
        // shows. Without this loop the row that puts A0 over itself would therefore change A1 and
        // A2 and be written after all.
        for (std::int64_t position = 0; position < 3; ++position) {
            setup.project.draftSetlists[0].slots[static_cast<std::size_t>(position)].targetPosition =
                position;
        }
        // The row that expects no write has to reuse the existing slot with its id, since a new
        // slot would always be a change. Both calls below get this same vector, so their resulting
        // set lists can be compared whole, ids included.
        const std::vector<DraftSlot> slots =
            row.written ? Fixture::numberedSlots(setup.project, "New ", 2, 20)
                        : std::vector<DraftSlot>{setup.project.draftSetlists[0].slots[0]};
        StoredProject loadedAgain(setup.project);
        StoredProject inPlace(setup.project);
        // The inode shows whether the file was replaced. Comparing bytes could not tell an
        // untouched file from one rewritten with the same content, so both numbers are taken
        // before either operation runs.
        const std::uint64_t loadedAgainInode = loadedAgain.inode();
        const std::uint64_t inPlaceInode = inPlace.inode();
        const KronosProject before = inPlace.reload(); // as the caller decoded it
        const UUID live = before.draftSetlists[0].id;

        place(slots, loadedAgain.reload().sources[0], live, row.at, row.occupied, loadedAgain.document,
              nullptr);
        // This overload takes a project to work on together with the bytes it was decoded from. It
        // gets a temporary copy, so that before, which the source argument refers into, stays as
        // it was.
        place(slots, before.sources[0], live, row.at, row.occupied, inPlace.document, KronosProject(before),
              inPlace.bytes());

        EXPECT_EQ(loadedAgain.inode() != loadedAgainInode, row.written);
        EXPECT_EQ(inPlace.inode() != inPlaceInode, row.written);
        const KronosProject placed = inPlace.reload();
        EXPECT_EQ(placed.draftSetlists, loadedAgain.reload().draftSetlists);
        EXPECT_EQ(placed.roots, loadedAgain.reload().roots);
        // Starting at 1, two slots cover A1 and its link. The range from 3 covers 3 and 4, which
        // are free, and the first row covers only A0, so in those two rows the root remains.
        EXPECT_EQ(placed.roots.empty(), row.at == 1) << "only the replaced linked slot's link is released";
    }
}

// Where a call breaks more than one rule, the error it reports shows which check comes first: the
// stale project before the empty selection, and the slots' source before the set list and the
// position.
TEST(ProjectSlotBatchPlace, ChecksRunInTheirOrder) {
    StoredProject stored(Fixture::withSetlists({"Live"}));
    const UUID live = stored.project.draftSetlists[0].id;
    const SourceVersion& source = stored.project.sources[0];
    KronosProject stale = stored.project;
    // A different name is enough to make the project stale. The comparison is not limited to the
    // slots that the operation would touch.
    stale.draftSetlists[0].name = "Seen Before";
    DraftSlot foreign = Fixture::numberedSlots(stored.project, "F", 1)[0];
    // The slot now names a source other than the one passed along with it. The call that uses it
    // also has an unknown set list and position 200, yet missingSource has to win.
    foreign.sourceID = UUID::random();

    stored.expectRefused<SlotBatchError>(
        [&] { place({}, source, live, 0, Occupied::refuse, stored.document, &stale); },
        SlotBatchError::Case::staleProject);
    EXPECT_EQ(SlotBatchError::staleProject().description(),
              "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");
    stored.expectRefused<SlotBatchError>(
        [&] { place({}, source, live, 0, Occupied::refuse, stored.document, nullptr); },
        SlotBatchError::Case::emptySelection);
    stored.expectRefused<ProjectError>(
        [&] { place({foreign}, source, UUID::random(), 200, Occupied::refuse, stored.document, nullptr); },
        ProjectError::Case::missingSource);
    stored.expectRefused<ProjectError>(
        [&] {
            place(Fixture::numberedSlots(stored.project, "N", 1), source, UUID::random(), 0, Occupied::refuse,
                  stored.document, nullptr);
        },
        ProjectError::Case::missingDraftSetlist);
}

// ---- registering the slots' source

TEST(ProjectSlotBatchSources, PlaceAndInsertRegisterTheSourceByTheirRules) {
    enum class Use { place, insert };
    struct Row {
        const char* name;
        Use use;
        // Each row edits the stored source, the given one or both, starting from equal copies. A
        // row has either a refusal or a check that looks at the sources read back after success.
        std::function<void(SourceVersion& stored, SourceVersion& given)> change;
        std::optional<ProjectError::Case> refusal;
        std::function<void(const std::vector<SourceVersion>&, const SourceVersion& given)> check;
    };
    const auto keptStored = [](const std::vector<SourceVersion>& sources, const SourceVersion&) {
        // An ASSERT in a lambda leaves only that lambda, so after a failure the loop still goes on
        // to the next row. It guards the element access that follows.
        ASSERT_EQ(sources.size(), 1U);
        EXPECT_EQ(sources[0].locationHint, "/stored");
    };
    const auto tookGiven = [](const std::vector<SourceVersion>& sources, const SourceVersion& given) {
        // The given entry is recognised by its fingerprint and archive path. In the row without
        // content the expected fingerprint is empty, so the stored one must have been replaced,
        // not merged.
        ASSERT_EQ(sources.size(), 1U);
        EXPECT_EQ(sources[0].contentFingerprint, given.contentFingerprint);
        EXPECT_EQ(sources[0].archiveRelativePath, given.archiveRelativePath);
    };
    const auto unarchived = [](SourceVersion& source, std::string location) {
        // Without an archive path an entry is told apart by its location alone: "/stored" gives
        // "/stored/Live.PCG" as the PCG location.
        source.archiveRelativePath.reset();
        source.pcgLocationHint = location + "/Live.PCG";
        source.locationHint = location;
    };
    const std::vector<Row> rows = {
        {"same id, other metadata", Use::place,
         [](SourceVersion&, SourceVersion& g) { g.metadataFingerprint = "x"; },
         ProjectError::Case::sourceVersionMismatch, nullptr},
        {"same id, other content", Use::insert,
         [](SourceVersion&, SourceVersion& g) { g.contentFingerprint = "x"; },
         ProjectError::Case::sourceVersionMismatch, nullptr},
        {"same id, given without content", Use::place,
         [](SourceVersion&, SourceVersion& g) { g.contentFingerprint.reset(); }, std::nullopt, tookGiven},
        {"same id, given without archive: place keeps the stored entry", Use::place,
         [&](SourceVersion& s, SourceVersion& g) {
             // The two entries differ only in where the files were found. For place that is no
             // reason to overwrite what the project already has.
             unarchived(s, "/stored");
             unarchived(g, "/given");
         },
         std::nullopt, keptStored},
        {"same id, neither archived: insert takes the given entry", Use::insert,
         [&](SourceVersion& s, SourceVersion& g) {
             unarchived(s, "/stored");
             unarchived(g, "/given");
             // The fingerprint is missing on one side only, which does not count as a mismatch.
             // Two present but different ones do, as the row with other content shows.
             s.contentFingerprint.reset();
             g.contentFingerprint = "given-content";
         },
         std::nullopt, tookGiven},
        {"new id repeating a stored source's files", Use::place,
         [](SourceVersion&, SourceVersion& g) {
             // Apart from the id and the missing content fingerprint this is the stored source
             // again, and a new id alone does not make it a second one.
             g.id = UUID::random();
             g.contentFingerprint.reset();
         },
         ProjectError::Case::duplicateSource, nullptr},
        {"new id, same metadata but another archive", Use::insert,
         [](SourceVersion&, SourceVersion& g) {
             // Equal metadata does not make a duplicate when the archive path and the content
             // differ, so this source is added behind the stored one.
             g.id = UUID::random();
             g.archiveRelativePath = "Sources/" + g.id.toString() + "/files/Live.PCG";
             g.contentFingerprint = "other-content";
         },
         std::nullopt,
         [](const std::vector<SourceVersion>& sources, const SourceVersion& given) {
             ASSERT_EQ(sources.size(), 2U);
             EXPECT_EQ(sources[1].id, given.id);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KronosProject project = Fixture::withSetlists({"Live"});
        // The copy has to be taken before the row's change, so that the two sources differ only in
        // what the row sets.
        SourceVersion given = project.sources[0];
        row.change(project.sources[0], given);
        DraftSlot slot = Fixture::numberedSlots(project, "S", 1)[0];
        // The change may have given the source a new id. A slot that still named the old one would
        // be refused for its missing source before the registration rules could be seen.
        slot.sourceID = given.id;
        StoredProject stored(project);
        const UUID live = project.draftSetlists[0].id;
        const auto operation = [&] {
            if (row.use == Use::place) {
                place({slot}, given, live, 0, Occupied::refuse, stored.document, nullptr);
            } else {
                insert({slot}, given, live, 0, stored.document, nullptr);
            }
        };
        if (row.refusal) {
            stored.expectRefused<ProjectError>(operation, *row.refusal);
        } else {
            operation();
            // Rows that expect a refusal leave check empty, and calling an empty std::function
            // throws. A new row without a refusal therefore needs a check.
            row.check(stored.reload().sources, given);
        }
    }
}

// ---- insert

TEST(ProjectSlotBatchInsert, InsertsUnchangedAtAnIndexAndLeavesPositionsToTheValidation) {
    KronosProject project = Fixture::withSetlists({"Live"});
    project.draftSetlists[0].slots = Fixture::numberedSlots(project, "A", 2);
    StoredProject stored(project);
    const UUID live = project.draftSetlists[0].id;
    const SourceVersion& source = project.sources[0];
    const std::vector<DraftSlot> two = Fixture::numberedSlots(project, "New ", 2, 20);

    // An index counts places in the list. With two slots 0 to 2 are valid, 2 meaning the end, so
    // -1 and 3 are the nearest values outside.
    for (const std::int64_t index : {-1, 3}) {
        stored.expectRefused<ProjectError>(
            [&] { insert(two, source, live, index, stored.document, nullptr); },
            ProjectError::Case::invalidDraftPosition);
    }
    // The index used for this slot is valid. Only its target position collides, with A0, which
    // holds 0 through its place in the list, so the refusal comes from validating the finished set
    // list.
    DraftSlot clash = two[0];
    clash.targetPosition = 0; // where A0 stands
    stored.expectRefused<ProjectError>([&] { insert({clash}, source, live, 2, stored.document, nullptr); },
                                       ProjectError::Case::invalidDraftPosition);

    // None of these slots has a target position, so each takes its index: the new ones stand at 1
    // and 2, and A1 moves from 1 to 3. Insert shifts what follows, where place would refuse or
    // replace it.
    insert(two, source, live, 1, stored.document, nullptr);
    EXPECT_EQ(Fixture::layout(stored.reload().draftSetlists[0]),
              (SlotLayout{{0, "A0"}, {1, "New 20"}, {2, "New 21"}, {3, "A1"}}));

    KronosProject full = Fixture::withSetlists({"Full"});
    // With 127 slots one more would still fit, but two make 129. Index 0 is valid, so the count is
    // the only thing wrong.
    full.draftSetlists[0].slots = Fixture::numberedSlots(full, "F", 127);
    StoredProject fullStored(full);
    fullStored.expectRefused<ProjectError>(
        [&] {
            insert(Fixture::numberedSlots(full, "G", 2, 200), full.sources[0], full.draftSetlists[0].id, 0,
                   fullStored.document, nullptr);
        },
        ProjectError::Case::draftSetlistFull);
}

// ---- the commit

TEST(ProjectSlotBatchCommit, ACancelledOperationStoresNothing) {
    StoredProject stored(Fixture::withSetlists({"Live"}));
    std::stop_source stop;
    stop.request_stop();
    // The operation has no token parameter, so the stop request reaches it through this scope. The
    // scope needs a name: an unnamed temporary would be gone before the call.
    const CancellationScope scope(stop.get_token());
    const Bytes before = stored.bytes();
    EXPECT_THROW(place(Fixture::numberedSlots(stored.project, "N", 1), stored.project.sources[0],
                       stored.project.draftSetlists[0].id, 0, Occupied::refuse, stored.document, nullptr),
                 Cancelled);
    EXPECT_EQ(stored.bytes(), before);
}

TEST(ProjectSlotBatchCommit, AnEqualProjectStoredWithOtherBytesMeanwhileIsRefused) {
    OccupiedSetlist setup;
    StoredProject stored(setup.project);
    const Bytes before = stored.bytes();
    Bytes sameProjectOtherBytes = before;
    // The extra newline changes the bytes but not the decoded project. A comparison of projects
    // would let the commit through, so this shows that the commit compares the file's bytes.
    sameProjectOtherBytes.push_back('\n');

    std::promise<void> held;
    std::thread otherWriter([&] {
        ProjectRepository::withLock(stored.document, [&](const std::filesystem::path& resolved) {
            // The signal is given only once the lock is held. The operation can then read the old
            // file but has to wait before committing, and the other write happens before the lock
            // is released.
            held.set_value();
            // Long enough for the operation below to read the file and start waiting for the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            test::writeFixtureFile(resolved, sameProjectOtherBytes);
        });
    });
    held.get_future().wait();
    const auto refused = test::caughtErrorCase<ProjectRepositoryError>([&] {
        // Everything else about this call is in order: A0 and A1 go to 40 and 41, which are free,
        // and the passed project equals the stored one. Only the changed file can cause the
        // refusal.
        relocatePositions({0, 1}, stored.project.draftSetlists[0].id, stored.project.draftSetlists[0].id, 40,
                          Transfer::move, Occupied::refuse, std::nullopt, stored.document, stored.project);
    });
    // The join comes before the checks, because the other write must be finished when the bytes
    // are read, and destroying a thread that is still joinable ends the program.
    otherWriter.join();

    EXPECT_EQ(refused, ProjectRepositoryError::Case::changedProject);
    EXPECT_EQ(stored.bytes(), sameProjectOtherBytes);
    EXPECT_EQ(ProjectRepositoryError::changedProject().description(),
              "Das Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen Stand laden und die Aktion "
              "erneut ausführen.");
}

TEST(ProjectSlotBatchCommit, OmittedSlotsThatNoSetlistHoldsAreForgotten) {
    OccupiedSetlist setup;
    setup.project.exportReview = ExportReviewSettings{};
    const std::vector<DraftSlot>& slots = setup.project.draftSetlists[0].slots;
    // Both ids belong to slots in "Live" at this point. Removing A2 has to drop its id alone,
    // while A0 is still held and stays omitted.
    setup.project.exportReview->omittedSlots = {slots[2].id, slots[0].id};
    StoredProject stored(setup.project);

    remove({slots[2].id}, setup.project.draftSetlists[0].id, stored.document);
    EXPECT_EQ(stored.reload().exportReview->omittedSlots, std::vector<UUID>{slots[0].id});
}

} // namespace
} // namespace tessaro
