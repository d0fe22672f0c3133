/*
 * Puts a QFileDialog on the event loop with a zero-delay timer and passes the picked file on as a
 * std::filesystem::path. The window is the context object of both the timer and the fileSelected
 * connection, so destroying it drops a pending opening and a pending answer alike.
 */
#include "Tessaro/Views/WorkspaceFilePanel.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tessaro::app::WorkspaceFilePanel {

void open(QWidget* window, const QString& title,
          std::function<void(const std::filesystem::path&)> completion) {
    QTimer::singleShot(0, window, [window, title, completion = std::move(completion)] {
        auto* dialog = new QFileDialog(window, title);
        dialog->setObjectName(QString::fromLatin1(objectName));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(880, 560);
        QObject::connect(dialog, &QFileDialog::fileSelected, window, [completion](const QString& file) {
            // The path is built from the bytes of Qt's file-name encoding, not from UTF-16.
            completion(std::filesystem::path(QFile::encodeName(file).toStdString()));
        });
        window->activateWindow();
        dialog->open();
    });
}

} // namespace tessaro::app::WorkspaceFilePanel
