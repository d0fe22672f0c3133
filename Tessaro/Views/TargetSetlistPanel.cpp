/*
 * Turns clicks, drops, menu entries and grid keys on a page of tiles into controller calls with
 * absolute position numbers, and shows the controller's answer. Selection, page and search text
 * belong to the controller; the panel reads them anew in refresh(), to which the change signals of
 * controller, session and task runner lead. refresh() also writes each tile's content number, and
 * the handlers read that number back to learn which position a tile index stands for. It therefore
 * has to run before input arrives, which the constructor ensures by ending in retranslate().
 */
#include "Tessaro/Views/TargetSetlistPanel.h"

#include "Tessaro/Controllers/SlotLabels.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PageRangeControl.h"
#include "Tessaro/Views/PanelHeader.h"
#include "Tessaro/Views/SelectionMenu.h"
#include "Tessaro/Views/SetlistChooser.h"
#include "Tessaro/Views/SlotTileGrid.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/TargetSelectionToolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>

namespace tessaro::app {

// The members are initialised in the order of their declaration, so tileMenu_ has to stay declared
// before the four actions that are created on it. The entries start without text and get it from
// retranslate().
TargetSetlistPanel::TargetSetlistPanel(ProjectSession& project, SetlistController& setlists,
                                       TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), project_(project), setlists_(setlists), tasks_(tasks),
      title_(PanelHeader::title(this)), name_(PanelHeader::subtitle(this)),
      chooser_(new SetlistChooser(project, setlists, tasks, this)), pager_(new PageRangeControl(this)),
      search_(new QLineEdit(this)),
      selectionMenu_(new SelectionMenu("Ziel-Auswahl", "Alle Slots auswählen", this)),
      tiles_(new SlotTileGrid(this)), toolbar_(new TargetSelectionToolbar(project, setlists, tasks, this)),
      tileMenu_(new QMenu(this)), openDetail_(tileMenu_->addAction(QString())),
      copySelection_(tileMenu_->addAction(QString())), removeSelection_(tileMenu_->addAction(QString())),
      placeFromLibrary_(tileMenu_->addAction(QString())) {
    setObjectName(QStringLiteral("targetSetlistPanel"));
    header_ = PanelHeader::row(title_, name_, nullptr);
    column()->addLayout(header_);

    auto* chooserRow = new QHBoxLayout();
    chooserRow->setSpacing(12);
    chooserRow->addWidget(chooser_, 1);
    chooserRow->addWidget(pager_);
    column()->addLayout(chooserRow);

    column()->addLayout(PanelHeader::searchRow(search_, selectionMenu_));
    column()->addWidget(tiles_);
    column()->addWidget(toolbar_);
    column()->addStretch(1);
    // The number is read at the click and not captured, because the same tiles serve all pages:
    // with 16 positions to a page, tile 3 is position 3 on page 0 and position 19 on page 1.
    connect(tiles_, &SlotTileGrid::tileClicked, this, [this](int index, Qt::KeyboardModifiers modifiers) {
        setlists_.selectTargetPosition(tile(index).content().number, modifiers);
    });
    connect(tiles_, &SlotTileGrid::stepRequested, this, &TargetSetlistPanel::moveBy);
    connect(tiles_, &SlotTileGrid::tileDoubleClicked, this, [this](int index) {
        if (const std::optional<DraftSlot> slot = slotAt(index)) {
            Q_EMIT draftDetailRequested(*slot);
        }
    });
    // Without a current set list there is nothing to open, copy or fill, so no menu comes up.
    // popup() returns at once, which is why the tile index has to travel in the actions.
    connect(tiles_, &SlotTileGrid::tileMenuRequested, this, [this](int index, const QPoint& place) {
        if (project_.currentDraftSetlist() != nullptr) {
            tileMenu(index).popup(place);
        }
    });
    // One menu serves all tiles; tileMenu() has stored the index of the tile in question in the
    // action's data. A position without a slot gives no signal.
    connect(openDetail_, &QAction::triggered, this, [this] {
        if (const std::optional<DraftSlot> slot = slotAt(openDetail_->data().toInt())) {
            Q_EMIT draftDetailRequested(*slot);
        }
    });
    // Both work on the selection, as the toolbar's buttons and the keys do.
    connect(copySelection_, &QAction::triggered, this, [this] { setlists_.copyTargetSlots(false); });
    connect(removeSelection_, &QAction::triggered, &setlists_, &SetlistController::removeTargetSelection);
    connect(placeFromLibrary_, &QAction::triggered, this, [this] {
        setlists_.beginLibrarySetlist(std::nullopt, tile(placeFromLibrary_->data().toInt()).content().number);
    });
    pager_->enableDragPageTurning();
    // The handlers capture the tile index and look up its position when asked, so setting them
    // once is enough for all pages. The first says whether a dragged text may land here, the
    // second carries out the drop.
    for (int index = 0; index < SlotTileGrid::kTiles; ++index) {
        tile(index).setDropHandlers(
            [this, index](const QString& text) {
                return setlists_.canReceiveSlotDrop(text, tile(index).content().number);
            },
            [this, index](const QString& text) {
                return setlists_.receiveDrop({text}, tile(index).content().number);
            });
    }
    connect(selectionMenu_, &SelectionMenu::multiModeToggled, &setlists_,
            &SetlistController::setTargetMultiMode);
    // A held Strg counts like the switched-on multi mode for selecting the page, whereas selecting
    // all passes false whatever the mode is.
    connect(selectionMenu_, &SelectionMenu::selectPageRequested, this, [this](bool strgHeld) {
        setlists_.selectTargetPage(SelectionScope::page, setlists_.targetMultiMode() || strgHeld);
    });
    connect(selectionMenu_, &SelectionMenu::selectAllRequested, this,
            [this] { setlists_.selectTargetPage(SelectionScope::all, false); });
    connect(selectionMenu_, &SelectionMenu::clearRequested, &setlists_,
            &SetlistController::clearTargetSelection);

    connect(pager_, &PageRangeControl::pageRequested, &setlists_, &SetlistController::setTargetPage);
    connect(search_, &QLineEdit::textChanged, &setlists_, &SetlistController::setTargetSearch);
    connect(&setlists_, &SetlistController::targetChanged, this, &TargetSetlistPanel::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &TargetSetlistPanel::refresh);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &TargetSetlistPanel::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &TargetSetlistPanel::refresh);
    retranslate();
}

