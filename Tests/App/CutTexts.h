/*
 * Finds the labels and buttons below a widget whose text is cut off, and describes a widget with
 * its actual and its wanted width for failure messages.
 */
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <set>

namespace tessaro::app::test {

// Widgets whose text does not fit them: a plain-text label narrower than its longest line, or, wrapping,
// lower than its text needs, and a button narrower than its size hint.
inline std::set<const QWidget*> cutTexts(const QWidget& root) {
    std::set<const QWidget*> cut;
    // Searches all descendants, but the root itself is not measured.
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // A widget counts as visible only if its ancestors are shown too, so show the window
        // before calling this.
        if (!widget->isVisible() || widget->width() <= 0) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString text = label->text();
            // Measuring markup as plain characters would give a wrong width, so such labels are
            // left out.
            if (text.isEmpty() || Qt::mightBeRichText(text)) {
                continue;
            }
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height()) {
                    cut.insert(label);
                }
                continue;
            }
            int longest = 0;
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
            }
            // One pixel of tolerance: with 100 px of room, a line of 101 px passes and one of 102
            // px is reported.
            if (longest > label->contentsRect().width() + 1) {
                cut.insert(label);
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width() + 1) {
                cut.insert(button);
            }
        }
    }
    return cut;
}

// The needed width is the size hint, also for labels, so it can differ from the line width
// measured above.
inline QString described(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    const QString text = label != nullptr ? label->text() : button != nullptr ? button->text() : QString();
    return QStringLiteral("%1 „%2“ (%3 px wide, %4 px needed)")
        .arg(QString::fromLatin1(widget.metaObject()->className()),
             text.isEmpty() ? widget.accessibleName() : text)
        .arg(widget.width())
        .arg(widget.sizeHint().width());
}

} // namespace tessaro::app::test
