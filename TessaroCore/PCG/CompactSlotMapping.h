#pragma once

#include <cstdint>

namespace tessaro {

// One set-list position of a written PCG: set list and slot, each 0–127 for a position that exists.
// Nothing is checked when one is made.
struct CompactSlotMapping {
    std::int64_t setlist = 0;
    std::int64_t slot = 0;

    bool operator==(const CompactSlotMapping&) const = default;
};

} // namespace tessaro
