/*
 * Runs WholeSetExporter from a stored project to a finished folder and back through its read-back.
 * The fixture opens a small set as a project; tests edit that project through ProjectStore or
 * directly, write it to Out/LiveSet, and then compare bytes, manifest and read-me, or damage the
 * folder and expect verify to refuse it. Refused writes must leave neither the destination nor a
 * staging folder behind. Two tests step in during a write through replaceable hooks, whose state
 * lives in namespace variables and which have to be put back afterwards.
 */
#include "Document/LibraryRecords.h"
#include "Document/PCGProjectWriteError.h"
#include "Document/ProjectError.h"
#include "Export/ExportDestination.h"
#include "Project/ExportFileChecksum.h"
#include "Project/LibraryLayout.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetExporter.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <sys/uio.h>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::prg;

// This is 134,217,728 bytes, passed to readWholeFile wherever a whole PCG may have to be read.
constexpr std::size_t kLargeFile = std::size_t{1} << 27;

std::string readText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kLargeFile);
    return {bytes.begin(), bytes.end()};
}

WholeSetExportManifest manifestOf(const fs::path& folder) {
    return WholeSetExportManifest::decodeDocument(readText(folder / "WholeSet.json"));
}

// The added byte is a space, which JSON allows after its last token. A project file changed this
// way still parses, so only a comparison of its bytes or digest can notice the change.
void appendByte(const fs::path& file) {
    Bytes bytes = readWholeFile(file, kLargeFile);
    bytes.push_back(' ');
    test::writeFixtureFile(file, bytes);
}

// Members are initialised in the order of their declaration, and projectURL is built from folder
// and base. Both must therefore stay declared before it.
class WholeSetExporterTest : public testing::Test {
protected:
    void write(const fs::path& destination) {
        WholeSetExporter::write(projectURL, destination, KarmaWaveformPolicy::preserve());
    }

    test::TemporaryDirectory folder;
    test::PCGFixture base = test::wholeSetBase();
    fs::path projectURL = test::openWholeSet(folder.path(), base);
    fs::path liveSet = folder / "Out" / "LiveSet";

public:
    WholeSetExporterTest() { fs::create_directories(folder / "Out"); }
};

TEST_F(WholeSetExporterTest, AnUneditedSetIsWrittenBackAsItsBaseWithItsFilesAndProofs) {
    write(liveSet);

    // The written PCG and the base proof are both compared with the fixture's own bytes, so even a
    // single changed byte in an unedited set would show.
    EXPECT_EQ(readWholeFile(liveSet / "LiveSet.PCG", kLargeFile), base.bytes());
    EXPECT_EQ(readWholeFile(liveSet / "Verification" / "BasePCG.bin", kLargeFile), base.bytes());
    EXPECT_EQ(readText(liveSet / "LiveSet.KSC"), test::kBaseScript);
    EXPECT_EQ(readText(liveSet / "Verification" / "LoadScript-0.bin"), test::kBaseScript);

    const WholeSetExportManifest manifest = manifestOf(liveSet);
    EXPECT_FALSE(manifest.instrumentReady);
    EXPECT_TRUE(manifest.changes.empty());
    EXPECT_EQ(manifest.removedPrograms, std::vector<PCGObjectAddress>{});
    EXPECT_EQ(manifest.pcg, "LiveSet.PCG");
    EXPECT_EQ(manifest.originalPCG, "LiveSet.PCG");
    EXPECT_EQ(manifest.destinationStem, "LiveSet");
    EXPECT_FALSE(manifest.merge);
    EXPECT_FALSE(manifest.companionKGE);
    ASSERT_TRUE(manifest.loadScripts);
    // One script means one proof, numbered from 0. No collection was appended, so the script on
    // disk and its proof hold the same text.
    ASSERT_EQ(manifest.loadScripts->size(), 1u);
    EXPECT_EQ(manifest.loadScripts->front().path, "LiveSet.KSC");
    EXPECT_EQ(manifest.loadScripts->front().baselineProof, "Verification/LoadScript-0.bin");
    EXPECT_FALSE(manifest.loadScripts->front().appendedCollection);
    std::vector<std::string> originals;
    for (const ExportFileChecksum& file : manifest.originalFiles) {
        originals.push_back(file.path);
    }
    EXPECT_EQ(originals, (std::vector<std::string>{"LiveSet.KSC", "LiveSet.PCG"}));
    // The keys of absent members are left out, not written as null.
    const std::string document = readText(liveSet / "WholeSet.json");
    EXPECT_EQ(document.find("\"merge\""), std::string::npos);
    EXPECT_EQ(document.find("null"), std::string::npos);

    const std::string readme = readText(liveSet / "README-WholeSet.txt");
    EXPECT_NE(readme.find("\nLiveSet.PCG · LiveSet.KSC\n"), std::string::npos);
    EXPECT_EQ(readme.find("Ausdrücklich entfernte"), std::string::npos);
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder / "Out").empty());
    EXPECT_NO_THROW(WholeSetExporter::verify(liveSet));
}

