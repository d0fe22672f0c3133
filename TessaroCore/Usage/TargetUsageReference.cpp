/*
 * Builds the owner's text afresh on each call, treating the owner as a primary address.
 */
#include "Usage/TargetUsageReference.h"

#include "Target/TargetUsageAddress.h"

namespace tessaro {

std::string TargetUsageReference::ownerLabel() const {
    return TargetUsageAddress::primary(owner).label() + " · " + (name.empty() ? std::string("Ohne Namen") : name.str());
}

} // namespace tessaro
