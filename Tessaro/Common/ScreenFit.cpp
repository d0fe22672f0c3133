#include "Tessaro/Common/ScreenFit.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tessaro::app::ScreenFit {

namespace {

// Follows the sheet's own size requests and moves: each one is checked against the screen once it is made.
class SheetOnScreen : public QObject {
public:
    explicit SheetOnScreen(QDialog& sheet) : QObject(&sheet), sheet_(sheet) {
        sheet.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &sheet_ && !fitting_ &&
            (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Move)) {
            fitting_ = true;
            fit(type != QEvent::Move);
            fitting_ = false;
        }
        return false;
    }

private:
    void fit(bool centre) {
        const QRect area = availableArea(sheet_);
        const QMargins frame = frameOf(sheet_);
        const QSize limit = fitted(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), area.size(), frame);
        const bool fixed = sheet_.minimumSize() == sheet_.maximumSize();
        const QSize minimum = sheet_.minimumSize().boundedTo(limit);
        if (fixed) {
            if (sheet_.maximumSize() != minimum) {
                sheet_.setFixedSize(minimum);
            }
        } else {
            if (minimum != sheet_.minimumSize()) {
                sheet_.setMinimumSize(minimum);
            }
            if (const QSize bounded = sheet_.size().boundedTo(limit); bounded != sheet_.size()) {
                sheet_.resize(bounded);
            }
        }
        if (!sheet_.isVisible()) {
            return;
        }
        // The frame stays inside the area: a sheet centred over a window taller than the area would
        // stand over its lower edge.
        const QRect outer = sheet_.frameGeometry();
        QPoint place = outer.topLeft();
        // A sheet opens over the middle of its window, which reads the same mirrored: placed once for the
        // size it opened with, a sheet that then grew or shrank (the export's choice turning into its
        // sheet) would stand at the window's left edge over its sidebar, in a right-to-left window too.
        // It is centred again whenever its size changes; one the user moved stays there until then.
        if (const QWidget* parent = sheet_.parentWidget(); centre && parent != nullptr) {
            const QRect window = parent->window()->frameGeometry();
            place.setX(window.left() + (window.width() - outer.width()) / 2);
        }
        place.setX(
            std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        place.setY(
            std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
        if (place != outer.topLeft()) {
            sheet_.move(place);
        }
    }

    QDialog& sheet_;
    bool fitting_ = false;
};

} // namespace

QSize fitted(QSize design, QSize available, QMargins frame) {
    const QSize inside(available.width() - frame.left() - frame.right(),
                       available.height() - frame.top() - frame.bottom());
    return design.boundedTo(inside.expandedTo(QSize(0, 0)));
}

QRect availableArea(const QWidget& widget) {
    const QWidget* window = widget.window();
    QScreen* screen = window->screen();
    if (screen == nullptr && window->parentWidget() != nullptr) {
        screen = window->parentWidget()->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), window->size());
}

QMargins frameOf(const QWidget& widget) {
    const QWidget* window = widget.window();
    if (window->windowHandle() != nullptr && window->isVisible()) {
        return window->windowHandle()->frameMargins();
    }
    const QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    if (parent != nullptr && parent->windowHandle() != nullptr && parent->isVisible()) {
        return parent->windowHandle()->frameMargins();
    }
    return {};
}

void keepOnScreen(QDialog& sheet) {
    new SheetOnScreen(sheet);
}

} // namespace tessaro::app::ScreenFit
