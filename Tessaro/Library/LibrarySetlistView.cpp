/*
 * Shows the dialog that puts a library sound on a setlist slot. The choices live in state_, which
 * exists only once takeInputs() has received both sides' rows; handlers change the state and then
 * call refresh(), which writes it back into the widgets. The refreshing_ flag keeps those writes
 * from being taken for user input. Confirming and dropping both hand the sound to setlists_ with
 * the original request, and while the task runner is loading the controls are locked and dismissal
 * can be refused.
 */
#include "Tessaro/Library/LibrarySetlistView.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Setlists/PageRangeControl.h"
#include "Tessaro/Setlists/SoundTile.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kPlacementMargin = 24;
constexpr int kPlacementColumnGap = 20;
constexpr int kLeftWidth = 390;
constexpr int kAddressWidth = 94;
constexpr int kCellHeight = 80;
const QColor kPlacementWarningColor(0xFF, 0x9F, 0x0A); // orange
const QColor kPlacementErrorColor(0xFF, 0x45, 0x3A);   // red
// Both values sit on column 0 of a sound's item: the row's ID for the selection and the text that
// a drag carries.
constexpr int kRowIDRole = Qt::UserRole;
constexpr int kDragRole = Qt::UserRole + 1;

// The sound list: a dragged row carries its drag value as plain text, read by the dialog's cells only.
class SoundRowList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    // Returns nothing unless exactly one row is dragged, and Qt then starts no drag. The caller
    // takes ownership of the returned data.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.size() != 1) {
            return nullptr;
        }
        auto* data = new QMimeData();
        data->setText(items.front()->data(0, kDragRole).toString());
        return data;
    }
};

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(StudioTheme::font(14, QFont::DemiBold));
    return label;
}

// The group makes its buttons exclusive, and `id` is what its idClicked signal reports and what
// refresh() uses to find the button again.
QPushButton* segmentButton(const QString& text, QButtonGroup* group, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    group->addButton(button, id);
    return button;
}

// A label draws its text in the WindowText colour; changing a copy of the palette leaves its other
// colours alone.
void colorText(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The controller must hold a request when this runs, because it is read without a check; fill()
// makes sure of that.
LibrarySetlistView::LibrarySetlistView(QDialog& dialog, SetlistController& setlists, ProjectSession& project,
                                       LibrarySetlistRows& rows, TaskRunner& tasks)
    : QWidget(&dialog), dialog_(dialog), setlists_(setlists), project_(project), rows_(rows), tasks_(tasks),
      request_(*setlists.librarySetlistRequest()) {
    // The widgets must exist before signals arrive and before refresh() writes to them.
    build();
    // The state starts from rows read for this request, never from an earlier read still at hand.
    connect(&rows_, &LibrarySetlistRows::rowsChanged, this, &LibrarySetlistView::takeInputs);
    connect(&project_, &ProjectSession::projectChanged, this, &LibrarySetlistView::takeInputs);
    connect(&setlists_, &SetlistController::librarySetlistChanged, this, [this] { refresh(); });
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this] { refresh(); });
    // Key presses and close events go to the dialog, not to this child widget, so they have to be
    // watched there.
    dialog_.installEventFilter(this);
    // With no state yet, this first call shows the waiting form: columns disabled, busy indicator
    // visible and the confirm button off.
    refresh();
}

// Returns null and leaves the dialog untouched when no request is open. Otherwise it installs a
// layout, so the dialog must not have one yet. The dialog owns the view as its parent; the caller
// must not delete the returned pointer.
LibrarySetlistView* LibrarySetlistView::fill(QDialog& dialog, SetlistController& setlists,
                                             ProjectSession& project, LibrarySetlistRows& rows,
                                             TaskRunner& tasks) {
    if (!setlists.librarySetlistRequest()) {
        return nullptr;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new LibrarySetlistView(dialog, setlists, project, rows, tasks);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(std::string_view("Zur Setlist hinzufügen …")));
    dialog.setFixedSize(kWidth, kHeight);
    return view;
}

