/*
 * Exercises the checks that stored sound edits pass before and after an export. The base fixture
 * writes a PCG to disk, opens it as a source and builds edits from the fixture's records, which
 * verify() and verifyDonors() then compare with that source. The derived fixture adds a candidate
 * PCG and a placement plan, writes both to an export folder and lets verifyExported() look for the
 * edits there. Most refusals come from spoiling one value of an edit that would otherwise pass.
 * The fixture in memory and the file on disk have to agree when an edit is built.
 */
#include "Document/EXiToneDisable.h"
#include "Document/ProjectError.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "PCG/SoundParameterDefinition.h"
#include "Samples/FingerprintError.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportFolderFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::PCGFixture;
namespace Record = test::PCGRecordFixture;
using SoundEditCase = SoundEditError::Case;

using test::bytesOf;
using test::prg;

// A source with HD-1 programs 17/5 and 17/6, EXi program 19/0 and combi 7/0, whose timbre 3 plays 17/5;
// every record carries readable common settings.
class SoundEditVerification : public ::testing::Test {
protected:
    // The common settings, name and timbre have to be in the fixture before it is written, because
    // the source is opened from the file and does not see later changes in memory.
    SoundEditVerification() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addProgramBank(19, PCGProgramEngine::exi).addCombiBank(7);
        for (const auto& record : {fixture.programRecord(17, 5), fixture.programRecord(17, 6),
                                   fixture.programRecord(19, 0), fixture.combiRecord(7, 0)}) {
            // The records are views into the fixture, so writing through them changes the bytes
            // that fixture.write() puts on disk.
            test::SoundRecordFixture::setCommonSettings(record, {});
        }
        fixture.setProgramName(17, 5, "Piano");
        Record::setTimbre(fixture.combiRecord(7, 0), 3,
                          {.programIndex = 5, .programBankID = 17, .status = 1});
        source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
    }

    // Takes the record from the fixture in memory, not from the file, so a test that changes the
    // fixture must write and reopen it first. The settings start as the record's own and then get
    // the name "Neu" and volume 100, which gives the edit something to apply.
    SoundControlEdit edit(const PCGObjectAddress& address) {
        SoundControlEdit result;
        result.sourceID = source.id;
        result.address = address;
        result.expectedRecord = bytesOf(
            address.kind == PCGObjectKind::program
                ? fixture.programRecord(static_cast<int>(address.bankID), static_cast<int>(address.index))
                : fixture.combiRecord(static_cast<int>(address.bankID), static_cast<int>(address.index)));
        result.settings = SoundCommonSettings::read(result.expectedRecord);
        result.settings.nameOverride = "Neu";
        result.settings.masterVolume = 100;
        return result;
    }

    // Copies the source as it is at the time of the call, so a test that reopens the source has to
    // do so before building its project.
    KronosProject projectWith(std::vector<SoundControlEdit> edits) const {
        KronosProject project;
        project.sources = {source};
        project.soundEdits = std::move(edits);
        return project;
    }

    test::TemporaryDirectory folder;
    PCGFixture fixture;
    SourceVersion source;
};

