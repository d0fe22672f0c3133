/*
 * Shows the current target set list on a button and opens a popover below it to choose another.
 * popover_ doubles as the open state: it is set by buildPopover, cleared when the popover reports
 * closed, and list_ is valid only along with it. Signals about the project, the selection and
 * loading run refresh, which updates the button and an open list. A pick goes to the
 * SetlistController, and the list then marks whatever the project says is selected.
 */
#include "Tessaro/Views/SetlistChooser.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/StudioPopover.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace tessaro::app {

namespace {

constexpr int kIDRole = Qt::UserRole;

} // namespace

SetlistChooser::SetlistChooser(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                               QWidget* parent)
    : QWidget(parent), project_(project), setlists_(setlists), tasks_(tasks),
      button_(new PanelMenuButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    // Ignoring the size hint keeps a long title from widening the layout; the button takes the
    // width its row has.
    button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(120);
    // A click flips the button by itself, so refresh, showPopover and the closed handler each set
    // the checked state to match the popover.
    button_->setCheckable(true);
    connect(button_, &PanelMenuButton::clicked, this, [this] {
        if (popover_ != nullptr) {
            closePopover();
        } else {
            showPopover();
        }
    });
    connect(&project_, &ProjectSession::projectChanged, this, &SetlistChooser::refresh);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SetlistChooser::refresh);
    // Loading closes the popover before the refresh, so nothing can be picked from a list whose
    // project may be about to change.
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this](bool loading) {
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
        fillList();
    }
}

void SetlistChooser::showPopover() {
    // Besides the conditions that enable the button, this rules out a second popover, which would
    // overwrite popover_ while the first is still open.
    if (tasks_.loading() || !project_.project() || popover_ != nullptr) {
        return;
    }
    buildPopover();
    button_->setChecked(true);
    popover_->showBelow(button_);
    // Done after showing, when the list has its real size and the row can be centred.
    if (QListWidgetItem* current = list_->currentItem()) {
        list_->scrollToItem(current, QAbstractItemView::PositionAtCenter);
    }
}

// Only asks the popover to close; the pointers are cleared by the closed handler.
void SetlistChooser::closePopover() {
    if (popover_ != nullptr) {
        popover_->close();
    }
}

void SetlistChooser::buildPopover() {
    popover_ = new StudioPopover(this, QStringLiteral("setlistChooserPopover"), kPopoverWidth);
    // Runs however the popover is closed, by the button, by "Fertig" or by itself, so the pointers
    // are reset in this one place.
    connect(popover_, &StudioPopover::closed, this, [this] {
        popover_ = nullptr;
        list_ = nullptr;
        button_->setChecked(false);
    });

    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(localized(std::string_view("Setlists im Ziel")), popover_);
    heading->setFont(StudioTheme::font(15, QFont::DemiBold));
    auto* done = new QPushButton(localized(std::string_view("Fertig")), popover_);
    done->setObjectName(QStringLiteral("setlistChooserDone"));
    connect(done, &QPushButton::clicked, this, &SetlistChooser::closePopover);
    header->addWidget(heading, 1);
    header->addWidget(done);
    popover_->column()->addLayout(header);

    list_ = new QListWidget(popover_);
    list_->setObjectName(QStringLiteral("setlistChooserList"));
    list_->setFixedHeight(kListHeight);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFont(StudioTheme::font(13));
    popover_->column()->addWidget(list_);
    // Reacts to a change of the current row, so the arrow keys choose as well as the mouse. The
    // item is null when no row is current.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item == nullptr) {
            return;
        }
        const std::optional<UUID> id = UUID::fromString(item->data(kIDRole).toString().toStdString());
        if (id) {
            // May change the selection at once and so run refresh and fillList before it returns;
            // the item is not used after this.
            setlists_.chooseDraftSetlist(*id);
        }
        // Parked behind the unsaved-changes question, the choice has not happened yet: the list shows
        // what is current.
        selectCurrentRow();
    });
    fillList();
}

void SetlistChooser::fillList() {
    // Clearing and marking rows would otherwise report a new current item and choose a set list
    // without the user.
    const QSignalBlocker quiet(list_);
    const std::optional<KronosProject>& project = project_.project();
    const int count = project ? static_cast<int>(project->draftSetlists.size()) : 0;
    // With an unchanged count the rows are only rewritten, which keeps the scroll position; a
    // count going from 3 to 4 builds them all anew.
    if (list_->count() != count) {
        list_->clear();
        for (int index = 0; index < count; ++index) {
            list_->addItem(QString());
        }
    }
    for (int index = 0; index < count; ++index) {
        const DraftSetlist& setlist = project->draftSetlists[static_cast<std::size_t>(index)];
        // The number is the position from 0, padded to three digits: index 7 with the name "Live"
        // reads "007 · Live". The name goes in last, so a "%1" inside it stays as typed.
        QListWidgetItem* item = list_->item(index);
        // The row shows data verbatim: the set list's number and name.
        item->setText(QStringLiteral("%1 \u00B7 %2")
                          .arg(index, 3, 10, QLatin1Char('0'))
                          .arg(QString::fromStdString(setlist.name)));
        item->setData(kIDRole, QString::fromStdString(setlist.id.toString()));
        // Only the height counts here; the width of 0 leaves that to the list.
        item->setSizeHint(QSize(0, kRowHeight));
    }
    selectCurrentRow();
}

// Ids are compared as text made by the same toString on both sides. If none matches, the current
// row stays as it is.
void SetlistChooser::selectCurrentRow() {
    if (list_ == nullptr) {
        return;
    }
    // Needed here too, since the pick handler calls this directly, and setting the row would
    // otherwise start that handler again.
    const QSignalBlocker quiet(list_);
    const QString current = QString::fromStdString(project_.selectedDraftSetlist().toString());
    for (int index = 0; index < list_->count(); ++index) {
        if (list_->item(index)->data(kIDRole).toString() == current) {
            list_->setCurrentRow(index);
            return;
        }
    }
}

} // namespace tessaro::app
