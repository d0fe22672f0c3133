#pragma once

#include <cstdint>

namespace tessaro {

// The sample memory a target set occupies on the instrument: the bytes of sample audio its load scripts
// load, with the distinct samples and multisamples counted where they are known. When `isPartial`, the
// figure is a lower bound: something could not be measured or is still to be added.
struct TargetSampleMemory {
    std::int64_t pcmBytes = 0;
    std::int64_t sampleCount = 0;
    std::int64_t multisampleCount = 0;
    bool isPartial = false;

    bool operator==(const TargetSampleMemory&) const = default;
};

} // namespace tessaro
