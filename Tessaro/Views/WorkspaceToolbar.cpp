/*
 * Lays out the brand, a stretch that pushes the rest to the trailing end, and the undo and redo
 * buttons. Both buttons start disabled and are not enabled here; that falls to the code that wires
 * them. Each resize decides anew whether the brand is compact.
 */
#include "Tessaro/Views/WorkspaceToolbar.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WorkspaceBrand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace tessaro::app {

WorkspaceToolbar::WorkspaceToolbar(QWidget* parent)
    : QWidget(parent), brand_(new WorkspaceBrand(this)), undo_(new QPushButton(this)),
      redo_(new QPushButton(this)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(brand_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    undo_->setObjectName(QStringLiteral("undoButton"));
    redo_->setObjectName(QStringLiteral("redoButton"));
    undo_->setIcon(StudioTheme::symbol({"edit-undo"}, QStyle::SP_ArrowBack));
    redo_->setIcon(StudioTheme::symbol({"edit-redo"}, QStyle::SP_ArrowForward));
    for (QPushButton* button : {undo_, redo_}) {
        // Tab reaches the buttons but a click does not focus them, so the keyboard stays with the
        // widget that had it.
        button->setFocusPolicy(Qt::TabFocus);
        button->setEnabled(false);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    retranslate();
}

void WorkspaceToolbar::retranslate() {
    undo_->setText(localized(std::string_view("Rückgängig")));
    undo_->setToolTip(localized(std::string_view("Letzte Projektänderung rückgängig \u00B7 Strg+Z")));
    redo_->setText(localized(std::string_view("Wiederholen")));
    redo_->setToolTip(localized(std::string_view("Projektänderung wiederholen \u00B7 Umschalt+Strg+Z")));
}

void WorkspaceToolbar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), StudioTheme::withOpacity(StudioTheme::surface(), 0.7));
}

void WorkspaceToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit itself is still the full form: 1119 pixels gives the compact brand, 1120 does not.
    brand_->setCompact(event->size().width() < kCompactBelowWidth);
}

} // namespace tessaro::app
