/*
 * Checks how a project is packed into a portable folder: staged files copied by digest, archived
 * sources and the target base attached, and the result described in JSON. The first test calls
 * copyStaged on small hand-made projects and needs no export plan. The others share a fixture that
 * builds a source, a target and an export plan, and hand that plan to attach. attach fills the
 * package folder and returns a snapshot, which the tests compare with the files on disk or pass on
 * to the verification report. The plan therefore has to be prepared before attach, and the report
 * comes last.
 */
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectExportReports.h"
#include "Project/PortableProjectError.h"
#include "Support/JSONCoding.h"
#include "Support/SHA256.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ExportFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::program;

// Hashes the characters of the view alone, with no terminating zero, so the result equals the
// digest of a file holding the same text.
std::string digestOf(std::string_view text) {
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Gives each resource fresh random ids, so two resources with the same digest stay different
// resources that share one staged file.
Resource stagedResource(const std::string& digest) {
    return {UUID::random(), UUID::random(), Resource::kSampleFileKind, "a", "a", digest, std::nullopt};
}

TEST(PortableProjectPackage, CopiesEachStagedFileOnceProvenByItsDigest) {
    test::TemporaryDirectory folder;
    const std::string first = digestOf("first");
    const std::string second = digestOf("second");
    test::SourceFolderFixture::writeText(folder / "data" / first, "first");
    test::SourceFolderFixture::writeText(folder / "data" / second, "second");
    KronosProject project;
    // Three resources name two digests, so the copy has to end with two files and must not fail on
    // the digest it meets twice.
    project.resources = {stagedResource(second), stagedResource(first), stagedResource(second)};

    PortableProjectPackage::copyStaged(project, folder / "data", folder / "copy");
    EXPECT_EQ(test::folderEntries(folder / "copy"), (std::set<std::string>{first, second}));
    EXPECT_EQ(test::fileText(folder / "copy" / second), "second");

    // With no resources the destination folder is not even created.
    PortableProjectPackage::copyStaged(KronosProject{}, folder / "data", folder / "none");
    EXPECT_FALSE(fs::exists(folder / "none"));

    // One digest that must be refused. prepare runs before the copy and puts what the row needs
    // into the data folder. The loop dereferences error unchecked, so a new row has to set it.
    struct Case {
        const char* name;
        std::string digest;
        std::function<void()> prepare;
        std::optional<PortableProjectError::Case> error;
    };
    // The same value in upper case is refused, so a digest has one accepted spelling: 64
    // lower-case hex digits.
    std::string upper = first;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string changed = digestOf("changed");
    const std::string linked = digestOf("linked");
    const std::vector<Case> cases = {
        {"upper-case digest", upper, [] {}, PortableProjectError::Case::invalidPackage},
        {"63 digits", first.substr(1), [] {}, PortableProjectError::Case::invalidPackage},
        {"65 digits", first + "0", [] {}, PortableProjectError::Case::invalidPackage},
        {"other content", changed,
         [&] { test::SourceFolderFixture::writeText(folder / "data" / changed, "not what the name says"); },
         PortableProjectError::Case::changedFile},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        item.prepare();
        KronosProject faulty;
        faulty.resources = {stagedResource(item.digest)};
        test::expectErrorCase<PortableProjectError>(
            [&] { PortableProjectPackage::copyStaged(faulty, folder / "data", folder / "faulty"); },
            *item.error);
    }
    // The file behind the link holds exactly the text its name promises, so a check of the content
    // alone would pass. The link itself is refused, and with SourceArchiveError instead of
    // PortableProjectError.
    test::SourceFolderFixture::writeText(folder / "elsewhere", "linked");
    fs::create_symlink(folder / "elsewhere", folder / "data" / linked);
    KronosProject throughLink;
    throughLink.resources = {stagedResource(linked)};
    test::expectErrorCase<SourceArchiveError>(
        [&] { PortableProjectPackage::copyStaged(throughLink, folder / "data", folder / "faulty"); },
        SourceArchiveError::Case::unsafePath);
}

// A plan of source "A" (programs 17/5 and 17/6 in slots 0 and 1) into a target with a load script beside it.
class AttachedPackage : public ::testing::Test {
protected:
    // Sources, slots, the script and the target are all in place before prepare reads them. The
    // package folder is made last and is still empty when a test calls attach.
    AttachedPackage() {
        test::PCGFixture a = test::placementSource("A", {17}, {program(17, 5), program(17, 6)});
        source = run.addSource("A", a);
        run.addSlot(source, a, 0, 0);
        run.addSlot(source, a, 0, 1);
        fs::create_directories(run.folder / "target");
        test::SourceFolderFixture::writeText(run.folder / "target" / "Target.KSC",
                                             "#KORG Script Version 1.0\r\n");
        run.writeTarget(test::soundBankFixture({17}, {7}));
        plan = ProjectExportCoordinator::prepare(test::exportRequest(run.store(test::programSlots({17}))));
        fs::create_directories(package);
    }

    // Members are initialised in declaration order and package is built from run.folder, so run
    // has to stay ahead of it.
    test::PlacementRun run;
    SourceVersion source;
    ProjectExportPlan plan;
    fs::path package = run.folder / "package";
};

TEST_F(AttachedPackage, HoldsTheArchivedSourcesTheBaseTheSnapshotAndItsDescriptor) {
    const KronosProject snapshot = PortableProjectPackage::attach(plan, package, {});

    EXPECT_EQ(test::folderEntries(package),
              (std::set<std::string>{"ExportBase", "ProjectSnapshot.json", "Resume.json", "Sources"}));
    EXPECT_EQ(test::folderEntries(package / "ExportBase"),
              (std::set<std::string>{"Target.KSC", "Target.PCG"}));
    EXPECT_EQ(test::folderEntries(package / "Sources"), std::set<std::string>{source.id.toString()});
    ASSERT_EQ(snapshot.sources.size(), 1u);
    EXPECT_EQ(snapshot.sources[0].archiveRelativePath, "Sources/" + source.id.toString() + "/files/A.PCG");
    ASSERT_TRUE(snapshot.exportSettings.has_value());
    EXPECT_EQ(snapshot.exportSettings->basePCGRelativePath, "ExportBase/Target.PCG");
    // The base is not archived like a source: it has no archive path, and its location hint points
    // at the copy inside the package, while it keeps the id of the target.
    EXPECT_EQ(snapshot.exportSettings->baseSource.archiveRelativePath, std::nullopt);
    EXPECT_EQ(snapshot.exportSettings->baseSource.pcgLocationHint,
              (package / "ExportBase" / "Target.PCG").string());
    EXPECT_EQ(snapshot.exportSettings->baseSource.id, run.target.id);
    EXPECT_EQ(snapshot.draftSetlists, plan.project.draftSetlists);

    const nlohmann::json stored =
        JSONCoding::decodeDocument(test::fileText(package / "ProjectSnapshot.json"));
    EXPECT_EQ(stored.get<KronosProject>(), snapshot);
    // The descriptor holds the schema version, the snapshot's file name, the project id and the
    // source ids. The id of the base is not in that list.
    const nlohmann::json resume = JSONCoding::decodeDocument(test::fileText(package / "Resume.json"));
    EXPECT_EQ(resume.get<PortableProjectDescriptor>(),
              (PortableProjectDescriptor{1, "ProjectSnapshot.json", snapshot.id, {source.id}}));

    const nlohmann::json verification = ProjectExportReports::verificationPlan(plan, snapshot);
    // Pins the number of top-level members, so adding or removing one in the report has to be
    // matched here.
    EXPECT_EQ(verification.size(), 15u);
    EXPECT_EQ(verification.at("base"), "ExportBase/Target.PCG");
}

TEST_F(AttachedPackage, ABankFileTheArchiveDoesNotHoldIsAChangedFile) {
    SamplePackageBank bank;
    // The bank belongs to a source the plan really has, so the refusal comes from its file and not
    // from an unknown source.
    bank.source = plan.project.sources[0];
    bank.files = {{run.folder / "A" / "A" / "MS000.KMP", "A/MS000.KMP", std::string(64, '0')}};
    plan.sampleBankAliases = {bank};
    test::expectErrorCase<PortableProjectError>([&] { PortableProjectPackage::attach(plan, package, {}); },
                                                PortableProjectError::Case::changedFile);
}

TEST_F(AttachedPackage, TheVerificationPlanRecordsTheStartAndEachReuseByItsPlacements) {
    // attach sees the plan unaltered; the edits below reach verificationPlan alone.
    const KronosProject snapshot = PortableProjectPackage::attach(plan, package, {});
    ASSERT_TRUE(plan.pcgPlan.has_value());
    plan.pcgPlan->setlistNames.clear();
    plan.settings.startSetlist = 7;
    const TargetPlacement& first = plan.placement.placements[0];
    const TargetPlacement& second = plan.placement.placements[1];
    // The second placement (17/6) is served by the first (17/5), and the plan says so by resource
    // id. The report has to translate both ids into source, bank and index, as the expected JSON
    // below shows.
    plan.placement.programReuse = {{second.resourceID, first.resourceID, std::string(64, 'f')}};

    const nlohmann::json verification = ProjectExportReports::verificationPlan(plan, snapshot);
    EXPECT_EQ(verification.at("startSetlist"), 7);
    EXPECT_EQ(verification.at("programReuse"),
              nlohmann::json::parse(R"([{"sourceID": ")" + source.id.toString() +
                                    R"(", "fromBank": 17, "fromIndex": 6, "canonicalSourceID": ")" +
                                    source.id.toString() + R"(", "canonicalBank": 17, "canonicalIndex": 5,
                                    "dependencyFingerprint": ")" +
                                    std::string(64, 'f') + R"(", "proofVersion": 4}])"));
}

} // namespace
} // namespace tessaro
