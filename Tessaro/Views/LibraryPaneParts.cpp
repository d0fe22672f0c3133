/*
 * Supplies the pieces a library pane is put together from: its head, its table, the row actions as
 * menu or buttons, and the painted name cell. The functions keep no state between calls; Qt
 * parents own the widgets they create, and callers get plain pointers. The one lasting part is the
 * column fitter, an object that lives with its table and shares the width out again at each resize
 * of the viewport. Rows, texts and selection come from the caller.
 */
#include "Tessaro/Views/LibraryPaneParts.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kBankMenuMinimumWidth = 115;

} // namespace

// The widgets belong to `pane` and the two inner rows to `column`; the returned head just points
// at them. Title and subtitle are left without text for the caller to fill in.
LibraryPaneHead addLibraryPaneHead(QWidget& pane, QVBoxLayout& column) {
    LibraryPaneHead head;
    auto* titleRow = new QHBoxLayout();
    head.title = new QLabel(&pane);
    head.title->setFont(StudioTheme::font(20, QFont::Bold));
    head.spinner = new BusyIndicator(&pane);
    titleRow->addWidget(head.title);
    titleRow->addStretch(1);
    titleRow->addWidget(head.spinner);
    column.addLayout(titleRow);

    head.subtitle = new QLabel(&pane);
    head.subtitle->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(head.subtitle);
    // Ignored takes the text's length out of the width calculation, so a long subtitle is cut off
    // instead of forcing the pane wider.
    head.subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column.addWidget(head.subtitle);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    head.search = new QLineEdit(&pane);
    head.search->setClearButtonEnabled(true);
    head.banks = new QComboBox(&pane);
    // As wide as its longest bank choice needs in the language shown ("Toutes les banques").
    head.banks->setMinimumWidth(kBankMenuMinimumWidth);
    head.banks->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    head.banks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls->addWidget(head.search, 1);
    controls->addWidget(head.banks);
    column.addLayout(controls);
    return head;
}

QTableView* libraryTable(QWidget& pane, int rowHeight, int minimumHeight) {
    auto* table = new QTableView(&pane);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The templates in the header find a row's data by its row number in `lines`, so a click on a
    // column header must not reorder the table.
    table->setSortingEnabled(false);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setHighlightSections(false);
    table->setMinimumHeight(minimumHeight);
    // Tab leaves the table for the next control; the arrow keys move within it.
    table->setTabKeyNavigation(false);
    return table;
}

namespace {

// In pixels; the other columns shrink before the name column goes below this.
constexpr int kLeastNameColumnWidth = 150;

// Fits the columns whenever the table's viewport changes its size.
class ColumnFitter : public QObject {
public:
    // The table is the parent, so the fitter is destroyed with it and the reference stays valid.
    // `others` must be stored before the first fit() reads it.
    ColumnFitter(QTableView& table, std::vector<LibraryColumn> others)
        : QObject(&table), table_(table), others_(std::move(others)) {
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The style's own minimum section size could otherwise keep a column from narrowing to its
        // `least`.
        table.horizontalHeader()->setMinimumSectionSize(0);
        table.viewport()->installEventFilter(this);
        fit();
    }

protected:
    // Watches the viewport, not the table, because a vertical scroll bar that appears changes the
    // viewport's width while the table keeps its size. The event is passed on, so the viewport
    // still handles its resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView& table_;
    std::vector<LibraryColumn> others_;

    // Example: columns of 100 (least 60) and 60 (least 40) in a viewport of 279 leave 119 for the
    // name, 31 short of 150. Shares of 31 * 40 / 60 = 20 and 31 * 20 / 60 = 10 leave 1 over, which
    // the first column gives. The widths become 79, 50 and 150, together 279 again.
    void fit() {
        int room = table_.viewport()->width();
        int spare = 0;
        for (const LibraryColumn& column : others_) {
            room -= column.width;
            spare += column.width - column.least;
        }
        // Zero when the name has enough room, at most `spare` when even the least widths do not
        // suffice. Each column's `width` must be no smaller than its `least`, since clamp needs a
        // `spare` of at least 0.
        const int given = std::clamp(kLeastNameColumnWidth - room, 0, spare);
        std::vector<int> shares;
        int left = given;
        for (const LibraryColumn& column : others_) {
            shares.push_back(spare > 0 ? given * (column.width - column.least) / spare : 0);
            left -= shares.back();
        }
        // What rounding kept back comes from the first columns that can still give.
        for (std::size_t index = 0; index < others_.size(); ++index) {
            // Capped by what the column still has above its `least`, so the correction cannot push
            // it below that.
            const int more = std::min(left, others_[index].width - others_[index].least - shares[index]);
            shares[index] += more;
            left -= more;
        }
        QHeaderView& header = *table_.horizontalHeader();
        for (std::size_t index = 0; index < others_.size(); ++index) {
            header.resizeSection(others_[index].column, others_[index].width - shares[index]);
        }
        // With room to spare the name takes all of it. At a viewport of 200 in the example above,
        // room is 40 and given is 60, so the name stays at 150 and the total of 250 makes the
        // table scroll.
        header.resizeSection(0, std::max(kLeastNameColumnWidth, room + given));
    }
};

} // namespace

