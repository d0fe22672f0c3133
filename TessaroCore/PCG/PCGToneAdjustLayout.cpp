/*
 * Numbers a control within its own group by subtracting the groups before it: index 8 gives
 * "Schalter 1", 24 gives "Fader 1".
 */
#include "PCG/PCGToneAdjustLayout.h"

namespace tessaro::PCGToneAdjustLayout {

std::string controlName(std::size_t control) {
    if (control < kKnobs) {
        return "Regler " + std::to_string(control + 1);
    }
    if (isSwitch(control)) {
        return "Schalter " + std::to_string(control - kKnobs + 1);
    }
    return "Fader " + std::to_string(control - kKnobs - kSwitches + 1);
}

} // namespace tessaro::PCGToneAdjustLayout
