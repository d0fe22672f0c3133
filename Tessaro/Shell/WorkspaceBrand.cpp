/*
 * Shows the icon and the name side by side; the compact flag decides the icon's side and the font
 * size, and refresh applies both.
 */
#include "Tessaro/Shell/WorkspaceBrand.h"

#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace tessaro::app {

namespace {

// Read once per process; redrawing only rescales it.
const QPixmap& brandImage() {
    static const QPixmap image(QStringLiteral(":/Tessaro/AppIcon.png"));
    return image;
}

} // namespace

WorkspaceBrand::WorkspaceBrand(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), name_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(name_, 0, Qt::AlignVCenter);
    name_->setText(QStringLiteral("Tessaro"));
    name_->setAccessibleName(QStringLiteral("Tessaro"));
    icon_->setAccessibleName(QString()); // decoration: a screen reader skips it
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Called directly, since setCompact(false) would return early on the initial state.
    refresh();
}

void WorkspaceBrand::setCompact(bool compact) {
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    refresh();
}

void WorkspaceBrand::refresh() {
    const int side = compact_ ? kCompactIcon : kRegularIcon;
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels and then marked with the ratio, so it stays sharp on dense screens:
    // 42 at a ratio of 2 gives 84 pixels shown at a size of 42.
    QPixmap scaled =
        brandImage().scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    icon_->setPixmap(scaled);
    icon_->setFixedSize(side, side);
    name_->setFont(StudioTheme::font(compact_ ? 14 : 17, QFont::Bold));
}

} // namespace tessaro::app
