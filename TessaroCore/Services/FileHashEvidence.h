#pragma once

#include "Support/TaskLocal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <typeindex>
#include <unordered_map>

namespace tessaro {

// A memo that is emptied completely once it holds `capacity` entries: a long operation that meets more
// files than that starts over instead of paying for eviction bookkeeping on every lookup. Not
// synchronised; its owner locks.
template <typename Key, typename Value>
class BoundedMap {
public:
    explicit BoundedMap(std::size_t capacity) : capacity_(capacity) {}

    // The stored value, or null. The pointer is valid until the next store.
    const Value* find(const Key& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

    // Empties the map when it is full, then stores `value`, replacing an earlier value under `key`.
    void store(Key key, Value value) {
        if (entries_.size() >= capacity_) {
            entries_.clear();
        }
        entries_.insert_or_assign(std::move(key), std::move(value));
    }

private:
    std::size_t capacity_;
    std::unordered_map<Key, Value> entries_;
};

// What one long operation has learned about unchanged files, so that it hashes and parses each of them
// once. Shared by reference among everything the operation runs, on any thread; every access takes the
// lock, which is never held while a file is read. Keys are built from file stamps
// (FileHashScope::operationStamp): a remembered value is only as good as the stamp check its user makes
// before and after trusting it.
class FileHashEvidence {
public:
    // Each memo is emptied when it reaches this many entries, before the next one is stored.
    static constexpr std::size_t kMaximumEntries = 20'000;

    FileHashEvidence() = default;
    FileHashEvidence(const FileHashEvidence&) = delete;
    FileHashEvidence& operator=(const FileHashEvidence&) = delete;

    // The remembered digest (64 lower-case hexadecimal characters) of the file with this stamp.
    std::optional<std::string> hash(const std::string& identity) const { return lookUp(hashes_, identity); }
    void insertHash(std::string digest, std::string identity) {
        store(hashes_, std::move(identity), std::move(digest));
    }

    // A value a reader derived from a file, remembered under a key of the reader's choosing (built from
    // the file's identity). Each value type has a memo of its own, so readers of different formats never
    // see each other's entries and a key need only be unique within its type.
    template <typename Value>
    std::optional<Value> remembered(const std::string& key) const {
        const std::lock_guard guard(lock_);
        const auto memo = memos_.find(std::type_index(typeid(Value)));
        if (memo == memos_.end()) {
            return std::nullopt;
        }
        const Value* value = static_cast<const Memo<Value>&>(*memo->second).entries.find(key);
        return value == nullptr ? std::nullopt : std::optional<Value>(*value);
    }

    template <typename Value>
    void remember(std::string key, Value value) {
        const std::lock_guard guard(lock_);
        std::unique_ptr<AnyMemo>& memo = memos_[std::type_index(typeid(Value))];
        if (!memo) {
            memo = std::make_unique<Memo<Value>>();
        }
        static_cast<Memo<Value>&>(*memo).entries.store(std::move(key), std::move(value));
    }

private:
    template <typename Value>
    std::optional<Value> lookUp(const BoundedMap<std::string, Value>& map, const std::string& key) const {
        const std::lock_guard guard(lock_);
        const Value* value = map.find(key);
        return value == nullptr ? std::nullopt : std::optional<Value>(*value);
    }

    template <typename Value>
    void store(BoundedMap<std::string, Value>& map, std::string key, Value value) {
        const std::lock_guard guard(lock_);
        map.store(std::move(key), std::move(value));
    }

    struct AnyMemo {
        virtual ~AnyMemo() = default;
    };
    template <typename Value>
    struct Memo final : AnyMemo {
        BoundedMap<std::string, Value> entries{kMaximumEntries};
    };

    mutable std::mutex lock_;
    BoundedMap<std::string, std::string> hashes_{kMaximumEntries};
    std::unordered_map<std::type_index, std::unique_ptr<AnyMemo>> memos_;
};

// Binds a FileHashEvidence to the running operation for the scope's lifetime. The first scope creates a
// fresh evidence; a scope opened while one is bound leaves the outer evidence in place, so a whole
// operation shares one memo however its parts nest. Work handed to other threads sees the evidence through
// TaskContext and must end before the scope does. Without a scope nothing is remembered.
class FileHashScope {
public:
    FileHashScope();
    FileHashScope(const FileHashScope&) = delete;
    FileHashScope& operator=(const FileHashScope&) = delete;

    // The evidence bound to the running operation, or null.
    static FileHashEvidence* current() noexcept;

    // The identity of an open file, or absent when the file may change without its identity showing it.
    // Seven decimal numbers joined by ":": device, inode, size, modification time (seconds, nanoseconds),
    // status-change time (seconds, nanoseconds). Only a regular file without any write-permission bit on a
    // trusted volume has one. `path` only names the file in a FileError, thrown when the status of the
    // file or of its volume cannot be read.
    static std::optional<std::string> identity(int descriptor, const std::filesystem::path& path);

    // The stamp of an open file for memos that last one operation only: the seven numbers of identity(),
    // for any regular file on a trusted volume, whether it may be written or not. A memo keyed by stamps
    // keeps only what was read while the stamp stayed the same, and takes the stamp again before each
    // use, so a file changed meanwhile is never answered from it. Across operations only identity()
    // counts. Errors as identity().
    static std::optional<std::string> operationStamp(int descriptor, const std::filesystem::path& path);

    // The operation stamp of the file at `path` (links followed), looked at without opening it: for
    // memos that are asked often about files they need not read, where an open and a close would cost as
    // much as the look itself. Absent as well when nothing can be looked at there.
    static std::optional<std::string> operationStampAt(const std::filesystem::path& path);

    // operationStampAt() for a caller that has looked at `path` itself (::stat, links followed) and found
    // `status`: one look tells it both whether a file is there and its stamp.
    static std::optional<std::string> operationStampAt(const std::filesystem::path& path,
                                                       const struct ::stat& status);

    // Whether a volume of this statfs type keeps nanosecond timestamps and stable inode numbers, so that
    // an unchanged identity means unchanged content: local ext4, XFS and Btrfs. Ext2 and ext3 share ext4's
    // type number; volumes with 128-byte inodes among them keep whole seconds only.
    static bool isTrustedVolume(std::int64_t fileSystemType) noexcept;

    // For tests only: replaces the volume rule that identity() applies (null restores isTrustedVolume) and
    // returns the previous replacement. The rule may be called from several threads at once.
    using VolumeTrust = bool (*)(std::int64_t fileSystemType);
    static VolumeTrust replaceVolumeTrust(VolumeTrust trust) noexcept;

private:
    std::unique_ptr<FileHashEvidence> owned_;
    std::optional<TaskLocal<FileHashEvidence>::Binding> binding_;
};

} // namespace tessaro
