#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"
#include "Tessaro/Setlists/SetlistActions.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;

namespace tessaro::app {

// The menu title of `action` in the interface language.
QString setlistActionTitle(SetlistMenuAction action);

// The rows of the set-list table: one per set list of the project, in project order.
class SetlistTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SetlistTableModel(QObject* parent = nullptr);

    const std::vector<DraftSetlist>& lists() const noexcept { return lists_; }
    void setLists(std::vector<DraftSetlist> lists);
    void setProjectID(const UUID& projectID) { projectID_ = projectID; }

    // "%03d · name": the set list's number (its place in the project) and its name, shown verbatim.
    static QString rowText(int row, const DraftSetlist& list);
    // The drag text of a row: "<project UUID>:<set-list UUID>".
    QString dragText(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<DraftSetlist> lists_;
    UUID projectID_ = UUID::random();
};

// The table of the set-list chooser: the project's set lists, one selected, a context menu of the
// set-list actions per row, and rows dragged between two others to reorder them. It holds nothing
// beyond the value of the last update; what a choice, an action or a move does is the owner's, through
// its three callbacks.
class SetlistChooserTable : public QTableView {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 30;
    // The private type a dragged row travels under.
    static QString dragType();

    explicit SetlistChooserTable(QWidget* parent = nullptr);

    // The user selected the row of a set list.
    std::function<void(const UUID&)> choose;
    // The user chose a menu entry on the row of a set list (which need not be the selected one).
    std::function<void(const UUID&, SetlistMenuAction)> action;
    // The user dropped the row of a set list before row `before` (0 … number of rows).
    std::function<void(const UUID&, int before)> move;

    // Shows `lists` (reloaded only when they differ, so equal lists keep the scroll position) and selects
    // the row of `selected` without calling back; a `selected` that names no row leaves the selection.
    void showLists(const std::vector<DraftSetlist>& lists, const UUID& projectID, const UUID& selected,
                   bool canPaste);

    SetlistTableModel& rows() const noexcept { return *model_; }
    // The context menu of `row`, owned by the caller; none outside the rows.
    QMenu* menuForRow(int row);
    // Whether a drag with `data` that started at `source` may drop here.
    bool acceptsDrop(const QObject* source, const QMimeData* data) const;
    // Takes a drop of `data` before row `before`; false when refused.
    bool acceptDrop(const QMimeData* data, int before);
    // The row a drop at `y` (viewport coordinates) falls before: drops land between rows, never on one.
    int dropRowAt(int y) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void selectionMoved();

    SetlistTableModel* model_;
    UUID projectID_ = UUID::random();
    bool canPaste_ = false;
    bool updating_ = false;
    std::optional<int> dropRow_;
};

} // namespace tessaro::app
