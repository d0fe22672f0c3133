/*
 * Checks which programs and combis a draft slot needs from its source PCG, and which errors stop
 * the analysis. The fixture holds PCG bytes in memory, a copy on disk and a SourceVersion recorded
 * from that copy; analyse() wraps a slot in a project and hands both to
 * DraftDependencyAnalyzer::inspect. Editing the fixture changes only the memory, write() brings it
 * to disk, and open() also records the new state. Several tests turn on that difference: a file
 * written without open() counts as changed, one written with it does not.
 */
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditor.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/ValidatedPCGReads.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using DraftDependencyCase = DraftDependencyError::Case;
namespace Record = test::PCGRecordFixture;

using test::cmb;
using test::prg;

std::vector<PCGObjectAddress> addresses(const TargetDemandCollection& collection) {
    std::vector<PCGObjectAddress> result;
    for (const TargetDemand& demand : collection.demands) {
        result.push_back(demand.sourceAddress);
    }
    return result;
}

bool hasBlocker(const TargetDemandCollection& collection, std::string_view blocker) {
    return std::ranges::find(collection.report.blockers, blocker) != collection.report.blockers.end();
}

// A source "Live.PCG" whose set list 0 plays program 17/5 "Piano" (its drum track on itself) in slot 0
// and combi 7/0 "Pad" (timbres on programs 17/5 and 17/6) in slot 1.
class DraftDependencyAnalysis : public ::testing::Test {
protected:
    // open() comes last because it writes out whatever the earlier calls put into the fixture.
    DraftDependencyAnalysis() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Piano").setCombiName(7, 0, "Pad");
        play(0, prg(17, 5));
        play(1, cmb(7, 0));
        Record::setTimbre(fixture.combiRecord(7, 0), 0,
                          {.programIndex = 5, .programBankID = 17, .status = 1});
        Record::setTimbre(fixture.combiRecord(7, 0), 1,
                          {.programIndex = 6, .programBankID = 17, .status = 1});
        // The drum track names its own program, so the analysis meets 17/5 twice and must still
        // list it once.
        Record::setDrumTrackProgram(fixture.programRecord(17, 5), 17, 5);
        open();
    }

    void play(int slot, const PCGObjectAddress& address) {
        fixture.setSlotControl(0, slot, test::ProjectFixture::playing(address).bytes());
    }

    // Writes the PCG and records the source as opened now, keeping its id.
    void open() {
        pcg = fixture.write(folder.path(), "Live.PCG");
        // The old id is put back below because slots made earlier refer to it. An id equal to
        // UUID() means that no source was recorded yet, and then the new id stays.
        const UUID id = source.id;
        source = test::SourceFolderFixture::opened(pcg);
        if (id != UUID()) {
            source.id = id;
        }
    }

    DraftSlot copyOf(int slot) { return fixture.draftSlot(source.id, 0, slot); }

    KronosProject projectWith(const std::vector<DraftSlot>& slots) const {
        KronosProject project;
        project.sources = {source};
        project.draftSetlists = {{UUID::random(), "Live", slots, std::nullopt}};
        return project;
    }

    TargetDemandCollection analyse(const DraftSlot& slot) const {
        return DraftDependencyAnalyzer::inspect(slot, projectWith({slot}));
    }

    test::TemporaryDirectory folder;
    PCGFixture fixture;
    fs::path pcg;
    SourceVersion source;
};

TEST_F(DraftDependencyAnalysis, ASetListCopyIsAnalysedAsItsSourceSlotEvenWhenEdited) {
    DraftSlot slot = copyOf(0);
    slot = DraftSlotEditor::name("Mein Piano", slot);
    slot = DraftSlotEditor::color(7, slot);
    slot = DraftSlotEditor::volume(90, slot);
    slot = DraftSlotEditor::comment("Intro", slot);
    const TargetDemandCollection collection = analyse(slot);
    EXPECT_EQ(addresses(collection), std::vector{prg(17, 5)});
    // The report carries the source slot's name and not "Mein Piano"; copyOf(0) is a second,
    // unedited copy to compare with.
    EXPECT_EQ(collection.report.slotName, copyOf(0).name);
    EXPECT_EQ(collection.demands.front().pinnedTarget, std::nullopt);
}