// Creates the widgets and connects them, once per view. They can send signals before the first
// inputs have arrived, which is why the handlers test state_ first.
void LibrarySetlistView::build() {
    setObjectName(QStringLiteral("librarySetlistView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPlacementMargin, kPlacementMargin, kPlacementMargin, kPlacementMargin);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(localized(std::string_view("Zur Setlist hinzufügen …")), this);
    title->setFont(StudioTheme::font(20, QFont::Bold));
    close_ = new QPushButton(localized(std::string_view("Schließen")), this);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    columns_ = new QWidget(this);
    auto* columns = new QHBoxLayout(columns_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kPlacementColumnGap);

    auto* left = new QWidget(columns_);
    left->setFixedWidth(kLeftWidth);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);
    leftColumn->addWidget(headline(localized(std::string_view("Klang auswählen")), left));
    kind_ = new QButtonGroup(this);
    side_ = new QButtonGroup(this);
    auto* kinds = new QHBoxLayout();
    kinds->setSpacing(0);
    // The button IDs are the state's own kind constants, so a clicked ID can go straight to
    // setKind().
    kinds->addWidget(segmentButton(localized(std::string_view("Programs")), kind_, LibrarySetlistDialogState::kPrograms, left));
    kinds->addWidget(segmentButton(localized(std::string_view("Combis")), kind_, LibrarySetlistDialogState::kCombis, left));
    leftColumn->addLayout(kinds);
    auto* sides = new QHBoxLayout();
    sides->setSpacing(0);
    // 0 is the source and 1 the target; the click handler and refresh() both rely on these
    // numbers.
    sides->addWidget(segmentButton(localized(std::string_view("Quelle")), side_, 0, left));
    sides->addWidget(segmentButton(localized(std::string_view("Ziel")), side_, 1, left));
    leftColumn->addLayout(sides);
    auto* filters = new QHBoxLayout();
    bankMenu_ = new QComboBox(left);
    bankMenu_->setFixedWidth(132);
    bankMenu_->setAccessibleName(localized(std::string_view("Bank")));
    search_ = new QLineEdit(left);
    search_->setPlaceholderText(localized(std::string_view("Suchen …")));
    search_->setClearButtonEnabled(true);
    filters->addWidget(bankMenu_);
    filters->addWidget(search_, 1);
    leftColumn->addLayout(filters);
    sounds_ = new SoundRowList(left);
    sounds_->setColumnCount(2);
    sounds_->setHeaderLabels(
        {localized(std::string_view("Adresse")), localized(std::string_view("Name"))});
    sounds_->header()->setStretchLastSection(true);
    sounds_->header()->resizeSection(0, kAddressWidth);
    sounds_->header()->setSectionsMovable(false);
    sounds_->setRootIsDecorated(false);
    sounds_->setUniformRowHeights(true);
    sounds_->setSelectionMode(QAbstractItemView::SingleSelection);
    sounds_->setDragEnabled(true);
    sounds_->setDragDropMode(QAbstractItemView::DragOnly);
    leftColumn->addWidget(sounds_, 1);
    columns->addWidget(left);

    auto* right = new QWidget(columns_);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(12);
    rightColumn->addWidget(headline(localized(std::string_view("Ziel")), right));
    setlistMenu_ = new QComboBox(right);
    setlistMenu_->setAccessibleName(localized(std::string_view("Setlist")));
    rightColumn->addWidget(setlistMenu_);
    auto* pagerRow = new QHBoxLayout();
    pager_ = new PageRangeControl(right);
    pagerRow->addStretch(1);
    pagerRow->addWidget(pager_);
    rightColumn->addLayout(pagerRow);
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    // The tiles are made once and refilled for each page. Four go in a row, so index 6 lands in
    // row 1, column 2, both counted from 0.
    for (int index = 0; index < LibrarySetlistDialogState::kCellsPerPage; ++index) {
        auto* tile = new SoundTile(right);
        tile->setMinimumWidth(10);
        tile->setFixedHeight(kCellHeight);
        tile->setLayoutDirection(Qt::LeftToRight);
        cells_[static_cast<std::size_t>(index)] = tile;
        grid->addWidget(tile, index / 4, index % 4);
        // The position is read from the tile at the moment of the click, because the same tile
        // stands for another slot after a page change.
        connect(tile, &SoundTile::clicked, this, [this, tile] {
            if (state_) {
                state_->setPosition(tile->content().number);
                refresh();
            }
        });
        // The first handler only tests whether the text names a row that may be dropped; the
        // second carries out the drop. Both pass busy() along, so the state can take running work
        // into account.
        tile->setDropHandlers(
            [this](const QString& text) { return state_ && state_->droppedRow({text}, busy()).has_value(); },
            [this, tile](const QString& text) {
                if (!state_) {
                    return false;
                }
                // When the state yields no row, nothing is applied and the drop is reported as
                // refused. Otherwise the dropped row itself is applied, not the sound selected in
                // the list.
                const std::optional<SoundBrowserRow> row = state_->drop({text}, tile->content().number, busy());
                if (!row) {
                    return false;
                }
                setlists_.applyLibrarySetlist(*row, state_->listID(), state_->position(), request_);
                refresh();
                return true;
            });
    }
    // The grid reads left to right in every interface language.
    right->setLayoutDirection(Qt::LeftToRight);
    rightColumn->addLayout(grid);
    warning_ = new QLabel(right);
    warning_->setWordWrap(true);
    colorText(warning_, kPlacementWarningColor);
    rightColumn->addWidget(warning_);
    rightColumn->addStretch(1);
    columns->addWidget(right, 1);
    column->addWidget(columns_, 1);

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    // Selectable, so that the user can copy the message.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colorText(error_, kPlacementErrorColor);
    column->addWidget(error_);

    auto* footer = new QHBoxLayout();
    progress_ = new BusyIndicator(this);
    soundName_ = new QLabel(this);
    soundName_->setFont(StudioTheme::font(14, QFont::DemiBold));
    confirm_ = new QPushButton(this);
    confirm_->setDefault(true);
    footer->addWidget(progress_);
    footer->addWidget(soundName_);
    footer->addStretch(1);
    footer->addWidget(confirm_);
    column->addLayout(footer);

    // Closing is asked of the controller that holds the request; the view does not close the
    // dialog itself.
    connect(close_, &QPushButton::clicked, &setlists_, &SetlistController::closeLibrarySetlist);
    connect(confirm_, &QPushButton::clicked, this, &LibrarySetlistView::confirm);
    // idClicked comes only from real clicks, not from the setChecked() calls in refresh(), so this
    // handler and the next need no test of refreshing_.
    connect(kind_, &QButtonGroup::idClicked, this, [this](int id) {
        if (state_) {
            state_->setKind(id);
            refresh();
        }
    });
    connect(side_, &QButtonGroup::idClicked, this, [this](int id) {
        if (state_) {
            state_->setTargetSounds(id == 1);
            refresh();
        }
    });
    // Clearing and refilling the menu in refresh() also changes its index. Without the refreshing_
    // test those changes would overwrite the bank held in the state. The search, sound and setlist
    // handlers need the test for the same reason.
    connect(bankMenu_, &QComboBox::currentIndexChanged, this, [this] {
        if (state_ && !refreshing_) {
            state_->setBank(bankMenu_->currentData().toLongLong());
            refresh();
        }
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (state_ && !refreshing_) {
            state_->setSearch(text);
            refresh();
        }
    });
    connect(sounds_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!state_ || refreshing_) {
            return;
        }
        const QList<QTreeWidgetItem*> chosen = sounds_->selectedItems();
        // An emptied selection is ignored, so the state keeps the sound chosen last.
        if (!chosen.isEmpty()) {
            state_->setSoundID(chosen.front()->data(0, kRowIDRole).toString().toStdString());
            // The list itself stays: it is the one sending this signal.
            refresh(false);
        }
    });
    connect(setlistMenu_, &QComboBox::currentIndexChanged, this, [this] {
        // The index is -1 when the menu has no current entry, and there would be no ID to read
        // then.
        if (state_ && !refreshing_ && setlistMenu_->currentIndex() >= 0) {
            // The text was written by refresh() from a UUID, so it is expected to parse; value()
            // throws if it does not.
            state_->setListID(UUID::fromString(setlistMenu_->currentData().toString().toStdString()).value());
            refresh();
        }
    });
    connect(pager_, &PageRangeControl::pageRequested, this, [this](int page) {
        if (state_) {
            state_->setPage(page);
            refresh();
        }
    });
}

