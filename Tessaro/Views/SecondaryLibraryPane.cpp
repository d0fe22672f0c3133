/*
 * Shows one side of the library, source or target, as a table with search, bank filter, footer
 * buttons and issue lines, and passes what the user does there to a SecondaryLibraryEditing shared
 * with the other side. Search text, bank and selection live in that object; the pane only mirrors
 * them. Handlers call its setters, and when it signals panesChanged or editStateChanged, refresh
 * reads everything anew. Most widgets are built once in the constructor, while bank entries and
 * footer buttons are rebuilt on each refresh.
 */
#include "Tessaro/Views/SecondaryLibraryPane.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LibraryPaneParts.h"
#include "Tessaro/Views/LibraryScrollMemory.h"
#include "Tessaro/Views/LibraryTableDrag.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SecondaryConflictSheet.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tessaro::app {

namespace {

constexpr int kSecondaryRowHeight = 40;
constexpr int kSourceColumnWidth = 100;
constexpr int kTargetAddressColumnWidth = 110;
// What an address ("U-AA 127") and "Beim Export" need, in a narrow pane.
constexpr int kLeastSourceColumnWidth = 80;
constexpr int kLeastTargetAddressColumnWidth = 90;
constexpr int kSecondaryTableHeight = 260;

// The name column: the name (translated only when it is the placeholder) with the green "Frei" badge,
// the file name below it in small dimmed type; the address columns in small type with digits of equal
// width, the target address dimmed.
class SecondaryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two layers: the style draws the cell without its text, so background and selection
    // look like those of other tables, and then the text is painted over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // Left in place, this text would be drawn by the style as well and show through under the
        // text painted below.
        base.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
        // A cell of 100 by 40 leaves 88 by 34 for the text.
        const QRect area = option.rect.adjusted(6, 3, -6, -3);
        // The view uses one painter for many cells, so the font and pen set here must not carry
        // over to the next cell.
        painter->save();
        if (index.column() == SecondaryLibraryModel::nameColumn) {
            paintName(painter, area, index);
        } else {
            // The interface font's digits are of equal width already.
            painter->setFont(StudioTheme::font(12));
            painter->setPen(index.column() == SecondaryLibraryModel::targetColumn
                                ? StudioTheme::secondaryText()
                                : StudioTheme::primaryText());
            // Translation happens at paint time, before eliding, so the cut is measured on the
            // text really shown and a language change needs only a repaint.
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(localized(index.data().toString()),
                                                                Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

    // Only the width follows the content; the fixed height leaves room for the name and the file
    // name below it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kSecondaryRowHeight};
    }

private:
    static void paintName(QPainter* painter, const QRect& area, const QModelIndex& index) {
        // The cast is unchecked. It holds because the table is given a SecondaryLibraryModel
        // directly; with a proxy model in between, both the cast and the use of the row as an
        // index into lines() would be wrong.
        const auto* model = static_cast<const SecondaryLibraryModel*>(index.model());
        const SecondaryPaneLine& line = model->lines()[static_cast<std::size_t>(index.row())];
        paintLibraryName(*painter, area, line.named ? line.name : localized(line.name), line.free, line.file);
    }
};

void clearRow(QHBoxLayout* row) {
    // takeAt hands over ownership of the layout item and returns null once the row is empty, which
    // ends the loop. Stretches are taken too; they have no widget, so only the item itself is
    // deleted.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The clicked button may be the one whose click rebuilds the row: it goes once its click is done.
            widget->hide();
            // Deletion waits for the event loop. Without the hide above, the old button would stay
            // visible beside its replacement until then.
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The editing object is held by reference, so it must outlive the pane's use of it. The side is
// set here and decides which half of the editing state each method reads.
SecondaryLibraryPane::SecondaryLibraryPane(SecondaryLibraryEditing& editing, LibrarySide side,
                                           RefreshClock& clock, QWidget* parent)
    : StudioPanel(parent), editing_(editing), side_(side) {
    setObjectName(side == LibrarySide::source ? QStringLiteral("sourceSecondaryPane")
                                              : QStringLiteral("targetSecondaryPane"));
    QVBoxLayout* layout = column();
    layout->setSpacing(12);

    const LibraryPaneHead head = addLibraryPaneHead(*this, *layout);
    title_ = head.title;
    spinner_ = head.spinner;
    subtitle_ = head.subtitle;
    search_ = head.search;
    banks_ = head.banks;

    table_ = libraryTable(*this, kSecondaryRowHeight, kSecondaryTableHeight);
    table_->setModel(&editing_.model(side_));
    table_->setItemDelegate(new SecondaryRowDelegate(table_));
    fitLibraryColumns(
        *table_,
        {{SecondaryLibraryModel::sourceColumn, kSourceColumnWidth, kLeastSourceColumnWidth},
         {SecondaryLibraryModel::targetColumn, kTargetAddressColumnWidth, kLeastTargetAddressColumnWidth}});
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse presses in a table arrive at its viewport, not at the table itself, so the event
    // filter has to sit there.
    viewport_ = table_->viewport();
    viewport_->installEventFilter(this);
    // This depends on the side alone and is set once. Project mode can change later, so takesDrops
    // is asked again during the drag.
    viewport_->setAcceptDrops(side_ == LibrarySide::target);
    // The three callbacks give the text to drag, say whether drops are welcome, and take a drop.
    // An empty string stands for nothing to drag, as over an empty row or below the last one; a
    // drop that hits no row is ignored.
    new LibraryTableDrag(*table_,
                         {[this](const QPoint& position) {
                              const SecondaryBrowserRow* row = rowAt(position);
                              return row != nullptr && !row->isEmpty ? editing_.drag(*row, takesDrops())
                                                                     : QString();
                          },
                          [this] { return takesDrops(); },
                          [this](const QString& text, const QPoint& position) {
                              if (const SecondaryBrowserRow* row = rowAt(position)) {
                                  // The row is copied first, because accepting the drop may change
                                  // the data that the pointer leads to.
                                  const SecondaryBrowserRow dropped = *row;
                                  editing_.accept(text, dropped);
                              }
                          }},
                         this);
    layout->addWidget(table_, 1);
    memory_ = new LibraryScrollMemory(*table_, clock, this);

    auto* counts = new QHBoxLayout();
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("secondaryEntryCount"));
    selected_ = new QLabel(this);
    selected_->setObjectName(QStringLiteral("secondarySelectedCount"));
    for (QLabel* label : {count_, selected_}) {
        label->setFont(StudioTheme::font(12));
        StudioTheme::useSecondaryText(label);
    }
    counts->addWidget(count_);
    counts->addStretch(1);
    counts->addWidget(selected_);
    auto* footer = new QVBoxLayout();
    footer->setSpacing(8);
    footer->addLayout(counts);
    edits_ = new QHBoxLayout();
    edits_->setSpacing(8);
    releases_ = new QHBoxLayout();
    releases_->setSpacing(8);
    footer->addLayout(edits_);
    footer->addLayout(releases_);
    layout->addLayout(footer);

    empty_ = new QLabel(this);
    empty_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(empty_);
    layout->addWidget(empty_);
    issueColumn_ = new QVBoxLayout();
    issueColumn_->setSpacing(4);
    layout->addLayout(issueColumn_);

    // textEdited reports typing only, so the setText in refresh does not come back here as a new
    // search.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editing_.setSearch(side_, text); });
    // activated fires only on a choice by the user, so emptying and refilling the box in refresh
    // does not change the bank. The entry's data is the bank number, or -1 for all banks.
    connect(banks_, &QComboBox::activated, this,
            [this](int entry) { editing_.setBank(side_, banks_->itemData(entry).toLongLong()); });
    // This has to come after setModel, which gives the table a new selection model; a connection
    // to the earlier one would report nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SecondaryLibraryPane::selectionEdited);
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = buildMenu(actedOn(position), table_);
        // popup returns at once, so the menu has to delete itself when it closes. Otherwise each
        // right click would leave another menu behind under the table.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The position is in viewport coordinates; mapping it through the table would shift the
        // menu by the height of the header.
        menu->popup(viewport_->mapToGlobal(position));
    });
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        // The shortcut works only while the table or a child of it has focus, so Backspace in the
        // search field still erases a character.
        auto* remove = new QShortcut(key, table_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(remove, &QShortcut::activated, this, [this] {
            if (takesDrops()) {
                // The rows of all lines now in the model go along, not just the selected ones; the
                // selection itself is already held by the editing object.
                std::vector<const SecondaryBrowserRow*> rows;
                for (const SecondaryPaneLine& line : editing_.model(side_).lines()) {
                    rows.push_back(line.row);
                }
                editing_.deleteSelection(rows);
            }
        });
    }
    connect(&editing_, &SecondaryLibraryEditing::panesChanged, this, &SecondaryLibraryPane::refresh);
    connect(&editing_, &SecondaryLibraryEditing::editStateChanged, this, &SecondaryLibraryPane::refresh);
    // Fills in all texts through refresh, so it must stay last, when every widget that refresh
    // touches exists.
    retranslate();
}

