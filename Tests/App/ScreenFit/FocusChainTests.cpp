// The keyboard alone: every section and sheet walked with Tab, in the window's own theme, as a user who
// has no mouse sees it.
#include "Tessaro/Views/SlotTileGrid.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tests/App/ScreenFit/WindowTour.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace tessaro::app {
namespace {

QString described(const QWidget& widget) {
    QString text = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) {
        text += QLatin1Char('#') + widget.objectName();
    }
    const QVariant shown = widget.property("text");
    if (shown.isValid() && !shown.toString().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(shown.toString());
    } else if (!widget.accessibleName().isEmpty()) {
        text += QStringLiteral(" [%1]").arg(widget.accessibleName());
    }
    return text;
}

// A widget that Tab may stop at, by the rules Qt itself walks the chain with.
bool isStop(const QWidget& widget, const QWidget& root) {
    return widget.window() == &root && widget.isVisible() && widget.isEnabled() &&
           (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() == nullptr;
}

// The chain of widgets and layouts that hold `widget` inside `root`, `root` first.
std::vector<const QObject*> holders(const QWidget& widget, const QWidget& root) {
    std::vector<const QObject*> chain;
    for (const QWidget* step = &widget; step != &root && step != nullptr; step = step->parentWidget()) {
        chain.push_back(step);
        // The layouts of the parent between it and this widget, innermost first.
        const QWidget* parent = step->parentWidget();
        std::vector<const QLayout*> nested;
        const std::function<bool(const QLayout*)> find = [&](const QLayout* layout) {
            for (int index = 0; layout != nullptr && index < layout->count(); ++index) {
                QLayoutItem* item = layout->itemAt(index);
                if (item->widget() == step || (item->layout() != nullptr && find(item->layout()))) {
                    nested.push_back(layout);
                    return true;
                }
            }
            return false;
        };
        if (parent != nullptr) {
            find(parent->layout());
        }
        chain.insert(chain.end(), nested.begin(), nested.end());
    }
    chain.push_back(&root);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Where a holder lies in `root`.
QRect placeIn(const QObject* holder, const QWidget& root) {
    if (const auto* widget = qobject_cast<const QWidget*>(holder)) {
        return {widget->mapTo(&root, QPoint(0, 0)), widget->size()};
    }
    const auto* layout = qobject_cast<const QLayout*>(holder);
    const QWidget* owner = layout->parentWidget();
    return layout->geometry().translated(owner->mapTo(&root, QPoint(0, 0)));
}

// Whether Tab from `from` to `to` goes on in reading order: where the two part ways among the widgets and
// layouts that hold them, the part holding `from` lies above the other, or beside it on its reading side.
bool readsOn(const QWidget& from, const QWidget& to, const QWidget& root) {
    const std::vector<const QObject*> a = holders(from, root);
    const std::vector<const QObject*> b = holders(to, root);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) {
        ++common;
    }
    if (common == a.size()) {
        return true; // `to` lies inside `from`
    }
    if (common == b.size()) {
        return false;
    }
    const QRect first = placeIn(a[common], root);
    const QRect second = placeIn(b[common], root);
    constexpr int kTolerance = 2;
    if (first.bottom() <= second.top() + kTolerance) {
        return true;
    }
    const bool beside = first.top() < second.bottom() && second.top() < first.bottom();
    const bool leftToRight = root.layoutDirection() == Qt::LeftToRight;
    return beside && (leftToRight ? first.left() < second.left() : first.right() > second.right());
}

// The part of `widget` a user sees: clipped by every parent up to its window.
QRect shownPart(const QWidget& widget) {
    QRect shown(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        shown &= QRect(parent->mapTo(widget.window(), QPoint(0, 0)), parent->size());
        if (parent->isWindow()) {
            break;
        }
    }
    return shown;
}

// Whether `widget` is in view: whole, or as much of it as the scrolling part around it can show.
bool inView(const QWidget& widget) {
    const QRect shown = shownPart(widget);
    if (shown.size() == widget.size()) {
        return true;
    }
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent)) {
            const QSize room = area->viewport()->size();
            return !shown.isEmpty() && (widget.width() > room.width() || widget.height() > room.height());
        }
    }
    return false;
}

// How many pixels of the two pictures differ clearly and show the accent colour in the first.
int accentChanges(const QImage& focused, const QImage& unfocused) {
    const QColor accent = StudioTheme::accent();
    const auto near = [](QRgb a, const QColor& b) {
        return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) <
               90;
    };
    int changed = 0;
    for (int y = 0; y < std::min(focused.height(), unfocused.height()); ++y) {
        for (int x = 0; x < std::min(focused.width(), unfocused.width()); ++x) {
            const QRgb now = focused.pixel(x, y);
            const QRgb before = unfocused.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(now) - qRed(before)), std::abs(qGreen(now) - qGreen(before)),
                          std::abs(qBlue(now) - qBlue(before))});
            if (difference >= 64 && near(now, accent)) {
                ++changed;
            }
        }
    }
    return changed;
}

class FocusChainTest : public test::WindowTourTest {
protected:
    test::ThemedApplication theme;

