/*
 * Shows one page of the open source's set list as tiles and hands the user's picks to the source
 * session and the set-list controller. The panel keeps no selection, page or search text as its
 * own truth: a click changes the session, and the session's signals lead back to refreshTiles,
 * which fills the widgets from it again. A changed source refills the set-list box and the tiles,
 * a changed selection only the tiles, and a changed project only the enabled states. While a task
 * runs, tiles and menus rest.
 */
#include "Tessaro/Setlists/SourceSetlistPanel.h"

#include "Services/AppLocalization.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelHeader.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/SelectionMenu.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/PageRangeControl.h"
#include "Tessaro/Setlists/SlotTileGrid.h"
#include "Tessaro/Setlists/SoundTile.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace tessaro::app {

namespace {

// The word a source tile shows for what its slot plays.
QString kindWord(const PCGSlotSummary& summary) {
    // A slot without a reference counts as a song. Any reference that is not a combi is shown as
    // PROG, so a further kind would need its own case here.
    if (!summary.reference) {
        return QStringLiteral("SONG");
    }
    return summary.reference->kind == PCGObjectKind::combi ? QStringLiteral("COMBI") : QStringLiteral("PROG");
}

} // namespace

// The child widgets are parented to the panel, and Qt deletes them with it. `project` is not kept;
// it only serves the two connections below.
SourceSetlistPanel::SourceSetlistPanel(SourceSession& source, SetlistController& setlists,
                                       ProjectSession& project, TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), source_(source), setlistController_(setlists), tasks_(tasks),
      title_(PanelHeader::title(this)), name_(PanelHeader::subtitle(this)),
      menu_(new SourceMenu(source, tasks, this)), setlists_(new QComboBox(this)),
      pager_(new PageRangeControl(this)), search_(new QLineEdit(this)),
      selectionMenu_(new SelectionMenu("Quell-Auswahl", "Alle 128 Slots auswählen", this)),
      tiles_(new SlotTileGrid(this)), tileMenu_(new QMenu(this)), footer_(new QLabel(this)),
      takeOver_(new QPushButton(this)) {
    setObjectName(QStringLiteral("sourceSetlistPanel"));
    column()->addLayout(PanelHeader::row(title_, name_, menu_));

    auto* picker = new QHBoxLayout();
    picker->setSpacing(12);
    // With the width hint ignored, a long set-list name cannot widen the panel; the box takes the
    // space left in the row, but at least 120.
    setlists_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setlists_->setMinimumHeight(PanelMenuButton::kHeight);
    setlists_->setMinimumWidth(120);
    // Its entries ("000 · name") read left to right in a right-to-left window too, like the target's.
    setlists_->setLayoutDirection(Qt::LeftToRight);
    picker->addWidget(setlists_, 1);
    picker->addWidget(pager_);
    column()->addLayout(picker);

    column()->addLayout(PanelHeader::searchRow(search_, selectionMenu_));
    column()->addWidget(tiles_);
    // The grid reports a cell of the visible page. The tile's content holds the slot number with
    // the page already counted in, so that number is what goes to the session.
    connect(tiles_, &SlotTileGrid::tileClicked, this, [this](int index, Qt::KeyboardModifiers modifiers) {
        source_.selectSource(tile(index).content().number, modifiers);
    });
    connect(tiles_, &SlotTileGrid::stepRequested, this, &SourceSetlistPanel::moveBy);
    connect(tiles_, &SlotTileGrid::tileDoubleClicked, this, [this](int index) {
        const int number = tile(index).content().number;
        // A cell without a slot yields null, and the double click then does nothing.
        if (const PCGSlotSummary* summary = source_.slot(number)) {
            source_.selectSingleSourceSlot(number);
            Q_EMIT sourceDetailRequested(*summary);
        }
    });
    connect(tiles_, &SlotTileGrid::activated, this, &SourceSetlistPanel::takeOverFromKeyboard);
    connect(tiles_, &SlotTileGrid::tileMenuRequested, this,
            [this](int index, const QPoint& place) { tileMenu(index).popup(place); });
    connect(selectionMenu_, &SelectionMenu::multiModeToggled, &source_, &SourceSession::setSourceMultiMode);
    // Multi mode and a held Strg key have the same effect here; selecting all slots passes false
    // whatever the mode.
    connect(selectionMenu_, &SelectionMenu::selectPageRequested, this, [this](bool strgHeld) {
        source_.selectSourcePage(SelectionScope::page, source_.sourceMultiMode() || strgHeld);
    });
    connect(selectionMenu_, &SelectionMenu::selectAllRequested, this,
            [this] { source_.selectSourcePage(SelectionScope::all, false); });
    connect(selectionMenu_, &SelectionMenu::clearRequested, &source_, &SourceSession::clearSourceSelection);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    footer_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(footer_);
    // Keeps a long source name from widening the panel.
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    takeOver_->setObjectName(QStringLiteral("takeOverButton"));
    takeOver_->setIcon(StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowRight));
    takeOver_->setDefault(true);
    footer->addWidget(footer_, 1);
    footer->addWidget(takeOver_);
    column()->addLayout(footer);
    column()->addStretch(1);

    // The three actions get their texts in retranslate() and their slot number in tileMenu(),
    // since one menu serves all tiles.
    takeOverSlot_ = tileMenu_->addAction(QString());
    connect(takeOverSlot_, &QAction::triggered, this,
            [this] { setlistController_.takeOverSourceSlot(takeOverSlot_->data().toInt()); });
    openDetail_ = tileMenu_->addAction(QString());
    connect(openDetail_, &QAction::triggered, this, [this] {
        // The slot is looked up again on the trigger, because the source may have changed while
        // the menu was open.
        if (const PCGSlotSummary* summary = source_.slot(openDetail_->data().toInt())) {
            Q_EMIT sourceDetailRequested(*summary);
        }
    });
    checkDependencies_ = tileMenu_->addAction(QString());
    connect(checkDependencies_, &QAction::triggered, this, [this] {
        // Asked again here, as work may have begun after tileMenu() set the enabled state.
        if (!tasks_.loading()) {
            Q_EMIT dependencyCheckRequested(checkDependencies_->data().toInt());
        }
    });
    connect(takeOver_, &QPushButton::clicked, &setlistController_, &SetlistController::addSelectedSlot);
    // `activated` fires only for a pick by the user, so refilling the box in code does not come
    // back as a choice. The entry's data is the set-list number, which need not equal its row.
    connect(setlists_, &QComboBox::activated, this,
            [this](int index) { source_.setSelectedList(setlists_->itemData(index).toInt()); });
    connect(pager_, &PageRangeControl::pageRequested, &source_, &SourceSession::setSourcePage);
    connect(search_, &QLineEdit::textChanged, &source_, &SourceSession::setSearch);
    // The box is refilled first, because refreshTiles looks up the selected list among its
    // entries.
    connect(&source_, &SourceSession::sourceChanged, this, [this] {
        refreshSetlists();
        refreshTiles();
    });
    connect(&source_, &SourceSession::selectionChanged, this, &SourceSetlistPanel::refreshTiles);
    // "Übernehmen" depends on the current set list and its room.
    connect(&project, &ProjectSession::projectChanged, this, &SourceSetlistPanel::refreshEnabled);
    connect(&project, &ProjectSession::selectedSetlistChanged, this, &SourceSetlistPanel::refreshEnabled);
    // The tiles are refreshed as well as the buttons, because their interactivity depends on
    // whether work runs.
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this] {
        refreshTiles();
        refreshEnabled();
    });
    // Comes last because it touches the widgets and actions made above; it also fills the box and
    // the tiles for the first time.
    retranslate();
}

