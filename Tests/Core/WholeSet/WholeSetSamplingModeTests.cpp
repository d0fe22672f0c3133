#include "CompactExport/SingleBankSetExporter.h"
#include "CompactExport/SingleBankSetManifest.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Project/ExportFileChecksum.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/SingleBankFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Every entry of `folder` whose name begins with ".": what a writer left behind.
std::vector<std::string> hiddenEntries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : test::folderEntries(folder)) {
        if (name.starts_with(".")) {
            found.push_back(name);
        }
    }
    return found;
}

TEST(WholeSetSamplingMode, ASetWithoutLocalSamplesArrivesAsItsWholeSet) {
    const test::TemporaryDirectory folder;
    const fs::path projectURL = test::openWholeSet(folder.path(), test::wholeSetBase());
    fs::create_directories(folder / "Out");
    WholeSetExporter::writeSamplingMode(projectURL, folder / "Out" / "LiveSet",
                                        KarmaWaveformPolicy::preserve());

    EXPECT_TRUE(fs::exists(folder / "Out" / "LiveSet" / "WholeSet.json"));
    EXPECT_FALSE(fs::exists(folder / "Out" / "LiveSet" / "SingleBankSet.json"));
    WholeSetExporter::verify(folder / "Out" / "LiveSet");
    EXPECT_TRUE(hiddenEntries(folder / "Out").empty());
}

TEST(WholeSetSamplingMode, ASetWithALocalBankArrivesMergedAndTheWholeSetCheckHandsItOn) {
    const test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    const fs::path pcg = test::wholeSetBase().write(folder / "Base", "BASE.PCG");
    // The set's own bank: two multisamples and a third sample of its own.
    test::SingleBankFixture{"BASE.KSC", test::singleBankUUID(1), 2, 3}.write(folder / "Base");
    const fs::path projectURL =
        WholeSetWorkspace::open(pcg, folder / "Workspaces", WholeSetExporter::exportWriters().exportFolders);
    fs::create_directories(folder / "Out");
    const fs::path set = folder / "Out" / "LiveSet";
    WholeSetExporter::writeSamplingMode(projectURL, set, KarmaWaveformPolicy::preserve());

    const SingleBankSetManifest manifest =
        nlohmann::json::parse(test::fileText(set / "SingleBankSet.json")).get<SingleBankSetManifest>();
    EXPECT_EQ(manifest.stem, "LiveSet");
    EXPECT_EQ(manifest.files.size(), 5u);
    EXPECT_FALSE(fs::exists(set / "WholeSet.json"));
    WholeSetExporter::verify(set);
    EXPECT_TRUE(hiddenEntries(folder / "Out").empty());
}

} // namespace
} // namespace tessaro
