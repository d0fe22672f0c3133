/*
 * Puts a button in the source panel and builds its popover afresh at each opening, so the list and
 * its texts are current when shown. popover_ doubles as the open/closed state: it is set in
 * buildPopover and cleared with the other popover pointers when the popover reports that it
 * closed. Rows only emit signals; SourceMenu turns them into calls on the source session, which
 * supplies the list. Running work closes the popover and disables the button.
 */
#include "Tessaro/Session/SourceMenu.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>

namespace tessaro::app {

namespace {

// Used for the layout and again in the height sum of refreshRows; both must use the same value or
// the list would be cut off or show a gap.
constexpr int kRowSpacing = 4;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(StudioTheme::font(12));
    label->setWordWrap(true);
    StudioTheme::useSecondaryText(label);
    return label;
}

} // namespace

// The full title stays in title_ and as the accessible name, because the visible text may be
// shortened. The Ignored horizontal policy keeps the text from influencing the row's width, so
// setting a new text during a resize cannot widen the row again.
BrowserSourceRow::BrowserSourceRow(QString title, QString path, QWidget* parent)
    : QPushButton(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("browserSourceRow"));
    setFlat(true);
    setFixedHeight(kHeight);
    setToolTip(path);
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &BrowserSourceRow::openSource);
    elide();
}

void BrowserSourceRow::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

// Always shortens from title_, not from the current text, so a row that grows gets its cut letters
// back. At a width of 300 the text may take 274 pixels; below a width of 66 the floor of 40
// applies.
void BrowserSourceRow::elide() {
    constexpr int kTextPadding = 26; // the style's padding on both sides
    setText(fontMetrics().elidedText(title_, Qt::ElideMiddle, std::max(40, width() - kTextPadding)));
}

// exec blocks until the menu closes and returns null when it is dismissed, so nothing is emitted
// then.
void BrowserSourceRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* remove = menu.addAction(localized(std::string_view("Aus Quellenliste entfernen")));
    if (menu.exec(event->globalPos()) == remove) {
        Q_EMIT removeSource();
    }
}

// source and tasks are held by reference and must outlive the menu.
SourceMenu::SourceMenu(SourceSession& source, TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), source_(source), tasks_(tasks), button_(new PanelMenuButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    button_->setSymbol(StudioTheme::symbol({"folder-open", "folder"}, QStyle::SP_DirOpenIcon));
    button_->togglesPopover([this] { return popover_ != nullptr; }, [this] { showPopover(); },
                            [this] { closePopover(); });
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this](bool loading) {
        button_->setEnabled(!loading);
        if (loading) {
            closePopover();
        }
    });
    retranslate();
}

// Covers only the button. The popover's texts are read in buildPopover and change with its next
// opening.
void SourceMenu::retranslate() {
    button_->setTitle(localized(std::string_view("Quelle")));
    button_->setAccessibleName(localized(std::string_view("Quelle: öffnen und wechseln")));
    button_->setToolTip(localized(std::string_view(
        "Weitere Sets öffnen und zwischen allen Quellen wechseln. Bereits übernommene Klänge bleiben im "
        "Zielset erhalten.")));
}

// The search is recursive, so it reaches the rows inside the scroll area. The list is empty while
// the popover is closed.
QList<BrowserSourceRow*> SourceMenu::rows() const {
    if (popover_ == nullptr) {
        return {};
    }
    return popover_->findChildren<BrowserSourceRow*>();
}

QPushButton* SourceMenu::openButton() const {
    return popover_ == nullptr ? nullptr
                               : popover_->findChild<QPushButton*>(QStringLiteral("openSourceButton"));
}

// Does nothing while work runs or when the popover is already open; a second build would overwrite
// the pointers to the first.
void SourceMenu::showPopover() {
    if (tasks_.loading() || popover_ != nullptr) {
        return;
    }
    buildPopover();
    button_->setChecked(true);
    popover_->showBelow(button_);
}

// Leaves clearing popover_ and the button's checked state to the closed handler in buildPopover,
// so every way of closing ends in the same state.
void SourceMenu::closePopover() {
    if (popover_ != nullptr) {
        popover_->close();
    }
}

