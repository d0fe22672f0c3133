/*
 * Shows the opened source as a set-list picker, a page of slot tiles and a take-over button. The
 * SourceSession holds list, page, search and selection: the widgets pass user input to it, and its
 * signals lead back to the refresh methods, which write its state into the widgets. Signals are
 * blocked where such a write would otherwise return to the session as input. Taking slots over is
 * left to the SetlistController, which also decides whether the button is enabled. The constructor
 * creates all widgets and menu actions before retranslate() fills them for the first time.
 */
#include "Tessaro/Views/SourceSetlistPanel.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PageRangeControl.h"
#include "Tessaro/Views/PanelHeader.h"
#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/SourceMenu.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

namespace tessaro::app {

namespace {

// The word a source tile shows for what its slot plays.
QString kindWord(const PCGSlotSummary& summary) {
    // A slot without a reference counts as a song. With one, everything that is not a combi is
    // shown as a program.
    if (!summary.reference) {
        return QStringLiteral("SONG");
    }
    return summary.reference->kind == PCGObjectKind::combi ? QStringLiteral("COMBI") : QStringLiteral("PROG");
}

} // namespace

SourceSetlistPanel::SourceSetlistPanel(SourceSession& source, SetlistController& setlists,
                                       ProjectSession& project, TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), source_(source), setlistController_(setlists), tasks_(tasks),
      title_(PanelHeader::title(this)), name_(PanelHeader::subtitle(this)),
      menu_(new SourceMenu(source, tasks, this)), setlists_(new QComboBox(this)),
      pager_(new PageRangeControl(this)), search_(new QLineEdit(this)),
      selectionButton_(PanelHeader::selectionButton(this)), selectionMenu_(new QMenu(this)),
      tileMenu_(new QMenu(this)), footer_(new QLabel(this)), takeOver_(new QPushButton(this)) {
    setObjectName(QStringLiteral("sourceSetlistPanel"));
    column()->addLayout(PanelHeader::row(title_, name_, menu_));

    auto* picker = new QHBoxLayout();
    picker->setSpacing(12);
    // Ignored makes the layout disregard the width of the longest set-list name, so a long name
    // cannot widen the panel. The minimum width below keeps the picker usable.
    setlists_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setlists_->setMinimumHeight(PanelMenuButton::kHeight);
    setlists_->setMinimumWidth(120);
    picker->addWidget(setlists_, 1);
    picker->addWidget(pager_);
    column()->addLayout(picker);

    column()->addLayout(PanelHeader::searchRow(search_, selectionButton_));
    buildSelectionMenu();

    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        auto* tile = new SoundTile(this);
        tiles_[index] = tile;
        // Fills the grid row by row: with four columns, index 5 would stand in row 1, column 1.
        grid->addWidget(tile, static_cast<int>(index) / kColumns, static_cast<int>(index) % kColumns);
        // The slot number is read from the tile at the moment of the click, because the same tile
        // shows another slot after a page change.
        connect(tile, &SoundTile::clicked, this, [this, tile](Qt::KeyboardModifiers modifiers) {
            source_.selectSource(tile->content().number, modifiers);
        });
        connect(tile, &SoundTile::contextMenuRequested, this,
                [this, index](const QPoint& place) { tileMenu(static_cast<int>(index)).popup(place); });
    }
    column()->addLayout(grid);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    footer_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(footer_);
    // As with the picker, a long source name must not set the width of the panel.
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    takeOver_->setObjectName(QStringLiteral("takeOverButton"));
    takeOver_->setIcon(StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowRight));
    takeOver_->setDefault(true);
    footer->addWidget(footer_, 1);
    footer->addWidget(takeOver_);
    column()->addLayout(footer);
    column()->addStretch(1);

    // One action serves all tiles. tileMenu() puts the slot number into its data before the menu
    // opens, and the handler reads it back when triggered.
    takeOverSlot_ = tileMenu_->addAction(QString());
    connect(takeOverSlot_, &QAction::triggered, this,
            [this] { setlistController_.takeOverSourceSlot(takeOverSlot_->data().toInt()); });
    connect(takeOver_, &QPushButton::clicked, &setlistController_, &SetlistController::addSelectedSlot);
    connect(setlists_, &QComboBox::activated, this,
            [this](int index) { source_.setSelectedList(setlists_->itemData(index).toInt()); });
    connect(pager_, &PageRangeControl::pageRequested, &source_, &SourceSession::setSourcePage);
    // textChanged also fires for setText(), so refreshTiles() blocks it while it writes the
    // session's search into the field.
    connect(search_, &QLineEdit::textChanged, &source_, &SourceSession::setSearch);
    // The picker is rebuilt first, because refreshTiles() then looks up the selected list among
    // its entries.
    connect(&source_, &SourceSession::sourceChanged, this, [this] {
        refreshSetlists();
        refreshTiles();
    });
    connect(&source_, &SourceSession::selectionChanged, this, &SourceSetlistPanel::refreshTiles);
    // "Übernehmen" depends on the current set list and its room.
    connect(&project, &ProjectSession::projectChanged, this, &SourceSetlistPanel::refreshEnabled);
    connect(&project, &ProjectSession::selectedSetlistChanged, this, &SourceSetlistPanel::refreshEnabled);
    // Tiles take no clicks while a task is loading, so both the start and the end of loading have
    // to redraw them.
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this] {
        refreshTiles();
        refreshEnabled();
    });
    retranslate();
}

