/*
 * Lists the set lists in a one-column table and turns selection, context-menu entries and row
 * drags into the callbacks choose, action and move; the order itself is not changed here. Data
 * comes in through showLists(), which fills the model and selects the current row with choose
 * muted. A drag carries the project's and the set list's ids as text: acceptsDrop() checks where
 * it comes from, then acceptDrop() finds the set list and calls move. Between drag events dropRow_
 * holds the gap aimed at, which paintEvent() marks with a line.
 */
#include "Tessaro/Setlists/SetlistChooserTable.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kColumnWidth = 390;
constexpr int kRowFontSize = 13;

std::optional<UUID> uuidOf(const QString& text) {
    return UUID::fromString(text.toStdString());
}

} // namespace

// The translated counterpart of toString(), for display only: setlistMenuActionFromString() reads
// back the untranslated titles, not these.
QString setlistActionTitle(SetlistMenuAction action) {
    switch (action) {
    case SetlistMenuAction::rename:
        return localized(std::string_view("Umbenennen …"));
    case SetlistMenuAction::copy:
        return localized(std::string_view("Kopieren"));
    case SetlistMenuAction::copyWithCombis:
        return localized(std::string_view("Mit eigenen Combis kopieren"));
    case SetlistMenuAction::cut:
        return localized(std::string_view("Ausschneiden"));
    case SetlistMenuAction::paste:
        return localized(std::string_view("Einfügen"));
    case SetlistMenuAction::clear:
        return localized(std::string_view("Löschen …"));
    }
    return {};
}

SetlistTableModel::SetlistTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// A reset makes the view forget its selection, so showLists() calls this only for changed lists
// and selects the row afterwards.
void SetlistTableModel::setLists(std::vector<DraftSetlist> lists) {
    beginResetModel();
    lists_ = std::move(lists);
    endResetModel();
}

// The number is the row's position, padded to three digits: row 7 named "Live" reads "007 · Live",
// and it changes when the list is moved.
QString SetlistTableModel::rowText(int row, const DraftSetlist& list) {
    return QStringLiteral("%1 \u00B7 %2")
        .arg(row, 3, 10, QLatin1Char('0'))
        .arg(QString::fromStdString(list.name));
}

// Gives "project id:set list id", the form acceptsDrop() and acceptDrop() take apart. The row is
// not checked here; it must be a valid one, as the selected row in startDrag() is.
QString SetlistTableModel::dragText(int row) const {
    return QStringLiteral("%1:%2").arg(
        QString::fromStdString(projectID_.toString()),
        QString::fromStdString(lists_[static_cast<std::size_t>(row)].id.toString()));
}

int SetlistTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(lists_.size());
}

int SetlistTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SetlistTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const DraftSetlist& list = lists_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row(), list);
    case Qt::UserRole:
        return QString::fromStdString(list.id.toString());
    default:
        return {};
    }
}

Qt::ItemFlags SetlistTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Qt::ItemIsDropEnabled is left out because a row is no drop target: the table's own drag
    // handlers aim at the gaps between rows.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QString SetlistChooserTable::dragType() {
    return QStringLiteral("application/x-tessaro-setlist-row");
}

SetlistChooserTable::SetlistChooserTable(QWidget* parent)
    : QTableView(parent), model_(new SetlistTableModel(this)) {
    setObjectName(QStringLiteral("setlistChooserTable"));
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFont(StudioTheme::font(kRowFontSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // This has to follow setModel(), which installs a new selection model; a connection made to an
    // earlier one would report nothing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SetlistChooserTable::selectionMoved);
}

void SetlistChooserTable::showLists(const std::vector<DraftSetlist>& lists, const UUID& projectID,
                                    const UUID& selected, bool canPaste) {
    // While this is set, selectionMoved() returns at once, so that selecting the current row below
    // is not taken for a choice by the user.
    updating_ = true;
    projectID_ = projectID;
    canPaste_ = canPaste;
    model_->setProjectID(projectID);
    // Unchanged lists skip the reset, so a mere refresh keeps the selection and the scroll
    // position.
    if (model_->lists() != lists) {
        model_->setLists(lists);
    }
    const auto found = std::find_if(lists.begin(), lists.end(),
                                    [&selected](const DraftSetlist& list) { return list.id == selected; });
    // If the selected id is not among the lists, the selection stays as it is. If its row is
    // already the only one selected, nothing is set and the table does not scroll.
    if (found != lists.end()) {
        const int row = static_cast<int>(found - lists.begin());
        const QModelIndex index = model_->index(row, 0);
        if (!selectionModel()->isRowSelected(row, QModelIndex()) ||
            selectionModel()->selectedRows().size() != 1) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            scrollTo(index);
        }
    }
    updating_ = false;
}

void SetlistChooserTable::selectionMoved() {
    if (updating_ || !choose) {
        return;
    }
    // An emptied selection also arrives here and chooses nothing.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1 || rows.front().row() >= model_->rowCount()) {
        return;
    }
    choose(model_->lists()[static_cast<std::size_t>(rows.front().row())].id);
}

