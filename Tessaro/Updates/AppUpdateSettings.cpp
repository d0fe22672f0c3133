/*
 * Offers the update command in two places, as an item of the menu bar and as a section of the
 * settings page, both of them views of one AppUpdater. Each repaints from the updater's current
 * values when it emits changed(). A click passes on the origin of the place clicked, and
 * checkAnswered brings that origin back, so that only the place that asked shows the sentence: the
 * menu in a box, the page in a label. Both hold the updater by reference, so it has to exist
 * before either is built.
 */
#include "Tessaro/Updates/AppUpdateSettings.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kUpdateRowGap = 12;
constexpr int kUpdateHeadingPixels = 13;
constexpr int kUpdateCaptionPixels = 11;
// The red of failures everywhere in the window.
const QColor kUpdateErrorRed(255, 69, 58);
// Serves both to find the menu and to title a new one. It is not localized and is compared
// exactly, so a title with a mnemonic, such as "&Tessaro", would not match.
const QString kTessaroMenuTitle = QStringLiteral("Tessaro");

QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(StudioTheme::font(kUpdateCaptionPixels));
    return label;
}

void showAnswer(QWidget& window, const QString& sentence, bool failed) {
    // A window-modal box shows no title bar on many desktops: the sentence is the whole message.
    auto* box =
        new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information,
                        localized(std::string_view("App-Updates")), sentence, QMessageBox::Ok, &window);
    box->setObjectName(QStringLiteral("updateCheckAnswer"));
    // The sentence may be a failure description from the update layer. Plain text keeps Qt from
    // guessing that it is markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once and no pointer is kept, so the box has to delete itself when it
    // closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

namespace AppUpdateMenu {

QString title() {
    return localized(std::string_view("Nach Updates suchen …"));
}

QString cancelTitle() {
    return localized(std::string_view("Suche nach Updates abbrechen"));
}

// An enabled command is no promise that a check starts: check() tests the workspace again and
// returns silently when it is blocked by then.
bool enabled(const AppUpdater& updater) {
    return updater.configured() && updater.canCheck() && !updater.blocked();
}

// An empty optional equals no origin, so this is false while nothing can be cancelled. During a
// cancellable check started on the settings page it is true for `settings` and false for `menu`,
// whose command then stays a disabled search command.
bool cancels(const AppUpdater& updater, AppUpdater::CheckOrigin origin) {
    return updater.cancellableCheck() == origin;
}

QAction* install(QMenuBar& menuBar, AppUpdater& updater) {
    // The application's menu is the one titled with its name, the first of the bar.
    QMenu* menu = nullptr;
    for (QAction* item : menuBar.actions()) {
        // Plain actions in the bar have no menu, hence the null test before the title is read.
        if (item->menu() != nullptr && item->menu()->title() == kTessaroMenuTitle) {
            menu = item->menu();
            break;
        }
    }
    if (menu == nullptr) {
        menu = new QMenu(kTessaroMenuTitle, &menuBar);
        // insertMenu() appends when given a null action. The empty bar is handled apart because
        // constFirst() needs at least one element.
        menuBar.insertMenu(menuBar.actions().isEmpty() ? nullptr : menuBar.actions().constFirst(), menu);
    }
    auto* command = new QAction(title(), menu);
    command->setObjectName(QStringLiteral("checkForUpdates"));
    // With its default role, Qt may move an action into the macOS application menu on the strength
    // of its text. NoRole keeps it where it is inserted below.
    command->setMenuRole(QAction::NoRole);
    // Right after "Über Tessaro", the menu's item of the about role; at the menu's end without one.
    const QList<QAction*> items = menu->actions();
    QAction* before = nullptr;
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (items[index]->menuRole() == QAction::AboutRole) {
            // For the items About, Settings, Quit, `before` becomes Settings. If About is the last
            // item it stays null, and insertAction() then appends, which is again the place right
            // after About.
            before = index + 1 < items.size() ? items[index + 1] : nullptr;
            break;
        }
    }
    menu->insertAction(before, command);
    const auto refresh = [command, &updater] {
        const bool cancelling = cancels(updater, AppUpdater::CheckOrigin::menu);
        command->setText(cancelling ? cancelTitle() : title());
        // While a check runs, enabled() is false because no second one may start. Cancelling
        // therefore has to enable the command by itself.
        command->setEnabled(cancelling || enabled(updater));
    };
    refresh();
    QObject::connect(&updater, &AppUpdater::changed, command, refresh);
    // A change of the interface language does not reach this command as a signal here, so the
    // title is fetched anew each time the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, command, refresh);
    QObject::connect(command, &QAction::triggered, &updater, [&updater] {
        // Decided from the updater's state at the click, not from the title shown, which may be
        // older.
        if (cancels(updater, AppUpdater::CheckOrigin::menu)) {
            updater.cancelCheck();
        } else {
            updater.check(AppUpdater::CheckOrigin::menu);
        }
    });
    QObject::connect(&updater, &AppUpdater::checkAnswered, command,
                     [&menuBar](AppUpdater::CheckOrigin origin, const QString& sentence, bool failed) {
                         if (origin == AppUpdater::CheckOrigin::menu) {
                             // The window is looked up when the answer arrives, since the menu bar
                             // may have been placed in its window after install() ran.
                             showAnswer(*menuBar.window(), sentence, failed);
                         }
                     });
    return command;
}

} // namespace AppUpdateMenu

