#include "Benchmarks/ExportExample/ExportExampleRun.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/InMemoryAppEnvironment.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::program;

// A source "Sources/Live.PCG" whose set list 0 plays its programs 17/5 and 17/6 in slots 0 and 1, and a
// target "Sets/Target.PCG" with program banks 17 and 18 and combi bank 7, each in a folder of its own.
struct ExampleSources {
    test::TemporaryDirectory folder;

    ExampleSources() {
        fs::create_directories(folder / "Sources");
        test::placementSource("L", {17}, {program(17, 5), program(17, 6)})
            .write(folder / "Sources", "Live.PCG");
        fs::create_directories(folder / "Sets");
        test::soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");
    }

    example::ExportExampleInput input(ProjectExportMode mode) const {
        example::ExportExampleInput input;
        input.sourcePCG = folder / "Sources" / "Live.PCG";
        input.setlists = {0};
        input.targetPCG = folder / "Sets" / "Target.PCG";
        input.releasedPrograms = "U-A:0-127";
        input.startSetlist = 0;
        input.projectFolder = folder / "Project";
        input.destination = folder / "Export";
        input.mode = mode;
        return input;
    }

    // Runs the example in `mode`; the test fails when it does not write the folder.
    example::ExportExampleResult run(ProjectExportMode mode) {
        std::ostringstream out;
        example::ExportExampleResult result = example::runExportExample(input(mode), out);
        EXPECT_FALSE(result.refusal) << out.str();
        printed = out.str();
        return result;
    }

    std::string printed; // by the last run

    // Every name in the folder that begins with "." and ends in ".export.tmp".
    std::set<std::string> stagingLeftovers() const {
        std::set<std::string> found;
        for (const std::string& name : test::folderEntries(folder.path())) {
            if (name.starts_with(".") && name.ends_with(".export.tmp")) {
                found.insert(name);
            }
        }
        return found;
    }
};

std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

TEST(ProjectExportEndToEnd, AReviewPackageHoldsTheCandidateItsReportsAndTheResumableProject) {
    ExampleSources sources;
    const example::ExportExampleResult result = sources.run(ProjectExportMode::reviewPackage);
    ASSERT_FALSE(result.refusal);
    const fs::path package = sources.folder / "Export";

    const PCGFile candidate = PCGChunkReader::read(package / "Candidate.PCG");
    PCGSetListReader::validate(candidate.root, candidate.data);
    const KronosProject snapshot = ProjectStore::load(package / "ProjectSnapshot.json");
    ASSERT_TRUE(snapshot.exportSettings.has_value());
    EXPECT_EQ(snapshot.exportSettings->basePCGRelativePath, "ExportBase/Target.PCG");
    ASSERT_EQ(snapshot.draftSetlists.size(), 1u);
    EXPECT_TRUE(snapshot.draftSetlists[0].settings.has_value());
    EXPECT_NO_THROW(ProjectSetlistSettingsEditor::verifyExported(snapshot, package));
    EXPECT_NO_THROW(ProjectSoundEditor::verifyExported(snapshot, package));

    EXPECT_FALSE(fs::exists(package / "Candidate.KGE"));
    EXPECT_EQ(test::fileText(package / "Samples" / "Collection.KSC"), "#KORG Script Version 1.0\r\n#v2\r\n");
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->mode, ProjectExportMode::reviewPackage);
    EXPECT_FALSE(result.report->instrumentReady);
    EXPECT_EQ(result.report->objectCount, 2);
    EXPECT_EQ(result.report->slotCount, 2);
    EXPECT_EQ(result.report->sampleBankCount, 0);
    EXPECT_EQ(result.report->assessment, result.assessment);

    const nlohmann::json plan = JSONCoding::decodeDocument(test::fileText(package / "VerificationPlan.json"));
    EXPECT_EQ(keysOf(plan),
              (std::set<std::string>{"base", "geCopies", "karmaWaveformPolicy", "output", "patterns",
                                     "placements", "programReuse", "programUsageVersion", "project",
                                     "sampleBankRoutes", "sampleBanks", "sampleNamespaceVersion",
                                     "samplingRAMBanks", "secondary", "startSetlist"}));
    EXPECT_EQ(plan.at("base"), "ExportBase/Target.PCG");
    EXPECT_EQ(plan.at("startSetlist"), 0);
    EXPECT_EQ(plan.at("placements").size(), 2u);

    const std::string readme = test::fileText(package / "README.txt");
    EXPECT_TRUE(
        readme.starts_with("TESSARO – PRÜFPAKET\nStatus: Nicht als vollständiges Set freigegeben.\n\n"));
    EXPECT_NE(readme.find("- 000/000: Slot 0\n- 000/001: Slot 1"), std::string::npos) << readme;
    EXPECT_TRUE(fs::is_regular_file(package / "Resume.json"));
    EXPECT_TRUE(fs::is_regular_file(package / "ExportBase" / "Target.PCG"));
    EXPECT_FALSE(fs::exists(package / "SourceObjects"));
    EXPECT_TRUE(result.checksumsMatchFolder);
    EXPECT_TRUE(sources.stagingLeftovers().empty());
}

