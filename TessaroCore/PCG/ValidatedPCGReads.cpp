#include "PCG/ValidatedPCGReads.h"

#include <algorithm>

namespace tessaro {

namespace {

TaskLocal<ValidatedPCGReads>& boundReads() {
    static TaskLocal<ValidatedPCGReads> local;
    return local;
}

} // namespace

ValidatedPCGReads::ValidatedPCGReads(std::size_t limit) : limit_(limit) {}

const ValidatedPCGReads::Entry* ValidatedPCGReads::find(const PCGChunk& root, ByteView data) const {
    const auto list = entries_.find(data.size());
    if (list == entries_.end()) {
        return nullptr;
    }
    // The tree is compared first: it is cheap and tells most files of one length apart.
    for (const Entry& entry : list->second) {
        if (entry.root == root &&
            std::equal(entry.data.begin(), entry.data.end(), data.begin(), data.end())) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<const std::vector<PCGSlotSummary>> ValidatedPCGReads::lookup(const PCGChunk& root,
                                                                             ByteView data) const {
    const std::lock_guard guard(lock_);
    const Entry* entry = find(root, data);
    return entry == nullptr ? nullptr : entry->slots;
}

void ValidatedPCGReads::insert(const PCGChunk& root, ByteView data,
                               const std::vector<PCGSlotSummary>& slots) {
    // Written so that no product or sum can wrap: an entry of more than the limit is simply not kept.
    if (data.size() > limit_ || slots.size() > (limit_ - data.size()) / kSummaryCost) {
        return;
    }
    const std::size_t entryCost = data.size() + slots.size() * kSummaryCost;
    // The copies are made before the lock is taken, so other threads of the operation do not wait for them.
    Entry entry{root, Bytes(data.begin(), data.end()),
                std::make_shared<const std::vector<PCGSlotSummary>>(slots)};

    const std::lock_guard guard(lock_);
    if (find(root, data) != nullptr) {
        return;
    }
    if (entryCost > limit_ - cost_) {
        entries_.clear();
        cost_ = 0;
    }
    entries_[data.size()].push_back(std::move(entry));
    cost_ += entryCost;
}

std::size_t ValidatedPCGReads::cost() const {
    const std::lock_guard guard(lock_);
    return cost_;
}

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
