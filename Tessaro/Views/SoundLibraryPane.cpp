/*
 * Draws one side of the library and keeps it in step with a shared LibraryController. User input
 * goes from the widgets to the controller; its signals come back to refresh(), which reads title,
 * search, banks, messages and selection anew, so the pane keeps no copy of that state. Writing the
 * selection into the table would look like a user edit, so showSelection() raises a flag that
 * selectionEdited() checks. The constructor makes the widgets first and ends with retranslate(),
 * which sets the fixed texts and runs the first refresh. A delegate paints the table cells from
 * the model's roles.
 */
#include "Tessaro/Views/SoundLibraryPane.h"

#include "PCG/PCGBankLabels.h"
#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LibraryPaneParts.h"
#include "Tessaro/Views/LibraryScrollMemory.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tessaro::app {

namespace {

// Passed both to the table and to the delegate's size hint, so the two agree on the row height.
constexpr int kPaneRowHeight = 40;
constexpr int kCatalogColumnWidth = 125;
constexpr int kTargetColumnWidth = 172;
// Less the delegate's 6-pixel margin on both sides, 28 leaves 16 pixels, enough for the 14-pixel
// symbol.
constexpr int kDetailsColumnWidth = 28;
// What an address and a short placement need, in a narrow pane.
constexpr int kLeastCatalogColumnWidth = 80;
constexpr int kLeastTargetColumnWidth = 140;
constexpr int kMinimumTableHeight = 260;

// The name column: the name with the green "Frei" badge beside it, the detail line below in small
// dimmed type; the address columns in the tone the model gives; the details column as its symbol.
class LibraryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two passes: the style draws the cell's background and state, then the column's own
    // content goes on top. The style is taken from option.widget, so the delegate has to be used
    // by a view that fills in that field.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With text and icon removed, the style draws only the selection, hover and focus look.
        // Left in, the model's text would show beneath the text painted below.
        base.text.clear();
        base.icon = QIcon();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
        const QRect area = option.rect.adjusted(6, 3, -6, -3);
        // The view uses one painter for many cells, so the font and pen set here must not carry
        // over to the next one.
        painter->save();
        switch (index.column()) {
        case SoundLibraryModel::nameColumn:
            paintName(painter, area, index);
            break;
        case SoundLibraryModel::catalogColumn:
            painter->setFont(StudioTheme::font(12));
            painter->setPen(StudioTheme::primaryText());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            break;
        case SoundLibraryModel::targetColumn:
            paintTarget(painter, area, index);
            break;
        case SoundLibraryModel::detailsColumn: {
            const QIcon icon = StudioTheme::symbol({"go-next", "window-new"}, QStyle::SP_ArrowRight);
            const QRect square(area.center().x() - 7, area.center().y() - 7, 14, 14);
            // The symbol follows the enabled state of the cell, so it greys out with a disabled
            // table.
            icon.paint(painter, square, Qt::AlignCenter,
                       option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
            break;
        }
        default:
            break;
        }
        painter->restore();
    }

    // Only the height is fixed; the width still comes from the content.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kPaneRowHeight};
    }

private:
    static void paintName(QPainter* painter, const QRect& area, const QModelIndex& index) {
        paintLibraryName(*painter, area, index.data().toString(),
                         index.data(SoundLibraryModel::freeRole).toBool(),
                         index.data(SoundLibraryModel::detailRole).toString());
    }

    // Shows the text in the tone stored under toneRole: warning and primary have their own colours
    // and every other value falls back to the secondary one. A text wider than the cell ends in an
    // ellipsis. The font is set first because the painter's metrics measure with the current font.
    static void paintTarget(QPainter* painter, const QRect& area, const QModelIndex& index) {
        const auto tone = static_cast<LibraryTargetTone>(index.data(SoundLibraryModel::toneRole).toInt());
        painter->setFont(StudioTheme::font(12));
        painter->setPen(tone == LibraryTargetTone::warning   ? StudioTheme::warning()
                        : tone == LibraryTargetTone::primary ? StudioTheme::primaryText()
                                                             : StudioTheme::secondaryText());
        painter->drawText(
            area, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    }
};

// The comparison mode matters for the target side only: 0 names the user's own project, any other
// value a PCG library.
QString paneTitle(LibrarySide side, int comparisonMode) {
    if (side == LibrarySide::source) {
        return localized(std::string_view("Quelle"));
    }
    return comparisonMode == 0 ? localized(std::string_view("Ziel · Mein Projekt"))
                               : localized(std::string_view("Ziel · PCG-Bestand"));
}

} // namespace

