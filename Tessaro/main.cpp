#include "Tessaro/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setQuitOnLastWindowClosed(true);

    tessaro::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