// Gates dropping and deleting alike: the source side never allows them, and the target side only
// in project mode, not while it shows a PCG.
bool SecondaryLibraryPane::takesDrops() const {
    return side_ == LibrarySide::target && editing_.inputs().projectMode;
}

// Returns the edit buttons before the release buttons and skips the stretches, which have no
// widget. The pointers are good only until the next refreshFooter, which replaces the buttons.
std::vector<QPushButton*> SecondaryLibraryPane::footerButtons() const {
    std::vector<QPushButton*> buttons;
    for (QHBoxLayout* row : {edits_, releases_}) {
        for (int item = 0; item < row->count(); ++item) {
            if (auto* button = qobject_cast<QPushButton*>(row->itemAt(item)->widget())) {
                buttons.push_back(button);
            }
        }
    }
    return buttons;
}

void SecondaryLibraryPane::retranslate() {
    search_->setPlaceholderText(localized(std::string_view("Suchen …")));
    // The column titles and the placeholders of the cells are translated when they are shown.
    Q_EMIT editing_.model(side_).headerDataChanged(Qt::Horizontal, 0, SecondaryLibraryModel::columnTotal - 1);
    // The delegate translates while painting, so a repaint is enough to bring the cells into the
    // new language.
    table_->viewport()->update();
    refresh();
}