TEST_F(DraftDependencyAnalysis, ASetListCopyWhoseSourceSlotNowPlaysAnotherProgramIsRefused) {
    const DraftSlot slot = copyOf(0);
    // The slot keeps its copy of 17/5 while the source now plays 17/6. open() records the new
    // file, so its fingerprint matches and the check reaches the reference itself; without it the
    // error would be sourceChanged.
    play(0, prg(17, 6));
    open();
    test::expectErrorCase<DraftDependencyError>([&] { analyse(slot); },
                                                DraftDependencyCase::changedReference);
}

TEST_F(DraftDependencyAnalysis, RefusesSlotsThatCannotBeCheckedInTheOrderOfTheChecks) {
    const DraftSlot slot = copyOf(0);
    DraftSlot otherSource = slot;
    otherSource.sourceID = UUID::random();
    DraftSlot setlist128 = slot;
    setlist128.sourceSetlist = 128;
    DraftSlot shortRecord = slot;
    shortRecord.rawSlot.pop_back();
    // Holds no slots, so the project itself passes validation and the analyser's own checks of the
    // slot given beside it are reached.
    const KronosProject valid = projectWith({});

    test::expectErrorCase<DraftDependencyError>([&] { DraftDependencyAnalyzer::inspect(otherSource, valid); },
                                                DraftDependencyCase::missingSource);
    for (const DraftSlot& bad : {setlist128, shortRecord}) {
        test::expectErrorCase<DraftDependencyError>([&] { DraftDependencyAnalyzer::inspect(bad, valid); },
                                                    DraftDependencyCase::invalidDraftAddress);
        // A project that holds such a slot fails its own validation first.
        EXPECT_THROW(DraftDependencyAnalyzer::inspect(bad, projectWith({bad})), ProjectError);
    }

    KronosProject withoutPath = projectWith({slot});
    withoutPath.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>([&] { DraftDependencyAnalyzer::inspect(slot, withoutPath); },
                                                DraftDependencyCase::missingPCGPath);

    // Written without open(): the file on disk no longer matches the fingerprint in source.
    fixture.setSlotName(0, 5, "Neu");
    fixture.write(folder.path(), "Live.PCG");
    test::expectErrorCase<FingerprintError>([&] { analyse(slot); }, FingerprintError::Case::sourceChanged);

    // With nothing left at the recorded path, the error is unsupportedInput, not sourceChanged.
    fs::rename(pcg, folder / "Moved.PCG");
    test::expectErrorCase<FingerprintError>([&] { analyse(slot); }, FingerprintError::Case::unsupportedInput);
}

// A source that may still be written (any source before it is archived) is read and fingerprinted once in
// an operation, like a read-only one; a change between two slots of the operation is still refused.
TEST_F(DraftDependencyAnalysis, AWritableSourceIsReadOnceInAnOperationAndAChangeMidwayIsRefused) {
    // Guards the premise: with a read-only fixture file the test could pass without covering a
    // writable source.
    ASSERT_NE(fs::status(pcg).permissions() & fs::perms::owner_write, fs::perms::none);
    const test::VolumeTrustOverride trust(true);
    // Both scopes last until the end of the test, which makes the two inspections one operation;
    // the second one has to notice the change despite what they have kept.
    const FileHashScope hashes;
    const PCGReadScope reads;
    const KronosProject project = projectWith({copyOf(0), copyOf(1)});
    EXPECT_EQ(addresses(DraftDependencyAnalyzer::inspect(project.draftSetlists[0].slots[0], project)),
              std::vector{prg(17, 5)});
    // Holding this pointer keeps the object alive, so a later read cannot land at the same address
    // and the last comparison of the test stays meaningful.
    const std::shared_ptr<const PCGFile> first = PCGChunkReader::readShared(pcg);
    EXPECT_EQ(PCGChunkReader::readShared(pcg), first);

    fixture.setSlotName(0, 5, "Neu");
    // Written under another name and renamed over the old file, so the path switches to a complete
    // new file in one step.
    fs::rename(fixture.write(folder.path(), "Live.PCG.new"), pcg);
    test::expectErrorCase<FingerprintError>(
        [&] { DraftDependencyAnalyzer::inspect(project.draftSetlists[0].slots[1], project); },
        FingerprintError::Case::sourceChanged);
    EXPECT_NE(PCGChunkReader::readShared(pcg), first) << "the changed file is read afresh";
}

