#pragma once

#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/Controllers/RefreshClock.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Views/StudioPanel.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tessaro::app {

class BusyIndicator;
class LibraryScrollMemory;

// One side of the library workspace: its title and subtitle, the search and the bank menu, the table of
// the rows that pass them (over the controller's model), the empty-state line, the selection hint and the
// first two issues. A narrow table keeps its names readable: the address columns narrow first, then the
// table scrolls sideways. Selecting rows sets the controller's selection and a click anywhere in the table
// moves the library's focus to this pane; a double-click or the row's details button opens the sound.
class SoundLibraryPane : public StudioPanel {
    Q_OBJECT

public:
    SoundLibraryPane(LibraryController& library, LibrarySide side, TaskRunner& tasks, RefreshClock& clock,
                     QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    QLabel& subtitle() const noexcept { return *subtitle_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    QComboBox& bankMenu() const noexcept { return *banks_; }
    QTableView& table() const noexcept { return *table_; }
    QLabel& emptyLine() const noexcept { return *empty_; }
    QLabel& issueLine(std::size_t line) const { return *issues_.at(line); }
    BusyIndicator& spinner() const noexcept { return *spinner_; }
    LibraryScrollMemory& scrollMemory() const noexcept { return *memory_; }

    // Puts `widget` (the pane's action bar) right below the table.
    void addBelowTable(QWidget* widget);

    // Shows the texts again, in the interface language.
    void retranslate();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showSelection();
    void selectionEdited();

    LibraryController& library_;
    LibrarySide side_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    BusyIndicator* spinner_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* banks_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* hint_ = nullptr;
    std::array<QLabel*, 2> issues_{};
    LibraryScrollMemory* memory_ = nullptr;
    bool showing_ = false;
};

} // namespace tessaro::app
