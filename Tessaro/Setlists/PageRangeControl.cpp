#include "Tessaro/Setlists/PageRangeControl.h"

#include "Slots/DragPageTurnPolicy.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Setlists/SoundTile.h"

#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kRangeWidth = 64;

} // namespace

PageRangeControl::PageRangeControl(QWidget* parent)
    : QWidget(parent), previous_(new QToolButton(this)), range_(new QLabel(this)),
      next_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    previous_->setAutoRepeat(false);
    next_->setAutoRepeat(false);
    range_->setFixedWidth(kRangeWidth);
    range_->setAlignment(Qt::AlignCenter);
    range_->setFont(StudioTheme::font(14));
    row->addWidget(previous_);
    row->addWidget(range_);
    row->addWidget(next_);
    connect(previous_, &QToolButton::clicked, this, [this] { stepTo(page_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { stepTo(page_ + 1); });
    pointArrows();
    refresh();
}

void PageRangeControl::pointArrows() {
    // A right-to-left window lays the row out mirrored, the way back on the right: each arrow points away
    // from the range, towards the pages it turns to.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const QIcon left = StudioTheme::symbol({"go-previous"}, QStyle::SP_ArrowLeft);
    const QIcon right = StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowRight);
    previous_->setIcon(mirrored ? right : left);
    next_->setIcon(mirrored ? left : right);
}

void PageRangeControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        pointArrows();
    }
    QWidget::changeEvent(event);
}

void PageRangeControl::setPage(int page) {
    page_ = std::clamp(page, 0, kPages - 1);
    refresh();
}

void PageRangeControl::stepTo(int page) {
    // While a tile is dragged the page turns only by holding the drag at an end of the control.
    if (!SoundTile::dragRunning()) {
        Q_EMIT pageRequested(std::clamp(page, 0, kPages - 1));
    }
}

void PageRangeControl::enableDragPageTurning(RefreshClock* clock) {
    turner_ = std::make_unique<DragPageTurner>(
        clock != nullptr ? *clock : timers_, [this] { return page_; },
        [this](int page) { Q_EMIT pageRequested(page); });
    setAcceptDrops(true);
    refresh();
}

void PageRangeControl::dragEnterEvent(QDragEnterEvent* event) {
    if (turner_ == nullptr || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    trackDrag(event->position());
    // Taken so that the moves arrive; nothing is ever dropped here (every move refuses the drop).
    event->accept();
}

void PageRangeControl::dragMoveEvent(QDragMoveEvent* event) {
    if (turner_ != nullptr) {
        trackDrag(event->position());
    }
    event->ignore();
}

namespace {

DragArea dragArea(const QRectF& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

void PageRangeControl::trackDrag(QPointF position) {
    // The policy turns back at the left end; mirrored, the way back lies at the right end, so the drag is
    // measured as if seen in a mirror.
    QPointF point = position;
    QRectF visible(visibleRegion().boundingRect());
    if (layoutDirection() == Qt::RightToLeft) {
        point.setX(width() - position.x());
        visible.moveLeft(width() - visible.right());
    }
    turner_->move(DragPageTurnPolicy::direction({point.x(), point.y()}, dragArea(QRectF(rect())),
                                                dragArea(visible), page_));
}

void PageRangeControl::dragLeaveEvent(QDragLeaveEvent* event) {
    if (turner_ != nullptr) {
        turner_->stop();
    }
    event->accept();
}

void PageRangeControl::dropEvent(QDropEvent* event) {
    if (turner_ != nullptr) {
        turner_->stop();
    }
    event->ignore();
}

QString PageRangeControl::rangeText() const {
    const int first = page_ * kSlotsPerPage;
    return QStringLiteral("%1\u2013%2").arg(first).arg(first + kSlotsPerPage - 1);
}

void PageRangeControl::retranslate() {
    refresh();
}

void PageRangeControl::refresh() {
    const int first = page_ * kSlotsPerPage;
    range_->setText(rangeText());
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ < kPages - 1);
    setAccessibleName(
        localized(QStringLiteral("Slotbereich %1 bis %2").arg(first).arg(first + kSlotsPerPage - 1)));
    if (turner_ != nullptr) {
        setToolTip(
            localized(QStringLiteral("Beim Ziehen kurz über einem Seitenpfeil halten, um die Seite zu "
                                     "wechseln. Alternativ Ausschneiden und auf der Zielseite einfügen.")));
    }
}

} // namespace tessaro::app
