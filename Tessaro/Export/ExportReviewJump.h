#pragma once

#include "Review/ExportReviewInventory.h"

#include <variant>

namespace tessaro::app {

// A program or combi of a project source, to open in the sound detail.
struct ReviewSoundJump {
    UUID sourceID;
    PCGObjectAddress address;

    bool operator==(const ReviewSoundJump&) const = default;
};

// What a row of the sound review asks the window to show once the review has closed: a sound of a source,
// or a slot of a draft set list.
using ExportReviewJump = std::variant<ReviewSoundJump, ReviewSlotLink>;

} // namespace tessaro::app
