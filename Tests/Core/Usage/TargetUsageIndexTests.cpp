#include "Document/WholeSetExportError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Target/TargetInitSlots.h"
#include "Usage/TargetUsageIndex.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {
namespace {

namespace Projects = test::ProjectFixture;
namespace records = test::PCGRecordFixture;
using test::cmb;
using test::kitAt;
using test::prg;
using test::sequenceAt;

using at = test::UsageAt;

// The usage base: the release base with program 18:1 named "Lead", combi 7:2 playing 17:5 on timbre 2
// (INT), program 18:3 (played by combi 7:1's BTH timbre 4) with its drum track switched on and playing
// 18:4, program 18:20 in double-drums mode on drum kits 1:3 (number 43) and 2:4 (number 60), and timbre 0
// of the Init combi 7:0 decodable so that it can be edited.
test::PCGFixture usageBase() {
    test::PCGFixture fixture = test::wholeSetReleaseBase();
    fixture.setProgramName(18, 1, "Lead");
    test::setCombiTimbres(fixture, 7, 2, {{2, 1, 17, 5}});
    test::setCombiTimbres(fixture, 7, 0, {{0, 0, 17, 0}});
    records::setDrumTrackProgram(fixture.programRecord(18, 3), 18, 4);
    fixture.programRecord(18, 3)[records::kDrumTrackSwitchOffset] |= 0x10;
    records::setOscillatorMode(fixture.programRecord(18, 20), 5);
    records::setZone(fixture.programRecord(18, 20), 0, 0, 0, test::PCGSecondaryFixture::kUserBank, 43);
    records::setZone(fixture.programRecord(18, 20), 1, 0, 0, test::PCGSecondaryFixture::kUserBank, 60);
    return fixture;
}

// Set list "Live": program 18:1 at position 4, a song naming program 17:9 at 5, the Init program 17:0 at 6.
std::vector<DraftSlot> usageSlots(const UUID& base) {
    DraftSlot lead = Projects::sourceSlot(base, "Lead", 0, 0, Projects::playing(prg(18, 1)));
    lead.targetPosition = 4;
    DraftSlot song = Projects::sourceSlot(base, "Song", 0, 1, {.kind = 2, .bankID = 17, .index = 9});
    song.targetPosition = 5;
    DraftSlot init = Projects::sourceSlot(base, "Init", 0, 2, Projects::playing(prg(17, 0)));
    init.targetPosition = 6;
    return {lead, song, init};
}

class TargetUsageIndexTest : public testing::Test {
protected:
    TargetUsageIndexTest() {
        KronosProject project = test::wholeSetProject(baseID, usageSlots(baseID));
        // An own edit of the Init combi 7:0: its timbre 0 at volume 90.
        CombiTimbreEdit edit;
        edit.sourceID = baseID;
        edit.bank = 7;
        edit.index = 0;
        const auto block = records::timbreBlock(base.combiRecord(7, 0), 0);
        edit.expectedTimbre.assign(block.begin(), block.end());
        edit.volume = 90;
        project.combiEdits = {edit};
        set.emplace(project, base);
    }

    const KronosProject& project() const { return set->stored.project; }

    static std::vector<std::string> reasonsAt(const TargetUsageIndex& index, const TargetUsageAddress& address) {
        std::vector<std::string> reasons;
        for (const TargetUsageReference& reference : index.allReferences(address)) {
            reasons.push_back(reference.reason.str());
        }
        return reasons;
    }

