/*
 * Opens and closes a popover of project actions from one checkable button and passes each chosen
 * action on to the working-set controller. The popover is built anew for each opening, so its
 * texts and enabled entries match that moment. A non-null popover_ is the one record that it is
 * open: buildPopover sets it, and the popover's closed signal clears it together with the button's
 * check mark. Starting work closes the popover and disables the button until the work ends.
 */
#include "Tessaro/Shell/ProjectActionsMenu.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tessaro::app {

ProjectActionsMenu::ProjectActionsMenu(WorkingSetController& workingSets, ProjectSession& project,
                                       TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), workingSets_(workingSets), project_(project), tasks_(tasks),
      button_(new PanelMenuButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    button_->setSymbol(
        StudioTheme::symbol({"document-properties", "folder"}, QStyle::SP_FileDialogDetailedView));
    button_->setCheckable(true);
    button_->togglesPopover([this] { return popover_ != nullptr; }, [this] { showPopover(); },
                            [this] { closePopover(); });
    // Work can start while the popover is open, so disabling the button alone would leave its
    // entries clickable.
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this](bool loading) {
        button_->setEnabled(!loading);
        if (loading) {
            closePopover();
        }
    });
    // A menu created while work is already running must start disabled, as it has not received the
    // signal for that work.
    button_->setEnabled(!tasks_.loading());
    retranslate();
}

// Only the button's texts are set here; the popover takes its own from localized each time it is
// built.
void ProjectActionsMenu::retranslate() {
    button_->setTitle(localized(std::string_view("Ziel")));
    button_->setAccessibleName(localized(std::string_view("Ziel: öffnen und verwalten")));
    // The short title stays whole however long the set's name beside it is.
    button_->setMinimumWidth(button_->sizeHint().width());
}

QPushButton* ProjectActionsMenu::entry(const QString& objectName) const {
    return popover_ == nullptr ? nullptr : popover_->findChild<QPushButton*>(objectName);
}

void ProjectActionsMenu::showPopover() {
    // A click may already have flipped the checkable button, so a refused opening brings the check
    // mark back in line with popover_: unchecked if work is running and no popover exists, checked
    // if one is already open.
    if (tasks_.loading() || popover_ != nullptr) {
        button_->setChecked(popover_ != nullptr);
        return;
    }
    buildPopover();
    button_->setChecked(true);
    popover_->showBelow(button_);
}

// popover_ is not cleared here but in the closed handler from buildPopover, which also unchecks
// the button.
void ProjectActionsMenu::closePopover() {
    if (popover_ != nullptr) {
        popover_->close();
    }
}

QPushButton* ProjectActionsMenu::addEntry(const char* objectName, std::string_view title,
                                          std::function<void()> action) {
    auto* entry = new QPushButton(localized(title), popover_);
    entry->setObjectName(QString::fromLatin1(objectName));
    connect(entry, &QPushButton::clicked, this, [this, action = std::move(action)] {
        closePopover();
        action();
    });
    return entry;
}

// The width is settled last, because the size hint counts only what has been added and styled by
// then: a hint of 340 gives a card 340 wide, while 260 stays at 300.
void ProjectActionsMenu::buildPopover() {
    popover_ = new StudioPopover(this, QStringLiteral("projectActionsPopover"), kPopoverWidth);
    connect(popover_, &StudioPopover::closed, this, [this] {
        popover_ = nullptr;
        button_->setChecked(false);
    });
    QVBoxLayout* column = popover_->column();

    auto* heading = new QLabel(localized(std::string_view("Ziel")), popover_);
    heading->setFont(StudioTheme::font(15, QFont::DemiBold));
    column->addWidget(heading);

    QPushButton* newSet =
        addEntry("newSetButton", "Neues Set …", [this] { workingSets_.createWorkingSet(); });
    // The key works while the popover has the keyboard, as the entry's own key.
    const QKeySequence newSetKey(Qt::CTRL | Qt::Key_N);
    newSet->setShortcut(newSetKey);
    auto* newSetRow = new QHBoxLayout();
    newSetRow->addWidget(newSet);
    newSetRow->addStretch(1);
    auto* keyLabel = new QLabel(newSetKey.toString(QKeySequence::NativeText), popover_);
    keyLabel->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(keyLabel);
    newSetRow->addWidget(keyLabel);
    column->addLayout(newSetRow);

    // The stretch takes up the spare width, so an entry stays at the left edge at its own width.
    const auto leading = [column](QPushButton* entry) {
        auto* row = new QHBoxLayout();
        row->addWidget(entry);
        row->addStretch(1);
        column->addLayout(row);
    };
    leading(addEntry("openSetButton", "Set öffnen …", [this] { workingSets_.chooseWorkingProject(); }));
    leading(addEntry("resumePackageButton", "Exportpaket öffnen …",
                     [this] { workingSets_.chooseResumePackage(); }));
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, popover_));
    QPushButton* clear = addEntry("clearSetButton", "Aktuelles Set löschen und neu beginnen …",
                                  [this] { workingSets_.requestClearWorkingSet(); });
    // Read once per build; a project opened or cleared later shows in the next popover.
    clear->setEnabled(project_.project().has_value());
    leading(clear);
    // Entries read as the rows of a menu; the destructive one in a warning colour.
    popover_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 5px; padding: 5px 8px;"
                       " background: transparent; }"
                       "QPushButton:hover { background: %1; }"
                       "QPushButton#clearSetButton:enabled { color: #FF6B5E; }")
            .arg(StudioTheme::raised().name()));
    // A translation whose longest entry does not fit widens the card rather than cutting the entry.
    popover_->setFixedWidth(std::max(kPopoverWidth, popover_->sizeHint().width()));
}

} // namespace tessaro::app