// The actions start without text; retranslate() names them, so it may run only after this method.
void SourceSetlistPanel::buildSelectionMenu() {
    multiMode_ = selectionMenu_->addAction(QString());
    multiMode_->setCheckable(true);
    selectPage_ = selectionMenu_->addAction(QString());
    selectAll_ = selectionMenu_->addAction(QString());
    clearSelection_ = selectionMenu_->addAction(QString());
    connect(selectionButton_, &PanelMenuButton::clicked, this, [this] {
        // Opens the menu at the button's lower left corner.
        selectionMenu_->popup(selectionButton_->mapToGlobal(QPoint(0, selectionButton_->height())));
    });
    // toggled also fires when code sets the check mark, which is why refreshTiles() blocks this
    // action while doing so.
    connect(multiMode_, &QAction::toggled, &source_, &SourceSession::setSourceMultiMode);
    connect(selectPage_, &QAction::triggered, this, [this] {
        // triggered carries no modifier keys, so the keyboard is asked directly. Holding Ctrl has
        // the same effect here as the multi-selection mode.
        const bool strg = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        source_.selectSourcePage(SelectionScope::page, source_.sourceMultiMode() || strg);
    });
    connect(selectAll_, &QAction::triggered, this,
            [this] { source_.selectSourcePage(SelectionScope::all, false); });
    connect(clearSelection_, &QAction::triggered, &source_, &SourceSession::clearSourceSelection);
}

// Aims the shared menu at the slot the tile shows now and returns it ready to open. The next call
// aims the same menu elsewhere, so open it before asking for another. An index outside the tiles
// throws, as at() checks it.
QMenu& SourceSetlistPanel::tileMenu(int index) {
    takeOverSlot_->setData(tiles_.at(static_cast<std::size_t>(index))->content().number);
    takeOverSlot_->setEnabled(!tasks_.loading());
    return *tileMenu_;
}

void SourceSetlistPanel::retranslate() {
    title_->setText(localized(std::string_view("Quelle")));
    menu_->retranslate();
    setlists_->setAccessibleName(localized(std::string_view("Setlist")));
    pager_->retranslate();
    search_->setPlaceholderText(localized(std::string_view("Sounds suchen …")));
    selectionButton_->setAccessibleName(localized(std::string_view("Quell-Auswahl")));
    selectionButton_->setToolTip(localized(std::string_view("Auswahl: Strg-Klick oder Umschalt-Klick")));
    multiMode_->setText(localized(std::string_view("Mehrfachauswahl")));
    selectPage_->setText(localized(std::string_view("Seite auswählen")));
    selectAll_->setText(localized(std::string_view("Alle 128 Slots auswählen")));
    clearSelection_->setText(localized(std::string_view("Auswahl aufheben")));
    takeOverSlot_->setText(localized(std::string_view("In Mein Set übernehmen")));
    takeOver_->setText(localized(std::string_view("Übernehmen")));
    refreshSetlists();
    refreshTiles();
}

