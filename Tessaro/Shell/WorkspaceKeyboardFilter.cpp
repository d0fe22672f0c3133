/*
 * Sits on the application object, so a key press passes through eventFilter before the widget it
 * is meant for. keyFor gathers what the decision needs (the receiver's window, the focus, the
 * modifiers and the key's character) and leaves the choice to WorkspaceKeyboard::route. A key name
 * that comes back goes to the action and the press ends there; without one the press travels on.
 */
#include "Tessaro/Shell/WorkspaceKeyboardFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tessaro::app {

namespace {

// A widget whose own cut, copy, paste and undo edit text.
bool editsText(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    // A combo box that is not editable holds no text to cut or undo, so it does not count.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

// The key's character without modifiers: Strg turns the letter of the event's text into a control
// character, so the key code names it.
QString keyCharacter(const QKeyEvent& event) {
    const int key = event.key();
    // Strg+C arrives with a control character as its text, but Key_C minus Key_A is 2, which gives
    // 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    }
    return event.text().toLower();
}

} // namespace

WorkspaceKeyboardFilter::WorkspaceKeyboardFilter(QWidget& window,
                                                 std::function<std::set<QString>()> handledKeys,
                                                 std::function<void(const QString&)> action)
    : QObject(&window), window_(window), handledKeys_(std::move(handledKeys)), action_(std::move(action)) {
    // Presses go to the focused child, so a filter on the window object alone would miss them.
    qApp->installEventFilter(this);
}

WorkspaceKeyboardFilter::~WorkspaceKeyboardFilter() {
    qApp->removeEventFilter(this);
}

std::optional<QString> WorkspaceKeyboardFilter::keyFor(const QObject* receiver,
                                                       const QKeyEvent& event) const {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const bool inWindow = widget != nullptr && widget->window() == &window_;
    const QWidget* focus = QApplication::focusWidget();
    // Without a focus widget, the receiver itself decides whether text is being edited.
    const bool textFocus = editsText(focus) || (focus == nullptr && editsText(widget));
    return WorkspaceKeyboard::route(inWindow, textFocus, event.modifiers(), keyCharacter(event),
                                    handledKeys_());
}

bool WorkspaceKeyboardFilter::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers a press to the QWindow first and then to a widget; counting just the widget's
    // keeps one press from acting twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const std::optional<QString> key = keyFor(watched, *static_cast<QKeyEvent*>(event));
    if (!key) {
        return false;
    }
    action_(*key);
    return true;
}

} // namespace tessaro::app
