#include "PCG/PCGErrors.h"

namespace tessaro {

PCGReadError::PCGReadError(Case errorCase, std::optional<std::uint64_t> offset, std::string tag)
    : Error(genericErrorDescription("PCGReadError", static_cast<int>(errorCase))), case_(errorCase),
      offset_(offset), tag_(std::move(tag)) {}

PCGSetListError::PCGSetListError(Case errorCase)
    : Error(genericErrorDescription("PCGSetListError", static_cast<int>(errorCase))), case_(errorCase) {}

} // namespace tessaro
