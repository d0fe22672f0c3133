#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/RefreshClock.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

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

    SourceMenu& sourceMenu() const noexcept { return *sourceMenu_; }
    SoundLibraryPane& pane(LibrarySide side) const {
        return side == LibrarySide::source ? *sourcePane_ : *targetPane_;
    }
    AllocationSummary& allocationSummary() const noexcept { return *summary_; }
    QPushButton& projectSegment() const noexcept { return *projectSegment_; }
    QPushButton& fileSegment() const noexcept { return *fileSegment_; }
    QComboBox& comparisonSourcePicker() const noexcept { return *sourcePicker_; }
    QPushButton& openComparisonButton() const noexcept { return *openButton_; }
    QPushButton& refreshButton() const noexcept { return *refreshButton_; }

    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    LibraryController& library_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    SourceMenu* sourceMenu_ = nullptr;
    QPushButton* projectSegment_ = nullptr;
    QPushButton* fileSegment_ = nullptr;
    QLabel* comparisonFile_ = nullptr;
    QPushButton* projectSourceButton_ = nullptr;
    QComboBox* sourcePicker_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    AllocationSummary* summary_ = nullptr;
    SoundLibraryPane* sourcePane_ = nullptr;
    SoundLibraryPane* targetPane_ = nullptr;
    QWidget* panes_ = nullptr;
    QLabel* help_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tessaro::app