// Builds the rows in their order from top to bottom and leaves texts and visibility to
// retranslate(), which ends in refresh(). The child widgets belong to this widget and go with it.
AppUpdateSettings::AppUpdateSettings(AppUpdater& updater, QWidget* parent)
    : QWidget(parent), updater_(updater), heading_(new QLabel(this)), automaticChecks_(new QCheckBox(this)),
      automaticInstallation_(new QCheckBox(this)), check_(new QPushButton(this)),
      waiting_(captionLabel(this)), error_(captionLabel(this)), answer_(captionLabel(this)),
      notConfigured_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kUpdateRowGap);
    heading_->setFont(StudioTheme::font(kUpdateHeadingPixels, QFont::DemiBold));
    column->addWidget(heading_);
    column->addWidget(automaticChecks_);
    column->addWidget(automaticInstallation_);
    auto* commandRow = new QHBoxLayout();
    commandRow->addWidget(check_);
    commandRow->addStretch(1);
    column->addLayout(commandRow);
    StudioTheme::useSecondaryText(waiting_);
    column->addWidget(waiting_);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(kUpdateErrorRed.name()));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_);
    StudioTheme::useSecondaryText(answer_);
    answer_->setObjectName(QStringLiteral("updateCheckAnswer"));
    // refresh() never shows this label, it only hides it. Only an answer to a check started here
    // makes it visible.
    answer_->hide();
    column->addWidget(answer_);
    notConfigured_->setWordWrap(true);
    StudioTheme::useSecondaryText(notConfigured_);
    column->addWidget(notConfigured_);

    // toggled also fires when code changes the box, not just the user. That is why refresh()
    // blocks the signals while it sets the boxes.
    connect(automaticChecks_, &QCheckBox::toggled, &updater_, &AppUpdater::setAutomaticChecks);
    connect(automaticInstallation_, &QCheckBox::toggled, &updater_, &AppUpdater::setAutomaticInstallation);
    connect(check_, &QPushButton::clicked, this, [this] {
        // Cancelling returns early and leaves the answer label alone: cancelCheck() forgets the
        // origin, so no answer follows. Only a new check hides the previous answer.
        if (AppUpdateMenu::cancels(updater_, AppUpdater::CheckOrigin::settings)) {
            updater_.cancelCheck();
            return;
        }
        answer_->hide();
        updater_.check(AppUpdater::CheckOrigin::settings);
    });
    // A failure shows in red below; only the answer that all is well needs a line of its own.
    connect(&updater_, &AppUpdater::checkAnswered, this,
            [this](AppUpdater::CheckOrigin origin, const QString& sentence, bool failed) {
                if (origin == AppUpdater::CheckOrigin::settings) {
                    answer_->setText(sentence);
                    answer_->setVisible(!failed);
                }
            });
    connect(&updater_, &AppUpdater::changed, this, &AppUpdateSettings::refresh);
    retranslate();
}

void AppUpdateSettings::retranslate() {
    heading_->setText(localized(std::string_view("App-Updates")));
    automaticChecks_->setText(localized(std::string_view("Automatisch nach Updates suchen")));
    automaticInstallation_->setText(
        localized(std::string_view("Updates automatisch herunterladen und beim Beenden installieren")));
    waiting_->setText(localized(std::string_view(
        "Updates warten, bis laufende Vorgänge und ungespeicherte Änderungen abgeschlossen sind.")));
    notConfigured_->setText(
        localized(std::string_view("Automatische Updates sind in dieser Version noch nicht eingerichtet.")));
    // Needed after the texts above because the button's title depends on whether it searches or
    // cancels, and refresh() is where that is chosen.
    refresh();
}

void AppUpdateSettings::refresh() {
    const bool configured = updater_.configured();
    for (QWidget* row : std::initializer_list<QWidget*>{automaticChecks_, automaticInstallation_, check_}) {
        row->setVisible(configured);
    }
    {
        // Without the blocker, setChecked() would emit toggled and send the value just read back
        // to the updater as if the user had chosen it.
        const QSignalBlocker quiet(automaticChecks_);
        automaticChecks_->setChecked(updater_.automaticChecks());
    }
    {
        const QSignalBlocker quiet(automaticInstallation_);
        automaticInstallation_->setChecked(updater_.automaticInstallation());
    }
    const bool cancelling = AppUpdateMenu::cancels(updater_, AppUpdater::CheckOrigin::settings);
    check_->setText(cancelling ? AppUpdateMenu::cancelTitle() : AppUpdateMenu::title());
    check_->setEnabled(cancelling || AppUpdateMenu::enabled(updater_));
    // Shown in two cases: the workspace blocks updates now, or an installation is already being
    // held back.
    waiting_->setVisible(configured && (updater_.blocked() || updater_.postponed()));
    // The failure is shown as the updater reported it, already in the interface language of that moment.
    error_->setText(updater_.lastError().value_or(QString()));
    error_->setVisible(configured && updater_.lastError().has_value());
    if (!configured) {
        answer_->hide();
    }
    notConfigured_->setVisible(!configured);
}

} // namespace tessaro::app
