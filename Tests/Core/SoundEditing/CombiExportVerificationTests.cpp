/*
 * Builds a small source and an export folder by hand, then checks that the exported combi record
 * carries the queued timbre edits. Two error cases are kept apart: changedSource when the exported
 * bytes differ from what the edit asks for, invalidEdit when the export plan gives no single
 * answer to where a combi or program went. Tests first shape the candidate or the plan, then call
 * the verify helper, which writes both to disk and hands the folder to the checker. Candidate and
 * plan are shared fixture state, so a change made early in a test stays in force for its later
 * checks.
 */
#include "Document/CombiEditError.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportFolderFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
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

// A source whose combi 7/0 plays program 0/5 with status INT on timbre 0, and an export that placed the
// combi at 7/3 and the program at 17/9.
class ExportedCombiControls : public ::testing::Test {
protected:
    ExportedCombiControls() : fixture(PCGFixture::minimal()), candidate(PCGFixture::minimal()) {
        fixture.addCombiBank(7);
        for (int timbre = 1; timbre < 16; ++timbre) {
            Record::setTimbre(fixture.combiRecord(7, 0), timbre, {});
        }
        Record::setTimbre(fixture.combiRecord(7, 0), 0, {.programIndex = 5, .programBankID = 0, .status = 1});
        source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
        candidate.addCombiBank(7);
        // Each placement is source id, old address, new address. The program stands last because
        // tests drop it with pop_back and keep the combi's placement.
        plan.placements = {{source.id, cmb(7, 0), cmb(7, 3)}, {source.id, prg(0, 5), prg(17, 9)}};
        // Comes after the timbre and the source are set up, since edit() reads both the source id
        // and the bytes of the timbre block.
        volume = edit(0);
        volume.volume = 90;
    }

    CombiTimbreEdit edit(std::int64_t timbre) {
        CombiTimbreEdit result;
        result.sourceID = source.id;
        result.bank = 7;
        result.timbre = timbre;
        // Taken from the source record and not from the candidate, so it holds the timbre as it
        // was before any edit.
        result.expectedTimbre =
            bytesOf(Record::timbreBlock(fixture.combiRecord(7, 0), static_cast<int>(timbre)));
        return result;
    }

    // The candidate's combi 7/3: the source combi with `change` made to its timbre 0.
    void exported(const std::function<void(std::span<std::uint8_t>)>& change) {
        // The local name hides the member of the same name. The copy starts afresh on each call,
        // so changes from an earlier call are gone.
        const auto source = fixture.combiRecord(7, 0);
        const auto record = candidate.combiRecord(7, 3);
        std::ranges::copy(source, record.begin());
        change(record);
    }

    // Timbre 0 as the edits want it: volume 90, program 17/9 unless told otherwise.
    void exportedEdited(int bank = 17, int index = 9, bool muted = false) {
        exported([&](std::span<std::uint8_t> record) {
            Record::setTimbre(
                record, 0,
                {.programIndex = index, .programBankID = bank, .status = 1, .muted = muted, .volume = 90});
        });
    }

    // Rewrites the export folder on each call, so one test can verify several candidates in a row.
    void verify(std::vector<CombiTimbreEdit> edits) const {
        test::writeExportFolder(exportFolder.path(), plan, &candidate);
        KronosProject project;
        project.sources = {source};
        project.combiEdits = std::move(edits);
        ProjectCombiEditor::verifyExportedControls(project, exportFolder.path());
    }

    test::TemporaryDirectory folder;
    test::TemporaryDirectory exportFolder;
    PCGFixture fixture;
    PCGFixture candidate;
    SourceVersion source;
    test::ExportFolderPlanFixture plan;
    CombiTimbreEdit volume;
};

TEST_F(ExportedCombiControls, AnINTTimbreMustPlayItsRenumberedProgram) {
    exportedEdited();
    EXPECT_NO_THROW(verify({volume}));
    // Right volume, but still the source's numbers 0/5 where the plan says 17/9.
    exportedEdited(0, 5);
    test::expectErrorCase<CombiEditError>([&] { verify({volume}); }, CombiEditError::Case::changedSource);

    // An INT timbre's new program number can only come from the plan, so a missing placement is an
    // error of its own kind.
    plan.placements.pop_back(); // the program's placement is gone
    test::expectErrorCase<CombiEditError>([&] { verify({volume}); }, CombiEditError::Case::invalidEdit);
}

