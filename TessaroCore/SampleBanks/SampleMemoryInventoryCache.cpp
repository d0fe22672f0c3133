/*
 * Answers sample-memory queries from stored figures for as long as a fresh walk over the files
 * gives the same stamp list as the one kept with the figure. The public calls take the lock
 * through turn() and hand over to inventory(), which stamps, looks up, measures on a miss and
 * stamps again. The private steps touch values_ and recent_ without locking, so they may run only
 * under that guard. The helpers below gather raw statx results, which stamp() sorts and turns into
 * comparable records.
 */
#include "SampleBanks/SampleMemoryInventoryCache.h"

#include "Project/EmptySetTarget.h"
#include "SampleBanks/SamplePackageError.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSharedCapacity = 3;
constexpr std::chrono::milliseconds kTurnPoll{50};
// What the kernel or file system cannot supply is missing from stx_mask, which stampOf checks
// before it reads inode, size or dates.
constexpr unsigned int kStampAttributes =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// Whether anything is at `path` with links followed; a dangling link or an unreadable way counts as nothing.
bool existsFollowing(const fs::path& path) {
    struct statx status {};
    return ::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &status) == 0;
}

// One item to stamp as one look at it found it: absent status when nothing is there.
struct Look {
    std::string path;
    std::optional<struct statx> status;
};

