/*
 * Wraps Qt's URL opener in a callable that captures nothing, so it may be kept and called later.
 */
#include "Tessaro/Common/FileManager.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace tessaro::app {

FolderOpener desktopFolderOpener() {
    return [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
}

} // namespace tessaro::app
