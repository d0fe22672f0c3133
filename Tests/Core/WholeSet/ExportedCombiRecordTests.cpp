#include "Document/CombiTimbreEdit.h"
#include "Document/CombiVariantOrigin.h"
#include "Document/SoundControlEdit.h"
#include "Document/WholeSetMergeError.h"
#include "Export/PCGProjectPatches.h"
#include "Export/PCGProjectWritePlan.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/SoundEditError.h"
#include "Project/ProjectStore.h"
#include "Review/ExportReviewInventory.h"
#include "Slots/PCGSlotRewrite.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Support/Files.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/ReviewFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/TransferFixture.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Transfer/ProjectObjectPreparation.h"
#include "WholeSet/WholeSetExporter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unordered_map>
#include <vector>

// The combi editor, the checks before an export and the export writers each read a combi as the project
// exports it; these tests hold every one of them to the editor's reading, for a combi with a stored sound
// edit and a timbre switched off.
namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::program;

constexpr std::size_t kExportedSetLimit = std::size_t{1} << 27;
constexpr std::int64_t kExportedCombiTempo = 9000;
constexpr std::int64_t kExportedTimbreOff = 0;

Bytes exportedTimbreBlock(ByteView record, std::int64_t timbre) {
    const ByteView block =
        record.subspan(PCGCombiReader::kTimbreBlocksOffset +
                           PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre),
                       PCGTimbreSettings::kBlockBytes);
    return {block.begin(), block.end()};
}

std::int64_t exportedTimbreStatus(ByteView record, std::int64_t timbre) {
    return exportedTimbreBlock(record, timbre)[PCGCombiReader::kTimbreStatusOffset] >>
           PCGCombiReader::kTimbreStatusShift;
}

// What a user leaves on combi `address` of `source` (whose record is `original`): a sound edit with
// another tempo and timbre `off` switched off.
void storeCombiEdits(KronosProject& project, const UUID& source, const PCGObjectAddress& address,
                     ByteView original, std::int64_t off) {
    SoundControlEdit sound{source, address, Bytes(original.begin(), original.end()),
                           SoundCommonSettings::read(original)};
    sound.settings.tempo = kExportedCombiTempo;
    project.soundEdits.push_back(sound);
    CombiTimbreEdit timbre;
    timbre.sourceID = source;
    timbre.bank = address.bankID;
    timbre.index = address.index;
    timbre.timbre = off;
    timbre.expectedTimbre = exportedTimbreBlock(original, off);
    timbre.statusCode = kExportedTimbreOff;
    project.combiEdits.push_back(timbre);
}

// The record the editor shows, checked to carry both edits so that agreeing with it proves something.
Bytes combiAsEditorReadsIt(const KronosProject& project, const UUID& source, const PCGObjectAddress& address,
                           ByteView original, std::int64_t off) {
    Bytes record = ProjectCombiTableEditor::effectiveRecord(project, source, address, original);
    EXPECT_EQ(SoundCommonSettings::read(record).tempo, kExportedCombiTempo);
    EXPECT_EQ(exportedTimbreStatus(record, off), kExportedTimbreOff);
    EXPECT_NE(exportedTimbreStatus(original, off), kExportedTimbreOff);
    return record;
}

// A combi variant of `parent` for `address`: the same archived set under an id of its own.
SourceVersion ownCombiVariant(const SourceVersion& parent, const PCGObjectAddress& address) {
    SourceVersion variant = parent;
    variant.id = UUID::random();
    variant.combiVariant = CombiVariantOrigin{parent.id, address};
    return variant;
}

// The whole-set base libraryBase(): combi 7:0 plays program 17:0 on timbre 0 alone among its sounding
// timbres, so switching that timbre off frees the program's place.
TEST(ExportedCombiRecord, TheWholeSetExportAndItsReleasesReadTheBaseCombiAsTheEditorDoes) {
    test::TemporaryDirectory folder;
    test::PCGFixture base = test::libraryBase();
    const fs::path projectURL = test::openWholeSet(folder.path(), base);
    const Bytes original = test::bytesOf(base.combiRecord(7, 0));
    test::changeProject(projectURL, [&](KronosProject& project) {
        storeCombiEdits(project, *project.fullSetBaseSourceID, combi(7, 0), original, 0);
    });
    const KronosProject project = ProjectStore::load(projectURL);
    const UUID baseID = *project.fullSetBaseSourceID;
    const Bytes expected = combiAsEditorReadsIt(project, baseID, combi(7, 0), original, 0);

    EXPECT_NO_THROW(WholeSetMergeSettings::validate({program(17, 0)}, {}, project));
    KronosProject sounding = project;
    sounding.combiEdits.clear();
    test::expectErrorCase<WholeSetMergeError>(
        [&] { WholeSetMergeSettings::validate({program(17, 0)}, {}, sounding); },
        WholeSetMergeError::Case::protectedAddress);

    fs::create_directories(folder / "Out");
    WholeSetExporter::write(projectURL, folder / "Out" / "LiveSet", KarmaWaveformPolicy::preserve());
    const Bytes written = readWholeFile(folder / "Out" / "LiveSet" / "LiveSet.PCG", kExportedSetLimit);
    const PCGChunk root = PCGChunkReader::read(written);
    const ByteView record = PCGBankLookup::locate(combi(7, 0), written, root).record(written);
    EXPECT_EQ(Bytes(record.begin(), record.end()), expected);
}

