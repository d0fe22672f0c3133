/*
 * Checks that staging copies a multisample's KMP and the KSF files it needs into a project's
 * staging folder and records them as resources and dependencies in the project document. A test
 * builds a StagingSetup, which writes a bank, opens it as a source and saves a project holding
 * that source, then stages and loads the document again to see what was really committed. The
 * refusal tests compare the document before and after, and the concurrency tests act from inside a
 * staging call, through the update callback or the chunk-read observer.
 */
#include "Document/ProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "SampleBanks/SampleChainStager.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileStager.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;

const std::string kChainBankHex(SourceBankFixture::kBankHex);

// Multisample 5 sounds A, A and B, and B shares the audio of S elsewhere in the bank folder; multisample
// 3 sounds C and a skipped zone.
SourceBankFixture chainBank() {
    // B names its audio as "s.ksf" while the file is Pool/S.KSF, so staging multisample 5 has to
    // ignore letter case and look beyond the folder B lies in.
    SourceBankFixture bank;
    bank.multisample(5, "Choir", {"A.KSF", "A.KSF", "B.KSF"});
    bank.sampleAt("MS005/B.KSF").shareAudioOf("s.ksf");
    bank.sample("Pool/S.KSF", test::KSFFixture(90, "Shared", test::KSFFixture::ramp(4)));
    bank.multisample(3, "Bells", {"C.KSF", std::string(test::KMPFixture::kSkippedSample)});
    return bank;
}

// A source folder with chainBank() and, apart from it, a project that holds the source.
struct StagingSetup {
    explicit StagingSetup(const SourceBankFixture& bank = chainBank()) : pcg(bank.write(sources.path())) {}

    // Members are initialised in this order and build on those above: pcg needs sources, source
    // needs pcg, and document needs both source and workspace. Moving one up would read a member
    // before it exists.
    test::TemporaryDirectory sources;
    test::TemporaryDirectory workspace;
    fs::path pcg;
    SourceVersion source = test::SourceFolderFixture::opened(pcg);
    fs::path document =
        test::ProjectFixture::writeDocument(test::projectWithSources({source}), workspace.path());
    fs::path staging = workspace / "data";

    // Passes the members as they are at the time of the call, so a test can first change staging
    // or source and then call this. By default the update callback changes nothing in the project.
    SampleBatchStageResult stage(
        const std::vector<std::int64_t>& numbers,
        const SampleChainStager::ProjectUpdate& update = [](KronosProject&, const auto&) {}) const {
        return SampleChainStager::stageKMPs(numbers, source, pcg, document, staging, update);
    }
    // Reads from disk, so a comparison sees the committed document rather than a copy in memory.
    KronosProject stored() const { return ProjectStore::load(document); }
    // Hashes the file in the source's bank folder; a staged copy is stored under this digest, so
    // the two can be compared directly.
    std::string digest(const std::string& bankPath) const {
        return FileStager::hashFile(sources / "Live" / bankPath);
    }
};

// Keeps the order of the project's resources, so comparing the result checks how they are sorted
// as well as which ones exist.
std::vector<std::string> addressesOf(const std::vector<Resource>& resources) {
    std::vector<std::string> addresses;
    for (const Resource& resource : resources) {
        addresses.push_back(resource.kind + " " + resource.originalAddress);
    }
    return addresses;
}

// The address must be present in the project. The returned reference points into `project`, so a
// test has to keep the loaded project in a variable while it uses the resource.
const Resource& resourceAt(const KronosProject& project, const std::string& address) {
    return *std::ranges::find_if(
        project.resources, [&](const Resource& resource) { return resource.originalAddress == address; });
}

TEST(SampleChainStager, StagesAMultisampleWithItsZoneSamplesAndTheirSharedAudio) {
    const StagingSetup setup;
    const SampleChainStageResult result =
        SampleChainStager::stageKMP(5, setup.source, setup.pcg, setup.document, setup.staging);
    // Four resources are the KMP, A, B and S; three dependencies are 5 to A, 5 to B and B to S. A
    // sounds in two zones but counts once in both figures.
    EXPECT_EQ(result, (SampleChainStageResult{kChainBankHex + "/5", 4, 3}));

    const KronosProject project = setup.stored();
    EXPECT_EQ(
        addressesOf(project.resources),
        (std::vector<std::string>{"multisample-file " + kChainBankHex + "/5", "sample-file Live/MS005/A.KSF",
                                  "sample-file Live/MS005/B.KSF", "sample-file Live/Pool/S.KSF"}));
    const Resource& multisample = resourceAt(project, kChainBankHex + "/5");
    const Resource& a = resourceAt(project, "Live/MS005/A.KSF");
    const Resource& b = resourceAt(project, "Live/MS005/B.KSF");
    const Resource& shared = resourceAt(project, "Live/Pool/S.KSF");
    EXPECT_EQ(multisample.displayName, "Choir");
    EXPECT_EQ(shared.displayName, "Shared");
    EXPECT_EQ(multisample.stagedFileHash, setup.digest("MS005.KMP"));
    EXPECT_EQ(shared.stagedFileHash, setup.digest("Pool/S.KSF"));
    EXPECT_TRUE(fs::is_regular_file(setup.staging / *b.stagedFileHash));
    // The shared audio hangs on B, the sample that refers to it, and not on the multisample.
    // Staging alone adds no root.
    EXPECT_EQ(project.dependencies,
              (std::vector<Dependency>{{multisample.id, a.id}, {multisample.id, b.id}, {b.id, shared.id}}));
    EXPECT_TRUE(project.roots.empty());
}

