/*
 * Exercises how a project takes its sources into its own folder: files are copied into a store of
 * shared objects, linked from there into one archive per source, and recorded in the project
 * document. Most tests build a source folder and a project folder side by side, capture the
 * source, then inspect the names, modes and link counts on disk or verify the archive against its
 * manifest. Failures are provoked through a replaceable link function, an observer called while
 * chunks are read, and a simulated full volume. The first two are shared static state, so guard
 * objects install them and take them out again, and tests using them must not run at the same time
 * in one process.
 */
#include "Document/DraftDependencyError.h"
#include "Document/KronosProject.h"
#include "Document/PCGProjectWriteError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FullVolume.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using SourceArchiveCase = SourceArchiveError::Case;
using test::SourceFolderFixture::writeText;

// Passed as the limit when the project document is read: 1 << 20 is 1,048,576 bytes.
constexpr std::size_t kManifestLimit = 1 << 20;

// A source folder "Card/" and a project folder "Project/" side by side.
struct CaptureFixture {
    // Initialised from top to bottom: the folder has to exist before the source is written into
    // it, and the PCG has to be written before it can be opened. Reordering these members would
    // break the later ones.
    test::TemporaryDirectory folder;
    fs::path pcg = test::SourceFolderFixture::write(folder / "Card", "Live");
    fs::path projectURL = folder / "Project" / "project.json";
    // Describes the source as it stood when the fixture was built. A test that edits the card
    // afterwards holds an outdated description, which is what the change tests rely on.
    SourceVersion source = test::SourceFolderFixture::opened(pcg);

    // Makes the folder but no "project.json"; tests that need the document create it themselves.
    CaptureFixture() { fs::create_directories(projectURL.parent_path()); }

    // Resolves symbolic links so that paths compare equal to the ones the archive code returns.
    // The folder has to exist for this, which the constructor sees to.
    fs::path project() const { return fs::canonical(projectURL.parent_path()); }
    fs::path archive(const UUID& id) const { return project() / "Sources" / id.toString(); }

    // Every name in "Sources" and "SourceObjects", temporaries included.
    std::set<std::string> namesIn(const std::string& sub) const {
        // A folder that was never created gives the same empty set as one left empty, so a check
        // for no archive accepts both.
        std::set<std::string> names;
        if (fs::exists(project() / sub)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(project() / sub)) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }
};

// The archived files below "files/", each with its permission bits and link count.
struct ArchivedFile {
    std::string path;
    mode_t mode = 0;
    nlink_t links = 0;
    ino_t inode = 0;
};

// Paths are given relative to the archive and so begin with "files/". The order of a directory
// walk is unspecified, which is why callers collect the paths in a set or look at each file by
// itself.
std::vector<ArchivedFile> archivedFiles(const fs::path& archive) {
    std::vector<ArchivedFile> result;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(archive / "files")) {
        struct stat status {};
        // lstat does not follow symbolic links, so a link standing in for a file is left out, as
        // are directories. It would then be missing from the list of paths a test expects.
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            result.push_back({entry.path().lexically_relative(archive).generic_string(),
                              status.st_mode & 07777, status.st_nlink, status.st_ino});
        }
    }
    return result;
}

// Restores the real link function however a test ends.
struct LinkFunctionOverride {
    // The replace call hands back the function it displaces. Keeping that one lets nested
    // overrides unwind in reverse order.
    explicit LinkFunctionOverride(ProjectSourceArchive::LinkFunction function) {
        previous = ProjectSourceArchive::replaceLinkFunction(function);
    }
    ~LinkFunctionOverride() { ProjectSourceArchive::replaceLinkFunction(previous); }
    ProjectSourceArchive::LinkFunction previous;
};

// Carries the error number to failingLink, which as a plain function receives nothing but its two
// paths. It is read at each call, so a test can change the error while the override stays in
// place.
std::atomic<int> forcedLinkError{0};
int failingLink(const char*, const char*) {
    // Follows the convention of the system call: -1 as the result and the reason in errno. No link
    // is made.
    errno = forcedLinkError.load();
    return -1;
}