SoundTile& TargetSetlistPanel::tile(int index) const {
    return tiles_->tile(index);
}

// Empty both for a free position and when there is no current set list, so callers need one test
// for the two cases.
std::optional<DraftSlot> TargetSetlistPanel::slotAt(int index) const {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    return setlist != nullptr ? setlist->slot(tile(index).content().number) : std::nullopt;
}

// Sets visibility and enabled state on each call, because the shared menu still carries what the
// previous tile left. Call it before showing the menu: the triggered handlers rely on the index
// stored here. Copying and removing need no index, since they act on the selection and not on this
// tile.
QMenu& TargetSetlistPanel::tileMenu(int index) {
    // A free position offers only the new entry; the others act on a slot.
    const bool occupied = slotAt(index).has_value();
    openDetail_->setData(index);
    placeFromLibrary_->setData(index);
    for (QAction* action : {openDetail_, copySelection_, removeSelection_}) {
        action->setVisible(occupied);
        action->setEnabled(!tasks_.loading());
    }
    placeFromLibrary_->setEnabled(!tasks_.loading());
    return *tileMenu_;
}

// The menu becomes a child of the panel and goes behind whatever the header row already holds, so
// a second call would add another widget and replace none.
void TargetSetlistPanel::setHeaderMenu(QWidget* menu) {
    menu->setParent(this);
    header_->addWidget(menu, 0, Qt::AlignVCenter);
}

