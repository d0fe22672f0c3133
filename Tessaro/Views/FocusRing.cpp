#include "Tessaro/Views/FocusRing.h"

#include "Tessaro/Views/ReadingOrder.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessaro::app {

namespace {

constexpr const char* kOwnMark = "tessaroMarksOwnFocus";
constexpr int kMargin = FocusRing::kGap + FocusRing::kWidth;
constexpr qreal kCornerRadius = 7;

// The ring itself: drawn above the control's neighbours, and transparent to the mouse.
class RingView : public QWidget {
public:
    explicit RingView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(StudioTheme::accent(), FocusRing::kWidth));
        constexpr qreal kHalf = FocusRing::kWidth / 2.0;
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(kHalf, kHalf, -kHalf, -kHalf), kCornerRadius,
                            kCornerRadius);
        painter.drawPath(ring);
    }
};

// The part of `control` its parents leave in view, in its window: the ring goes round what the user sees
// of the control, also where a scrolling area cuts it.
QRect shownPart(const QWidget& control) {
    const QWidget* window = control.window();
    QRect shown(control.mapTo(window, QPoint(0, 0)), control.size());
    for (const QWidget* parent = control.parentWidget(); parent != nullptr && parent != window;
         parent = parent->parentWidget()) {
        shown &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    }
    return shown;
}

} // namespace

FocusRing::FocusRing(QApplication& application) : QObject(&application) {
    connect(&application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusRing::leaveFocusMarkTo(QWidget& widget) {
    widget.setProperty(kOwnMark, true);
}

QWidget* FocusRing::ringed() const {
    return view_ != nullptr && view_->isVisible() ? target_.data() : nullptr;
}

void FocusRing::follow(QWidget* focused) {
    stopWatching();
    target_ = focused;
    // A scrolling page clicked between its controls holds the keyboard only to scroll; its controls are
    // what Tab marks.
    if (focused == nullptr || focused->isWindow() || focused->property(kOwnMark).toBool() ||
        ReadingOrder::readsThrough(*focused)) {
        if (view_ != nullptr) {
            view_->hide();
        }
        return;
    }
    // The ring stands in the window itself, above everything in it, so that no parent of the control
    // cuts it where the control sits at its edge.
    QWidget* window = focused->window();
    if (view_ == nullptr) {
        view_ = new RingView(window);
    } else if (view_->parentWidget() != window) {
        view_->setParent(window);
    }
    for (QWidget* step = focused; step != window; step = step->parentWidget()) {
        step->installEventFilter(this);
        watched_.emplace_back(step);
    }
    place();
}

void FocusRing::place() {
    if (target_ == nullptr || view_ == nullptr) {
        return;
    }
    const QRect shown = shownPart(*target_);
    view_->setGeometry(shown.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    view_->setVisible(target_->isVisible() && !shown.isEmpty());
    view_->raise();
}

void FocusRing::stopWatching() {
    for (const QPointer<QWidget>& widget : watched_) {
        if (widget != nullptr) {
            widget->removeEventFilter(this);
        }
    }
    watched_.clear();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    case QEvent::ParentChange:
        follow(target_);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaro::app
