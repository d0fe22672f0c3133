#include "Services/AppUpdateInstallation.h"

#include "Services/AppUpdatePackage.h"
#include "Support/AtomicFile.h"
#include "Support/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro::AppUpdateInstallation {

namespace {

namespace fs = std::filesystem;

// A link made for "current" and not yet renamed over it: ".current.<process id>.link".
constexpr std::string_view kLinkPrefix = ".current.";
constexpr std::string_view kLinkSuffix = ".link";

[[noreturn]] void refuseInstallation() {
    throw AppUpdateError(AppUpdateError::Case::installFailed);
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isExecutableFile(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) != 0;
}

bool isFolderNotLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isSymbolicLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Holds the home's lock file while it lives: every process that stages, switches or clears waits for the
// others. Where the lock file cannot be opened or the volume keeps no locks, the work goes on unlocked:
// each step is still safe on its own, only two programs at once are no longer kept apart.
class HomeLock {
public:
    explicit HomeLock(const fs::path& home)
        : file_(::open((home / lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
        while (file_.isOpen() && ::flock(file_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    FileDescriptor file_;
};

// The process that made a leftover link is gone when signalling it finds none.
bool processIsGone(std::string_view processID) {
    if (!allDigits(processID) || processID.size() > 9) {
        return false;
    }
    return ::kill(static_cast<pid_t>(std::stol(std::string(processID))), 0) != 0 && errno == ESRCH;
}

} // namespace

std::optional<fs::path> homeOf(const fs::path& program) {
    if (!program.is_absolute() || program.filename() != fs::path(AppUpdatePackage::programName).filename()) {
        return std::nullopt;
    }
    const fs::path bin = program.parent_path();
    const fs::path build = bin.parent_path();
    const fs::path home = build.parent_path();
    if (bin.filename() != "bin" || !AppUpdatePackage::buildNumber(build.filename().string()) ||
        home.filename() != homeName) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> current = currentBuild(home);
    if (!current || !isFolderNotLink(buildFolder(home, *current))) {
        return std::nullopt;
    }
    return home;
}

std::optional<std::int64_t> currentBuild(const fs::path& home) {
    std::error_code error;
    const fs::path link = home / currentName;
    if (!isSymbolicLink(link)) {
        return std::nullopt;
    }
    const fs::path target = fs::read_symlink(link, error);
    if (error) {
        return std::nullopt;
    }
    return AppUpdatePackage::buildNumber(target.native());
}

std::int64_t newestInstalled(const fs::path& home, std::int64_t running) {
    return std::max(running, currentBuild(home).value_or(0));
}

void checkChangeable(const fs::path& home) {
    const auto refuse = [&home] {
        throw AppUpdateError(AppUpdateError::Case::installationReadOnly, home.string());
    };
    // The effective user's rights, as the kernel will apply them to the writes of an update.
    if (::faccessat(AT_FDCWD, home.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        refuse();
    }
    // A lock file left by another user's run would stop every later step just the same.
    const FileDescriptor lock(
        ::open((home / lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!lock.isOpen() && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        refuse();
    }
}

namespace {

TemporaryFolder downloadFolderIn(const fs::path& home) {
    try {
        // Private: nobody else reads an update before its signature is checked.
        return TemporaryFolder(home, TemporaryFolder::Pattern{".", downloadSuffix}, 0700);
    } catch (const std::exception&) {
        refuseInstallation();
    }
}

} // namespace

Download::Download(const fs::path& home) : folder_(downloadFolderIn(home)) {}

fs::path Download::file() const {
    return folder_.path() / "package";
}

fs::path buildFolder(const fs::path& home, std::int64_t build) {
    return home / std::to_string(build);
}

fs::path startedProgram(const fs::path& home) {
    return home / currentName / AppUpdatePackage::programName;
}

void stage(ByteView archive, const fs::path& home, std::int64_t build) {
    if (currentBuild(home) == build) {
        return;
    }
    const std::vector<AppUpdatePackage::Entry> entries = AppUpdatePackage::readEntries(archive);
    const fs::path destination = buildFolder(home, build);
    try {
        TemporaryFolder::removeAbandoned(home, stagingSuffix);
        TemporaryFolder staging(home, stagingSuffix);
        AppUpdatePackage::writeEntries(archive, entries, staging.path());
        if (!isExecutableFile(staging.path() / AppUpdatePackage::programName)) {
            throw AppUpdateError(AppUpdateError::Case::programMissing);
        }
        const HomeLock lock(home);
        if (currentBuild(home) == build) {
            return; // another program installed it meanwhile
        }
        // A folder of this build left by an update that never became current is not trusted to be whole.
        if (isFolderNotLink(destination)) {
            fs::remove_all(destination);
        }
        if (!staging.moveWithoutReplacing(destination)) {
            refuseInstallation();
        }
        synchronizeFolder(home);
    } catch (const AppUpdateError&) {
        throw;
    } catch (const std::exception&) {
        refuseInstallation();
    }
}

void activate(const fs::path& home, std::int64_t build) {
    const HomeLock lock(home);
    // Looked at again right before the switch: another program may have installed a newer build since.
    const std::optional<std::int64_t> current = currentBuild(home);
    if (current && *current > build) {
        throw AppUpdateError(AppUpdateError::Case::notNewer);
    }
    if (current == build) {
        return;
    }
    if (!isExecutableFile(buildFolder(home, build) / AppUpdatePackage::programName)) {
        refuseInstallation();
    }
    const fs::path link =
        home / (std::string(kLinkPrefix) + std::to_string(::getpid()) + std::string(kLinkSuffix));
    ::unlink(link.c_str());
    // Relative, so that the home may be moved or mounted elsewhere as a whole.
    if (::symlink(std::to_string(build).c_str(), link.c_str()) != 0) {
        refuseInstallation();
    }
    // The one step that switches versions: rename() replaces "current" atomically.
    if (::rename(link.c_str(), (home / currentName).c_str()) != 0) {
        ::unlink(link.c_str());
        refuseInstallation();
    }
    try {
        synchronizeFolder(home);
    } catch (const std::exception&) {
        // The switch is made and seen by every process; only its way to the disk is not confirmed.
    }
}

void discard(const fs::path& home, std::int64_t build) noexcept {
    const HomeLock lock(home);
    const fs::path folder = buildFolder(home, build);
    if (currentBuild(home) != build && isFolderNotLink(folder)) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

void removeStale(const fs::path& home, std::optional<std::int64_t> running) noexcept {
    const HomeLock lock(home);
    TemporaryFolder::removeAbandoned(home, stagingSuffix);
    TemporaryFolder::removeAbandoned(home, downloadSuffix);
    const std::optional<std::int64_t> current = currentBuild(home);
    const std::int64_t newest = std::max(current.value_or(0), running.value_or(0));
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator entry(home, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path path = entry->path();
        const std::string name = path.filename().string();
        if (name.starts_with(kLinkPrefix) && name.ends_with(kLinkSuffix) && isSymbolicLink(path) &&
            processIsGone(std::string_view(name).substr(kLinkPrefix.size(), name.size() - kLinkPrefix.size() -
                                                                                kLinkSuffix.size()))) {
            stale.push_back(path);
            continue;
        }
        const std::optional<std::int64_t> build = AppUpdatePackage::buildNumber(name);
        if (build && *build < newest && build != current && build != running && isFolderNotLink(path)) {
            stale.push_back(path);
        }
    }
    for (const fs::path& path : stale) {
        fs::remove_all(path, error);
    }
}

} // namespace tessaro::AppUpdateInstallation
