#pragma once

#include "Support/ParallelWork.h"
#include "Support/ScratchMemory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaro {

// A set of the keys of a list, for checks that visit every entry of documents of a million entries. The
// keys are grouped by the top bits of their hash into groups of about a thousand, each with a small
// open-addressing table of its own, and the set is built one group at a time; questions asked in a batch
// are grouped the same way and answered one group at a time. Work on a million keys then stays in the
// processor's caches as work on a thousand does, where one table over all of them misses the cache on
// nearly every step. Single questions still work, at the cost of one table of any size.
//
// Keys are copied into scratch memory (Support/ScratchMemory.h) and the groups counted on the way; each is
// then moved to its group's place. The key of a position is asked for once: the records keys come from are
// often large and far apart, so reading them a second time costs more than the compact copy. The first
// key of equal ones in list order is the one the set holds, as a scan in stored order finds it.
//
// A list of many keys is worked on by up to four threads (Support/ParallelWork.h), each taking a part of
// the list or a range of groups, so the key functions given to it are called from several threads at once
// and must only read. The set itself is not synchronised: build it, then ask it from one thread.
template <typename Key, typename Hash = std::hash<Key>>
class PartitionedHashSet {
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_destructible_v<Key>,
                  "keys live in scratch memory, copied as bytes and never destroyed");

public:
    static constexpr std::uint32_t npos = static_cast<std::uint32_t>(-1);

    PartitionedHashSet() : PartitionedHashSet(0, [](std::size_t) { return Key{}; }) {}

    // The set of `count` keys, the key at list position i being keyOf(i).
    template <typename KeyOf>
    PartitionedHashSet(std::size_t count, KeyOf keyOf) : bits_(bitsFor(count)) {
        items_ = grouped(count, keyOf, bits_, starts_);
        buildTables();
    }

    // The number of distinct keys.
    std::size_t size() const noexcept { return distinctCount_; }
    // True when no key of the list repeats an earlier one.
    bool distinct() const noexcept { return distinctCount_ == items_.size(); }

    bool contains(const Key& key) const { return position(key) != npos; }

    // The list position of the first key equal to `key`, or npos.
    std::uint32_t position(const Key& key) const {
        const std::uint64_t hash = mixed(key);
        return find(groupOf(hash, bits_), tagOf(hash), key);
    }

    // For each of `count` questions, the key of question i being keyOf(i): position(keyOf(i)). The answers
    // lie in scratch memory too: a million of them in fresh pages cost more than finding them.
    template <typename KeyOf>
    ScratchArray<std::uint32_t> positions(std::size_t count, KeyOf keyOf) const {
        ScratchArray<std::uint32_t> answers(count);
        answerGrouped(count, keyOf, [&](const Item& question, std::uint32_t found) {
            answers[question.position] = found;
            return true;
        });
        return answers;
    }

    // True when every one of `count` keys, key i being keyOf(i), is in the set.
    template <typename KeyOf>
    bool containsAll(std::size_t count, KeyOf keyOf) const {
        return answerGrouped(count, keyOf, [](const Item&, std::uint32_t found) { return found != npos; });
    }

