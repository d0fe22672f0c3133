/*
 * Builds a button that opens a four-entry menu and turns each entry into a signal. The constructor
 * creates the entries and wires them, and retranslate then fills in their texts, since they are
 * created empty. The only state shown is the check mark of the multi-selection entry, which
 * follows both the user's click and showMultiMode.
 */
#include "Tessaro/Common/SelectionMenu.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelMenuLabel.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>

namespace tessaro::app {

// Both views are stored without copying their characters and read again by retranslate, so the
// text behind them must outlive the widget, as string literals do.
SelectionMenu::SelectionMenu(std::string_view accessibleName, std::string_view selectAllTitle,
                             QWidget* parent)
    : QWidget(parent), accessibleName_(accessibleName), selectAllTitle_(selectAllTitle),
      button_(new PanelMenuLabel(std::nullopt, PanelMenuLabel::checklistSymbol(),
                                 PanelMenuLabel::kChecklistWidth, this)),
      menu_(new QMenu(this)), multiMode_(menu_->addAction(QString())),
      selectPage_(menu_->addAction(QString())), selectAll_(menu_->addAction(QString())),
      clear_(menu_->addAction(QString())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    multiMode_->setCheckable(true);
    connect(button_, &PanelMenuLabel::clicked, this,
            [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height()))); });
    connect(multiMode_, &QAction::toggled, this, &SelectionMenu::multiModeToggled);
    connect(selectPage_, &QAction::triggered, this, [this] {
        // The triggered signal carries no modifiers, so the keyboard is asked for its state at
        // this moment.
        Q_EMIT selectPageRequested(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    });
    connect(selectAll_, &QAction::triggered, this, &SelectionMenu::selectAllRequested);
    connect(clear_, &QAction::triggered, this, &SelectionMenu::clearRequested);
    retranslate();
}

void SelectionMenu::showMultiMode(bool on) {
    // setChecked emits toggled just as a click does; without the blocker the panel would receive
    // its own change back as multiModeToggled.
    const QSignalBlocker quiet(multiMode_);
    multiMode_->setChecked(on);
}

void SelectionMenu::retranslate() {
    button_->setAccessibleName(localized(accessibleName_));
    button_->setToolTip(localized(std::string_view("Auswahl: Strg-Klick oder Umschalt-Klick")));
    multiMode_->setText(localized(std::string_view("Mehrfachauswahl")));
    selectPage_->setText(localized(std::string_view("Seite auswählen")));
    selectAll_->setText(localized(selectAllTitle_));
    clear_->setText(localized(std::string_view("Auswahl aufheben")));
}

} // namespace tessaro::app
