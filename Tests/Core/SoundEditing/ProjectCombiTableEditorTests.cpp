/*
 * Drives ProjectCombiTableEditor, which turns changes from a table of sixteen timbres into stored
 * edits. A save takes maps of statuses, mutes and solos keyed by timbre, and at most one output
 * change. The results land in the timbre edits, except that an output behind an insert effect goes
 * to the combi's sound edit. effectiveRecord goes the other way and lays the stored edits over the
 * original bytes. Each test builds a project document, saves through the fixture's helper and
 * reloads the document to compare.
 */
#include "Document/CombiEditError.h"
#include "Document/ProjectError.h"
#include "PCG/SoundEditError.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::bytesOf;
using test::cmb;
using test::PCGFixture;
using test::prg;
namespace Record = test::PCGRecordFixture;

using Statuses = std::map<std::int64_t, std::int64_t>;
using Switches = std::map<std::int64_t, bool>;

// A source whose combi 7/0 plays program 17/5 on timbres 0–4 (timbre 1 straight to the main outputs at
// pan 127, timbre 2 through IFX 2 into IFX 7, whose output is panned hard left) and the drum program 17/6
// on timbre 5, which follows the drum kit's outputs; timbre 6 has the drum-kit switch on a program the
// source lacks.
class CombiTable : public ::testing::Test {
protected:
    // All records are set up before the file is written at the end, since the source is opened
    // from that file.
    CombiTable() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addCombiBank(7);
        // Mode 2 is what makes 17/6 the drum program that timbre 5 plays.
        Record::setOscillatorMode(fixture.programRecord(17, 6), 2);
        const auto combi = fixture.combiRecord(7, 0);
        test::SoundRecordFixture::setCommonSettings(combi, {});
        // Gives all sixteen timbres a defined state first, so that those not set up below hold the
        // fixture's defaults.
        for (int timbre = 0; timbre < 16; ++timbre) {
            Record::setTimbre(combi, timbre, {});
        }
        for (int timbre = 0; timbre < 5; ++timbre) {
            Record::setTimbre(combi, timbre, {.programIndex = 5, .programBankID = 17, .status = 1});
        }
        // Program and status are repeated because fields left out of the initializer would fall
        // back to their defaults.
        Record::setTimbre(combi, 1, {.programIndex = 5, .programBankID = 17, .status = 1, .pan = 127});
        // Effects are counted in two ways here. The bus and the chain target count from 1,
        // setEffectRouting from 0: bus 2 is IFX 2, set up as effect 1, and its target 7 is IFX 7,
        // set up as effect 6.
        Record::setTimbreBus(combi, 2, 2);
        Record::setEffectRouting(combi, 1, {.chained = true, .chainTarget = 7});
        Record::setEffectRouting(combi, 6, {.outputCode = 0, .pan = 0});
        Record::setTimbre(combi, 5, {.programIndex = 6, .programBankID = 17, .status = 1});
        Record::setTimbreBus(combi, 5, 3, true);
        Record::setTimbre(combi, 6, {.programIndex = 5, .programBankID = 20, .status = 3});
        Record::setTimbreBus(combi, 6, 0, true);
        source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
    }

    KronosProject withSource() const {
        KronosProject project;
        project.sources = {source};
        return project;
    }

    // An edit with the right address and expected block but no change yet. Tests fill in the
    // fields they expect a save to have set.
    CombiTimbreEdit stored(std::int64_t timbre) {
        CombiTimbreEdit edit;
        edit.sourceID = source.id;
        edit.bank = 7;
        edit.timbre = timbre;
        edit.expectedTimbre =
            bytesOf(Record::timbreBlock(fixture.combiRecord(7, 0), static_cast<int>(timbre)));
        return edit;
    }

    // Everything is empty by default and the address is combi 7/0, so a test names just the
    // changes it makes. The map keys are timbre numbers from 0 to 15.
    struct Save {
        Statuses statuses{};
        Switches mutes{};
        Switches solos{};
        std::optional<CombiOutputChange> output{};
        PCGObjectAddress address = cmb(7, 0);
    };

    // Hands over a fresh reload as the project the caller has seen, so the check for a project
    // changed in the meantime passes. A test of that check has to call the editor directly.
    void save(const test::StoredProject& stored, const Save& changes,
              const std::optional<SourceVersion>& donor = std::nullopt) const {
        ProjectCombiTableEditor::save(source.id, changes.address, changes.statuses, changes.mutes,
                                      changes.solos, changes.output, stored.reload(), stored.document, donor,
                                      {});
    }

    test::TemporaryDirectory folder;
    PCGFixture fixture;
    SourceVersion source;
};

