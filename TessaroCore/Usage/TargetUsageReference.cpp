#include "Usage/TargetUsageReference.h"

#include "Target/TargetUsageAddress.h"

namespace tessaro {

std::string TargetUsageReference::ownerLabel() const {
    return TargetUsageAddress::primary(owner).label() + " · " + (name.empty() ? "Ohne Namen" : name);
}

} // namespace tessaro
