#include "Tools/ExportExample/ExportExampleRun.h"
#include "CompactExport/CompactExportRecords.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "CompactExport/SamplingModeExport.h"
#include "EasyExport/EasyExport.h"
#include "Export/ExportLeftovers.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The names in `folder` that begin with `prefix` and end with `suffix`.
std::set<std::string> leftoverNames(const fs::path& folder, std::string_view prefix,
                                    std::string_view suffix = "") {
    std::set<std::string> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) {
            found.insert(name);
        }
    }
    return found;
}

constexpr std::array<std::string_view, 3> kExportSuffixes{InstrumentDelivery::kTemporarySuffix,
                                                          CompactInstrumentExporter::kTemporarySuffix,
                                                          SamplingModeExport::kStagingSuffix};

// A project whose compact delivery was killed as it archived its reports: the delivery's temporary is left
// beside the destination, its reports folder and the compact set's pending record in the project. None of
// them counts as an export that arrived, and the sweeps of the next start clear them all; an earlier
// report of a delivery that arrived stays.
class KilledDeliveryTest : public testing::TestWithParam<std::string> {};

TEST_P(KilledDeliveryTest, LeavesNothingThatOutlivesTheNextStart) {
    test::TemporaryDirectory folder;
    const example::ExportExampleInput input = test::exampleSources(folder.path());
    fs::create_directories(folder / "Out");
    const fs::path projectFolder = input.projectFolder;
    ASSERT_TRUE(test::runUntilKilledAtHook(
        TESSARO_CRASH_CHILD, {"deliver", input.sourcePCG.string(), input.targetPCG.string(),
                              projectFolder.string(), (folder / "Out" / "Live Set").string(), GetParam()}));

    EXPECT_FALSE(fs::exists(folder / "Out" / "Live Set"));
    EXPECT_EQ(leftoverNames(folder / "Out", ".", InstrumentDelivery::kTemporarySuffix).size(), 1u);
    const fs::path reports = projectFolder / "ExportHistory" / "Reports";
    EXPECT_EQ(test::folderEntries(reports).size(), 1u);
    // The compact set waits with its record for the delivery, also the one the sampling mode consolidates.
    const std::size_t pending = 1;
    const fs::path records = projectFolder / CompactInstrumentExporter::kRecordFolder;
    EXPECT_TRUE(leftoverNames(records, "", ".json").empty()) << "no record of a set that never arrived";
    EXPECT_EQ(leftoverNames(records, ".", ".record.tmp").size(), pending);

    const fs::path projectURL = projectFolder / "project.json";
    EXPECT_EQ(ExportLeftovers::rememberedFolders(projectURL), std::vector<fs::path>{folder / "Out"});
    EXPECT_EQ(ExportLeftovers::sweepExportFolders(projectURL, kExportSuffixes),
              std::vector<fs::path>{folder / "Out"});
    EXPECT_EQ(InstrumentDelivery::removeAbandonedReports(projectFolder), 1u);
    EXPECT_EQ(PendingCompactRecord::removeAbandoned(records), pending);
    EXPECT_TRUE(test::folderEntries(folder / "Out").empty());
    EXPECT_TRUE(test::folderEntries(reports).empty());
    EXPECT_TRUE(test::folderEntries(records).empty());
    EXPECT_TRUE(ExportLeftovers::sweepExportFolders(projectURL, kExportSuffixes).empty());
}

INSTANTIATE_TEST_SUITE_P(CompactAndSampling, KilledDeliveryTest, testing::Values("compact", "sampling"));

// A sampling-mode export delivers the consolidated set made from a compact set: once it has arrived, the
// project keeps the manifest of that compact set as it keeps the one of every compact export.
TEST(ExportLeftovers, ASamplingModeExportKeepsTheRecordOfItsCompactSet) {
    test::TemporaryDirectory folder;
    example::ExportExampleInput input = test::exampleSources(folder.path());
    input.mode = ProjectExportMode::compactSet;
    input.samplingMode = true;
    std::ostringstream out;
    ASSERT_FALSE(example::runExportExample(input, out).refusal) << out.str();
    const fs::path records = input.projectFolder / CompactInstrumentExporter::kRecordFolder;
    const std::set<std::string> kept = test::folderEntries(records);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.begin()->ends_with(".json") && !kept.begin()->starts_with(".")) << *kept.begin();
    EXPECT_EQ(test::folderEntries(input.projectFolder / "ExportHistory" / "Reports").size(), 1u);
}

