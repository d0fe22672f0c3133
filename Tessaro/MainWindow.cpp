/*
 * Gives the main window its title and its initial size.
 */
#include "Tessaro/MainWindow.h"

namespace tessaro::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessaro"));
    resize(kDefaultWidth, kDefaultHeight);
}

} // namespace tessaro::app
