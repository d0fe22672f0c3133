#pragma once

// The font the window tests measure in. Their sizes and positions depend on the font's metrics, and the
// family "sans-serif" is a different font on every machine (DejaVu Sans on a fresh Debian, Noto Sans on a
// desktop): the tests take DejaVu Sans from the files of fonts-dejavu-core, which install-deps.sh installs,
// so that a machine's own fonts do not decide whether they pass.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tessaro::app::test {

inline constexpr int kTestFontPixelSize = 13;

// Registers the test font and makes it the application's; false, with the reason on stderr, when a file
// is missing.
inline bool useTestFont() {
    const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QString family;
    for (const QString& file : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(folder + file);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            std::fprintf(stderr,
                         "The window tests measure text in DejaVu Sans, but %s cannot be loaded: install "
                         "fonts-dejavu-core (scripts/install-deps.sh).\n",
                         qPrintable(folder + file));
            return false;
        }
        family = families.front();
    }
    QFont font(family);
    font.setPixelSize(kTestFontPixelSize);
    QApplication::setFont(font);
    return true;
}

} // namespace tessaro::app::test
