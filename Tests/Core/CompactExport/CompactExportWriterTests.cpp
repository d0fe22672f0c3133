/*
 * Runs the compact export end to end on small fixture projects and checks what lands on disk.
 * CompactSources writes the source and target files, prepare() turns them into a plan, and
 * CompactInstrumentExporter::write() builds the set from it. The success tests read the finished
 * set back and compare it with its manifest, checksums and project record. The failure tests
 * change something between planning and writing, or make the last rename fail, and then expect no
 * new set, no record and no hidden temporary.
 */
#include "Tools/ExportExample/ExportExampleRun.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/CompactExportError.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/UUID.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;

// What a collection script contains when the set has no local banks: two header lines with CRLF
// endings, compared byte for byte.
constexpr std::string_view kEmptyCollection = "#KORG Script Version 1.0\r\n#v2\r\n";

// A source "Sources/Live.PCG" and a target "Sets/Target.PCG", each in a folder of its own. By default the
// source plays two programs without local samples; withSamples() makes it play the compact fixture's
// program 17:0 from the local bank "Live.KSC" beside it instead.
struct CompactSources {
    // Holds all the other paths of this struct, so a CompactSources object must live as long as
    // the plan made from it is used.
    test::TemporaryDirectory folder;
    test::CompactFolderFixture samples;

    // Writes the target only; Sources/Live.PCG appears once withoutSamples() or withSamples() has
    // run.
    CompactSources() {
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Sets");
        test::soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");
    }

    CompactSources& withoutSamples() {
        test::placementSource("L", {17}, {test::program(17, 5), test::program(17, 6)})
            .write(folder / "Sources", "Live.PCG");
        return *this;
    }

    // Writes the sample bank and the PCG into the same folder, since the program refers to the
    // bank beside it. The slot name is set before write() so that it reaches the file.
    CompactSources& withSamples() {
        samples.bank.writeBank(folder / "Sources");
        samples.pcg.setSlotName(0, 0, "Piano");
        samples.pcg.write(folder / "Sources", "Live.PCG");
        return *this;
    }

    // Project and destination are named here but not created. They are siblings under the
    // temporary folder, which keeps the default destination outside both the project and the
    // source folder, as the export demands.
    example::ExportExampleInput input() const {
        example::ExportExampleInput input;
        input.sourcePCG = folder / "Sources" / "Live.PCG";
        input.setlists = {0};
        input.targetPCG = folder / "Sets" / "Target.PCG";
        input.releasedPrograms = "U-A:0-127";
        input.startSetlist = 0;
        input.projectFolder = folder / "Project";
        input.destination = folder / "Live";
        input.mode = ProjectExportMode::compactSet;
        return input;
    }

    // Call it after withoutSamples() or withSamples(), because the input names the source file
    // they write. Changes made to files after this call count as changes since planning.
    example::PreparedExample prepare() const { return example::prepareExample(input()); }

    // Export records live in the project, not in the set. The folder may be absent when no export
    // has succeeded.
    fs::path records() const { return folder / "Project" / "CompactExports"; }

    // Every hidden temporary a writer left beside the destination.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const std::string& name : test::folderEntries(folder.path())) {
            if (name.starts_with(".")) {
                found.push_back(name);
            }
        }
        return found;
    }
};

// Splits at each line feed and keeps the rest as a last entry, so "a\nb\n" gives "a", "b" and "".
// Matching on the result compares whole lines, where a search in the text would also accept a
// fragment.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

