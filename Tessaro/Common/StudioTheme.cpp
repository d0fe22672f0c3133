/*
 * Defines the application's dark look: colours, fonts, a style sheet, small widget builders and
 * icons tinted to match. apply installs style, palette, font and sheet on the application, and the
 * builders then derive from that application font and the same colour functions. symbol looks
 * icons up in the current theme, tints them and keeps the result for the rest of the process,
 * while useInstalledIconTheme can choose that theme when the session names no usable one.
 */
#include "Tessaro/Common/StudioTheme.h"

#include "Document/KronosSlotPalette.h"
#include "Tessaro/Common/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace tessaro::app::StudioTheme {

namespace {

// Tinting turns an icon into fixed pixmaps, so it is done once for each of these pixel sizes.
constexpr std::array kSymbolSizes = {16, 20, 24, 32, 48};

// Splits a 0xRRGGBB value into its channels: 0x3A414C gives 58, 65 and 76.
QColor fromRGB(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

// Writes alpha first, as #AARRGGBB, which Qt style sheets accept; the opaque line colour becomes
// #ff3a414c.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

QPixmap tinted(const QPixmap& source, const QColor& color) {
    QPixmap result(source.size());
    // Without the source's pixel ratio a high-resolution pixmap would be drawn at a fraction of
    // its size into the result.
    result.setDevicePixelRatio(source.devicePixelRatio());
    // A new pixmap has undefined contents, and the tint below relies on the alpha found here.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    // SourceIn keeps the alpha already painted and replaces the colour, so the shape and its soft
    // edges survive while the source's own colours vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

// The placeholders are filled by position: %1 text, %2 secondary text, %3 control, %4 its hover
// shade, %5 border, %6 accent and %7 background. The checked fills spell out the accent as
// rgba(10, 132, 255, 69), about 27 percent opaque, so a change to accent must be repeated there.
QString styleSheet() {
    const QString text = css(primaryText());
    const QString secondary = css(secondaryText());
    const QString control = css(raised());
    const QString controlHover = css(raised().lighter(125));
    const QString border = css(line());
    const QString accentColor = css(accent());
    // Section rows keep 6 px aside: the current section's semibold title, the longest being the settings
    // section's, must fit the 165 px sidebar in the wider sans-serif fonts of Linux desktops.
    return QStringLiteral(R"(
QToolTip { color: %1; background: %3; border: 1px solid %5; padding: 4px; }
QPushButton { color: %1; background: %3; border: 1px solid %5; border-radius: 6px; padding: 5px 12px; }
QPushButton:hover { background: %4; }
QPushButton:pressed { background: %5; }
QPushButton:disabled { color: %2; background: transparent; }
QPushButton:default { border-color: %6; }
QPushButton:checked { background: rgba(10, 132, 255, 69); }
QToolButton { color: %1; background: transparent; border: none; border-radius: 5px; padding: 3px; }
QToolButton:hover { background: %3; }
QToolButton:disabled { color: %2; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %5; border-radius: 3px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %5; border-radius: 3px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPushButton#sectionRow { text-align: left; border: none; border-radius: 9px; padding: 13px 6px;
                         background: transparent; color: %1; }
QPushButton#sectionRow[density="compact"] { padding: 5px 6px; }
QPushButton#sectionRow[density="tight"] { padding: 1px 6px; }
QPushButton#sectionRow:hover { background: %3; }
QPushButton#sectionRow:checked { background: rgba(10, 132, 255, 69); }
QPushButton#sectionRow:disabled { color: %2; background: transparent; }
QPushButton#cancelButton { padding: 3px 12px; }
QPushButton#browserSourceRow { text-align: left; border: none; border-radius: 5px; padding: 4px 8px;
                               background: transparent; }
QPushButton#browserSourceRow:hover { background: %3; }
QMessageBox QLabel#qt_msgbox_label { font-weight: 600; font-size: 15px; }
QComboBox { color: %1; background: %3; border: 1px solid %5; border-radius: 6px; padding: 4px 6px; }
QComboBox:hover { background: %4; }
QComboBox::drop-down { border: none; width: 18px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/Tessaro/Chevron.svg); width: 12px; height: 12px; }
QComboBox:disabled { color: %2; }
QComboBox QAbstractItemView { color: %1; background: %3; border: 1px solid %5;
                              selection-background-color: %6; selection-color: white; }
QLineEdit { color: %1; background: %7; border: 1px solid %5; border-radius: 6px; padding: 4px 8px; }
QLineEdit:focus { border-color: %6; }
QMenu { color: %1; background: %3; border: 1px solid %5; padding: 4px; }
QMenu::item { padding: 6px 18px 6px 28px; border-radius: 4px; }
QMenu::item:selected { background: %6; color: white; }
QMenu::item:disabled { color: %2; }
QMenu::separator { height: 1px; background: %5; margin: 4px 6px; }
QListWidget { color: %1; background: %7; border: 1px solid %5; border-radius: 6px; outline: none; }
QListWidget::item { padding: 0 8px; border-radius: 4px; }
QListWidget::item:hover { background: %3; }
QListWidget::item:selected { background: %6; color: white; }
)")
        .arg(text, secondary, control, controlHover, border, accentColor, css(background()));
}

// Fusion without its own focus box in controls: the ring of FocusRing marks the control with the keyboard.
// A list or table keeps the box on its current row, which shows where its arrow keys work.
class StudioStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The cast also yields null when no widget is passed, so the box is left out in that case
        // too.
        if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView*>(widget) == nullptr) {
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

// Lightness rises from background through surface to raised, which is what sets cards off from the
// window and controls off from cards.
QColor background() {
    return QColor(0x14, 0x17, 0x1C);
}
QColor surface() {
    return QColor(0x20, 0x25, 0x2D);
}
QColor raised() {
    return QColor(0x29, 0x2F, 0x39);
}
QColor line() {
    return QColor(0x3A, 0x41, 0x4C);
}
QColor accent() {
    return QColor(0x0A, 0x84, 0xFF);
}
QColor warning() {
    return QColor(0xFF, 0x9F, 0x0A);
}
QColor positive() {
    return QColor(0x30, 0xD1, 0x58);
}
QColor primaryText() {
    return QColor(0xEC, 0xEE, 0xF1);
}
QColor secondaryText() {
    return QColor(0x9A, 0xA3, 0xAF);
}

// A widget's own sheet takes precedence over the application's, so an enabled button keeps the
// accent fill even under the pointer. The :enabled condition leaves the disabled look to the
// shared sheet.
void useProminentStyle(QPushButton* button) {
    button->setStyleSheet(
        QStringLiteral("QPushButton:enabled { background: %1; color: white; border-color: %1; }").arg(accent().name()));
}

// Replaces the colour's alpha rather than multiplying it; values outside 0 to 1 are clamped, so
// 1.4 gives an opaque colour.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// The table is converted once, on the first call. Any index is accepted: -1 gives entry 0 and 20
// gives entry 15.
QColor paletteColor(int index) {
    static const std::array<QColor, 16> palette = [] {
        std::array<QColor, 16> colors;
        for (std::size_t entry = 0; entry < colors.size(); ++entry) {
            colors[entry] = fromRGB(KronosSlotPalette::rgb[entry]);
        }
        return colors;
    }();
    return palette[static_cast<std::size_t>(std::clamp(index, 0, 15))];
}

// Changes only the text role, in a copy of the widget's palette, so its other colours stay.
// Setting it without a colour group covers the disabled state as well.
void useSecondaryText(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, secondaryText());
    widget->setPalette(palette);
}

