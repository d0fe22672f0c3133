/*
 * Puts the source and the target sample memory side by side in one row and feeds the target half.
 * The source half gets its callbacks once and is not touched again except for translation. The
 * target half is pushed a fresh figure by showTarget at construction, when the target side of the
 * samples changes and when the project changes.
 */
#include "Tessaro/Views/WorkspaceMemoryHeader.h"

#include <QHBoxLayout>

namespace tessaro::app {

namespace {

// The side padding and the gap make up the 56 pixels the halves do not get: 20 + 20 + 16. In a
// header 1000 pixels wide each half gets (1000 − 56) / 2 = 472.
constexpr int kHeaderSidePadding = 20;
constexpr int kHeaderEndPadding = 10;
constexpr int kHeaderGap = 16;

} // namespace

WorkspaceMemoryHeader::WorkspaceMemoryHeader(TaskRunner& tasks, SampleController& samples,
                                             ProjectSession& project, AppSettings& settings,
                                             std::function<std::optional<std::filesystem::path>()> source,
                                             std::function<QString()> revision, SourceMemoryMeasure measure,
                                             QWidget* parent)
    : QWidget(parent), samples_(samples), project_(project) {
    setObjectName(QStringLiteral("workspaceMemoryHeader"));
    // At least the design's height; more where a narrow half puts its amount on a second line.
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kHeaderSidePadding, kHeaderEndPadding, kHeaderSidePadding, kHeaderEndPadding);
    row->setSpacing(kHeaderGap);
    source_ = new SourceSampleMemoryView(tasks, std::move(source), std::move(revision), std::move(measure), this);
    target_ = new TargetSampleMemoryView(settings, this);
    // Equal stretch and an ignored size hint: each half gets exactly (width − 56) / 2, whatever it shows.
    for (QWidget* half : {static_cast<QWidget*>(source_), static_cast<QWidget*>(target_)}) {
        half->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(half, 1, Qt::AlignVCenter);
    }
    // The signal covers both sides, and a change of the source side does not concern this figure.
    connect(&samples_, &SampleController::sideChanged, this, [this](bool target) {
        if (target) {
            showTarget();
        }
    });
    connect(&project_, &ProjectSession::projectChanged, this, &WorkspaceMemoryHeader::showTarget);
    showTarget();
}

// A full-set base PCG counts as content by itself, even without a project. Otherwise the target is
// empty when there is no project, or when the library has no entries and no setlist has a slot; a
// project without setlists passes that test too.
bool WorkspaceMemoryHeader::targetEmpty(const ProjectSession& project) {
    if (project.fullSetBasePCG()) {
        return false;
    }
    const std::optional<KronosProject>& shown = project.project();
    if (!shown) {
        return true;
    }
    const bool noSlots = std::all_of(shown->draftSetlists.begin(), shown->draftSetlists.end(),
                                     [](const DraftSetlist& setlist) { return setlist.slots.empty(); });
    return noSlots && shown->libraryEntries.empty();
}

void WorkspaceMemoryHeader::showTarget() {
    const SampleBrowserSide& side = samples_.side(true);
    SampleMemoryFigures::TargetFigure figure;
    figure.result = samples_.targetSampleMemory();
    figure.calculating = side.loading;
    figure.empty = targetEmpty(project_);
    // The figure has room for one issue, so the first in the list stands for them all.
    if (!side.issues.empty()) {
        figure.issue = QString::fromStdString(side.issues.front());
    }
    target_->setFigure(figure);
}

void WorkspaceMemoryHeader::retranslate() {
    source_->retranslate();
    target_->retranslate();
}

} // namespace tessaro::app
