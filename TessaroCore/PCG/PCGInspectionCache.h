#pragma once

#include "PCG/PCGInspectionSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The most recently used inspection snapshots, so that reopening or refreshing a file neither reads nor
// decodes it again. A file is recognised by a stamp of its volume, file number, size, modification time
// and birth time (the status-change time where the file system keeps no birth time), taken of the file
// that the location names once every symbolic link in its path is followed: a link and its target share
// one entry. A file that changes gets a new stamp and so a new entry; the old one ages out.
class PCGInspectionCache {
public:
    static constexpr std::int64_t kSharedMaximumBytes = 201'326'592; // 192 MiB of file bytes
    static constexpr std::size_t kMaximumSnapshots = 3;

    // How a miss turns a location into a snapshot. The cache's own builder reads the file with its slot
    // summaries; tests wrap it to change a file while it is read or to count the reads.
    using Builder = std::function<std::shared_ptr<const PCGInspectionSnapshot>(const std::filesystem::path&)>;

    // A cache holding at most three snapshots and, beyond the newest one, no more than `maximumBytes` of
    // file bytes; a budget below 2 becomes 1. An empty `build` means the cache's own builder.
    explicit PCGInspectionCache(std::int64_t maximumBytes, Builder build = {});
    PCGInspectionCache(const PCGInspectionCache&) = delete;
    PCGInspectionCache& operator=(const PCGInspectionCache&) = delete;

    // The one instance the application uses, created empty on first use with a budget of 192 MiB.
    static PCGInspectionCache& shared();

    // The snapshot, with slot summaries, of the file at `location`: the cached one while the file's stamp
    // is unchanged, else a new one, which is kept only when the stamp did not change while the file was
    // read. Calls run one at a time, a miss with all its reading included, so concurrent callers wait.
    // Fails with tessaro::Cancelled when the operation is cancelled before the work or after building,
    // FileError when the file's attributes or bytes cannot be read, PCGReadError attributesMissing naming
    // the file when the file system reports no size or times, FingerprintError sourceChanged when the file
    // changed while it was read, and the errors of building a snapshot. A failed call leaves the cache as
    // it was.
    std::shared_ptr<const PCGInspectionSnapshot> snapshot(const std::filesystem::path& location);

    // Forgets every snapshot; snapshots already handed out stay valid for their holders.
    void clear();

    std::int64_t maximumBytes() const noexcept { return maximumBytes_; }

private:
    struct FileTime {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;

        bool operator==(const FileTime&) const = default;
    };

    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        FileTime modified;
        FileTime created;

        bool operator==(const Stamp&) const = default;
    };

    struct StampHash {
        std::size_t operator()(const Stamp& stamp) const noexcept;
    };

    static Stamp stamp(const std::filesystem::path& location);
    void markUsed(const Stamp& stamp); // caller holds the lock
    void evict();                      // caller holds the lock
    std::uint64_t cachedBytes() const; // caller holds the lock

    std::mutex lock_;
    std::unordered_map<Stamp, std::shared_ptr<const PCGInspectionSnapshot>, StampHash> snapshots_;
    std::vector<Stamp> recent_; // least recently used first; every cached stamp once
    std::int64_t maximumBytes_;
    Builder build_;
};

} // namespace tessaro
