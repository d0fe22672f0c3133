#include "PCG/PCGInspectionCache.h"

#include "PCG/PCGErrors.h"
#include "Samples/FingerprintError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tessaro {

namespace {

std::shared_ptr<const PCGInspectionSnapshot> buildWithSlots(const std::filesystem::path& location) {
    return std::make_shared<const PCGInspectionSnapshot>(location,
                                                         PCGInspectionSnapshot::SlotSummaries::materialize);
}

void combine(std::size_t& seed, std::uint64_t value) noexcept {
    seed ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

PCGInspectionCache::PCGInspectionCache(std::int64_t maximumBytes, Builder build)
    : maximumBytes_(std::max<std::int64_t>(maximumBytes, 1)),
      build_(build ? std::move(build) : Builder(buildWithSlots)) {
    // Room for one more than the cache keeps, so that recording a new snapshot cannot fail half done.
    recent_.reserve(kMaximumSnapshots + 1);
}

PCGInspectionCache& PCGInspectionCache::shared() {
    static PCGInspectionCache cache(kSharedMaximumBytes);
    return cache;
}

std::shared_ptr<const PCGInspectionSnapshot>
PCGInspectionCache::snapshot(const std::filesystem::path& location) {
    const std::lock_guard guard(lock_);
    throwIfCancelled();
    const Stamp before = stamp(location);
    if (const auto hit = snapshots_.find(before); hit != snapshots_.end()) {
        markUsed(before);
        return hit->second;
    }
    std::shared_ptr<const PCGInspectionSnapshot> built = build_(location);
    // A snapshot of bytes that changed under the read would stand for a file that never existed.
    if (stamp(location) != before) {
        throw FingerprintError::sourceChanged();
    }
    throwIfCancelled();
    snapshots_.emplace(before, built);
    recent_.push_back(before);
    evict();
    return built;
}

void PCGInspectionCache::clear() {
    const std::lock_guard guard(lock_);
    snapshots_.clear();
    recent_.clear();
}

PCGInspectionCache::Stamp PCGInspectionCache::stamp(const std::filesystem::path& location) {
    // statx follows every symbolic link of the path, so the stamp is that of the file finally named.
    struct statx status {};
    if (::statx(AT_FDCWD, location.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &status) != 0) {
        throw FileError(FileOperation::reading, location, errno);
    }
    constexpr unsigned int required = STATX_INO | STATX_SIZE | STATX_MTIME;
    if ((status.stx_mask & required) != required) {
        throw inFile(PCGReadError::attributesMissing(), location);
    }
    // Many Linux file systems (and every one before kernel 4.11) keep no birth time. The status-change
    // time stands in: it too changes when the file is replaced, so opening never fails for want of it.
    const bool hasBirthTime = (status.stx_mask & STATX_BTIME) != 0;
    if (!hasBirthTime && (status.stx_mask & STATX_CTIME) == 0) {
        throw inFile(PCGReadError::attributesMissing(), location);
    }
    const struct statx_timestamp& created = hasBirthTime ? status.stx_btime : status.stx_ctime;
    return Stamp{
        .device = makedev(status.stx_dev_major, status.stx_dev_minor),
        .inode = status.stx_ino,
        .size = status.stx_size,
        .modified = {status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec},
        .created = {created.tv_sec, created.tv_nsec},
    };
}

void PCGInspectionCache::markUsed(const Stamp& stamp) {
    std::erase(recent_, stamp);
    recent_.push_back(stamp);
}

void PCGInspectionCache::evict() {
    // The newest snapshot always stays, even when it alone is larger than the budget.
    while (recent_.size() > 1) {
        const bool overBudget = cachedBytes() > static_cast<std::uint64_t>(maximumBytes_);
        if (recent_.size() <= kMaximumSnapshots && !overBudget) {
            return;
        }
        snapshots_.erase(recent_.front());
        recent_.erase(recent_.begin());
    }
}

std::uint64_t PCGInspectionCache::cachedBytes() const {
    std::uint64_t total = 0;
    for (const auto& [stamp, snapshot] : snapshots_) {
        total += snapshot->byteCount();
    }
    return total;
}

std::size_t PCGInspectionCache::StampHash::operator()(const Stamp& stamp) const noexcept {
    std::size_t seed = 0;
    for (const std::uint64_t value :
         {stamp.device, stamp.inode, stamp.size, static_cast<std::uint64_t>(stamp.modified.seconds),
          std::uint64_t{stamp.modified.nanoseconds}, static_cast<std::uint64_t>(stamp.created.seconds),
          std::uint64_t{stamp.created.nanoseconds}}) {
        combine(seed, value);
    }
    return seed;
}

} // namespace tessaro