SoundLibraryPane::SoundLibraryPane(LibraryController& library, LibrarySide side, TaskRunner& tasks,
                                   RefreshClock& clock, QWidget* parent)
    : StudioPanel(parent), library_(library), side_(side), tasks_(tasks) {
    setObjectName(side == LibrarySide::source ? QStringLiteral("sourceLibraryPane")
                                              : QStringLiteral("targetLibraryPane"));
    QVBoxLayout* layout = column();
    layout->setSpacing(10);

    const LibraryPaneHead head = addLibraryPaneHead(*this, *layout);
    title_ = head.title;
    spinner_ = head.spinner;
    subtitle_ = head.subtitle;
    search_ = head.search;
    banks_ = head.banks;

    table_ = libraryTable(*this, kPaneRowHeight, kMinimumTableHeight);
    // The model belongs to the controller and is chosen by side, so the pane only views it.
    table_->setModel(&library_.model(side_));
    table_->setItemDelegate(new LibraryRowDelegate(table_));
    // The address columns get a usual and a least width. The details column gets 28 for both,
    // which leaves it nothing to give up.
    fitLibraryColumns(*table_,
                      {{SoundLibraryModel::catalogColumn, kCatalogColumnWidth, kLeastCatalogColumnWidth},
                       {SoundLibraryModel::targetColumn, kTargetColumnWidth, kLeastTargetColumnWidth},
                       {SoundLibraryModel::detailsColumn, kDetailsColumnWidth, kDetailsColumnWidth}});
    // Mouse presses in a table reach its viewport, not the table widget itself, so the filter has
    // to sit there.
    table_->viewport()->installEventFilter(this);
    layout->addWidget(table_, 1);
    memory_ = new LibraryScrollMemory(*table_, clock, this);

    empty_ = new QLabel(this);
    empty_->setFont(StudioTheme::font(12));
    // Why an empty library could not be prepared runs to two sentences and a file name.
    empty_->setWordWrap(true);
    StudioTheme::useSecondaryText(empty_);
    layout->addWidget(empty_);
    hint_ = new QLabel(this);
    hint_->setFont(StudioTheme::font(11));
    // It wraps, so that a narrow window leaves the pane's width to its table.
    hint_->setWordWrap(true);
    StudioTheme::useSecondaryText(hint_);
    layout->addWidget(hint_);
    // The loop variable is a reference to the pointer, so each new label lands in the member array
    // that refresh() fills later.
    for (QLabel*& issue : issues_) {
        issue = new QLabel(this);
        issue->setFont(StudioTheme::font(12));
        issue->setWordWrap(true);
        // Room for two lines: with a line spacing of 15 pixels the label stops at 32, so a long
        // issue cannot push the table together.
        issue->setMaximumHeight(issue->fontMetrics().lineSpacing() * 2 + 2);
        QPalette palette = issue->palette();
        palette.setColor(QPalette::WindowText, StudioTheme::warning());
        issue->setPalette(palette);
        layout->addWidget(issue);
    }

    // textEdited reports typing only. The setText() in refresh() therefore does not come back here
    // as a new search.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { library_.setSearch(side_, text); });
    // activated fires only on a user's choice, so refresh() can empty and refill the menu without
    // setting a bank. The entry's data carries the bank number, -1 for the entry that shows all
    // banks.
    connect(banks_, &QComboBox::activated, this,
            [this](int entry) { library_.setBank(side_, banks_->itemData(entry).toLongLong()); });
    // Has to come after setModel(), which gives the table a new selection model; a connection to
    // an earlier one would hear nothing from this table.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SoundLibraryPane::selectionEdited);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const std::vector<LibraryPaneLine>& lines = library_.model(side_).lines();
        // The model's rows and lines() share their index. A row beyond the lines is ignored
        // instead of being read.
        if (index.isValid() && static_cast<std::size_t>(index.row()) < lines.size()) {
            library_.openBrowserSound(*lines[static_cast<std::size_t>(index.row())].row);
        }
    });
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const std::vector<LibraryPaneLine>& lines = library_.model(side_).lines();
        // A single click opens a sound only in the details column and only while no task is
        // loading; in other columns it just selects.
        if (index.column() == SoundLibraryModel::detailsColumn && !tasks_.loading() &&
            static_cast<std::size_t>(index.row()) < lines.size()) {
            library_.openBrowserSound(*lines[static_cast<std::size_t>(index.row())].row);
        }
    });
    // The signal names the side that changed, and the other side's changes are skipped.
    connect(&library_, &LibraryController::paneChanged, this, [this](LibrarySide changed) {
        if (changed == side_) {
            refresh();
        }
    });
    connect(&library_, &LibraryController::comparisonChanged, this, &SoundLibraryPane::refresh);
    // The loading state is part of what refresh() hands to the scroll memory.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SoundLibraryPane::refresh);
    retranslate();
}