    void activate(QWidget& root) {
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    }

    // Tabs through `root` from its first control back to it: every stop once and in reading order, each
    // in view and marked clearly while it has the focus, and every stop of `root` on the way.
    std::vector<QWidget*> walk(QWidget& root, const std::string& screen) {
        SCOPED_TRACE(screen);
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        QTest::keyClick(&root, Qt::Key_Tab);
        QWidget* const first = QApplication::focusWidget();
        std::vector<QWidget*> visited;
        if (first == nullptr) {
            ADD_FAILURE() << "Tab reaches no control";
            return visited;
        }
        constexpr std::size_t kMostStops = 400;
        for (QWidget* focused = first; visited.size() < kMostStops;) {
            visited.push_back(focused);
            QApplication::processEvents();
            const QString name = described(*focused);
            EXPECT_TRUE(inView(*focused)) << name.toStdString() << " lies out of view";
            expectMarked(root, *focused, name);
            QTest::keyClick(focused, Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            if (next == nullptr || next == first) {
                break;
            }
            EXPECT_TRUE(readsOn(*focused, *next, root))
                << "Tab goes back from " << name.toStdString() << " to " << described(*next).toStdString();
            if (std::find(visited.begin(), visited.end(), next) != visited.end()) {
                ADD_FAILURE() << "Tab comes back to " << described(*next).toStdString() << " before the end";
                break;
            }
            focused = next;
        }
        EXPECT_LT(visited.size(), kMostStops) << "Tab never comes back to the first control";
        const auto wasVisited = [&visited](const QWidget* widget) {
            return std::find(visited.begin(), visited.end(), widget) != visited.end();
        };
        for (QWidget* widget : root.findChildren<QWidget*>()) {
            // A scrolling page is read through: its controls are the stops.
            const auto* page = qobject_cast<QScrollArea*>(widget);
            const bool readThrough =
                page != nullptr && std::any_of(visited.begin(), visited.end(), [page](const QWidget* stop) {
                    return page->isAncestorOf(stop);
                });
            if (isStop(*widget, root) && !wasVisited(widget) && !readThrough) {
                ADD_FAILURE() << "Tab never reaches " << described(*widget).toStdString();
            }
        }
        return visited;
    }

    // The band around `widget` with and without the focus: the focused one shows a clear accent mark.
    void expectMarked(QWidget& root, QWidget& widget, const QString& name) {
        constexpr int kBand = 6;
        const QRect band = QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size())
                               .adjusted(-kBand, -kBand, kBand, kBand)
                               .intersected(root.rect());
        const QImage focused = root.grab(band).toImage();
        widget.clearFocus();
        QApplication::processEvents();
        const QImage unfocused = root.grab(band).toImage();
        widget.setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        constexpr int kClearMark = 100;
        EXPECT_GE(accentChanges(focused, unfocused), kClearMark) << name.toStdString() << " shows no focus";
    }
};

// Every section and sheet: Tab runs through each control once, top to bottom and along each row as it
// reads, scrolls it into view and marks it in the accent colour; a tile grid is one stop, its tiles none.
TEST_F(FocusChainTest, TabVisitsEveryControlOnceInReadingOrderAndMarksIt) {
    showAndLoad();
    ASSERT_NO_FATAL_FAILURE(startNewSet());
    activate(*window);
    for (const WorkspaceSection section : allWorkspaceSections) {
        window->navigation().selectSection(section);
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::vector<QWidget*> visited = walk(*window, "section " + std::string(toString(section)));
        const auto count = [&visited](const auto& kind) {
            return std::count_if(visited.begin(), visited.end(),
                                 [&kind](QWidget* widget) { return kind(widget); });
        };
        EXPECT_EQ(count([](QWidget* widget) { return qobject_cast<SoundTile*>(widget) != nullptr; }), 0);
        EXPECT_EQ(count([](QWidget* widget) { return qobject_cast<SlotTileGrid*>(widget) != nullptr; }),
                  section == WorkspaceSection::setlists ? 2 : 0);
    }
    // A right-to-left window reads its rows from the right.
    choose(QStringLiteral("ar"));
    window->navigation().selectSection(WorkspaceSection::setlists);
    ASSERT_NO_FATAL_FAILURE(settle());
    walk(*window, "section Setlists in Arabic");
    choose(QStringLiteral("de"));

    window->navigation().selectSection(WorkspaceSection::programs);
    ASSERT_NO_FATAL_FAILURE(settle());
    for (const Sheet& sheet : sheets()) {
        sheet.open();
        ASSERT_TRUE(test::waitFor([this] { return window->sheets().openDialog() != nullptr; })) << sheet.name;
        ASSERT_NO_FATAL_FAILURE(settle());
        QDialog& dialog = *window->sheets().openDialog();
        ASSERT_NO_FATAL_FAILURE(activate(dialog));
        walk(dialog, sheet.name);
        ASSERT_NO_FATAL_FAILURE(closeSheet());
        sheet.closed();
        ASSERT_NO_FATAL_FAILURE(activate(*window));
    }
}

} // namespace
} // namespace tessaro::app
