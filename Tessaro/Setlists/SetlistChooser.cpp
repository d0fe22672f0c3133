/*
 * Shows the target set list on a button and, while the popover is open, a table of the set lists
 * with a menu of actions. Changes of project, selection, clipboard and loading state lead to
 * refresh(), which reads the present state from the session and the controller; the widget keeps
 * no copy of the selection. The user's choices travel the other way, from the table's callbacks
 * and the menu entries to the SetlistController. The pointers to popover, table and menu are set
 * in buildPopover() and go null together when the popover reports that it closed.
 */
#include "Tessaro/Setlists/SetlistChooser.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Setlists/SetlistChooserTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace tessaro::app {

SetlistChooser::SetlistChooser(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                               QWidget* parent)
    : QWidget(parent), project_(project), setlists_(setlists), tasks_(tasks),
      button_(new PanelMenuButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    // The ignored width keeps a long set-list name from widening the layout; the minimum of 120
    // below is the floor.
    button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(120);
    button_->setCheckable(true);
    // A non-null popover_ is the sign of an open popover, here as in refresh(), showPopover() and
    // closePopover().
    button_->togglesPopover([this] { return popover_ != nullptr; }, [this] { showPopover(); },
                            [this] { closePopover(); });
    connect(&project_, &ProjectSession::projectChanged, this, &SetlistChooser::refresh);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SetlistChooser::refresh);
    connect(&setlists_, &SetlistController::setlistClipboardChanged, this, &SetlistChooser::refresh);
    connect(&setlists_, &SetlistController::setlistChooserCloseRequested, this,
            &SetlistChooser::closePopover);
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this](bool loading) {
        // The popover closes when work starts, in keeping with showPopover(), which refuses to
        // open during work. The refresh() after it runs for both edges: it disables the button at
        // the start and enables it at the end if there is a project.
        if (loading) {
            closePopover();
        }
        refresh();
    });
    retranslate();
}

void SetlistChooser::retranslate() {
    refresh();
}

void SetlistChooser::refresh() {
    const QString title = localized(setlists_.targetSetlistTitle());
    button_->setTitle(title);
    button_->setAccessibleName(
        localized(QStringLiteral("Ziel-Setlist: %1").arg(setlists_.targetSetlistTitle())));
    button_->setEnabled(!tasks_.loading() && project_.project().has_value());
    button_->setChecked(popover_ != nullptr);
    if (popover_ != nullptr) {
        fillTable();
        fillActionsMenu();
    }
}

void SetlistChooser::showPopover() {
    // Being public, this can be called while the button is disabled, so the conditions are tested
    // again. A second popover over an open one would overwrite the pointers to the first.
    if (tasks_.loading() || !project_.project() || popover_ != nullptr) {
        return;
    }
    buildPopover();
    button_->setChecked(true);
    popover_->showBelow(button_);
    // The current row was selected in buildPopover(), before the popover was shown; only now is
    // the table in its place, so the row is centred here.
    if (const QModelIndexList rows = table_->selectionModel()->selectedRows(); !rows.isEmpty()) {
        table_->scrollTo(rows.front(), QAbstractItemView::PositionAtCenter);
    }
}

// The pointers are not reset here: the handler of closed, connected in buildPopover(), does that
// and unchecks the button.
void SetlistChooser::closePopover() {
    if (popover_ != nullptr) {
        popover_->close();
    }
}

void SetlistChooser::buildPopover() {
    popover_ = new StudioPopover(this, QStringLiteral("setlistChooserPopover"), kPopoverWidth);
    // Table and menu are descendants of the popover and do not outlive it, so all three pointers
    // must be dropped at once.
    connect(popover_, &StudioPopover::closed, this, [this] {
        popover_ = nullptr;
        table_ = nullptr;
        actionsMenu_ = nullptr;
        button_->setChecked(false);
    });

    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(localized(std::string_view("Setlists im Ziel")), popover_);
    heading->setFont(StudioTheme::font(15, QFont::DemiBold));
    auto* actions = new QToolButton(popover_);
    actions->setObjectName(QStringLiteral("setlistChooserActions"));
    actions->setText(localized(std::string_view("Aktionen")));
    actions->setPopupMode(QToolButton::InstantPopup);
    actionsMenu_ = new QMenu(actions);
    actions->setMenu(actionsMenu_);
    auto* done = new QPushButton(localized(std::string_view("Fertig")), popover_);
    done->setObjectName(QStringLiteral("setlistChooserDone"));
    connect(done, &QPushButton::clicked, this, &SetlistChooser::closePopover);
    header->addWidget(heading, 1);
    header->addWidget(actions);
    header->addWidget(done);
    popover_->column()->addLayout(header);

    table_ = new SetlistChooserTable(popover_);
    table_->setFixedHeight(kListHeight);
    table_->choose = [this](const UUID& id) {
        setlists_.chooseDraftSetlist(id);
        // Parked behind the unsaved-changes question, the choice has not happened yet: the table shows
        // what is current.
        fillTable();
    };
    table_->action = [this](const UUID& id, SetlistMenuAction action) {
        setlists_.handleSetlistAction(id, action);
    };
    table_->move = [this](const UUID& id, int before) { setlists_.moveDraftSetlist(id, before); };
    popover_->column()->addWidget(table_);

    auto* hint =
        new QLabel(localized(std::string_view("Ziehen: Reihenfolge ändern · Rechtsklick: Umbenennen, "
                                              "Kopieren, Ausschneiden, Einfügen oder Löschen.")),
                   popover_);
    hint->setWordWrap(true);
    hint->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(hint);
    popover_->column()->addWidget(hint);
    // Filling comes last because it needs table_ and actionsMenu_. The callbacks are already set,
    // yet selecting the current row does not call choose, since showLists() mutes it.
    fillTable();
    fillActionsMenu();
}

void SetlistChooser::fillActionsMenu() {
    if (actionsMenu_ == nullptr) {
        return;
    }
    // The menu owns its entries, so clear() deletes them and repeated refreshes do not pile them
    // up.
    actionsMenu_->clear();
    for (const SetlistMenuAction action : kSetlistMenuActions) {
        QAction* entry = actionsMenu_->addAction(setlistActionTitle(action));
        entry->setEnabled(action != SetlistMenuAction::paste || setlists_.canPasteSetlist());
        // The selected set list is read when the entry is triggered, not when the menu is filled.
        connect(entry, &QAction::triggered, this,
                [this, action] { setlists_.handleSetlistAction(project_.selectedDraftSetlist(), action); });
    }
}

void SetlistChooser::fillTable() {
    if (table_ == nullptr) {
        return;
    }
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        // With no project the table is emptied. The random id matches no running drag, so
        // acceptsDrop() refuses one begun in the former project.
        table_->showLists({}, UUID::random(), project_.selectedDraftSetlist(), false);
        return;
    }
    table_->showLists(project->draftSetlists, project->id, project_.selectedDraftSetlist(),
                      setlists_.canPasteSetlist());
}

} // namespace tessaro::app