// Runs `action` once, after the first chunk read from a file whose name ends in `suffix`.
struct ReadTrigger {
    // Static because the observer is a plain function without an object. Two triggers alive at
    // once would overwrite each other's suffix and action.
    static inline std::string suffix;
    static inline std::function<void()> action;
    static void observe(const fs::path& file, std::size_t) {
        if (action && file.string().ends_with(suffix)) {
            // The action is taken out before it runs. Later chunks, and reads the action might
            // itself cause, then find it empty and do nothing.
            const std::function<void()> once = std::exchange(action, nullptr);
            once();
        }
    }
    // Suffix and action are set before the observer is installed, so the first chunk reported
    // already finds both.
    ReadTrigger(std::string wanted, std::function<void()> run) {
        suffix = std::move(wanted);
        action = std::move(run);
        FileStager::replaceChunkReadObserver(&ReadTrigger::observe);
    }
    ~ReadTrigger() {
        // Unhooked first, then cleared: the action captures local variables of the test by
        // reference and must not outlive them.
        FileStager::replaceChunkReadObserver(nullptr);
        action = nullptr;
    }
};

TEST(SourceCapture, ArchivesReadOnlyHardLinksToDeduplicatedObjects) {
    CaptureFixture fixture;
    const SourceVersion archived =
        ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});

    const fs::path archive = fixture.archive(fixture.source.id);
    EXPECT_EQ(archived.id, fixture.source.id);
    // The record now leads to the archive in two ways: a path relative to the project folder, and
    // location hints that are absolute.
    EXPECT_EQ(archived.archiveRelativePath, "Sources/" + fixture.source.id.toString() + "/files/Live.PCG");
    EXPECT_EQ(archived.pcgLocationHint, (archive / "files/Live.PCG").string());
    EXPECT_EQ(archived.locationHint, (archive / "files").string());
    const SourceArchiveManifest manifest = ProjectSourceArchive::verifyDirectory(archive);
    EXPECT_EQ(archived.contentFingerprint, manifest.contentFingerprint);
    // The hints have moved to the archive, so the manifest is where the path the source was opened
    // from is kept.
    EXPECT_EQ(manifest.originalPCGPath, *fixture.source.pcgLocationHint);

    const std::vector<ArchivedFile> files = archivedFiles(archive);
    std::set<std::string> paths;
    for (const ArchivedFile& file : files) {
        paths.insert(file.path);
        EXPECT_EQ(file.mode, 0444u) << file.path;
        // One name lies in the archive and one in the object store, which makes two. An object
        // shared by both samples has three, so the check is a lower bound.
        EXPECT_GE(file.links, 2u) << file.path << " must be a link of its object";
    }
    EXPECT_EQ(paths, (std::set<std::string>{"files/Live.KSC", "files/Live.PCG", "files/Live/B0000001/a.KSF",
                                            "files/Live/B0000001/b.KSF"}))
        << "the hidden file stays behind";
    // Four archived files, but a.KSF and b.KSF have the same content: the PCG, the script and one
    // sample object make three.
    EXPECT_EQ(fixture.namesIn("SourceObjects").size(), 3u) << "the two equal samples share one object";
    // With only the id listed, no temporary folder of the capture is left next to the finished
    // archive.
    EXPECT_EQ(fixture.namesIn("Sources"), std::set<std::string>{fixture.source.id.toString()});
}

TEST(SourceCapture, SameSourceTwiceKeepsOneIdentityAndReusesItsArchive) {
    CaptureFixture fixture;
    const SourceVersion first = ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
    {
        // Proven equal to its archive, the source is neither copied nor linked a second time.
        forcedLinkError = EIO;
        // Any attempt to link fails from here to the end of the block, after which the real
        // function is back.
        const LinkFunctionOverride noLinks(&failingLink);
        EXPECT_EQ(ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {}), first);
    }
    EXPECT_EQ(fixture.namesIn("Sources").size(), 1u);

    // The archived form points at its copy, and with the identity kept nothing is read from the card.
    fs::remove_all(fixture.folder / "Card");
    EXPECT_EQ(ProjectSourceArchive::capture(first, fixture.projectURL, false, {}), first);
    // This description still names the removed card, unlike the archived form in the call above.
    // It can be answered only from the archive kept under its id.
    EXPECT_EQ(ProjectSourceArchive::capture(fixture.source, fixture.projectURL, true, {}), first);
}

