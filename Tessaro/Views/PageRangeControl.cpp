/*
 * Keeps one page number and derives the label, the enabled buttons and the accessible name from it
 * in refresh. A click changes nothing here: it emits the wanted page, and the display moves when
 * the owner answers with setPage. As setPage emits no pageRequested, the owner can call it from
 * its handler without a loop.
 */
#include "Tessaro/Views/PageRangeControl.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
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
    previous_->setIcon(StudioTheme::symbol({"go-previous"}, QStyle::SP_ArrowLeft));
    next_->setIcon(StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowRight));
    previous_->setAutoRepeat(false);
    next_->setAutoRepeat(false);
    range_->setFixedWidth(kRangeWidth);
    range_->setAlignment(Qt::AlignCenter);
    range_->setFont(StudioTheme::font(14));
    row->addWidget(previous_);
    row->addWidget(range_);
    row->addWidget(next_);
    // The limit holds even on the first page, where the button is disabled: -1 becomes 0.
    connect(previous_, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(std::max(page_ - 1, 0)); });
    connect(next_, &QToolButton::clicked, this,
            [this] { Q_EMIT pageRequested(std::min(page_ + 1, kPages - 1)); });
    refresh();
}

void PageRangeControl::setPage(int page) {
    // Values out of range are pulled in: 9 shows page 7, -1 shows page 0.
    page_ = std::clamp(page, 0, kPages - 1);
    refresh();
}

QString PageRangeControl::rangeText() const {
    // Page 2 starts at 32 and, with the end included, reads "32–47".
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
}

} // namespace tessaro::app
