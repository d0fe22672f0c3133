/*
 * Builds a blank project in memory and puts it on disk as a new folder around project.json, if
 * wanted together with an archived copy of a source PCG. The archiving route runs the plain
 * creation first, then captures the source into the new folder, compares the archived bytes with
 * those the caller read, and writes the composed project to the same document path. No state is
 * held between calls; each route undoes its own folder on failure and passes the error on.
 */
#include "Project/ProjectWorkspaceEditor.h"

#include "Document/DraftSetlistName.h"
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaro::ProjectWorkspaceEditor {

namespace {

namespace fs = std::filesystem;

constexpr FileOperation kCreating = FileOperation::creating;
constexpr std::size_t kSetlistCount = 128; // every set list the instrument holds

DraftSetlist emptySetlist(std::string name) {
    return DraftSetlist{UUID::random(), std::move(name), {}, PCGSetlistSettings::neutral()};
}

// The folder without a trailing separator, so that its last piece is the folder's own name.
fs::path withoutTrailingSeparator(fs::path folder) {
    // For "a/b/" the filename is empty and the parent is "a/b", so one step drops the separator.
    // The second test ends the loop at "/", which is its own parent.
    while (!folder.has_filename() && folder.has_relative_path()) {
        folder = folder.parent_path();
    }
    return folder;
}

bool somethingAt(const fs::path& path) {
    struct stat status {};
    // lstat does not follow links, so a dangling link counts as something there. A failed look
    // counts as nothing; mkdir then reports the real obstacle.
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string checkedName(std::string_view name) {
    return DraftSetlistName::checked(name);
}

KronosProject emptyProject(std::string_view name) {
    KronosProject project;
    project.emptyTarget = true;
    project.draftSetlists.reserve(kSetlistCount);
    project.draftSetlists.push_back(emptySetlist(checkedName(name)));
    while (project.draftSetlists.size() < kSetlistCount) {
        project.draftSetlists.push_back(emptySetlist(DraftSetlistName::initName));
    }
    project.validate();
    return project;
}

fs::path create(const fs::path& at, std::string_view name) {
    const fs::path given = withoutTrailingSeparator(at);
    // Checked before normalising, which would fold "x/.." away and leave a folder the caller did
    // not name.
    if (given.empty() || given.filename() == "." || given.filename() == "..") {
        throw FileError(kCreating, at, EINVAL);
    }
    const fs::path folder = fs::absolute(given).lexically_normal();
    if (somethingAt(folder)) {
        throw FileError(kCreating, folder, EEXIST);
    }
    const fs::path document = folder / "project.json";
    // Built before mkdir, so a refused name or a failed validation leaves no folder to clean up.
    const KronosProject project = emptyProject(name);
    // mkdir also fails when something appeared since the look above, so success means this call
    // made the folder.
    if (::mkdir(folder.c_str(), 0755) != 0) {
        throw FileError(kCreating, folder, errno);
    }
    try {
        if (somethingAt(document)) {
            throw FileError(kCreating, document, EEXIST);
        }
        ProjectRepository::writeSnapshot(project, document);
    } catch (...) {
        // Removes only an empty folder: whatever someone else put there meanwhile stays.
        ::rmdir(folder.c_str());
        throw;
    }
    return document;
}

fs::path createAroundArchivedSource(const fs::path& at, std::string_view name, const SourceVersion& source,
                                    ByteView expected, const ExportFolderKinds& exportFolders,
                                    const ArchivedProjectComposer& compose) {
    // Stays outside the try: when create() refuses a folder that already exists, the handler below
    // must not run, as it would delete that folder.
    const fs::path projectURL = create(at, name);
    try {
        const SourceVersion archived =
            ProjectSourceArchive::capture(source, projectURL, false, exportFolders);
        // The archive was copied from the PCG's place after the caller read it; only the same bytes make
        // the project's slots those of the PCG that was read.
        if (!archived.pcgLocationHint || !fileHoldsBytes(*archived.pcgLocationHint, expected)) {
            throw SourceArchiveError::changed();
        }
        ProjectRepository::writeSnapshot(compose(archived), projectURL);
    } catch (...) {
        std::error_code ignored;
        // The error_code overload does not throw on a failed removal, so the original error is the
        // one rethrown.
        fs::remove_all(projectURL.parent_path(), ignored);
        throw;
    }
    return projectURL;
}

} // namespace tessaro::ProjectWorkspaceEditor
