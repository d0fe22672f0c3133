/*
 * Checks the audit that compares the staged files a project's resources name with the copies in
 * its data folder. A project is stored with chosen digests, the folder is filled with good and bad
 * copies, and the report is compared digest by digest. The remaining tests cover a missing folder,
 * folders outside the project and the text form of the states.
 */
#include "Project/ProjectStagedFileAuditor.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::ProjectFixture::addStagedFile;

std::string digestOf(std::string_view text) {
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A stored project whose resources name `hashes` as staged files, in this order.
test::StoredProject projectNaming(const std::vector<std::string>& hashes) {
    KronosProject project = test::ProjectFixture::withSetlists({"Live"});
    for (std::size_t n = 0; n < hashes.size(); ++n) {
        const std::string& hash = hashes[n];
        // The running number keeps the resource names apart even when the same hash is given
        // twice.
        const UUID id = addStagedFile(project, project.sources[0].id, "bank/" + std::to_string(n), "Sample");
        // Replaces the hash the helper set. The search result is used unchecked because the id was
        // returned for this very project one step earlier.
        std::ranges::find(project.resources, id, &Resource::id)->stagedFileHash = hash;
    }
    return test::StoredProject(project);
}

// Collects in project order, which is also the order the report's resource ids are compared in.
std::vector<UUID> resourcesNaming(const KronosProject& project, const std::string& hash) {
    std::vector<UUID> ids;
    for (const Resource& resource : project.resources) {
        if (resource.stagedFileHash == hash) {
            ids.push_back(resource.id);
        }
    }
    return ids;
}

TEST(StagedFileAudit, EachDigestGetsOneStateInDigestOrder) {
    test::TemporaryDirectory outside;
    const std::string good = digestOf("good");
    const std::string altered = digestOf("altered");
    std::string upper = digestOf("upper");
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    const std::string folderNamed = digestOf("folder");
    const std::string linked = digestOf("linked");
    const std::string absent = digestOf("absent");
    // Dropping one character leaves 63 hexadecimal digits: readable as hex, but too short for a
    // SHA-256 digest.
    const std::string shortDigest = good.substr(1);
    // Eight resources name seven digests, because good appears first near the start and again at
    // the end. The sequence is not sorted, so the report's order cannot come from the project.
    const test::StoredProject stored =
        projectNaming({linked, good, altered, upper, folderNamed, absent, shortDigest, good});

    const fs::path data = stored.folder / "data";
    fs::create_directories(data);
    test::writeFixtureFile(data / good, bytesOf("good"));
    // The file is named after the digest of "altered" but holds one more character, so it exists
    // and fails the comparison.
    test::writeFixtureFile(data / altered, bytesOf("altered!"));
    // The content is right for this digest, and the state is still invalidHash: an upper-case
    // digest is rejected for its form, whatever lies in the folder.
    test::writeFixtureFile(data / upper, bytesOf("upper"));
    // A folder under the digest's name counts as missing, not as changed or unreadable.
    fs::create_directories(data / folderNamed);
    // The link's target holds the matching bytes, so a reader that followed the link would report
    // verified.
    test::writeFixtureFile(outside / "elsewhere", bytesOf("linked"));
    fs::create_symlink(outside / "elsewhere", data / linked);

    const StagedFileAuditReport report = ProjectStagedFileAuditor::audit(stored.document, data);
    const std::map<std::string, StagedFileState> expected = {
        {good, StagedFileState::verified},       {altered, StagedFileState::changed},
        {upper, StagedFileState::invalidHash},   {shortDigest, StagedFileState::invalidHash},
        {folderNamed, StagedFileState::missing}, {absent, StagedFileState::missing},
        {linked, StagedFileState::unreadable},
    };
    // Has to stop the test on a mismatch, since the loop below advances the report's iterator
    // without checking for its end.
    ASSERT_EQ(report.entries.size(), expected.size());
    auto entry = report.entries.begin();
    for (const auto& [hash, state] : expected) { // std::map: ascending text order
        EXPECT_EQ(entry->hash, hash);
        EXPECT_EQ(entry->state, state) << hash;
        EXPECT_EQ(entry->resourceIDs, resourcesNaming(stored.project, hash));
        ++entry;
    }
    // Resources are counted singly, while the two counts below are per digest: seven entries, one
    // verified and six with problems.
    EXPECT_EQ(report.resourceCount, 8u);
    EXPECT_EQ(report.verifiedCount(), 1u);
    EXPECT_EQ(report.problemCount(), 6u);
    EXPECT_EQ(std::ranges::find(report.entries, good, &StagedFileAuditEntry::hash)->resourceIDs.size(), 2u);
}

TEST(StagedFileAudit, ANotYetCreatedDataFolderMakesEveryCopyMissing) {
    const test::StoredProject empty = projectNaming({});
    // With no staged files named, the absent folder is no error and the report stays empty.
    EXPECT_EQ(ProjectStagedFileAuditor::audit(empty.document, empty.folder / "data"),
              StagedFileAuditReport{});

    const std::string digest = digestOf("x");
    const test::StoredProject stored = projectNaming({digest});
    const StagedFileAuditReport report =
        ProjectStagedFileAuditor::audit(stored.document, stored.folder / "data");
    ASSERT_EQ(report.entries.size(), 1u);
    // The folder may not have been created yet, so its absence makes the copy missing and does not
    // abort the audit.
    EXPECT_EQ(report.entries[0].state, StagedFileState::missing);
}

TEST(StagedFileAudit, ADataFolderOutsideTheProjectIsRefusedBeforeTheDocumentIsRead) {
    test::TemporaryDirectory project;
    test::TemporaryDirectory outside;
    const fs::path document = project / "project.json"; // never written: the refusal comes first
    fs::create_symlink(outside.path(), project / "linkedOut");
    fs::create_symlink(project / "nowhere", project / "dangling");
    // The project folder itself is refused too, so the data folder has to lie below it. The third
    // path climbs to a sibling of the project, and the two link paths look as if they were inside
    // until the link is considered.
    const std::vector<fs::path> refused = {
        outside / "data",
        project.path(),
        project / "data" / ".." / ".." / "data",
        project / "linkedOut" / "data",
        project / "dangling" / "data",
    };
    for (const fs::path& data : refused) {
        test::expectErrorCase<StagedFileAuditError>([&] { ProjectStagedFileAuditor::audit(document, data); },
                                                    StagedFileAuditError::Case::outsideProject);
    }
    // An inside folder gets past the location check and then fails on the unwritten document,
    // which shows that the refusals above did not come from loading it.
    EXPECT_ANY_THROW(ProjectStagedFileAuditor::audit(document, project / "data")) << "inside: the load fails";
}

TEST(StagedFileAudit, StatesReadBackFromTheirTexts) {
    for (const StagedFileState state :
         {StagedFileState::verified, StagedFileState::missing, StagedFileState::changed,
          StagedFileState::invalidHash, StagedFileState::unreadable}) {
        EXPECT_EQ(stagedFileStateFromString(toString(state)), state);
    }
    // Reading is case-sensitive, and unknown text gives an empty result instead of an error.
    EXPECT_EQ(stagedFileStateFromString("Verified"), std::nullopt);
    EXPECT_EQ(StagedFileAuditError::outsideProject().description(),
              "Der Datenordner liegt nicht innerhalb des Arbeitsprojekts.");
}

} // namespace
} // namespace tessaro