TEST_F(SoundEditVerification, EveryStoredEditMustStillMatchItsSource) {
    EXPECT_NO_THROW(
        ProjectSoundEditor::verify(projectWith({edit(prg(17, 5)), edit({PCGObjectKind::combi, 7, 0})})));

    SoundControlEdit stale = edit(prg(17, 5));
    // One flipped bit in the expected record is enough for a refusal, while the settings of the
    // edit stay valid.
    stale.expectedRecord[3000] ^= 1;
    test::expectErrorCase<SoundEditError>([&] { ProjectSoundEditor::verify(projectWith({stale})); },
                                          SoundEditCase::changedSource);
    EXPECT_EQ(SoundEditError::changedSource().description(),
              "Die Klangquelle stimmt nicht mehr mit dem gespeicherten Ausgangsstand überein.");

    KronosProject unlocated = projectWith({edit(prg(17, 5))});
    unlocated.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<ProjectError>([&] { ProjectSoundEditor::verify(unlocated); },
                                        ProjectError::Case::missingSource);
    // The source still has no path here, yet the check passes: without edits there is nothing to
    // compare, so a source that cannot be found does no harm.
    KronosProject withoutEdits = unlocated;
    withoutEdits.soundEdits.clear();
    EXPECT_NO_THROW(ProjectSoundEditor::verify(withoutEdits));
    KronosProject withoutSource = projectWith({edit(prg(17, 5))});
    withoutSource.sources.clear();
    test::expectErrorCase<ProjectError>([&] { ProjectSoundEditor::verify(withoutSource); },
                                        ProjectError::Case::missingSource);

    // This changes the source folder for good, so it has to stay behind the checks that expect the
    // source to be intact.
    test::writeFixtureFile(folder / "Live.KSC", Bytes{'x'});
    test::expectErrorCase<FingerprintError>(
        [&] { ProjectSoundEditor::verify(projectWith({edit(prg(17, 5))})); },
        FingerprintError::Case::sourceChanged);
}

TEST_F(SoundEditVerification, ToneChecksNeedTheRightEngine) {
    // Frozen tone offsets are refused on an EXi program, and disabled EXi sample zones on an HD-1
    // program. The same zone 0 passes on 19/0 further down, so the engine makes the difference and
    // not the zone number.
    SoundControlEdit exiFreeze = edit(prg(19, 0));
    exiFreeze.settings.frozenToneOffsets = std::vector<std::int64_t>{2602};
    test::expectErrorCase<SoundEditError>(
        [&] { ProjectSoundEditor::verifyDonors(exiFreeze, projectWith({exiFreeze})); },
        SoundEditCase::invalidSettings);

    SoundControlEdit hd1Zones = edit(prg(17, 5));
    hd1Zones.settings.disabledEXiSampleZones = std::vector<std::int64_t>{0};
    test::expectErrorCase<SoundEditError>(
        [&] { ProjectSoundEditor::verifyDonors(hd1Zones, projectWith({hd1Zones})); },
        SoundEditCase::invalidSettings);
    SoundControlEdit exiZones = edit(prg(19, 0));
    exiZones.settings.disabledEXiSampleZones = std::vector<std::int64_t>{0};
    EXPECT_NO_THROW(ProjectSoundEditor::verifyDonors(exiZones, projectWith({exiZones})));
}

TEST_F(SoundEditVerification, AnEXiToneDisableMustStillFindItsControls) {
    const auto exi = fixture.programRecord(19, 0);
    Record::setOscillatorMode(exi, 3);
    Record::setEXiInstrument(exi, 0, 4); // STR-1: knob 1 on parameter 56 selects its PCM bank
    Record::setProgramToneAdjust(exi, 0, Record::assignment(56));
    // The constructor has already written Live.PCG without these changes. Writing and opening it
    // again before edit() keeps the expected record equal to the one on disk; otherwise the first
    // check would fail as a changed source.
    source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
    SoundControlEdit disabled = edit(prg(19, 0));
    // Both byte copies start out equal to the current record, so each case below can spoil one of
    // them and leave the other matching.
    const EXiToneDisable disable{
        std::nullopt, prg(19, 0), disabled.expectedRecord, disabled.expectedRecord, {2586}};
    disabled.settings.forcedEXiTone = std::vector{disable};
    EXPECT_NO_THROW(ProjectSoundEditor::verify(projectWith({disabled})));

    SoundControlEdit otherControls = disabled;
    // Byte 2586 is the offset the disable itself lists, so this flip hits a control it relies on.
    otherControls.settings.forcedEXiTone->front().expectedControls[2586] ^= 1;
    test::expectErrorCase<SoundEditError>([&] { ProjectSoundEditor::verify(projectWith({otherControls})); },
                                          SoundEditCase::changedSource);
    SoundControlEdit staleProgram = disabled;
    // Byte 4000 is not a listed offset, and the flip is still refused: the expected program has to
    // match beyond the bytes that the disable touches.
    staleProgram.settings.forcedEXiTone->front().expectedProgram[4000] ^= 1;
    test::expectErrorCase<SoundEditError>([&] { ProjectSoundEditor::verify(projectWith({staleProgram})); },
                                          SoundEditCase::changedSource);
}