TEST_F(ExportedCombiControls, ATimbreMutedByASoloElsewhereKeepsItsProgramNumbers) {
    CombiTimbreEdit solo = edit(1);
    solo.solo = true;
    // With timbre 1 soloed, timbre 0 has to be muted in the export, and it is then accepted with
    // the old numbers 0/5 although the plan moved that program.
    exportedEdited(0, 5, true);
    EXPECT_NO_THROW(verify({volume, solo}));
    exportedEdited(0, 5, false); // the export ignored the solo
    test::expectErrorCase<CombiEditError>(
        [&] {
            verify({volume, solo});
        },
        CombiEditError::Case::changedSource);
}

TEST_F(ExportedCombiControls, ProgramsOutsideTheExportNeedNoPlacement) {
    plan.placements.pop_back();
    // Status 3 does not play a program of this file, so the numbers are compared without looking
    // for a placement.
    CombiTimbreEdit external = volume;
    external.statusCode = 3;
    exported([](std::span<std::uint8_t> record) {
        Record::setTimbre(record, 0, {.programIndex = 5, .status = 3, .volume = 90});
    });
    EXPECT_NO_THROW(verify({external}));

    CombiTimbreEdit generalMIDI = volume;
    // Here the status stays INT and bank 6 alone exempts the program: 6/3 is expected unchanged.
    generalMIDI.program = prg(6, 3);
    exported([](std::span<std::uint8_t> record) {
        Record::setTimbre(record, 0, {.programIndex = 3, .programBankID = 6, .status = 1, .volume = 90});
    });
    EXPECT_NO_THROW(verify({generalMIDI}));
}

TEST_F(ExportedCombiControls, TheBusByteAndStatusMustMatchTheEdit) {
    exportedEdited();
    // Program, status and volume are all as wanted. Only the drum kit flag in the bus byte
    // differs, which the edit never asked for.
    exported([](std::span<std::uint8_t> record) {
        Record::setTimbre(record, 0, {.programIndex = 9, .programBankID = 17, .status = 1, .volume = 90});
        Record::setTimbreBus(record, 0, 0, true);
    });
    test::expectErrorCase<CombiEditError>([&] { verify({volume}); }, CombiEditError::Case::changedSource);
    // The fresh copy brings back the source's bus byte, so status 2 instead of 1 is the one
    // difference left.
    exported([](std::span<std::uint8_t> record) {
        Record::setTimbre(record, 0, {.programIndex = 9, .programBankID = 17, .status = 2, .volume = 90});
    });
    test::expectErrorCase<CombiEditError>([&] { verify({volume}); }, CombiEditError::Case::changedSource);
}

TEST_F(ExportedCombiControls, ACombiPlacedTwiceIsRefused) {
    exportedEdited();
    // The record at 7/3 is correct, yet two targets for one source combi leave open which one to
    // check.
    plan.placements.push_back({source.id, cmb(7, 0), cmb(7, 4)});
    test::expectErrorCase<CombiEditError>([&] { verify({volume}); }, CombiEditError::Case::invalidEdit);
}

TEST_F(ExportedCombiControls, OnlyWhatIsNeededIsRead) {
    KronosProject project;
    project.sources = {source};
    // Without combi edits the folder is not even opened, so a path that does not exist is no
    // error.
    EXPECT_NO_THROW(ProjectCombiEditor::verifyExportedControls(project, exportFolder / "nowhere"));

    project.combiEdits = {volume};
    plan.placements.clear(); // the combi was not exported: no candidate is needed
    test::writeExportFolder(exportFolder.path(), plan, nullptr);
    EXPECT_NO_THROW(ProjectCombiEditor::verifyExportedControls(project, exportFolder.path()));
}

} // namespace
} // namespace tessaro
