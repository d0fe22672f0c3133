#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaro {

// Raw memory for the large temporary tables of one operation. A validation of a million entries builds a
// dozen tables of tens of megabytes, one after another; fresh memory of that size comes from the system
// page by page, each page faulted in and zero-filled, which costs more than the work done on it. Within a
// ScratchScope, memory given back is kept and handed out again, so later tables reuse pages the operation
// already has. When the outermost scope ends, the large mapped blocks (up to kIdleBytes of them) stay
// mapped for the next operation, their pages left to the system to take back whenever it needs them
// (MADV_FREE): a page it has not taken costs the next validation of that size no fault and no
// zero-filling, and one it took comes back zero-filled as fresh memory would. Everything else kept is
// freed then. Outside any scope memory is simply allocated and freed.
//
// The memory kept belongs to the thread: a block is taken and given back on one thread, and a scope holds
// only for the thread it lives on (the pool is not shared, so it needs no lock).
namespace detail {

struct ScratchPool {
    struct Block {
        void* data;
        std::size_t bytes;
    };
    std::size_t depth = 0;
    std::vector<Block> kept;

    ScratchPool() = default;
    ScratchPool(const ScratchPool&) = delete;
    ScratchPool& operator=(const ScratchPool&) = delete;
    ~ScratchPool() { freeKept(); }

    // Blocks below this size come and go through the allocator, which keeps them itself.
    static constexpr std::size_t kKeptBytes = std::size_t{1} << 16;
    // The most mapped memory left to the system between operations: the tables of a validation of a
    // million entries.
    static constexpr std::size_t kIdleBytes = std::size_t{256} << 20;
    // Blocks of this size and more are mapped on their own in large pages where the system has them:
    // one fault then brings in two megabytes instead of four kilobytes, and on a virtual machine each
    // fault costs the host a step as well.
    static constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

    static std::size_t roundedBytes(std::size_t bytes) noexcept {
        return bytes >= kLargePageBytes ? (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes
                                        : bytes;
    }

    static void* allocate(std::size_t bytes) {
        if (bytes < kLargePageBytes) {
            return ::operator new (bytes, std::align_val_t{64});
        }
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Only advice: without large pages the block works the same.
        ::madvise(data, bytes, MADV_HUGEPAGE);
        return data;
    }

    static void release(const Block& block) noexcept {
        if (block.bytes < kLargePageBytes) {
            ::operator delete (block.data, std::align_val_t{64});
        } else {
            ::munmap(block.data, block.bytes);
        }
    }

    Block take(std::size_t wanted) {
        const std::size_t bytes = roundedBytes(wanted);
        if (depth > 0 && bytes >= kKeptBytes) {
            // The smallest kept block that is large enough, so the large ones stay for large tables.
            auto best = kept.end();
            for (auto block = kept.begin(); block != kept.end(); ++block) {
                if (block->bytes >= bytes && (best == kept.end() || block->bytes < best->bytes)) {
                    best = block;
                }
            }
            if (best != kept.end()) {
                const Block found = *best;
                if (bytes >= kLargePageBytes && found.bytes > bytes) {
                    // Mapped blocks are cut to size, the rest kept: a small table taking a whole large
                    // block would leave the next large table to fresh pages. Each part is unmapped on its
                    // own, which the system allows for any range of whole pages.
                    *best = {static_cast<char*>(found.data) + bytes, found.bytes - bytes};
                    return {found.data, bytes};
                }
                kept.erase(best);
                return found;
            }
        }
        return {allocate(bytes), bytes};
    }

    void giveBack(Block block) noexcept {
        if (block.data == nullptr) {
            return;
        }
        if (depth > 0 && block.bytes >= kKeptBytes) {
            if (block.bytes >= kLargePageBytes) {
                block = joinedWithNeighbours(block);
            }
            try {
                kept.push_back(block);
                return;
            } catch (const std::bad_alloc&) {
                // Not kept then: freed below.
            }
        }
        release(block);
    }

    // A mapped block joined with the kept mapped blocks right before and after it, which are taken out of
    // the kept list: the parts of a block cut to size become one again, ready for a table as large as it.
    Block joinedWithNeighbours(Block block) noexcept {
        for (auto other = kept.begin(); other != kept.end();) {
            char* const start = static_cast<char*>(block.data);
            char* const otherStart = static_cast<char*>(other->data);
            if (other->bytes < kLargePageBytes ||
                (otherStart + other->bytes != start && start + block.bytes != otherStart)) {
                ++other;
                continue;
            }
            block = {std::min(start, otherStart), block.bytes + other->bytes};
            kept.erase(other);
            other = kept.begin(); // the joined block may now touch one passed over
        }
        return block;
    }

    void freeKept() noexcept {
        for (const Block& block : kept) {
            release(block);
        }
        kept.clear();
    }

    // At the end of the outermost scope: the mapped blocks, largest first, stay up to kIdleBytes (the part
    // of a block beyond that unmapped) with their pages given to the system to reclaim at will; the rest
    // is freed. Mapped blocks are whole large pages, so every part is too.
    void idleKept() noexcept {
        std::sort(kept.begin(), kept.end(), [](const Block& a, const Block& b) { return a.bytes > b.bytes; });
        std::size_t idle = 0;
        auto stays = kept.begin();
        for (Block block : kept) {
            if (block.bytes < kLargePageBytes || idle == kIdleBytes) {
                release(block);
                continue;
            }
            const std::size_t staying = std::min(block.bytes, kIdleBytes - idle);
            if (staying < block.bytes) {
                release({static_cast<char*>(block.data) + staying, block.bytes - staying});
                block.bytes = staying;
            }
            if (::madvise(block.data, block.bytes, MADV_FREE) != 0) {
                release(block);
                continue;
            }
            idle += block.bytes;
            *stays++ = block;
        }
        kept.erase(stays, kept.end());
    }
};

inline thread_local ScratchPool scratchPool;

} // namespace detail

// Keeps the scratch memory given back on this thread for reuse until the outermost scope ends.
class ScratchScope {
public:
    ScratchScope() noexcept { ++detail::scratchPool.depth; }
    ~ScratchScope() {
        if (--detail::scratchPool.depth == 0) {
            detail::scratchPool.idleKept();
        }
    }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
};

// An array of `size` elements in scratch memory, left uninitialised: the caller constructs each element
// before reading it. Only for elements that need no destruction.
template <typename T>
class ScratchArray {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 64);

public:
    ScratchArray() noexcept = default;
    explicit ScratchArray(std::size_t size)
        : block_(size == 0 ? detail::ScratchPool::Block{nullptr, 0}
                           : detail::scratchPool.take(size * sizeof(T))),
          size_(size) {}
    ~ScratchArray() { detail::scratchPool.giveBack(block_); }

    ScratchArray(ScratchArray&& other) noexcept
        : block_(std::exchange(other.block_, {nullptr, 0})), size_(std::exchange(other.size_, 0)) {}
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        if (this != &other) {
            detail::scratchPool.giveBack(std::exchange(block_, std::exchange(other.block_, {nullptr, 0})));
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    T* data() noexcept { return static_cast<T*>(block_.data); }
    const T* data() const noexcept { return static_cast<const T*>(block_.data); }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t index) noexcept { return data()[index]; }
    const T& operator[](std::size_t index) const noexcept { return data()[index]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }

private:
    detail::ScratchPool::Block block_{nullptr, 0};
    std::size_t size_ = 0;
};

} // namespace tessaro
