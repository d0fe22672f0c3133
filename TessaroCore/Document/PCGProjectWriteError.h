#pragma once

#include "Support/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {

// A set-list slot of the target, as the instrument numbers them (0–127 each).
struct PCGTargetSlot {
    std::int64_t setlist = 0;
    std::int64_t slot = 0;

    bool operator==(const PCGTargetSlot&) const = default;
};

// The error of planning and writing a target PCG. stalePlan is also how exports and the source archive
// report that the project or a file changed since it was prepared. Equal by case and, for blocked, by
// the reasons in order.
class PCGProjectWriteError : public Error {
public:
    enum class Case {
        blocked,
        stalePlan,
        invalidSnapshot,
        invalidOutput,
        unsafeDestination,
        destinationExists
    };

    // How many blocking slots the sentence of blocked lists before it counts the rest.
    static constexpr std::size_t kListedBlockingSlots = 5;

    // The sentence lists the reasons and, after them, the first slots that block the plan, so that the
    // user finds them; the slots leave equality alone.
    static PCGProjectWriteError blocked(std::vector<std::string> reasons,
                                        std::vector<PCGTargetSlot> blockingSlots = {});
    static PCGProjectWriteError stalePlan() { return PCGProjectWriteError(Case::stalePlan); }
    static PCGProjectWriteError invalidSnapshot() { return PCGProjectWriteError(Case::invalidSnapshot); }
    static PCGProjectWriteError invalidOutput() { return PCGProjectWriteError(Case::invalidOutput); }
    static PCGProjectWriteError unsafeDestination() { return PCGProjectWriteError(Case::unsafeDestination); }
    static PCGProjectWriteError destinationExists() { return PCGProjectWriteError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    const std::vector<std::string>& reasons() const noexcept { return reasons_; }
    // The target slots whose records the plan cannot carry, in the plan's order; empty for other cases.
    const std::vector<PCGTargetSlot>& blockingSlots() const noexcept { return blockingSlots_; }

    bool operator==(const PCGProjectWriteError& other) const {
        return case_ == other.case_ && reasons_ == other.reasons_;
    }

private:
    explicit PCGProjectWriteError(Case errorCase, std::vector<std::string> reasons = {},
                                  std::vector<PCGTargetSlot> blockingSlots = {});

    Case case_;
    std::vector<std::string> reasons_;
    std::vector<PCGTargetSlot> blockingSlots_;
};

} // namespace tessaro
