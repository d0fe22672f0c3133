#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tessaro {

// Sets and maps for the checks that visit every entry of a document: keys and values in one dense list,
// found through an open-addressing table of their positions, so that no entry costs an allocation of its
// own and the probed table stays small. Sized for the entries the caller expects, they grow by doubling
// when more come. The key's std::hash is mixed once more, so that hashes whose low bits repeat still
// spread over the table. Not synchronised.
namespace flat_hash {

inline std::size_t spread(std::size_t hash, unsigned shift) noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ULL) >> shift);
}

// The table size for `expected` entries: a power of two at least twice as large.
inline unsigned shiftFor(std::size_t expected) noexcept {
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < expected * 2) {
        ++bits;
    }
    return 64 - bits;
}

} // namespace flat_hash

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FlatHashMap {
public:
    explicit FlatHashMap(std::size_t expected = 0) {
        entries_.reserve(expected);
        reset(flat_hash::shiftFor(expected));
    }

    std::size_t size() const noexcept { return entries_.size(); }

    // The value stored under `key`, or null. Valid until the next insertion.
    const Value* find(const Key& key) const {
        const std::uint32_t index = slots_[slotOf(key)];
        return index == kEmpty ? nullptr : &entries_[index - 1].second;
    }
    Value* find(const Key& key) {
        const std::uint32_t index = slots_[slotOf(key)];
        return index == kEmpty ? nullptr : &entries_[index - 1].second;
    }
    bool contains(const Key& key) const { return slots_[slotOf(key)] != kEmpty; }

    // Stores `value` unless `key` is there already; true when it was stored. The first value of a key
    // stays, as a scan in stored order finds it.
    bool emplace(const Key& key, Value value) {
        growForOneMore();
        std::uint32_t& index = slots_[slotOf(key)];
        if (index != kEmpty) {
            return false;
        }
        entries_.emplace_back(key, std::move(value));
        index = static_cast<std::uint32_t>(entries_.size());
        return true;
    }

    // Stores `value` under `key`, replacing what was there.
    void assign(const Key& key, Value value) {
        growForOneMore();
        std::uint32_t& index = slots_[slotOf(key)];
        if (index != kEmpty) {
            entries_[index - 1].second = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
        index = static_cast<std::uint32_t>(entries_.size());
    }

private:
    // The table holds positions in the dense list of entries (one more than the position; 0 is free), so
    // that the part that is probed stays small.
    static constexpr std::uint32_t kEmpty = 0;

    std::size_t slotOf(const Key& key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = flat_hash::spread(Hash{}(key), shift_);; slot = (slot + 1) & mask) {
            const std::uint32_t index = slots_[slot];
            if (index == kEmpty || entries_[index - 1].first == key) {
                return slot;
            }
        }
    }

    void growForOneMore() {
        if ((entries_.size() + 1) * 2 <= slots_.size()) {
            return;
        }
        reset(shift_ - 1);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t position = 0; position < entries_.size(); ++position) {
            std::size_t slot = flat_hash::spread(Hash{}(entries_[position].first), shift_);
            while (slots_[slot] != kEmpty) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = static_cast<std::uint32_t>(position + 1);
        }
    }

    void reset(unsigned shift) {
        shift_ = shift;
        slots_.assign(std::size_t{1} << (64 - shift), kEmpty);
    }

    std::vector<std::pair<Key, Value>> entries_;
    std::vector<std::uint32_t> slots_;
    unsigned shift_ = 60;
};

template <typename Key, typename Hash = std::hash<Key>>
class FlatHashSet {
public:
    explicit FlatHashSet(std::size_t expected = 0) : map_(expected) {}

    std::size_t size() const noexcept { return map_.size(); }
    bool contains(const Key& key) const { return map_.contains(key); }
    // True when `key` was not there yet.
    bool insert(const Key& key) { return map_.emplace(key, Empty{}); }

private:
    struct Empty {};
    FlatHashMap<Key, Empty, Hash> map_;
};

} // namespace tessaro
