#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyle>
#include <array>
#include <initializer_list>

class QApplication;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tessaro::app {

// The window's one dark studio look: its named colours, the 16 slot colours, fonts and symbols.
namespace StudioTheme {

QColor background(); // #14171C, the backdrop of the whole window
QColor surface();    // #20252D, panels; the bars use it at reduced opacity
QColor raised();     // #292F39, empty slot tiles (at 35 %) and controls
QColor line();       // #3A414C, outlines
QColor accent();     // the blue of selections and prominent controls
QColor primaryText();
QColor secondaryText();
QColor warning();  // #FF9F0A, texts that ask for attention
QColor positive(); // #30D158, badges of what is free or done
// `color` at `opacity` (0–1).
QColor withOpacity(QColor color, double opacity);
// The slot colour `index`, clamped to 0–15 (from the project's slot palette).
QColor paletteColor(int index);

// The application font at `pixelSize`, with `weight`.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// Shows `widget`'s text in the secondary (dimmed) colour.
void useSecondaryText(QWidget* widget);
// Draws `button` as the prominent action of its view: filled with the accent colour while enabled.
void useProminentStyle(QPushButton* button);
// A one-pixel line in the outline colour, across (Qt::Horizontal) or down (Qt::Vertical) its place.
QFrame* dividerLine(Qt::Orientation orientation, QWidget* parent);
// A panel's headline: 15 pixels, semi-bold.
QLabel* headlineLabel(QWidget* parent);
// A dimmed label of `pixelSize`, wrapping its words.
QLabel* secondaryLabel(QWidget* parent, int pixelSize);
// Makes `area` a page that scrolls vertically as a whole, without frame, and returns the column of its
// content, `padding` pixels from every edge and `spacing` pixels between its rows.
QVBoxLayout* pageColumn(QScrollArea& area, int padding, int spacing);

// Fusion style, dark palette, the style sheet of the window's controls and the ring that marks the
// control with the keyboard (FocusRing).
void apply(QApplication& application);

// The application icon in every rendered size.
QIcon applicationIcon();

// Makes the symbols of an installed icon theme (Adwaita, else Breeze) available where the platform names
// no theme or one without symbols. Called once at start, before any symbol is made.
void useInstalledIconTheme();

// A symbol from the desktop's icon theme: the first of `themeNames` (freedesktop names) the theme has in
// its "-symbolic" form, else the first it has as a plain glyph, else Qt's standard icon `fallback` when
// that is a glyph; drawn in the text colour so that it reads on the dark backdrop. An empty icon when none
// of them is a glyph: a tinted picture would show as a blob.
QIcon symbol(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback);
// True when `icon` is drawn in one colour (a symbol that tints cleanly), false for a picture in colours
// or shades and for an icon without pixels.
bool isGlyph(const QIcon& icon);
// One of the application's own symbols ("Chevron", "Trash", "Checklist", "Sliders", "Link", "Variant"),
// drawn for the dark backdrop, for what many icon themes lack.
QIcon ownSymbol(const char* name);

} // namespace StudioTheme

} // namespace tessaro::app