TEST_F(SoundEditVerification, ACombiFreezeNeedsItsTimbreOnItsProgram) {
    SoundControlEdit freeze = edit({PCGObjectKind::combi, 7, 0});
    // The offset lies 40 bytes into the block of timbre 3, which ties the freeze to that timbre
    // and to the program it plays, 17/5.
    freeze.settings.forcedToneOffsets =
        std::vector<std::int64_t>{static_cast<std::int64_t>(Record::timbreBlockOffset(3)) + 40};
    KronosProject project = projectWith({freeze});
    EXPECT_NO_THROW(ProjectSoundEditor::verifyDonors(freeze, project));

    CombiTimbreEdit reassigned;
    reassigned.sourceID = source.id;
    reassigned.bank = 7;
    reassigned.timbre = 3;
    const auto block = Record::timbreBlock(fixture.combiRecord(7, 0), 3);
    // The expected block is the source's own, so the refusal comes from moving timbre 3 from 17/5
    // to 17/6 and not from an outdated timbre.
    reassigned.expectedTimbre.assign(block.begin(), block.end());
    reassigned.program = prg(17, 6);
    project.combiEdits = {reassigned};
    test::expectErrorCase<SoundEditError>([&] { ProjectSoundEditor::verifyDonors(freeze, project); },
                                          SoundEditCase::changedSource);
    reassigned.timbre = 4; // another timbre's program may change
    // The project holds a copy of the edit, so the changed timbre number takes effect only once
    // the edit is assigned again.
    project.combiEdits = {reassigned};
    EXPECT_NO_THROW(ProjectSoundEditor::verifyDonors(freeze, project));
}

TEST_F(SoundEditVerification, ABorrowedEffectMustStillBeTheDonorsBlock) {
    // Effect slot 1 of 17/5 borrows slot 0 of 17/6 in the same source. The expected block is read
    // from the donor with the donor's slot number, not with the slot it goes to.
    SoundEffectOverride borrowed;
    borrowed.slot = 1;
    borrowed.donorSourceID = source.id;
    borrowed.donorAddress = prg(17, 6);
    borrowed.donorSlot = 0;
    borrowed.expectedBlock = SoundParameterCatalog::effectBlock(0, fixture.programRecord(17, 6));
    SoundControlEdit withEffect = edit(prg(17, 5));
    withEffect.settings.effectOverrides = std::vector{borrowed};
    EXPECT_NO_THROW(ProjectSoundEditor::verify(projectWith({withEffect})));

    withEffect.settings.effectOverrides->front().expectedBlock[10] ^= 1;
    test::expectErrorCase<SoundEditError>([&] { ProjectSoundEditor::verify(projectWith({withEffect})); },
                                          SoundEditCase::changedSource);
    // The block is still spoiled from the step above, yet the error is now missingSource: the
    // donor's source is looked up before its block is compared.
    withEffect.settings.effectOverrides->front().donorSourceID = UUID::random();
    test::expectErrorCase<ProjectError>([&] { ProjectSoundEditor::verify(projectWith({withEffect})); },
                                        ProjectError::Case::missingSource);
}

// An export folder whose "Candidate.PCG" holds the edited 17/5 at 18/9, as the plan places it.
class ExportedSoundEdits : public SoundEditVerification {
protected:
    // The base constructor has already opened the source, so edit() can be used here. The
    // candidate gets the record with the edit applied, and the plan maps 17/5 to 18/9, which makes
    // the starting state an export that passes.
    ExportedSoundEdits() : candidate(PCGFixture::minimal()) {
        candidate.addProgramBank(18).addCombiBank(7);
        piano = edit(prg(17, 5));
        exported(piano.settings.applying(piano.expectedRecord));
        plan.placements = {{source.id, prg(17, 5), prg(18, 9)}};
    }

