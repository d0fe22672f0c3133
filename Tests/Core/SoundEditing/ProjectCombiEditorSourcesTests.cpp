/*
 * Writes a small PCG with one combi to a temporary folder, opens it as a source and runs
 * ProjectCombiEditor against it. Each edit carries the timbre block it was made on, and the tests
 * change that block, the source's path, the folder or the stored project to see which error
 * results. Reading and verifying come first, then saving and restoring in a document on disk. The
 * fixture's records stay as they were written, so they serve as the expected bytes throughout.
 */
#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "Document/ProjectError.h"
#include "PCG/PCGErrors.h"
#include "Samples/FingerprintError.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <gtest/gtest.h>
#include <stop_token>

namespace tessaro {
namespace {

using test::PCGFixture;
namespace Record = test::PCGRecordFixture;

using test::prg;

// A source "Live.PCG" with program bank 17 and combi bank 7, whose combi 7/0 plays program 17/5 in timbre
// 0 and has timbre 1 off on program 20/5, a bank the file lacks.
class CombiEditorSources : public ::testing::Test {
protected:
    // The records must be filled before write, because the file and the SourceVersion opened from
    // it are taken from the fixture at that moment. A later change to the fixture would make
    // edit() quote a timbre block that the file does not hold.
    CombiEditorSources() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addCombiBank(7);
        Record::setTimbre(fixture.combiRecord(7, 0), 0,
                          {.programIndex = 5, .programBankID = 17, .status = 1});
        Record::setTimbre(fixture.combiRecord(7, 0), 1,
                          {.programIndex = 5, .programBankID = 20, .status = 0});
        pcg = fixture.write(folder.path(), "Live.PCG");
        source = test::SourceFolderFixture::opened(pcg);
    }

    // An edit of timbre `timbre` of combi 7/0, made against the fixture's block, changing its volume.
    CombiTimbreEdit edit(std::int64_t timbre) {
        // The combi index is left at its default, which means combi 7/0. The volume 90 differs
        // from the 127 the source holds, so the edit really changes a byte and is worth storing.
        // The expected block is what verify and save compare with the source.
        CombiTimbreEdit result;
        result.sourceID = source.id;
        result.bank = 7;
        result.timbre = timbre;
        const auto block = Record::timbreBlock(fixture.combiRecord(7, 0), static_cast<int>(timbre));
        result.expectedTimbre.assign(block.begin(), block.end());
        result.volume = 90;
        return result;
    }

    KronosProject projectWith(std::vector<CombiTimbreEdit> edits) const {
        KronosProject project;
        project.sources = {source};
        project.combiEdits = std::move(edits);
        return project;
    }

    // Adds a file beside the PCG without touching the PCG itself. That alone makes the next
    // fingerprint check report sourceChanged. Nothing takes the file away again, so a test calls
    // this after the checks that need the source intact.
    void touchSideFile() { test::writeFixtureFile(folder / "Live.KGE", Bytes{1, 2, 3}); }