TEST(SampleChainStager, StagesABatchOnceEachAndReusesWhatIsAlreadyThere) {
    const StagingSetup setup;
    SampleChainStager::ResourceMap first;
    // The repeated 5 is dropped and the result keeps the order of the request. Multisample 3 adds
    // its KMP and C to the four files of 5, which makes 6 resources, and one dependency to the
    // three, which makes 4; its skipped zone adds nothing.
    const SampleBatchStageResult result =
        setup.stage({5, 3, 5}, [&](KronosProject&, const auto& resources) { first = resources; });
    EXPECT_EQ(result, (SampleBatchStageResult{{kChainBankHex + "/5", kChainBankHex + "/3"}, 6, 4}));
    const KronosProject project = setup.stored();
    // Multisample 3 comes first although 5 was requested first: the stored order follows kind and
    // address, not the request.
    EXPECT_EQ(addressesOf(project.resources),
              (std::vector<std::string>{"multisample-file " + kChainBankHex + "/3",
                                        "multisample-file " + kChainBankHex + "/5",
                                        "sample-file Live/MS003/C.KSF", "sample-file Live/MS005/A.KSF",
                                        "sample-file Live/MS005/B.KSF", "sample-file Live/Pool/S.KSF"}));
    EXPECT_EQ(first.at(SampleChainStager::resourceKey("multisample-file", kChainBankHex + "/3")),
              project.resources[0].id);
    EXPECT_EQ(project.dependencies.size(), 4u);

    // Staging 3 again must leave the document equal, ids included, yet the callback still receives
    // a map that leads to the existing resources. A caller can therefore link to them without
    // knowing whether they are new.
    SampleChainStager::ResourceMap second;
    setup.stage({3}, [&](KronosProject&, const auto& resources) { second = resources; });
    EXPECT_EQ(setup.stored(), project);
    EXPECT_EQ(second.at(SampleChainStager::resourceKey("sample-file", "Live/MS003/C.KSF")),
              first.at(SampleChainStager::resourceKey("sample-file", "Live/MS003/C.KSF")));
}

TEST(SampleChainStager, AcceptsAStagingFolderReachedThroughALinkIntoTheProject) {
    const StagingSetup setup;
    test::TemporaryDirectory elsewhere;
    // The path handed over lies outside the project folder and leads inside only once the link is
    // resolved, so the location check must compare resolved paths. The two entries at the end are
    // the copies of MS003.KMP and C.KSF.
    fs::create_directory(setup.workspace / "real-data");
    fs::create_directory_symlink(setup.workspace / "real-data", elsewhere / "data");
    SampleChainStager::stageKMPs({3}, setup.source, setup.pcg, setup.document, elsewhere / "data");
    EXPECT_EQ(test::folderEntries(setup.workspace / "real-data").size(), 2u);
}