// A variant of a source holding libraryBase(), its combi 7:0 placed at 7:5 of a target of the same kind.
// With timbre 0 off the combi plays no program that needs a place of its own, so the writer's renumbering
// leaves the record as the editor reads it.
TEST(ExportedCombiRecord, TheSetExportWritesAVariantsCombiAsTheEditorReadsIt) {
    test::TransferRun run;
    test::PCGFixture bank = test::libraryBase();
    const fs::path pcg = run.addSource(UUID::random(), bank);
    const SourceVersion parent = run.project.sources.back();
    const SourceVersion variant = ownCombiVariant(parent, combi(7, 0));
    run.project.sources.push_back(variant);
    const Bytes original = test::bytesOf(bank.combiRecord(7, 0));
    storeCombiEdits(run.project, variant.id, combi(7, 0), original, 0);
    const Bytes expected = combiAsEditorReadsIt(run.project, variant.id, combi(7, 0), original, 0);
    // The variant's edits are its own: the parent's combi stays as the source holds it.
    EXPECT_EQ(ProjectCombiTableEditor::effectiveRecord(run.project, parent.id, combi(7, 0), original),
              original);

    const fs::path targetURL = run.writeTarget(test::libraryBase());
    const SourceVersion target = test::SourceFolderFixture::opened(targetURL);
    const UUID resource = UUID::random();
    const std::vector<TargetDemand> demands{
        {resource, variant.id, combi(7, 0), "Klang", std::nullopt, std::nullopt}};
    const std::vector<TargetPlacement> placements{{resource, variant.id, combi(7, 0), combi(7, 5)}};
    const std::unordered_map<UUID, ProjectObjectPreparation::Source> sources{{variant.id, {variant, pcg}}};
    const ProjectObjectPreparation objects = ProjectObjectPreparation::prepare(
        demands, placements, sources, target, targetURL, run.project.soundEdits, run.project.combiEdits, {});
    ASSERT_EQ(objects.combiPlans.size(), 1U);
    EXPECT_EQ(objects.combiPlans[0].preparedCombiBytes, expected);

    PCGProjectWritePlan plan;
    plan.project = run.project;
    plan.report.objectPreparation = objects;
    PCGFile file;
    file.data = readWholeFile(targetURL, kExportedSetLimit);
    file.root = PCGChunkReader::read(file.data);
    const PCGProjectPatchList patches =
        PCGProjectPatches::collect(plan, file, *PCGSlotRewrite::setlistChunks(file.root));
    const PCGRecordLocation place = PCGProjectWriter::locate(combi(7, 5), file.data, file.root);
    EXPECT_EQ(patches.patches().at(place.offset), expected);
}

// The review source's combi 7:0 plays tone-switching programs on timbres 2 and 10; a variant's slot plays
// it with timbre 10 switched off.
TEST(ExportedCombiRecord, TheReviewListsTheTimbresOfAVariantsCombiAsTheEditorReadsThem) {
    test::ReviewSource given;
    // A variant and its parent are archived copies of one content; the review reads both where they lie.
    SourceVersion parent = given.source;
    parent.archiveRelativePath = "Sources/Live/files/Live.PCG";
    parent.contentFingerprint = std::string(64, 'c');
    const SourceVersion variant = ownCombiVariant(parent, test::kReviewCombi);
    DraftSlot slot = given.slot(0);
    slot.sourceID = variant.id;
    KronosProject project = given.project({slot});
    project.sources = {parent, variant};
    const Bytes original = test::bytesOf(given.pcg.combiRecord(7, 0));
    storeCombiEdits(project, variant.id, test::kReviewCombi, original, 10);
    const Bytes expected = combiAsEditorReadsIt(project, variant.id, test::kReviewCombi, original, 10);

    const ExportReviewInventory inventory = ExportReviewInventory::read(project);
    ASSERT_EQ(inventory.tone.size(), 1U);
    const ToneReviewCase& listed = inventory.tone[0];
    EXPECT_EQ(listed.sourceID, variant.id);
    EXPECT_EQ(listed.timbre, 2);
    EXPECT_EQ(listed.offsets, std::vector<std::int64_t>{test::ReviewSource::timbreSwitch(2)});
    EXPECT_EQ(exportedTimbreStatus(expected, 2), exportedTimbreStatus(original, 2));

    // The sound edit is checked against the source as the editor checks it.
    project.soundEdits[0].expectedRecord[PCGCombiReader::kTimbreBlocksOffset - 1] ^= 0x01;
    test::expectErrorCase<SoundEditError>([&] { ExportReviewInventory::read(project); },
                                          SoundEditError::Case::changedSource);
    test::expectErrorCase<SoundEditError>(
        [&] { ProjectCombiTableEditor::effectiveRecord(project, variant.id, test::kReviewCombi, original); },
        SoundEditError::Case::changedSource);
}

} // namespace
} // namespace tessaro