    // Replaces the whole record in memory; the export folder sees it at the next verify().
    void exported(const Bytes& record) { std::ranges::copy(record, candidate.programRecord(18, 9).begin()); }

    // Writes the folder anew on each call, so changes a test makes to the candidate or the plan
    // between two calls are picked up.
    void verify(const KronosProject& project) const {
        test::writeExportFolder(exportFolder.path(), plan, &candidate);
        ProjectSoundEditor::verifyExported(project, exportFolder.path());
    }

    test::TemporaryDirectory exportFolder;
    PCGFixture candidate;
    SoundControlEdit piano;
    test::ExportFolderPlanFixture plan;
};

TEST_F(ExportedSoundEdits, AnExportCarryingTheEditPasses) {
    EXPECT_NO_THROW(verify(projectWith({piano})));
    plan.placements.clear(); // a sound the export does not place is not compared
    EXPECT_NO_THROW(verify(projectWith({piano})));
}

TEST_F(ExportedSoundEdits, AnExportLackingTheEditIsRefused) {
    Bytes oldName = piano.settings.applying(piano.expectedRecord);
    // Puts the first 24 bytes, the name, back to "Piano" while the new volume stays in place, so a
    // wrong name alone must lead to the refusal.
    std::copy(piano.expectedRecord.begin(), piano.expectedRecord.begin() + 24, oldName.begin());
    exported(oldName);
    test::expectErrorCase<SoundEditError>([&] { verify(projectWith({piano})); },
                                          SoundEditCase::changedSource);

    exported(piano.expectedRecord); // the old volume, the old name
    SoundControlEdit unnamed = piano;
    // With no override the old name is what the export should carry, which leaves the volume as
    // the reason for the refusal.
    unnamed.settings.nameOverride.reset();
    test::expectErrorCase<SoundEditError>([&] { verify(projectWith({unnamed})); },
                                          SoundEditCase::changedSource);
}

TEST_F(ExportedSoundEdits, AChangedParameterMustHaveItsValueInTheExport) {
    const SoundParameterTable table = SoundParameterTable::decode(
        test::SoundRecordFixture::parameterDocument({{"hd1", "Test · Tiefe", 16000, 7, 0, 127, ""}}));
    // The edit names its parameter by the key "hd1:16000", which is resolved through the bound
    // table, so the binding has to outlive both applying() and the checks.
    const SoundParameterCatalog::TableBinding binding(table);
    SoundControlEdit changed = piano;
    changed.settings.parameterChanges = std::vector<SoundParameterChange>{{"hd1:16000", 42}};
    Bytes record = changed.settings.applying(changed.expectedRecord);
    exported(record);
    EXPECT_NO_THROW(verify(projectWith({changed})));

    // The parameter's position 16000 is counted in bits: 16000 / 8 = byte 2000. The edit demands
    // 42 there, so 41 is off by one and must be noticed.
    record[2000] = 41;
    exported(record);
    test::expectErrorCase<SoundEditError>([&] { verify(projectWith({changed})); },
                                          SoundEditCase::changedSource);
}

TEST_F(ExportedSoundEdits, ASoundPlacedTwiceIsRefused) {
    // The record at 18/10 does not carry the edit, but the error is invalidSettings and not
    // changedSource: the double placement itself is refused.
    plan.placements.push_back({source.id, prg(17, 5), prg(18, 10)});
    test::expectErrorCase<SoundEditError>([&] { verify(projectWith({piano})); },
                                          SoundEditCase::invalidSettings);
}

TEST_F(ExportedSoundEdits, WithoutEditsNothingIsRead) {
    // The folder "nowhere" is not created, so passing shows that the path is not opened when there
    // are no edits. With one edit the same path has to fail, with whatever error reading it gives.
    EXPECT_NO_THROW(ProjectSoundEditor::verifyExported(projectWith({}), exportFolder / "nowhere"));
    EXPECT_ANY_THROW(ProjectSoundEditor::verifyExported(projectWith({piano}), exportFolder / "nowhere"));
}

} // namespace
} // namespace tessaro