TEST(SourceCapture, ChangedSampleFolderBecomesANewSourceAndTheOldArchiveStays) {
    // Both changes touch samples alone, one by a new file in a new folder and one by new content
    // under an old name. The PCG and its script stay as they were.
    const std::vector<std::pair<const char*, const char*>> changes = {
        {"a sample added", "Card/Live/B0000002/c.KSF"},
        {"a sample rewritten in place", "Card/Live/B0000001/a.KSF"},
    };
    for (const auto& [name, sample] : changes) {
        CaptureFixture fixture;
        const SourceVersion first =
            ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
        // The source description is not refreshed after this edit. A changed sample leads to a new
        // source, whereas a changed script, in a test further down, makes the capture refuse.
        writeText(fixture.folder / sample, "a new sample");

        const SourceVersion second =
            ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
        EXPECT_NE(second.id, first.id) << name;
        EXPECT_NE(second.contentFingerprint, first.contentFingerprint) << name;
        // Checking the first archive again shows that it holds bytes of its own. Were its files
        // linked to those on the card, rewriting a sample in place would have altered the archive
        // too.
        EXPECT_EQ(ProjectSourceArchive::verifyDirectory(fixture.archive(first.id)).contentFingerprint,
                  *first.contentFingerprint)
            << name;
        EXPECT_EQ(ProjectSourceArchive::verifyDirectory(fixture.archive(second.id)).sourceID, second.id)
            << name;
    }
}

TEST(SourceCapture, AnEqualSourceOfTheProjectIsReturnedInsteadOfASecondArchive) {
    CaptureFixture fixture;
    KronosProject project;
    project.sources = {ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {})};
    // Writes the document that lists the archived source, which makes it a source of this project
    // for the next capture.
    ProjectRepository::create(project, fixture.projectURL);

    // The same contents at a different path: neither the location nor a separate opening may turn
    // them into a second source.
    const fs::path copy = test::SourceFolderFixture::write(fixture.folder / "Backup", "Live");
    const SourceVersion again =
        ProjectSourceArchive::capture(test::SourceFolderFixture::opened(copy), fixture.projectURL, false, {});
    EXPECT_EQ(again.id, project.sources[0].id);
    EXPECT_EQ(fixture.namesIn("Sources").size(), 1u);
}

