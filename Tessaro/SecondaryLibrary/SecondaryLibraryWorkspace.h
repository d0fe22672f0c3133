#pragma once

#include "Tessaro/Common/RefreshClock.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibrarySection.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Usage/TargetUsageController.h"

#include <QPointer>
#include <QScrollArea>

class QDialog;
class QLabel;

namespace tessaro::app {

class ComparisonControls;
class SecondaryConflictSheet;
class SecondaryLibraryPane;
class SourceMenu;
class TargetUsageReportButton;

// The page of the "Drumkits" and "WaveSeq" sections: the title with the usage report's button and the
// source menu, the comparison row, the source and target panes side by side (the larger of 470 pixels and
// the page's height less 170 high), the error of the last edit that no sheet shows, and the explanation of
// the mode. The panes exist while the section's controller does; its conflict sheet opens over the window.
class SecondaryLibraryWorkspace : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kMinimumListsHeight = 470;
    static constexpr int kListsHeightAllowance = 170;

    SecondaryLibraryWorkspace(SecondaryLibrarySection& section, LibraryController& library,
                              SourceSession& source, ProjectSession& project, TargetUsageController& usage,
                              TaskRunner& tasks, RefreshClock& clock, QWidget* parent = nullptr);
    ~SecondaryLibraryWorkspace() override;

    ComparisonControls& comparison() const noexcept { return *comparison_; }
    SourceMenu& sourceMenu() const;
    // The panes while the section's controller exists; null otherwise.
    SecondaryLibraryPane* pane(LibrarySide side) const {
        return side == LibrarySide::source ? sourcePane_ : targetPane_;
    }
    QWidget& lists() const noexcept { return *lists_; }
    QLabel& errorLine() const noexcept { return *error_; }
    QLabel& explanation() const noexcept { return *explanation_; }
    // The open conflict sheet, if any.
    QDialog* sheet() const { return sheet_; }

    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void editingChanged();
    void refresh();
    void followEditState();

    SecondaryLibrarySection& section_;
    LibraryController& library_;
    RefreshClock& clock_;
    ComparisonControls* comparison_ = nullptr;
    TargetUsageReportButton* reportButton_ = nullptr;
    QWidget* lists_ = nullptr;
    SecondaryLibraryPane* sourcePane_ = nullptr;
    SecondaryLibraryPane* targetPane_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPointer<QDialog> sheet_;
};

} // namespace tessaro::app
