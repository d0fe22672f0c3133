/*
 * Exercises the release of base places for overwriting: WholeSetMergeSettings judges and stores
 * the places a user gives up, and TargetInitSlots registers the free Init places in the same
 * export settings. The fixture stores a project and writes its base PCG at the archive path the
 * project names. Tests copy that project, change one thing and either validate in memory or save
 * to the document. Saving compares the document with the project the caller expects, so several
 * tests first read the project back from disk.
 */
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/TargetPlanError.h"
#include "Project/ProjectRepository.h"
#include "Samples/SampleReadError.h"
#include "Target/TargetInitSlots.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/WholeSetProjectFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace records = test::PCGRecordFixture;
using test::cmb;
using test::prg;

// Tail expected in the description of a protectedAddress refusal. It follows the text of the
// place, which lets releaseOutcome check the full sentence and still return the place alone.
constexpr std::string_view kStillInUse =
    " wird im bestehenden Zielbestand noch verwendet oder bearbeitet und kann nicht überschrieben werden.";

using test::kitAt;
using test::sequenceAt;

test::PCGFixture releaseBase() {
    return test::wholeSetReleaseBase();
}

// A whole-set project whose base is archived at "Sources/<id>/files/Base.PCG". Its set list "Live" holds
// two base slots, one playing combi 7:3 and a song whose bank and index bits name combi 7:4, and a slot
// of another source playing program 17:9.
KronosProject releaseProject(const UUID& baseID) {
    namespace Projects = test::ProjectFixture;
    SourceVersion base;
    base.id = baseID;
    base.metadataFingerprint = std::string(64, 'a');
    base.archiveRelativePath = "Sources/" + baseID.toString() + "/files/Base.PCG";
    const SourceVersion other = Projects::pcgSource("/Sets/Other.PCG");
    KronosProject project;
    // The base has to stay first: the fixture and the tests reach it as sources.front().
    project.sources = {base, other};
    project.fullSetBaseSourceID = baseID;
    DraftSetlist live;
    live.id = UUID::random();
    live.name = "Live";
    live.slots = {Projects::sourceSlot(baseID, "Layer", 0, 0, Projects::playing(cmb(7, 3))),
                  Projects::sourceSlot(baseID, "Song", 0, 1, {.kind = 2, .bankID = 7, .index = 4}),
                  Projects::sourceSlot(other.id, "Guest", 0, 0, Projects::playing(prg(17, 9)))};
    project.draftSetlists = {live};
    return project;
}

// Holds a stored project and its base file, built anew for each test, so a test may overwrite the
// document without affecting the next.
class WholeSetReleasesTest : public testing::Test {
protected:
    // Puts the base where the stored project's archive path already points. The path is relative
    // to the project folder, so the project has to be stored before the file can be placed.
    WholeSetReleasesTest() {
        basePCG = stored.folder.path() / *stored.project.sources.front().archiveRelativePath;
        fs::create_directories(basePCG.parent_path());
        releaseBase().write(basePCG.parent_path(), "Base.PCG");
    }

    // The base written anew beside the stored one with `change` applied, and a copy of the project that
    // reads it.
    KronosProject onChangedBase(const std::function<void(test::PCGFixture&)>& change) const {
        test::PCGFixture fixture = releaseBase();
        change(fixture);
        KronosProject changed = stored.project;
        // The location hint is the one field that changes. Fingerprint and archive path still name
        // the stored base, whose file stays as it is, and the document on disk is not rewritten,
        // so such a project suits validate but not a comparison with the stored one.
        changed.sources.front().pcgLocationHint = fixture.write(stored.folder.path(), "Changed.PCG").string();
        return changed;
    }

    // Declared before stored, whose initializer passes it to releaseProject. Members are built in
    // declaration order, so swapping the two would read an id that does not exist yet.
    UUID baseID = UUID::random();
    test::StoredProject stored{releaseProject(baseID)};
    fs::path basePCG;
};