TEST(SampleChainStager, RefusesAndLeavesTheProjectAsItWas) {
    using Refusal = std::variant<SampleChainStageError, SampleReadError>;
    struct Row {
        std::string name;
        std::function<void(StagingSetup&)> change;
        std::vector<std::int64_t> numbers;
        Refusal expected;
    };
    const Refusal invalidReference = SampleReadError::invalidReference();
    // An empty `change` leaves the setup alone. The folder beside the project is the project's own
    // path with "-data" appended, so a plain text prefix comparison would take it for a folder
    // inside.
    const std::vector<Row> rows = {
        {"no number", {}, {}, invalidReference},
        {"a number the script does not list", {}, {7}, invalidReference},
        {"the staging folder is the project folder",
         [](StagingSetup& setup) { setup.staging = setup.workspace.path(); },
         {5},
         SampleChainStageError::stagingOutsideProject()},
        {"the staging folder beside the project",
         [](StagingSetup& setup) { setup.staging = setup.workspace.path().string() + "-data"; },
         {5},
         SampleChainStageError::stagingOutsideProject()},
        {"shared audio found twice",
         [](StagingSetup& setup) {
             // S.ksf differs from Pool/S.KSF in folder and letter case, but both match B's
             // reference, which leaves two candidates.
             test::writeFixtureFile(setup.sources / "Live" / "MS003" / "S.ksf",
                                    test::KSFFixture(91, "Twin").bytes());
         },
         {5},
         SampleChainStageError::missingOrAmbiguousSharedAudio()},
        {"shared audio found only outside the bank folder",
         [](StagingSetup& setup) {
             // Moves the one candidate out of Live to beside the PCG, where the search must not
             // find it.
             fs::rename(setup.sources / "Live" / "Pool" / "S.KSF", setup.sources / "S.KSF");
         },
         {5},
         SampleChainStageError::missingOrAmbiguousSharedAudio()},
        {"shared audio sharing audio itself",
         [](StagingSetup& setup) {
             // B would now lead to S and S on to A. A reference may take one step, not two.
             test::writeFixtureFile(setup.sources / "Live" / "Pool" / "S.KSF",
                                    test::KSFFixture(90, "Shared").shareAudioOf("A.KSF").bytes());
         },
         {5},
         SampleChainStageError::nestedSharedAudio()},
        {"a stored resource with another digest",
         [](StagingSetup& setup) {
             // Stores a resource with the source and address of B.KSF but a digest that the real
             // file does not have. Staging must not replace it or add a second entry for the same
             // address.
             KronosProject project = setup.stored();
             project.resources.push_back({UUID::random(), setup.source.id, "sample-file", "Live/MS005/B.KSF",
                                          "B", std::string(64, 'a'), std::nullopt});
             ProjectRepository::writeSnapshot(project, setup.document);
         },
         {5},
         SampleChainStageError::conflictingProjectResource()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StagingSetup setup;
        if (row.change) {
            row.change(setup);
        }
        // Taken after the change, because the last row rewrites the document itself and would
        // otherwise seem altered by the refusal.
        const KronosProject before = setup.stored();
        const auto refusal =
            test::caughtError<SampleChainStageError, SampleReadError>([&] { setup.stage(row.numbers); });
        EXPECT_EQ(refusal, std::optional<Refusal>(row.expected));
        EXPECT_EQ(setup.stored(), before);
    }
}

TEST(SampleChainStager, RefusesASourceThatIsNotTheStoredVersion) {
    StagingSetup setup;
    // Changes the version handed to the stager, while the document keeps the one it was saved
    // with, so the two no longer match.
    setup.source.metadataFingerprint = std::string(64, '0');
    test::expectErrorCase<ProjectError>([&] { setup.stage({5}); }, ProjectError::Case::sourceVersionMismatch);
}

TEST(SampleChainStager, AProjectSavedMeanwhileRefusesTheCommitAndKeepsTheCopies) {
    const StagingSetup setup;
    // Prepared before staging starts, so the final comparison knows exactly what the other writer
    // saved.
    KronosProject other = setup.stored();
    other.draftSetlists.push_back({UUID::random(), "Neu", {}, std::nullopt});
    test::expectErrorCase<ProjectRepositoryError>(
        [&] {
            // The callback runs between loading the project and committing it. Saving `other` here
            // plays a second writer, and the commit must notice that the document is no longer the
            // one it loaded.
            setup.stage({5}, [&](KronosProject& project, const auto&) {
                project.draftSetlists.push_back({UUID::random(), "Mine", {}, std::nullopt});
                ProjectRepository::writeSnapshot(other, setup.document);
            });
        },
        ProjectRepositoryError::Case::changedProject);
    // The other writer's setlist survives and "Mine" is lost with the refused commit. The four
    // copies, the KMP with A, B and S, stay in the staging folder.
    EXPECT_EQ(setup.stored(), other);
    EXPECT_EQ(test::folderEntries(setup.staging).size(), 4u);
}

// Adds a side file to the source the first time a chunk of a KMP is read: the source changes while its
// files are copied.
std::atomic<bool> sideFilePending{false};
// Points to a local of the test that sets it, so it is valid only while that test runs, and it
// must be set before the flag is raised.
const fs::path* sideFile = nullptr;

void addSideFile(const fs::path& file, std::size_t) {
    // The extension is tested first, so reading another kind of file does not use up the flag. The
    // exchange lets one call write the file, however many chunks follow.
    if (file.extension() == ".KMP" && sideFilePending.exchange(false)) {
        test::writeFixtureFile(*sideFile, "karma");
    }
}

TEST(SampleChainStager, ASourceChangedWhileCopyingIsRefused) {
    const StagingSetup setup;
    const fs::path kge = setup.sources / "Live.KGE";
    sideFile = &kge;
    sideFilePending = true;
    // Installed after the setup has opened the source, so the side file appears during staging and
    // not before. The previous observer goes back before the expectations, so later reads no
    // longer reach addSideFile.
    const auto previous = FileStager::replaceChunkReadObserver(addSideFile);
    const auto refused = test::caughtErrorCase<FingerprintError>([&] { setup.stage({5}); });
    FileStager::replaceChunkReadObserver(previous);
    EXPECT_EQ(refused, FingerprintError::Case::sourceChanged);
    EXPECT_TRUE(setup.stored().resources.empty());
}

} // namespace
} // namespace tessaro
