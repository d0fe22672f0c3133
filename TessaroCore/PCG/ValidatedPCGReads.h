#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Support/TaskLocal.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaro {

struct PCGBankInventory;

// The slot summaries of set-list reads that validated, remembered for exact bytes and an exact chunk tree,
// and whole files read and parsed, remembered by file identity, for the duration of one operation that
// reads the same files again and again. Safe to use from several threads of that operation at once.
class ValidatedPCGReads {
public:
    static constexpr std::size_t kLimit = 100'663'296; // 96 MiB of remembered bytes and summaries
    static constexpr std::size_t kSummaryCost = 512;   // a fixed allowance per summary, not a measured size
    // Remembered whole files: eight full-size banks, so that a plan over several sources and a target
    // keeps them all.
    static constexpr std::size_t kFileLimit = 402'653'184; // 384 MiB

    // A memo that empties itself when its cost would pass `limit`, and its file memo when the remembered
    // files would pass `fileLimit` bytes. Callers use the defaults; smaller limits let tests show the
    // resets without files of many megabytes.
    explicit ValidatedPCGReads(std::size_t limit = kLimit, std::size_t fileLimit = kFileLimit);
    ValidatedPCGReads(const ValidatedPCGReads&) = delete;
    ValidatedPCGReads& operator=(const ValidatedPCGReads&) = delete;

    // The summaries stored for an equal tree (every field, children in order) and equal bytes, or null.
    // The first matching entry wins. The tree and bytes of a remembered file are recognised by address,
    // without comparing them.
    std::shared_ptr<const std::vector<PCGSlotSummary>> lookup(const PCGChunk& root, ByteView data) const;

    // Remembers `slots` for this tree and these bytes. An entry costs the data length plus kSummaryCost
    // per summary; one costing more than the limit is not stored, one that would push the total past the
    // limit first empties the whole memo. An entry already stored stays as it is. The tree and bytes are
    // copied, unless they are those of a remembered file: such an entry shares the file and costs its
    // summaries only, the file's bytes being counted by the file memo.
    void insert(const PCGChunk& root, ByteView data, const std::vector<PCGSlotSummary>& slots);
    // The same, keeping `slots` itself rather than a copy.
    void insert(const PCGChunk& root, ByteView data,
                std::shared_ptr<const std::vector<PCGSlotSummary>> slots);

    // The summed cost of the stored entries; never above limit().
    std::size_t cost() const;
    std::size_t limit() const noexcept { return limit_; }

    // The file remembered under this identity (FileHashScope::identity), or null. Only a reader that
    // took the identity from the file it opened may use it.
    std::shared_ptr<const PCGFile> file(const std::string& identity) const;

    // Remembers a file read whole and parsed while it had this identity. A file of more than the file
    // limit is not stored; one that would push the remembered bytes past it first empties the file memo,
    // and with it the summaries stored for remembered files. A file already stored stays as it is.
    void insertFile(const std::string& identity, std::shared_ptr<const PCGFile> file);

    // The bank inventory stored for this remembered file (the very object file() returned), or null.
    std::shared_ptr<const PCGBankInventory> inventory(const PCGFile& file) const;
    // Remembers the inventory read from a remembered file for as long as the file stays remembered. An
    // inventory of any other file is not kept: its address may be another file's once it is gone.
    void insertInventory(const PCGFile& file, std::shared_ptr<const PCGBankInventory> inventory);

private:
    struct Entry {
        std::shared_ptr<const void> owner; // keeps `root` and `data` alive
        const PCGChunk* root;
        ByteView data;
        std::shared_ptr<const std::vector<PCGSlotSummary>> slots;
        std::size_t cost;
        bool sharesFile; // owner is a remembered file
    };

    const Entry* find(const PCGChunk& root, ByteView data) const; // caller holds the lock
    // Adds an entry of at most the limit, first emptying the memo when it would pass it. The caller holds
    // the lock.
    void store(Entry entry);
    // The remembered file whose very tree and buffer these are, or null. The caller holds the lock.
    std::shared_ptr<const PCGFile> rememberedFile(const PCGChunk& root, ByteView data) const;

    mutable std::mutex lock_;
    std::unordered_map<std::size_t, std::vector<Entry>> entries_; // by data length, in insertion order
    std::size_t cost_ = 0;
    std::size_t limit_;
    std::unordered_map<std::string, std::shared_ptr<const PCGFile>> files_; // by identity
    std::size_t fileBytes_ = 0;
    std::size_t fileLimit_;
    std::unordered_map<const PCGFile*, std::shared_ptr<const PCGBankInventory>> inventories_; // of files_
};

// Binds a memo of validated reads to the running operation for the scope's lifetime. Inside a bound
// scope a new scope runs with the outer memo and binds nothing; otherwise it creates a fresh memo, binds
// it, and releases it at the end. Work handed to other threads sees the binding through TaskContext.
class PCGReadScope {
public:
    PCGReadScope();
    PCGReadScope(const PCGReadScope&) = delete;
    PCGReadScope& operator=(const PCGReadScope&) = delete;

    // The memo bound to the running operation, or null when none is bound.
    static ValidatedPCGReads* current() noexcept;

    // The memo this scope runs with: its own or the outer one.
    ValidatedPCGReads& reads() const noexcept { return *reads_; }

private:
    std::shared_ptr<ValidatedPCGReads> owned_; // null when an outer scope's memo is reused
    ValidatedPCGReads* reads_;
    std::optional<TaskLocal<ValidatedPCGReads>::Binding> binding_; // declared last: unbinds before release
};

} // namespace tessaro