// "accepted", "invalid" for the allow-list refusal, or the place a protectedAddress refusal names.
std::string releaseOutcome(const std::function<void()>& operation) {
    // Two error types are turned into text. Another one, such as SampleReadError, passes through,
    // which is why the tests check that type with expectErrorCase instead.
    try {
        operation();
        return "accepted";
    } catch (const WholeSetMergeError& error) {
        // The checks in the handlers are EXPECT because a fatal ASSERT can only stand in a
        // function returning void.
        EXPECT_EQ(error.errorCase(), WholeSetMergeError::Case::protectedAddress);
        EXPECT_EQ(error.description(), error.text() + std::string(kStillInUse));
        return error.text();
    } catch (const TargetPlanError& error) {
        EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidAvailableAddress);
        EXPECT_EQ(error.description(), "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.");
        return "invalid";
    }
}

// Each row names places to release, a change to the project and the outcome. Uses count only if
// they come from what stays in the base: program 17:5 is refused while combi 7:1 plays it, but
// accepted once that combi is released as well or already removed.
TEST_F(WholeSetReleasesTest, ReleasesOnlyPlacesTheRemainingBaseNeitherUsesNorEdits) {
    // Both lists reach validate exactly as written, since the rows also test repeated addresses
    // and the order in which places are judged.
    struct Row {
        std::string name;
        std::vector<PCGObjectAddress> released;
        std::vector<PCGSecondaryAddress> secondary;
        std::function<void(KronosProject&)> change;
        std::string expected;
    };
    const auto unchanged = [](KronosProject&) {};
    const auto editCombi = [&](KronosProject& p) {
        CombiTimbreEdit edit;
        edit.sourceID = baseID;
        edit.bank = 7;
        edit.index = 12;
        p.combiEdits = {edit};
    };
    // The use moves with the program: after 17:5 goes to 18:20, releasing 18:20 is refused as
    // program 18/20, and 17:5, refused in the unchanged project, is accepted.
    const auto relocate = [](KronosProject& p) { p.libraryRelocations = {{prg(17, 5), prg(18, 20)}}; };
    // The same for a wave sequence moved within its bank, from 1:5 to 1:7. The refusal then names
    // number 157 instead of 155, and 1:5 becomes free to release.
    const auto relocateSequence = [&](KronosProject& p) {
        SecondaryLibraryState library{baseID};
        library.relocations = {{sequenceAt(1, 5), sequenceAt(1, 7)}};
        p.secondaryLibrary = library;
    };
    // An edited sound is reported by this longer text, not by the short form "combi 7/12" that a
    // place in use gets.
    const std::string editedCombi =
        "Bearbeiteter Klang PCGObjectAddress(kind: TessaroCore.PCGObjectKind.combi, bankID: 7, index: 12)";
    // Refusals name secondary places by one number running across the banks. Wave sequence 1:5 is
    // 155, so bank 1 starts at 150, and drum kit 2:0 is 56, which fits 40 places in INT and 16 in
    // bank 1. Programs and combis are named by the first used place in address order, combis ahead
    // of programs, whereas secondary places follow the order of the list.
    const std::vector<Row> rows = {
        {"nothing", {}, {}, unchanged, "accepted"},
        // An Init name frees no place a kept real sound plays: the combi would lose its program.
        {"an Init program a kept real combi plays", {prg(17, 0)}, {}, unchanged, "program 17/0"},
        {"a program a kept combi plays", {prg(17, 5)}, {}, unchanged, "program 17/5"},
        {"a program played with status BTH", {prg(18, 3)}, {}, unchanged, "program 18/3"},
        {"programs of timbres Off and EXT", {prg(17, 6), prg(17, 7)}, {}, unchanged, "accepted"},
        {"the drum-track program of a kept program, its track off",
         {prg(18, 2)},
         {},
         unchanged,
         "program 18/2"},
        {"a combi a base slot plays", {cmb(7, 3)}, {}, unchanged, "combi 7/3"},
        {"a combi only a song slot's bits name", {cmb(7, 4)}, {}, unchanged, "accepted"},
        {"a program only another source's slot plays", {prg(17, 9)}, {}, unchanged, "accepted"},
        {"the first used place in address order",
         {prg(18, 3), prg(17, 5), cmb(7, 3)},
         {},
         unchanged,
         "combi 7/3"},
        {"a program released with the combi playing it", {prg(17, 5), cmb(7, 1)}, {}, unchanged, "accepted"},
        {"a program of a removed combi",
         {prg(17, 5)},
         {},
         [](KronosProject& p) { p.removedCombis = {cmb(7, 1)}; },
         "accepted"},
        {"an edited combi", {cmb(7, 12)}, {}, editCombi, editedCombi},
        {"an edited sound before a used place", {prg(17, 5), cmb(7, 12)}, {}, editCombi, editedCombi},
        {"an edited Init program",
         {prg(17, 0)},
         {},
         [&](KronosProject& p) {
             // Program 17:0 is also played by a kept combi, as the first refused row shows. With
             // an edit on it the edit is what gets reported, so edits are judged ahead of uses.
             SoundControlEdit edit;
             edit.sourceID = baseID;
             edit.address = prg(17, 0);
             p.soundEdits = {edit};
         },
         "Bearbeiteter Klang PCGObjectAddress(kind: TessaroCore.PCGObjectKind.program, bankID: 17, index: "
         "0)"},
        {"a relocated program at its new place", {prg(18, 20)}, {}, relocate, "program 18/20"},
        {"the place a relocated program left", {prg(17, 5)}, {}, relocate, "accepted"},
        {"a library entry's target",
         {prg(17, 5)},
         {},
         [](KronosProject& p) {
             // In the unchanged project 17:5 is refused as program 17/5. An entry that targets the
             // place makes the same release acceptable, whatever source the entry comes from; the
             // random id here matches neither source.
             LibraryEntry entry;
             entry.slot.sourceID = UUID::random();
             entry.target = prg(17, 5);
             p.libraryEntries = {entry};
         },
         "accepted"},
        {"a program listed twice", {prg(17, 9), prg(17, 9)}, {}, unchanged, "invalid"},
        {"program bank 16", {prg(16, 0)}, {}, unchanged, "invalid"},
        {"program bank 31", {prg(31, 0)}, {}, unchanged, "invalid"},
        {"combi bank 6", {cmb(6, 0)}, {}, unchanged, "invalid"},
        {"combi bank 14", {cmb(14, 0)}, {}, unchanged, "invalid"},
        {"index 128", {prg(17, 128)}, {}, unchanged, "invalid"},
        {"a program the base does not hold", {prg(19, 0)}, {}, unchanged, "invalid"},
        {"no whole-set base", {}, {}, [](KronosProject& p) { p.fullSetBaseSourceID.reset(); }, "invalid"},
        {"a base without PCG location",
         {},
         {},
         [](KronosProject& p) { p.sources.front().pcgLocationHint.reset(); },
         "invalid"},
        {"a wave sequence a kept program plays", {}, {sequenceAt(1, 5)}, unchanged, "waveSequence 155"},
        {"a drum kit a kept program plays", {}, {kitAt(2, 0)}, unchanged, "drumKit 56"},
        {"the first used one in list order",
         {},
         {sequenceAt(1, 6), kitAt(2, 0), sequenceAt(1, 5)},
         unchanged,
         "drumKit 56"},
        {"Init and unused places",
         {},
         {sequenceAt(1, 0), kitAt(1, 0), sequenceAt(1, 6), kitAt(2, 1)},
         unchanged,
         "accepted"},
        {"a wave sequence with the program playing it",
         {prg(18, 10)},
         {sequenceAt(1, 5)},
         unchanged,
         "accepted"},
        {"a wave sequence in the preset bank", {}, {sequenceAt(0, 3)}, unchanged, "invalid"},
        {"a wave sequence beyond its bank", {}, {sequenceAt(1, 32)}, unchanged, "invalid"},
        {"a wave sequence at the place the library moved it to",
         {},
         {sequenceAt(1, 7)},
         relocateSequence,
         "waveSequence 157"},
        {"the place it left", {}, {sequenceAt(1, 5)}, relocateSequence, "accepted"},
    };
    // The base as a caller that has read it already hands it over: judged alike.
    const PCGInspectionSnapshot base(*stored.project.sources.front().pcgLocationHint,
                                     PCGInspectionSnapshot::SlotSummaries::omit);
    // Both forms of validate must agree on each row: the one that reads the base through the
    // project and the one handed a base already read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one row's edits, relocations or cleared fields out of
        // the next.
        KronosProject project = stored.project;
        row.change(project);
        EXPECT_EQ(
            releaseOutcome([&] { WholeSetMergeSettings::validate(row.released, row.secondary, project); }),
            row.expected);
        // The base handed over does not replace the checks on the project: rows that clear
        // fullSetBaseSourceID or the location hint still expect "invalid" here.
        EXPECT_EQ(releaseOutcome(
                      [&] { WholeSetMergeSettings::validate(row.released, row.secondary, project, base); }),
                  row.expected);
    }
    // A drum kit of a bank the base lacks.
    test::expectErrorCase<SampleReadError>(
        [&] { WholeSetMergeSettings::validate({}, {kitAt(3, 0)}, stored.project); },
        SampleReadError::Case::invalidReference);
}