SoundTile& SourceSetlistPanel::tile(int index) const {
    return tiles_->tile(index);
}

// Points the shared menu at one tile. A later call redirects the same menu, so call this right
// before showing it.
QMenu& SourceSetlistPanel::tileMenu(int index) {
    takeOverSlot_->setData(tile(index).content().number);
    takeOverSlot_->setEnabled(!tasks_.loading());
    openDetail_->setData(tile(index).content().number);
    openDetail_->setEnabled(!tasks_.loading());
    checkDependencies_->setData(tile(index).content().number);
    checkDependencies_->setEnabled(!tasks_.loading());
    return *tileMenu_;
}

// Ends with both refreshes, because the box, the tiles and the footer hold translated texts too.
void SourceSetlistPanel::retranslate() {
    title_->setText(localized(std::string_view("Quelle")));
    menu_->retranslate();
    setlists_->setAccessibleName(localized(std::string_view("Setlist")));
    pager_->retranslate();
    search_->setPlaceholderText(localized(std::string_view("Sounds suchen …")));
    selectionMenu_->retranslate();
    takeOverSlot_->setText(localized(std::string_view("In Mein Set übernehmen")));
    openDetail_->setText(localized(std::string_view("Klangdetails öffnen")));
    checkDependencies_->setText(localized(std::string_view("Abhängigkeiten prüfen")));
    takeOver_->setText(localizedInContext("Übernehmen", "Klänge hinzufügen"));
    refreshSetlists();
    refreshTiles();
}

void SourceSetlistPanel::refreshSetlists() {
    // Shown verbatim: a file name; translated: the note that no source is open.
    name_->setText(source_.sourceURL() ? source_.sourceSetTitle() : localized(source_.sourceSetTitle()));
    // Clearing the box and adding entries move its current index; the blocker keeps these steps
    // from being signalled.
    const QSignalBlocker quiet(setlists_);
    setlists_->clear();
    const auto setlists = source_.setlists();
    if (setlists.empty()) {
        // The box is never left empty: with no set lists it holds this one note, with 0 as its
        // data.
        setlists_->addItem(localized(std::string_view("Keine Quelle geöffnet")), 0);
    }
    // Number first, as everywhere: a right-to-left window would otherwise show "name · 000". The
    // isolate keeps the entry left to right inside the box's right-to-left text.
    const bool isolated = tessaro::isRightToLeft(AppLocalization::currentLanguage());
    for (const auto& [number, name] : setlists) {
        const QString entry = QStringLiteral("%1 \u00B7 %2")
                                  .arg(number, 3, 10, QLatin1Char('0'))
                                  .arg(QString::fromStdString(name));
        setlists_->addItem(isolated ? QStringLiteral("\u2066%1\u2069").arg(entry) : entry, number);
    }
    // findData gives -1 for a list that is not in the box; max turns that into row 0.
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
}

