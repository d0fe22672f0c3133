#pragma once

#include <QString>
#include <filesystem>
#include <functional>

class QWidget;

namespace tessaro::app {

// The one opener of a single file: Qt's own file dialog, window-modal over `window`, any kind of file,
// no folders. It is shown once the current event has been handled; `completion` runs on the interface
// thread with the chosen file, and not at all when the dialog is cancelled or the window went away.
namespace WorkspaceFilePanel {

// The dialog's object name, by which tests find it.
inline constexpr const char* objectName = "workspaceFilePanel";

void open(QWidget* window, const QString& title,
          std::function<void(const std::filesystem::path&)> completion);

} // namespace WorkspaceFilePanel

} // namespace tessaro::app