// The unreadable program serves as a probe. If validation passes, it never needed the zones; if it
// fails with unsupportedLayout, it tried to read them.
TEST_F(WholeSetReleasesTest, ReadsZonesOnlyForWaveSequencesAndDrumKitsThatAreNotFree) {
    // Program 18:12 in oscillator mode 3, whose zones cannot be read.
    const KronosProject unreadable =
        onChangedBase([](test::PCGFixture& f) { records::setOscillatorMode(f.programRecord(18, 12), 3); });
    // Both places hold Init content and count as free by that alone, so the broken program is not
    // reached.
    EXPECT_NO_THROW(WholeSetMergeSettings::validate({}, {sequenceAt(1, 0), kitAt(1, 0)}, unreadable));
    // Wave sequence 1:6 is unused but not an Init place. On the ordinary base it is accepted, yet
    // proving that nothing plays it takes the zones of the kept programs, and here that read
    // fails.
    test::expectErrorCase<SampleReadError>(
        [&] { WholeSetMergeSettings::validate({}, {sequenceAt(1, 6)}, unreadable); },
        SampleReadError::Case::unsupportedLayout);

    // Program 18:12 whose Tone Adjust may switch its samples reaches places no zone names.
    const KronosProject dynamic = onChangedBase([](test::PCGFixture& f) {
        records::setProgramToneAdjust(f.programRecord(18, 12), 0, records::assignment(40));
    });
    // No zone names 1:6, but what the program may switch to cannot be listed, so the refusal
    // speaks of dynamically reachable places in general rather than of one number.
    EXPECT_EQ(releaseOutcome([&] { WholeSetMergeSettings::validate({}, {sequenceAt(1, 6)}, dynamic); }),
              "Dynamisch erreichbare WaveSequence-/Drumkit-Plätze");
    // An Init place stays releasable even with such a program in the base.
    EXPECT_EQ(releaseOutcome([&] { WholeSetMergeSettings::validate({}, {kitAt(1, 0)}, dynamic); }),
              "accepted");
    // Releasing program 18:12 along with the sequence removes the one sound whose reach is
    // unknown, and the remaining programs can be judged by their zones again.
    EXPECT_EQ(
        releaseOutcome([&] { WholeSetMergeSettings::validate({prg(18, 12)}, {sequenceAt(1, 6)}, dynamic); }),
        "accepted");
}

