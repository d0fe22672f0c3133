/*
 * Filters the plan's unverified requirements and builds the owner texts for samples; requirement
 * ids are made from these texts too, so a change of format changes the ids.
 */
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace tessaro {

std::vector<ExportRequirement> PCGSecondaryTransferPlan::blockers() const {
    std::vector<ExportRequirement> open;
    std::copy_if(requirements.begin(), requirements.end(), std::back_inserter(open),
                 [](const ExportRequirement& requirement) { return !requirement.verified; });
    return open;
}

std::string sampleOwner(const PCGObjectAddress& address) {
    return fmt::format("{}/{}/{}", toString(address.kind), address.bankID, address.index);
}

std::string sampleOwner(const PCGSecondaryAddress& address) {
    return fmt::format("{}/{}", toString(address.kind), address.numericIndex());
}

} // namespace tessaro