TEST_F(WholeSetExporterTest, ARenamedSetListChangesItsTwoRecordsAndTheirChecksumsInOffsetOrder) {
    // One new name touches two records, and each of them sits in a bank with its own checksum
    // byte. That makes four ranges: checksum, record, checksum, record.
    const KronosProject project = ProjectStore::load(projectURL);
    ProjectStore::renameDraftSetlist(project.draftSetlists[0].id, "Probe", projectURL);
    write(liveSet);

    const WholeSetExportManifest manifest = manifestOf(liveSet);
    ASSERT_EQ(manifest.changes.size(), 4u);
    std::vector<std::int64_t> lengths;
    // Offsets must rise strictly from range to range, which also rules out two ranges starting at
    // the same byte.
    for (std::size_t index = 0; index < manifest.changes.size(); ++index) {
        lengths.push_back(manifest.changes[index].length);
        if (index > 0) {
            EXPECT_LT(manifest.changes[index - 1].offset, manifest.changes[index].offset);
        }
    }
    // Each bank's checksum byte (its header's last byte) lies 13 bytes before its first record.
    ASSERT_EQ(lengths[0], 1);
    ASSERT_EQ(lengths[2], 1);
    EXPECT_EQ(manifest.changes[1].offset - manifest.changes[0].offset, 13);
    EXPECT_EQ(manifest.changes[3].offset - manifest.changes[2].offset, 13);
    // A multiset is compared because the test does not fix which of the two banks comes first in
    // the file. Only the pair of record lengths, 69,416 and 3,612 bytes, is required.
    EXPECT_EQ(std::multiset<std::int64_t>({lengths[1], lengths[3]}),
              (std::multiset<std::int64_t>{69'416, 3'612}));

    const Bytes set = readWholeFile(liveSet / "LiveSet.PCG", kLargeFile);
    // The changed range covers the record from its first byte, where the name stands, so the first
    // five bytes of the range must spell the new name.
    const std::string name(set.begin() + manifest.changes[1].offset,
                           set.begin() + manifest.changes[1].offset + 5);
    EXPECT_EQ(name, "Probe");
}

TEST_F(WholeSetExporterTest, ARemovedProgramIsWrittenAsASilentInitProgramAndNamedInTheReadme) {
    test::changeProject(projectURL, [](KronosProject& project) { project.removedPrograms = {prg(17, 3)}; });
    write(liveSet);

    const WholeSetExportManifest manifest = manifestOf(liveSet);
    EXPECT_EQ(manifest.removedPrograms, std::vector<PCGObjectAddress>{prg(17, 3)});
    const Bytes set = readWholeFile(liveSet / "LiveSet.PCG", kLargeFile);
    // The expected set is a copy of the base in which only this record is replaced. Comparing
    // whole files then proves that the removal disturbed nothing else.
    test::PCGFixture expected = base;
    const auto record = expected.programRecord(17, 3);
    const Bytes empty =
        TargetProgramRemoval::emptyRecord(Bytes(record.begin(), record.end()), PCGProgramEngine::hd1);
    std::copy(empty.begin(), empty.end(), record.begin());
    EXPECT_EQ(set, expected.bytes());
    EXPECT_NE(
        readText(liveSet / "README-WholeSet.txt")
            .find(
                "Ausdrücklich entfernte Programs sind als stumme Init-Plätze exportiert: Program U-A 003.\n"),
        std::string::npos);
}