TEST(SourceCapture, ASourceChangedSinceOpeningOrDuringTheCopyIsRefusedAndLeavesNoArchive) {
    // The first row edits the script before the capture starts. The second has nothing to do here,
    // as its edit comes from the trigger below.
    const std::vector<std::pair<std::string, std::function<void(CaptureFixture&)>>> rows = {
        {"before the capture", [](CaptureFixture& f) { writeText(f.folder / "Card/Live.KSC", "changed"); }},
        {"while the samples are copied", [](CaptureFixture&) {}},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        CaptureFixture fixture;
        change(fixture);
        const fs::path script = fixture.folder / "Card/Live.KSC";
        // The script changes once the first chunk of a sample has been read. A check made only at
        // the start would miss this, so the source has to be compared again after copying has
        // begun.
        ReadTrigger trigger("a.KSF", [&] { writeText(script, "#KORG Script Version 9.9\n"); });
        // Caught by hand because both the error case and the sentence shown to the user are
        // checked on the same error.
        try {
            ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
            ADD_FAILURE() << "the capture succeeded";
        } catch (const FingerprintError& error) {
            EXPECT_EQ(error.errorCase(), FingerprintError::Case::sourceChanged);
            EXPECT_EQ(error.description(),
                      "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
        }
        EXPECT_TRUE(fixture.namesIn("Sources").empty());
    }
}

// The project's volume fills up while the source is archived, in each way a full volume fails: the
// sentence says so about the project folder (not a hidden temporary), no archive appears and the source
// is untouched.
TEST(SourceCapture, AFullVolumeIsReportedForTheProjectAndLeavesNoArchive) {
    // Measured by a first run without a limit, so the capacities below follow the size of the
    // fixture instead of a fixed number. The inner block ends that run's simulated volume before
    // another one is set up.
    std::uint64_t total = 0;
    {
        CaptureFixture fixture;
        const test::FullVolume unlimited(fixture.project(), std::numeric_limits<std::uint64_t>::max(),
                                         test::FullVolume::Failure::noSpace);
        ProjectSourceArchive::capture(fixture.source, fixture.projectURL, true, {});
        total = unlimited.written();
    }
    for (const test::FullVolume::Failure failure :
         {test::FullVolume::Failure::noSpace, test::FullVolume::Failure::quotaExceeded,
          test::FullVolume::Failure::noProgress}) {
        // Fails at the first byte, halfway and one byte short of the end: for a total of 1000 that
        // is 0, 500 and 999. Three kinds of failure give nine runs, each with a new fixture so
        // that no stored object carries over.
        for (const std::uint64_t capacity : {std::uint64_t{0}, total / 2, total - 1}) {
            SCOPED_TRACE(std::string(test::failureName(failure)) + " after " + std::to_string(capacity));
            CaptureFixture fixture;
            // Taken before the capture, so that names and contents of the whole card can be
            // compared afterwards.
            const std::map<std::string, Bytes> source = test::folderContents(fixture.folder / "Card");
            const test::FullVolume volume(fixture.project(), capacity, failure);
            EXPECT_EQ(test::caughtSentence([&] {
                          ProjectSourceArchive::capture(fixture.source, fixture.projectURL, true, {});
                      }),
                      "Schreiben von „Project“ nicht möglich: Auf dem Datenträger ist kein Platz mehr frei.");
            // Confirms that the limit was really reached, so the error belongs to the full volume.
            EXPECT_TRUE(volume.filled());
            EXPECT_TRUE(fixture.namesIn("Sources").empty());
            for (const std::string& object : fixture.namesIn("SourceObjects")) {
                EXPECT_FALSE(object.starts_with(".")) << object; // finished objects of the store may stay
            }
            EXPECT_EQ(test::folderContents(fixture.folder / "Card"), source);
        }
    }
}

TEST(SourceCapture, AProjectInsideTheSourcesSampleFolderIsRefused) {
    test::TemporaryDirectory folder;
    const fs::path pcg = test::SourceFolderFixture::write(folder.path(), "Live");
    // The samples lie in "Live" and the project lies below it. An archive written there would land
    // inside the folder being copied and become part of its own source.
    const fs::path projectURL = folder / "Live" / "Project" / "project.json";
    fs::create_directories(projectURL.parent_path());
    test::expectErrorCase<SourceArchiveError>(
        [&] { ProjectSourceArchive::capture(test::SourceFolderFixture::opened(pcg), projectURL, false, {}); },
        SourceArchiveCase::unsafePath);
    // The refusal has to come before anything is written: not even an empty "Sources" folder may
    // appear.
    EXPECT_FALSE(fs::exists(projectURL.parent_path() / "Sources"));
}

TEST(SourceCapture, ASourceWithoutARecordedPCGPathAsksToBeOpenedAgain) {
    CaptureFixture fixture;
    SourceVersion source = fixture.source;
    // Without this path there is no file to read from, although the rest of the description is
    // intact.
    source.pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>(
        [&] { ProjectSourceArchive::capture(source, fixture.projectURL, false, {}); },
        DraftDependencyError::Case::missingPCGPath);
    EXPECT_FALSE(fs::exists(fixture.projectURL.parent_path() / "Sources"));
}

TEST(SourceCapture, WhereLinkingIsImpossibleArchivedFilesAreVerifiedReadOnlyCopies) {
    // Stays in place for the whole test, so the failing case at the end uses it too.
    LinkFunctionOverride override(&failingLink);
    // These stand for links that cannot be had at all: across devices, not permitted by the file
    // system, too many links on one file, or not supported. The capture must then succeed by
    // copying.
    for (const int error : {EXDEV, EPERM, EMLINK, ENOTSUP}) {
        SCOPED_TRACE(error);
        forcedLinkError = error;
        CaptureFixture fixture;
        const SourceVersion archived =
            ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
        EXPECT_EQ(ProjectSourceArchive::verifyDirectory(fixture.archive(archived.id)).sourceID, archived.id);
        for (const ArchivedFile& file : archivedFiles(fixture.archive(archived.id))) {
            EXPECT_EQ(file.mode, 0444u) << file.path;
            // A single link means the archived file is a copy of its own, where a linked one would
            // show at least two. The read-only mode is the same either way.
            EXPECT_EQ(file.links, 1u) << file.path;
        }
    }

    forcedLinkError = EACCES; // not a limit of the volume: a real failure
    CaptureFixture fixture;
    const auto failure = test::caughtError<FileError>(
        [&] { ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {}); });
    // Stops the test when nothing was thrown, since the next line reads the caught error.
    ASSERT_TRUE(failure);
    EXPECT_EQ(std::get<FileError>(*failure).errorNumber(), EACCES);
    EXPECT_TRUE(fixture.namesIn("Sources").empty());
    // Finished objects may stay in the store for a later capture; half-written ones may not.
    for (const std::string& name : fixture.namesIn("SourceObjects")) {
        EXPECT_FALSE(name.ends_with(".blob.tmp")) << name;
    }
}