bool SoundLibraryPane::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere in the table points the library's edit commands at this pane; selecting goes on.
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonPress) {
        library_.setLibraryFocusTarget(side_ == LibrarySide::target);
    }
    return StudioPanel::eventFilter(watched, event);
}

// The position is looked up at each call, so the widget lands directly under the table whatever
// else the column holds. With two calls, the later widget ends up above the earlier one.
void SoundLibraryPane::addBelowTable(QWidget* widget) {
    column()->insertWidget(column()->indexOf(table_) + 1, widget);
}

void SoundLibraryPane::retranslate() {
    search_->setPlaceholderText(localized(std::string_view("Suchen …")));
    hint_->setText(localized(std::string_view("Strg-Klick: mehrere auswählen · Umschalt-Klick: Bereich")));
    refresh();
}

// Can run at any time and as often as needed, since it derives everything from the controller. It
// needs all widgets and the scroll memory to exist.
void SoundLibraryPane::refresh() {
    const bool paneLoading = library_.loading(side_);
    title_->setText(paneTitle(side_, library_.comparisonMode()));
    spinner_->setVisible(paneLoading);
    // The flag tells a text to show as it is from one that still needs translating.
    const auto [subtitle, verbatim] = library_.paneSubtitle(side_);
    subtitle_->setText(verbatim ? subtitle : localized(subtitle));
    // Setting an equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of the word.
    if (search_->text() != library_.search(side_)) {
        search_->setText(library_.search(side_));
    }

    banks_->clear();
    banks_->addItem(localized(std::string_view("Alle Banken")), QVariant::fromValue<qlonglong>(-1));
    for (const std::int64_t bank : library_.paneBanks(side_)) {
        banks_->addItem(QString::fromStdString(PCGBankLabels::objectBankLabel(library_.libraryKind(), bank)),
                        QVariant::fromValue<qlonglong>(bank));
    }
    // Entries are stored and looked up as qlonglong, so the variants compare by the same type. A
    // bank of -1 finds the first entry.
    const int chosen = banks_->findData(QVariant::fromValue<qlonglong>(library_.bank(side_)));
    if (chosen >= 0) {
        banks_->setCurrentIndex(chosen);
    } else {
        // A bank no row has: the menu shows it all the same, so that the empty list explains itself.
        banks_->addItem(QString::fromStdString(
                            PCGBankLabels::objectBankLabel(library_.libraryKind(), library_.bank(side_))),
                        QVariant::fromValue<qlonglong>(library_.bank(side_)));
        banks_->setCurrentIndex(banks_->count() - 1);
    }

    const QString emptyText = library_.emptyText(side_);
    empty_->setText(emptyText.isEmpty() ? QString() : localized(emptyText));
    empty_->setVisible(!emptyText.isEmpty());
    const std::vector<std::string>& issues = library_.issues(side_);
    // There are as many lines as labels, not as issues: with one issue the second label is hidden
    // and cleared, and with five only the first two show.
    for (std::size_t line = 0; line < issues_.size(); ++line) {
        issues_[line]->setVisible(line < issues.size());
        issues_[line]->setText(line < issues.size() ? localized(std::string_view(issues[line])) : QString());
    }
    table_->setEnabled(true);
    // Comes before the scroll memory is updated, so the rows are already marked when it deals with
    // the position.
    showSelection();
    std::optional<int> revealRow;
    std::optional<QString> revealToken;
    // Only the target pane follows a reveal request; the source pane passes two empty values.
    if (const std::optional<LibraryListReveal>& reveal = library_.libraryListReveal();
        reveal && side_ == LibrarySide::target) {
        revealRow = library_.model(side_).position(reveal->rowID);
        revealToken = reveal->token;
    }
    memory_->update(library_.scrollScope(side_), library_.browserKey(side_), paneLoading || tasks_.loading(),
                    revealRow, revealToken);
}

void SoundLibraryPane::showSelection() {
    // The table's selectionChanged arrives while the call below is still running, so the flag is
    // up at that moment. Without it, merely showing the selection would write it back to the
    // controller.
    showing_ = true;
    showLibrarySelection(*table_, library_.model(side_).lines(), library_.selection(side_));
    showing_ = false;
}

void SoundLibraryPane::selectionEdited() {
    if (!showing_) {
        // The current selection goes in along with the table's rows, so the new one is worked out
        // from both and not from the table alone.
        library_.setSelection(side_, editedLibrarySelection(*table_, library_.model(side_).lines(),
                                                            library_.selection(side_)));
    }
}

} // namespace tessaro::app
