#pragma once

#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Samples/SampleMemoryFigures.h"
#include "Tessaro/Session/AppSettings.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;

namespace tessaro::app {

// The right figure of the memory header: "Zielset · Samples", the planned target's sample audio against
// the budget the instrument's memory settings leave ("/ <budget> MB"), the button that opens those
// settings in a popover, a bar in the figure's colour (blue, orange while incomplete, red over budget) and
// a caption. Where the width leaves no room for the title and the amount on one row, the amount takes a
// second line. Shows what it is given; the budget follows the settings as they change.
class TargetSampleMemoryView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 440;

    explicit TargetSampleMemoryView(AppSettings& settings, QWidget* parent = nullptr);

    void setFigure(const SampleMemoryFigures::TargetFigure& figure);
    const SampleMemoryFigures::TargetFigure& figure() const noexcept { return figure_; }

    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& amountLabel() const noexcept { return *amount_; }
    QLabel& budgetLabel() const noexcept { return *budget_; }
    QToolButton& settingsButton() const noexcept { return *settingsButton_; }
    QProgressBar& bar() const noexcept { return *bar_; }
    QLabel& caption() const noexcept { return *caption_; }
    SampleMemoryFigures::MemoryTone tone() const noexcept { return tone_; }
    // Whether the amount stands on a line below the title.
    bool showsTwoLines() const;
    QSize minimumSizeHint() const override;
    // The popover while it is open.
    StudioPopover* popover() const noexcept { return popover_; }

    void openSettings();
    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    bool fitsOneRow(int width) const;
    // Puts the amount beside the title or below it, as the width asks.
    void arrangeHeader();

    AppSettings& settings_;
    SampleMemoryFigures::TargetFigure figure_;
    SampleMemoryFigures::MemoryTone tone_ = SampleMemoryFigures::MemoryTone::blue;
    QLabel* title_;
    QHBoxLayout* titleRow_;
    QHBoxLayout* amountRow_;
    QWidget* amountGroup_;
    QLabel* amount_;
    QLabel* budget_;
    QToolButton* settingsButton_;
    QProgressBar* bar_;
    QLabel* caption_;
    QPointer<StudioPopover> popover_;
};

} // namespace tessaro::app