TEST_F(WholeSetReleasesTest, SavesTheReleaseAsTheBaseExportSettings) {
    // Earlier settings of the base with other controls; the save replaces them as a whole.
    KronosProject earlier = stored.project;
    // Start set list 3 and a GE target are values the save does not set itself, so finding them
    // afterwards would mean that old settings had been merged instead of replaced.
    ProjectExportSettings previous;
    previous.baseSource = earlier.sources.front();
    previous.basePCGRelativePath = *previous.baseSource.archiveRelativePath;
    previous.startSetlist = 3;
    previous.geTargets = {2048};
    earlier.exportSettings = previous;
    ProjectRepository::writeSnapshot(earlier, stored.document);
    // Read back from disk because save is given this project as the expected one and refuses with
    // stalePlan when it differs from the document.
    earlier = stored.reload();

    const std::vector<PCGSecondaryAddress> secondary = {sequenceAt(1, 6), kitAt(1, 0), sequenceAt(1, 0)};
    WholeSetMergeSettings::save({prg(18, 4), cmb(7, 5), prg(17, 9)}, secondary, stored.document, earlier);

    const KronosProject saved = stored.reload();
    ASSERT_TRUE(saved.exportSettings);
    const ProjectExportSettings& settings = *saved.exportSettings;
    EXPECT_EQ(settings.baseSource.id, baseID);
    EXPECT_EQ(settings.basePCGRelativePath, *earlier.sources.front().archiveRelativePath);
    // Sorted on saving: the call passed 18:4, combi 7:5, 17:9, and the combi comes first, followed
    // by the programs by bank.
    EXPECT_EQ(settings.availableAddresses,
              (std::vector<PCGObjectAddress>{cmb(7, 5), prg(17, 9), prg(18, 4)}));
    // Secondary places keep the caller's order instead. That order also decides which used place a
    // refusal names first.
    EXPECT_EQ(settings.secondaryAddresses, secondary);
    EXPECT_EQ(settings.startSetlist, 0);
    EXPECT_TRUE(settings.drumPatternTargets.empty());
    EXPECT_TRUE(settings.geTargets.empty());
    EXPECT_TRUE(settings.preserveBaseSetlistSettings);
    EXPECT_EQ(WholeSetMergeSettings::released(saved), settings.availableAddresses);
    EXPECT_EQ(saved.draftSetlists, earlier.draftSetlists);
}