// Returns null for a row outside the list. The menu is a child of the table and lives as long as
// it does, unless the caller arranges for it to go earlier.
QMenu* SetlistChooserTable::menuForRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    // The id is taken now, not the row number, so the entry still means the same set list if the
    // rows change while the menu is open.
    const QString id = QString::fromStdString(model_->lists()[static_cast<std::size_t>(row)].id.toString());
    for (const SetlistMenuAction entry : kSetlistMenuActions) {
        QAction* item = menu->addAction(setlistActionTitle(entry));
        // The entry carries the set list and the untranslated action, not the shown title.
        item->setData(QStringList{id, toString(entry)});
        item->setEnabled(entry != SetlistMenuAction::paste || canPaste_);
        connect(item, &QAction::triggered, this, [this, item] {
            const QStringList carried = item->data().toStringList();
            if (carried.size() != 2) {
                return;
            }
            const std::optional<UUID> list = uuidOf(carried[0]);
            const std::optional<SetlistMenuAction> chosen = setlistMenuActionFromString(carried[1]);
            if (list && chosen && action) {
                action(*list, *chosen);
            }
        });
    }
    return menu;
}

void SetlistChooserTable::contextMenuEvent(QContextMenuEvent* event) {
    // A right click leaves the selection alone: the entry acts on the clicked row's set list.
    const int row = rowAt(event->pos().y());
    // Below the last row rowAt() gives -1, for which menuForRow() returns null and no menu opens.
    QMenu* menu = menuForRow(row);
    if (menu == nullptr) {
        return;
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Replaces the view's own drag, which would remove the dragged row from the model after a move.
// Here the result of exec() is ignored, and the reordering comes from dropEvent() through move.
void SetlistChooserTable::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1) {
        return;
    }
    auto* data = new QMimeData();
    data->setData(dragType(), model_->dragText(rows.front().row()).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

// Only a drag begun in this very table passes. The project id in front must still be the one
// shown, so a drag that outlasts a change of project is refused.
bool SetlistChooserTable::acceptsDrop(const QObject* source, const QMimeData* data) const {
    if (source != this || data == nullptr || !data->hasFormat(dragType())) {
        return false;
    }
    const QString text = QString::fromUtf8(data->data(dragType()));
    return text.startsWith(QString::fromStdString(projectID_.toString()) + QLatin1Char(':'));
}

// `before` is a gap in the order before the move: 0 lies ahead of the first row, rowCount() behind
// the last. A drop into a gap beside the dragged row itself is passed on to move like any other.
bool SetlistChooserTable::acceptDrop(const QMimeData* data, int before) {
    if (data == nullptr || !data->hasFormat(dragType())) {
        return false;
    }
    const QStringList pieces =
        QString::fromUtf8(data->data(dragType())).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const std::optional<UUID> id = uuidOf(pieces.isEmpty() ? QString() : pieces.back());
    if (!id) {
        return false;
    }
    const std::vector<DraftSetlist>& lists = model_->lists();
    // The set list may have gone since the drag began; then the drop is refused.
    if (std::none_of(lists.begin(), lists.end(),
                     [&id](const DraftSetlist& list) { return list.id == *id; })) {
        return false;
    }
    if (move) {
        move(*id, before);
    }
    return true;
}

// Turns a height in the viewport into a gap number. For a row 2 that starts at 48 and is 24 high,
// the middle is 60: 59 gives gap 2, 60 gives gap 3.
int SetlistChooserTable::dropRowAt(int y) const {
    const int row = rowAt(y);
    // Where there is no row, a point above gives gap 0 and one below the gap after the last row;
    // an empty table gives 0 in both cases.
    if (row < 0) {
        return y < 0 ? 0 : model_->rowCount();
    }
    // The gap nearest to the pointer.
    return y >= rowViewportPosition(row) + rowHeight(row) / 2 ? row + 1 : row;
}

void SetlistChooserTable::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(event->source(), event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SetlistChooserTable::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event->source(), event->mimeData())) {
        event->ignore();
        // Forgetting the gap and repainting takes away the line left by an earlier, accepted move.
        dropRow_.reset();
        viewport()->update();
        return;
    }
    dropRow_ = dropRowAt(event->position().toPoint().y());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    viewport()->update();
}

void SetlistChooserTable::dragLeaveEvent(QDragLeaveEvent* event) {
    dropRow_.reset();
    viewport()->update();
    QTableView::dragLeaveEvent(event);
}

void SetlistChooserTable::dropEvent(QDropEvent* event) {
    // Cleared before the checks, so the line vanishes for a refused drop too.
    dropRow_.reset();
    viewport()->update();
    // The order matters: acceptDrop() already calls move, and it tests neither source nor project,
    // so acceptsDrop() must agree first.
    if (!acceptsDrop(event->source(), event->mimeData()) ||
        !acceptDrop(event->mimeData(), dropRowAt(event->position().toPoint().y()))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SetlistChooserTable::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the line lies on top of them.
    QTableView::paintEvent(event);
    if (!dropRow_) {
        return;
    }
    // Where the dragged row will land: a line in the gap between two rows.
    const int rows = model_->rowCount();
    // A gap ahead of a row lies at that row's top edge, the last gap at the bottom edge of the
    // last row; with no rows it is the top of the viewport.
    const int y = *dropRow_ < rows ? rowViewportPosition(*dropRow_)
                                   : (rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0);
    QPainter painter(viewport());
    painter.setPen(QPen(StudioTheme::accent(), 2));
    // The pen is 2 wide and centred on y, so at 0 half of it would be cut off; the line is drawn
    // at 1 or lower down.
    painter.drawLine(4, std::max(1, y), viewport()->width() - 4, std::max(1, y));
}

} // namespace tessaro::app
