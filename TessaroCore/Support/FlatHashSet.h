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
        const std::size_t position = this->position(key);
        return position == npos ? nullptr : &entries_[position].second;
    }
    Value* find(const Key& key) {
        const std::size_t position = this->position(key);
        return position == npos ? nullptr : &entries_[position].second;
    }
    bool contains(const Key& key) const { return slots_[slotOf(key, mixed(key))] != kEmpty; }

    // The place of `key` among the entries in the order they were stored, or `npos`. A place stays valid
    // for the map's lifetime, so callers can keep facts about entries in lists of their own.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t position(const Key& key) const {
        const std::uint64_t slot = slots_[slotOf(key, mixed(key))];
        return slot == kEmpty ? npos : indexOf(slot);
    }
    const Value& valueAt(std::size_t position) const { return entries_[position].second; }

    // Stores `value` unless `key` is there already; true when it was stored. The first value of a key
    // stays, as a scan in stored order finds it.
    bool emplace(const Key& key, Value value) {
        growForOneMore();
        const std::uint64_t hash = mixed(key);
        std::uint64_t& slot = slots_[slotOf(key, hash)];
        if (slot != kEmpty) {
            return false;
        }
        entries_.emplace_back(key, std::move(value));
        slot = tagged(hash, entries_.size() - 1);
        return true;
    }

    // Stores `value` under `key`, replacing what was there.
    void assign(const Key& key, Value value) {
        growForOneMore();
        const std::uint64_t hash = mixed(key);
        std::uint64_t& slot = slots_[slotOf(key, hash)];
        if (slot != kEmpty) {
            entries_[indexOf(slot)].second = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
        slot = tagged(hash, entries_.size() - 1);
    }

private:
    // A slot of the table holds the position of its entry in the dense list (one more than the position,
    // so that 0 is free) and, in its upper half, 32 bits of the key's hash: a probe that meets another
    // key's slot then mostly tells by the tag alone, without touching that entry in the larger list.
    static constexpr std::uint64_t kEmpty = 0;

    static std::uint64_t mixed(const Key& key) {
        return static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
    }
    static std::uint64_t tagged(std::uint64_t hash, std::size_t position) {
        return (hash << 32) | (static_cast<std::uint64_t>(position) + 1);
    }
    static std::size_t indexOf(std::uint64_t slot) {
        return static_cast<std::size_t>((slot & 0xFFFF'FFFFULL) - 1);
    }

    std::size_t slotOf(const Key& key, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t tag = hash << 32;
        for (std::size_t slot = static_cast<std::size_t>(hash >> shift_);; slot = (slot + 1) & mask) {
            const std::uint64_t held = slots_[slot];
            if (held == kEmpty ||
                ((held & 0xFFFF'FFFF'0000'0000ULL) == tag && entries_[indexOf(held)].first == key)) {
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
            const std::uint64_t hash = mixed(entries_[position].first);
            std::size_t slot = static_cast<std::size_t>(hash >> shift_);
            while (slots_[slot] != kEmpty) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = tagged(hash, position);
        }
    }

    void reset(unsigned shift) {
        shift_ = shift;
        slots_.assign(std::size_t{1} << (64 - shift), kEmpty);
    }

    std::vector<std::pair<Key, Value>> entries_;
    std::vector<std::uint64_t> slots_;
    unsigned shift_ = 60;
};

template <typename Key, typename Hash = std::hash<Key>>
class FlatHashSet {
public:
    explicit FlatHashSet(std::size_t expected = 0) : map_(expected) {}

    std::size_t size() const noexcept { return map_.size(); }
    bool contains(const Key& key) const { return map_.contains(key); }
    // The place of `key` among the keys in the order they were inserted, or `npos`.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t position(const Key& key) const { return map_.position(key); }
    // True when `key` was not there yet.
    bool insert(const Key& key) { return map_.emplace(key, Empty{}); }

private:
    struct Empty {};
    FlatHashMap<Key, Empty, Hash> map_;
};

} // namespace tessaro
