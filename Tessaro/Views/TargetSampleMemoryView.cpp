/*
 * Shows how much sample memory the target set needs against the budget, as an amount, a bar and a
 * caption in matching colours. A new figure, a change of the memory settings and a change of
 * language all end in refresh, which derives every shown value anew from figure_ and the settings.
 * The header is one group of widgets that moves between two rows as the width allows, so both
 * resizing and new texts lead to arrangeHeader. The settings open in a popover below the button.
 */
#include "Tessaro/Views/TargetSampleMemoryView.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SampleMemorySettings.h"
#include "Tessaro/Views/StudioPopover.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tessaro::app {

namespace {

constexpr int kTargetSpacing = 5;
constexpr int kTargetRowSpacing = 8;
constexpr int kTitleGap = 4; // at least this between the title and the amount on one row
constexpr int kTargetBarHeight = 6;
constexpr int kPopoverPadding = 6; // with the popover's own 14: 20 on every edge
// The bar counts in tenths of a MB, so that a figure below one MB still moves it.
constexpr double kBarSteps = 10.0;

QColor toneColor(SampleMemoryFigures::MemoryTone tone) {
    switch (tone) {
    case SampleMemoryFigures::MemoryTone::red:
        return QColor(0xFF, 0x45, 0x3A);
    case SampleMemoryFigures::MemoryTone::orange:
        return StudioTheme::warning();
    // Blue leaves the switch for the accent colour below, which also serves as the result for a
    // value outside the listed ones.
    case SampleMemoryFigures::MemoryTone::blue:
        break;
    }
    return StudioTheme::accent();
}

} // namespace