TEST_F(WholeSetExporterTest, ReadBackRefusesAnyFileTheManifestDoesNotAccountFor) {
    write(liveSet);
    test::writeFixtureFile(liveSet / "Extra.txt", "x");
    // The list is read while it still describes the folder as written, and is extended only after
    // the first refusal. The two refusals thus cover an unlisted extra file and a listed one.
    std::vector<ExportFileChecksum> listed =
        ExportFileChecksum::decodeDocument(readText(liveSet / "Checksums.json"));
    EXPECT_EQ(test::caughtSentence([&] { WholeSetExporter::verify(liveSet); }),
              "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.");
    // Listing it with its right digest does not make it part of the set.
    listed.push_back({"Extra.txt", FileStager::hashFile(liveSet / "Extra.txt")});
    test::writeFixtureFile(liveSet / "Checksums.json", ExportFileChecksum::encodeDocument(listed));
    test::expectErrorCase<WholeSetExportError>([&] { WholeSetExporter::verify(liveSet); },
                                               WholeSetExportError::Case::invalidOutput);
}

// Writes the manifest back changed, with the checksum list updated to match, so that only the manifest's own
// checks can refuse the folder.
void rewriteManifest(const fs::path& folder, const std::function<void(WholeSetExportManifest&)>& change) {
    WholeSetExportManifest manifest = manifestOf(folder);
    change(manifest);
    // The manifest has to be on disk before its digest is taken below, as hashFile reads the file
    // and not the object in memory.
    test::writeFixtureFile(folder / "WholeSet.json", manifest.encodeDocument());
    std::vector<ExportFileChecksum> listed =
        ExportFileChecksum::decodeDocument(readText(folder / "Checksums.json"));
    for (ExportFileChecksum& file : listed) {
        if (file.path == "WholeSet.json") {
            file.sha256 = FileStager::hashFile(folder / "WholeSet.json");
        }
    }
    test::writeFixtureFile(folder / "Checksums.json", ExportFileChecksum::encodeDocument(listed));
}

TEST_F(WholeSetExporterTest, ReadBackRefusesAManifestThatDoesNotProveTheFolder) {
    const KronosProject project = ProjectStore::load(projectURL);
    ProjectStore::renameDraftSetlist(project.draftSetlists[0].id, "Probe", projectURL);
    write(liveSet);
    // The edits below index the first two changes directly, so the test stops here if the rename
    // did not produce them.
    ASSERT_EQ(manifestOf(liveSet).changes.size(), 4u);
    const fs::path copy = folder / "Out" / "Copy";
    // Each edit leaves a manifest that can still be encoded and decoded but contradicts itself or
    // the folder. Dropping the last change, for instance, leaves three ranges for four
    // differences, so one altered record is no longer explained. The last three claim cleared
    // places that hold a kept program, a combi and a preset program.
    const std::vector<std::pair<std::string, std::function<void(WholeSetExportManifest&)>>> broken{
        {"ready", [](auto& m) { m.instrumentReady = true; }},
        {"schema", [](auto& m) { m.schemaVersion = 2; }},
        {"overlap", [](auto& m) { m.changes[1].offset = m.changes[0].offset; }},
        {"empty range", [](auto& m) { m.changes[0].length = 0; }},
        {"empty base range", [](auto& m) { m.changes[0].originalLength = 0; }},
        {"change left out", [](auto& m) { m.changes.pop_back(); }},
        {"upper-case digest", [](auto& m) { m.baseSHA256 = "A" + m.baseSHA256.substr(1); }},
        {"other stem", [](auto& m) { m.destinationStem = "Other"; }},
        {"original in a folder", [](auto& m) { m.originalPCG = "Sub/LiveSet.PCG"; }},
        {"no script", [](auto& m) { m.loadScripts = std::vector<WholeSetLoadScript>{}; }},
        {"kept program cleared", [](auto& m) { m.removedPrograms = {prg(17, 3)}; }},
        {"combi cleared", [](auto& m) { m.removedPrograms = {test::cmb(7, 0)}; }},
        {"preset program cleared", [](auto& m) { m.removedPrograms = {prg(0, 0)}; }},
    };
    for (const auto& [name, change] : broken) {
        // Every edit gets a new copy, so faults do not add up. On the first pass there is no copy
        // yet, which remove_all accepts without an error.
        fs::remove_all(copy);
        fs::copy(liveSet, copy, fs::copy_options::recursive);
        rewriteManifest(copy, change);
        EXPECT_EQ(test::caughtErrorCase<WholeSetExportError>([&] { WholeSetExporter::verify(copy); }),
                  WholeSetExportError::Case::invalidOutput)
            << name;
    }
}