// Takes in new rows or a changed project. While either side is still loading it leaves everything
// as it is, and the rows' next signal brings it back here.
void LibrarySetlistView::takeInputs() {
    const std::optional<LibrarySetlistSides> sides = rows_.sides();
    if (!sides) {
        return;
    }
    const std::optional<KronosProject>& shown = project_.project();
    // Without an open project, the one the request expects stands in. The copy is made because the
    // state takes the project over by move.
    KronosProject project = shown ? *shown : request_.expected;
    // The first arrival creates the state from the request; later ones go into the same object
    // through setInputs() and do not start over.
    const bool first = !state_;
    if (first) {
        state_.emplace(request_, std::move(project), sides->source, sides->target);
    } else {
        state_->setInputs(std::move(project), sides->source, sides->target);
    }
    refresh();
    // This has to follow refresh(), which creates the list items and selects one. It happens only
    // the first time, so later updates do not pull the list back to the selection.
    if (first) {
        centreSelection();
    }
}

bool LibrarySetlistView::busy() const {
    return tasks_.loading();
}

// Checks again what refresh() requires before enabling the button: no running work, a chosen sound
// and an existing setlist.
void LibrarySetlistView::confirm() {
    if (!state_ || busy()) {
        return;
    }
    if (const std::optional<SoundBrowserRow> sound = state_->sound(); sound && state_->list() != nullptr) {
        setlists_.applyLibrarySetlist(*sound, state_->listID(), state_->position(), request_);
        refresh();
    }
}