void TargetSetlistPanel::retranslate() {
    openDetail_->setText(localized(std::string_view("Klangdetails öffnen")));
    copySelection_->setText(localized(std::string_view("Kopieren")));
    removeSelection_->setText(localized(std::string_view("Entfernen")));
    placeFromLibrary_->setText(localized(std::string_view("Setlisteintrag erstellen aus …")));
    title_->setText(localized(std::string_view("Ziel")));
    chooser_->retranslate();
    pager_->retranslate();
    search_->setPlaceholderText(localized(std::string_view("Im Ziel suchen …")));
    selectionMenu_->retranslate();
    toolbar_->retranslate();
    // Has to come last: the set title shown in name_ may itself be a text to translate, and
    // refresh() is where it is set.
    refresh();
}

void TargetSetlistPanel::refresh() {
    const ShownText title = setlists_.targetSetTitle();
    // A verbatim title is shown as it stands; another one is a key for the interface language.
    name_->setText(title.verbatim ? title.text : localized(title.text));
    pager_->setPage(setlists_.targetPage());
    selectionMenu_->showMultiMode(setlists_.targetMultiMode());
    // While the user types, the field already holds the controller's text, and setting it again
    // would throw the cursor to the end. When the text was changed elsewhere, the blocker keeps
    // setText() from coming back as a new search.
    if (search_->text() != setlists_.targetSearch()) {
        const QSignalBlocker quiet(search_);
        search_->setText(setlists_.targetSearch());
    }
    const bool idle = !tasks_.loading();
    selectionMenu_->setEnabled(idle);

    const DraftSetlist* setlist = project_.currentDraftSetlist();
    const std::set<int> active = setlists_.activeTargetPositions();
    // Page 2 with 16 positions to a page starts at 32, so its tiles show positions 32 to 47.
    const int first = setlists_.targetPage() * SetlistController::kPositionsPerPage;
    for (int index = 0; index < SlotTileGrid::kTiles; ++index) {
        const int position = first + index;
        const std::optional<DraftSlot> slot = setlist != nullptr ? setlist->slot(position) : std::nullopt;
        // Starts fresh for each tile, so a position that has become free keeps no name or colour
        // of its former slot.
        SoundTileContent content;
        content.number = position;
        content.selected =
            active.contains(position) || (active.empty() && position == setlists_.targetInsertionPosition());
        if (slot) {
            content.name = QString::fromStdString(slot->name);
            content.kind = slotKind(*slot);
            content.color = slotColor(*slot);
            content.empty = false;
            // A slot that does not match the search is dimmed and stays in its place, which keeps
            // tile index and position in step.
            content.dimmed = !setlists_.matchesTargetSearch(*slot);
        }
        tile(index).setContent(content);
        tile(index).setInteractive(idle && setlist != nullptr);
        tile(index).setDragText(setlists_.targetDragPayload(position));
    }
    // The keyboard works from the insertion position, else from the first selected position of the page.
    const auto onPage = [first](int position) {
        return position >= first && position < first + SlotTileGrid::kTiles;
    };
    const int insertion = setlists_.targetInsertionPosition();
    const auto selected = std::find_if(active.begin(), active.end(), onPage);
    // The set is sorted, so the match is the lowest selected position on the page. On page 1 (16
    // to 31) with insertion position 5 and selection 3, 18, 20 the ring goes to cell 18 - 16 = 2.
    // With neither on the page, -1 leaves no current cell.
    tiles_->setCurrentCell(onPage(insertion)          ? insertion - first
                           : selected != active.end() ? *selected - first
                                                      : -1);
}

void TargetSetlistPanel::moveBy(int step, bool extending) {
    if (tasks_.loading() || project_.currentDraftSetlist() == nullptr) {
        return;
    }
    // The ring cell counts within the shown page, so the target is worked out before the page
    // turns; a refresh on the way may move the ring. From cell 15 of page 1, a step of 1 goes from
    // 31 to 32, the first position of page 2.
    const int ring = setlists_.targetPage() * SetlistController::kPositionsPerPage + tiles_->ringCell();
    // Steps past an end stop at the end: from 120 a step of 16 gives 136, which becomes 127.
    const int to = std::clamp(ring + step, 0, SetlistController::kPositions - 1);
    setlists_.setTargetPage(to / SetlistController::kPositionsPerPage);
    setlists_.selectTargetPosition(to, extending ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace tessaro::app