// Sets everything from the editing state and keeps nothing from the previous run, so it can be
// called at any time and repeatedly.
void SecondaryLibraryPane::refresh() {
    const SecondaryLibraryInputs& inputs = editing_.inputs();
    const bool listing = editing_.listing(side_);
    title_->setText(side_ == LibrarySide::source ? localized(std::string_view("Quelle"))
                    : inputs.projectMode         ? localized(std::string_view("Ziel · Mein Projekt"))
                                                 : localized(std::string_view("Ziel · PCG-Bestand")));
    spinner_->setVisible(listing);
    // A verbatim subtitle is data and is shown as it stands; any other is looked up as a
    // translatable text.
    const auto [subtitle, verbatim] = editing_.subtitle(side_);
    subtitle_->setText(verbatim ? subtitle : localized(subtitle));
    // Setting the text moves the cursor to the end, so an unchanged text is left alone. Otherwise
    // typing in the middle of a word would make the cursor jump.
    if (search_->text() != editing_.search(side_)) {
        search_->setText(editing_.search(side_));
    }
    banks_->clear();
    banks_->addItem(localized(std::string_view("Alle Banken")), QVariant::fromValue<qlonglong>(-1));
    for (const std::int64_t bank : editing_.bankChoices(side_)) {
        // Built only to ask for the label of its bank, so that the wording stays with the catalog
        // entry.
        const PCGSecondaryCatalogEntry entry{{inputs.kind, bank, 0}, {}};
        banks_->addItem(QString::fromStdString(entry.bankLabel()), QVariant::fromValue<qlonglong>(bank));
    }
    // Entry 0 is "Alle Banken", so with banks 0, 3 and 5 on offer, bank 3 is found at index 2. A
    // bank that is not on offer gives -1, which the next line turns into entry 0.
    const int chosen = banks_->findData(QVariant::fromValue<qlonglong>(editing_.bank(side_)));
    banks_->setCurrentIndex(std::max(chosen, 0));

    const QString emptyText = editing_.emptyText(side_);
    empty_->setText(localized(emptyText));
    empty_->setVisible(!emptyText.isEmpty());
    const std::vector<std::string>& issues =
        side_ == LibrarySide::source ? inputs.sourceIssues : inputs.targetIssues;
    // Labels are added as needed and never removed. After three issues, a refresh with one reuses
    // the first label and hides the other two.
    while (issues_.size() < issues.size()) {
        QLabel* issue = secondaryErrorLabel(this);
        issue->setFont(StudioTheme::font(12));
        // Room for two lines of text: with a line spacing of 15 the label grows to at most 32.
        issue->setMaximumHeight(issue->fontMetrics().lineSpacing() * 2 + 2);
        issueColumn_->addWidget(issue);
        issues_.push_back(issue);
    }
    for (std::size_t line = 0; line < issues_.size(); ++line) {
        issues_[line]->setVisible(line < issues.size());
        issues_[line]->setText(line < issues.size() ? localized(std::string_view(issues[line])) : QString());
    }
    showSelection();
    refreshFooter();
    memory_->update(editing_.scrollScope(side_),
                    side_ == LibrarySide::source ? inputs.sourceKey : inputs.targetKey,
                    listing || editing_.busy(), std::nullopt, std::nullopt);
}

