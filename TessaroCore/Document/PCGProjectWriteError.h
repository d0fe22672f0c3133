#pragma once

#include "Support/Error.h"

#include <string>
#include <vector>

namespace tessaro {

// The error of planning and writing a target PCG. stalePlan is also how exports and the source archive
// report that the project or a file changed since it was prepared. Equal by case and, for blocked, by
// the reasons in order.
class PCGProjectWriteError : public Error {
public:
    enum class Case { blocked, stalePlan, invalidSnapshot, invalidOutput, unsafeDestination, destinationExists };

    static PCGProjectWriteError blocked(std::vector<std::string> reasons);
    static PCGProjectWriteError stalePlan() { return PCGProjectWriteError(Case::stalePlan); }
    static PCGProjectWriteError invalidSnapshot() { return PCGProjectWriteError(Case::invalidSnapshot); }
    static PCGProjectWriteError invalidOutput() { return PCGProjectWriteError(Case::invalidOutput); }
    static PCGProjectWriteError unsafeDestination() { return PCGProjectWriteError(Case::unsafeDestination); }
    static PCGProjectWriteError destinationExists() { return PCGProjectWriteError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    const std::vector<std::string>& reasons() const noexcept { return reasons_; }

    bool operator==(const PCGProjectWriteError& other) const {
        return case_ == other.case_ && reasons_ == other.reasons_;
    }

private:
    explicit PCGProjectWriteError(Case errorCase, std::vector<std::string> reasons = {});

    Case case_;
    std::vector<std::string> reasons_;
};

} // namespace tessaro