void SourceSetlistPanel::refreshTiles() {
    const QSignalBlocker quietPicker(setlists_);
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
    pager_->setPage(source_.sourcePage());
    selectionMenu_->showMultiMode(source_.sourceMultiMode());
    // Setting the text moves the cursor to the end, which would disturb typing, so it is set only
    // when it differs. The blocker keeps the change from going back to setSearch.
    if (search_->text() != source_.search()) {
        const QSignalBlocker quietSearch(search_);
        search_->setText(source_.search());
    }
    const bool idle = !tasks_.loading();
    // Cell 0 shows slot page * kSlotsPerPage, and the cells after it count up from there.
    const int first = source_.sourcePage() * SourceSession::kSlotsPerPage;
    for (int index = 0; index < SlotTileGrid::kTiles; ++index) {
        const int number = first + index;
        // Starts as a free slot and is replaced below when the source has one at this number. Both
        // lists are filled by position, so they must follow the field order of SoundTileContent.
        SoundTileContent content{number, {}, {}, 0, false, true, false};
        const PCGSlotSummary* summary = source_.slot(number);
        if (summary != nullptr) {
            // A slot that does not match the search is dimmed, not hidden, so it keeps its cell
            // and can still be selected.
            content = {number,
                       QString::fromStdString(summary->name.str()),
                       kindWord(*summary),
                       summary->settings.colorIndex,
                       source_.selectedSourceSlots().contains(number),
                       false,
                       !source_.matchesSearch(*summary)};
        }
        tile(index).setContent(content);
        tile(index).setInteractive(summary != nullptr && idle);
        // An empty text keeps a free cell from being dragged.
        tile(index).setDragText(summary != nullptr ? source_.sourceDragPayload(number) : QString());
    }
    const std::optional<int> focused = source_.selectedSlot();
    // The focused slot is marked only while its page is shown. Dividing by the page size gives its
    // page and the remainder its cell; -1 stands for no cell.
    tiles_->setCurrentCell(focused && *focused / SourceSession::kSlotsPerPage == source_.sourcePage()
                               ? *focused % SourceSession::kSlotsPerPage
                               : -1);
    refreshFooter();
    refreshEnabled();
}

// The slot number under the keyboard ring, made from the shown page and the ring's cell.
int SourceSetlistPanel::ringSlot() const {
    return source_.sourcePage() * SourceSession::kSlotsPerPage + tiles_->ringCell();
}

void SourceSetlistPanel::moveBy(int step, bool extending) {
    if (!source_.sourceURL() || tasks_.loading()) {
        return;
    }
    // Clamping holds the ring at both ends: a step forward from the last slot selects that slot
    // again. In between, a step may cross into the next page.
    const int to = std::clamp(ringSlot() + step, 0, SourceSession::kSlotsPerSetlist - 1);
    // The page is turned before the slot is selected, so that the refresh after the selection
    // finds the slot on the shown page.
    source_.setSourcePage(to / SourceSession::kSlotsPerPage);
    // Extending passes Shift, so the session treats the step like a click with Shift held.
    source_.selectSource(to, extending ? Qt::ShiftModifier : Qt::NoModifier);
}

void SourceSetlistPanel::takeOverFromKeyboard() {
    // With nothing selected and nothing focused, the slot under the ring is taken over directly; a
    // free cell there does nothing.
    if (source_.selectedSourceSlots().empty() && !source_.selectedSlot()) {
        if (source_.slot(ringSlot()) != nullptr) {
            setlistController_.takeOverSourceSlot(ringSlot());
        }
        return;
    }
    // As the button: nothing while it rests.
    if (setlistController_.canTakeOver()) {
        setlistController_.addSelectedSlot();
    }
}

// One selected slot still shows the source's name; the count appears from two on. The number is
// inserted before the lookup, so localized() receives a finished text such as "3 Slots
// ausgewählt". An open source's name is shown untranslated.
void SourceSetlistPanel::refreshFooter() {
    const std::size_t selected = source_.selectedSourceSlots().size();
    if (selected >= 2) {
        footer_->setText(localized(QStringLiteral("%1 Slots ausgewählt").arg(selected)));
    } else {
        footer_->setText(source_.sourceURL() ? source_.sourceName() : localized(source_.sourceName()));
    }
}

// The selection menu depends only on whether work runs, while the button asks the controller,
// whose answer also changes with the project. That is why project signals lead here without
// touching the tiles.
void SourceSetlistPanel::refreshEnabled() {
    const bool idle = !tasks_.loading();
    selectionMenu_->setEnabled(idle);
    takeOver_->setEnabled(setlistController_.canTakeOver());
}

} // namespace tessaro::app