// Describes a link itself, not its target. Every statx failure, not only a missing item, gives an
// absent status. `path` is just the label kept in the stamp; the lookup uses `folder` and `name`.
Look lookAt(int folder, const char* name, std::string path) {
    struct statx status {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, kStampAttributes, &status) != 0) {
        return {std::move(path), std::nullopt};
    }
    return {std::move(path), status};
}

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// Looks at every item below the open folder `folder` at every depth, each relative to its own folder so
// that a bank of hundreds of files costs one system call per file. Folders reached through links are not
// entered, and folders that cannot be read are passed over: what they hold appears once they can be.
void lookBelow(FileDescriptor folder, const std::string& folderPath, std::vector<Look>& looks) {
    const std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(folder.get()));
    if (!directory) {
        return;
    }
    // From here on the stream owns the descriptor and closedir closes it. Releasing before the
    // null check would leak it when fdopendir fails.
    folder.release();
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        throwIfCancelled();
        Look look = lookAt(::dirfd(directory.get()), entry->d_name, folderPath + "/" + entry->d_name);
        if (look.status && (look.status->stx_mode & S_IFMT) == S_IFDIR) {
            subfolders.emplace_back(name);
        }
        looks.push_back(std::move(look));
    }
    // The parent stream stays open during the recursion because openat needs its descriptor, so
    // the number of open folders grows with depth, not with the folder count. O_NOFOLLOW also
    // passes over a folder replaced by a link since it was looked at.
    for (const std::string& name : subfolders) {
        FileDescriptor subfolder(::openat(::dirfd(directory.get()), name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (subfolder.isOpen()) {
            lookBelow(std::move(subfolder), folderPath + "/" + name, looks);
        }
    }
}

// Overflow needs two operands of the same sign, so the sign of b alone tells the direction: the
// maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

// A capacity of 0 would make inventory() evict the figure it has just stored, hence the floor of
// 1. measure_ is filled when empty because it is called unchecked; isEmptySetBase_ may stay empty
// and is tested before use.
SampleMemoryInventoryCache::SampleMemoryInventoryCache(std::int64_t capacity, Measure measure,
                                                       EmptySetBaseCheck isEmptySetBase)
    : capacity_(std::max<std::int64_t>(capacity, 1)), measure_(std::move(measure)),
      isEmptySetBase_(std::move(isEmptySetBase)) {
    if (!measure_) {
        measure_ = [](const fs::path& pcgURL, std::optional<bool> includeNested) {
            return SourceSampleMemory::calculate(pcgURL, includeNested);
        };
    }
}

SampleMemoryInventoryCache& SampleMemoryInventoryCache::shared() {
    static SampleMemoryInventoryCache instance(
        kSharedCapacity,
        [](const fs::path& pcgURL, std::optional<bool> includeNested) {
            return SourceSampleMemory::calculate(pcgURL, includeNested, SourceSampleMemory::findSharedAudio);
        },
        [](const fs::path& pcgURL) {
            // The check reports a refusal by throwing, so reaching the return means the base
            // passed.
            EmptySetTarget::verifyBase(pcgURL);
            return true;
        });
    return instance;
}

SourceSampleMemory SampleMemoryInventoryCache::source(const fs::path& pcgURL) {
    const auto guard = turn();
    return inventory(pcgURL, false);
}

TargetSampleMemory SampleMemoryInventoryCache::completeBaseline(const fs::path& pcgURL, bool additionsPending,
                                                                std::int64_t additionalPCMBytes) {
    const auto guard = turn();
    const SourceSampleMemory base = inventory(pcgURL, true);
    // The addition is applied after the lookup and never stored, so calls with different pending
    // bytes share one cached base figure.
    return {saturatingSum(base.pcmBytes, additionalPCMBytes), 0, 0, base.isPartial || additionsPending};
}

void SampleMemoryInventoryCache::clear() {
    const auto guard = turn();
    values_.clear();
    recent_.clear();
}

// The mutex is not recursive: a Measure or EmptySetBaseCheck must not call back into the same
// cache. A cancelled wait throws while the guard owns nothing.
std::unique_lock<std::timed_mutex> SampleMemoryInventoryCache::turn() {
    std::unique_lock guard(lock_, std::defer_lock);
    while (!guard.try_lock_for(kTurnPoll)) {
        throwIfCancelled();
    }
    return guard;
}

SourceSampleMemory SampleMemoryInventoryCache::inventory(const fs::path& pcgURL, bool baseline) {
    throwIfCancelled();
    const Key key{Paths::resolved(pcgURL).string(), baseline};
    const std::vector<FileStamp> before = stamp(pcgURL, baseline);
    // A stale entry under the same key counts as a miss and is overwritten below once the new
    // figure is accepted.
    if (const auto found = values_.find(key); found != values_.end() && found->second.stamp == before) {
        use(key);
        return found->second.memory;
    }
    const SourceSampleMemory memory = calculateFigure(pcgURL, baseline);
    throwIfCancelled();
    // Equal stamps on both sides tie the figure to one state of the files; without this check a
    // figure mixed from old and new files could be returned.
    if (stamp(pcgURL, baseline) != before) {
        throw SamplePackageError::changedFile();
    }
    ++calculationCount_;
    values_.insert_or_assign(key, Cached{before, memory});
    use(key);
    // The key just used is last, so it survives. With capacity 3 and A, B, C stored, adding D
    // evicts A. The map entry goes first because its key is read from recent_.
    while (static_cast<std::int64_t>(recent_.size()) > capacity_) {
        values_.erase(recent_.front());
        recent_.erase(recent_.begin());
    }
    return memory;
}

SourceSampleMemory SampleMemoryInventoryCache::calculateFigure(const fs::path& pcgURL, bool baseline) {
    if (!baseline) {
        return measure_(pcgURL, std::nullopt);
    }
    bool emptySetBase = false;
    if (isEmptySetBase_) {
        try {
            emptySetBase = isEmptySetBase_(pcgURL);
        } catch (const Error&) {
            // A refused base is simply measured.
        }
    }
    // An empty set's base is stamped like any other, so a change to its files makes the check run
    // again.
    return emptySetBase ? SourceSampleMemory{} : measure_(pcgURL, true);
}

// Removing the key first keeps it listed once; a repeat would inflate the size that eviction
// counts. Using A turns A, B, C into B, C, A.
void SampleMemoryInventoryCache::use(const Key& key) {
    std::erase(recent_, key);
    recent_.push_back(key);
}

std::vector<SampleMemoryInventoryCache::FileStamp> SampleMemoryInventoryCache::stamp(const fs::path& pcgURL,
                                                                                     bool baseline) {
    // Spelled one way, so that two spellings of one PCG share a stamp list as they share a key.
    const fs::path pcg = Paths::absolute(pcgURL).lexically_normal();
    const fs::path folder = Paths::resolved(pcg.parent_path());
    const bool wholeFolder = baseline || existsFollowing(folder / "WholeSet.json") ||
                             existsFollowing(folder / "CompactMappings.json");
    // For /sets/LIVE.PCG the narrow root is /sets/LIVE, the scripts are LIVE.KSC and
    // LIVE_UserBank.KSC, and the wide root is /sets. The path is copied because replace_extension
    // changes its object.
    const fs::path root = wholeFolder ? folder : Paths::resolved(fs::path(pcg).replace_extension());
    std::vector<Look> looks;
    for (const fs::path& item :
         {pcg, fs::path(pcg).replace_extension("KSC"),
          fs::path(fs::path(pcg).replace_extension().string() + "_UserBank.KSC"), root}) {
        // Absent items are kept too, so a script or folder that appears later changes the list.
        // The root must stay last, as the test below reads looks.back().
        looks.push_back(lookAt(AT_FDCWD, item.c_str(), item.native()));
    }
    if (looks.back().status && (looks.back().status->stx_mode & S_IFMT) == S_IFDIR) {
        FileDescriptor rootFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (rootFolder.isOpen()) {
            lookBelow(std::move(rootFolder), root.native(), looks);
        }
    }
    // Classic algorithms rather than their range forms: clang 14 cannot use libstdc++ 12's ranges.
    const auto byPath = [](const Look& left, const Look& right) { return left.path < right.path; };
    const auto samePath = [](const Look& left, const Look& right) { return left.path == right.path; };
    // readdir promises no order, yet stamp lists are compared element by element. Sorting also
    // brings together the PCG and scripts met a second time when their folder is walked, which
    // unique needs.
    std::stable_sort(looks.begin(), looks.end(), byPath);
    looks.erase(std::unique(looks.begin(), looks.end(), samePath), looks.end());
    // Attributes the file system did not report keep their defaults, so they compare equal from
    // one lookup to the next.
    const auto stampOf = [](std::string path, const struct statx& status, bool withType) {
        FileStamp stamp;
        stamp.path = std::move(path);
        const bool hasType = withType && (status.stx_mask & STATX_TYPE) != 0;
        stamp.identity = FileIdentity{makedev(status.stx_dev_major, status.stx_dev_minor),
                                      (status.stx_mask & STATX_INO) != 0 ? status.stx_ino : 0,
                                      hasType ? static_cast<std::uint32_t>(status.stx_mode & S_IFMT) : 0};
        if ((status.stx_mask & STATX_SIZE) != 0) {
            stamp.size = status.stx_size;
        }
        if ((status.stx_mask & STATX_MTIME) != 0) {
            stamp.modified = Timestamp{status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
        }
        if ((status.stx_mask & STATX_BTIME) != 0) {
            stamp.created = Timestamp{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
        }
        return stamp;
    };
    std::vector<FileStamp> stamps;
    stamps.reserve(looks.size());
    for (Look& look : looks) {
        throwIfCancelled();
        const bool isLink = look.status && (look.status->stx_mode & S_IFMT) == S_IFLNK;
        // A dangling link is recorded like a missing item, so the list changes once its target
        // appears.
        if (!look.status || (isLink && !existsFollowing(look.path))) {
            stamps.push_back({std::move(look.path), std::nullopt, 0, std::nullopt, std::nullopt});
            continue;
        }
        const fs::path item = look.path;
        stamps.push_back(stampOf(std::move(look.path), *look.status, true));
        if (!isLink) {
            continue;
        }
        // A link into the PCG's folder depends on what it points at; one leading out of it only on itself.
        const fs::path target = Paths::resolved(item);
        if (Paths::isStrictlyInside(target, folder) && existsFollowing(target)) {
            struct statx status {};
            if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, kStampAttributes, &status) != 0) {
                throw FileError(FileOperation::reading, target, errno);
            }
            // The target follows its link directly, which keeps the order repeatable though no
            // longer sorted by path. A target that was also walked is listed twice, here with type
            // 0.
            stamps.push_back(stampOf(target.string(), status, false));
        }
    }
    return stamps;
}

} // namespace tessaro