void LibrarySetlistView::centreSelection() {
    const QList<QTreeWidgetItem*> chosen = sounds_->selectedItems();
    if (!chosen.isEmpty()) {
        sounds_->scrollToItem(chosen.front(), QAbstractItemView::PositionAtCenter);
    }
}

// Writes the whole state into the widgets. `rebuildList` false leaves the sound list alone, for a
// call that comes from the list's own selection signal. A call made while another is running
// returns at once.
void LibrarySetlistView::refresh(bool rebuildList) {
    if (refreshing_) {
        return;
    }
    // Stays set until the end, so each way out below has to lower it again; otherwise later
    // refreshes and most of the handlers would do nothing.
    refreshing_ = true;
    const bool working = busy();
    const bool ready = state_.has_value();
    close_->setEnabled(!working);
    columns_->setEnabled(!working && ready);
    progress_->setVisible(working || !ready);

    // An error from placing the sound takes precedence over a side's failure to load. The rows'
    // issue is asked for only once the state exists.
    const std::optional<QString>& placementError = setlists_.librarySetlistError();
    const QString rowsIssue = ready ? rows_.issue() : QString();
    const QString error = placementError ? *placementError : rowsIssue;
    error_->setText(localized(error));
    error_->setVisible(!error.isEmpty());

    // Nothing below can run without a state. The button still gets its usual text, so the footer
    // is complete while the rows load.
    if (!ready) {
        soundName_->clear();
        warning_->hide();
        confirm_->setText(localizedInContext("Übernehmen", "Klänge hinzufügen"));
        confirm_->setEnabled(false);
        refreshing_ = false;
        return;
    }
    const LibrarySetlistDialogState& state = *state_;
    kind_->button(state.kind())->setChecked(true);
    side_->button(state.targetSounds() ? 1 : 0)->setChecked(true);

    // The menu is built anew from the banks the state lists now. "All banks" carries its own value
    // as data, so the search for the current bank finds it like any other entry.
    bankMenu_->clear();
    bankMenu_->addItem(localized(std::string_view("Alle Banken")),
                       QVariant::fromValue<qlonglong>(LibrarySetlistDialogState::kAllBanks));
    for (const std::int64_t bank : state.banks()) {
        bankMenu_->addItem(state.bankName(bank), QVariant::fromValue<qlonglong>(bank));
    }
    const int bankIndex = bankMenu_->findData(QVariant::fromValue<qlonglong>(state.bank()));
    if (bankIndex >= 0) {
        bankMenu_->setCurrentIndex(bankIndex);
    } else {
        // A bank the chosen side no longer lists filters everything out; the menu shows it as it reads.
        bankMenu_->addItem(state.bankName(state.bank()), QVariant::fromValue<qlonglong>(state.bank()));
        bankMenu_->setCurrentIndex(bankMenu_->count() - 1);
    }
    // While the user types, both texts are already equal. Setting the text again would move the
    // cursor to the end.
    if (search_->text() != state.search()) {
        search_->setText(state.search());
    }

    const QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QTreeWidgetItem* chosen = nullptr;
    if (rebuildList) {
        sounds_->clear();
    }
    // With `rebuildList` false the loop runs over an empty list, `chosen` stays null and the
    // selection below is not touched.
    for (const SoundBrowserRow& row : rebuildList ? state.rows() : std::vector<SoundBrowserRow>{}) {
        auto* item = new QTreeWidgetItem(sounds_, {state.addressLabel(row), QString::fromStdString(row.name())});
        item->setFont(0, monospaced);
        item->setData(0, kRowIDRole, QString::fromStdString(row.id()));
        item->setData(0, kDragRole, state.dragValue(row));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // The selection is matched by row ID and not by position, so it finds its sound again
        // after a filter has changed the order or number of rows.
        if (state.soundID() && *state.soundID() == row.id()) {
            chosen = item;
        }
    }
    if (chosen != nullptr) {
        chosen->setSelected(true);
        sounds_->setCurrentItem(chosen);
    }

    setlistMenu_->clear();
    for (const auto& [id, entry] : state.setlistEntries()) {
        setlistMenu_->addItem(entry, QString::fromStdString(id.toString()));
    }
    const int listIndex = setlistMenu_->findData(QString::fromStdString(state.listID().toString()));
    // If the state's setlist is not among the entries, the index is -1 and the menu shows no
    // choice.
    setlistMenu_->setCurrentIndex(listIndex);

    pager_->setPage(state.page());
    // The cells fill the tiles from the first one on. cells_ is indexed without a check, so the
    // state must not return more cells than build() made tiles.
    const std::vector<LibrarySetlistCell> cells = state.cells();
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const LibrarySetlistCell& cell = cells[index];
        SoundTileContent content;
        content.number = cell.position;
        content.name = cell.name;
        content.kind = cell.kind;
        content.color = cell.color;
        content.selected = cell.selected;
        content.empty = cell.empty;
        cells_[index]->setContent(content);
        cells_[index]->setInteractive(true);
    }

    // An occupied slot shows the warning and also turns the button's text into "Ersetzen", so both
    // follow from this one value.
    const bool occupied = state.occupied();
    warning_->setText(localized(std::string_view(
        "Dieser Setlist-Slot ist belegt und wird ersetzt. Der bisherige Klang bleibt in der Bibliothek.")));
    warning_->setVisible(occupied);
    const std::optional<SoundBrowserRow> sound = state.sound();
    soundName_->setText(sound ? QString::fromStdString(sound->name()) : QString());
    confirm_->setText(occupied ? localized(std::string_view("Ersetzen"))
                               : localizedInContext("Übernehmen", "Klänge hinzufügen"));
    confirm_->setEnabled(!working && sound.has_value() && state.list() != nullptr);
    refreshing_ = false;
}

// Holds back key presses and close requests of the dialog while work runs. refuseSheetDismissal()
// has the last word on each event; returning true keeps a refused one from reaching the dialog.
bool LibrarySetlistView::eventFilter(QObject* watched, QEvent* event) {
    // Only a dismissal asks whether work runs: the dialog still gets events while the window that owns
    // the task runner is being torn down around it.
    const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
    if (watched == &dialog_ && dismissal && busy() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro::app