// Rebuilds the picker from the session's lists and selects the current one again. The tiles are
// not touched.
void SourceSetlistPanel::refreshSetlists() {
    // Shown verbatim: a file name; translated: the note that no source is open.
    name_->setText(source_.sourceURL() ? source_.sourceSetTitle() : localized(source_.sourceSetTitle()));
    // Clearing and refilling changes the current index several times; the blocker keeps these
    // steps from being announced.
    const QSignalBlocker quiet(setlists_);
    setlists_->clear();
    const auto setlists = source_.setlists();
    if (setlists.empty()) {
        // The placeholder carries 0 as its data, so every entry in the picker holds a number.
        setlists_->addItem(localized(std::string_view("Keine Quelle geöffnet")), 0);
    }
    for (const auto& [number, name] : setlists) {
        // List 7 named "Live" appears as "007 · Live". The name goes in last, so a "%1" inside it
        // stays as written.
        setlists_->addItem(QStringLiteral("%1 \u00B7 %2")
                               .arg(number, 3, 10, QLatin1Char('0'))
                               .arg(QString::fromStdString(name)),
                           number);
    }
    // findData() gives -1 for a list that is not there; max() turns that into 0, the first entry.
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
}

// Writes the session's list, page, mode and search into the controls, then fills each tile, and
// ends with the footer and the buttons.
void SourceSetlistPanel::refreshTiles() {
    const QSignalBlocker quietPicker(setlists_);
    // A selection change runs this method without refreshSetlists(), so the picker is brought into
    // step here too.
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
    pager_->setPage(source_.sourcePage());
    {
        // The inner block ends the blocking right after the check mark is set.
        const QSignalBlocker quietMode(multiMode_);
        multiMode_->setChecked(source_.sourceMultiMode());
    }
    // An unchanged text is left alone, which keeps the cursor in place while the user types.
    if (search_->text() != source_.search()) {
        const QSignalBlocker quietSearch(search_);
        search_->setText(source_.search());
    }
    const bool idle = !tasks_.loading();
    // Slots count from 0: with 16 on a page, page 2 would start at 32 and its tile at index 3
    // would show slot 35.
    const int first = source_.sourcePage() * SourceSession::kSlotsPerPage;
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const int number = first + static_cast<int>(index);
        // Starts as an empty, unselected tile that has only its number. It stays so when the
        // session has no slot there, even if that number is in the selection.
        SoundTileContent content{number, {}, {}, 0, false, true, false};
        const PCGSlotSummary* summary = source_.slot(number);
        if (summary != nullptr) {
            content = {number,
                       QString::fromStdString(summary->name),
                       kindWord(*summary),
                       summary->settings.colorIndex,
                       source_.selectedSourceSlots().contains(number),
                       false,
                       !source_.matchesSearch(*summary)};
        }
        tiles_[index]->setContent(content);
        // Empty slots never react; occupied ones do only while nothing is loading.
        tiles_[index]->setInteractive(summary != nullptr && idle);
    }
    refreshFooter();
    refreshEnabled();
}

void SourceSetlistPanel::refreshFooter() {
    const std::size_t selected = source_.selectedSourceSlots().size();
    // The count appears from two slots on: three give "3 Slots ausgewählt", while none or one
    // leaves the source's name.
    if (selected >= 2) {
        footer_->setText(localized(QString::number(selected) + QStringLiteral(" Slots ausgewählt")));
    } else {
        // With a source open the name is shown as it is; without one it is a note to translate.
        footer_->setText(source_.sourceURL() ? source_.sourceName() : localized(source_.sourceName()));
    }
}

// The selection menu depends on loading alone. Take-over is asked of the controller each time, so
// this also runs when the project or its selected set list changes.
void SourceSetlistPanel::refreshEnabled() {
    const bool idle = !tasks_.loading();
    selectionButton_->setEnabled(idle);
    takeOver_->setEnabled(setlistController_.canTakeOver());
}

} // namespace tessaro::app
