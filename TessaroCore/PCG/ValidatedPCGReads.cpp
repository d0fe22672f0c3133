/*
 * Remembers validated slot summaries, parsed files and bank inventories for one operation, under
 * one mutex. Summaries are found by length, then by address, then by content; files by identity;
 * inventories by the address of a remembered file. The three memos are linked: forgetting the
 * files also drops their inventories and the summaries that share their bytes. PCGReadScope
 * decides which memo the running operation uses.
 */
#include "PCG/ValidatedPCGReads.h"

#include "PCG/PCGBankInventory.h"

#include <algorithm>

namespace tessaro {

namespace {

// A function-local static is built on first use and once only, so all scopes and current() use the
// same task-local.
TaskLocal<ValidatedPCGReads>& boundReads() {
    static TaskLocal<ValidatedPCGReads> local;
    return local;
}

} // namespace

ValidatedPCGReads::ValidatedPCGReads(std::size_t limit, std::size_t fileLimit)
    : limit_(limit), fileLimit_(fileLimit) {}

const ValidatedPCGReads::Entry* ValidatedPCGReads::find(const PCGChunk& root, ByteView data) const {
    const auto list = entries_.find(data.size());
    if (list == entries_.end()) {
        return nullptr;
    }
    // A caller holding a remembered file passes the very tree and buffer an entry keeps alive: no other
    // live object can share their addresses, so the addresses alone identify the entry.
    for (const Entry& entry : list->second) {
        // Equal lengths are already certain here, because the list is keyed by length.
        if (entry.root == &root && entry.data.data() == data.data()) {
            return &entry;
        }
    }
    // The tree is compared first: it is cheap and tells most files of one length apart.
    for (const Entry& entry : list->second) {
        if (*entry.root == root &&
            std::equal(entry.data.begin(), entry.data.end(), data.begin(), data.end())) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<const PCGFile> ValidatedPCGReads::rememberedFile(const PCGChunk& root, ByteView data) const {
    for (const auto& [identity, file] : files_) {
        // The length is compared too, since a view may start at the file's buffer and cover only
        // part of it.
        if (&file->root == &root && file->data.data() == data.data() && file->data.size() == data.size()) {
            return file;
        }
    }
    return nullptr;
}

std::shared_ptr<const std::vector<PCGSlotSummary>> ValidatedPCGReads::lookup(const PCGChunk& root,
                                                                             ByteView data) const {
    const std::lock_guard guard(lock_);
    const Entry* entry = find(root, data);
    // The shared pointer is copied under the lock, so the caller's summaries outlive a later
    // emptying of the memo.
    return entry == nullptr ? nullptr : entry->slots;
}

void ValidatedPCGReads::insert(const PCGChunk& root, ByteView data,
                               const std::vector<PCGSlotSummary>& slots) {
    insert(root, data, std::make_shared<const std::vector<PCGSlotSummary>>(slots));
}

void ValidatedPCGReads::insert(const PCGChunk& root, ByteView data,
                               std::shared_ptr<const std::vector<PCGSlotSummary>> summaries) {
    // Written so that no product or sum can wrap: an entry of more than the limit is simply not kept.
    if (summaries->size() > limit_ / kSummaryCost) {
        return;
    }
    const std::size_t summariesCost = summaries->size() * kSummaryCost;
    {
        const std::lock_guard guard(lock_);
        if (find(root, data) != nullptr) {
            return;
        }
        if (const std::shared_ptr<const PCGFile> shared = rememberedFile(root, data)) {
            // The entry holds the shared file itself, so its views into the tree and buffer stay
            // valid. It is marked as sharing so that insertFile can remove it later.
            store({shared, &shared->root, ByteView(shared->data), std::move(summaries), summariesCost, true});
            return;
        }
    }
    // Cannot wrap, as the check above keeps summariesCost at or below the limit.
    if (data.size() > limit_ - summariesCost) {
        return;
    }
    const std::size_t entryCost = data.size() + summariesCost;
    // The copies are made before the lock is taken, so other threads of the operation do not wait for them.
    auto copy = std::make_shared<const PCGFile>(PCGFile{copiedBytes(data), root});

    const std::lock_guard guard(lock_);
    // Looked up again because the lock was free during the copying and another thread may have
    // stored the same entry meanwhile.
    if (find(root, data) == nullptr) {
        store({copy, &copy->root, ByteView(copy->data), std::move(summaries), entryCost, false});
    }
}

void ValidatedPCGReads::store(Entry entry) {
    // With a limit of 1000 and 700 in use, an entry of 400 exceeds the remaining 300: everything
    // is dropped and the total restarts at 400.
    if (entry.cost > limit_ - cost_) {
        entries_.clear();
        cost_ = 0;
    }
    cost_ += entry.cost;
    entries_[entry.data.size()].push_back(std::move(entry));
}

std::size_t ValidatedPCGReads::cost() const {
    const std::lock_guard guard(lock_);
    return cost_;
}

std::shared_ptr<const PCGFile> ValidatedPCGReads::file(const std::string& identity) const {
    const std::lock_guard guard(lock_);
    const auto found = files_.find(identity);
    return found == files_.end() ? nullptr : found->second;
}

void ValidatedPCGReads::insertFile(const std::string& identity, std::shared_ptr<const PCGFile> file) {
    const std::size_t bytes = file->data.size();
    if (bytes > fileLimit_) {
        return;
    }
    const std::lock_guard guard(lock_);
    if (files_.contains(identity)) {
        return;
    }
    // fileBytes_ never exceeds fileLimit_, so the subtraction does not wrap.
    if (bytes > fileLimit_ - fileBytes_) {
        // Summaries that share a forgotten file would keep its bytes alive uncounted.
        for (auto& [length, list] : entries_) {
            std::erase_if(list, [&](const Entry& entry) {
                // The predicate runs once for each entry, so each removed cost is subtracted once.
                if (entry.sharesFile) {
                    cost_ -= entry.cost;
                }
                return entry.sharesFile;
            });
        }
        files_.clear();
        // The keys are addresses of files just released, and a later file could be given the same
        // address.
        inventories_.clear();
        fileBytes_ = 0;
    }
    files_.emplace(identity, std::move(file));
    fileBytes_ += bytes;
}

std::shared_ptr<const PCGBankInventory> ValidatedPCGReads::inventory(const PCGFile& file) const {
    const std::lock_guard guard(lock_);
    const auto found = inventories_.find(&file);
    return found == inventories_.end() ? nullptr : found->second;
}

void ValidatedPCGReads::insertInventory(const PCGFile& file,
                                        std::shared_ptr<const PCGBankInventory> inventory) {
    const std::lock_guard guard(lock_);
    const bool remembered =
        std::ranges::any_of(files_, [&](const auto& entry) { return entry.second.get() == &file; });
    if (remembered) {
        inventories_.try_emplace(&file, std::move(inventory));
    }
}

// Only the outermost scope gets past the early return; a nested one keeps owned_ and binding_
// empty, so its end leaves the outer memo bound.
PCGReadScope::PCGReadScope() : reads_(boundReads().current()) {
    if (reads_ != nullptr) {
        return;
    }
    owned_ = std::make_shared<ValidatedPCGReads>();
    reads_ = owned_.get();
    binding_.emplace(boundReads(), reads_);
}

ValidatedPCGReads* PCGReadScope::current() noexcept {
    return boundReads().current();
}

} // namespace tessaro
