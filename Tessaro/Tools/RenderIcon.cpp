// Renders the application icon from its SVG into square PNG files, one per size, at build time:
//   TessaroIconRenderer <svg> <output folder> <size>…
// writes "<output folder>/AppIcon-<size>.png" for every size.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Works through the sizes in order and stops at the first failure, leaving the files already
// written: "icon.svg out 16 x" writes AppIcon-16.png and then returns 2. The result is 2 for wrong
// arguments and 1 when reading or writing fails.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own name counts, so four entries mean an SVG, a folder and one size.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: TessaroIconRenderer <svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (qsizetype index = 3; index < arguments.size(); ++index) {
        bool number = false;
        const int size = arguments.at(index).toInt(&number);
        if (!number || size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(arguments.at(index)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Without a target rectangle the drawing fills the whole square.
        renderer.render(&painter);
        painter.end();
        const QString file = arguments.at(2) + QStringLiteral("/AppIcon-%1.png").arg(size);
        // Saving does not create the output folder, so a missing one ends here.
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
