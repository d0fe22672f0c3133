/*
 * Measures the open source's sample memory in the background and shows the result as one coloured
 * line with a tooltip. A new revision key drops the old result, cancels the old task and starts
 * another; the task's outcome is stored as either a figure or an error. Every such change ends in
 * one refresh that rebuilds the line from the stored state, so that state is the only thing the
 * other methods need to set.
 */
#include "Tessaro/Samples/SourceSampleMemoryView.h"

#include "SampleBanks/SampleMemoryInventoryCache.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Samples/SampleMemoryFigures.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tessaro::app {

namespace {

// Starting and cancelling must use the same key, or an outdated measurement would keep running and
// could deliver its result.
const QString kSourceMemoryKey = QStringLiteral("sourceSampleMemory");
constexpr int kMemorySymbolSize = 14;

SourceSampleMemory measureThroughCache(const std::filesystem::path& pcgURL) {
    return SampleMemoryInventoryCache::shared().source(pcgURL);
}

// `measure`'s figure of `pcgURL`; a PCG without its load script loads nothing.
SourceSampleMemory measureLoading(const SourceMemoryMeasure& measure, const std::filesystem::path& pcgURL) {
    return SourceSampleMemory::withoutBankLoadsNothing(pcgURL, [&] { return measure(pcgURL); });
}

} // namespace

// An empty `measure` is replaced by the shared cache, so measure_ can always be called. The last
// line starts the first measurement and writes to the label, so the widgets have to exist by then.
SourceSampleMemoryView::SourceSampleMemoryView(TaskRunner& tasks,
                                               std::function<std::optional<std::filesystem::path>()> source,
                                               std::function<QString()> revision, SourceMemoryMeasure measure,
                                               QWidget* parent)
    : QWidget(parent), tasks_(tasks), source_(std::move(source)), revision_(std::move(revision)),
      measure_(measure ? std::move(measure) : SourceMemoryMeasure(&measureThroughCache)) {
    setObjectName(QStringLiteral("sourceSampleMemory"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setPixmap(StudioTheme::symbol({"media-flash", "drive-removable-media"}, QStyle::SP_DriveHDIcon)
                         .pixmap(kMemorySymbolSize, kMemorySymbolSize));
    label_ = new QLabel(this);
    label_->setFont(StudioTheme::font(13));
    label_->setTextFormat(Qt::RichText);
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addStretch(1);
    revisionMayHaveChanged();
}

SourceSampleMemoryView::~SourceSampleMemoryView() {
    // The task's completion callback holds a bare pointer to this view, so the task is cancelled
    // before the view goes. The task runner has to outlive the view for this call.
    tasks_.cancel(kSourceMemoryKey);
}

QString SourceSampleMemoryView::value() const {
    return SampleMemoryFigures::sourceFigure(pcgURL_.has_value(), memory_, issue_.has_value());
}

void SourceSampleMemoryView::revisionMayHaveChanged() {
    const QString revision = revision_ ? revision_() : QString();
    // measured_ starts without a value, which equals no string, so the first call measures even
    // for an empty revision. A failed measurement is not repeated until the key changes.
    if (measured_ == revision) {
        return;
    }
    measured_ = revision;
    // The old figure and error go first, so the new source is never shown with its predecessor's
    // result.
    memory_.reset();
    issue_.reset();
    pcgURL_ = source_ ? source_() : std::nullopt;
    // Cancelled even when no source is open now; otherwise the closed source's figure could still
    // arrive.
    tasks_.cancel(kSourceMemoryKey);
    if (pcgURL_) {
        // The work gets its own copies of the measure and the path and does not touch the view,
        // because it runs off the interface thread. Only the completion callback uses the view.
        tasks_.runQuietly<SourceSampleMemory>(
            kSourceMemoryKey, [measure = measure_, file = *pcgURL_] { return measureLoading(measure, file); },
            [this](TaskOutcome<SourceSampleMemory> outcome) {
                // A cancelled run must leave the state alone: it may already belong to the next
                // revision. The value is read only after cancellation and error are ruled out.
                if (outcome.cancelled) {
                    return;
                }
                if (outcome.error) {
                    issue_ = describe(outcome.error);
                } else {
                    memory_ = *outcome.value;
                }
                refresh();
            });
    }
    // Shows the state without a result at once, before the measurement finishes.
    refresh();
}

void SourceSampleMemoryView::retranslate() {
    refresh();
}

void SourceSampleMemoryView::refresh() {
    highlighted_ = (memory_ && memory_->isPartial) || issue_.has_value();
    const QColor tone = highlighted_ ? StudioTheme::warning() : StudioTheme::secondaryText();
    // Translated as one sentence; the figure in it is then set in bold.
    const QString figure = value();
    const QString line = localized(QStringLiteral("Quellset · Samples: %1").arg(figure));
    // Looks for the figure in the translated sentence, from the end, in case its text also occurs
    // earlier. With "96 MB" and the sentence unchanged, the position is 20. If the translation
    // altered the figure, the position is -1 and the line appears without bold. The label reads
    // rich text, so each piece is escaped separately and only the markup added here takes effect.
    const qsizetype at = line.lastIndexOf(figure);
    const QString shown = at < 0 ? line.toHtmlEscaped()
                                 : line.left(at).toHtmlEscaped() + QStringLiteral("<b>") + figure.toHtmlEscaped() +
                                       QStringLiteral("</b>") + line.mid(at + figure.size()).toHtmlEscaped();
    label_->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(tone.name(), shown));
    // The error is stored untranslated and localized here, so retranslate() also renews the help
    // text without measuring again.
    const QString help =
        issue_ ? localized(*issue_)
               : localized(std::string_view("Gesamte lokale Samplebank der geöffneten Quelle, ohne ROM/EXs. "
                                            "Vollständige PCM-Datenmenge; MB entspricht 1.048.576 Bytes."));
    setToolTip(help);
    label_->setToolTip(help);
}

} // namespace tessaro::app