TEST_F(CombiTable, AMuteIsStoredAsOneEditAndAnUnmuteRemovesIt) {
    const test::StoredProject project(withSource());
    save(project, {.mutes = {{4, true}}});
    CombiTimbreEdit muted = stored(4);
    muted.muted = true;
    EXPECT_EQ(project.reload().combiEdits, std::vector{muted});

    // The source's timbre is not muted, so the edit would change no byte any more and is removed
    // instead of being kept with muted = false.
    save(project, {.mutes = {{4, false}}});
    EXPECT_TRUE(project.reload().combiEdits.empty());

    save(project, {.statuses = {{4, 1}}}); // the status the source already has
    EXPECT_TRUE(project.reload().combiEdits.empty());

    save(project, {.solos = {{4, false}}}); // a solo is kept even when it changes no byte
    EXPECT_EQ(project.reload().combiEdits.size(), 1U);
}

TEST_F(CombiTable, ChangesOfOneTimbreMergeWithItsStoredEditAndEditsStaySortedAsText) {
    KronosProject project = withSource();
    CombiTimbreEdit volume = stored(3);
    volume.volume = 90;
    // A second edit on a two-digit timbre makes the order visible: by number 3 would stay ahead of
    // 12, as text it moves behind it.
    CombiTimbreEdit twelve = stored(12);
    twelve.transpose = 2;
    project.combiEdits = {volume, twelve};
    const test::StoredProject stored_(project);

    // Status and mute arrive in separate maps for the same timbre. They end up in one edit, next
    // to the volume 90 stored earlier.
    save(stored_, {.statuses = {{3, 0}}, .mutes = {{3, true}}});
    CombiTimbreEdit merged = volume;
    merged.statusCode = 0;
    merged.muted = true;
    EXPECT_EQ(stored_.reload().combiEdits, (std::vector{twelve, merged})) << "\"…/12\" sorts before \"…/3\"";
}

TEST_F(CombiTable, TimbreKeysOutsideTheCombiAndProgramAddressesAreRefused) {
    const test::StoredProject project(withSource());
    // Valid timbres run from 0 to 15, so 16 and -1 lie just outside. Each map and the output
    // change gets its own bad key, which shows that all four are checked.
    const std::vector<Save> refused = {
        {.statuses = {{16, 0}}}, {.mutes = {{-1, true}}},
        {.solos = {{16, true}}}, {.output = CombiOutputChange{16, CombiOutput::one, false}},
        {.address = prg(17, 5)}, // even with nothing to change
    };
    for (const Save& changes : refused) {
        project.expectRefused<CombiEditError>([&] { save(project, changes); },
                                              CombiEditError::Case::invalidEdit);
    }
}

TEST_F(CombiTable, AnOutputBehindAnInsertEffectChangesTheEffectInTheSoundEdit) {
    const test::StoredProject project(withSource());
    // Timbre 2 leaves through IFX 2 and then IFX 7, so the output is set at the end of that chain.
    // The timbre keeps its bus, and no timbre edit appears.
    save(project, {.output = CombiOutputChange{2, CombiOutput::pair12, false}});
    KronosProject saved = project.reload();
    EXPECT_TRUE(saved.combiEdits.empty());
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].address, cmb(7, 0));
    EXPECT_EQ(saved.soundEdits[0].settings.parameterChanges,
              (std::vector<SoundParameterChange>{{"combi:4296", 9}, {"combi:4288", 64}}));

    // The second save replaces the two values in the existing sound edit instead of adding
    // another. Hard left is how the source already routes IFX 7, yet the sound edit stays, with
    // both parameters at 0.
    save(project, {.output = CombiOutputChange{2, CombiOutput::left, false}});
    saved = project.reload();
    ASSERT_EQ(saved.soundEdits.size(), 1U);
    EXPECT_EQ(saved.soundEdits[0].settings.parameterChanges,
              (std::vector<SoundParameterChange>{{"combi:4296", 0}, {"combi:4288", 0}}));
    // Reading the routing from the combined bytes confirms that the stored parameters mean the
    // output that was asked for.
    const Bytes effective = ProjectCombiTableEditor::effectiveRecord(saved, source.id, cmb(7, 0),
                                                                     bytesOf(fixture.combiRecord(7, 0)));
    EXPECT_EQ(CombiOutputRouting::read(effective, 2, false).output, CombiOutput::left);
}

TEST_F(CombiTable, ADirectOutputSetsTheTimbresBusAndPan) {
    struct Case {
        CombiOutput output;
        std::int64_t bus;
        std::int64_t pan;
    };
    // Timbre 1 starts on the main outputs at pan 127. A single output moves it to bus 13 and keeps
    // that pan, while stereo keeps bus 0 and centres the pan at 64.
    for (const Case& c : std::vector<Case>{{CombiOutput::one, 13, 127}, {CombiOutput::stereo, 0, 64}}) {
        const test::StoredProject project(withSource());
        save(project, {.output = CombiOutputChange{1, c.output, false}});
        CombiTimbreEdit expected = stored(1);
        expected.busCode = c.bus;
        expected.pan = c.pan;
        // A direct output also switches off the drum kit's routing, even on a timbre where it was
        // not on.
        expected.useDrumKitBus = false;
        EXPECT_EQ(project.reload().combiEdits, std::vector{expected}) << toString(c.output);

        // Back to the hard-right main output the source has: the edit no longer changes the timbre.
        save(project, {.output = CombiOutputChange{1, CombiOutput::right, false}});
        EXPECT_TRUE(project.reload().combiEdits.empty()) << toString(c.output);
    }
}

