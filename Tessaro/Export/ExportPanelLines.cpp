/*
 * Builds the small widgets the export panels are made of: text lines, folds that open and close a
 * body, and scrolling lists. Each builder takes a layout and a parent, gives the new widgets Qt
 * parents that own them, and hands back the label, button or column the caller goes on with. A
 * list is made in two steps: addExportList returns an empty column, the caller adds rows, and
 * fitExportList then sets its height. exportLineTexts reads the shown text back out of such
 * widgets.
 */
#include "Tessaro/Export/ExportPanelLines.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kExportNotePixels = 11;
constexpr int kExportCaptionPixels = 10;
const QColor kExportWarningColor(0xFF, 0x9F, 0x0A); // orange

} // namespace

// Text that is not verbatim goes through localized() here, so callers pass the untranslated
// German. Verbatim text is shown as given and can be selected with the mouse.
QLabel* addExportLine(QVBoxLayout& layout, QWidget& parent, const ExportPanelLine& line) {
    auto* label = new QLabel(line.verbatim ? line.text : localized(line.text), &parent);
    label->setWordWrap(true);
    label->setFont(
        StudioTheme::font(line.look == ExportLineLook::caption ? kExportCaptionPixels : kExportNotePixels));
    if (line.verbatim) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    if (line.look == ExportLineLook::secondary) {
        StudioTheme::useSecondaryText(label);
    } else if (line.look == ExportLineLook::warning) {
        showAsProblem(*label);
    }
    layout.addWidget(label);
    return label;
}

QLabel* exportTextLabel(QWidget* parent, int pixels, QFont::Weight weight, bool secondary) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::font(pixels, weight));
    label->setWordWrap(true);
    if (secondary) {
        StudioTheme::useSecondaryText(label);
    }
    return label;
}

// `body` is an output: it is overwritten with the new content widget, which the scroll area owns.
// The stretch of 1 lets the area take the spare height of `layout`.
QVBoxLayout* addExportScrollBody(QVBoxLayout& layout, QWidget& parent, int spacing, QWidget*& body) {
    auto* scroll = new QScrollArea(&parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(spacing);
    scroll->setWidget(body);
    layout.addWidget(scroll, 1);
    return column;
}

// `body` must not be null. It is hidden here whatever its state was, to match the unchecked
// button, and is placed directly below it.
QToolButton* addExportFold(QVBoxLayout& layout, QWidget& parent, const QString& title, QWidget* body) {
    auto* fold = new QToolButton(&parent);
    fold->setText(title);
    fold->setCheckable(true);
    fold->setChecked(false);
    fold->setAutoRaise(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::RightArrow);
    fold->setFont(StudioTheme::font(kExportNotePixels, QFont::DemiBold));
    body->setVisible(false);
    // `body` is the context object, so the connection ends when either widget is destroyed and the
    // lambda never touches a dead one.
    QObject::connect(fold, &QToolButton::toggled, body, [fold, body](bool open) {
        fold->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    layout.addWidget(fold);
    layout.addWidget(body);
    return fold;
}

QVBoxLayout* addExportList(QVBoxLayout& layout, QWidget& parent, int maximumHeight) {
    auto* scroll = new QScrollArea(&parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(maximumHeight);
    // As tall as its rows, never taller: the space left over belongs to the page.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(list);
    layout.addWidget(scroll);
    return column;
}

// `list` must be a column from addExportList. QScrollArea puts its widget inside a viewport, so
// the area is two parents above the content. With a limit of 160, rows needing 90 pixels give a
// maximum of 90, and rows needing 400 give 160.
void fitExportList(QVBoxLayout& list, int maximumHeight) {
    QWidget* content = list.parentWidget();
    if (auto* scroll = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget())) {
        scroll->setMaximumHeight(std::min(maximumHeight, content->sizeHint().height()));
    }
}

// Widgets that are neither labels nor tool buttons are skipped, so the result can be shorter than
// `shown`.
std::vector<QString> exportLineTexts(const std::vector<QWidget*>& shown) {
    std::vector<QString> texts;
    for (QWidget* widget : shown) {
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            texts.push_back(label->text());
        } else if (const auto* fold = qobject_cast<QToolButton*>(widget)) {
            texts.push_back(fold->text());
        }
    }
    return texts;
}

// Changes only the text role in a copy of the label's palette, leaving its other colours as they
// were.
void showAsProblem(QLabel& label) {
    QPalette colors = label.palette();
    colors.setColor(QPalette::WindowText, kExportWarningColor);
    label.setPalette(colors);
}

} // namespace tessaro::app