TEST_F(WholeSetExporterTest, ReadBackRefusesADocumentNestedTooDeeplyNamingIt) {
    write(liveSet);
    const fs::path copy = folder / "Out" / "Copy";
    for (const char* name : {"WholeSet.json", "Checksums.json"}) {
        for (const std::size_t levels : test::kHostileNestingLevels) {
            SCOPED_TRACE(levels);
            fs::remove_all(copy);
            fs::copy(liveSet, copy, fs::copy_options::recursive);
            // The checksum list is not updated here, so a replaced WholeSet.json no longer matches
            // its digest either. The JSON error is still the one expected, so the document has to
            // be parsed before a mismatch is reported.
            test::writeFixtureFile(copy / name, test::deeplyNestedDocument(levels));
            try {
                WholeSetExporter::verify(copy);
                // Reached only if verify returns normally. An exception of another type is not
                // caught here and fails the test by itself.
                ADD_FAILURE() << "the folder verified";
            } catch (const JSONDocumentError& error) {
                EXPECT_EQ(error.fileName(), name);
            }
        }
    }
}

TEST_F(WholeSetExporterTest, AWrittenFolderListsItsOriginalsAndScriptsForCaptureUntilAByteChanges) {
    write(liveSet);
    // LiveSet.KSC is named twice, once as an original file and once as a load script; the
    // inventory does not merge the two.
    EXPECT_EQ(
        WholeSetExporter::inventory(liveSet, "LiveSet.PCG"),
        (std::vector<fs::path>{liveSet / "LiveSet.KSC", liveSet / "LiveSet.PCG", liveSet / "LiveSet.KSC"}));
    // A PCG name that does not belong to the export and a folder that is no export both give an
    // empty list. Only an export that no longer matches its manifest is an error.
    EXPECT_TRUE(WholeSetExporter::inventory(liveSet, "Other.PCG").empty());
    EXPECT_TRUE(WholeSetExporter::inventory(folder / "Out", "LiveSet.PCG").empty());

    appendByte(liveSet / "LiveSet.KSC");
    test::expectErrorCase<WholeSetExportError>([&] { WholeSetExporter::inventory(liveSet, "LiveSet.PCG"); },
                                               WholeSetExportError::Case::invalidOutput);
}

TEST_F(WholeSetExporterTest, CapturingTheWrittenFolderArchivesItsOriginalsAndScriptsUntilAByteChanges) {
    write(liveSet);
    // This local hides the fixture's projectURL: the capture goes to a project of its own and not
    // to the one that was exported.
    const fs::path projectURL = folder / "Capture" / "project.json";
    fs::create_directories(projectURL.parent_path());
    const auto capture = [&] {
        // The manifest is created anew inside the lambda, so the second capture cannot report
        // files left over from the first.
        std::optional<SourceArchiveManifest> manifest;
        ProjectSourceArchive::capture(test::SourceFolderFixture::opened(liveSet / "LiveSet.PCG"), projectURL,
                                      false, WholeSetExporter::exportWriters().exportFolders, manifest);
        // The inventory may name a script twice, but the archive paths are gathered in a set, so
        // LiveSet.KSC counts once here.
        std::set<std::string> paths;
        for (const SourceArchiveEntry& entry : manifest.value().files) {
            paths.insert(entry.path);
        }
        return paths;
    };
    EXPECT_EQ(capture(), (std::set<std::string>{"files/LiveSet.KSC", "files/LiveSet.PCG"}));

    appendByte(liveSet / "LiveSet.KSC");
    test::expectErrorCase<WholeSetExportError>(capture, WholeSetExportError::Case::invalidOutput);
}

