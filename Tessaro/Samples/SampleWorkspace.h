#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Library/ComparisonControls.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Samples/SampleController.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/ProjectChecks.h"

#include <QScrollArea>
#include <algorithm>
#include <filesystem>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace tessaro::app {

class BusyIndicator;
class SampleBankPane;
class SourceMenu;

// The page of the "Samples" section: the header "Multisamples & Samples" with the source menu, the
// comparison row, the source and target sample-bank panes side by side, the preview card (the preview
// bar with "Start", "Stop", the volume and "KSF öffnen …", and the collapsible "Stereo & Dateiprüfung"
// tools) and the help line. Showing the page reads the source side; hiding it stops the audition.
class SampleWorkspace : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kPanePadding = 64;   // the page's padding and the gap between the panes
    static constexpr int kChromeHeight = 270; // what the page shows besides the panes row
    static constexpr int kMinimumRowHeight = 400;
    static constexpr int kVolumeWidth = 150;

    SampleWorkspace(SampleController& samples, LibraryController& library, SourceSession& source,
                    ProjectSession& project, ProjectChecks& checks, ExportWorkflow& exports,
                    TaskRunner& tasks, QWidget* parent = nullptr);

    // Each pane's width and the panes row's height for a page of `width` × `height`.
    static int paneWidth(int width) { return std::max(0, (width - kPanePadding) / 2); }
    static int paneRowHeight(int height) { return std::max(height - kChromeHeight, kMinimumRowHeight); }

    SourceMenu& sourceMenu() const noexcept { return comparison_->sourceMenu(); }
    ComparisonControls& comparison() const noexcept { return *comparison_; }
    SampleBankPane& pane(bool target) const noexcept { return target ? *targetPane_ : *sourcePane_; }
    QLabel& previewTitle() const noexcept { return *previewTitle_; }
    QLabel& previewState() const noexcept { return *previewState_; }
    QPushButton& startButton() const noexcept { return *start_; }
    QPushButton& stopButton() const noexcept { return *stop_; }
    QSlider& volumeSlider() const noexcept { return *volume_; }
    QPushButton& openFileButton() const noexcept { return *openFile_; }
    QToolButton& stereoToggle() const noexcept { return *stereoToggle_; }
    QWidget& stereoTools() const noexcept { return *stereoTools_; }
    QLineEdit& stereoLeftField() const noexcept { return *left_; }
    QLineEdit& stereoRightField() const noexcept { return *right_; }
    QLineEdit& stereoZoneField() const noexcept { return *zone_; }
    QPushButton& stereoButton() const noexcept { return *stereo_; }
    QPushButton& auditButton() const noexcept { return *audit_; }
    QLabel& reportLine() const noexcept { return *report_; }
    QLabel& helpLine() const noexcept { return *help_; }

    // Asks for the KSF file whose preview is prepared; the window answers with its file panel.
    using FileChooser =
        std::function<void(const QString& title, std::function<void(const std::filesystem::path&)>)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshPreview();
    void refreshTools();
    void layOutPanes();

    SampleController& samples_;
    LibraryController& library_;
    SourceSession& source_;
    ProjectChecks& checks_;
    TaskRunner& tasks_;
    FileChooser chooser_;
    ComparisonControls* comparison_ = nullptr;
    QWidget* panes_ = nullptr;
    SampleBankPane* sourcePane_ = nullptr;
    SampleBankPane* targetPane_ = nullptr;
    BusyIndicator* preparing_ = nullptr;
    QLabel* waveform_ = nullptr;
    QLabel* previewTitle_ = nullptr;
    QLabel* previewState_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QSlider* volume_ = nullptr;
    QPushButton* openFile_ = nullptr;
    QToolButton* stereoToggle_ = nullptr;
    QWidget* stereoTools_ = nullptr;
    QLineEdit* left_ = nullptr;
    QLineEdit* right_ = nullptr;
    QLineEdit* zone_ = nullptr;
    QPushButton* stereo_ = nullptr;
    QPushButton* audit_ = nullptr;
    QLabel* report_ = nullptr;
    QLabel* help_ = nullptr;
};

} // namespace tessaro::app