    UUID baseID = UUID::random();
    test::PCGFixture base = usageBase();
    std::optional<test::StoredWholeSet> set;
};

TEST_F(TargetUsageIndexTest, NamesEveryUseAtTheSlotItHolds) {
    const TargetUsageIndex index(project(), true);
    using Reasons = std::vector<std::string>;
    EXPECT_EQ(reasonsAt(index, at(prg(17, 5))),
              (Reasons{"Timbre 1 · interner Program-Verweis", "Timbre 3 · interner Program-Verweis"}));
    const TargetUsageReference& timbre = index.references.at(at(prg(17, 5))).back();
    EXPECT_EQ(timbre.owner, cmb(7, 2));
    EXPECT_EQ(timbre.timbre, 2);
    EXPECT_EQ(timbre.ownerLabel(), "Combi U-A 002 · Sound");
    EXPECT_FALSE(timbre.alwaysProtects);
    // BTH plays the program too; Off and EXT do not.
    EXPECT_EQ(reasonsAt(index, at(prg(18, 3))), (Reasons{"Timbre 5 · interner Program-Verweis"}));
    EXPECT_TRUE(reasonsAt(index, at(prg(17, 6))).empty());
    EXPECT_TRUE(reasonsAt(index, at(prg(17, 7))).empty());
    // Uses are kept per place: the same number in the neighbouring banks has none of them.
    for (const PCGObjectAddress& neighbour : {prg(16, 5), prg(18, 5), prg(17, 3), prg(19, 3)}) {
        EXPECT_TRUE(reasonsAt(index, at(neighbour)).empty()) << neighbour.bankID << ":" << neighbour.index;
    }

    EXPECT_EQ(reasonsAt(index, at(prg(18, 1))), (Reasons{"Setlist Live · Slot 4"}));
    EXPECT_EQ(reasonsAt(index, at(prg(18, 2))),
              (Reasons{"Drum-Track-Zuordnung · Schalter aus", "Verwendender Klang in Setlist Live · Slot 4"}));
    const TargetUsageReference& user = index.references.at(at(prg(18, 2))).back();
    EXPECT_EQ(user.owner, prg(18, 1));
    EXPECT_EQ(user.name, "Lead");
    EXPECT_EQ(user.slot->position, 4);
    EXPECT_EQ(reasonsAt(index, at(prg(18, 4))), (Reasons{"Drum-Track-Zuordnung"}));
    EXPECT_TRUE(reasonsAt(index, at(prg(17, 9))).empty()) << "a song slot plays nothing of the set";

    EXPECT_EQ(reasonsAt(index, at(cmb(7, 0))), (Reasons{"Eigene gespeicherte Bearbeitung"}));
    EXPECT_EQ(reasonsAt(index, at(kitAt(1, 3))), (Reasons{"OSC 1 · Zone 1"}));
    EXPECT_EQ(reasonsAt(index, at(kitAt(2, 4))), (Reasons{"OSC 2 · Zone 1"}));
    EXPECT_EQ(reasonsAt(index, at(kitAt(2, 0))), (Reasons{"OSC 1 · Zone 1"}));
    EXPECT_EQ(reasonsAt(index, at(sequenceAt(1, 5))), (Reasons{"OSC 1 · Zone 1"}));
    EXPECT_TRUE(index.dynamic.empty());

    EXPECT_EQ(index.sourceID, baseID);
    EXPECT_EQ(index.names.at(at(prg(18, 1))), "Lead");
    EXPECT_EQ(index.names.at(at(kitAt(1, 3))), "Kit");
    EXPECT_EQ(index.names.at(at(sequenceAt(0, 0))), "");
    for (const TargetUsageAddress& free : {at(cmb(7, 0)), at(kitAt(1, 0)), at(sequenceAt(1, 0))}) {
        EXPECT_TRUE(index.automatic.contains(free)) << free.label();
    }
    EXPECT_FALSE(index.automatic.contains(at(prg(17, 5))));
    // Named Init, but a kept combi and a slot play it: a used place like any other.
    EXPECT_FALSE(index.automatic.contains(at(prg(17, 0))));

    // Without the secondary pass no wave sequence or drum kit is named or used; the Init ones stay free.
    const TargetUsageIndex primaryOnly(project(), false);
    EXPECT_FALSE(primaryOnly.names.contains(at(kitAt(1, 3))));
    EXPECT_FALSE(primaryOnly.references.contains(at(kitAt(1, 3))));
    EXPECT_TRUE(primaryOnly.automatic.contains(at(kitAt(1, 0))));
    EXPECT_EQ(reasonsAt(primaryOnly, at(prg(18, 2))), reasonsAt(index, at(prg(18, 2))));
}

// An Init drum kit's place that a relocated kit now takes is not free, neither for the usage index nor
// for the Init places saving registers: one rule serves both, and the vacated place is free instead.
TEST_F(TargetUsageIndexTest, AnInitPlaceTakenByARelocatedKitIsFreeForNeitherUsesNorSaving) {
    KronosProject changed = project();
    SecondaryLibraryState library{baseID};
    library.relocations = {{kitAt(1, 3), kitAt(1, 0)}};
    changed.secondaryLibrary = library;
    const TargetUsageIndex index(changed, false);
    EXPECT_FALSE(index.automatic.contains(at(kitAt(1, 0))));
    EXPECT_TRUE(index.automatic.contains(at(kitAt(1, 3))));
    EXPECT_TRUE(index.automatic.contains(at(sequenceAt(1, 0))));

    const std::optional<TargetInitRegistration> registered = TargetInitSlots::registration(changed);
    ASSERT_TRUE(registered);
    EXPECT_EQ(std::ranges::count(registered->secondary, kitAt(1, 0)), 0);
    EXPECT_EQ(std::ranges::count(registered->secondary, sequenceAt(1, 0)), 1);
}

TEST_F(TargetUsageIndexTest, RemovedSoundsFreeTheirSlotsAndRelocatedOnesTakeNameAndUsesAlong) {
    KronosProject changed = project();
    changed.removedPrograms = {prg(18, 3), prg(18, 50)};
    changed.libraryRelocations = {{prg(18, 1), prg(18, 50)}};
    const TargetUsageIndex index(changed, false);

    // The removed 18:3 plays no drum track any more, and no timbre reaches it.
    EXPECT_TRUE(reasonsAt(index, at(prg(18, 4))).empty());
    EXPECT_TRUE(reasonsAt(index, at(prg(18, 3))).empty());
    EXPECT_EQ(index.names.at(at(prg(18, 3))), "Freier Platz");
    EXPECT_TRUE(index.automatic.contains(at(prg(18, 3))));

    EXPECT_EQ(index.names.at(at(prg(18, 50))), "Lead");
    EXPECT_FALSE(index.automatic.contains(at(prg(18, 50))));
    EXPECT_EQ(reasonsAt(index, at(prg(18, 50))), (std::vector<std::string>{"Setlist Live · Slot 4"}));
    EXPECT_EQ(index.names.at(at(prg(18, 1))), "Freier Platz");
    EXPECT_TRUE(index.automatic.contains(at(prg(18, 1))));
    EXPECT_TRUE(reasonsAt(index, at(prg(18, 1))).empty());
    const std::vector<TargetUsageReference> drumTrack = index.allReferences(at(prg(18, 2)));
    ASSERT_EQ(drumTrack.size(), 2u);
    EXPECT_EQ(drumTrack[0].owner, prg(18, 50));
    EXPECT_EQ(drumTrack[0].originalOwner, prg(18, 1));
    EXPECT_EQ(drumTrack[1].reason, "Verwendender Klang in Setlist Live · Slot 4");
}

// The program a stored timbre edit gives a timbre is the one used, not the one the record stores.
TEST_F(TargetUsageIndexTest, ATimbreEditedToAnotherProgramUsesThatProgram) {
    KronosProject edited = project();
    CombiTimbreEdit edit;
    edit.sourceID = baseID;
    edit.bank = 7;
    edit.index = 2;
    edit.timbre = 2;
    const auto block = records::timbreBlock(base.combiRecord(7, 2), 2);
    edit.expectedTimbre.assign(block.begin(), block.end());
    edit.program = prg(17, 8);
    edited.combiEdits.push_back(edit);
    const test::StoredWholeSet stored(edited, base);
    const TargetUsageIndex index(stored.stored.project, true);
    const auto owners = [&](const PCGObjectAddress& program) {
        std::vector<std::pair<PCGObjectAddress, std::optional<int>>> found;
        for (const TargetUsageReference& reference : index.allReferences(at(program))) {
            found.emplace_back(reference.owner, reference.timbre);
        }
        return found;
    };
    using Owners = std::vector<std::pair<PCGObjectAddress, std::optional<int>>>;
    EXPECT_EQ(owners(prg(17, 5)), (Owners{{cmb(7, 1), 0}}));
    EXPECT_EQ(owners(prg(17, 8)), (Owners{{cmb(7, 2), 2}}));
}

// The uses of a place come in the order of what makes them: the set-list slots, then the records in
// catalog order (combis before programs), each combi's timbres in turn, however the records' uses of
// other places come between them.
TEST_F(TargetUsageIndexTest, UsesOfAPlaceKeepTheOrderOfTheRecordsThatMakeThem) {
    test::PCGFixture played = usageBase();
    test::setCombiTimbres(played, 7, 3, {{0, 1, 18, 4}, {1, 1, 17, 5}, {2, 2, 18, 4}});
    test::setCombiTimbres(played, 7, 4, {{0, 1, 18, 5}, {1, 2, 18, 4}, {3, 1, 18, 4}, {4, 1, 18, 5}});
    records::setDrumTrackProgram(played.programRecord(17, 2), 18, 4);
    records::setDrumTrackProgram(played.programRecord(18, 6), 18, 4);
    played.programRecord(18, 6)[records::kDrumTrackSwitchOffset] |= 0x10;
    KronosProject project = test::wholeSetProject(baseID, usageSlots(baseID));
    DraftSlot slot = Projects::sourceSlot(baseID, "Kit", 0, 3, Projects::playing(prg(18, 4)));
    slot.targetPosition = 7;
    project.draftSetlists.front().slots.push_back(slot);
    const test::StoredWholeSet stored(project, played);
    const TargetUsageIndex index(stored.stored.project, false);

    using Use = std::tuple<PCGObjectAddress, std::optional<int>, std::string>;
    const auto uses = [&](const PCGObjectAddress& program) {
        std::vector<Use> found;
        for (const TargetUsageReference& reference : index.allReferences(at(program))) {
            found.emplace_back(reference.owner, reference.timbre, reference.reason);
        }
        return found;
    };
    const auto timbre = [](int number) { return fmt::format("Timbre {} · interner Program-Verweis", number); };
    EXPECT_EQ(uses(prg(18, 4)), (std::vector<Use>{
                                    {prg(18, 4), std::nullopt, "Setlist Live · Slot 7"},
                                    {cmb(7, 3), 0, timbre(1)},
                                    {cmb(7, 3), 2, timbre(3)},
                                    {cmb(7, 4), 1, timbre(2)},
                                    {cmb(7, 4), 3, timbre(4)},
                                    {prg(17, 2), std::nullopt, "Drum-Track-Zuordnung · Schalter aus"},
                                    {prg(18, 3), std::nullopt, "Drum-Track-Zuordnung"},
                                    {prg(18, 6), std::nullopt, "Drum-Track-Zuordnung"},
                                }));
    EXPECT_EQ(uses(prg(18, 5)), (std::vector<Use>{{cmb(7, 4), 0, timbre(1)}, {cmb(7, 4), 4, timbre(5)}}));
    EXPECT_EQ(uses(prg(17, 5)), (std::vector<Use>{{cmb(7, 1), 0, timbre(1)},
                                                  {cmb(7, 2), 2, timbre(3)},
                                                  {cmb(7, 3), 1, timbre(2)}}));
}

TEST_F(TargetUsageIndexTest, ResultsNameWhatForbidsARelease) {
    const TargetUsageIndex index(project(), true);
    struct Case {
        TargetUsageAddress address;
        std::optional<std::string> problem;
        std::size_t blockers;
        bool automatic;
    };
    const std::vector<Case> cases{
        {at(prg(1, 5)), "Nur USER-Plätze können freigegeben werden.", 0, false},
        {at(kitAt(0, 3)), "Nur USER-Plätze können freigegeben werden.", 0, false},
        {at(prg(19, 0)), "Platz nicht im Zielbestand vorhanden.", 0, false},
        {at(kitAt(3, 0)), "Platz nicht im Zielbestand vorhanden.", 0, false},
        {at(prg(17, 0)), std::nullopt, 2, false}, // Init, but a kept combi and a slot play it
        {at(cmb(7, 0)), std::nullopt, 1, true},   // Init, but with an own stored edit
        {at(prg(17, 5)), std::nullopt, 2, false},
        {at(prg(17, 8)), std::nullopt, 0, false},
    };
    for (const Case& expected : cases) {
        const TargetUsageResult result = index.result(expected.address, {expected.address});
        EXPECT_EQ(result.problem, expected.problem) << expected.address.label();
        EXPECT_EQ(result.blocking.size(), expected.blockers) << expected.address.label();
        EXPECT_EQ(result.automaticException, expected.automatic) << expected.address.label();
        EXPECT_EQ(result.blocked(), expected.problem || expected.blockers > 0) << expected.address.label();
        EXPECT_TRUE(result.released) << expected.address.label();
    }
    EXPECT_EQ(index.result(at(prg(19, 0)), {}).name, "Ohne Namen");
    EXPECT_EQ(index.result(at(prg(17, 0)), {}).references.size(), 2u) << "its slot and combi 7:1's timbre";
    EXPECT_FALSE(index.result(at(prg(17, 8)), {}).released);
}

TEST_F(TargetUsageIndexTest, ResolveKeepsUsesOnlyWhileTheirOwnersStayReleased) {
    const TargetUsageIndex index(project(), true);
    using Set = TargetUsageSet;
    // A program that only combi timbres play goes with those combis, never alone.
    EXPECT_EQ(index.resolve({at(prg(17, 5))}), Set{});
    EXPECT_EQ(index.resolve({at(prg(17, 5)), at(cmb(7, 1))}), Set{at(cmb(7, 1))});
    const Set together{at(prg(17, 5)), at(cmb(7, 1)), at(cmb(7, 2))};
    EXPECT_EQ(index.resolve(together), together);
    EXPECT_FALSE(index.result(at(prg(17, 5)), together).blocked());
    // 18:4 follows 18:3's drum track, 18:3 follows combi 7:1's timbre: once the combi is missing both go,
    // one pass after the other.
    EXPECT_EQ(index.resolve({at(prg(18, 4)), at(prg(18, 3))}), Set{});
    const Set chain{at(prg(18, 4)), at(prg(18, 3)), at(cmb(7, 1))};
    EXPECT_EQ(index.resolve(chain), chain);
    // A drum track used by a program played in a set list stays.
    EXPECT_EQ(index.resolve({at(prg(18, 2)), at(prg(18, 1))}), Set{});
    // The Init program 17:0 goes with what plays it, as every used place does.
    EXPECT_EQ(index.resolve({at(prg(17, 0)), at(prg(1, 0)), at(cmb(7, 0))}), Set{});
}

TEST_F(TargetUsageIndexTest, AToneAdjustThatSwitchesSamplesBlocksEveryWaveSequenceAndDrumKitNotFree) {
    test::PCGFixture dynamicBase = usageBase();
    records::setProgramToneAdjust(dynamicBase.programRecord(18, 12), 0, records::assignment(40));
    const TargetUsageIndex index(set->withBase(dynamicBase), true);
    ASSERT_EQ(index.dynamic.size(), 1u);
    EXPECT_EQ(index.dynamic.front().reason,
              "Tone Adjust · dynamische Ressourcen-Ziele noch nicht vollständig bestimmt");
    EXPECT_EQ(index.dynamic.front().owner, prg(18, 12));
    EXPECT_EQ(index.allReferences(at(sequenceAt(1, 6))).size(), 1u);
    EXPECT_EQ(index.allReferences(at(kitAt(2, 4))).size(), 2u);
    EXPECT_TRUE(index.allReferences(at(kitAt(1, 0))).empty()) << "an Init drum kit is free";
    EXPECT_TRUE(index.allReferences(at(prg(17, 8))).empty());

    using Set = TargetUsageSet;
    EXPECT_EQ(index.resolve({at(sequenceAt(1, 6)), at(kitAt(2, 5)), at(kitAt(1, 0))}), Set{at(kitAt(1, 0))});
    const Set withOwner{at(sequenceAt(1, 6)), at(kitAt(2, 5)), at(prg(18, 12))};
    EXPECT_EQ(index.resolve(withOwner), withOwner);

    // Without the secondary pass nothing is dynamic.
    EXPECT_TRUE(TargetUsageIndex(set->withBase(dynamicBase, "Again.PCG"), false).dynamic.empty());
}

// Taking results out of a spent index must give what reading them in place gives: the same uses with the
// same ids, dynamic ones added where they apply, and a repeated slot judged alike.
TEST_F(TargetUsageIndexTest, ResultsTakenFromTheIndexEqualTheResultsReadInPlace) {
    test::PCGFixture dynamicBase = usageBase();
    records::setProgramToneAdjust(dynamicBase.programRecord(18, 12), 0, records::assignment(40));
    TargetUsageIndex index(set->withBase(dynamicBase), true);
    const std::vector<TargetUsageAddress> addresses{
        at(prg(17, 5)), at(kitAt(2, 4)), at(kitAt(1, 0)), at(prg(19, 0)),
        at(cmb(7, 0)),  at(prg(18, 2)),  at(prg(17, 5)),  at(sequenceAt(1, 6)),
    };
    const TargetUsageSet proposed{at(prg(17, 5)), at(cmb(7, 1)), at(kitAt(2, 4)), at(prg(18, 12))};
    std::vector<TargetUsageResult> expected;
    for (const TargetUsageAddress& address : addresses) {
        expected.push_back(index.result(address, proposed));
    }
    ASSERT_EQ(expected[0].references.size(), 2u);
    ASSERT_EQ(expected[0].blocking.size(), 1u) << "combi 7:1 is proposed, combi 7:2 is not";
    ASSERT_EQ(expected[1].references.size(), 2u) << "its oscillator use and the dynamic one";

    const std::vector<TargetUsageResult> taken = std::move(index).takeResults(addresses, proposed);
    EXPECT_EQ(taken, expected);
    // A blocker is the result's own use, also in the copy a repeated address gets.
    for (const std::size_t at : {std::size_t{0}, std::size_t{6}}) {
        const TargetUsageReference& blocker = taken[at].blocker(0);
        EXPECT_EQ(blocker.owner, cmb(7, 2));
        EXPECT_TRUE(&blocker >= taken[at].references.data() &&
                    &blocker < taken[at].references.data() + taken[at].references.size())
            << at;
    }
}

TEST(TargetUsageIndexBase, AProjectWithoutItsWholeSetBaseFailsBeforeReadingAnything) {
    const UUID base = UUID::random();
    KronosProject project = test::wholeSetProject(base, {});
    project.sources.front().pcgLocationHint = "/nowhere/Base.PCG";
    project.fullSetBaseSourceID.reset();
    test::expectErrorCase<WholeSetExportError>([&] { TargetUsageIndex(project, true); },
                                               WholeSetExportError::Case::missingBase);
    project.fullSetBaseSourceID = UUID::random();
    test::expectErrorCase<WholeSetExportError>([&] { TargetUsageIndex(project, false); },
                                               WholeSetExportError::Case::missingBase);
    project.fullSetBaseSourceID = base;
    project.sources.front().pcgLocationHint.reset();
    test::expectErrorCase<WholeSetExportError>([&] { TargetUsageIndex(project, false); },
                                               WholeSetExportError::Case::missingBase);
}

} // namespace
} // namespace tessaro
