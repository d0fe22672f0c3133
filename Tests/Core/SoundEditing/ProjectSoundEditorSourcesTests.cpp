/*
 * Checks that ProjectSoundEditor::record returns a sound's bytes as they stand in the source's
 * PCG, and that it throws when the bank, the path or the folder no longer fits. One source, opened
 * from a fixture written to a temporary folder, serves the whole test, so the step that alters the
 * folder comes last.
 */
#include "Document/DraftDependencyError.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(SoundEditorSources, RecordReadsTheSoundAsTheSourceHoldsItNow) {
    test::TemporaryDirectory folder;
    test::PCGFixture fixture = test::PCGFixture::minimal();
    fixture.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Piano").setCombiName(7, 1, "Pad");
    const SourceVersion source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));

    const auto program = fixture.programRecord(17, 5);
    const auto combi = fixture.combiRecord(7, 1);
    EXPECT_EQ(ProjectSoundEditor::record(source, {PCGObjectKind::program, 17, 5}),
              Bytes(program.begin(), program.end()));
    EXPECT_EQ(ProjectSoundEditor::record(source, {PCGObjectKind::combi, 7, 1}),
              Bytes(combi.begin(), combi.end()));
    // Bank 18 was not added to the fixture, so this address leads to no record.
    EXPECT_THROW(ProjectSoundEditor::record(source, {PCGObjectKind::program, 18, 0}), TargetPlanError);

    SourceVersion withoutPath = source;
    withoutPath.pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>(
        [&] {
            ProjectSoundEditor::record(withoutPath, {PCGObjectKind::program, 17, 5});
        },
        DraftDependencyError::Case::missingPCGPath);
    // The PCG bytes stay untouched: a new Live.KSC beside them is enough for the opened source to
    // count as changed.
    test::writeFixtureFile(folder / "Live.KSC", Bytes{'x'});
    test::expectErrorCase<FingerprintError>(
        [&] {
            ProjectSoundEditor::record(source, {PCGObjectKind::program, 17, 5});
        },
        FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