TargetSampleMemoryView::TargetSampleMemoryView(AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("targetSampleMemory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTargetSpacing);
    // The title and the amount on one row where the width allows, else the amount on a line of its own.
    titleRow_ = new QHBoxLayout();
    titleRow_->setSpacing(kTargetRowSpacing);
    title_ = new QLabel(this);
    title_->setFont(StudioTheme::font(11, QFont::Bold));
    amountGroup_ = new QWidget(this);
    auto* amount = new QHBoxLayout(amountGroup_);
    amount->setContentsMargins(0, 0, 0, 0);
    amount->setSpacing(kTargetRowSpacing);
    amount_ = new QLabel(amountGroup_);
    amount_->setFont(StudioTheme::font(11, QFont::Bold));
    budget_ = StudioTheme::secondaryLabel(amountGroup_, 11);
    // secondaryLabel turns wrapping on; without it the size hint is the width of the full line,
    // which fitsOneRow relies on.
    budget_->setWordWrap(false);
    settingsButton_ = new QToolButton(amountGroup_);
    settingsButton_->setAutoRaise(true);
    settingsButton_->setIcon(StudioTheme::ownSymbol("Sliders"));
    amount->addWidget(amount_);
    amount->addWidget(budget_);
    amount->addWidget(settingsButton_);
    titleRow_->addWidget(title_);
    titleRow_->addStretch(1);
    titleRow_->addSpacing(kTitleGap);
    titleRow_->addWidget(amountGroup_);
    column->addLayout(titleRow_);
    amountRow_ = new QHBoxLayout();
    amountRow_->setSpacing(kTargetRowSpacing);
    // This stretch stays in the second row for good. The amount is inserted before it and so
    // stands at the left edge there, while the first row's stretch pushes it to the right.
    amountRow_->addStretch(1);
    column->addLayout(amountRow_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(kTargetBarHeight);
    column->addWidget(bar_);
    caption_ = new QLabel(this);
    caption_->setFont(StudioTheme::font(10));
    caption_->setWordWrap(true);
    column->addWidget(caption_);

    connect(settingsButton_, &QToolButton::clicked, this, &TargetSampleMemoryView::openSettings);
    connect(&settings_, &AppSettings::sampleMemoryChanged, this, &TargetSampleMemoryView::refresh);
    // Comes last because it fills the texts and runs refresh, which touches every widget made
    // above.
    retranslate();
}

// Measures what the row wants, not what it has at the moment, so the answer is the same in either
// arrangement. A title of 120 and an amount group of 150 need 120 + 8 + 4 + 150 = 282 pixels; at
// 281 the amount moves down.
bool TargetSampleMemoryView::fitsOneRow(int width) const {
    return title_->sizeHint().width() + kTargetRowSpacing + kTitleGap + amountGroup_->sizeHint().width() <=
           width;
}

// The layout itself is the record of the arrangement: indexOf gives -1 while the group is not in
// the second row. No separate flag has to be kept in step.
bool TargetSampleMemoryView::showsTwoLines() const {
    return amountRow_->indexOf(amountGroup_) >= 0;
}

void TargetSampleMemoryView::arrangeHeader() {
    const bool oneRow = fitsOneRow(contentsRect().width());
    // Nothing to do when the wanted arrangement is already there, so ordinary resizing does not
    // rebuild the layouts.
    if (oneRow == !showsTwoLines()) {
        return;
    }
    if (oneRow) {
        // The group leaves one layout before it enters the other, as a widget may be managed by
        // one layout at a time. Added at the end, it lands behind the stretch and the title gap
        // again.
        amountRow_->removeWidget(amountGroup_);
        titleRow_->addWidget(amountGroup_);
    } else {
        titleRow_->removeWidget(amountGroup_);
        amountRow_->insertWidget(0, amountGroup_);
    }
}

QSize TargetSampleMemoryView::minimumSizeHint() const {
    // Narrower than one row: the amount then takes a line of its own.
    const QSize hint = QWidget::minimumSizeHint();
    // With a title of 120 and an amount group of 150 this gives 150. The layout's own hint would
    // ask for the whole row while it is on one line, and a parent honouring that would never make
    // the view narrow enough to switch to two.
    return {std::max(title_->minimumSizeHint().width(), amountGroup_->sizeHint().width()), hint.height()};
}

void TargetSampleMemoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeHeader();
}

void TargetSampleMemoryView::setFigure(const SampleMemoryFigures::TargetFigure& figure) {
    figure_ = figure;
    refresh();
}

void TargetSampleMemoryView::openSettings() {
    // While popover_ is set, another click does nothing, so two cards are never open together.
    if (popover_) {
        return;
    }
    popover_ = new StudioPopover(this, QStringLiteral("sampleMemoryPopover"), kPopoverWidth);
    auto* form = new SampleMemorySettings(settings_, popover_);
    form->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    // The form has to be in the column before showBelow, which sizes and places the card from its
    // content.
    popover_->column()->addWidget(form);
    popover_->showBelow(settingsButton_);
}

void TargetSampleMemoryView::retranslate() {
    title_->setText(localized(std::string_view("Zielset · Samples")));
    settingsButton_->setToolTip(localized(std::string_view("Speicher einstellen")));
    settingsButton_->setAccessibleName(localized(std::string_view("Speicher einstellen")));
    // The amount, budget, caption and tooltip also hold translated text and are set in refresh
    // alone.
    refresh();
}

void TargetSampleMemoryView::refresh() {
    const double budget =
        SampleMemoryFigures::budgetMB(settings_.sampleMemoryInstalledGB(), settings_.sampleMemoryReservedMB());
    tone_ = SampleMemoryFigures::targetTone(figure_, budget);
    const QColor color = toneColor(tone_);
    amount_->setText(SampleMemoryFigures::targetAmount(figure_));
    amount_->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    budget_->setText(localized(QStringLiteral("/ %1 MB").arg(SampleMemoryFigures::shownBudget(budget))));
    // The range goes first because QProgressBar ignores a value outside its current range. In
    // tenths, a total of 12.34 MB becomes 123 steps and a value of 0.3 MB becomes 3.
    bar_->setRange(0, static_cast<int>(std::lround(SampleMemoryFigures::barTotal(budget) * kBarSteps)));
    bar_->setValue(static_cast<int>(std::lround(SampleMemoryFigures::barValue(figure_, budget) * kBarSteps)));
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(StudioTheme::raised().name(), color.name()));
    // A figure without a result counts as not partial and gets the ordinary caption in the dimmed
    // colour.
    const bool partial = figure_.result && figure_.result->isPartial;
    caption_->setText(partial ? localized(std::string_view("Offene Klangzuordnungen · RAM-Richtwert ohne Streaming"))
                              : localized(std::string_view(
                                    "RAM-Richtwert bei vollständigem Laden · Streaming-RAM am Kronos prüfen")));
    caption_->setStyleSheet(
        QStringLiteral("color: %1;").arg((partial ? StudioTheme::warning() : StudioTheme::secondaryText()).name()));
    // New texts change the width the header needs without any resize event, so the arrangement is
    // checked here as well, after the labels are set.
    arrangeHeader();
    // An issue takes the place of the general explanation in the tooltip.
    setToolTip(figure_.issue ? localized(*figure_.issue)
                             : localized(std::string_view(
                                   "Gezählt werden ausschließlich benötigte lokale Sample-Audiodaten, ohne "
                                   "Dateiköpfe. ROM/EXs und deren belegter RAM sind nicht enthalten. MB "
                                   "entspricht hier 1.048.576 Bytes.")));
}

} // namespace tessaro::app
