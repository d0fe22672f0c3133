#pragma once

#include "Tessaro/Export/PostExportCleanup.h"

#include <QWidget>

namespace tessaro::app {

// The clean-up questions after an export as a message box, window-modal over `over` (the window or the
// dialog open in it), translated into the interface language as they are built. False while `over` is
// not shown: then nothing is asked.
bool showCleanupPrompt(QWidget& over, const CleanupPrompt& prompt,
                       std::function<void(std::optional<std::size_t>)> answer);

} // namespace tessaro::app