// An easy export killed in its first planning pass leaves its work copy and its staging folder beside the
// project; the next easy run of the project clears them before it starts its own.
TEST(ExportLeftovers, AKilledEasyRunIsClearedByTheNextRun) {
    test::TemporaryDirectory folder;
    const example::ExportExampleInput input = test::exampleSources(folder.path());
    ASSERT_TRUE(test::runUntilKilledAtHook(
        TESSARO_CRASH_CHILD,
        {"easy", input.sourcePCG.string(), input.targetPCG.string(), input.projectFolder.string()}));
    EXPECT_EQ(leftoverNames(input.projectFolder, ".easy-", ".json").size(), 1u);
    EXPECT_EQ(leftoverNames(input.projectFolder, ".easy-staging-").size(), 1u);

    const fs::path projectURL = input.projectFolder / "project.json";
    const EasyExportResult result = EasyExport::resolve(projectURL, ProjectStore::load(projectURL));
    EXPECT_TRUE(result.ready) << result.problem.value_or("");
    EXPECT_TRUE(leftoverNames(input.projectFolder, ".easy-").empty());
}

// A merge planning killed while its scratch folder exists leaves it in the system's temporary folder; the
// next preparation, or the next start, clears it.
TEST(ExportLeftovers, AKilledMergePlanningLeavesAScratchFolderTheNextOneClears) {
    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    fs::create_directories(folder / "Out");
    const fs::path set = test::wholeSetBase().addCombiBank(7).write(folder / "Base", "BASE.PCG");
    test::writeFixtureFile(folder / "Base" / "BASE.KSC", test::kBaseScript);
    test::PCGFixture file = test::placementSource("A", {17}, {test::program(17, 3)});
    fs::create_directories(folder / "A");
    const fs::path source = file.write(folder / "A", "A.PCG");
    ASSERT_TRUE(test::runUntilKilledAtHook(TESSARO_CRASH_CHILD, {"merge", set.string(), source.string(),
                                                                 (folder / "Workspaces").string(),
                                                                 (folder / "Out" / "LiveSet").string()}));
    EXPECT_EQ(temporary.count(WholeSetMergePlan::kScratchPrefix), 1u);
    EXPECT_EQ(WholeSetMergePlan::removeAbandonedScratch(), 1u);
    EXPECT_EQ(temporary.count(WholeSetMergePlan::kScratchPrefix), 0u);
}

// What live operations hold is never taken for a leftover, whatever sweeps run meanwhile: the hidden
// folder of a delivery, a reports folder, a pending record, an easy run's staging folder with its work
// copy and a merge's scratch folder. Once their writers let go, the same sweeps clear them.
TEST(ExportLeftovers, TheSweepsNeverTouchWhatALiveOperationHolds) {
    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory folder;
    const fs::path projectFolder = folder / "Project";
    const fs::path projectURL = projectFolder / "project.json";
    const fs::path out = folder / "Out";
    fs::create_directories(out);
    fs::create_directories(projectFolder / "ExportHistory" / "Reports");
    ExportLeftovers::rememberFolder(projectURL, out);
    test::writeFixtureFile(projectFolder / ".easy-0F6B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D.json", "{}");
    {
        TemporaryFolder delivery(out, InstrumentDelivery::kTemporarySuffix);
        TemporaryFolder reports(projectFolder / "ExportHistory" / "Reports",
                                TemporaryFolder::Pattern{"", ""});
        const PendingCompactRecord record(projectFolder / "CompactExports", "A", Bytes{'{', '}'});
        TemporaryFolder easy(projectFolder, TemporaryFolder::Pattern{".easy-staging-", ""});
        test::writeFixtureFile(easy.path() / ".workcopy", ".easy-0F6B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D.json");
        TemporaryFolder scratch(temporary.path(),
                                TemporaryFolder::Pattern{WholeSetMergePlan::kScratchPrefix, ""}, 0700);

        EXPECT_TRUE(ExportLeftovers::sweepExportFolders(projectURL, kExportSuffixes).empty());
        EXPECT_EQ(InstrumentDelivery::removeAbandonedReports(projectFolder), 0u);
        EXPECT_EQ(PendingCompactRecord::removeAbandoned(projectFolder / "CompactExports"), 0u);
        EXPECT_EQ(EasyExport::removeAbandonedWorkFiles(projectFolder), 0u);
        EXPECT_EQ(WholeSetMergePlan::removeAbandonedScratch(), 0u);
        for (const fs::path& held : {delivery.path(), reports.path(), easy.path(), scratch.path()}) {
            EXPECT_TRUE(fs::exists(held / TemporaryFolder::kLockName)) << held;
        }
        EXPECT_EQ(leftoverNames(projectFolder / "CompactExports", ".", ".record.tmp").size(), 1u);
        EXPECT_EQ(leftoverNames(projectFolder, ".easy-", ".json").size(), 1u);
    }
    // A writer that lets go removes its folder itself; what the easy run named outside it stays for the
    // run's own clean-up, which is not part of this test.
    EXPECT_TRUE(test::folderEntries(out).empty());
    EXPECT_EQ(leftoverNames(projectFolder, ".easy-", ".json").size(), 1u);
}

} // namespace
} // namespace tessaro
