#include "SampleBanks/SampleMemoryInventoryCache.h"

#include "SampleBanks/SamplePackageError.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSharedCapacity = 3;
constexpr std::chrono::milliseconds kTurnPoll{50};
constexpr unsigned int kStampAttributes =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// Whether anything is at `path` with links followed; a dangling link or an unreadable way counts as nothing.
bool existsFollowing(const fs::path& path) {
    struct statx status {};
    return ::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &status) == 0;
}

struct statx attributes(const fs::path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kStampAttributes, &status) != 0) {
        throw FileError("Lesen von", path, errno);
    }
    return status;
}

std::string typeName(std::uint16_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "regular";
    case S_IFDIR:
        return "directory";
    case S_IFLNK:
        return "symbolicLink";
    case S_IFCHR:
        return "characterSpecial";
    case S_IFBLK:
        return "blockSpecial";
    case S_IFSOCK:
        return "socket";
    default:
        return "unknown";
    }
}

std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

fs::path absolutePath(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    if (error) {
        throw FileError("Lesen von", path, error.value());
    }
    return result;
}

} // namespace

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
    static SampleMemoryInventoryCache instance(kSharedCapacity);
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
    return {saturatingSum(base.pcmBytes, additionalPCMBytes), 0, 0, base.isPartial || additionsPending};
}

void SampleMemoryInventoryCache::clear() {
    const auto guard = turn();
    values_.clear();
    recent_.clear();
}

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
    if (const auto found = values_.find(key); found != values_.end() && found->second.stamp == before) {
        use(key);
        return found->second.memory;
    }
    const SourceSampleMemory memory = calculateFigure(pcgURL, baseline);
    throwIfCancelled();
    if (stamp(pcgURL, baseline) != before) {
        throw SamplePackageError::changedFile();
    }
    ++calculationCount_;
    values_.insert_or_assign(key, Cached{before, memory});
    use(key);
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
    return emptySetBase ? SourceSampleMemory{} : measure_(pcgURL, true);
}

void SampleMemoryInventoryCache::use(const Key& key) {
    std::erase(recent_, key);
    recent_.push_back(key);
}

std::vector<SampleMemoryInventoryCache::FileStamp> SampleMemoryInventoryCache::stamp(const fs::path& pcgURL,
                                                                                     bool baseline) {
    // Spelled one way, so that two spellings of one PCG share a stamp list as they share a key.
    const fs::path pcg = absolutePath(pcgURL).lexically_normal();
    const fs::path folder = Paths::resolved(pcg.parent_path());
    const bool wholeFolder = baseline || existsFollowing(folder / "WholeSet.json") ||
                             existsFollowing(folder / "CompactMappings.json");
    const fs::path root = wholeFolder ? folder : Paths::resolved(fs::path(pcg).replace_extension());
    std::vector<fs::path> items{pcg, fs::path(pcg).replace_extension("KSC"),
                                fs::path(pcg).replace_extension().string() + "_UserBank.KSC", root};
    if (existsFollowing(root)) {
        Paths::walk(root, [&](const fs::directory_entry& entry) {
            throwIfCancelled();
            items.push_back(entry.path());
        });
    }
    std::ranges::sort(items, {}, [](const fs::path& item) { return item.native(); });
    const auto [end, last] =
        std::ranges::unique(items, {}, [](const fs::path& item) { return item.native(); });
    items.erase(end, last);
    std::vector<FileStamp> stamps;
    for (const fs::path& item : items) {
        throwIfCancelled();
        appendStamps(item, folder, stamps);
    }
    return stamps;
}

void SampleMemoryInventoryCache::appendStamps(const fs::path& item, const fs::path& folder,
                                              std::vector<FileStamp>& stamps) {
    if (!existsFollowing(item)) {
        stamps.push_back({item.string(), "missing", 0, std::nullopt, std::nullopt});
        return;
    }
    const auto stampOf = [](const fs::path& path, const struct statx& status, bool withType) {
        FileStamp stamp;
        stamp.path = path.string();
        const std::string device = fmt::format("{}", makedev(status.stx_dev_major, status.stx_dev_minor));
        const std::string inode = (status.stx_mask & STATX_INO) != 0 ? fmt::format("{}", status.stx_ino) : "";
        stamp.identity = device + "/" + inode;
        if (withType) {
            stamp.identity += "/" + ((status.stx_mask & STATX_TYPE) != 0 ? typeName(status.stx_mode) : "");
        }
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
    const struct statx status = attributes(item);
    stamps.push_back(stampOf(item, status, true));
    if ((status.stx_mode & S_IFMT) != S_IFLNK) {
        return;
    }
    // A link into the PCG's folder depends on what it points at; one leading out of it only on itself.
    const fs::path target = Paths::resolved(item);
    if (Paths::isStrictlyInside(target, folder) && existsFollowing(target)) {
        stamps.push_back(stampOf(target, attributes(target), false));
    }
}

} // namespace tessaro
