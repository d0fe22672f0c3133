/*
 * Sends wheel events straight to controls on a scrolling page and checks who takes them: the page
 * when the control lacks the focus, the control when it has it. The fixture keeps a WheelGuard
 * alive around the page, and both the scroll position and the controls' values are read after each
 * notch.
 */
#include "Tessaro/Views/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// One notch of the wheel turned towards the user over `widget`.
void turnWheel(QWidget& widget) {
    const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent event(inside, widget.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns only after delivery, so the effect can be read on the next line.
    QApplication::sendEvent(&widget, &event);
}

// A page taller than its scrolling area, with a picker, a number field and a slider on it.
class WheelGuardTest : public ::testing::Test {
protected:
    WheelGuardTest() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        picker = new QComboBox(page);
        picker->addItems({QStringLiteral("Alle Banken"), QStringLiteral("I-A"), QStringLiteral("I-B")});
        field = new QSpinBox(page);
        slider = new QSlider(Qt::Horizontal, page);
        for (QWidget* control :
             {static_cast<QWidget*>(picker), static_cast<QWidget*>(field), static_cast<QWidget*>(slider)}) {
            column->addWidget(control);
        }
        // Far more than the 200 pixels the area is high, so there is room to scroll down.
        column->addSpacing(2000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
    }

    // Declared before the area, the guard is there before the controls are made and outlives them.
    WheelGuard guard;
    QScrollArea area;
    QComboBox* picker = nullptr;
    QSpinBox* field = nullptr;
    QSlider* slider = nullptr;
};

TEST_F(WheelGuardTest, TheWheelScrollsThePagePastControlsWithoutTheFocus) {
    for (QWidget* control :
         {static_cast<QWidget*>(picker), static_cast<QWidget*>(field), static_cast<QWidget*>(slider)}) {
        // Back to the top for each control, so that a notch passed on by an earlier one cannot
        // count for it.
        area.verticalScrollBar()->setValue(0);
        turnWheel(*control);
        EXPECT_GT(area.verticalScrollBar()->value(), 0) << control->metaObject()->className();
    }
    // A notch that the picker also took would have moved it to index 1, as the test below shows.
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(field->value(), 0);
    EXPECT_EQ(slider->value(), 0);
}

TEST_F(WheelGuardTest, AControlWithTheFocusTakesTheWheel) {
    // A widget only has the focus while its window is active, so the window is activated and
    // awaited first.
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());
    area.verticalScrollBar()->setValue(0);
    turnWheel(*picker);
    EXPECT_EQ(picker->currentIndex(), 1);
    // The control uses up the notch; the page must not scroll as well.
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace tessaro::app