TEST(CompactExportWriter, ASetWithoutLocalSamplesHasEmptyCollectionsAndItsRecord) {
    CompactSources sources;
    sources.withoutSamples();
    const example::PreparedExample prepared = sources.prepare();
    // A plan without local samples must count the same as a default-constructed summary.
    EXPECT_EQ(CompactInstrumentExporter::summary(prepared.plan), CompactExportSummary{});
    const fs::path set = sources.folder / "Live";
    CompactInstrumentExporter::write(prepared.plan, set);

    EXPECT_TRUE(fs::is_directory(set / "Samples"));
    EXPECT_EQ(test::folderEntries(set / "Samples"), std::set<std::string>{"Collection.KSC"});
    for (const char* script : {"Samples/Collection.KSC", "Live.KSC", "Live_UserBank.KSC"}) {
        EXPECT_EQ(test::fileText(set / script), kEmptyCollection) << script;
    }
    const std::string readme = test::fileText(set / "README.txt");
    EXPECT_THAT(textLines(readme), Contains("1. Dieses Set benötigt keine lokalen Samplebanken; die leeren "
                                            "KSC-Sammelskripte müssen nicht geladen werden."));
    EXPECT_TRUE(readme.starts_with("TESSARO – KOMPAKTES INSTRUMENTPAKET\n0 benötigte Multisamples, "));
    EXPECT_THAT(textLines(readme), Contains("Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos "
                                            "kopieren. User-Sample-Banken werden nicht direkt vom USB-Stick "
                                            "geladen."));
    EXPECT_FALSE(readme.ends_with("\n"));
    const std::string plan = test::fileText(set / "Pruefplan.md");
    EXPECT_THAT(textLines(plan), Contains("| – | – | Keine lokalen Samplebanken benötigt | – | – |"));
    // Ends in exactly one line feed, unlike the readme above, which ends in none.
    EXPECT_TRUE(plan.ends_with("\n") && !plan.ends_with("\n\n"));

    const std::string manifestText = test::fileText(set / "CompactMappings.json");
    const CompactSetManifest manifest = nlohmann::json::parse(manifestText).get<CompactSetManifest>();
    EXPECT_EQ(manifest.destinationStem, "Live");
    EXPECT_TRUE(manifest.banks.empty());
    EXPECT_FALSE(manifest.kgeSHA256);
    // Exactly one record exists, and its file name is the export id from the manifest.
    EXPECT_EQ(test::folderEntries(sources.records()),
              std::set<std::string>{manifest.exportID.toString() + ".json"});
    // The record is the manifest's text unchanged, not a second serialisation of it.
    EXPECT_EQ(test::fileText(sources.records() / (manifest.exportID.toString() + ".json")), manifestText);

    std::vector<ExportFileChecksum> listed = ExportFileChecksum::inventory(set);
    // The checksum document cannot list its own checksum, so its entry leaves the inventory before
    // the two lists are compared. The comparison also covers their order.
    std::erase_if(listed, [](const auto& file) { return file.path == ExportFileChecksum::kDocumentName; });
    EXPECT_EQ(ExportFileChecksum::decodeDocument(test::fileText(set / "Checksums.json")), listed);
    EXPECT_TRUE(sources.leftovers().empty());
}

// Fails the final move of a compact set alone: every other rename of the export goes through.
int failingFinalMove(const char* from, const char* to) {
    // Picks out the final move by the suffix of the temporary folder. Setting errno and returning
    // -1 imitates a failed system call, and the test later expects this EIO inside the FileError.
    if (std::string_view(from).ends_with(".compact.tmp")) {
        errno = EIO;
        return -1;
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target instead of replacing it, so the
    // override keeps the same guarantee for the other renames.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Swaps the rename function for the lifetime of the object. The constructor keeps the function
// that was in place and the destructor puts it back, also when an exception leaves the scope;
// otherwise later tests would run with the failing one.
struct NoReplaceRenameOverride {
    explicit NoReplaceRenameOverride(NoReplaceRename rename) : previous(replaceNoReplaceRename(rename)) {}
    ~NoReplaceRenameOverride() { replaceNoReplaceRename(previous); }
    NoReplaceRename previous;
};

TEST(CompactExportWriter, RefusedExportsLeaveNoSetRecordOrTemporary) {
    struct Refusal {
        std::string name;
        std::function<fs::path(CompactSources&)> arrange; // returns the destination
        // Doubles as a switch: an empty sentence also installs the failing rename in the loop
        // below.
        std::string sentence;                             // empty: a file error
    };
    const std::vector<Refusal> refusals{
        {"project touched",
         [](CompactSources& sources) {
             // Appends one space after planning, which leaves the JSON valid but changes the
             // file's bytes.
             std::FILE* file = std::fopen((sources.folder / "Project" / "project.json").c_str(), "a");
             std::fputs(" ", file);
             std::fclose(file);
             return sources.folder / "Live";
         },
         "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen."},
        {"inside the project", [](CompactSources& sources) { return sources.folder / "Project" / "Live"; },
         "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen."},
        {"existing",
         [](CompactSources& sources) {
             // Creates the destination beforehand, the one case in which it exists before the
             // export starts.
             fs::create_directory(sources.folder / "Live");
             return sources.folder / "Live";
         },
         "Der Ausgabeordner existiert bereits."},
        {"no set name", [](CompactSources& sources) { return sources.folder / "Live:Set"; },
         ExportSetNameError::invalid().description()},
        {"failed final move", [](CompactSources& sources) { return sources.folder / "Live"; }, ""},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Fresh folders for each case, so leftovers of one refusal cannot show up in the next.
        CompactSources sources;
        sources.withoutSamples();
        const example::PreparedExample prepared = sources.prepare();
        const fs::path destination = refusal.arrange(sources);
        // Recorded after arrange() and compared after the export, so the check covers both
        // directions: an existing folder must survive, and a missing one must not appear.
        const bool existed = fs::exists(destination);
        try {
            // Declared inside the try block, so unwinding restores the real rename before a
            // handler runs. emplace() builds the object in place; a copied temporary would restore
            // the function as it is destroyed.
            std::optional<NoReplaceRenameOverride> failing;
            if (refusal.sentence.empty()) {
                failing.emplace(&failingFinalMove);
            }
            CompactInstrumentExporter::write(prepared.plan, destination);
            // Reached only when write() returns, so an export that goes through by mistake does
            // not pass silently.
            ADD_FAILURE() << "written";
        } catch (const FileError& error) {
            // A file error is right only for the case without a sentence; for the others this
            // prints what went wrong.
            EXPECT_TRUE(refusal.sentence.empty()) << error.description();
            EXPECT_EQ(error.errorNumber(), EIO);
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), refusal.sentence);
        }
        EXPECT_EQ(fs::exists(destination), existed);
        EXPECT_TRUE(sources.leftovers().empty());
        // A missing records folder and an empty one both count as no record.
        EXPECT_TRUE(!fs::exists(sources.records()) || fs::is_empty(sources.records()));
    }
}