TEST(SourceCaptureAll, ArchivesEverySourceAndCommitsOnlyAnUnchangedDocument) {
    CaptureFixture fixture;
    KronosProject project;
    // The document starts with a source that has no archive path yet, so a path found later must
    // come from captureAll.
    project.sources = {fixture.source};
    ProjectRepository::create(project, fixture.projectURL);

    // Rewritten (still the same project) while the samples are hashed: nothing is committed.
    const Bytes before = readWholeFile(fixture.projectURL, kManifestLimit);
    {
        ReadTrigger trigger("a.KSF", [&] {
            // The added line break changes the bytes but not the JSON they hold. The plan must
            // count as stale even though both versions decode to the same project.
            writeText(fixture.projectURL, std::string(before.begin(), before.end()) + "\n");
        });
        test::expectErrorCase<PCGProjectWriteError>(
            [&] { ProjectSourceArchive::captureAll(fixture.projectURL, {}); },
            PCGProjectWriteError::Case::stalePlan);
    }
    // Still no archive path: the rewritten document was not replaced, whatever had been copied by
    // then.
    EXPECT_FALSE(ProjectStore::load(fixture.projectURL).sources[0].archiveRelativePath);

    // Without the trigger the same call goes through, as it starts from the document as it is now.
    const KronosProject committed = ProjectSourceArchive::captureAll(fixture.projectURL, {});
    ASSERT_EQ(committed.sources.size(), 1u);
    EXPECT_EQ(committed.sources[0].id, fixture.source.id);
    EXPECT_TRUE(committed.sources[0].archiveRelativePath);
    // The returned project must be the one on disk, so a caller can go on with it without loading
    // again.
    EXPECT_EQ(ProjectStore::load(fixture.projectURL), committed);
}

TEST(SourceCaptureAll, TellsTheFilesCopiedOfEachSourceAndNothingForAReusedArchive) {
    CaptureFixture fixture;
    KronosProject project;
    project.sources = {fixture.source};
    ProjectRepository::create(project, fixture.projectURL);
    std::vector<std::pair<std::size_t, std::size_t>> told;
    const ProjectSourceArchive::CaptureObserver observer = [&told](std::size_t copied, std::size_t total) {
        told.emplace_back(copied, total);
    };

    // The PCG, its load script and the two samples; the hidden file is not archived.
    ProjectSourceArchive::captureAll(fixture.projectURL, {}, observer);
    // The first report comes before any file is copied, then one follows per file. Files are
    // counted, not stored objects: the two equal samples count twice, which gives 4 and not 3.
    EXPECT_EQ(told,
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));

    // Emptied so that the second run is judged alone. By then the archive exists and no file is
    // copied, so not even a {0, 4} may arrive.
    told.clear();
    ProjectSourceArchive::captureAll(fixture.projectURL, {}, observer);
    EXPECT_TRUE(told.empty());
}

