#include "Tessaro/Views/StudioTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <functional>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

QIcon painted(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return QIcon(pixmap);
}

// A symbol is drawn in one colour and tints cleanly; a picture in colours or shades would tint into a blob
// (a grey dot where an icon belongs), so it is no symbol, and a button then shows none.
TEST(StudioThemeSymbols, OnlyAOneColouredGlyphIsASymbolAndAPictureShowsAsNone) {
    const QIcon arrow = painted([](QPainter& painter) {
        QPainterPath path;
        path.moveTo(4, 16);
        path.lineTo(20, 4);
        path.lineTo(20, 28);
        painter.fillPath(path, QColor(46, 52, 54));
    });
    const QIcon button = painted([](QPainter& painter) {
        painter.setBrush(QColor(40, 110, 220));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(2, 2, 28, 28);
        painter.fillRect(14, 8, 4, 16, Qt::white);
    });
    EXPECT_TRUE(StudioTheme::isGlyph(arrow));
    EXPECT_FALSE(StudioTheme::isGlyph(button));
    EXPECT_FALSE(StudioTheme::isGlyph(QIcon()));

    // Without a theme symbol of that name: Qt's own icon where it is a glyph, else no symbol at all.
    for (const QStyle::StandardPixmap fallback : {QStyle::SP_MediaPlay, QStyle::SP_MessageBoxInformation,
                                                  QStyle::SP_ArrowBack, QStyle::SP_DriveHDIcon}) {
        const bool glyph = StudioTheme::isGlyph(QApplication::style()->standardIcon(fallback));
        EXPECT_EQ(StudioTheme::symbol({"tessaro-test-missing"}, fallback).isNull(), !glyph) << fallback;
    }
    // Qt's information icon is a coloured disc: it would show as a grey dot.
    EXPECT_FALSE(StudioTheme::isGlyph(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)));
}

} // namespace
} // namespace tessaro::app
