#pragma once

#include "Tessaro/Samples/ProgramSampleLinks.h"
#include "Tessaro/Samples/SampleController.h"

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

class BusyIndicator;

// The sample links of the program on its detail page: the note that stands in for the list, one row per
// zone (its link opens the zone's multisample, its play button auditions it; both rest while the zone
// cannot be heard here or while any row resolves), each row's state line (its error in orange, else why
// it cannot be heard), the window's playback line with "Stop" and a footnote. Shows the links' state only.
class ProgramSampleReferencesView : public QWidget {
    Q_OBJECT

public:
    ProgramSampleReferencesView(ProgramSampleLinks& links, SampleController& samples, QWidget* parent = nullptr);

    // One zone's row, in the order of the references.
    struct Row {
        QPushButton* link = nullptr;
        QToolButton* play = nullptr;
        BusyIndicator* progress = nullptr;
        QLabel* state = nullptr; // hidden when the zone has nothing to say
    };

    QLabel& explanation() const noexcept { return *explanation_; }
    const std::vector<Row>& rows() const noexcept { return rows_; }
    // "Keine direkten Multisample-Verweise ausgewertet.", shown for no zones and no note.
    QLabel& emptyLine() const noexcept { return *empty_; }
    QLabel& playbackLine() const noexcept { return *playback_; }
    QPushButton& stopButton() const noexcept { return *stop_; }

    void retranslate();

private:
    void rebuild();
    void showPlayback();

    ProgramSampleLinks& links_;
    SampleController& samples_;
    QLabel* explanation_;
    QWidget* rowArea_;
    QVBoxLayout* rowColumn_;
    std::vector<Row> rows_;
    QLabel* empty_;
    QLabel* playback_;
    QPushButton* stop_;
    QLabel* footnote_;
};

} // namespace tessaro::app
