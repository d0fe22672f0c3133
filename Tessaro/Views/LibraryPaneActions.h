#pragma once

#include "Tessaro/Controllers/LibraryEditing.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QObject>
#include <QPoint>
#include <optional>
#include <set>
#include <string>

class QHBoxLayout;
class QLabel;
class QMenu;
class QWidget;

namespace tessaro::app {

class SoundLibraryPane;

// The row actions of one library pane: its context menu, the delete key, the action bar under its table,
// dragging a row as a library text and, in the project's target library, dropping such a text onto a
// row. Only drags that start in this program are taken: a text dropped from another program could name
// any file.
class LibraryPaneActions : public QObject {
    Q_OBJECT

public:
    LibraryPaneActions(SoundLibraryPane& pane, LibrarySide side, LibraryController& library,
                       LibraryEditing& editing, TaskRunner& tasks);

    QWidget& actionBar() const noexcept { return *bar_; }
    // The ids the table's actions act on for a click at `position` of the viewport: the whole selection
    // when the clicked row is selected, else the clicked row; none on the blank area.
    std::set<std::string> actedOn(const QPoint& position) const;
    // The context menu for those ids, as it opens.
    QMenu* buildMenu(const std::set<std::string>& ids, QWidget* parent);

private:
    void refreshBar();
    const SoundBrowserRow* rowAt(const QPoint& position) const;

    SoundLibraryPane& pane_;
    LibrarySide side_;
    LibraryController& library_;
    LibraryEditing& editing_;
    TaskRunner& tasks_;
    QWidget* bar_ = nullptr;
    QHBoxLayout* barRow_ = nullptr;     // the count and the edit buttons
    QHBoxLayout* releaseRow_ = nullptr; // the releasable selection and its buttons, on a line of their own
};

} // namespace tessaro::app
