#pragma once

#include "SampleBanks/ProgramMultisampleResolver.h"
#include "Tessaro/Controllers/ProgramSampleLinks.h"
#include "Tessaro/Controllers/SampleController.h"
#include "Tessaro/Views/ReadingOrder.h"

#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace tessaro::app {

class BusyIndicator;

// The facts line of a zone's sample in the multisample sheet: "<file> · <rate> Hz", then
// " · geteilte Audiodaten" when its audio lives in another file, else " · <seconds> s" with the length
// as frames ÷ rate (÷ 1 below a rate of 2), two decimals. Translated; needs the zone's KSF facts.
QString multisampleZoneFacts(const SampleBrowserZone& zone);

// The window-modal sheet of one multisample a program zone plays: the way back to the program, its name,
// "<file> › Multisample <n> · <zones> Sample-Zonen", one panel per zone with its sample's title, facts,
// problem and "Vorhören", then the window's preview title and state with "Alle Samples vorhören", "Stop"
// and the volume. It shows the window's one preview slot; closing it in any way closes the multisample
// in the links, which stops the audition, and it closes itself when the links close the multisample.
class MultisampleDetailSheet : public ReadingOrderDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 820;
    static constexpr int kMinimumHeight = 560;

    MultisampleDetailSheet(const ResolvedProgramMultisample& selected, ProgramSampleLinks& links,
                           SampleController& samples, QWidget* parent);

    QPushButton& backButton() const noexcept { return *back_; }
    QPushButton& closeButton() const noexcept { return *close_; }
    QLabel& nameLabel() const noexcept { return *name_; }
    QLabel& headingLine() const noexcept { return *heading_; }
    // Per zone, its title, facts line (hidden without KSF facts) and "Vorhören".
    struct ZonePanel {
        QLabel* title = nullptr;
        QLabel* facts = nullptr;
        QPushButton* play = nullptr;
    };
    const std::vector<ZonePanel>& zonePanels() const noexcept { return panels_; }
    QLabel& previewTitle() const noexcept { return *previewTitle_; }
    QLabel& playbackLine() const noexcept { return *playback_; }
    QPushButton& playAllButton() const noexcept { return *playAll_; }
    QPushButton& stopButton() const noexcept { return *stop_; }
    QSlider& volumeSlider() const noexcept { return *volume_; }

private:
    void showPreview();

    ResolvedProgramMultisample selected_;
    ProgramSampleLinks& links_;
    SampleController& samples_;
    QPushButton* back_;
    QPushButton* close_;
    QLabel* name_;
    QLabel* heading_;
    std::vector<ZonePanel> panels_;
    QLabel* previewTitle_;
    QLabel* playback_;
    BusyIndicator* preparing_;
    QPushButton* playAll_;
    QPushButton* stop_;
    QSlider* volume_;
};

} // namespace tessaro::app
