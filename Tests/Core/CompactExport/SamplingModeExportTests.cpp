/*
 * Exports a prepared project in sampling mode and checks the folder that arrives. A compact set
 * with local samples is merged into a single bank, and one without them is delivered as an
 * ordinary compact set. `SamplingSources` lays out source, target and project, and its `prepare`
 * must run before an export because the plan comes from there. For changes during an export, an
 * observer on file reads alters one file while the merge is running; it gets its instructions
 * through variables at namespace scope, set before it is installed.
 */
#include "Tools/ExportExample/ExportExampleRun.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/SamplingModeExport.h"
#include "CompactExport/SingleBankSetExporter.h"
#include "Project/ExportFileChecksum.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A source "Sources/Live.PCG" with its local bank or without local samples, a target "Sets/Target.PCG"
// and the project prepared to export them as a compact set.
struct SamplingSources {
    test::TemporaryDirectory folder;

    explicit SamplingSources(bool withSamples) {
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Sets");
        test::soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");
        // Both variants write `Sources/Live.PCG`, so `input` fits either. With samples, the bank
        // is put beside that PCG; without, no sample file exists there at all.
        if (withSamples) {
            test::CompactFolderFixture samples;
            samples.bank.writeBank(folder / "Sources");
            samples.pcg.setSlotName(0, 0, "Piano");
            samples.pcg.write(folder / "Sources", "Live.PCG");
        } else {
            test::placementSource("L", {17}, {test::program(17, 5), test::program(17, 6)})
                .write(folder / "Sources", "Live.PCG");
        }
    }

    example::PreparedExample prepare() const { return example::prepareExample(input()); }

    // The last part of `destination` becomes the stem of the set, here `Live`. `samplingMode` is
    // left alone, so a test that runs the whole example has to switch it on itself.
    example::ExportExampleInput input() const {
        example::ExportExampleInput input;
        input.sourcePCG = folder / "Sources" / "Live.PCG";
        input.setlists = {0};
        input.targetPCG = folder / "Sets" / "Target.PCG";
        input.releasedPrograms = "U-A:0-127";
        input.projectFolder = folder / "Project";
        input.destination = folder / "Live";
        input.mode = ProjectExportMode::compactSet;
        return input;
    }

    // Every hidden temporary left beside the destination.
    std::vector<std::string> leftovers() const {
        // Looks directly in the folder that contains the destination `Live`, without descending
        // into `Project`, `Sources` or `Sets`. A name counts as temporary when it begins with a
        // dot.
        std::vector<std::string> found;
        for (const std::string& name : test::folderEntries(folder.path())) {
            if (name.starts_with(".")) {
                found.push_back(name);
            }
        }
        return found;
    }
};

TEST(SamplingModeExport, ACompactSetWithLocalSamplesArrivesAsOneSamplingBank) {
    const SamplingSources sources(true);
    const example::PreparedExample prepared = sources.prepare();
    const fs::path set = sources.folder / "Live";
    CompactInstrumentExporter::writeSamplingMode(prepared.plan, set);

    // The two kinds of set differ in their description file: `SingleBankSet.json` must be there
    // and the `CompactMappings.json` of a compact set must not.
    EXPECT_TRUE(fs::exists(set / "SingleBankSet.json"));
    EXPECT_TRUE(fs::exists(set / "README-Sampling.txt"));
    EXPECT_FALSE(fs::exists(set / "CompactMappings.json"));
    EXPECT_TRUE(sources.leftovers().empty());
    // Needs no expectation around it, since an exception that escapes fails the test.
    SingleBankSetExporter::verify(set);
}

TEST(SamplingModeExport, TheExampleDeliversTheMergedSetAndArchivesItsProofs) {
    const SamplingSources sources(true);
    example::ExportExampleInput input = sources.input();
    input.samplingMode = true;
    std::ostringstream out;
    const example::ExportExampleResult result = example::runExportExample(input, out);
    // These two checks are fatal on purpose: the lines below dereference `reportsFolder`, which
    // must not happen when it is empty. The run's own output is shown if the export was refused.
    ASSERT_FALSE(result.refusal) << out.str();
    ASSERT_TRUE(result.reportsFolder);
    // The proofs are looked up in the reports folder and the load script in the delivered set, so
    // the instrument folder itself is free of verification material.
    EXPECT_TRUE(fs::exists(*result.reportsFolder / "SingleBankSet.json"));
    EXPECT_TRUE(fs::exists(*result.reportsFolder / "Verification" / "BeforeConsolidation.PCG"));
    EXPECT_TRUE(fs::exists(sources.folder / "Live" / "Live.KSC"));
    EXPECT_EQ(result.instrumentFiles, ExportFileChecksum::inventory(sources.folder / "Live"));
}

TEST(SamplingModeExport, ACompactSetWithoutLocalSamplesArrivesUnchanged) {
    const SamplingSources sources(false);
    const example::PreparedExample prepared = sources.prepare();
    const fs::path set = sources.folder / "Live";
    CompactInstrumentExporter::writeSamplingMode(prepared.plan, set);

    // Nothing needed merging, so the ordinary `verify` for compact sets has to accept the folder
    // and find the stem taken from its name.
    EXPECT_FALSE(fs::exists(set / "SingleBankSet.json"));
    EXPECT_EQ(CompactInstrumentExporter::verify(set).destinationStem, "Live");
    EXPECT_TRUE(sources.leftovers().empty());
}

