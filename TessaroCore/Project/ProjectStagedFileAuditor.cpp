#include "Project/ProjectStagedFileAuditor.h"

#include "Project/ProjectStore.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/EnumNames.h"
#include "Support/FileDescriptor.h"
#include "Support/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr EnumNames<StagedFileState, 5> kStateNames{{{
    {StagedFileState::verified, "verified"},
    {StagedFileState::missing, "missing"},
    {StagedFileState::changed, "changed"},
    {StagedFileState::invalidHash, "invalidHash"},
    {StagedFileState::unreadable, "unreadable"},
}}};

constexpr std::size_t kDigestCharacters = 64;

bool isDigest(std::string_view text) {
    return text.size() == kDigestCharacters && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool existsFollowingLinks(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool isDanglingLink(const fs::path& path) {
    return Paths::existsWithoutFollowing(path) && !existsFollowingLinks(path);
}

// The data folder with the links of its existing part resolved, the rest kept as written and
// standardised, so a folder that is not there yet is judged where it will be created.
fs::path resolvedDataFolder(const fs::path& given) {
    fs::path current = fs::absolute(given).lexically_normal();
    if (current.has_relative_path() && !current.has_filename()) {
        current = current.parent_path(); // no trailing separator
    }
    std::vector<fs::path> remembered;
    while (!existsFollowingLinks(current) && !isDanglingLink(current) && current != current.root_path()) {
        remembered.insert(remembered.begin(), current.filename());
        current = current.parent_path();
    }
    if (isDanglingLink(current)) {
        throw StagedFileAuditError::outsideProject();
    }
    fs::path result = Paths::resolved(current);
    for (const fs::path& name : remembered) {
        result /= name;
    }
    return result.lexically_normal();
}

// The data folder opened once for all digests; not open when it is missing or cannot be opened, which
// the states of its files then show.
FileDescriptor openFolder(const fs::path& folder) {
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

StagedFileState stateOf(const std::string& hash, const fs::path& dataFolder, const fs::path& resolvedFolder,
                        const FileDescriptor& folder) {
    if (!isDigest(hash)) {
        return StagedFileState::invalidHash;
    }
    const fs::path file = dataFolder / hash;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return StagedFileState::missing;
    }
    std::string digest;
    try {
        if (Paths::resolved(file) != resolvedFolder / hash || !folder.isOpen()) {
            return StagedFileState::unreadable;
        }
        // Hashed through the folder checked above, never following a link at the name: a link put there
        // after the check is refused instead of hashing another file.
        digest = FileStager::hashFile(folder.get(), hash, file);
    } catch (const Error&) {
        return StagedFileState::unreadable;
    }
    return digest == hash ? StagedFileState::verified : StagedFileState::changed;
}

} // namespace

std::string_view toString(StagedFileState state) noexcept {
    return kStateNames.name(state);
}

std::optional<StagedFileState> stagedFileStateFromString(std::string_view text) noexcept {
    return kStateNames.value(text);
}

std::size_t StagedFileAuditReport::verifiedCount() const noexcept {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.state == StagedFileState::verified;
    }));
}

std::size_t StagedFileAuditReport::problemCount() const noexcept {
    return entries.size() - verifiedCount();
}

StagedFileAuditError::StagedFileAuditError(Case errorCase)
    : Error("Der Datenordner liegt nicht innerhalb des Arbeitsprojekts."), case_(errorCase) {}

namespace ProjectStagedFileAuditor {

StagedFileAuditReport audit(const fs::path& projectURL, const fs::path& stagingDirectory) {
    const fs::path projectFolder = Paths::resolved(fs::absolute(projectURL).parent_path());
    const fs::path dataFolder = resolvedDataFolder(stagingDirectory);
    if (!Paths::isStrictlyInside(dataFolder, projectFolder)) {
        throw StagedFileAuditError::outsideProject();
    }
    const KronosProject project = ProjectStore::load(projectURL);

    StagedFileAuditReport report;
    std::map<std::string, std::vector<UUID>> byHash; // ascending by hash
    for (const Resource& resource : project.resources) {
        if (resource.stagedFileHash) {
            byHash[*resource.stagedFileHash].push_back(resource.id);
            ++report.resourceCount;
        }
    }
    const FileDescriptor folder = openFolder(dataFolder);
    for (auto& [hash, resources] : byHash) {
        throwIfCancelled();
        const StagedFileState state = stateOf(hash, stagingDirectory, dataFolder, folder);
        report.entries.push_back({hash, std::move(resources), state});
    }
    return report;
}

} // namespace ProjectStagedFileAuditor

} // namespace tessaro
