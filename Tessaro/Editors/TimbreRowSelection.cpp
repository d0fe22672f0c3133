/*
 * Makes one timbre row selectable by mouse and keyboard and reports gestures through three
 * callbacks: begin on a press, drag on movement, end on release. The widget decides nothing about
 * the selection itself; its owner does that in the callbacks and passes the result back through
 * setSelected. The flags set by a press and by movement last until the release, where they decide
 * whether the gesture was a double click.
 */
#include "Tessaro/Editors/TimbreRowSelection.h"

#include "Tessaro/Common/LocalizedText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace tessaro::app {

TimbreRowSelection::TimbreRowSelection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timbreRowSelection"));
    setCursor(Qt::PointingHandCursor);
    setSelectionEnabled(false);
}

void TimbreRowSelection::setRow(int row) {
    row_ = row;
    retranslate();
}

void TimbreRowSelection::setSelectionEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabled, clicks reach what lies beneath and select nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    // With TabFocus the row is reached by the Tab key, and a click does not move the focus to it.
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    retranslate();
}

void TimbreRowSelection::setSelected(bool selected) {
    selected_ = selected;
    retranslate();
}

// Each callback may be empty; the handlers test it before calling.
void TimbreRowSelection::setActions(Begin begin, Drag drag, End end) {
    begin_ = std::move(begin);
    drag_ = std::move(drag);
    end_ = std::move(end);
}

// The name and description derive from the row, enabled and selected state, so each setter of
// these calls this after its change. Rows count from 0 but are announced from 1: row 0 reads
// "Timbre 1".
void TimbreRowSelection::retranslate() {
    // Only an enabled area is offered as a button to assistive technology.
    setAccessibleName(enabled_ ? localized(QStringLiteral("Timbre %1 auswählen").arg(row_ + 1)) : QString());
    setAccessibleDescription(enabled_ ? (selected_ ? localized(std::string_view("Ausgewählt"))
                                                   : localized(std::string_view("Nicht ausgewählt")))
                                      : QString());
}

// `y` is relative to this row and may lie outside it. Rounding down matters above the row: on row
// 1, y = -1 gives step -1 and row 0, where truncation with a pitch above 1 would stay on row 1.
// The clamp keeps drags beyond either end on the first or last row.
int TimbreRowSelection::rowAt(int y) const {
    const int step = static_cast<int>(std::floor(static_cast<double>(y) / kRowPitch));
    return std::clamp(row_ + step, 0, kLastRow);
}

void TimbreRowSelection::press(QMouseEvent* event, bool secondClick) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    dragged_ = false;
    secondClick_ = secondClick;
    if (begin_) {
        begin_(row_, event->modifiers().testFlag(Qt::ShiftModifier),
               event->modifiers().testFlag(Qt::ControlModifier));
    }
    event->accept();
}

void TimbreRowSelection::mousePressEvent(QMouseEvent* event) {
    press(event, false);
}

void TimbreRowSelection::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click here; its release is the double click.
    press(event, true);
}

// Qt keeps sending moves to the widget that was pressed while the button is held, so this row also
// sees the pointer over its neighbours. Any such move counts as a drag, even within the row.
void TimbreRowSelection::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        return;
    }
    dragged_ = true;
    if (drag_) {
        drag_(rowAt(static_cast<int>(std::floor(event->position().y()))));
    }
    autoscroll(event->globalPosition().toPoint());
}

// Takes global coordinates because this widget moves with the scrolled content while the viewport
// stays put. Only the nearest enclosing scroll area reacts, by one single step per move event, and
// the scroll bar keeps the value within its range.
void TimbreRowSelection::autoscroll(const QPoint& global) {
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area == nullptr) {
            continue;
        }
        const QPoint inside = area->viewport()->mapFromGlobal(global);
        QScrollBar* bar = area->verticalScrollBar();
        if (inside.y() < kAutoscrollEdge) {
            bar->setValue(bar->value() - bar->singleStep());
        } else if (inside.y() > area->viewport()->height() - kAutoscrollEdge) {
            bar->setValue(bar->value() + bar->singleStep());
        }
        return;
    }
}

void TimbreRowSelection::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A double click ends twice: its first release reports false, its second true. Moving during
    // the second press makes that one a drag and reports false.
    const bool isDouble = secondClick_ && !dragged_;
    secondClick_ = false;
    if (end_) {
        end_(row_, isDouble);
    }
    event->accept();
}

// Space acts as a complete click, begin and end without a drag, with Shift and Ctrl passed on as
// for the mouse. Other keys go to the base class so that their usual handling continues.
void TimbreRowSelection::keyPressEvent(QKeyEvent* event) {
    if (!enabled_ || event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
    if (begin_) {
        begin_(row_, held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier));
    }
    if (end_) {
        end_(row_, false);
    }
}

} // namespace tessaro::app
