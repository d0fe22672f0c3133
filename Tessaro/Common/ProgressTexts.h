#pragma once

#include <QString>
#include <cstddef>

namespace tessaro::app {

// The German texts beside the status bar's progress bar, in the singular for one: "37 von 128 Slots" for
// the slots read of a take-over's selection, "3 von 7 Dateien" for the files of a source copied into the
// project while it is archived.
QString slotProgress(std::size_t done, std::size_t total);
QString fileProgress(std::size_t done, std::size_t total);

} // namespace tessaro::app
