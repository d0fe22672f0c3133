/*
 * Hands wheel turns over an unfocused value control to the scroll area around it. The
 * application-wide filter walks up from the widget under the pointer, first to the control, then
 * to its area, and leaves the event alone when either is missing.
 */
#include "Tessaro/Views/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace tessaro::app {

namespace {

// The picker, number field or slider `widget` belongs to (a picker's own line edit included), if any.
QWidget* valueControl(QWidget* widget) {
    // Ending at the nearest scroll area or window keeps page content from counting as part of a
    // control further out. A scroll bar is an abstract slider too, hence its exception.
    for (QWidget* candidate = widget; candidate != nullptr; candidate = candidate->parentWidget()) {
        if (qobject_cast<QComboBox*>(candidate) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(candidate) != nullptr) {
            return candidate;
        }
        if (qobject_cast<QAbstractSlider*>(candidate) != nullptr) {
            return qobject_cast<QScrollBar*>(candidate) != nullptr ? nullptr : candidate;
        }
        if (candidate->isWindow() || qobject_cast<QAbstractScrollArea*>(candidate) != nullptr) {
            return nullptr;
        }
    }
    return nullptr;
}

QAbstractScrollArea* enclosingScrollArea(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            return area;
        }
        if (parent->isWindow()) {
            break;
        }
    }
    return nullptr;
}

} // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    QWidget* control = valueControl(static_cast<QWidget*>(watched));
    // In an editable control the focus may sit in an inner line edit.
    if (control == nullptr || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget())) {
        return false;
    }
    QAbstractScrollArea* area = enclosingScrollArea(control);
    if (area == nullptr) {
        return false;
    }
    // The area scrolls by the wheel's turn alone; where the pointer is does not matter to it.
    QCoreApplication::sendEvent(area->viewport(), event);
    // The event sent to the viewport passes this filter as well, but there the walk ends at the
    // area and lets it through. True keeps the original from the control.
    return true;
}

} // namespace tessaro::app
