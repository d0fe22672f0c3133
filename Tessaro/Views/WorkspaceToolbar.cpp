#include "Tessaro/Views/WorkspaceToolbar.h"

#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WorkspaceBrand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace tessaro::app {

WorkspaceToolbar::WorkspaceToolbar(QWidget* parent) : QWidget(parent), brand_(new WorkspaceBrand(this)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(brand_, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void WorkspaceToolbar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), StudioTheme::withOpacity(StudioTheme::surface(), 0.7));
}

void WorkspaceToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    brand_->setCompact(event->size().width() < kCompactBelowWidth);
}

} // namespace tessaro::app
