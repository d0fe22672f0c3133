#pragma once

#include "Tessaro/Updates/AppUpdateLayer.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tessaro::app {

class AppUpdater;

// "Update verfügbar": the new version against the installed one, the release notes from the feed (as
// plain text: a feed never brings markup or links into the window) and the three answers "Installieren",
// "Später" and "Diese Version überspringen". Closing the window is "Später". `reply` runs once.
class AppUpdateAvailableDialog : public QDialog {
    Q_OBJECT

public:
    AppUpdateAvailableDialog(const AppUpdateOffer& offer, std::function<void(AppUpdateChoice)> reply,
                             QWidget* parent = nullptr);

    QLabel& heading() const noexcept { return *heading_; }
    QPlainTextEdit& notes() const noexcept { return *notes_; }
    QPushButton& installButton() const noexcept { return *install_; }
    QPushButton& laterButton() const noexcept { return *later_; }
    QPushButton& skipButton() const noexcept { return *skip_; }

private:
    void answer(AppUpdateChoice choice);

    std::function<void(AppUpdateChoice)> reply_;
    QLabel* heading_;
    QPlainTextEdit* notes_;
    QPushButton* install_;
    QPushButton* later_;
    QPushButton* skip_;
};

// The download window: the version being fetched, a progress bar that fills with the bytes of the
// package's announced length, the megabytes so far, and "Abbrechen". Closing the window cancels too;
// `cancel` runs at most once, and never after finish().
class AppUpdateDownloadDialog : public QDialog {
    Q_OBJECT

public:
    AppUpdateDownloadDialog(const AppUpdateOffer& offer, std::function<void()> cancel,
                            QWidget* parent = nullptr);

    void showProgress(qint64 received);
    // The download ended on its own: the window closes without cancelling.
    void finish();

    QProgressBar& progressBar() const noexcept { return *progress_; }
    QLabel& amount() const noexcept { return *amount_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }

protected:
    void reject() override;

private:
    std::function<void()> cancelDownload_;
    qint64 length_;
    QProgressBar* progress_;
    QLabel* amount_;
    QPushButton* cancel_;
};

// The update layer's windows over the workspace window: shows each when the layer asks, non-modal, so
// that the user may go on working while an update is looked at or fetched. Installs itself as the
// updater's user driver for as long as it lives.
class AppUpdateWindows : public QObject, public AppUpdateUserDriver {
    Q_OBJECT

public:
    AppUpdateWindows(QWidget& window, AppUpdater& updater);
    ~AppUpdateWindows() override;

    void showUpdateFound(const AppUpdateOffer& offer, std::function<void(AppUpdateChoice)> reply) override;
    void showDownloadStarted(const AppUpdateOffer& offer, std::function<void()> cancel) override;
    void showDownloadProgress(qint64 received) override;
    void dismissDownload() override;

    AppUpdateAvailableDialog* availableDialog() const { return available_; }
    AppUpdateDownloadDialog* downloadDialog() const { return download_; }

private:
    QWidget& window_;
    AppUpdater& updater_;
    QPointer<AppUpdateAvailableDialog> available_;
    QPointer<AppUpdateDownloadDialog> download_;
};

} // namespace tessaro::app
