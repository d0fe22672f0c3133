/*
 * Gives a project with an empty target its base file and recognises such files later by their
 * path. prepare() keeps the document bytes it loaded from, builds and verifies the base in a new
 * folder, then commits the project only if the document still has those bytes. Until the commit
 * succeeds, a guard owns the folder and removes it on any exception.
 */
#include "Document/ProjectExportSettingsBuilders.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/PathNormalization.h"
#include "Support/RemovedTree.h"
#include "Support/UUID.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace tessaro::EmptySetTarget {

namespace {

constexpr std::string_view kFolderPrefix = "EmptyTarget-";
constexpr std::string_view kBaseFileName = "Empty.PCG";

Bytes readDocument(const std::filesystem::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// Keeps the project's source order, which matters because makePCG() takes the header and bank
// layout from the first entry.
std::vector<std::filesystem::path> templateSources(const KronosProject& project) {
    std::vector<std::filesystem::path> sources;
    for (const SourceVersion& source : project.sources) {
        if (!source.combiVariant && source.pcgLocationHint) {
            sources.emplace_back(*source.pcgLocationHint);
        }
    }
    return sources;
}

} // namespace

KronosProject prepare(const std::filesystem::path& projectURL) {
    const std::filesystem::path document = lexicallyStandardized(projectURL);
    const Bytes expected = readDocument(document);
    // Parses the very bytes that are compared later, so no change can slip in between reading and
    // loading.
    KronosProject project = ProjectStore::load(expected, document);
    if (!project.emptyTarget) {
        return project;
    }
    if (project.exportSettings) {
        const SourceVersion& base = project.exportSettings->baseSource;
        if (!base.pcgLocationHint) {
            throw EmptySetTargetError::unsupportedTemplate();
        }
        // The fingerprint goes first, so an altered base is reported as a changed source and not
        // as an unsupported template.
        SourceFingerprint::verify(base, *base.pcgLocationHint);
        verifyBase(*base.pcgLocationHint);
        return project;
    }
    const std::vector<std::filesystem::path> sources = templateSources(project);
    if (sources.empty()) {
        throw EmptySetTargetError::missingSource();
    }
    // Built in memory before the folder exists; a failure here leaves nothing to clean up.
    const Bytes bytes = makePCG(sources);

    const std::string folderName = std::string(kFolderPrefix) + UUID::random().toString();
    const std::filesystem::path folder = document.parent_path() / folderName;
    // mkdir fails if the name already exists, so the guard below can only remove a folder created
    // here.
    if (::mkdir(folder.c_str(), 0755) != 0) {
        throw FileError(FileOperation::creating, folder, errno);
    }
    RemovedTree guard(folder); // the new base folder goes on every way out but success
    const std::filesystem::path pcg = folder / kBaseFileName;
    writeNewFile(pcg, bytes);
    verifyBase(pcg);
    const SourceVersion base{
        UUID::random(),  SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg)),
        folder.string(), pcg.string(),
        std::nullopt,    std::nullopt,
        std::nullopt};
    project.exportSettings = ProjectExportSettingsBuilders::forNewEmptyBase(base, folderName, bytes);

    // Detects an edit made during the build; the commit compares with the same bytes again.
    if (readDocument(document) != expected) {
        throw EmptySetTargetError::changedProject();
    }
    // Unlike templateSources(), this includes combi variants.
    for (const SourceVersion& source : project.sources) {
        if (source.pcgLocationHint) {
            SourceFingerprint::verify(source, *source.pcgLocationHint);
        }
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, document, expected);
    // Released only after the commit: earlier, a failed commit would leave an orphaned folder
    // behind.
    guard.keep();
    return project;
}

bool isOwnBase(const std::filesystem::path& pcg) {
    const std::string folder = pcg.parent_path().filename().string();
    // The prefix test must precede substr(), which throws when the name is shorter than the
    // prefix.
    return pcg.filename() == kBaseFileName && folder.starts_with(kFolderPrefix) &&
           UUID::fromString(std::string_view(folder).substr(kFolderPrefix.size())).has_value();
}

bool isOwnBase(const SourceVersion& source, const std::filesystem::path& projectURL) {
    if (source.pcgLocationHint && isOwnBase(std::filesystem::path(*source.pcgLocationHint))) {
        return true;
    }
    // The file name is tested first to avoid reading manifests of other archives.
    if (!source.archiveRelativePath ||
        std::filesystem::path(*source.archiveRelativePath).filename() != kBaseFileName) {
        return false;
    }
    // Drops the file name and the folder holding it: "A/B/Empty.PCG" becomes "A".
    const std::filesystem::path archive =
        std::filesystem::path(*source.archiveRelativePath).parent_path().parent_path();
    const SourceArchiveManifest manifest = ProjectSourceArchive::readManifest(
        ProjectSourceArchive::relativeURL(archive.string(), projectURL.parent_path()));
    return isOwnBase(std::filesystem::path(manifest.originalPCGPath));
}

} // namespace tessaro::EmptySetTarget