TEST_F(WholeSetExporterTest, AFolderOfAnotherWriterOrWithAMergeIsRefused) {
    write(liveSet);
    WholeSetExportManifest manifest = manifestOf(liveSet);
    manifest.merge = WholeSetMergeManifest{};
    test::writeFixtureFile(liveSet / "WholeSet.json", manifest.encodeDocument());
    test::expectErrorCase<WholeSetExportError>([&] { WholeSetExporter::verify(liveSet); },
                                               WholeSetExportError::Case::invalidOutput);
    const fs::path other = folder / "Out" / "Other";
    fs::create_directories(other);
    // A sampling-mode set is judged by its own verification, which cannot decode this manifest.
    test::writeFixtureFile(other / "SingleBankSet.json", "{}");
    EXPECT_EQ(
        test::caughtSentence([&] { WholeSetExporter::verify(other); }),
        "„SingleBankSet.json“ ist beschädigt: Der Eintrag „schemaVersion“ fehlt oder hat nicht das richtige "
        "Format.");
}

// The project file changes while the folder is read back.
fs::path touchedProject;
// The path is taken out of the variable before the project is touched, so the reads of later
// chunks find it empty and add nothing. One run therefore changes the project by exactly one byte.
void touchProjectOnce(const fs::path&, std::size_t) {
    if (!touchedProject.empty()) {
        const fs::path project = std::exchange(touchedProject, {});
        appendByte(project);
    }
}

TEST_F(WholeSetExporterTest, RefusalsLeaveNeitherDestinationNorStagingFolder) {
    const auto expectRefused = [&](const fs::path& destination, std::string_view sentence) {
        EXPECT_EQ(test::caughtSentence([&] { write(destination); }), sentence) << destination;
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder / "Out").empty()) << destination;
    };
    const std::string inside =
        "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.";
    // The project's own folder and its source folder are both forbidden as places for an export,
    // although neither destination exists yet.
    expectRefused(projectURL.parent_path() / "LiveSet", inside);
    expectRefused(projectURL.parent_path() / "Sources" / "LiveSet", inside);
    EXPECT_FALSE(fs::exists(projectURL.parent_path() / "LiveSet"));
    fs::create_directories(folder / "Out" / "Taken");
    expectRefused(folder / "Out" / "Taken", "Der Ausgabeordner existiert bereits.");
    // The colon makes the folder name invalid as a set name, and the folder must not have been
    // created by the time this is noticed.
    expectRefused(folder / "Out" / "A:B", ExportSetNameError::invalid().description());
    EXPECT_FALSE(fs::exists(folder / "Out" / "A:B"));

    // The path is set before the observer is installed, since an empty path makes the observer do
    // nothing. The checks in expectRefused do not end the test when they fail, so the previous
    // observer is still put back.
    touchedProject = projectURL;
    const FileStager::ChunkReadObserver previous = FileStager::replaceChunkReadObserver(touchProjectOnce);
    expectRefused(liveSet,
                  "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.");
    FileStager::replaceChunkReadObserver(previous);
    EXPECT_FALSE(fs::exists(liveSet));
    EXPECT_TRUE(test::leftoverTemporaryFiles(folder / "Out").empty());
}

// Whether the open file `descriptor` is the temporary of a checksum list.
bool writesChecksums(int descriptor) {
    // The write hook gets only a descriptor, so the file name is looked up through Linux's /proc
    // links. If the link cannot be read, the answer is false and the write counts as an ordinary
    // one.
    std::error_code error;
    const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return !error && file.filename().string().starts_with(".Checksums.json.");
}

