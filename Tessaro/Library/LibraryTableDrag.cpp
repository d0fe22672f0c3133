/*
 * Turns mouse events on a table's viewport into text drags, and text drops into a call of the
 * owner's hook. A left press is remembered, and once the pointer has moved far enough startDrag
 * asks the hook for the text and runs the drag. Drag and drop events are consumed here, while
 * presses, releases and short moves go on to the table, so its ordinary mouse handling still
 * works.
 */
#include "Tessaro/Library/LibraryTableDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <utility>

namespace tessaro::app {

LibraryTableDrag::LibraryTableDrag(QTableView& table, Hooks hooks, QObject* parent)
    : QObject(parent), viewport_(table.viewport()), hooks_(std::move(hooks)) {
    viewport_->installEventFilter(this);
}

void LibraryTableDrag::startDrag() {
    // The press is cleared before the drag runs, so one press starts at most one attempt, even
    // when the hook returns no text. The text belongs to the point of the press, not to where the
    // pointer is now.
    const std::optional<QPoint> start = std::exchange(pressed_, std::nullopt);
    const QString text = start ? hooks_.dragText(*start) : QString();
    if (text.isEmpty()) {
        return;
    }
    auto* data = new QMimeData();
    data->setText(text);
    // Qt disposes of the drag object itself, and the drag owns its mime data, so nothing is
    // deleted here.
    auto* drag = new QDrag(viewport_);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool LibraryTableDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        pressed_ = press->button() == Qt::LeftButton ? std::optional<QPoint>(press->position().toPoint())
                                                     : std::nullopt;
        break;
    }
    case QEvent::MouseButtonRelease:
        pressed_.reset();
        break;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // With a drag distance of 10, a press at (40, 20) and a move to (46, 25) give 6 + 5 = 11,
        // which starts the drag.
        if (pressed_ && (move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - *pressed_).manhattanLength() >= QApplication::startDragDistance()) {
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and move events both derive from QDropEvent, so one cast serves both. The
        // source is null when the drag comes from another program.
        auto* drag = static_cast<QDropEvent*>(event);
        if (hooks_.takesDrops() && drag->source() != nullptr && drag->mimeData()->hasText()) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (hooks_.takesDrops() && drop->source() != nullptr && drop->mimeData()->hasText()) {
            drop->acceptProposedAction();
            hooks_.dropped(drop->mimeData()->text(), drop->position().toPoint());
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaro::app