QFrame* dividerLine(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    // With no frame shape the line is nothing but its background, which is painted only because of
    // this flag.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // The qualified name is needed because the local variable line hides the colour function.
    palette.setColor(QPalette::Window, StudioTheme::line());
    line->setPalette(palette);
    // Only the thickness is fixed; the layout stretches the line along its other direction.
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

QLabel* headlineLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font(15, QFont::DemiBold));
    return label;
}

QLabel* secondaryLabel(QWidget* parent, int pixelSize) {
    auto* label = new QLabel(parent);
    label->setFont(font(pixelSize));
    // Wrapping lets a long translation grow downwards instead of widening the page.
    label->setWordWrap(true);
    useSecondaryText(label);
    return label;
}

// Prepares the area as a frameless scrolling page and returns the layout to fill. The area owns
// the content widget, which owns the layout, so the caller must not delete either.
QVBoxLayout* pageColumn(QScrollArea& area, int padding, int spacing) {
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the content's width and rewrap its texts.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(&area);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    // The layout has to be in place before this call, because a content widget given its layout
    // later would not become visible.
    area.setWidget(content);
    return column;
}

// Starts from the application font, so the family is kept and only size and weight differ.
QFont font(int pixelSize, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

void apply(QApplication& application) {
    // If Fusion cannot be created, the current style stays and the rest of the look is still
    // applied. The proxy takes ownership of Fusion, and the application takes ownership of the
    // proxy.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(new StudioStyle(fusion));
    }
    QPalette palette;
    palette.setColor(QPalette::Window, background());
    palette.setColor(QPalette::WindowText, primaryText());
    palette.setColor(QPalette::Base, surface());
    palette.setColor(QPalette::AlternateBase, raised());
    palette.setColor(QPalette::Text, primaryText());
    palette.setColor(QPalette::Button, raised());
    palette.setColor(QPalette::ButtonText, primaryText());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, raised());
    palette.setColor(QPalette::ToolTipText, primaryText());
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::Mid, line());
    palette.setColor(QPalette::Dark, background());
    palette.setColor(QPalette::Light, line());
    // This must follow the assignments above: setting a role without a group writes all groups,
    // which would overwrite these dimmed disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, secondaryText());
    }
    application.setPalette(palette);
    QFont base = QApplication::font();
    base.setPixelSize(13);
    application.setFont(base);
    application.setStyleSheet(styleSheet());
    // A repeated call adds no second ring when one is already a direct child of the application.
    if (application.findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        new FocusRing(application);
    }
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        icon.addFile(QStringLiteral(":/Tessaro/AppIcon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// A platform without a desktop of its own (offscreen, minimal) names no icon theme and searches no
// system folder, and an X session without a desktop names only "hicolor", which holds application icons
// and no symbols; such a session still finds the themes the system has installed, as a desktop would.
void useInstalledIconTheme() {
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QStringLiteral("hicolor")) {
        return;
    }
    QStringList searchPaths = QIcon::themeSearchPaths();
    QString dataFolders = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataFolders.isEmpty()) {
        // The XDG base directory specification names these two folders as the default for an unset
        // or empty variable.
        dataFolders = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& folder : dataFolders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString icons = QDir(folder).filePath(QStringLiteral("icons"));
        // Only existing folders are added, each once, and they go behind the paths Qt already
        // searches.
        if (QFileInfo(icons).isDir() && !searchPaths.contains(icons)) {
            searchPaths.append(icons);
        }
    }
    // The paths are set before a theme is named so that it can be found in them. They stay set
    // even if no theme is found below, and the theme name is then left as it was.
    QIcon::setThemeSearchPaths(searchPaths);
    // The theme order outranks the folder order: every folder is tried for Adwaita before any is
    // tried for breeze. A folder counts as a theme when it holds an index.theme file.
    for (const QString& theme :
         {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("hicolor")}) {
        for (const QString& folder : searchPaths) {
            if (QFileInfo::exists(QDir(folder).filePath(theme + QStringLiteral("/index.theme")))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

namespace {

QIcon drawnSymbol(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback) {
    // Symbolic variants first: they are drawn in one colour and tint cleanly. A full-colour icon (a
    // theme's legacy set, Qt's own pictures) would tint into a filled blob, so it is taken only when it is
    // a plain glyph, and otherwise the button shows no symbol at all.
    QIcon source;
    // The order of the names is their preference; the first one with a symbolic variant ends the
    // search.
    for (const char* name : themeNames) {
        const QString candidate = QString::fromLatin1(name) + QStringLiteral("-symbolic");
        if (QIcon::hasThemeIcon(candidate)) {
            source = QIcon::fromTheme(candidate);
            break;
        }
    }
    // Runs only while nothing was found, so a plain name earlier in the list never beats a
    // symbolic variant of a later one.
    for (auto name = themeNames.begin(); source.isNull() && name != themeNames.end(); ++name) {
        const QString candidate = QString::fromLatin1(*name);
        if (QIcon::hasThemeIcon(candidate) && isGlyph(QIcon::fromTheme(candidate))) {
            source = QIcon::fromTheme(candidate);
        }
    }
    if (source.isNull() && isGlyph(QApplication::style()->standardIcon(fallback))) {
        source = QApplication::style()->standardIcon(fallback);
    }
    QIcon result;
    for (const int size : kSymbolSizes) {
        const QPixmap pixmap = source.pixmap(size, size);
        // With no source every size is null, and the result is an empty icon.
        if (pixmap.isNull()) {
            continue;
        }
        result.addPixmap(tinted(pixmap, primaryText()), QIcon::Normal);
        // The disabled state gets its own dimmer pixmap, so it does not depend on how the style
        // would grey the normal one.
        result.addPixmap(tinted(pixmap, withOpacity(secondaryText(), 0.6)), QIcon::Disabled);
    }
    return result;
}

} // namespace

QIcon symbol(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback) {
    // Drawn once per theme: a sheet shows dozens of symbols, and finding and tinting each again (Qt's
    // standard pictures are read from their files every time) held up every sheet's opening.
    // Kept to the process's end and never destroyed: icons outliving the application object are not
    // to be torn down after it.
    static auto& drawn = *new std::map<QString, QIcon>();
    // The theme name is part of the key, so a new theme leads to new drawings while the old ones
    // remain stored. Theme Adwaita, fallback 5 and the name edit-undo give "Adwaita/5/edit-undo".
    // The application's style is not part of it, so apply belongs before the first symbol is
    // drawn.
    QStringList key{QIcon::themeName(), QString::number(static_cast<int>(fallback))};
    for (const char* name : themeNames) {
        key.push_back(QString::fromLatin1(name));
    }
    const QString joined = key.join(QLatin1Char('/'));
    if (const auto found = drawn.find(joined); found != drawn.end()) {
        return found->second;
    }
    // An empty icon is stored too, so a symbol that was not found is not searched for again under
    // the same theme.
    return drawn.emplace(joined, drawnSymbol(themeNames, fallback)).first->second;
}

// Tells whether an icon is a single-coloured shape that can be tinted, by drawing it small and
// comparing its mostly opaque pixels. drawnSymbol relies on it for icons without a symbolic
// variant.
bool isGlyph(const QIcon& icon) {
    // Colours of a glyph's opaque pixels differ by anti-aliasing only; a picture has hues and shading.
    constexpr int kMostChroma = 48;
    constexpr int kMostLightnessSpread = 64;
    // ARGB32 stores colours not multiplied by alpha, so a half-transparent edge pixel still reads
    // as its true colour.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return false;
    }
    // The limits start crossed over, so an image without an opaque pixel leaves 255 above 0 and
    // fails the final test.
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Pixels less than about half opaque are mostly soft edges and say little about the
            // icon's colour.
            if (qAlpha(pixel) < 128) {
                continue;
            }
            const int red = qRed(pixel);
            const int green = qGreen(pixel);
            const int blue = qBlue(pixel);
            // The gap between the strongest and weakest channel measures hue: the accent's 10,
            // 132, 255 gives 245 and is rejected, while the primary text's 236, 238, 241 gives 5
            // and passes. One such pixel settles the answer.
            if (std::max({red, green, blue}) - std::min({red, green, blue}) > kMostChroma) {
                return false;
            }
            const int lightness = qGray(pixel);
            darkest = std::min(darkest, lightness);
            lightest = std::max(lightest, lightness);
        }
    }
    // A uniformly dark or light shape passes, whereas black next to white spreads over 255 and
    // fails.
    return darkest <= lightest && lightest - darkest <= kMostLightnessSpread;
}

// Unlike symbol, this neither tints nor depends on the icon theme; the drawing from the program's
// resources keeps its own colours.
QIcon ownSymbol(const char* name) {
    return QIcon(QStringLiteral(":/Tessaro/%1.svg").arg(QString::fromLatin1(name)));
}

} // namespace tessaro::app::StudioTheme