TEST_F(WholeSetReleasesTest, SaveChangesNothingWhenItRefuses) {
    // Program 17:5 is both listed twice and in use. The duplicate is reported, so the list itself
    // is checked before the uses; the next call lists it once and gets as far as protectedAddress.
    stored.expectRefused<TargetPlanError>(
        [&] {
            WholeSetMergeSettings::save({prg(17, 5), prg(17, 5)}, {}, stored.document);
        },
        TargetPlanError::Case::invalidAvailableAddress);
    stored.expectRefused<WholeSetMergeError>(
        [&] { WholeSetMergeSettings::save({prg(17, 5)}, {}, stored.document); },
        WholeSetMergeError::Case::protectedAddress);

    // The project the user saw is not the stored one; without an expected project nothing is compared.
    KronosProject seen = stored.project;
    // The name differs in memory only. Program 17:9 may be released, so the mismatch with the
    // document is the sole ground for refusal, and the same release goes through once no expected
    // project is passed.
    seen.draftSetlists.front().name = "Gesehen";
    stored.expectRefused<WholeSetMergeError>(
        [&] { WholeSetMergeSettings::save({prg(17, 9)}, {}, stored.document, seen); },
        WholeSetMergeError::Case::stalePlan);
    EXPECT_NO_THROW(WholeSetMergeSettings::save({prg(17, 9)}, {}, stored.document));

    // Nothing is released here, which leaves the absent base as the reason. Save reports it as
    // missingBase, while validate answers the same state with invalidAvailableAddress.
    KronosProject withoutBase = stored.project;
    withoutBase.fullSetBaseSourceID.reset();
    const test::StoredProject plain(withoutBase);
    plain.expectRefused<WholeSetExportError>([&] { WholeSetMergeSettings::save({}, {}, plain.document); },
                                             WholeSetExportError::Case::missingBase);
}