// The table owns the fitter, so no pointer is kept. Call this once per table, as each call adds
// another fitter.
void fitLibraryColumns(QTableView& table, std::vector<LibraryColumn> others) {
    new ColumnFitter(table, std::move(others));
}

// With a and b selected, a click on b yields both and a click on c yields c alone. The selection
// itself is not changed.
std::set<std::string> libraryActedOn(const std::optional<std::string>& clicked,
                                     const std::set<std::string>& selection) {
    if (!clicked) {
        return {};
    }
    return selection.contains(*clicked) ? selection : std::set<std::string>{*clicked};
}

QMenu* libraryRowMenu(const std::vector<LibraryRowAction>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const LibraryRowAction& entry : entries) {
        QAction* action = menu->addAction(localized(entry.title));
        action->setEnabled(entry.enabled);
        if (entry.destructive) {
            action->setIcon(StudioTheme::ownSymbol("Trash"));
        }
        // The trigger is copied into the connection, so `entries` may go away while the menu is
        // open. With the menu as context, the connection ends with it.
        QObject::connect(action, &QAction::triggered, menu, [trigger = entry.trigger] { trigger(); });
    }
    return menu;
}

QPushButton* libraryActionButton(const LibraryRowAction& action, QWidget* parent) {
    auto* button = new QPushButton(localized(action.title), parent);
    button->setEnabled(action.enabled);
    if (action.destructive) {
        button->setIcon(StudioTheme::ownSymbol("Trash"));
    }
    // `parent` is the context object of the connection, so it must not be null.
    QObject::connect(button, &QPushButton::clicked, parent, [trigger = action.trigger] { trigger(); });
    return button;
}

// Leaves the painter with the font and pen set last; a caller that needs its own must save them
// first.
void paintLibraryName(QPainter& painter, const QRect& area, const QString& name, bool free,
                      const QString& detail) {
    const QFont nameFont = StudioTheme::font(13);
    const QFont smallFont = StudioTheme::font(11);
    const int nameHeight = QFontMetrics(nameFont).height();
    const QRect nameArea(area.left(), area.top(), area.width(), nameHeight);
    const QString badge = free ? localized(std::string_view("Frei")) : QString();
    const QFont badgeFont = StudioTheme::font(10, QFont::Bold);
    // The 8 is the gap before the badge. A badge text 22 wide reserves 30, so in an area of 200
    // the name is elided to 170 and the badge still ends inside the area.
    const int badgeWidth = badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + 8;
    painter.setFont(nameFont);
    painter.setPen(StudioTheme::primaryText());
    const QString shown =
        QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameArea.width() - badgeWidth);
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (!badge.isEmpty()) {
        const int left = area.left() + QFontMetrics(nameFont).horizontalAdvance(shown) + 8;
        painter.setFont(badgeFont);
        painter.setPen(StudioTheme::positive());
        painter.drawText(QRect(left, nameArea.top(), badgeWidth, nameHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, badge);
    }
    painter.setFont(smallFont);
    painter.setPen(StudioTheme::secondaryText());
    // QRect::bottom() is the last pixel row inside. In an area 40 high from 0 with a name 17 high,
    // the name ends at 16 and the detail starts at 19, 20 high.
    const QRect detailArea(area.left(), nameArea.bottom() + 3, area.width(),
                           area.bottom() - nameArea.bottom() - 3);
    painter.drawText(detailArea, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(smallFont).elidedText(detail, Qt::ElideRight, detailArea.width()));
}

} // namespace tessaro::app
