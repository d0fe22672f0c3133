#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace tessaro::app {

class AppSettings;

// The one opener of a single file: Qt's own file dialog, window-modal over `window`, no folders. It offers
// `nameFilters` in their order (the last of them "Alle Dateien (*)", so that any kind of file can still be
// chosen), starts in the folder last chosen from under `folderKey` of the settings, and remembers the
// chosen file's folder there. It is shown once the current event has been handled; `completion` runs on
// the interface thread with the chosen file, and not at all when the dialog is cancelled or the window
// went away. The settings must outlive the window.
namespace WorkspaceFilePanel {

// The dialog's object name, by which tests find it.
inline constexpr const char* objectName = "workspaceFilePanel";

void open(QWidget* window, const QString& title, const QStringList& nameFilters, AppSettings& settings,
          std::string_view folderKey, std::function<void(const std::filesystem::path&)> completion);

// Asks for a new folder in the same way: `suggestedName` prefilled, `nameLabel` (when given) beside the
// name field and `message` below it. `completion` receives the chosen path, or none when the dialog was
// cancelled. Whether the folder may be made there is left to the caller.
void save(QWidget* window, const QString& title, const QString& suggestedName,
          const std::optional<QString>& nameLabel, const QString& message,
          std::function<void(std::optional<std::filesystem::path>)> completion);

// What openItem lets the user choose.
enum class ItemKind { file, folder, fileOrFolder };

// Asks for one existing item in the same way, `message` below the list. With `fileOrFolder`, "Öffnen" on a
// selected folder (or in a folder with nothing selected) chooses the folder, a double-click enters it.
// `completion` receives the chosen path, or none when the dialog was cancelled.
void openItem(QWidget* window, const QString& title, const QString& message, ItemKind kind,
              std::function<void(std::optional<std::filesystem::path>)> completion);

} // namespace WorkspaceFilePanel

} // namespace tessaro::app