void SourceMenu::buildPopover() {
    popover_ = new StudioPopover(this, QStringLiteral("sourceMenuPopover"), kPopoverWidth);
    // All pointers into the popover are dropped together; later code tests them for null before
    // touching popover widgets.
    connect(popover_, &StudioPopover::closed, this, [this] {
        popover_ = nullptr;
        rowsColumn_ = nullptr;
        list_ = nullptr;
        emptyNote_ = nullptr;
        button_->setChecked(false);
    });
    button_->setCheckable(true);

    auto* heading = new QLabel(localized(std::string_view("Quelle")), popover_);
    heading->setFont(StudioTheme::font(15, QFont::DemiBold));
    popover_->column()->addWidget(heading);

    auto* open = new QPushButton(localized(std::string_view("Quelle öffnen …")), popover_);
    open->setObjectName(QStringLiteral("openSourceButton"));
    open->setIcon(StudioTheme::symbol({"folder-new", "document-open"}, QStyle::SP_DialogOpenButton));
    // The popover goes first, so it is no longer open when the receiver of the signal asks for a
    // file.
    connect(open, &QPushButton::clicked, this, [this] {
        closePopover();
        Q_EMIT openSourceRequested();
    });
    // The key that opens a source from anywhere in the window, beside the entry as a menu shows it.
    auto* openRow = new QHBoxLayout();
    openRow->addWidget(open);
    openRow->addStretch(1);
    auto* openKey = caption(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText), popover_);
    openKey->setObjectName(QStringLiteral("openSourceKey"));
    openRow->addWidget(openKey);
    popover_->column()->addLayout(openRow);
    popover_->column()->addWidget(StudioTheme::dividerLine(Qt::Horizontal, popover_));
    popover_->column()->addWidget(
        caption(localized(std::string_view("Quelle wechseln \u00B7 Verwendete Quellen")), popover_));
    emptyNote_ = caption(localized(std::string_view("Keine Quellen in der Auswahl")), popover_);
    popover_->column()->addWidget(emptyNote_);

    list_ = new QScrollArea(popover_);
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget(list_);
    rowsColumn_ = new QVBoxLayout(list);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(kRowSpacing);
    // QScrollArea expects the widget's layout to be in place before setWidget, and takes ownership
    // of the widget.
    list_->setWidget(list);
    popover_->column()->addWidget(list_);
    popover_->column()->addWidget(
        caption(localized(std::string_view(
                    "Rechtsklick: aus der Liste entfernen. Dateien und Zielset bleiben erhalten.")),
                popover_));
    // Comes last because it uses emptyNote_, list_ and rowsColumn_, all created above.
    refreshRows();
}

// Needs an open popover. It runs once on building and again after each removal, replacing all
// rows.
void SourceMenu::refreshRows() {
    // A layout does not own the widgets of its items, so both are deleted. The closing stretch has
    // no widget, and deleting null does nothing.
    while (QLayoutItem* item = rowsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<SourceVersion> sources = source_.availableBrowserSources();
    emptyNote_->setVisible(sources.empty());
    for (const SourceVersion& version : sources) {
        auto* row =
            new BrowserSourceRow(source_.browserSourceTitle(version),
                                 QString::fromStdString(version.pcgLocationHint.value_or(std::string())),
                                 rowsColumn_->parentWidget());
        // version is captured by value, since the vector it comes from ends with this method.
        connect(row, &BrowserSourceRow::openSource, this, [this, version] {
            closePopover();
            if (version.pcgLocationHint) {
                source_.open(*version.pcgLocationHint, version.id);
            }
        });
        // Queued: the row goes away with the list it is rebuilt from.
        connect(
            row, &BrowserSourceRow::removeSource, this,
            [this, version] {
                source_.removeBrowserSource(version);
                // The popover may have closed before the queued call arrives. The source is then
                // still removed, but there is no list to rebuild.
                if (rowsColumn_ != nullptr) {
                    refreshRows();
                }
            },
            Qt::QueuedConnection);
        rowsColumn_->addWidget(row);
    }
    rowsColumn_->addStretch(1);
    // As high as the rows, up to the list's limit; beyond it the list scrolls.
    const auto count = static_cast<int>(sources.size());
    // Three rows need 3 × 30 + 2 × 4 = 98 pixels and eight need 268; nine would need 302 and are
    // held at 280. With no rows the height is 0.
    list_->setFixedHeight(
        std::min(kListHeight, count * BrowserSourceRow::kHeight + std::max(0, count - 1) * kRowSpacing));
    popover_->adjustSize();
}

} // namespace tessaro::app
