/*
 * Follows a table's scroll bars to keep an anchor, and puts the view back or brings a row into
 * view through timed steps on the clock. update() is the entry point: from the scope, the revision
 * and the frozen flag it chooses between remembering, restoring and revealing. While steps run,
 * restoring_ keeps their own scrolling from being recorded as the user's.
 */
#include "Tessaro/Library/LibraryScrollMemory.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace tessaro::app {

LibraryScrollMemory::LibraryScrollMemory(QTableView& table, RefreshClock& clock, QObject* parent)
    : QObject(parent), table_(table), viewport_(table.viewport()), clock_(clock) {
    // The anchor's offsets are pixels, so the scroll bars have to count pixels and not rows.
    table_.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(table_.verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryScrollMemory::remember);
    connect(table_.horizontalScrollBar(), &QScrollBar::valueChanged, this, &LibraryScrollMemory::remember);
    viewport_->installEventFilter(this);
}

bool LibraryScrollMemory::eventFilter(QObject* watched, QEvent* event) {
    // The user's own scrolling takes over from a restore or reveal under way.
    if (watched == viewport_ && event->type() == QEvent::Wheel && restoring_ && !frozen_) {
        abandon();
        restoring_ = false;
        revealing_ = false;
    }
    return QObject::eventFilter(watched, event);
}

// Raising the generation makes a step that still arrives do nothing, and clearing pending_ drops
// the waits themselves.
void LibraryScrollMemory::abandon() {
    ++generation_;
    pending_.clear();
}

void LibraryScrollMemory::remember() {
    if (frozen_ || restoring_) {
        return;
    }
    // An empty table has no row at the top, and the earlier anchor then survives. A row whose top
    // lies at -12 gives an offset of 12.
    const int row = table_.rowAt(0);
    if (row < 0 || !table_.model() || row >= table_.model()->rowCount()) {
        return;
    }
    anchor_ = Anchor{row, -table_.rowViewportPosition(row), table_.horizontalScrollBar()->value()};
}

void LibraryScrollMemory::update(const QString& scope, const QString& revision, bool frozen,
                                 std::optional<int> revealRow, const std::optional<QString>& revealToken) {
    if (scope != scope_) {
        scope_ = scope;
        anchor_.reset();
        restoring_ = false;
        abandon();
    }
    const bool wasFrozen = frozen_;
    const bool sameRevision = revision == revision_;
    // This must happen before frozen_ is set, since remember() does nothing while frozen. During a
    // restore it also does nothing, and the restore's anchor is kept.
    if (frozen && !wasFrozen) {
        remember(); // the position just before the reload
    }
    if (frozen && revealing_) {
        // Started again once the list is no longer frozen.
        abandon();
        // Forgetting the token makes the same request count as new in a later update.
        revealedToken_.reset();
        restoring_ = false;
        revealing_ = false;
    }
    frozen_ = frozen;
    revision_ = revision;
    if (frozen) {
        return;
    }
    if (revealRow && revealToken && revealToken != revealedToken_) {
        startReveal(*revealRow, *revealToken);
        return;
    }
    // Only a finished reload or a changed revision moves the view, and only if there is an anchor
    // to return to.
    if ((!wasFrozen && sameRevision) || !anchor_) {
        remember();
        return;
    }
    startRestore();
}

void LibraryScrollMemory::startRestore() {
    abandon();
    restoring_ = true;
    const std::int64_t generation = generation_;
    // A copy, so that the steps all aim at the same position. The QPointer covers a step that
    // fires after this object is gone.
    const Anchor anchor = *anchor_;
    for (std::size_t step = 0; step < std::size(kRestoreSteps); ++step) {
        const bool last = step + 1 == std::size(kRestoreSteps);
        pending_.push_back(
            clock_.after(kRestoreSteps[step], [self = QPointer(this), generation, anchor, last] {
                if (self) {
                    self->restoreStep(generation, anchor, last);
                }
            }));
    }
}

void LibraryScrollMemory::restoreStep(std::int64_t generation, Anchor anchor, bool last) {
    if (generation != generation_ || frozen_ || !table_.model()) {
        return;
    }
    if (anchor.row >= table_.model()->rowCount()) {
        // The list became shorter; the later steps still try.
        restoring_ = false;
        return;
    }
    table_.scrollTo(table_.model()->index(anchor.row, 0), QAbstractItemView::PositionAtTop);
    table_.doItemsLayout();
    // Adding the bar's value turns the viewport position into one within the whole list: a row top
    // at 0 with the bar at 300 gives 300, and an offset of 12 scrolls to 312.
    const int rowTop = table_.rowViewportPosition(anchor.row) + table_.verticalScrollBar()->value();
    table_.verticalScrollBar()->setValue(std::max(0, anchor.offset + rowTop));
    table_.horizontalScrollBar()->setValue(anchor.x);
    if (last) {
        // Lowered first, or remember() would ignore the call.
        restoring_ = false;
        remember();
    }
}

void LibraryScrollMemory::startReveal(int row, const QString& token) {
    revealedToken_ = token;
    abandon();
    // The old position is dropped, so no later restore leads away from the revealed row.
    anchor_.reset();
    restoring_ = true;
    revealing_ = true;
    const std::int64_t generation = generation_;
    for (std::size_t step = 0; step < std::size(kRevealSteps); ++step) {
        const bool last = step + 1 == std::size(kRevealSteps);
        pending_.push_back(clock_.after(kRevealSteps[step], [self = QPointer(this), generation, row, last] {
            if (self) {
                self->revealStep(generation, row, last);
            }
        }));
    }
}

void LibraryScrollMemory::revealStep(std::int64_t generation, int row, bool last) {
    if (generation != generation_ || frozen_) {
        return;
    }
    // The row may not be loaded yet; a later step tries again.
    if (table_.model() && row < table_.model()->rowCount()) {
        table_.scrollTo(table_.model()->index(row, 0));
    }
    if (last) {
        restoring_ = false;
        revealing_ = false;
        remember();
    }
}

} // namespace tessaro::app
