#pragma once

#include "Tessaro/Session/TaskRunner.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaro::app {

class BusyIndicator;

// The status bar across the bottom of the window: the version, a busy indicator (an information symbol
// while idle), the window's status line (selectable, at most two lines) and, while work runs, the
// button "Abbrechen", which asks every running operation to stop; they report their end themselves. Work
// that counts its steps shows a determinate bar with its count ("37 von 128 Slots") beside the line.
class WorkspaceStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceStatusBar(TaskRunner& tasks, QWidget* parent = nullptr);

    QLabel& statusLine() const noexcept { return *status_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }
    QProgressBar& progressBar() const noexcept { return *progress_; }
    BusyIndicator& busyIndicator() const noexcept { return *busy_; }
    QLabel& versionLabel() const noexcept { return *version_; }
    // Shows every text again in the interface language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshBusy();
    void refreshProgress();

    TaskRunner& tasks_;
    QLabel* version_;
    BusyIndicator* busy_;
    QLabel* idle_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* cancel_;
};

} // namespace tessaro::app