private:
    // `tag` holds the hash bits below those that choose the group: the table slot and a quick test
    // before keys are compared.
    struct Item {
        std::uint32_t tag;
        std::uint32_t position; // in the list the key came from
        Key key;
    };

    static constexpr std::size_t kGroupKeys = 1024;
    static constexpr std::size_t kParallelKeys = std::size_t{1} << 16;

    static unsigned bitsFor(std::size_t count) noexcept {
        unsigned bits = 0;
        while ((count >> bits) > kGroupKeys) {
            ++bits;
        }
        return bits;
    }

    static std::uint64_t mixed(const Key& key) {
        return static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
    }

    static std::uint32_t tagOf(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 16); }

    static std::size_t groupOf(std::uint64_t hash, unsigned bits) noexcept {
        return bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bits));
    }

    // The keys with their tags and positions, ordered by group and within a group by position; `starts`
    // gets each group's first item and, last, the item count.
    template <typename KeyOf>
    static ScratchArray<Item> grouped(std::size_t count, KeyOf keyOf, unsigned bits,
                                      std::vector<std::uint32_t>& starts) {
        const std::size_t groups = std::size_t{1} << bits;
        starts.assign(groups + 1, 0);
        ScratchArray<Item> items(count);
        if (groups == 1) {
            for (std::size_t position = 0; position < count; ++position) {
                const Key key = keyOf(position);
                ::new (&items[position]) Item{tagOf(mixed(key)), static_cast<std::uint32_t>(position), key};
            }
            starts[1] = static_cast<std::uint32_t>(count);
            return items;
        }
        struct Staged {
            std::uint64_t hash;
            Key key;
        };
        // Each part of the list is hashed and counted, then placed, on a thread of its own; the parts' shares
        // of a group follow each other in list order, so a group still holds its keys in list order.
        const std::size_t parts = workersFor(count);
        const std::size_t partKeys = (count + parts - 1) / parts;
        ScratchArray<Staged> staged(count);
        std::vector<std::vector<std::uint32_t>> places(parts, std::vector<std::uint32_t>(groups, 0));
        // `visit(position, places of the part)` for every position, each part on its own thread.
        const auto eachPart = [&](auto visit) {
            forEachInParallel(
                parts,
                [&](std::size_t part) {
                    const std::size_t end = std::min(count, (part + 1) * partKeys);
                    for (std::size_t position = part * partKeys; position < end; ++position) {
                        visit(position, places[part]);
                    }
                },
                parts);
        };
        eachPart([&](std::size_t position, std::vector<std::uint32_t>& counts) {
            const Key key = keyOf(position);
            const std::uint64_t hash = mixed(key);
            ::new (&staged[position]) Staged{hash, key};
            ++counts[groupOf(hash, bits)];
        });
        std::uint32_t placed = 0;
        for (std::size_t group = 0; group < groups; ++group) {
            starts[group] = placed;
            for (std::vector<std::uint32_t>& counts : places) {
                placed += std::exchange(counts[group], placed);
            }
        }
        starts[groups] = placed;
        eachPart([&](std::size_t position, std::vector<std::uint32_t>& next) {
            const Staged& key = staged[position];
            ::new (&items[next[groupOf(key.hash, bits)]++])
                Item{tagOf(key.hash), static_cast<std::uint32_t>(position), key.key};
        });
        return items;
    }

    // Each of `count` questions, grouped as the keys are, with the answer to it, one group at a time;
    // stops soon after one for which `answer` gives false, and gives false then. Ranges of groups are
    // answered on threads of their own: `answer` is called from several threads for different questions.
    template <typename KeyOf, typename Answer>
    bool answerGrouped(std::size_t count, KeyOf keyOf, Answer answer) const {
        std::vector<std::uint32_t> starts;
        const ScratchArray<Item> questions = grouped(count, keyOf, bits_, starts);
        std::atomic<bool> refused{false};
        forEachGroupRange(count, [&](std::size_t firstGroup, std::size_t endGroup) {
            for (std::size_t group = firstGroup; group < endGroup; ++group) {
                if (refused.load(std::memory_order_relaxed)) {
                    return;
                }
                for (std::uint32_t at = starts[group]; at < starts[group + 1]; ++at) {
                    const Item& question = questions[at];
                    if (!answer(question, find(group, question.tag, question.key))) {
                        refused.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        });
        return !refused.load();
    }

    // Up to four threads for a list of many keys; one, the caller's, below that, where starting threads
    // costs more than the work.
    static std::size_t workersFor(std::size_t count) noexcept {
        return count < kParallelKeys ? 1 : parallelWorkers();
    }

    // `work(first, end)` for ranges of this set's groups that together cover them all, on as many threads
    // as a list of `count` keys deserves.
    template <typename Work>
    void forEachGroupRange(std::size_t count, Work work) const {
        const std::size_t groups = std::size_t{1} << bits_;
        const std::size_t parts = std::min(workersFor(count), groups);
        forEachInParallel(
            parts, [&](std::size_t part) { work(groups * part / parts, groups * (part + 1) / parts); },
            parts);
    }

    // A group's table: a power of two of slots at least twice its keys, each holding one more than the
    // place of an item in `items_` (0 is free).
    void buildTables() {
        const std::size_t groups = starts_.size() - 1;
        tableStarts_.assign(groups + 1, 0);
        for (std::size_t group = 0; group < groups; ++group) {
            std::size_t slots = 2;
            while (slots < 2 * std::size_t{starts_[group + 1] - starts_[group]}) {
                slots *= 2;
            }
            tableStarts_[group + 1] = tableStarts_[group] + slots;
        }
        slots_ = ScratchArray<std::uint32_t>(tableStarts_.back());
        std::atomic<std::size_t> distinct{0};
        forEachGroupRange(items_.size(), [&](std::size_t firstGroup, std::size_t endGroup) {
            std::memset(slots_.data() + tableStarts_[firstGroup], 0,
                        (tableStarts_[endGroup] - tableStarts_[firstGroup]) * sizeof(std::uint32_t));
            std::size_t found = 0;
            for (std::size_t group = firstGroup; group < endGroup; ++group) {
                found += buildTable(group);
            }
            distinct.fetch_add(found, std::memory_order_relaxed);
        });
        distinctCount_ = distinct.load();
    }

    // Fills one group's table; gives the number of distinct keys in it.
    std::size_t buildTable(std::size_t group) {
        const std::size_t first = tableStarts_[group];
        const std::size_t mask = tableStarts_[group + 1] - first - 1;
        std::size_t distinct = 0;
        for (std::uint32_t at = starts_[group]; at < starts_[group + 1]; ++at) {
            const Item& item = items_[at];
            for (std::size_t slot = item.tag & mask;; slot = (slot + 1) & mask) {
                std::uint32_t& held = slots_[first + slot];
                if (held == 0) {
                    held = at + 1;
                    ++distinct;
                    break;
                }
                const Item& other = items_[held - 1];
                if (other.tag == item.tag && other.key == item.key) {
                    break; // a repeat: the earlier key stays
                }
            }
        }
        return distinct;
    }

    std::uint32_t find(std::size_t group, std::uint32_t tag, const Key& key) const {
        const std::size_t first = tableStarts_[group];
        const std::size_t mask = tableStarts_[group + 1] - first - 1;
        for (std::size_t slot = tag & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = slots_[first + slot];
            if (held == 0) {
                return npos;
            }
            const Item& item = items_[held - 1];
            if (item.tag == tag && item.key == key) {
                return item.position;
            }
        }
    }

    unsigned bits_ = 0;
    std::vector<std::uint32_t> starts_; // per group: its first item; last the item count
    ScratchArray<Item> items_;
    std::vector<std::size_t> tableStarts_; // per group: its first slot; last the slot count
    ScratchArray<std::uint32_t> slots_;
    std::size_t distinctCount_ = 0;
};

} // namespace tessaro
