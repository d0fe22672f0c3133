/*
 * Lays out an icon, a title and a wrapping message in one frame and paints its rounded red
 * background itself. The untranslated message is kept, and retranslate passes it through
 * setMessage again, so a change of language renews title, message and accessible name together.
 * The constructor ends with retranslate, which fills the texts for the first time.
 */
#include "Tessaro/Export/ExportFailureBanner.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QColor kFailureRed(255, 69, 58);
constexpr double kBannerCornerRadius = 10.0;

} // namespace

ExportFailureBanner::ExportFailureBanner(QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), title_(new QLabel(this)), text_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(8);
    icon_->setPixmap(StudioTheme::symbol({"dialog-warning"}, QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    heading->addWidget(icon_);
    title_->setFont(StudioTheme::font(17, QFont::Bold));
    heading->addWidget(title_, 1);
    column->addLayout(heading);
    text_->setFont(StudioTheme::font(18, QFont::DemiBold));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text_);
    const QString red = QStringLiteral("color: %1;").arg(kFailureRed.name());
    title_->setStyleSheet(red);
    text_->setStyleSheet(red);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    retranslate();
}

// An empty message hides only the text label; the banner's own visibility is not touched here.
void ExportFailureBanner::setMessage(const QString& message) {
    message_ = message;
    text_->setText(localized(message_));
    text_->setVisible(!message_.isEmpty());
    // Title and message are read as one.
    setAccessibleName(title_->text() + QLatin1Char('\n') + text_->text());
}

void ExportFailureBanner::retranslate() {
    title_->setText(localized(std::string_view("Set wurde nicht gespeichert")));
    // Must come after the title is set, because setMessage builds the accessible name from the
    // title's current text.
    setMessage(message_);
}

void ExportFailureBanner::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a pixel puts the 1-pixel outline on pixel centres: at a width of 100 it
    // runs from 0.5 to 99.5 and is not cut off at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBannerCornerRadius, kBannerCornerRadius);
    painter.fillPath(shape, StudioTheme::withOpacity(kFailureRed, 0.09));
    painter.setPen(QPen(StudioTheme::withOpacity(kFailureRed, 0.45), 1));
    painter.drawPath(shape);
}

} // namespace tessaro::app
