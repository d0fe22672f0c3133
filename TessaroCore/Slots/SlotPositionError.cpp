/*
 * Gives every SlotPositionError the same German message, whichever case it is built with.
 */
#include "Slots/SlotPositionError.h"

namespace tessaro {

SlotPositionError::SlotPositionError(Case errorCase)
    : Error("Der Zielbereich enthält belegte Slots. Wähle genügend aufeinanderfolgende freie Plätze."),
      case_(errorCase) {}

} // namespace tessaro
