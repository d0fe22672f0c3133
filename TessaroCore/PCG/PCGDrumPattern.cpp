#include "PCG/PCGDrumPattern.h"

#include <algorithm>
#include <array>

namespace tessaro {

namespace {

// Event types whose effect is known and touches no program or bank.
constexpr std::array<std::uint8_t, 7> kPlainEventTypes = {1, 3, 9, 10, 11, 13, 14};
// A type-11 event changes the program or the bank when its sub-code is one of these.
constexpr std::uint8_t kControlEventType = 11;
constexpr std::size_t kSubCodeOffset = 5;
constexpr std::array<std::uint8_t, 2> kResourceSubCodes = {0x00, 0x20};

bool isResourceEvent(ByteView event) {
    const std::uint8_t type = event[0];
    if (std::find(kPlainEventTypes.begin(), kPlainEventTypes.end(), type) == kPlainEventTypes.end()) {
        return true;
    }
    if (type != kControlEventType || event.size() <= kSubCodeOffset) {
        return false;
    }
    const std::uint8_t subCode = event[kSubCodeOffset];
    return std::find(kResourceSubCodes.begin(), kResourceSubCodes.end(), subCode) != kResourceSubCodes.end();
}

} // namespace

bool PCGDrumPattern::hasResourceEvents() const noexcept {
    const ByteView all(events);
    for (std::size_t offset = 0; offset < all.size(); offset += kEventBytes) {
        if (isResourceEvent(all.subspan(offset, std::min(kEventBytes, all.size() - offset)))) {
            return true;
        }
    }
    return false;
}

} // namespace tessaro
