#include "Support/SharedText.h"

#include <algorithm>

namespace tessaro {

void SharedTextStore::grow(std::size_t maximum) {
    // Blocks start small, since most set lists hold few texts of their own, and double up to a size at
    // which one block holds the comments of many slots.
    constexpr std::size_t kLargestBlockBytes = 16'384;
    if (!blocks_) {
        blocks_ = std::make_shared<std::vector<std::unique_ptr<char[]>>>();
    }
    const std::size_t bytes = std::max(maximum, nextBlockBytes_);
    nextBlockBytes_ = std::min(2 * nextBlockBytes_, kLargestBlockBytes);
    blocks_->push_back(std::make_unique_for_overwrite<char[]>(bytes));
    free_ = blocks_->back().get();
    left_ = bytes;
}

} // namespace tessaro
