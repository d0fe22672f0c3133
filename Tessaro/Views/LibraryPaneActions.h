#pragma once

#include "Tessaro/Controllers/LibraryEditing.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QObject>
#include <QPoint>
#include <optional>
#include <set>
#include <string>

class QHBoxLayout;
class QVBoxLayout;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshBar();
    // Puts the count before the edit buttons while their line has room for it, else on a line of its own
    // below, so that the pane narrows as far as its buttons allow.
    void placeCount();
    const SoundBrowserRow* rowAt(const QPoint& position) const;

    SoundLibraryPane& pane_;
    LibrarySide side_;
    LibraryController& library_;
    LibraryEditing& editing_;
    TaskRunner& tasks_;
    QWidget* bar_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QHBoxLayout* barRow_ = nullptr;     // the count and the edit buttons
    QHBoxLayout* releaseRow_ = nullptr; // the releasable selection and its buttons, on a line of their own
    QLabel* count_ = nullptr;
};

} // namespace tessaro::app
