#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/RefreshClock.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"
#include "Tessaro/Views/ComparisonControls.h"

#include <QScrollArea>

class QComboBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

class AllocationSummary;
class SoundLibraryPane;
class SourceMenu;

// The page of the "Programs" and "Combis" sections: the header with the source menu, the comparison row
// ("Mein Projekt" or "Ziel-PCG", the compared file or the "Zielquelle" picker, "Ziel-PCG öffnen …" and the
// refresh of both sides), the allocation summary while the working project is compared, the source and
// target panes side by side and the help text below them.
class LibraryWorkspace : public QScrollArea {
    Q_OBJECT

public:
    LibraryWorkspace(LibraryController& library, SourceSession& source, TaskRunner& tasks,
                     ExportWorkflow& exports, ProjectSession& project, WorkspaceGuard& guard,
                     WorkspacePresenter& presenter, RefreshClock& clock, QWidget* parent = nullptr);

    SourceMenu& sourceMenu() const noexcept { return comparison_->sourceMenu(); }
    SoundLibraryPane& pane(LibrarySide side) const {
        return side == LibrarySide::source ? *sourcePane_ : *targetPane_;
    }
    AllocationSummary& allocationSummary() const noexcept { return *summary_; }
    ComparisonControls& comparison() const noexcept { return *comparison_; }
    QPushButton& projectSegment() const noexcept { return comparison_->projectSegment(); }
    QPushButton& fileSegment() const noexcept { return comparison_->fileSegment(); }
    QComboBox& comparisonSourcePicker() const noexcept { return comparison_->comparisonSourcePicker(); }
    QPushButton& openComparisonButton() const noexcept { return comparison_->openComparisonButton(); }
    QPushButton& refreshButton() const noexcept { return comparison_->refreshButton(); }

    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The panes take the page's height, never less than what their content needs.
    void fitPaneRow();

    LibraryController& library_;
    TaskRunner& tasks_;
    ComparisonControls* comparison_ = nullptr;
    AllocationSummary* summary_ = nullptr;
    SoundLibraryPane* sourcePane_ = nullptr;
    SoundLibraryPane* targetPane_ = nullptr;
    QWidget* panes_ = nullptr;
    QLabel* help_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tessaro::app