TEST_F(DraftDependencyAnalysis, ADirectObjectIsAnalysedWhileItsRecordIsUnchanged) {
    const auto record = fixture.programRecord(17, 5);
    DraftSlot slot =
        test::ProjectFixture::directSlot(source.id, prg(17, 5), Bytes(record.begin(), record.end()));
    slot = DraftSlotEditor::name("Solo", slot);
    const TargetDemandCollection collection = analyse(slot);
    EXPECT_EQ(addresses(collection), std::vector{prg(17, 5)});
    // Unlike a set list copy, a direct object has the edited name in its report.
    EXPECT_EQ(collection.report.slotName, "Solo");

    DraftSlot stale = slot;
    // One flipped bit in the expected bytes is enough; the source file is still as opened.
    stale.directObject->expectedRecord[100] ^= 1;
    test::expectErrorCase<DraftDependencyError>([&] { analyse(stale); },
                                                DraftDependencyCase::changedReference);

    // A source changed since it was opened is reported as such, before its record is compared.
    fixture.setSlotName(0, 5, "Neu");
    fixture.write(folder.path(), "Live.PCG");
    test::expectErrorCase<FingerprintError>([&] { analyse(stale); }, FingerprintError::Case::sourceChanged);
}

TEST_F(DraftDependencyAnalysis, OnlyALibraryEntrysOwnDemandIsPinned) {
    // The entry sits in no set list. inspect gets just the slot, so the target 8/3 has to be found
    // through the project's libraryEntries.
    const LibraryEntry entry{copyOf(1), cmb(8, 3)};
    KronosProject project = projectWith({});
    project.libraryEntries = {entry};
    const TargetDemandCollection collection = DraftDependencyAnalyzer::inspect(entry.slot, project);
    // The combi comes first, then the programs of its timbres 0 and 1.
    EXPECT_EQ(addresses(collection), (std::vector{cmb(7, 0), prg(17, 5), prg(17, 6)}));
    EXPECT_EQ(collection.demands[0].pinnedTarget, cmb(8, 3));
    EXPECT_EQ(collection.demands[1].pinnedTarget, std::nullopt);
    EXPECT_EQ(collection.demands[2].pinnedTarget, std::nullopt);
    EXPECT_EQ(collection.report.slotName, entry.slot.name);
}

TEST_F(DraftDependencyAnalysis, ARedirectWithoutSourceMakesAnAliasOfTheWholeSetBaseOnly) {
    const DraftSlot slot = copyOf(0);
    // This blocker appears when program 17/5 itself is examined, so its absence shows that the
    // redirect to 17/6 took its place.
    const std::string examined = "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft";
    source.archiveRelativePath = "Sources/" + source.id.toString() + "/files/Live.PCG";
    KronosProject project = projectWith({slot});
    project.fullSetBaseSourceID = source.id;
    project.libraryRedirects = {{std::nullopt, prg(17, 5), {source.id, prg(17, 6)}}};
    EXPECT_FALSE(hasBlocker(DraftDependencyAnalyzer::inspect(slot, project), examined));

    // Same file and fingerprint under another id, so only the id decides whether the redirect
    // applies to the slot's program.
    SourceVersion other = source;
    other.id = UUID::random();
    project.sources.push_back(other);
    project.libraryRedirects[0].sourceID = other.id;
    EXPECT_TRUE(hasBlocker(DraftDependencyAnalyzer::inspect(slot, project), examined));
}

} // namespace
} // namespace tessaro
