#include "Tessaro/Common/ReadingOrder.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <set>

namespace tessaro::app::ReadingOrder {

namespace {

// Room kept around a stop scrolled into view, so that its focus ring shows too.
constexpr int kViewMargin = 12;

// A part of a widget to read: a child widget or a layout, where it lies in that widget.
struct Part {
    QRect place;
    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
};

bool takesTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled() &&
           widget.focusProxy() == nullptr;
}

bool isStop(const QWidget& widget) {
    return takesTab(widget) && !readsThrough(widget);
}

// Orders `parts` as they are read: rows from the top, each row along the reading direction. A part
// joins the row of the part above it when the two overlap vertically by more than half of the lower one.
void sortForReading(std::vector<Part>& parts, bool rightToLeft) {
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.place.top() != b.place.top() ? a.place.top() < b.place.top()
                                              : a.place.left() < b.place.left();
    });
    std::vector<std::vector<Part>> rows;
    for (const Part& part : parts) {
        if (!rows.empty()) {
            const QRect& lead = rows.back().front().place;
            const int overlap =
                std::min(lead.bottom(), part.place.bottom()) - std::max(lead.top(), part.place.top()) + 1;
            if (overlap * 2 > std::min(lead.height(), part.place.height())) {
                rows.back().push_back(part);
                continue;
            }
        }
        rows.push_back({part});
    }
    parts.clear();
    for (std::vector<Part>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [rightToLeft](const Part& a, const Part& b) {
            return rightToLeft ? a.place.right() > b.place.right() : a.place.left() < b.place.left();
        });
        parts.insert(parts.end(), row.begin(), row.end());
    }
}

// The widgets `layout` and the layouts inside it place.
void laidOut(const QLayout& layout, std::set<const QWidget*>& widgets) {
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->widget() != nullptr) {
            widgets.insert(item->widget());
        } else if (item->layout() != nullptr) {
            laidOut(*item->layout(), widgets);
        }
    }
}

class Reader {
public:
    explicit Reader(const QWidget* also) : also_(also) {}

    std::vector<QWidget*> stops;

    void readChildren(QWidget& parent) {
        std::vector<Part> parts;
        std::set<const QWidget*> placed;
        if (QLayout* layout = parent.layout()) {
            laidOut(*layout, placed);
            parts.push_back({layout->geometry(), nullptr, layout});
        }
        // Children the layouts do not place, where they were put by hand.
        for (QObject* object : parent.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !placed.contains(child) && shown(*child)) {
                parts.push_back({child->geometry(), child, nullptr});
            }
        }
        read(parts, parent.isRightToLeft());
    }

private:
    const QWidget* also_;

    static bool shown(const QWidget& widget) { return !widget.isWindow() && !widget.isHidden(); }

    void read(std::vector<Part>& parts, bool rightToLeft) {
        sortForReading(parts, rightToLeft);
        for (const Part& part : parts) {
            if (part.widget != nullptr) {
                readWidget(*part.widget);
            } else {
                readLayout(*part.layout, rightToLeft);
            }
        }
    }

    void readWidget(QWidget& widget) {
        if (isStop(widget) || &widget == also_) {
            stops.push_back(&widget);
        }
        readChildren(widget);
    }

    void readLayout(QLayout& layout, bool rightToLeft) {
        std::vector<Part> parts;
        for (int index = 0; index < layout.count(); ++index) {
            QLayoutItem* item = layout.itemAt(index);
            if (QWidget* widget = item->widget(); widget != nullptr && shown(*widget)) {
                parts.push_back({widget->geometry(), widget, nullptr});
            } else if (QLayout* inner = item->layout()) {
                parts.push_back({inner->geometry(), nullptr, inner});
            }
        }
        read(parts, rightToLeft);
    }
};

// Scrolls `bar` so that the span from `first` to `last` shows in the `length` shown from `shownFirst`: its
// start when it does not fit.
void scrollTo(QScrollBar& bar, int first, int last, int shownFirst, int length) {
    if (last - first + 1 > length || first < shownFirst) {
        bar.setValue(first);
    } else if (last >= shownFirst + length) {
        bar.setValue(last - length + 1);
    }
}

} // namespace

// (The area's own ensureWidgetVisible shows only the current cell of a table.)
void showInView(QWidget& widget) {
    for (QWidget* parent = widget.parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(&widget)) {
            continue;
        }
        const QRect place = QRect(widget.mapTo(area->widget(), QPoint(0, 0)), widget.size())
                                .adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin);
        const QPoint shown = -area->widget()->pos();
        const QSize room = area->viewport()->size();
        scrollTo(*area->horizontalScrollBar(), place.left(), place.right(), shown.x(), room.width());
        scrollTo(*area->verticalScrollBar(), place.top(), place.bottom(), shown.y(), room.height());
    }
}

bool readsThrough(const QWidget& widget) {
    const auto* area = qobject_cast<const QScrollArea*>(&widget);
    if (area == nullptr || area->widget() == nullptr) {
        return false;
    }
    const QList<QWidget*> inside = area->widget()->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [area](const QWidget* child) {
        return takesTab(*child) && child->isVisibleTo(area->widget());
    });
}

std::vector<QWidget*> stops(QWidget& window, const QWidget* also) {
    Reader reader(also);
    reader.readChildren(window);
    return std::move(reader.stops);
}

bool moveFocus(QWidget& window, bool forward) {
    // The order is read from where the controls stand once the layouts asked for are done: a list just
    // filled would otherwise be read where its rows were made.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && focused->window() != &window) {
        focused = nullptr;
    }
    // Qt hands the focus on this way too when the control that held it is disabled or hidden. The user
    // asked to go nowhere then: the view stays where they are reading.
    const bool handedOn = focused != nullptr && (!focused->isEnabled() || !focused->isVisible());
    const std::vector<QWidget*> order = stops(window, focused);
    if (order.empty()) {
        return false;
    }
    const std::size_t count = order.size();
    const auto at = std::find(order.begin(), order.end(), focused);
    std::size_t index = forward ? 0 : count - 1;
    if (at != order.end()) {
        const auto position = static_cast<std::size_t>(at - order.begin());
        index = forward ? (position + 1) % count : (position + count - 1) % count;
    }
    QWidget* next = order[index];
    if (next != focused) {
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        if (!handedOn) {
            showInView(*next);
        }
    }
    return true;
}

} // namespace tessaro::app::ReadingOrder

namespace tessaro::app {

bool ReadingOrderDialog::focusNextPrevChild(bool next) {
    return ReadingOrder::moveFocus(*this, next) || QDialog::focusNextPrevChild(next);
}

} // namespace tessaro::app
