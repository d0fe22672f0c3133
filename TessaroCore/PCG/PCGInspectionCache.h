#pragma once

#include "PCG/PCGInspectionSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaro {

// The most recently used inspection snapshots, so that reopening or refreshing a file neither reads nor
// decodes it again. A file is recognised by a stamp of its volume, file number, size, modification time
// and birth time (the status-change time where the file system keeps no birth time), taken of the file
// that the location names once every symbolic link in its path is followed: a link and its target share
// one entry. A file that changes gets a new stamp and so a new entry; the old one ages out. A file proven
// to hold the same bytes as another (a source and its archived copy, see recordCopy) shares its snapshot.
//
// Memory: the cache keeps at most kMaximumSnapshots snapshots and, beyond the newest one, no more than
// its budget of file bytes; each snapshot holds its file's bytes once and its decoded catalog and slots
// besides (about a fifth of a full bank again). The shared cache can so keep three full banks of the
// instrument, about 45 MiB each, which is what switching between a few sources reads again without it.
// A snapshot dropped here lives on only while someone else holds it; the last holder letting go of a
// large one gives its memory back to the system.
class PCGInspectionCache {
public:
    static constexpr std::int64_t kSharedMaximumBytes = 201'326'592; // 192 MiB of file bytes
    static constexpr std::size_t kMaximumSnapshots = 3;
    // Pairs of files known to hold the same bytes; the oldest are forgotten beyond this many.
    static constexpr std::size_t kMaximumCopies = 64;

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

    // The snapshot the cache holds of the file at `location` (its own, or that of a file it is a known copy
    // of) while the file's stamp is unchanged, without reading anything and without changing the order of
    // use; null when it holds none. Fails as snapshot() does when the file's attributes cannot be read.
    std::shared_ptr<const PCGInspectionSnapshot> cached(const std::filesystem::path& location);

    // Lets one snapshot serve `copy` and `original`, two files that hold the same bytes, such as an archived
    // copy and the source it was made from. Only while the cache holds a snapshot of either file is anything
    // done: `sameBytes` then runs between two stamps of each file and says whether they hold the same bytes
    // (cheaply, from digests the caller's operation remembers); when it says so and no stamp moved, a miss
    // of either file is answered with the other's snapshot from then on, for as long as both stamps stay,
    // and a snapshot of the copy held beside the original's is dropped for it. Errors of taking a stamp
    // (as snapshot() fails) and of `sameBytes` pass on; nothing is recorded then.
    void recordCopy(const std::filesystem::path& copy, const std::filesystem::path& original,
                    const std::function<bool()>& sameBytes);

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

    using Snapshot = std::shared_ptr<const PCGInspectionSnapshot>;

    static Stamp stamp(const std::filesystem::path& location);
    // The rest assume the caller holds the lock.
    // Moves `used` to the most recent end of the order of use.
    void markUsed(const PCGInspectionSnapshot* used);
    // The cached snapshot of a file known to hold the same bytes as the file of `stamp`; null when none.
    const Snapshot* copyOf(const Stamp& stamp) const;
    void store(const Stamp& stamp, Snapshot snapshot);
    void evict();
    void forget(const PCGInspectionSnapshot* snapshot); // every stamp of it

    std::mutex lock_;
    std::unordered_map<Stamp, Snapshot, StampHash> snapshots_; // a snapshot of copies under each stamp
    // Every cached snapshot once, least recently used first.
    std::vector<const PCGInspectionSnapshot*> recent_;
    std::vector<std::pair<Stamp, Stamp>> copies_; // files holding the same bytes, oldest first
    std::int64_t maximumBytes_;
    Builder build_;
};

} // namespace tessaro
