#include "Tessaro/Controllers/AppUpdateLayer.h"

namespace tessaro::app {

AppUpdateLayer::~AppUpdateLayer() = default;

} // namespace tessaro::app
