/*
 * Lays out the brand on the left and the action buttons on the right, with the saved mark in a
 * second line below them. The toolbar decides nothing about the work: the buttons start disabled
 * or hidden, and the window enables, shows and connects them through the accessors. What it keeps
 * itself is the last mark shown, so that a language change can write it again, and the brand's
 * compact state, which follows the width.
 */
#include "Tessaro/Shell/WorkspaceToolbar.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Shell/WorkspaceBrand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QColor kUnsavedYellow(0xFF, 0xD6, 0x0A);
const QColor kSavedGreen(0x30, 0xD1, 0x58);
constexpr int kMarkPointSize = 10;

} // namespace

WorkspaceToolbar::WorkspaceToolbar(QWidget* parent)
    : QWidget(parent), brand_(new WorkspaceBrand(this)), undo_(new QPushButton(this)),
      redo_(new QPushButton(this)), export_(new QPushButton(this)), savedMarkLabel_(new QLabel(this)),
      return_(new QPushButton(this)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(brand_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and so holds the brand and the buttons at opposite ends.
    row->addStretch(1);
    undo_->setObjectName(QStringLiteral("undoButton"));
    redo_->setObjectName(QStringLiteral("redoButton"));
    undo_->setIcon(StudioTheme::symbol({"edit-undo"}, QStyle::SP_ArrowBack));
    redo_->setIcon(StudioTheme::symbol({"edit-redo"}, QStyle::SP_ArrowForward));
    // The three buttons share one line; the mark sits under the export button's trailing edge, so the
    // buttons keep their place whether the mark shows or not.
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    // The way back to an export task stands first, shown only while one waits.
    return_->setObjectName(QStringLiteral("returnToTaskButton"));
    return_->setFocusPolicy(Qt::TabFocus);
    // An explicit hide on a child lasts when the toolbar itself is shown, so the button waits for
    // the window to make it visible.
    return_->hide();
    buttons->addWidget(return_);
    for (QPushButton* button : {undo_, redo_}) {
        button->setFocusPolicy(Qt::TabFocus);
        // Disabled until the window's first refresh tells whether there is a step to undo or redo.
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setIcon(StudioTheme::symbol({"document-send", "document-export"}, QStyle::SP_DialogSaveButton));
    export_->setDefault(true);
    export_->setFocusPolicy(Qt::TabFocus);
    export_->setEnabled(false);
    savedMarkLabel_->setObjectName(QStringLiteral("savedMark"));
    QFont markFont = savedMarkLabel_->font();
    markFont.setPointSize(kMarkPointSize);
    savedMarkLabel_->setFont(markFont);
    buttons->addWidget(export_);
    auto* actions = new QVBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    actions->addLayout(buttons);
    // Right alignment keeps the label at its own width under the last button instead of stretching
    // it across the row.
    actions->addWidget(savedMarkLabel_, 0, Qt::AlignRight);
    row->addLayout(actions);
    retranslate();
}

void WorkspaceToolbar::retranslate() {
    return_->setText(localized(std::string_view("Zurück zur Aufgabe")));
    undo_->setText(localized(std::string_view("Rückgängig")));
    undo_->setToolTip(localized(std::string_view("Letzte Projektänderung rückgängig \u00B7 Strg+Z")));
    redo_->setText(localized(std::string_view("Wiederholen")));
    redo_->setToolTip(localized(std::string_view("Projektänderung wiederholen \u00B7 Umschalt+Strg+Z")));
    export_->setText(localized(std::string_view("Exportieren")));
    // The mark's text is built from a translated word, so the stored mark is shown once more to
    // rebuild it.
    showSavedMark(savedMark_);
}

void WorkspaceToolbar::showSavedMark(SavedMark mark) {
    // Stored before the switch, which returns from each case, so savedMark() and retranslate()
    // know the mark even when the label is empty.
    savedMark_ = mark;
    switch (mark) {
    case SavedMark::none:
        // The colour of an earlier mark stays on the emptied label; the other two cases set their
        // own colour along with their text.
        savedMarkLabel_->clear();
        return;
    case SavedMark::saved:
        savedMarkLabel_->setText(QStringLiteral("\u2714 ") + localized(std::string_view("Gespeichert")));
        savedMarkLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kSavedGreen.name()));
        return;
    case SavedMark::unsaved:
        savedMarkLabel_->setText(QStringLiteral("\u25CF ") + localized(std::string_view("Ungespeichert")));
        savedMarkLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kUnsavedYellow.name()));
        return;
    }
}

void WorkspaceToolbar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), StudioTheme::withOpacity(StudioTheme::surface(), 0.7));
}

void WorkspaceToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Takes the width from the event: 1119 pixels makes the brand compact, 1120 shows it in full.
    brand_->setCompact(event->size().width() < kCompactBelowWidth);
}

} // namespace tessaro::app
