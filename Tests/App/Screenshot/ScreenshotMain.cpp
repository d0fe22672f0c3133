// Takes the offscreen screenshot of the README: starts Tessaro in a fresh temporary home (its default
// project is created there), opens a demonstration source built in code, and saves the window as PNG.
//   TessaroAppScreenshot <output.png> [language code] [--without-source]

#include "Tessaro/TessaroApp.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/Support/PCGFixture.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string_view>

namespace {

using tessaro::test::FixtureSlotControl;
using tessaro::test::PCGFixture;

struct DemoSlot {
    std::string_view name;
    int kind; // 0 combi, 1 program
    int color;
};

// One evening's set, as a keyboard player might lay it out.
constexpr std::array<DemoSlot, 16> kOpening = {{
    {"Concert Grand", 1, 0},
    {"Warm Analog Pad", 0, 8},
    {"Tonewheel Full", 1, 2},
    {"Stage EP Suitcase", 1, 6},
    {"Strings Legato", 0, 11},
    {"Brass Section", 0, 3},
    {"Sync Lead", 1, 4},
    {"Choir Aahs", 0, 12},
    {"Fat Saw Bass", 1, 9},
    {"Rhodes + Pad", 0, 10},
    {"Clav Funk", 1, 5},
    {"Arp Sequence", 0, 13},
    {"Harpsichord", 1, 7},
    {"Flute Solo", 1, 14},
    {"Ambient Bells", 0, 15},
    {"Finale Stack", 0, 1},
}};

PCGFixture demonstrationSource() {
    PCGFixture fixture = PCGFixture::full();
    const std::array<std::string_view, 4> setlists = {"Sommerfest 2024", "Hochzeit Weber", "Jazzclub",
                                                      "Probe"};
    for (std::size_t setlist = 0; setlist < setlists.size(); ++setlist) {
        fixture.setSetlistName(static_cast<int>(setlist), setlists[setlist]);
    }
    for (std::size_t slot = 0; slot < kOpening.size(); ++slot) {
        FixtureSlotControl control;
        control.kind = kOpening[slot].kind;
        control.bankID = 0;
        control.index = static_cast<int>(slot);
        control.colorIndex = kOpening[slot].color;
        control.volume = 110;
        fixture.setSlotControl(0, static_cast<int>(slot), control.bytes());
        fixture.setSlotName(0, static_cast<int>(slot), kOpening[slot].name);
    }
    return fixture;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: TessaroAppScreenshot <output.png> [language code]\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);
    const bool withoutSource = argc > 3 && std::string_view(argv[3]) == "--without-source";
    if (argc > 2 && std::string_view(argv[2]) != "system") {
        QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"))
            .setValue(QStringLiteral("app.language.v1"), QString::fromLocal8Bit(argv[2]));
    }
    const std::filesystem::path source =
        demonstrationSource().write(home.path().toStdString(), "Live-Sets.PCG");

    int result = 1;
    QTimer poll;
    int step = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        tessaro::app::WorkspaceWindow* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<tessaro::app::WorkspaceWindow*>(widget)) {
                window = found;
            }
        }
        if (window == nullptr || window->tasks().loading()) {
            return;
        }
        if (step == 0 && window->project().project()) {
            step = 1;
            if (withoutSource) {
                step = 2;
                result = window->grab().save(output, "PNG") ? 0 : 1;
                window->close();
                return;
            }
            window->source().open(source, std::nullopt);
        } else if (step == 1 && window->source().sourceURL()) {
            step = 2;
            result = window->grab().save(output, "PNG") ? 0 : 1;
            window->close();
        }
    });
    poll.start(50);
    const int code = tessaro::app::start(argc, argv);
    return result != 0 ? result : code;
}
