#include "TargetLibrary/EmptyTargetPromotion.h"

#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Support/RemovedTree.h"
#include "TargetLibrary/LibraryRecordChanges.h"
#include "WholeSet/WholeSetExporter.h"

#include <algorithm>
#include <string>

namespace tessaro::LibraryEditor {

namespace fs = std::filesystem;

namespace {

// `version` archived into the project (a new identity only when its id's archive holds other content)
// and added to `project` unless a source there already has its id.
SourceVersion archiveInto(KronosProject& project, const SourceVersion& version, const fs::path& projectURL) {
    const SourceVersion archived = ProjectSourceArchive::capture(version, projectURL, false,
                                                                 WholeSetExporter::exportWriters().exportFolders);
    if (std::ranges::none_of(project.sources,
                             [&](const SourceVersion& source) { return source.id == archived.id; })) {
        project.sources.push_back(archived);
    }
    return archived;
}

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
    KronosProject working = expected;
    if (donor) {
        archiveInto(working, *donor, projectURL);
    }
    ProjectRepository::writeSnapshot(working, staged);
    working = EmptySetTarget::prepare(staged);
    if (!working.exportSettings) {
        throw WholeSetExportError::missingBase();
    }
    const SourceVersion base = archiveInto(working, working.exportSettings->baseSource, projectURL);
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
    return working;
}

} // namespace tessaro::LibraryEditor
