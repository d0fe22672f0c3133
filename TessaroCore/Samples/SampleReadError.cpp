#include "Samples/SampleReadError.h"

namespace tessaro {

SampleReadError::SampleReadError(Case errorCase)
    : Error(genericErrorDescription("SampleReadError", static_cast<int>(errorCase))), case_(errorCase) {}

} // namespace tessaro