TEST_F(CombiTable, ADrumKitsRoutingIsReplacedOnlyWhenConfirmed) {
    const test::StoredProject project(withSource());
    for (const std::int64_t timbre : {5, 6}) { // a drum program; a program the source lacks
        // The last field of the change is the confirmation, false here. Timbre 6 is refused as
        // well: its program is not in the source, so nothing shows that the drum-kit switch is
        // without effect.
        project.expectRefused<CombiEditError>(
            [&] {
                save(project, {.output = CombiOutputChange{timbre, CombiOutput::one, false}});
            },
            CombiEditError::Case::invalidEdit);
    }
    // Once confirmed, the change sets the timbre's own bus 13 and turns the drum-kit switch off.
    save(project, {.output = CombiOutputChange{5, CombiOutput::one, true}});
    const KronosProject saved = project.reload();
    ASSERT_EQ(saved.combiEdits.size(), 1U);
    EXPECT_EQ(saved.combiEdits[0].busCode, 13);
    EXPECT_EQ(saved.combiEdits[0].useDrumKitBus, false);

    // Timbre 2's drum-kit switch means nothing for the piano it plays.
    Bytes withSwitch = bytesOf(fixture.combiRecord(7, 0));
    // The record copy gets the switch while the bus stays 2. The routing is still IFX 2 into IFX
    // 7, given as the zero-based effects 1 and 6.
    Record::setTimbreBus(withSwitch, 2, 2, true);
    EXPECT_EQ(CombiOutputRouting::read(withSwitch, 2, false).effects, (std::vector<int>{1, 6}));
}

TEST_F(CombiTable, AMissingSourceIsTakenFromADonorOfTheSameID) {
    const test::StoredProject project(KronosProject{});
    // The same file under another ID: a donor is matched by its ID, not by its content.
    SourceVersion stranger = source;
    stranger.id = UUID::random();
    project.expectRefused<ProjectError>(
        [&] {
            save(project, {.mutes = {{4, true}}}, stranger);
        },
        ProjectError::Case::missingSource);

    // The matching donor becomes a source of the project in the same save as the edit, and its
    // archive path shows that its files were archived too.
    save(project, {.mutes = {{4, true}}}, source);
    const KronosProject saved = project.reload();
    ASSERT_EQ(saved.sources.size(), 1U);
    EXPECT_EQ(saved.sources[0].id, source.id);
    EXPECT_TRUE(saved.sources[0].archiveRelativePath);
    EXPECT_EQ(saved.combiEdits.size(), 1U);
}

TEST_F(CombiTable, AProjectChangedSinceLoadingIsNotOverwritten) {
    const test::StoredProject project(withSource());
    KronosProject seen = project.reload();
    // The difference has nothing to do with combi 7/0, and the save is refused all the same.
    seen.removedCombis.push_back(cmb(9, 0));
    project.expectRefused<CombiEditError>(
        [&] {
            ProjectCombiTableEditor::save(source.id, cmb(7, 0), {}, {{4, true}}, {}, std::nullopt, seen,
                                          project.document, std::nullopt, {});
        },
        CombiEditError::Case::changedProject);
}

TEST_F(CombiTable, TheEffectiveRecordAppliesTheSoundEditThenTheTimbreEdits) {
    const Bytes original = bytesOf(fixture.combiRecord(7, 0));
    KronosProject project = withSource();
    EXPECT_EQ(ProjectCombiTableEditor::effectiveRecord(project, source.id, cmb(7, 0), original), original);

    // The settings are read from the original, so that the master volume is the one thing this
    // edit changes.
    SoundControlEdit sound{source.id, cmb(7, 0), original, SoundCommonSettings::read(original)};
    sound.settings.masterVolume = 90;
    CombiTimbreEdit timbre = stored(0);
    timbre.volume = 33;
    project.soundEdits = {sound};
    project.combiEdits = {timbre};
    // The expected bytes are built by hand in the same order: the sound settings first, then 33 in
    // byte 5 of timbre 0's block, its volume.
    Bytes expected = sound.settings.applying(original);
    expected[Record::timbreBlockOffset(0) + 5] = 33;
    EXPECT_EQ(ProjectCombiTableEditor::effectiveRecord(project, source.id, cmb(7, 0), original), expected);

    // Two sound edits for one combi leave open which of them applies, so the record is refused
    // rather than built from either.
    project.soundEdits = {sound, sound};
    test::expectErrorCase<SoundEditError>(
        [&] { ProjectCombiTableEditor::effectiveRecord(project, source.id, cmb(7, 0), original); },
        SoundEditError::Case::invalidSettings);
}

} // namespace
} // namespace tessaro