TEST(CompactExportWriter, ASetWithLocalSamplesCarriesItsRenumberedBankAndProvesIt) {
    CompactSources sources;
    sources.withSamples();
    const example::PreparedExample prepared = sources.prepare();
    // Stops here if the plan cannot stand alone, since the export below depends on it.
    ASSERT_TRUE(prepared.plan.assessment.canCreateStandaloneSet());
    const CompactExportSummary counts = CompactInstrumentExporter::summary(prepared.plan);
    EXPECT_EQ(counts.bankCount, 1);
    EXPECT_EQ(counts.multisampleCount, 3); // Piano and both sides of the stereo pad
    EXPECT_EQ(counts.omittedMultisampleCount, 0);

    const fs::path set = sources.folder / "Live";
    CompactInstrumentExporter::write(prepared.plan, set);
    const std::string collection = test::fileText(set / "Samples" / "Collection.KSC");
    EXPECT_NE(collection, kEmptyCollection);
    // Both scripts beside the set's PCG repeat the collection in Samples byte for byte.
    EXPECT_EQ(test::fileText(set / "Live.KSC"), collection);
    EXPECT_EQ(test::fileText(set / "Live_UserBank.KSC"), collection);
    EXPECT_THAT(textLines(test::fileText(set / "README.txt")),
                Contains("1. Lade Samples/Collection.KSC im User-Sample-Bank-/Streaming-Modus."));
    EXPECT_EQ(CompactInstrumentExporter::verify(set).banks.size(), 1u);
}

TEST(CompactExportWriter, ATemporaryAKilledExportLeftIsClearedByTheNextOne) {
    CompactSources sources;
    sources.withoutSamples();
    const example::PreparedExample prepared = sources.prepare();
    // As a killed writer leaves it: its lock file nobody holds any more, and part of a set.
    const fs::path abandoned = sources.folder / ("." + UUID::random().toString() + ".compact.tmp");
    fs::create_directories(abandoned / "Samples");
    test::writeFixtureFile(abandoned / ".writer.lock", "");
    test::writeFixtureFile(abandoned / "Live.PCG", "part");

    CompactInstrumentExporter::write(prepared.plan, sources.folder / "Live");
    EXPECT_TRUE(sources.leftovers().empty());
    // The lock file belongs to the writing phase and must not travel into the finished set.
    EXPECT_FALSE(fs::exists(sources.folder / "Live" / ".writer.lock"));
    EXPECT_EQ(CompactInstrumentExporter::verify(sources.folder / "Live").destinationStem, "Live");
}

TEST(CompactExportWriter, ASourceSampleChangedAfterPlanningStopsTheExport) {
    CompactSources sources;
    sources.withSamples();
    const example::PreparedExample prepared = sources.prepare();
    // A sample the set carries, as the plan reads it: from the source's archive in the project.
    const CompactSamplePlan planned = CompactInstrumentExporter::samplePlan(prepared.plan);
    // Maps file names to the paths they are read from; at(0) throws if the plan has no bank.
    const std::map<std::string, fs::path>& carried = planned.banks.at(0).sources;
    const auto ksf = std::find_if(carried.begin(), carried.end(),
                                  [](const auto& entry) { return entry.first.ends_with(".KSF"); });
    ASSERT_NE(ksf, carried.end());
    const fs::path sample = ksf->second;
    Bytes bytes = readWholeFile(sample, std::size_t{1} << 20);
    // Flipping all bits of the last byte is certain to change it, for example 0x00 to 0xFF, while
    // the file size stays the same. A check of the size alone would miss this.
    bytes.back() ^= 0xFF;
    // Opening for update needs write permission, which is added here without touching the other
    // bits.
    fs::permissions(sample, fs::perms::owner_write, fs::perm_options::add);
    // Mode "r+b" does not truncate and starts at offset 0, so the write below replaces the content
    // in place.
    std::FILE* file = std::fopen(sample.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    try {
        CompactInstrumentExporter::write(prepared.plan, sources.folder / "Live");
        ADD_FAILURE() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "Eine benötigte Quelle wurde während des Kompaktexports verändert.");
    }
    // The change is noticed before the set reaches its final name, so neither the folder nor a
    // temporary remains.
    EXPECT_FALSE(fs::exists(sources.folder / "Live"));
    EXPECT_TRUE(sources.leftovers().empty());
    EXPECT_FALSE(fs::exists(sources.records()) && !fs::is_empty(sources.records()));
}

} // namespace
} // namespace tessaro
