#include "TargetLibrary/EmptyTargetPromotion.h"

#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Support/Paths.h"
#include "Support/RemovedTree.h"
#include "TargetLibrary/LibraryRecordChanges.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tessaro::LibraryEditor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArchiveFolder = "Sources";
constexpr std::string_view kObjectStore = "SourceObjects";

// The names inside `folder`; none when it does not exist.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.insert(entry->path().filename().string());
    }
    return names;
}

bool refersToArchive(const KronosProject& project, const UUID& id) {
    return std::ranges::any_of(project.sources, [&](const SourceVersion& source) {
        return source.id == id && source.archiveRelativePath.has_value();
    });
}

// What one promotion writes into the project folder besides the staged file: the archives of the donor and
// of the base, their new objects and the new empty set. A promotion that does not commit takes all of it
// away again, so that a donor refused on every opening of its file does not leave a copy of itself in the
// project each time; what existed before the call, or what the stored project refers to, stays. Removal
// failures are ignored: the error that ended the promotion is the one to report.
class PromotionLeftovers {
public:
    PromotionLeftovers(const fs::path& projectURL, const KronosProject& expected)
        : root_(Paths::resolved(fs::absolute(projectURL).parent_path())), expected_(expected),
          archivesBefore_(namesIn(root_ / kArchiveFolder)), objectsBefore_(namesIn(root_ / kObjectStore)),
          hadArchiveFolder_(Paths::existsWithoutFollowing(root_ / kArchiveFolder)),
          hadObjectStore_(Paths::existsWithoutFollowing(root_ / kObjectStore)) {}
    PromotionLeftovers(const PromotionLeftovers&) = delete;
    PromotionLeftovers& operator=(const PromotionLeftovers&) = delete;

    ~PromotionLeftovers() {
        if (!committed_) {
            removeAll();
        }
    }

    // `version` archived into the project (a new identity only when its id's archive holds other content)
    // and added to `project` unless a source there already has its id.
    SourceVersion archive(KronosProject& project, const SourceVersion& version, const fs::path& projectURL) {
        std::optional<SourceArchiveManifest> manifest;
        const SourceVersion archived = ProjectSourceArchive::capture(
            version, projectURL, false, WholeSetExporter::exportWriters().exportFolders, manifest);
        const std::string folder = archived.id.toString();
        if (!archivesBefore_.contains(folder) && !refersToArchive(expected_, archived.id)) {
            madeArchives_.push_back(root_ / kArchiveFolder / folder);
            if (manifest) {
                for (const SourceArchiveEntry& entry : manifest->files) {
                    if (!objectsBefore_.contains(entry.sha256)) {
                        madeObjects_.insert(entry.sha256);
                    }
                }
            }
        }
        if (std::ranges::none_of(project.sources,
                                 [&](const SourceVersion& source) { return source.id == archived.id; })) {
            project.sources.push_back(archived);
        }
        return archived;
    }

    // Notes the new empty set the preparation gave `prepared`, a project that had no export base before.
    // Only a folder "EmptyTarget-…" beside the project file counts: nothing else is the preparation's.
    void notePreparedBase(const KronosProject& prepared) {
        if (expected_.exportSettings || !prepared.exportSettings ||
            !prepared.exportSettings->baseSource.pcgLocationHint) {
            return;
        }
        const fs::path folder =
            Paths::resolved(fs::path(*prepared.exportSettings->baseSource.pcgLocationHint).parent_path());
        if (folder.parent_path() == root_ && folder.filename().string().starts_with("EmptyTarget-")) {
            emptySet_ = folder;
        }
    }

    void commit() noexcept { committed_ = true; }

private:
    void removeAll() noexcept {
        std::error_code ignored;
        for (const fs::path& archive : madeArchives_) {
            fs::remove_all(archive, ignored);
        }
        // An object is only taken away when no archive links it any more: one made meanwhile by another
        // capture of the same content keeps it.
        for (const std::string& digest : madeObjects_) {
            const fs::path object = root_ / kObjectStore / digest;
            struct stat status {};
            if (::lstat(object.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1) {
                fs::remove(object, ignored);
            }
        }
        if (emptySet_) {
            fs::remove_all(*emptySet_, ignored);
        }
        // fs::remove leaves a folder that still holds something.
        if (!hadArchiveFolder_) {
            fs::remove(root_ / kArchiveFolder, ignored);
        }
        if (!hadObjectStore_) {
            fs::remove(root_ / kObjectStore, ignored);
        }
    }

    fs::path root_;
    const KronosProject& expected_;
    std::set<std::string> archivesBefore_;
    std::set<std::string> objectsBefore_;
    bool hadArchiveFolder_;
    bool hadObjectStore_;
    std::vector<fs::path> madeArchives_;
    std::set<std::string> madeObjects_;
    std::optional<fs::path> emptySet_;
    bool committed_ = false;
};

} // namespace

KronosProject promoteEmptyTarget(const fs::path& projectURL, const KronosProject& expected,
                                 const std::optional<SourceVersion>& donor) {
    if (expected.fullSetBaseSourceID) {
        return expected;
    }
    const Bytes starting = LibraryRecordChanges::readDocument(projectURL);
    if (ProjectStore::load(starting, projectURL) != expected) {
        throw WholeSetMergeError::stalePlan();
    }
    const fs::path staged = projectURL.parent_path() /
                            (std::string(kPreparationStagingPrefix) + UUID::random().toString() + ".json");
    const RemovedTree stagedGuard(staged);
    PromotionLeftovers leftovers(projectURL, expected);
    KronosProject working = expected;
    if (donor) {
        leftovers.archive(working, *donor, projectURL);
    }
    ProjectRepository::writeSnapshot(working, staged);
    working = EmptySetTarget::prepare(staged);
    leftovers.notePreparedBase(working);
    if (!working.exportSettings) {
        throw WholeSetExportError::missingBase();
    }
    const SourceVersion base = leftovers.archive(working, working.exportSettings->baseSource, projectURL);
    working.fullSetBaseSourceID = base.id;
    working.emptyTarget = false;
    ProjectExportSettings settings = *working.exportSettings;
    settings.baseSource = base;
    settings.basePCGRelativePath = base.archiveRelativePath.value_or(std::string());
    settings.preserveBaseSetlistSettings = true;
    working.exportSettings = std::move(settings);
    if (LibraryRecordChanges::readDocument(projectURL) != starting) {
        throw WholeSetMergeError::stalePlan();
    }
    ProjectRepository::replaceExpectingContents(working, projectURL, starting);
    leftovers.commit();
    return working;
}

} // namespace tessaro::LibraryEditor
