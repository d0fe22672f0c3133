#include "Tessaro/Views/LibraryPaneActions.h"

#include "Tessaro/Views/LibraryPaneParts.h"
#include "Tessaro/Views/LibraryTableDrag.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SoundLibraryPane.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

// The width the widgets of `row` other than `left` ask for, with the spacing after each.
int widthWithout(const QHBoxLayout& row, const QWidget* left) {
    int width = 0;
    for (int index = 0; index < row.count(); ++index) {
        const QWidget* widget = row.itemAt(index)->widget();
        if (widget != nullptr && widget != left) {
            width += widget->sizeHint().width() + row.spacing();
        }
    }
    return width;
}

} // namespace

LibraryPaneActions::LibraryPaneActions(SoundLibraryPane& pane, LibrarySide side, LibraryController& library,
                                       LibraryEditing& editing, TaskRunner& tasks)
    : QObject(&pane), pane_(pane), side_(side), library_(library), editing_(editing), tasks_(tasks) {
    QTableView& table = pane_.table();
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&table, &QTableView::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = buildMenu(actedOn(position), &pane_.table());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pane_.table().viewport()->mapToGlobal(position));
    });
    auto* remove = new QShortcut(QKeySequence::Delete, &table, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, [this] { editing_.deleteCommand(side_); });
    auto* backspace =
        new QShortcut(QKeySequence(Qt::Key_Backspace), &table, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(backspace, &QShortcut::activated, this, [this] { editing_.deleteCommand(side_); });
    // Strg+C, X and V of the library act on the pane the table belongs to.
    const auto addKey = [this, &table](QKeySequence::StandardKey key, std::function<void()> action) {
        auto* shortcut = new QShortcut(key, &table, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] { action(); });
    };
    addKey(QKeySequence::Copy, [this] {
        library_.setLibraryFocusTarget(side_ == LibrarySide::target);
        editing_.copyLibrary(false);
    });
    addKey(QKeySequence::Cut, [this] {
        library_.setLibraryFocusTarget(side_ == LibrarySide::target);
        editing_.copyLibrary(true);
    });
    addKey(QKeySequence::Paste, [this] { editing_.pasteLibrary(); });
    table.viewport()->setAcceptDrops(side_ == LibrarySide::target);
    new LibraryTableDrag(
        table,
        {[this](const QPoint& position) {
             const SoundBrowserRow* row = rowAt(position);
             // Only a row of the project's target library moves; every other drag copies.
             const bool target = side_ == LibrarySide::target && library_.comparisonMode() == 0;
             return row != nullptr ? editing_.libraryDragText(*row, target) : QString();
         },
         [this] { return side_ == LibrarySide::target && library_.comparisonMode() == 0; },
         [this](const QString& text, const QPoint& position) {
             if (const SoundBrowserRow* row = rowAt(position)) {
                 const SoundBrowserRow dropped = *row;
                 editing_.acceptLibraryText(text, dropped);
             }
         }},
        this);

    bar_ = new QWidget(&pane_);
    bar_->setObjectName(side_ == LibrarySide::source ? QStringLiteral("sourceLibraryActions")
                                                     : QStringLiteral("targetLibraryActions"));
    rows_ = new QVBoxLayout(bar_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    barRow_ = new QHBoxLayout();
    barRow_->setSpacing(8);
    releaseRow_ = new QHBoxLayout();
    releaseRow_->setSpacing(8);
    rows_->addLayout(barRow_);
    rows_->addLayout(releaseRow_);
    pane_.addBelowTable(bar_);
    bar_->installEventFilter(this);

    connect(&library_, &LibraryController::paneChanged, this, [this](LibrarySide changed) {
        if (changed == side_) {
            refreshBar();
        }
    });
    connect(&library_, &LibraryController::comparisonChanged, this, &LibraryPaneActions::refreshBar);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &LibraryPaneActions::refreshBar);
    connect(&editing_, &LibraryEditing::clipboardChanged, this, &LibraryPaneActions::refreshBar);
    refreshBar();
}

void LibraryPaneActions::refreshBar() {
    if (count_ != nullptr) {
        // The count may stand on a line of its own.
        rows_->removeWidget(count_);
        barRow_->removeWidget(count_);
        count_->hide();
        count_->deleteLater();
    }
    for (QHBoxLayout* row : {barRow_, releaseRow_}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // A button of the bar may be the one whose click rebuilds it: it goes once its click is done.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    const LibraryActionBar bar = editing_.actionBar(side_);
    count_ = new QLabel(localized(bar.count), bar_);
    count_->setObjectName(QStringLiteral("libraryEntryCount"));
    StudioTheme::useSecondaryText(count_);
    barRow_->addWidget(count_);
    for (const LibraryRowAction& action : bar.edits) {
        barRow_->addWidget(libraryActionButton(action, bar_));
    }
    barRow_->addStretch(1);
    if (bar.selected) {
        auto* selected = new QLabel(localized(*bar.selected), bar_);
        selected->setObjectName(QStringLiteral("librarySelectedCount"));
        StudioTheme::useSecondaryText(selected);
        releaseRow_->addWidget(selected);
    }
    for (const LibraryRowAction& action : bar.releases) {
        releaseRow_->addWidget(libraryActionButton(action, bar_));
    }
    releaseRow_->addStretch(1);
    // The bar is as narrow as its widest line without the count.
    bar_->setMinimumWidth(std::max(
        {widthWithout(*barRow_, count_), widthWithout(*releaseRow_, nullptr), count_->sizeHint().width()}));
    placeCount();
}

void LibraryPaneActions::placeCount() {
    const bool beside = bar_->width() >= widthWithout(*barRow_, count_) + count_->sizeHint().width();
    if (beside == (barRow_->indexOf(count_) >= 0)) {
        return;
    }
    rows_->removeWidget(count_);
    barRow_->removeWidget(count_);
    if (beside) {
        barRow_->insertWidget(0, count_);
    } else {
        rows_->addWidget(count_);
    }
}

bool LibraryPaneActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::Resize && count_ != nullptr) {
        placeCount();
    }
    return QObject::eventFilter(watched, event);
}

const SoundBrowserRow* LibraryPaneActions::rowAt(const QPoint& position) const {
    return libraryRowAt(pane_.table(), library_.model(side_).lines(), position);
}

std::set<std::string> LibraryPaneActions::actedOn(const QPoint& position) const {
    const SoundBrowserRow* row = rowAt(position);
    return libraryActedOn(row != nullptr ? std::optional<std::string>(row->id()) : std::nullopt,
                          library_.selection(side_));
}

QMenu* LibraryPaneActions::buildMenu(const std::set<std::string>& ids, QWidget* parent) {
    QMenu* menu = libraryRowMenu(editing_.contextMenu(side_, ids), parent);
    menu->setObjectName(QStringLiteral("libraryContextMenu"));
    return menu;
}

} // namespace tessaro::app