// Backing a project up or moving it to another computer is a copy of its folder: a plain copy (hard links
// become files of their own) opens with its sources read from its own archives, while the project's old
// folder and the source's own files are gone.
TEST(SourceCaptureAll, AProjectFolderCopiedElsewhereOpensWithTheSourcesOfTheCopy) {
    CaptureFixture fixture;
    KronosProject project;
    project.sources = {fixture.source};
    ProjectRepository::create(project, fixture.projectURL);
    ProjectSourceArchive::captureAll(fixture.projectURL, {});

    const fs::path copy = fixture.folder / "Other computer" / "Tessaro";
    fs::create_directories(copy.parent_path());
    fs::copy(fixture.project(), copy, fs::copy_options::recursive);
    // Moves both originals away, so any absolute path still leading to the old project or to the
    // card would find nothing.
    fs::rename(fixture.project(), fixture.folder / "Gone");
    fs::rename(fixture.folder / "Card", fixture.folder / "Card gone");

    const KronosProject opened = ProjectStore::load(copy / "project.json");
    ASSERT_EQ(opened.sources.size(), 1u);
    EXPECT_EQ(opened.sources[0].id, fixture.source.id);
    // Cutting the copy's folder off the absolute hint must leave exactly the relative archive
    // path. Loading therefore has to work out the hint from where the document lies now, not from
    // where it was when the source was archived.
    EXPECT_EQ(fs::path(opened.sources[0].pcgLocationHint.value()).lexically_relative(copy),
              fs::path(opened.sources[0].archiveRelativePath.value()));
    EXPECT_TRUE(fs::is_regular_file(*opened.sources[0].pcgLocationHint));
    EXPECT_NO_THROW(ProjectSourceArchive::verify(opened, copy / "project.json"));
}

TEST(SourceCloneIdentity, LinksASecondArchiveThatDiffersOnlyInItsID) {
    CaptureFixture fixture;
    const SourceVersion archived =
        ProjectSourceArchive::capture(fixture.source, fixture.projectURL, false, {});
    const UUID newID = UUID::random();
    const SourceVersion clone = ProjectSourceArchive::cloneIdentity(archived, newID, fixture.projectURL, {});

    EXPECT_EQ(clone.id, newID);
    EXPECT_EQ(clone.archiveRelativePath, "Sources/" + newID.toString() + "/files/Live.PCG");
    EXPECT_EQ(clone.contentFingerprint, archived.contentFingerprint);
    // The manifest of the first archive with just the id swapped is the whole expectation, so the
    // original PCG path and the content fingerprint must carry over.
    SourceArchiveManifest expected = ProjectSourceArchive::verifyDirectory(fixture.archive(archived.id));
    expected.sourceID = newID;
    EXPECT_EQ(ProjectSourceArchive::verifyDirectory(fixture.archive(newID)), expected);

    // The id is already taken by the clone made above. An archive in place is never replaced, even
    // by one with the same content.
    test::expectErrorCase<SourceArchiveError>(
        [&] { ProjectSourceArchive::cloneIdentity(archived, newID, fixture.projectURL, {}); },
        SourceArchiveCase::destinationExists);

    // Installed this late because the first clone needs links that work.
    LinkFunctionOverride override(&failingLink);
    forcedLinkError = EACCES;
    // A fresh id, so the failure comes from linking and not from an archive that is already there.
    const UUID failedID = UUID::random();
    EXPECT_THROW(ProjectSourceArchive::cloneIdentity(archived, failedID, fixture.projectURL, {}), FileError);
    EXPECT_FALSE(fs::exists(fixture.archive(failedID))) << "the half-made clone is removed";
}

} // namespace
} // namespace tessaro