// One byte of a PCG in the staging folder beside `changedBeside` is inverted on disk as soon as the checksum
// list has been written: after every digest was taken, before the read-back.
fs::path changedBeside;
// Path of the file to damage, relative to the staging folder.
std::string changedPCG;
ssize_t changingPCGAfterChecksums(int descriptor, const iovec* pieces, int count) {
    // The real write comes first, so the checksum list already holds its bytes when the PCG is
    // changed.
    const ssize_t written = ::writev(descriptor, pieces, count);
    if (!changedBeside.empty() && writesChecksums(descriptor)) {
        // The exchange runs once, before the loop, and empties changedBeside. A later write, or
        // one made from inside this loop, then passes straight through.
        for (const fs::directory_entry& entry : fs::directory_iterator(std::exchange(changedBeside, {}))) {
            if (entry.path().filename().string().ends_with(".whole.tmp")) {
                Bytes bytes = readWholeFile(entry.path() / changedPCG, kLargeFile);
                // Inverting all eight bits always gives a different byte and leaves the size
                // alone, so the damage cannot be found by comparing lengths.
                bytes[bytes.size() / 2] ^= 0xFF;
                test::writeFixtureFile(entry.path() / changedPCG, bytes);
            }
        }
    }
    return written;
}

TEST_F(WholeSetExporterTest, APCGChangedOnDiskAfterItsDigestWasListedFailsTheReadBack) {
    const KronosProject project = ProjectStore::load(projectURL);
    ProjectStore::renameDraftSetlist(project.draftSetlists[0].id, "Probe", projectURL);
    // Both the set itself and the base proof must be read again from disk. The same destination
    // serves both passes, because a refused write leaves nothing there.
    for (const char* pcg : {"LiveSet.PCG", "Verification/BasePCG.bin"}) {
        SCOPED_TRACE(pcg);
        // The hook clears this variable when it acts, so it has to be set again for each pass.
        changedBeside = folder / "Out";
        changedPCG = pcg;
        const WriteFunction previous = replaceWriteFunction(changingPCGAfterChecksums);
        // The outcome is stored first and judged only after the original write function is back in
        // place.
        const std::optional<WholeSetExportError::Case> refused =
            test::caughtErrorCase<WholeSetExportError>([&] { write(liveSet); });
        replaceWriteFunction(previous);
        // If the variable is still set, the hook never saw the checksum list, and the refusal
        // would prove nothing about the read-back.
        EXPECT_TRUE(changedBeside.empty()) << "the checksum list was not written";
        EXPECT_EQ(refused, WholeSetExportError::Case::invalidOutput);
        EXPECT_FALSE(fs::exists(liveSet));
        EXPECT_TRUE(test::leftoverTemporaryFiles(folder / "Out").empty());
    }
}

TEST_F(WholeSetExporterTest, WhatTheRendererCannotWriteIsRefusedBeforeAnyFolderIsMade) {
    const KronosProject original = ProjectStore::load(projectURL);
    // No stored project holds such a name any more: its validation refuses it at load and at commit.
    KronosProject longName = original;
    // The name has 32 characters where 24 are allowed. Rendering the project straight from memory
    // reaches the renderer's own check without passing through the store.
    longName.draftSetlists[0].name = "Ein Name, zu lang für den Kronos";
    EXPECT_THAT(
        test::caughtSentence([&] { WholeSetExporter::render(longName); }),
        testing::EndsWith("Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen."));

    test::changeProject(projectURL, [&](KronosProject& project) {
        project = original;
        // The added slot copies an existing one but needs an id of its own, or two slots of the
        // project would share one.
        DraftSlot added = original.draftSetlists[1].slots[0];
        added.id = UUID::random();
        project.libraryEntries.push_back({added, prg(17, 9)});
    });
    // The writer merges such additions; rendering them without the merge's plan would lose them.
    EXPECT_EQ(test::caughtSentence([&] { WholeSetExporter::render(ProjectStore::load(projectURL)); }),
              WholeSetExportError::additionsNeedMerge().description());
    EXPECT_TRUE(fs::is_empty(folder / "Out"));
}

} // namespace
} // namespace tessaro
