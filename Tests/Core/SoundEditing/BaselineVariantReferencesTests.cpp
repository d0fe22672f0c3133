/*
 * Checks which programs a combi variant can share with the whole-set base it was derived from. The
 * fixture archives one PCG as base and clones it into a chain of parent and variant, with one
 * set-list slot playing the variant's combi. BaselineVariantReferences::prepare then returns a map
 * from a program in the variant to its address, and each test alters the project and compares the
 * map with the one built by of(). Edits and placements take out single programs, while other
 * changes empty the whole map or make the preparation throw.
 */
#include "Project/ProjectSourceArchive.h"
#include "Samples/FingerprintError.h"
#include "SoundEditing/BaselineVariantReferences.h"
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
using References = std::unordered_map<LibraryObjectID, PCGObjectAddress>;

// An archived whole-set base whose combi 7/0 plays 17/3 on timbre 5, general-MIDI 6/1 on timbre 6, 17/8
// muted on timbre 7 and 17/9 as EXT on timbre 0; a variant of that combi, and a variant of the variant
// that a set list plays.
class BaselineVariants : public ::testing::Test {
protected:
    BaselineVariants() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addCombiBank(7);
        // Programs 17/0 to 17/9 get common settings, which covers every bank 17 program that the
        // timbres and the edits below refer to.
        for (int index = 0; index < 10; ++index) {
            test::SoundRecordFixture::setCommonSettings(fixture.programRecord(17, index), {});
        }
        const auto combi = fixture.combiRecord(7, 0);
        test::SoundRecordFixture::setCommonSettings(combi, {});
        // Timbre 5 is the one that counts. The others each have a reason to be left out: timbre 6
        // its bank 6, timbre 7 the mute, timbre 0 a status of 3 instead of 1.
        Record::setTimbre(combi, 5, {.programIndex = 3, .programBankID = 17, .status = 1});
        Record::setTimbre(combi, 6, {.programIndex = 1, .programBankID = 6, .status = 1});
        Record::setTimbre(combi, 7, {.programIndex = 8, .programBankID = 17, .status = 1, .muted = true});
        Record::setTimbre(combi, 0, {.programIndex = 9, .programBankID = 17, .status = 3});
        const std::filesystem::path document = projectFolder / "project.json";
        base = ProjectSourceArchive::capture(
            test::SourceFolderFixture::opened(fixture.write(sourceFolder.path(), "Base.PCG")), document,
            false, {});
        // Both clones are made from the base itself. The chain exists only through combiVariant,
        // which leads from the variant to the parent and from there to the base.
        parent = ProjectSourceArchive::cloneIdentity(base, UUID::random(), document, {});
        parent.combiVariant = CombiVariantOrigin{base.id, cmb(7, 0)};
        variant = ProjectSourceArchive::cloneIdentity(base, UUID::random(), document, {});
        variant.combiVariant = CombiVariantOrigin{parent.id, cmb(7, 0)};

        project.sources = {base, parent, variant};
        project.fullSetBaseSourceID = base.id;
        // This slot is what makes the variant used. No set list plays the parent, so nothing is
        // expected for it.
        project.draftSetlists = {{UUID::random(),
                                  "Live",
                                  {test::ProjectFixture::sourceSlot(
                                      variant.id, "Pad", 0, 0, test::ProjectFixture::playing(cmb(7, 0)))},
                                  std::nullopt}};
    }

    // Switches timbre 5 of the variant's combi from 17/3 to 17/index. The expected bytes are those
    // of the timbre block in the fixture, the state the edit starts from.
    CombiTimbreEdit timbre5On(int index) {
        CombiTimbreEdit edit;
        edit.sourceID = variant.id;
        edit.bank = 7;
        edit.timbre = 5;
        edit.expectedTimbre = bytesOf(Record::timbreBlock(fixture.combiRecord(7, 0), 5));
        edit.program = prg(17, index);
        return edit;
    }

    // Builds the expected map: the key names the program within the given source, and the value is
    // the same bank and index, so a shared program keeps its address.
    References of(const UUID& source, const std::vector<int>& programs) const {
        References references;
        for (const int index : programs) {
            references.emplace(LibraryObjectID{source, prg(17, index)}, prg(17, index));
        }
        return references;
    }

    test::TemporaryDirectory sourceFolder;
    test::TemporaryDirectory projectFolder;
    PCGFixture fixture;
    SourceVersion base;
    SourceVersion parent;
    SourceVersion variant;
    KronosProject project;
};

