#pragma once

#include "Tessaro/Controllers/LibraryEditing.h"

#include <QItemSelectionModel>
#include <QPoint>
#include <QString>
#include <QTableView>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QRect;
class QVBoxLayout;
class QWidget;

namespace tessaro::app {

class BusyIndicator;

// The top of a library pane: the title in large bold type with a spinner at its right end, the dimmed
// one-line subtitle, and the search field beside the bank menu.
struct LibraryPaneHead {
    QLabel* title = nullptr;
    BusyIndicator* spinner = nullptr;
    QLabel* subtitle = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* banks = nullptr;
};

// Adds those to `column` of `pane`; the bank menu is as wide as its longest choice, at least 115 pixels.
LibraryPaneHead addLibraryPaneHead(QWidget& pane, QVBoxLayout& column);

// A table of library rows in `pane`: whole rows selected, several at once, in the model's order, rows of
// `rowHeight` pixels without grid or row numbers, at least `minimumHeight` pixels high.
QTableView* libraryTable(QWidget& pane, int rowHeight, int minimumHeight);

// A column of a library table beside its name column: the width it gets where there is room, and the
// least it narrows to where there is not.
struct LibraryColumn {
    int column = 0;
    int width = 0;
    int least = 0;
};

// Keeps the columns of `table` fitted to its width from now on. Its name column (the first) takes what
// `others` leave and keeps room for about 20 characters of a name: in a narrow table the other columns
// give up width first, each in proportion to what it can spare, and after that the table scrolls
// sideways.
void fitLibraryColumns(QTableView& table, std::vector<LibraryColumn> others);

// The row of `lines` (the table's model lines, each with its `row`) shown at `position` of `table`'s
// viewport; null on the blank area.
template <typename Line>
auto libraryRowAt(const QTableView& table, const std::vector<Line>& lines, const QPoint& position)
    -> decltype(lines.front().row) {
    const QModelIndex index = table.indexAt(position);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= lines.size()) {
        return nullptr;
    }
    return lines[static_cast<std::size_t>(index.row())].row;
}

// Shows the rows of `lines` whose ids are in `selected` as the selection of `table`, whole rows.
template <typename Line>
void showLibrarySelection(QTableView& table, const std::vector<Line>& lines, const std::set<std::string>& selected) {
    QItemSelection selection;
    const QAbstractItemModel& model = *table.model();
    for (std::size_t line = 0; line < lines.size() && !selected.empty(); ++line) {
        if (selected.contains(lines[line].row->id())) {
            const int row = static_cast<int>(line);
            selection.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
        }
    }
    table.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The ids selected after the user changed `table`'s selection: the selected rows of `lines`, and every id
// of `previous` that the search or the bank hides, which stays selected.
template <typename Line>
std::set<std::string> editedLibrarySelection(const QTableView& table, const std::vector<Line>& lines,
                                             std::set<std::string> previous) {
    for (const Line& line : lines) {
        previous.erase(line.row->id());
    }
    for (const QModelIndex& row : table.selectionModel()->selectedRows()) {
        previous.insert(lines[static_cast<std::size_t>(row.row())].row->id());
    }
    return previous;
}

// The ids a row menu opened on the row `clicked` acts on: the whole `selection` when it holds that row,
// else the row alone; none on the blank area.
std::set<std::string> libraryActedOn(const std::optional<std::string>& clicked,
                                     const std::set<std::string>& selection);

// A row menu of `entries` (translated, destructive ones with the trash symbol), each running its trigger;
// `parent` owns it.
QMenu* libraryRowMenu(const std::vector<LibraryRowAction>& entries, QWidget* parent);
// A button under a library table for `action`, in `parent`.
QPushButton* libraryActionButton(const LibraryRowAction& action, QWidget* parent);

// The name cell of a library row in `area`: the name, the green "Frei" badge after it when `free`, and
// `detail` below in small dimmed type, both elided to the width.
void paintLibraryName(QPainter& painter, const QRect& area, const QString& name, bool free,
                      const QString& detail);

} // namespace tessaro::app
