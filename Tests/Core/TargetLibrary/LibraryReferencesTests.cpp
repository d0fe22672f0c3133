/*
 * Checks who owns a place in the target set and which combis, drum tracks and draft slots use it.
 * The reference index is keyed by the place a sound has after relocations and planned additions,
 * while each reference names its owner by source and original address. References in base records
 * are followed through redirects to library entries. Tests usually pass the planned placements in,
 * so results do not depend on the planner; passing none makes the index work them out, which can
 * fail. An index is a snapshot, so it is rebuilt after the project changes.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/WholeSetMergeError.h"
#include "Library/LibraryEditor.h"
#include "PCG/SoundEditError.h"
#include "PCG/TargetPlanError.h"
#include "Project/LibraryLayout.h"
#include "Support/Latin1.h"
#include "TargetLibrary/LibraryReferences.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::combi;
using test::program;
namespace Record = test::PCGRecordFixture;

// Covers both an entry made from addresses that do not fit and a planned set in which a played
// program has no place.
constexpr const char* kUnsupportedAddress =
    "Die Zielplanung enthält widersprüchliche oder nicht unterstützte Objektadressen. Bitte Quellen und "
    "Freigaben prüfen.";
constexpr const char* kNoBase =
    "Die Zielbasis wird noch vorbereitet. Bitte kurz warten oder ein bestehendes Zielset öffnen.";

// What a use is, without its row id.
struct Use {
    LibraryObjectID owner;
    // Where the owner stands in the set now. Empty for a slot use, whose owner is the played sound
    // itself.
    std::optional<PCGObjectAddress> physicalOwner;
    std::optional<int> timbre;
    bool drumTrack = false;
    bool slot = false;

    bool operator==(const Use&) const = default;
};

// A place without a key gives an empty list, so unused places can be checked without a failing
// lookup.
std::vector<Use> usesAt(const LibraryReferenceIndex& index, const PCGObjectAddress& address) {
    std::vector<Use> uses;
    if (const auto found = index.find(address); found != index.end()) {
        for (const LibraryReference& reference : found->second) {
            uses.push_back({reference.owner, reference.physicalOwner, reference.timbre, reference.drumTrack,
                            reference.slot.has_value()});
        }
    }
    return uses;
}

// The owner with the placements given, so that nothing is planned.
std::optional<LibraryObjectID> ownerAt(const PCGObjectAddress& at, const KronosProject& project,
                                       std::vector<WholeSetMergePlacement> placements) {
    // An empty list is passed on as a value and means that nothing is planned. That differs from
    // passing no list at all, which leaves the planning to the callee.
    return LibraryEditor::identity(at, project, std::optional(std::move(placements)));
}

// Kind 0 stands for a combi and kind 1 for a program.
std::array<std::uint8_t, 6> slotControl(int kind, int bankID, int index) {
    return test::FixtureSlotControl{.kind = kind, .bankID = bankID, .index = index, .volume = 100}.bytes();
}

// A source whose combi 7:0 plays 17:0 muted and 17:1 on INT timbres, whose program 17:1 has its drum track
// on 17:2, and whose set list 0 plays combi 7:0 (slot 0) and program 17:1 (slot 1).
test::PCGFixture additionSource() {
    test::PCGFixture fixture = test::soundBankFixture({17}, {7});
    Record::setDrumTrackProgram(fixture.programRecord(17, 1), 17, 2);
    const std::span<std::uint8_t> record = fixture.combiRecord(7, 0);
    Record::setTimbre(record, 0, {.programIndex = 0, .programBankID = 17, .status = 1, .muted = true});
    Record::setTimbre(record, 1, {.programIndex = 1, .programBankID = 17, .status = 2});
    // Bank 6 is outside the source's own banks, so this program needs no planned place and keeps
    // its address in the index.
    Record::setTimbre(record, 2, {.programIndex = 9, .programBankID = 6, .status = 1});
    fixture.setCombiName(7, 0, "Added");
    fixture.setSlotControl(0, 0, slotControl(0, 7, 0));
    fixture.setSlotControl(0, 1, slotControl(1, 17, 1));
    return fixture;
}

class LibraryReferencesTest : public testing::Test {
protected:
    LibraryReferencesTest() : library(folder.path(), base) {
        // The set list that addDraftSlot appends to; without it index 0 would not exist.
        library.project.draftSetlists.push_back({UUID::random(), "Live", {}, std::nullopt});
    }

    void addDraftSlot(const UUID& source, test::PCGFixture& fixture, int setlist, int slot) {
        library.project.draftSetlists[0].slots.push_back(fixture.draftSlot(source, setlist, slot));
    }

    // Without placements the index has to plan the additions itself and fails when that is
    // impossible.
    LibraryReferenceIndex index(const std::optional<std::vector<WholeSetMergePlacement>>& placements) {
        return LibraryEditor::referenceIndex(library.project, placements, {});
    }

    test::TemporaryDirectory folder;
    // Declared before `library`, which is built from it.
    test::PCGFixture base = test::libraryBase();
    test::LibraryProjectFixture library;
};

TEST(LibraryEntryMake, NamesTheSoundInLatin1AndPlaysItAtFullVolume) {
    const UUID source = UUID::random();
    const LibraryEntry entry = LibraryEntry::make(source, program(0, 3), program(18, 4), "Flügel");
    EXPECT_EQ(entry.identity(), (LibraryObjectID{source, program(0, 3)}));
    EXPECT_EQ(entry.target, program(18, 4));
    EXPECT_EQ(entry.slot.name, "Flügel");
    // The entry carries a complete set list slot, so that an added sound can be handled like a
    // played one.
    const Bytes& raw = entry.slot.rawSlot;
    ASSERT_EQ(raw.size(), 542u);
    // The name field is 24 bytes, one per character, filled up with zeros. "ü" takes two bytes in
    // UTF-8 but becomes the single byte 0xFC here.
    const Bytes name(raw.begin(), raw.begin() + 24);
    EXPECT_EQ(name,
              (Bytes{'F', 'l', 0xFC, 'g', 'e', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // After the name come the kind (1 for a program), bank 0 and index 3, and the last byte is the
    // full volume of 127. The slot names the sound's address in its source, 0:3, not its target
    // 18:4.
    EXPECT_EQ((std::vector<int>{raw[24], raw[25], raw[26], raw[27], raw[28]}),
              (std::vector<int>{1, 0, 3, 0, 127}));
    EXPECT_FALSE(entry.slot.directObject);
    EXPECT_FALSE(entry.slot.targetPosition);

    const LibraryEntry combiEntry = LibraryEntry::make(source, combi(2, 9), combi(7, 1), "Pad");
    EXPECT_EQ(combiEntry.identity(), (LibraryObjectID{source, combi(2, 9)}));
    EXPECT_EQ(combiEntry.slot.rawSlot[24], 0);
}

TEST(LibraryEntryMake, RefusesMismatchedOrNonUserAddressesAndNamesOutsideLatin1) {
    const UUID source = UUID::random();
    // A combi for a program place, a target in bank 0, which is not a USER bank, and a source
    // address in bank 8, which is refused even though the target is valid.
    for (const auto& pair :
         std::vector<std::pair<PCGObjectAddress, PCGObjectAddress>>{{combi(0, 3), program(18, 4)},
                                                                    {program(0, 3), program(0, 4)},
                                                                    {program(8, 3), program(18, 4)}}) {
        EXPECT_EQ(test::caughtSentence(
                      [&] { LibraryEntry::make(source, pair.first, pair.second, "X"); }),
                  kUnsupportedAddress);
    }
    // This character has no Latin-1 code, so the name is refused instead of being stored altered.
    test::expectErrorCase<DraftSlotEditError>(
        [&] { LibraryEntry::make(source, program(0, 3), program(18, 4), "琴"); },
        DraftSlotEditError::Case::textNotRepresentable);
}

TEST_F(LibraryReferencesTest, BaseRecordReferencesFollowARedirectToAnEntryAndKeepUnplayedTimbres) {
    const UUID source = UUID::random();
    library.project.libraryEntries.push_back(
        LibraryEntry::make(source, program(0, 3), program(18, 4), "Flügel"));
    // No source ID is given, so the redirect applies to references in base records. It leads from
    // 17:0 to the entry's identity, and the entry's target then gives the place 18:4.
    library.project.libraryRedirects.push_back({std::nullopt, program(17, 0), {source, program(0, 3)}});
    Bytes record(base.combiRecord(7, 0).begin(), base.combiRecord(7, 0).end());
    // Timbres 2 and 3 name the same program but have status 0 and 3, neither of which plays it
    // internally, so their bytes must stay at 17:0.
    Record::setTimbre(record, 2, {.programIndex = 0, .programBankID = 17, .status = 0});
    Record::setTimbre(record, 3, {.programIndex = 0, .programBankID = 17, .status = 3});
    const Bytes moved = LibraryLayout::references(record, PCGObjectKind::combi, library.project);
    // Reads the index first and then the bank, as they lie in the block, so place 18:4 appears as
    // the pair 4, 18.
    const auto programOf = [&](int timbre) {
        const std::size_t block = Record::timbreBlockOffset(timbre);
        return std::pair<int, int>{moved[block], moved[block + 1]};
    };
    EXPECT_EQ(programOf(0), (std::pair<int, int>{4, 18}));
    EXPECT_EQ(programOf(2), (std::pair<int, int>{0, 17}));
    EXPECT_EQ(programOf(3), (std::pair<int, int>{0, 17}));

    Bytes drum(base.programRecord(17, 9).begin(), base.programRecord(17, 9).end());
    Record::setDrumTrackProgram(drum, 17, 0);
    const Bytes movedDrum = LibraryLayout::references(drum, PCGObjectKind::program, library.project);
    // In a program record the drum track's index is byte 2688 and its bank byte 2689, again index
    // first.
    EXPECT_EQ((std::pair<int, int>{movedDrum[2688], movedDrum[2689]}), (std::pair<int, int>{4, 18}));
}

TEST_F(LibraryReferencesTest, OwnersPreferAnEntryThenAPlannedAdditionThenTheBaseSound) {
    const UUID source = UUID::random();
    const std::vector<WholeSetMergePlacement> planned{{source, program(17, 1), program(17, 9)}};
    EXPECT_EQ(ownerAt(program(17, 9), library.project, planned), (LibraryObjectID{source, program(17, 1)}));
    EXPECT_EQ(ownerAt(program(17, 9), library.project, {}),
              (LibraryObjectID{library.base.id, program(17, 9)}));
    // immediateOwner takes no placements, so it answers from the project alone and would not see a
    // planned addition.
    EXPECT_EQ(LibraryEditor::immediateOwner(program(17, 9), library.project),
              (LibraryObjectID{library.base.id, program(17, 9)}));

    // The entry now shares 17:9 with the planned addition and the base sound, and it wins over
    // both.
    library.project.libraryEntries.push_back(
        LibraryEntry::make(source, program(0, 5), program(17, 9), "E"));
    EXPECT_EQ(ownerAt(program(17, 9), library.project, planned), (LibraryObjectID{source, program(0, 5)}));
    EXPECT_EQ(LibraryEditor::immediateOwner(program(17, 9), library.project),
              (LibraryObjectID{source, program(0, 5)}));

    // A planned addition that is a library alias does not own its place.
    library.project.libraryRedirects.push_back({source, program(17, 1), {library.base.id, program(17, 2)}});
    EXPECT_EQ(ownerAt(program(17, 20), library.project, {{source, program(17, 1), program(17, 20)}}),
              (LibraryObjectID{library.base.id, program(17, 20)}));
    EXPECT_EQ(LibraryEditor::physicalAddress(program(17, 1), source, library.project), program(17, 2));
    // 0:9 has neither an entry, a redirect nor a placement, so it has no place in the set.
    EXPECT_EQ(LibraryEditor::physicalAddress(program(0, 9), source, library.project), std::nullopt);
}

TEST_F(LibraryReferencesTest, ABaseIDNamingNoSourceIsRefusedButStillOwnsItsPlacesNow) {
    const UUID missing = UUID::random();
    library.project.fullSetBaseSourceID = missing;
    EXPECT_EQ(test::caughtSentence([&] { LibraryEditor::base(library.project); }), kNoBase);
    EXPECT_EQ(test::caughtSentence([&] { index(std::nullopt); }), kNoBase);
    // The owner is formed from the base ID alone, without looking the source up. Once the ID
    // itself is cleared there is no owner.
    EXPECT_EQ(LibraryEditor::immediateOwner(program(17, 3), library.project),
              (LibraryObjectID{missing, program(17, 3)}));
    library.project.fullSetBaseSourceID.reset();
    EXPECT_EQ(LibraryEditor::immediateOwner(program(17, 3), library.project), std::nullopt);
}

TEST_F(LibraryReferencesTest, BaseCombisCountMutedTimbresAndBaseProgramsTheirDrumTrack) {
    addDraftSlot(library.base.id, base, 1, 0); // plays 17:5
    const LibraryReferenceIndex uses = index(std::nullopt);
    const UUID& baseID = library.base.id;
    // Named by its address in the base. It has not moved, so its physical owner is the same 7:0 in
    // the uses below.
    const LibraryObjectID layer{baseID, combi(7, 0)};
    EXPECT_EQ(usesAt(uses, program(17, 0)), (std::vector<Use>{{layer, combi(7, 0), 0}}));
    EXPECT_EQ(usesAt(uses, program(17, 1)), (std::vector<Use>{{layer, combi(7, 0), 1}}));
    EXPECT_TRUE(usesAt(uses, program(17, 3)).empty()); // Off
    EXPECT_TRUE(usesAt(uses, program(17, 4)).empty()); // EXT
    // Program 17:1 uses 17:2 through its drum track. The flag tells this apart from a timbre use,
    // and no timbre is given.
    EXPECT_EQ(usesAt(uses, program(17, 2)),
              (std::vector<Use>{{{baseID, program(17, 1)}, program(17, 1), std::nullopt, true}}));
    EXPECT_EQ(usesAt(uses, program(17, 5)),
              (std::vector<Use>{{{baseID, program(17, 5)}, std::nullopt, std::nullopt, false, true}}));
    const LibraryReference& slot = uses.at(program(17, 5)).front();
    EXPECT_EQ(slot.name, "Piano");
    EXPECT_EQ(slot.slot->listName, "Live");
    EXPECT_EQ(uses.at(program(17, 0)).front().name, "Layer");
    EXPECT_TRUE(LibraryEditor::references(program(17, 3), library.project).empty());
}

TEST_F(LibraryReferencesTest, RemovedSoundsAddNothingAndRelocationsMoveTheKeys) {
    addDraftSlot(library.base.id, base, 1, 0);
    // Removing 17:1 drops the timbre use of it and also the use of 17:2 by its drum track.
    // Removing 17:5 drops the slot that plays it.
    library.project.removedPrograms = {program(17, 1), program(17, 5)};
    library.project.libraryRelocations.push_back({program(17, 0), program(17, 100)});
    library.project.libraryRelocations.push_back({combi(7, 0), combi(7, 9)});
    const LibraryReferenceIndex uses = index(std::nullopt);
    EXPECT_TRUE(usesAt(uses, program(17, 1)).empty());
    EXPECT_TRUE(usesAt(uses, program(17, 2)).empty());
    EXPECT_TRUE(usesAt(uses, program(17, 5)).empty());
    EXPECT_TRUE(usesAt(uses, program(17, 0)).empty());
    // The key is the program's new place 17:100. The owner is still identified as 7:0, its address
    // in the base, and only its physical address becomes 7:9.
    EXPECT_EQ(usesAt(uses, program(17, 100)),
              (std::vector<Use>{{{library.base.id, combi(7, 0)}, combi(7, 9), 0}}));
}

TEST_F(LibraryReferencesTest, AddedCombisSkipMutedTimbresAndAddedDrumTracksCountOnlyWhilePlayed) {
    test::PCGFixture added = additionSource();
    const SourceVersion source = library.addSource("Added", added);
    addDraftSlot(source.id, added, 0, 0); // the combi
    // The combi is listed twice with the same place; the uses below must still appear once.
    const std::vector<WholeSetMergePlacement> planned{{source.id, combi(7, 0), combi(7, 5)},
                                                      {source.id, program(17, 0), program(17, 52)},
                                                      {source.id, program(17, 1), program(17, 50)},
                                                      {source.id, combi(7, 0), combi(7, 5)},
                                                      {source.id, program(17, 2), program(17, 51)}};
    const LibraryObjectID addedCombi{source.id, combi(7, 0)};
    LibraryReferenceIndex uses = index(planned);
    // Timbre 1 plays the source's 17:1, which is planned at 17:50, so the use is filed under
    // 17:50.
    EXPECT_EQ(usesAt(uses, program(17, 50)), (std::vector<Use>{{addedCombi, combi(7, 5), 1}}));
    // Only the muted timbre 0 plays this program. In an added combi that is no use, whereas a
    // muted timbre of a base combi would count.
    EXPECT_TRUE(usesAt(uses, program(17, 52)).empty());
    EXPECT_EQ(usesAt(uses, program(6, 9)), (std::vector<Use>{{addedCombi, combi(7, 5), 2}}));
    // Program 17:1 is reached only through the combi here, and its drum track does not sound
    // there, so 17:2 at 17:51 has no use yet.
    EXPECT_TRUE(usesAt(uses, program(17, 51)).empty());
    EXPECT_EQ(usesAt(uses, combi(7, 5)),
              (std::vector<Use>{{addedCombi, std::nullopt, std::nullopt, false, true}}));

    addDraftSlot(source.id, added, 0, 1); // program 17:1 played directly
    uses = index(planned);
    // With 17:1 in a slot of its own its drum track counts. The owner is 17:1 in the source,
    // placed at 17:50, and the program it uses is 17:2, placed at 17:51.
    EXPECT_EQ(usesAt(uses, program(17, 51)),
              (std::vector<Use>{{{source.id, program(17, 1)}, program(17, 50), std::nullopt, true}}));

    // A program the combi plays without a planned place makes the whole index fail.
    const std::vector<WholeSetMergePlacement> missing{{source.id, combi(7, 0), combi(7, 5)}};
    EXPECT_EQ(test::caughtSentence([&] { index(missing); }), kUnsupportedAddress);
}

TEST_F(LibraryReferencesTest, TwoEditsOfOneSoundAndUnplannableAdditionsFailTheIndex) {
    SoundControlEdit edit;
    edit.sourceID = library.base.id;
    edit.address = combi(7, 0);
    // Two edits for the same source and address leave it open which one applies, so the index is
    // refused even though both are equal.
    library.project.soundEdits = {edit, edit};
    test::expectErrorCase<SoundEditError>([&] { index(std::nullopt); },
                                          SoundEditError::Case::invalidSettings);
    // Has to go before the next case, or the doubled edit would fail the index first.
    library.project.soundEdits.clear();

    test::PCGFixture added = additionSource();
    const SourceVersion source = library.addSource("Added", added);
    addDraftSlot(source.id, added, 0, 0);
    // No placements are passed, so the addition has to be planned, and that fails for this source.
    const std::string sentence = test::caughtSentence([&] { index(std::nullopt); });
    const std::string prefix =
        "Für die sichere Verwendungsprüfung müssen die offenen Klang-/Sample-Zuordnungen "
        "zuerst gelöst werden: ";
    EXPECT_TRUE(sentence.starts_with(prefix)) << sentence;
    // Something must follow the fixed opening: the reason planning failed. Its wording is not
    // pinned down here.
    EXPECT_GT(sentence.size(), prefix.size());
}

} // namespace
} // namespace tessaro
