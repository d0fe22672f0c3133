#include "Tessaro/MainWindow.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

TEST(MainWindow, OpensTitledAtItsDefaultSizeAndQuitsWhenClosed) {
    QApplication::setQuitOnLastWindowClosed(true);
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));

    // Closing the last window ends the event loop with exit code 0.
    QTimer::singleShot(0, &window, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tessaro::app
