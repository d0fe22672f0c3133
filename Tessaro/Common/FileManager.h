#pragma once

#include <filesystem>
#include <functional>

namespace tessaro::app {

// Shows a folder in the desktop's file manager. The desktop offers no portable way to select a file in it,
// so callers pass the folder that holds the file.
using FolderOpener = std::function<void(const std::filesystem::path& folder)>;

// Asks the desktop to open the folder (QDesktopServices); returns at once.
FolderOpener desktopFolderOpener();

} // namespace tessaro::app
