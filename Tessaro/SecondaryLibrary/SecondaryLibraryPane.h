#pragma once

#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryEditing.h"

#include <QPoint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QVBoxLayout;

namespace tessaro::app {

class BusyIndicator;
class LibraryScrollMemory;

// One side of the drum-kit and wave-sequence lists: its title and subtitle, the search and the bank menu,
// the table of the shown rows ("Name", "Quelle", "Zieladresse"), the count line with the footer buttons,
// the empty text and the listing's issues. The row menu, the delete key and dragging act through the
// lists' controller; only the target pane of the project's target library takes drops, and only drags of
// this program: a text dropped from elsewhere could name any file.
class SecondaryLibraryPane : public StudioPanel {
    Q_OBJECT

public:
    SecondaryLibraryPane(SecondaryLibraryEditing& editing, LibrarySide side, RefreshClock& clock,
                         QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    QLabel& subtitle() const noexcept { return *subtitle_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    QComboBox& bankMenu() const noexcept { return *banks_; }
    QTableView& table() const noexcept { return *table_; }
    QLabel& countLine() const noexcept { return *count_; }
    QLabel& selectedLine() const noexcept { return *selected_; }
    QLabel& emptyLine() const noexcept { return *empty_; }
    BusyIndicator& spinner() const noexcept { return *spinner_; }
    // The footer's buttons, edits first, then the release row.
    std::vector<QPushButton*> footerButtons() const;
    const std::vector<QLabel*>& issueLines() const noexcept { return issues_; }

    // The ids the row menu acts on for a click at `position` of the viewport: the selection when the
    // clicked row is in it, else the clicked row; none on the blank area.
    std::set<std::string> actedOn(const QPoint& position) const;
    QMenu* buildMenu(const std::set<std::string>& ids, QWidget* parent);

    void retranslate();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshFooter();
    void showSelection();
    void selectionEdited();
    const SecondaryBrowserRow* rowAt(const QPoint& position) const;
    bool takesDrops() const;

    SecondaryLibraryEditing& editing_;
    LibrarySide side_;
    QWidget* viewport_ = nullptr;
    QLabel* title_ = nullptr;
    BusyIndicator* spinner_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* banks_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* selected_ = nullptr;
    QHBoxLayout* edits_ = nullptr;
    QHBoxLayout* releases_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* issueColumn_ = nullptr;
    std::vector<QLabel*> issues_;
    LibraryScrollMemory* memory_ = nullptr;
    bool showing_ = false;
};

} // namespace tessaro::app