// Can run during a click on one of the very buttons it replaces, which is why clearRow defers
// their deletion.
void SecondaryLibraryPane::refreshFooter() {
    clearRow(edits_);
    clearRow(releases_);
    const LibraryActionBar bar = editing_.footer(side_);
    count_->setText(localized(bar.count));
    selected_->setText(bar.selected ? localized(*bar.selected) : QString());
    selected_->setVisible(bar.selected.has_value());
    for (const LibraryRowAction& action : bar.edits) {
        edits_->addWidget(libraryActionButton(action, this));
    }
    // Keeps the buttons together at the left. clearRow has removed the old stretch, so it is added
    // again each time.
    edits_->addStretch(1);
    for (const LibraryRowAction& action : bar.releases) {
        releases_->addWidget(libraryActionButton(action, this));
    }
    releases_->addStretch(1);
}

// The flag is up while the stored selection is put into the table. The table reports that change
// at once, and selectionEdited would otherwise write it back as if the user had made it.
void SecondaryLibraryPane::showSelection() {
    showing_ = true;
    showLibrarySelection(*table_, editing_.model(side_).lines(), editing_.selection(side_));
    showing_ = false;
}

// Runs for changes by the user only. The previous selection goes in along with the table's, so the
// new one is worked out from both.
void SecondaryLibraryPane::selectionEdited() {
    if (!showing_) {
        editing_.setSelection(side_, editedLibrarySelection(*table_, editing_.model(side_).lines(),
                                                            editing_.selection(side_)));
    }
}

const SecondaryBrowserRow* SecondaryLibraryPane::rowAt(const QPoint& position) const {
    return libraryRowAt(*table_, editing_.model(side_).lines(), position);
}

// A click below the last row passes no id, so the outcome then rests on the selection alone.
std::set<std::string> SecondaryLibraryPane::actedOn(const QPoint& position) const {
    const SecondaryBrowserRow* row = rowAt(position);
    return libraryActedOn(row != nullptr ? std::optional<std::string>(row->id()) : std::nullopt,
                          editing_.selection(side_));
}

// The menu belongs to the given parent. Deleting it on close is left to the caller, as the context
// menu handler does.
QMenu* SecondaryLibraryPane::buildMenu(const std::set<std::string>& ids, QWidget* parent) {
    QMenu* menu = libraryRowMenu(editing_.rowMenu(side_, ids), parent);
    menu->setObjectName(QStringLiteral("secondaryRowMenu"));
    return menu;
}

bool SecondaryLibraryPane::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere in the table points copy and cut at this pane; selecting goes on.
    if (watched == viewport_ && event->type() == QEvent::MouseButtonPress) {
        editing_.setFocusTarget(side_ == LibrarySide::target);
    }
    return StudioPanel::eventFilter(watched, event);
}

} // namespace tessaro::app
