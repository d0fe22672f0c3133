/*
 * Defines the update layer's defaulted destructor out of line, once.
 */
#include "Tessaro/Updates/AppUpdateLayer.h"

namespace tessaro::app {

AppUpdateLayer::~AppUpdateLayer() = default;

} // namespace tessaro::app