TEST(ProjectExportEndToEnd, WithOnlyTheInstrumentOpenACompleteSetIsWrittenToo) {
    ExampleSources sources;
    const example::ExportExampleResult result = sources.run(ProjectExportMode::completeSet);
    ASSERT_FALSE(result.refusal);
    EXPECT_TRUE(result.assessment.softwareBlockers().empty()) << sources.printed;
    ASSERT_EQ(result.assessment.blockers().size(), 1u);
    EXPECT_EQ(result.assessment.blockers()[0].id, "project/instrument/KRONOS-X-OS3.2.1");
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->mode, ProjectExportMode::completeSet);
    EXPECT_FALSE(result.report->instrumentReady);
    EXPECT_TRUE(test::fileText(sources.folder / "Export" / "README.txt")
                    .starts_with("TESSARO – SOFTWARESEITIG VORBEREITETES ZIELSET\n"));
    EXPECT_TRUE(result.checksumsMatchFolder);
    EXPECT_NE(sources.printed.find("Offene Voraussetzungen: 1\n  [instrument] KRONOS-X-OS3.2.1"),
              std::string::npos)
        << sources.printed;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Written while English is chosen, the read-me speaks English line by line, while the documents that
// programs read back keep their keys, names and stored values exactly.
TEST(ProjectExportEndToEnd, AReviewPackageWrittenInEnglishHasAnEnglishReadMeAndUnchangedDocuments) {
    ExampleSources german;
    german.run(ProjectExportMode::reviewPackage);
    ExampleSources english;
    {
        const test::ScopedAppEnvironment chosen({{"app.language.v1", "en"}}, {"de-DE"});
        english.run(ProjectExportMode::reviewPackage);
    }
    const std::string readme = test::fileText(english.folder / "Export" / "README.txt");
    EXPECT_TRUE(readme.starts_with("TESSARO – REVIEW PACKAGE\nStatus: Not released as a complete set.\n\n"
                                   "Candidate.PCG contains the structurally checked program, combi and slot "
                                   "copies.\n"))
        << readme;
    EXPECT_NE(readme.find("\nCHANGED TARGET SLOTS\n- 000/000: Slot 0\n- 000/001: Slot 1\n"),
              std::string::npos)
        << readme;
    EXPECT_TRUE(
        readme.ends_with("OPEN REQUIREMENTS\n- [instrument] KRONOS-X-OS3.2.1: Proof of loading, sound "
                         "and streaming on the target instrument is pending"))
        << readme;
    const std::vector<std::string> germanLines =
        linesOf(test::fileText(german.folder / "Export" / "README.txt"));
    const std::vector<std::string> englishLines = linesOf(readme);
    ASSERT_EQ(englishLines.size(), germanLines.size());
    for (std::size_t index = 0; index < germanLines.size(); ++index) {
        const bool data = germanLines[index].starts_with("- 000/") || germanLines[index].empty();
        EXPECT_EQ(englishLines[index] == germanLines[index], data) << germanLines[index];
    }

    const auto report = [](const ExampleSources& sources) {
        return JSONCoding::decodeDocument(test::fileText(sources.folder / "Export" / "ExportReport.json"));
    };
    // Requirement texts are stored values: a later check compares them with a fresh assessment.
    const auto details = [&report](const ExampleSources& sources) {
        std::vector<std::string> texts;
        const nlohmann::json document = report(sources);
        for (const nlohmann::json& requirement : document.at("assessment").at("requirements")) {
            texts.push_back(requirement.at("detail").get<std::string>());
        }
        return texts;
    };
    EXPECT_EQ(keysOf(report(english)), keysOf(report(german)));
    EXPECT_EQ(details(english), details(german));
    EXPECT_FALSE(details(english).empty());
    const auto planKeys = [](const ExampleSources& sources) {
        return keysOf(
            JSONCoding::decodeDocument(test::fileText(sources.folder / "Export" / "VerificationPlan.json")));
    };
    EXPECT_EQ(planKeys(english), planKeys(german));
    EXPECT_EQ(test::folderEntries(english.folder / "Export"), test::folderEntries(german.folder / "Export"));
}

} // namespace
} // namespace tessaro
