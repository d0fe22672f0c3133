#include "Browser/SlotDragPayloadError.h"

namespace tessaro {

SlotDragPayloadError::SlotDragPayloadError(Case errorCase)
    : Error(genericErrorDescription("SlotDragPayloadError", static_cast<int>(errorCase))), case_(errorCase) {}

} // namespace tessaro
