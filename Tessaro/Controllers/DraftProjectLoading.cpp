/*
 * Decides which project file a starting window opens and returns the loaded project together with
 * its path. A file named on the command line returns early, before any folder is created or file
 * written. Otherwise loadDraftProject settles on one path, creates the file if it is missing,
 * loads it, and may replace an untouched default with a padded version. The helpers share no
 * state, so the order of steps lives in that one function.
 */
#include "Tessaro/Controllers/DraftProjectLoading.h"

#include "Document/DraftSetlistName.h"
#include "Document/ProjectError.h"
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Services/AppLocalization.h"
#include "Support/Files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProjectOption = "--project";
constexpr std::string_view kFirstSetlistName = "Mein Set";
constexpr std::string_view kInitSetlistName = "Init Set List";
constexpr std::size_t kSetlistCount = 128; // every set list the instrument holds

// An option that is the last argument has no value and counts as absent, so the remembered project
// gets its turn.
std::optional<fs::path> commandLineProject(const std::vector<std::string>& arguments) {
    const auto option = std::find(arguments.begin(), arguments.end(), kProjectOption);
    if (option == arguments.end() || std::next(option) == arguments.end()) {
        return std::nullopt;
    }
    // Ties a relative path to the working directory of this moment.
    return fs::absolute(*std::next(option));
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

fs::path defaultProjectFile(const fs::path& dataFolder) {
    // An empty base would make the folder below relative to the working directory.
    if (dataFolder.empty()) {
        throw FileError(FileOperation::creating, "Tessaro", ENOENT);
    }
    const fs::path folder = dataFolder / "Tessaro";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw FileError(FileOperation::creating, folder, error.value());
    }
    return folder / "project.json";
}

void createEmptyProject(const fs::path& file) {
    const KronosProject empty = ProjectWorkspaceEditor::emptyProject(interfaceSetlistName(kFirstSetlistName));
    try {
        ProjectRepository::create(empty, file);
    } catch (const FileError& failure) {
        if (failure.errorNumber() != EEXIST) {
            throw;
        }
        // Another program created the file meanwhile: that one is loaded.
    }
}

// Names and the number of set lists do not count. Once emptyTarget is set the result is false, so
// a project is padded at most once.
bool isUntouched(const KronosProject& project) {
    return !project.emptyTarget && !project.fullSetBaseSourceID && !project.exportSettings &&
           project.sources.empty() && project.libraryEntries.empty() &&
           std::all_of(project.draftSetlists.begin(), project.draftSetlists.end(),
                       [](const DraftSetlist& setlist) { return setlist.slots.empty(); });
}

DraftSetlist newSetlist(std::string_view name) {
    return DraftSetlist{UUID::random(), std::string(name), {}, PCGSetlistSettings::neutral()};
}

// Works on its own copy, so the caller keeps the loaded state. One set list gains 127 more; 128 or
// more stay as they are.
KronosProject upgraded(KronosProject project) {
    project.emptyTarget = true;
    if (project.draftSetlists.empty()) {
        project.draftSetlists.push_back(newSetlist(interfaceSetlistName(kFirstSetlistName)));
    }
    while (project.draftSetlists.size() < kSetlistCount) {
        project.draftSetlists.push_back(newSetlist(kInitSetlistName));
    }
    return project;
}

} // namespace

std::string interfaceSetlistName(std::string_view german) {
    const std::string translated = AppLocalization::text(german, AppLocalization::currentLanguage());
    try {
        return DraftSetlistName::checked(translated);
    } catch (const ProjectError&) {
        return std::string(german);
    }
}

LoadedDraftProject loadDraftProject(const DraftProjectRequest& request) {
    if (const std::optional<fs::path> named = commandLineProject(request.arguments)) {
        return {ProjectStore::load(*named), *named};
    }

    // Runs even when the remembered project wins, so an unusable data folder throws in that case
    // too.
    const fs::path defaultFile = defaultProjectFile(request.dataFolder);
    const bool remembered = request.rememberedProject && !request.rememberedProject->empty() &&
                            fileExists(*request.rememberedProject);
    const fs::path file = remembered ? fs::path(*request.rememberedProject) : defaultFile;
    if (!fileExists(file)) {
        createEmptyProject(file);
    }

    KronosProject project = ProjectStore::load(file);
    if (!remembered && isUntouched(project)) {
        KronosProject padded = upgraded(project);
        // The padded project is handed out only after this returns; if it throws, no unsaved state
        // reaches the window.
        ProjectRepository::replace(padded, file, project);
        project = std::move(padded);
    }
    return {std::move(project), file};
}

} // namespace tessaro::app