TEST(SamplingModeExport, TakesSampleFilesInAnyLetterCaseAsLocal) {
    // The last extension decides, in any letter case: `a.ksf.txt` is no sample file, nor is `kmp`
    // without a dot. The script and the PCG belong to a set but do not count as local samples.
    for (const char* path : {"a.ksf", "Set/M0000000.KMP", "A/b.Kmp"}) {
        EXPECT_TRUE(SamplingModeExport::isLocalSampleFile(path)) << path;
    }
    for (const char* path : {"Set.KSC", "Set.PCG", "kmp", "a.ksf.txt"}) {
        EXPECT_FALSE(SamplingModeExport::isLocalSampleFile(path)) << path;
    }
}

// Set by the chunk observer below: the file a read inside the merge's hidden folder changes, once; a
// relative path lies inside the sampling-mode export's own hidden folder in gSamplingFolder.
fs::path gSamplingFolder;
fs::path gTouchedFile;
// Limits the observer to one change and afterwards tells the test whether that change took place.
bool gTouched = false;

void touchDuringMerge(const fs::path& file, std::size_t) {
    // Reads outside a path containing `.single.tmp` are ignored, so that the assembly finishes
    // undisturbed and the change falls into the merge.
    if (gTouched || file.string().find(".single.tmp") == std::string::npos) {
        return;
    }
    // Set before the file is read below, so that if this read is observed as well, the nested call
    // returns at once instead of recursing.
    gTouched = true;
    fs::path touched = gTouchedFile;
    // The name of the hidden folder is not known beforehand, so it is searched by its ending.
    // `Assembly/Live/Live.PCG` then becomes a path inside that folder; an absolute path, such as
    // the project file, passes through the loop unchanged.
    for (const std::string& name : test::folderEntries(gSamplingFolder)) {
        if (touched.is_relative() && name.ends_with(".sampling.tmp")) {
            touched = gSamplingFolder / name / gTouchedFile;
        }
    }
    Bytes bytes = readWholeFile(touched, std::size_t{1} << 26);
    // One extra byte changes both the length and the digest of the file.
    bytes.push_back(0);
    test::writeFixtureFile(touched, bytes);
}

// Runs the sampling-mode export with `touched` changed once while the merge reads its own folder.
std::string sentenceWhenTouched(const SamplingSources& sources, const example::PreparedExample& prepared,
                                const fs::path& touched) {
    // All three variables are set before the observer is installed, and resetting `gTouched` lets
    // the second case make its own change.
    gSamplingFolder = sources.folder.path();
    gTouchedFile = touched;
    gTouched = false;
    const FileStager::ChunkReadObserver previous = FileStager::replaceChunkReadObserver(touchDuringMerge);
    // `caughtSentence` turns the expected exception into text, so control reaches the line that
    // puts the previous observer back and later tests are not affected.
    const std::string sentence = test::caughtSentence(
        [&] { CompactInstrumentExporter::writeSamplingMode(prepared.plan, sources.folder / "Live"); });
    FileStager::replaceChunkReadObserver(previous);
    // Without this check, a sentence could come from some other failure although the observer
    // never found a matching read.
    EXPECT_TRUE(gTouched);
    return sentence;
}

TEST(SamplingModeExport, AChangeDuringTheExportLeavesNoDestinationAndNoTemporary) {
    struct Case {
        const char* name;
        bool projectFile; // else the assembled set's PCG, which the merge proves unchanged at its end
        const char* sentence;
    };
    for (const Case& change :
         {Case{"the project saved meanwhile", true,
               "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen."},
          Case{"the merge refused", false,
               "Eine benötigte Quelle wurde während des Kompaktexports verändert."}}) {
        SCOPED_TRACE(change.name);
        const SamplingSources sources(true);
        const example::PreparedExample prepared = sources.prepare();
        // The absolute project path is changed in place, while the relative one is resolved by the
        // observer inside the hidden folder of the running export.
        const fs::path touched =
            change.projectFile ? prepared.projectURL : fs::path("Assembly/Live/Live.PCG");
        // The sentences tell the two causes apart: a changed project asks for a new plan, a
        // changed assembly file reports a source that changed during the export. The cleanup
        // expected afterwards is the same for both.
        EXPECT_EQ(sentenceWhenTouched(sources, prepared, touched), change.sentence);
        EXPECT_FALSE(fs::exists(sources.folder / "Live"));
        EXPECT_TRUE(sources.leftovers().empty());
    }
}

TEST(SamplingModeExport, RefusesADestinationBeforeWritingAnything) {
    const SamplingSources sources(false);
    const example::PreparedExample prepared = sources.prepare();
    // Creating the destination beforehand triggers the first refusal. The other two use paths that
    // do not exist yet and fail because of the location inside the project and the colon in the
    // name.
    fs::create_directories(sources.folder / "Live");
    EXPECT_EQ(test::caughtSentence([&] {
                  CompactInstrumentExporter::writeSamplingMode(prepared.plan, sources.folder / "Live");
              }),
              "Der Ausgabeordner existiert bereits.");
    EXPECT_EQ(test::caughtSentence([&] {
                  CompactInstrumentExporter::writeSamplingMode(prepared.plan,
                                                               sources.folder / "Project" / "Live");
              }),
              "Der Ausgabeordner muss außerhalb des Arbeitsprojekts und aller Quellordner liegen.");
    EXPECT_EQ(test::caughtSentence([&] {
                  CompactInstrumentExporter::writeSamplingMode(prepared.plan, sources.folder / "Li:ve");
              }),
              "Bitte einen Setnamen mit höchstens 120 Zeichen ohne Pfad- oder Steuerzeichen verwenden. Nicht "
              "darstellbare Zeichen bitte ersetzen.");
    EXPECT_TRUE(sources.leftovers().empty());
}

} // namespace
} // namespace tessaro
