#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGSetListReader.h"
#include "Support/TaskLocal.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The slot summaries of set-list reads that validated, remembered for exact bytes and an exact chunk tree,
// for the duration of one operation that reads the same files again and again. Safe to use from several
// threads of that operation at once.
class ValidatedPCGReads {
public:
    static constexpr std::size_t kLimit = 100'663'296; // 96 MiB of remembered bytes and summaries
    static constexpr std::size_t kSummaryCost = 512;   // a fixed allowance per summary, not a measured size

    // A memo that empties itself when its cost would pass `limit`. Callers use the default; a smaller
    // limit lets tests show the reset without files of many megabytes.
    explicit ValidatedPCGReads(std::size_t limit = kLimit);
    ValidatedPCGReads(const ValidatedPCGReads&) = delete;
    ValidatedPCGReads& operator=(const ValidatedPCGReads&) = delete;

    // The summaries stored for an equal tree (every field, children in order) and equal bytes, or null.
    // The first matching entry wins.
    std::shared_ptr<const std::vector<PCGSlotSummary>> lookup(const PCGChunk& root, ByteView data) const;

    // Remembers `slots` for this tree and these bytes (both copied). An entry costs the data length plus
    // kSummaryCost per summary; one costing more than the limit is not stored, one that would push the
    // total past the limit first empties the whole memo. An entry already stored stays as it is.
    void insert(const PCGChunk& root, ByteView data, const std::vector<PCGSlotSummary>& slots);

    // The summed cost of the stored entries; never above limit().
    std::size_t cost() const;
    std::size_t limit() const noexcept { return limit_; }

private:
    struct Entry {
        PCGChunk root;
        Bytes data;
        std::shared_ptr<const std::vector<PCGSlotSummary>> slots;
    };

    const Entry* find(const PCGChunk& root, ByteView data) const; // caller holds the lock

    mutable std::mutex lock_;
    std::unordered_map<std::size_t, std::vector<Entry>> entries_; // by data length, in insertion order
    std::size_t cost_ = 0;
    std::size_t limit_;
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
