#include "Tessaro/Common/StudioTheme.h"
#include "Tests/App/TestFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

#ifndef TESSARO_TEST_SCREEN
// A screen on which the window opens at its design size.
#define TESSARO_TEST_SCREEN "1920x1200"
#endif

// The offscreen platform's one screen, "<width>x<height>", written as the platform's configuration file
// into `folder`.
QByteArray offscreenPlatform(const QDir& folder) {
    const QByteArray size = TESSARO_TEST_SCREEN;
    const QList<QByteArray> sides = size.split('x');
    const QString path = folder.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (sides.size() != 2 || !file.open(QIODevice::WriteOnly)) {
        return "offscreen";
    }
    file.write(R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": )" + sides[0] + R"(, "height": )" +
               sides[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return "offscreen:configfile=" + path.toLocal8Bit();
}

} // namespace

int main(int argc, char* argv[]) {
    // Widget tests never need a display, and never touch the user's own settings or data: QSettings
    // fixes its folders at first use, so they are temporary for the whole run.
    QTemporaryDir home;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM", offscreenPlatform(QDir(home.path())));
    }
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    if (!tessaro::app::test::useTestFont()) {
        return 1;
    }
    // The symbols the window shows, as it finds them when it starts.
    tessaro::app::StudioTheme::useInstalledIconTheme();
    return RUN_ALL_TESTS();
}