TEST_F(BaselineVariants, AUsedVariantOfTheBaseSharesTheProgramsItsCombiPlays) {
    EXPECT_EQ(BaselineVariantReferences::prepare(project), of(variant.id, {3}))
        << "not the muted, EXT or general-MIDI timbres, nothing for the unused parent";

    project.combiEdits = {timbre5On(4)};
    // The edit puts 17/4 on timbre 5, yet 17/3 from the unedited combi stays in the result, so
    // both are expected.
    EXPECT_EQ(BaselineVariantReferences::prepare(project), of(variant.id, {3, 4}));
}

TEST_F(BaselineVariants, ProgramsTheProjectChangesOrPlacesAreNotShared) {
    project.combiEdits = {timbre5On(4)};
    const Bytes program3 = bytesOf(fixture.programRecord(17, 3));
    SoundControlEdit tempo{variant.id, prg(17, 3), program3, SoundCommonSettings::read(program3)};
    // The settings are first read from the record and then altered, so the edit is a real change.
    // It concerns 17/3 of the variant and leaves only 17/4 shared.
    tempo.settings.tempo = 9000;
    project.soundEdits = {tempo};
    EXPECT_EQ(BaselineVariantReferences::prepare(project), of(variant.id, {4}));

    const Bytes program4 = bytesOf(fixture.programRecord(17, 4));
    // This edit belongs to the base, not the variant. It still takes 17/4 out of the variant's
    // map, since the shared program would no longer be the original one.
    project.soundEdits = {{base.id, prg(17, 4), program4, SoundCommonSettings::read(program4)}};
    project.soundEdits[0].settings.masterVolume = 1;
    EXPECT_EQ(BaselineVariantReferences::prepare(project), of(variant.id, {3}));

    // The sound edits are cleared so that the library entry acts alone. It places 17/0 at 17/3,
    // and that occupied address drops out, leaving 17/4.
    project.soundEdits.clear();
    project.libraryEntries = {
        {test::ProjectFixture::sourceSlot(base.id, "Lib", 0, 1, test::ProjectFixture::playing(prg(17, 0))),
         prg(17, 3)}};
    EXPECT_EQ(BaselineVariantReferences::prepare(project), of(variant.id, {4}));
}

TEST_F(BaselineVariants, NothingIsSharedUnlessTheBaseIsUntouched) {
    // Each change is applied to a fresh copy of the project, so each one has to empty the map by
    // itself. For redirects, relocations and the secondary library a default-constructed entry is
    // enough.
    const std::vector<std::function<void(KronosProject&)>> changes = {
        [](KronosProject& p) { p.fullSetBaseSourceID.reset(); },
        [](KronosProject& p) { p.removedPrograms = {prg(20, 0)}; },
        [](KronosProject& p) { p.libraryRedirects.emplace_back(); },
        [](KronosProject& p) { p.libraryRelocations.emplace_back(); },
        [](KronosProject& p) { p.secondaryLibrary.emplace(); },
        [](KronosProject& p) { p.draftSetlists.clear(); }, // the variant is used by no set list
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        KronosProject changed = project;
        changes[i](changed);
        EXPECT_TRUE(BaselineVariantReferences::prepare(changed).empty()) << i;
    }
    KronosProject removedCombi = project;
    // A removed combi is the counterexample: unlike a removed program, it does not stop the
    // sharing.
    removedCombi.removedCombis = {cmb(9, 0)};
    EXPECT_FALSE(BaselineVariantReferences::prepare(removedCombi).empty());
}

TEST_F(BaselineVariants, AChainMustLeadBackToTheBase) {
    // This clone comes from the base but has an id of its own, so it is not the source that
    // fullSetBaseSourceID names.
    const SourceVersion other =
        ProjectSourceArchive::cloneIdentity(base, UUID::random(), projectFolder / "project.json", {});
    project.sources.push_back(other);
    // Index 1 is the parent. The variant still points to it, so the chain breaks one step further
    // up and has to be followed beyond the direct parent.
    project.sources[1].combiVariant->parentSourceID = other.id;
    EXPECT_TRUE(BaselineVariantReferences::prepare(project).empty());
}

TEST_F(BaselineVariants, AChangedBaseFailsThePreparation) {
    PCGFixture changed = fixture;
    // The rename touches 17/0, which the variant's combi does not play. The base must still be
    // refused as a whole, with an error rather than an empty map.
    changed.setProgramName(17, 0, "Other");
    project.sources[0].pcgLocationHint = changed.write(sourceFolder.path(), "Changed.PCG").string();
    test::expectErrorCase<FingerprintError>([&] { BaselineVariantReferences::prepare(project); },
                                            FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
