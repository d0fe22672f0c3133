/*
 * Draws a program's sample links as a column of rows and passes clicks back to ProgramSampleLinks,
 * keeping no link state of its own. Each changed signal throws the rows away and builds them again
 * from the references, the pending key and the row errors. The playback line follows
 * SampleController separately through previewChanged, so the progress of an audition leaves the
 * rows alone.
 */
#include "Tessaro/Samples/ProgramSampleReferencesView.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kReferencesSpacing = 12;
constexpr int kReferenceRowSpacing = 3;
constexpr int kReferenceMinimumGap = 8;

void clearReferenceRows(QVBoxLayout* column) {
    while (QLayoutItem* item = column->takeAt(0)) {
        // Later: the row whose button was clicked is still inside its click when the links change.
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only once control is back in the event loop; hiding now keeps the
            // old row from showing beside its replacement until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately.
        delete item;
    }
}

} // namespace

ProgramSampleReferencesView::ProgramSampleReferencesView(ProgramSampleLinks& links, SampleController& samples,
                                                         QWidget* parent)
    : QWidget(parent), links_(links), samples_(samples) {
    setObjectName(QStringLiteral("programSampleReferences"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kReferencesSpacing);
    explanation_ = StudioTheme::secondaryLabel(this, 13);
    column->addWidget(explanation_);
    rowArea_ = new QWidget(this);
    rowColumn_ = new QVBoxLayout(rowArea_);
    rowColumn_->setContentsMargins(0, 0, 0, 0);
    rowColumn_->setSpacing(kReferencesSpacing);
    column->addWidget(rowArea_);
    empty_ = StudioTheme::secondaryLabel(this, 13);
    column->addWidget(empty_);

    auto* playbackRow = new QHBoxLayout();
    playback_ = StudioTheme::secondaryLabel(this, 11);
    stop_ = new QPushButton(this);
    stop_->setIcon(StudioTheme::symbol({"media-playback-stop"}, QStyle::SP_MediaStop));
    playbackRow->addWidget(playback_, 1);
    playbackRow->addWidget(stop_);
    column->addLayout(playbackRow);
    footnote_ = StudioTheme::secondaryLabel(this, 10);
    column->addWidget(footnote_);

    connect(stop_, &QPushButton::clicked, &samples_, &SampleController::stopBrowserAudition);
    connect(&links_, &ProgramSampleLinks::changed, this, &ProgramSampleReferencesView::rebuild);
    connect(&samples_, &SampleController::previewChanged, this, &ProgramSampleReferencesView::showPlayback);
    // Comes last because it also runs rebuild, which writes to the labels and the row layout
    // created above. The view gets its first rows here, without waiting for a signal.
    retranslate();
}

void ProgramSampleReferencesView::retranslate() {
    stop_->setText(localized(std::string_view("Stop")));
    empty_->setText(localized(std::string_view("Keine direkten Multisample-Verweise ausgewertet.")));
    footnote_->setText(localized(std::string_view(
        "Vorschau der lokalen Samples ohne Program-Effekte. Der Link öffnet das zugehörige Multisample mit "
        "seinen einzelnen Samples.")));
    // Row labels, tooltips and state texts are translated while a row is built, so a change of
    // language needs new rows.
    rebuild();
}

void ProgramSampleReferencesView::showPlayback() {
    playback_->setText(localized(samples_.samplePlaybackState()));
}

void ProgramSampleReferencesView::rebuild() {
    const ProgramReferences& shown = links_.references();
    explanation_->setVisible(shown.issue.has_value());
    explanation_->setText(shown.issue ? localized(*shown.issue) : QString());
    // The note and this line never show together: an issue brings up the note, and this line needs
    // both no issue and no zones.
    empty_->setVisible(!shown.issue && shown.references.empty());

    clearReferenceRows(rowColumn_);
    // The entries point at widgets just handed to deleteLater, so they go in the same step and
    // rows() does not hand out a dying row.
    rows_.clear();
    // One running resolution disables the buttons of every row, while the busy indicator shows
    // only in the row whose key is pending.
    const bool busy = links_.pending().has_value();
    for (const PCGZoneReference& reference : shown.references) {
        const QString key = ProgramSampleLinks::rowKey(reference);
        const std::optional<QString> availability = ProgramSampleLinks::availability(reference);
        auto* rowWidget = new QWidget(rowArea_);
        auto* rowLayout = new QVBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(kReferenceRowSpacing);
        auto* line = new QHBoxLayout();
        Row row;
        row.link = new QPushButton(localized(ProgramSampleLinks::linkLabel(reference)), rowWidget);
        row.link->setFlat(true);
        row.link->setCursor(Qt::PointingHandCursor);
        row.link->setIcon(StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowForward));
        row.link->setLayoutDirection(Qt::RightToLeft); // the symbol after the label, as a link shows it
        row.link->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0; "
                                               "border: none; } QPushButton:disabled { color: %2; }")
                                    .arg(StudioTheme::accent().name(), StudioTheme::secondaryText().name()));
        line->addWidget(row.link);
        line->addStretch(1);
        line->addSpacing(kReferenceMinimumGap);
        row.progress = new BusyIndicator(rowWidget);
        row.progress->setVisible(links_.pending() == key);
        line->addWidget(row.progress);
        row.play = new QToolButton(rowWidget);
        row.play->setAutoRaise(true);
        row.play->setIcon(StudioTheme::symbol({"media-playback-start"}, QStyle::SP_MediaPlay));
        row.play->setToolTip(localized(std::string_view("Verwendete lokale Samples vorhören")));
        // Indices are stored from 0 and spoken from 1: oscillator 1, zone 4 is announced as OSC 2
        // Zone 5.
        row.play->setAccessibleName(localized(
            QStringLiteral("OSC %1 Zone %2 vorhören").arg(reference.oscillator + 1).arg(reference.zone + 1)));
        line->addWidget(row.play);
        rowLayout->addLayout(line);
        const bool usable = !availability && !busy;
        row.link->setEnabled(usable);
        row.play->setEnabled(usable);

        row.state = new QLabel(rowWidget);
        row.state->setFont(StudioTheme::font(11));
        row.state->setWordWrap(true);
        // The label holds one message, and a failed resolution takes precedence over the
        // availability text.
        if (const auto issue = links_.issues().find(key); issue != links_.issues().end()) {
            row.state->setText(localized(issue->second));
            row.state->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
        } else if (availability) {
            row.state->setText(localized(*availability));
            StudioTheme::useSecondaryText(row.state);
        } else {
            row.state->hide();
        }
        rowLayout->addWidget(row.state);
        rowColumn_->addWidget(rowWidget);
        // At once rather than when the layout gets round to it: the row belongs to what is shown now.
        rowWidget->show();

        // Both lambdas keep their own copy of the zone: resolving can change the links' list and
        // rebuild the rows while the click is still running, and a reference into that list might
        // not survive it.
        connect(row.link, &QPushButton::clicked, this, [this, reference] { links_.resolve(reference, false); });
        connect(row.play, &QToolButton::clicked, this, [this, reference] { links_.resolve(reference, true); });
        rows_.push_back(row);
    }
    // A hidden widget takes no part in the column's layout, so an empty list leaves no extra gap
    // above the playback line.
    rowArea_->setVisible(!rows_.empty());
    showPlayback();
}

} // namespace tessaro::app
