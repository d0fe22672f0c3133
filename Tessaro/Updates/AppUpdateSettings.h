#pragma once

#include "Tessaro/Updates/AppUpdater.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenuBar;
class QPushButton;

namespace tessaro::app {

// "Nach Updates suchen …": the command of the menu bar's "Tessaro" menu, placed right after "Über
// Tessaro" (the menu's item of the about role) when the menu has that item. Enabled only while updates
// are configured, a check may start and the workspace does not block updates. Follows the updater and the
// interface language. A check started here that finds nothing or fails says so in a box over the window
// of the menu bar; while it still reads the feed, the command is "Suche nach Updates abbrechen" and stops
// it.
namespace AppUpdateMenu {

// The command's title in the interface language chosen now.
QString title();
// Its title while it cancels the check it started.
QString cancelTitle();
// Whether the command may be used now to start a check.
bool enabled(const AppUpdater& updater);
// Whether the check under way was started at `origin` and can be cancelled there now.
bool cancels(const AppUpdater& updater, AppUpdater::CheckOrigin origin);
// Adds the command to `menuBar`'s "Tessaro" menu, making the menu when it is missing, and returns it.
QAction* install(QMenuBar& menuBar, AppUpdater& updater);

} // namespace AppUpdateMenu

// "App-Updates" of the settings page: while updates are configured, the two switches, the update command
// and the notes of a waiting update, of the answer to a check started here that found nothing and of the
// last failure; otherwise only the note that updates are not set up in this version. Shows the updater's
// state; owns none.
class AppUpdateSettings : public QWidget {
    Q_OBJECT

public:
    explicit AppUpdateSettings(AppUpdater& updater, QWidget* parent = nullptr);

    QCheckBox& automaticChecks() const noexcept { return *automaticChecks_; }
    QCheckBox& automaticInstallation() const noexcept { return *automaticInstallation_; }
    QPushButton& checkButton() const noexcept { return *check_; }
    QLabel& waitingNote() const noexcept { return *waiting_; }
    QLabel& errorNote() const noexcept { return *error_; }
    QLabel& answerNote() const noexcept { return *answer_; }
    QLabel& notConfiguredNote() const noexcept { return *notConfigured_; }

    void retranslate();

private:
    void refresh();

    AppUpdater& updater_;
    QLabel* heading_;
    QCheckBox* automaticChecks_;
    QCheckBox* automaticInstallation_;
    QPushButton* check_;
    QLabel* waiting_;
    QLabel* error_;
    QLabel* answer_;
    QLabel* notConfigured_;
};

} // namespace tessaro::app