// Appends a blank to the document while a save runs, between its two reads of it.
void touchDocument(const fs::path& projectURL) {
    std::ofstream(projectURL, std::ios::binary | std::ios::app) << ' ';
}

TEST_F(WholeSetReleasesTest, SaveRefusesADocumentTouchedWhileItValidated) {
    const Bytes before = stored.bytes();
    // The observer is installed for the whole process and runs inside save, after validation and
    // before the document is read a second time.
    WholeSetMergeSettings::replaceValidatedObserver(&touchDocument);
    // The error case is returned, not asserted on the spot, so that the observer is taken out
    // again before an expectation is evaluated and cannot touch the documents of later tests.
    const auto refusal = test::caughtErrorCase<WholeSetMergeError>(
        [&] { WholeSetMergeSettings::save({prg(17, 9)}, {}, stored.document, stored.project); });
    WholeSetMergeSettings::replaceValidatedObserver(nullptr);
    EXPECT_EQ(refusal, WholeSetMergeError::Case::stalePlan);
    // The appended blank has to be the sole difference: the refused save must not write over a
    // document somebody else has just changed.
    Bytes touched = before;
    touched.push_back(' ');
    EXPECT_EQ(stored.bytes(), touched);
}

TEST_F(WholeSetReleasesTest, RegistersTheBaseInitPlacesOnce) {
    // A write puts a new file in place of the document and so changes its inode. An equal inode
    // therefore shows that nothing was written, which comparing contents could not tell.
    const std::uint64_t inode = stored.inode();
    const KronosProject registered = TargetInitSlots::registerSlots(stored.document);
    EXPECT_NE(stored.inode(), inode);
    EXPECT_EQ(registered, stored.reload());
    ASSERT_TRUE(registered.exportSettings);
    // The Init program 17:0 is played by a kept combi: no free place to register.
    EXPECT_EQ(registered.exportSettings->availableAddresses, (std::vector<PCGObjectAddress>{cmb(7, 0)}));
    EXPECT_EQ(registered.exportSettings->secondaryAddresses,
              (std::vector<PCGSecondaryAddress>{kitAt(1, 0), sequenceAt(1, 0)}));

    // The second registration finds the places already listed, returns the same project and leaves
    // the file alone.
    const std::uint64_t written = stored.inode();
    EXPECT_EQ(TargetInitSlots::registerSlots(stored.document), registered);
    EXPECT_EQ(stored.inode(), written);

    // Registered in memory against the base already read, the project ends as the stored registration
    // left it; a base without its archive is refused and leaves the project as it was.
    const PCGInspectionSnapshot base(*stored.project.sources.front().pcgLocationHint,
                                     PCGInspectionSnapshot::SlotSummaries::omit);
    // This form changes the project it is given and has no document to write to. The result must
    // equal the stored registration in every field, not just in the addresses.
    KronosProject inMemory = stored.project;
    TargetInitSlots::registerSlots(inMemory, base);
    EXPECT_EQ(inMemory, registered);
    KronosProject unarchived = stored.project;
    unarchived.sources.front().archiveRelativePath.reset();
    test::expectErrorCase<WholeSetExportError>([&] { TargetInitSlots::registerSlots(unarchived, base); },
                                               WholeSetExportError::Case::missingBase);
    EXPECT_FALSE(unarchived.exportSettings);

    // Without a whole-set base there is nothing to register and nothing is written.
    KronosProject withoutBase = stored.project;
    withoutBase.fullSetBaseSourceID.reset();
    const test::StoredProject plain(withoutBase);
    const std::uint64_t plainInode = plain.inode();
    EXPECT_EQ(TargetInitSlots::registerSlots(plain.document), plain.project);
    EXPECT_EQ(plain.inode(), plainInode);
}

} // namespace
} // namespace tessaro
