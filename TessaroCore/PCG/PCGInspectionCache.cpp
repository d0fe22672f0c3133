#include "PCG/PCGInspectionCache.h"

#include "PCG/PCGErrors.h"
#include "Samples/FingerprintError.h"
#include "Support/Bytes.h"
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
      build_(build ? std::move(build) : Builder(buildWithSlots)) {}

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
        markUsed(hit->second.get());
        return hit->second;
    }
    if (const Snapshot* copy = copyOf(before)) {
        Snapshot shared = *copy;
        store(before, shared);
        evict();
        return shared;
    }
    Snapshot built = build_(location);
    // A snapshot of bytes that changed under the read would stand for a file that never existed.
    if (stamp(location) != before) {
        throw FingerprintError::sourceChanged();
    }
    throwIfCancelled();
    store(before, built);
    evict();
    return built;
}

std::shared_ptr<const PCGInspectionSnapshot>
PCGInspectionCache::cached(const std::filesystem::path& location) {
    const Stamp now = stamp(location);
    const std::lock_guard guard(lock_);
    if (const auto hit = snapshots_.find(now); hit != snapshots_.end()) {
        return hit->second;
    }
    const Snapshot* copy = copyOf(now);
    return copy != nullptr ? *copy : nullptr;
}

void PCGInspectionCache::recordCopy(const std::filesystem::path& copy, const std::filesystem::path& original,
                                    const std::function<bool()>& sameBytes) {
    const Stamp copyBefore = stamp(copy);
    const Stamp originalBefore = stamp(original);
    if (copyBefore == originalBefore) {
        return; // one file under two names: its stamp already finds its snapshot
    }
    {
        const std::lock_guard guard(lock_);
        if (!snapshots_.contains(copyBefore) && !snapshots_.contains(originalBefore)) {
            return;
        }
    }
    // Proven outside the lock: the proof may read files, and other callers need not wait for it.
    if (!sameBytes() || stamp(copy) != copyBefore || stamp(original) != originalBefore) {
        return;
    }
    const std::lock_guard guard(lock_);
    const std::pair<Stamp, Stamp> pair{copyBefore, originalBefore};
    if (std::find(copies_.begin(), copies_.end(), pair) == copies_.end()) {
        if (copies_.size() >= kMaximumCopies) {
            copies_.erase(copies_.begin());
        }
        copies_.push_back(pair);
    }
    const auto copyEntry = snapshots_.find(copyBefore);
    const auto originalEntry = snapshots_.find(originalBefore);
    if (copyEntry == snapshots_.end() || originalEntry == snapshots_.end() ||
        copyEntry->second == originalEntry->second) {
        return;
    }
    // The same bytes held twice: every stamp of the copy's snapshot is given the original's instead.
    const Snapshot kept = originalEntry->second;
    const PCGInspectionSnapshot* dropped = copyEntry->second.get();
    std::erase(recent_, dropped);
    for (auto& [cached, snapshot] : snapshots_) {
        if (snapshot.get() == dropped) {
            snapshot = kept;
        }
    }
    markUsed(kept.get());
}

void PCGInspectionCache::clear() {
    const std::lock_guard guard(lock_);
    snapshots_.clear();
    recent_.clear();
    copies_.clear();
}

PCGInspectionCache::Stamp PCGInspectionCache::stamp(const std::filesystem::path& location) {
    // statx follows every symbolic link of the path, so the stamp is that of the file finally named. It
    // writes the whole structure on success, so clearing it first would only cost every hit.
    struct statx status;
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

void PCGInspectionCache::markUsed(const PCGInspectionSnapshot* used) {
    // A hit on the snapshot used last, the common case, finds the order as it must be.
    if (recent_.empty() || recent_.back() == used) {
        return;
    }
    const auto position = std::find(recent_.begin(), recent_.end(), used);
    if (position != recent_.end()) {
        std::rotate(position, position + 1, recent_.end());
    }
}

const PCGInspectionCache::Snapshot* PCGInspectionCache::copyOf(const Stamp& stamp) const {
    for (auto pair = copies_.rbegin(); pair != copies_.rend(); ++pair) {
        const Stamp* other = pair->first == stamp    ? &pair->second
                             : pair->second == stamp ? &pair->first
                                                     : nullptr;
        if (other == nullptr) {
            continue;
        }
        if (const auto cached = snapshots_.find(*other); cached != snapshots_.end()) {
            return &cached->second;
        }
    }
    return nullptr;
}

void PCGInspectionCache::store(const Stamp& stamp, Snapshot snapshot) {
    // Listed first, so that a failure to list it leaves nothing half recorded. A snapshot already cached
    // under another stamp (that of a known copy) is listed once.
    const PCGInspectionSnapshot* stored = snapshot.get();
    const bool listed = std::find(recent_.begin(), recent_.end(), stored) != recent_.end();
    if (!listed) {
        recent_.push_back(stored);
    }
    try {
        snapshots_.emplace(stamp, std::move(snapshot));
    } catch (...) {
        if (!listed) {
            recent_.pop_back();
        }
        throw;
    }
    markUsed(stored);
}

void PCGInspectionCache::evict() {
    // The newest snapshot always stays, even when it alone is larger than the budget; the least recently
    // used one goes first.
    while (recent_.size() > 1) {
        std::uint64_t bytes = 0;
        for (const PCGInspectionSnapshot* snapshot : recent_) {
            bytes += snapshot->byteCount();
        }
        if (recent_.size() <= kMaximumSnapshots && bytes <= static_cast<std::uint64_t>(maximumBytes_)) {
            return;
        }
        forget(recent_.front());
    }
}

void PCGInspectionCache::forget(const PCGInspectionSnapshot* snapshot) {
    std::erase(recent_, snapshot);
    std::erase_if(snapshots_, [&](const auto& entry) { return entry.second.get() == snapshot; });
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