    test::TemporaryDirectory folder;
    PCGFixture fixture;
    std::filesystem::path pcg;
    SourceVersion source;
};

TEST_F(CombiEditorSources, RecordReadsTheCombiAsTheSourceHoldsIt) {
    const auto expected = fixture.combiRecord(7, 0);
    EXPECT_EQ(ProjectCombiEditor::record(source, {PCGObjectKind::combi, 7, 0}),
              Bytes(expected.begin(), expected.end()));

    // The path is removed from a copy, because the check below needs the original source with its
    // path to get as far as the fingerprint.
    SourceVersion withoutPath = source;
    withoutPath.pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>(
        [&] {
            ProjectCombiEditor::record(withoutPath, {PCGObjectKind::combi, 7, 0});
        },
        DraftDependencyError::Case::missingPCGPath);
    touchSideFile();
    test::expectErrorCase<FingerprintError>(
        [&] {
            ProjectCombiEditor::record(source, {PCGObjectKind::combi, 7, 0});
        },
        FingerprintError::Case::sourceChanged);
}

TEST_F(CombiEditorSources, AssignmentsAreLookedUpOnlyForTimbresThatPlayAProgram) {
    struct Case {
        const char* name;
        std::function<void(CombiTimbreEdit&)> change;
        bool fails;
    };
    // The rows apply to a timbre that is Off on 20/5. The lookup works on the edit laid over the
    // source's values: status 1 alone fails because the program is still 20/5. Setting a program
    // is enough for a lookup even while the status stays Off, which is why 18/0 fails and 17/9
    // passes.
    const std::vector<Case> cases = {
        {"a program the source holds", [](CombiTimbreEdit& e) { e.program = prg(17, 9); }, false},
        {"a program of a bank the source lacks", [](CombiTimbreEdit& e) { e.program = prg(18, 0); }, true},
        {"a general-MIDI program, not looked up", [](CombiTimbreEdit& e) { e.program = prg(6, 3); }, false},
        {"bank 16, not looked up", [](CombiTimbreEdit& e) { e.program = prg(16, 127); }, false},
        {"status INT on a missing program", [](CombiTimbreEdit& e) { e.statusCode = 1; }, true},
        {"status EXT, not looked up", [](CombiTimbreEdit& e) { e.statusCode = 3; }, false},
        {"status Off, not looked up", [](CombiTimbreEdit& e) { e.statusCode = 0; }, false},
    };
    for (const Case& c : cases) {
        CombiTimbreEdit changed = edit(1); // timbre 1 stands on 20/5, which the file lacks
        c.change(changed);
        const std::vector edits{changed};
        if (c.fails) {
            // Any exception counts here; the type of the lookup's error is left open.
            EXPECT_ANY_THROW(ProjectCombiEditor::verifyAssignments(edits, source)) << c.name;
        } else {
            EXPECT_NO_THROW(ProjectCombiEditor::verifyAssignments(edits, source)) << c.name;
        }
    }
}

TEST_F(CombiEditorSources, AssignmentsReadNothingWithoutAPathOrAnAssigningEdit) {
    // With a path this edit would fail, as the 18/0 row above shows. Passing without one therefore
    // proves that the lookup was skipped.
    CombiTimbreEdit missing = edit(1);
    missing.program = prg(18, 0);
    SourceVersion withoutPath = source;
    withoutPath.pcgLocationHint.reset();
    EXPECT_NO_THROW(ProjectCombiEditor::verifyAssignments(std::vector{missing}, withoutPath));

    touchSideFile(); // only a read PCG is fingerprinted
    // This edit changes the volume and assigns nothing, so the changed folder goes unnoticed.
    EXPECT_NO_THROW(ProjectCombiEditor::verifyAssignments(std::vector{edit(1)}, source));
    // Bank 17 is in the file, which leaves the changed folder as the reason for the failure.
    CombiTimbreEdit assigning = edit(0);
    assigning.program = prg(17, 1);
    test::expectErrorCase<FingerprintError>(
        [&] { ProjectCombiEditor::verifyAssignments(std::vector{assigning}, source); },
        FingerprintError::Case::sourceChanged);
}

TEST_F(CombiEditorSources, VerifyChecksEveryStoredEditAgainstItsSource) {
    // The second edit's timbre stands on the missing program 20/5, yet verify accepts it because
    // the edit changes just the volume.
    CombiTimbreEdit reassigned = edit(0);
    reassigned.program = prg(17, 2);
    EXPECT_NO_THROW(ProjectCombiEditor::verify(projectWith({reassigned, edit(1)})));

    CombiTimbreEdit stale = edit(0);
    // Byte 5 of the block is the volume, so 127 becomes 126.
    stale.expectedTimbre[5] ^= 1; // made against another volume than the source holds
    test::expectErrorCase<CombiEditError>(
        [&] {
            // The stale edit comes second, so a check that stopped after the first edit would miss
            // it.
            ProjectCombiEditor::verify(projectWith({edit(1), stale}));
        },
        CombiEditError::Case::changedSource);

    CombiTimbreEdit otherCombi = edit(0);
    otherCombi.index = 3; // a zero record: its timbre block differs from the one the edit was made on
    test::expectErrorCase<CombiEditError>([&] { ProjectCombiEditor::verify(projectWith({otherCombi})); },
                                          CombiEditError::Case::changedSource);

    // The expected block is right here; verify fails on the program lookup instead.
    CombiTimbreEdit unprovided = edit(1);
    unprovided.program = prg(18, 0);
    EXPECT_ANY_THROW(ProjectCombiEditor::verify(projectWith({unprovided})));
}

TEST_F(CombiEditorSources, VerifyRefusesAChangedOrUnlocatedSource) {
    KronosProject noEdits = projectWith({});
    noEdits.sources[0].pcgLocationHint.reset();
    EXPECT_NO_THROW(ProjectCombiEditor::verify(noEdits)) << "without edits nothing is read";

    // One edit is enough to make the path necessary. verifyAssignments passes over a source
    // without a path, whereas verify refuses it.
    KronosProject unlocated = projectWith({edit(0)});
    unlocated.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>([&] { ProjectCombiEditor::verify(unlocated); },
                                                DraftDependencyError::Case::missingPCGPath);
    touchSideFile();
    test::expectErrorCase<FingerprintError>([&] { ProjectCombiEditor::verify(projectWith({edit(0)})); },
                                            FingerprintError::Case::sourceChanged);
}

TEST_F(CombiEditorSources, SaveStoresTheEditAndAnEditThatChangesNothingRemovesTheStoredOne) {
    const test::StoredProject stored(projectWith({edit(1)}));
    // The second argument is the stored edit the caller knows of, and nullopt says there is none
    // for this timbre. The edit of timbre 1 is already in the document and must survive.
    ProjectCombiEditor::save(edit(0), std::nullopt, stored.document);
    const std::vector<CombiTimbreEdit> saved = stored.reload().combiEdits;
    EXPECT_EQ(saved.size(), 2U);
    EXPECT_NE(std::ranges::find(saved, edit(0)), saved.end());

    // Laid over the source this edit gives the same bytes, so save drops the stored edit it
    // replaces and leaves the one for timbre 1.
    CombiTimbreEdit unchanged = edit(0);
    unchanged.volume = 127; // the volume the source holds
    ProjectCombiEditor::save(unchanged, edit(0), stored.document);
    EXPECT_EQ(stored.reload().combiEdits, std::vector{edit(1)});

    CombiTimbreEdit solo = unchanged;
    solo.solo = false; // a solo field is kept even where it changes no byte
    ProjectCombiEditor::save(solo, std::nullopt, stored.document);
    EXPECT_EQ(stored.reload().combiEdits.size(), 2U);
}

TEST_F(CombiEditorSources, SaveRefusesWhatNoLongerHoldsAndWritesNothing) {
    const test::StoredProject stored(projectWith({edit(1)}));
    // The document holds timbre 1 with volume 90. Claiming that no edit is stored, or that one
    // with volume 80 is, both contradict it and count as a changed project.
    CombiTimbreEdit other = edit(1);
    other.volume = 80;
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::save(other, std::nullopt, stored.document); },
                                         CombiEditError::Case::changedProject);
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::save(other, other, stored.document); },
                                         CombiEditError::Case::changedProject);
    CombiTimbreEdit stale = edit(0);
    stale.expectedTimbre[5] ^= 1;
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::save(stale, std::nullopt, stored.document); },
                                         CombiEditError::Case::changedSource);
    // Without the volume no field is set at all. That is refused as invalid, unlike a set field
    // that happens to equal the source's value, which removes the stored edit.
    CombiTimbreEdit empty = edit(0);
    empty.volume.reset();
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::save(empty, std::nullopt, stored.document); },
                                         CombiEditError::Case::invalidEdit);
    CombiTimbreEdit foreign = edit(0);
    foreign.sourceID = UUID::random();
    stored.expectRefused<ProjectError>([&] { ProjectCombiEditor::save(foreign, std::nullopt, stored.document); },
                                       ProjectError::Case::missingSource);

    std::stop_source stop;
    stop.request_stop();
    const Bytes before = stored.bytes();
    {
        // The stop is requested before the scope opens, so save starts out cancelled. The block
        // ends the scope before the document is read again for the comparison.
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(ProjectCombiEditor::save(edit(0), std::nullopt, stored.document), Cancelled);
    }
    EXPECT_EQ(stored.bytes(), before);
}

TEST_F(CombiEditorSources, RestoreRemovesExactlyTheEditTheCallerSaw) {
    const test::StoredProject stored(projectWith({edit(0), edit(1)}));
    // The same timbre with volume 80 instead of the stored 90: restore compares the whole edit,
    // not just its address.
    CombiTimbreEdit seen = edit(0);
    seen.volume = 80;
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::restore(seen, stored.document); },
                                         CombiEditError::Case::changedProject);
    ProjectCombiEditor::restore(edit(0), stored.document);
    EXPECT_EQ(stored.reload().combiEdits, std::vector{edit(1)});
    // The edit is gone by now, and removing it again is an error rather than a silent success.
    stored.expectRefused<CombiEditError>([&] { ProjectCombiEditor::restore(edit(0), stored.document); },
                                         CombiEditError::Case::changedProject);
}

} // namespace
} // namespace tessaro
