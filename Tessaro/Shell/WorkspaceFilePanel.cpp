/*
 * Shows Qt's own file dialog in three forms: opening a file, naming a new folder, choosing an
 * existing item. Each function returns at once and builds its dialog from a zero timer bound to
 * the window, so nothing appears if the window is destroyed before. The dialog deletes itself on
 * closing, and the answer arrives through its signals. open connects the choice alone; save and
 * openItem share finishWith, which also reports a cancel, as an empty optional.
 */
#include "Tessaro/Shell/WorkspaceFilePanel.h"

#include "Tessaro/Session/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>

namespace tessaro::app::WorkspaceFilePanel {

namespace {

// Qt's dialog either enters a folder or refuses it; this one takes a selected folder as the choice.
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Qt's accept would enter a folder in the existing-file mode that openItem sets. For a folder
    // this emits fileSelected itself and calls QDialog::accept, past QFileDialog's version, so the
    // dialog closes with the folder as its choice.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && QFileInfo(chosen.front()).isDir()) {
            Q_EMIT fileSelected(chosen.front());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// The note below a dialog's list, in the row under the last one of its grid.
void addMessage(QFileDialog& dialog, const QString& message) {
    if (message.isEmpty()) {
        return;
    }
    // Relies on Qt's widget dialog using a grid layout, hence DontUseNativeDialog in the callers;
    // with another layout the note is left out.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* note = new QLabel(message, &dialog);
        note->setWordWrap(true);
        // Rows count from 0, so rowCount is the first free one: with rows 0 to 3 the note lands in
        // row 4, across all columns.
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// Hands the chosen path, or none on a cancel, to `completion` exactly once.
void finishWith(QFileDialog& dialog, QWidget* window,
                std::function<void(std::optional<std::filesystem::path>)> completion) {
    // Shared because the two connections below hold separate lambdas that must see the same flag;
    // it is freed when the last of them goes.
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(&dialog, &QFileDialog::fileSelected, window, [chosen, completion](const QString& file) {
        // exchange sets the flag before completion runs, so a second signal, even one raised from
        // within completion, is ignored.
        if (!std::exchange(*chosen, true)) {
            completion(std::filesystem::path(QFile::encodeName(file).toStdString()));
        }
    });
    QObject::connect(&dialog, &QDialog::rejected, window, [chosen, completion] {
        if (!*chosen) {
            completion(std::nullopt);
        }
    });
}

} // namespace

void open(QWidget* window, const QString& title, const QStringList& nameFilters, AppSettings& settings,
          std::string_view folderKey, std::function<void(const std::filesystem::path&)> completion) {
    // The key is copied into a string, since the caller's view may be gone when the timer fires.
    // settings is held by reference and used again when a file is chosen.
    QTimer::singleShot(0, window,
                       [window, title, nameFilters, &settings, key = std::string(folderKey),
                        completion = std::move(completion)] {
                           auto* dialog = new QFileDialog(window, title);
                           dialog->setObjectName(QString::fromLatin1(objectName));
                           dialog->setOption(QFileDialog::DontUseNativeDialog);
                           dialog->setFileMode(QFileDialog::ExistingFile);
                           dialog->setAcceptMode(QFileDialog::AcceptOpen);
                           dialog->setNameFilters(nameFilters);
                           // A folder that has gone since is left out: the dialog then starts where Qt
                           // starts.
                           const QString folder = QString::fromUtf8(settings.data(key));
                           if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
                               dialog->setDirectory(folder);
                           }
                           dialog->setWindowModality(Qt::WindowModal);
                           dialog->setAttribute(Qt::WA_DeleteOnClose);
                           dialog->resize(880, 560);
                           QObject::connect(
                               dialog, &QFileDialog::fileSelected, window,
                               [&settings, key, completion](const QString& file) {
                                   // Stored before completion runs, so a dialog opened from there
                                   // already finds the new folder. For /music/a.x the stored
                                   // folder is /music.
                                   settings.setData(key, QFileInfo(file).absolutePath().toUtf8());
                                   completion(std::filesystem::path(QFile::encodeName(file).toStdString()));
                               });
                           window->activateWindow();
                           dialog->open();
                       });
}

void save(QWidget* window, const QString& title, const QString& suggestedName,
          const std::optional<QString>& nameLabel, const QString& message,
          std::function<void(std::optional<std::filesystem::path>)> completion) {
    QTimer::singleShot(
        0, window, [window, title, suggestedName, nameLabel, message, completion = std::move(completion)] {
            auto* dialog = new QFileDialog(window, title);
            dialog->setObjectName(QString::fromLatin1(objectName));
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            // The writers refuse a folder that exists; nothing is ever replaced.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            // Lets the user enter a name that does not exist yet.
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->selectFile(suggestedName);
            if (nameLabel) {
                dialog->setLabelText(QFileDialog::FileName, *nameLabel);
            }
            addMessage(*dialog, message);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->resize(880, 600);
            finishWith(*dialog, window, completion);
            window->activateWindow();
            dialog->open();
        });
}

void openItem(QWidget* window, const QString& title, const QString& message, ItemKind kind,
              std::function<void(std::optional<std::filesystem::path>)> completion) {
    QTimer::singleShot(0, window, [window, title, message, kind, completion = std::move(completion)] {
        QFileDialog* dialog = kind == ItemKind::fileOrFolder ? new FileOrFolderDialog(window, title)
                                                             : new QFileDialog(window, title);
        dialog->setObjectName(QString::fromLatin1(objectName));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // fileOrFolder uses the file mode too, so that files can be chosen; folders become a valid
        // choice through the accept override.
        dialog->setFileMode(kind == ItemKind::folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
        addMessage(*dialog, message);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(880, 600);
        finishWith(*dialog, window, completion);
        dialog->open();
    });
}

} // namespace tessaro::app::WorkspaceFilePanel
