/*
 * Offers cut, copy, paste, move and remove for the slots selected in the target set list, with a
 * line of text on the selection and the fill level. The buttons hand their work to the
 * SetlistController; the toolbar keeps no selection of its own and reads it anew in refresh
 * whenever the target, project, current set list, loading state or clipboard changes. The move
 * menu is filled just before it opens. Independently of that, fitButtons drops the titles when the
 * row is too narrow for them.
 */
#include "Tessaro/Views/TargetSelectionToolbar.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace tessaro::app {

namespace {

constexpr int kToolbarCaptionSize = 11;
constexpr int kToolbarButtonGap = 8;
constexpr int kSetlistsPerGroup = 16;

// A position or set-list number as the instrument shows it, "000" to "127".
QString numbered(int number) {
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

QToolButton* toolbarButton(const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

QToolButton* toolbarButton(const char* icon, QStyle::StandardPixmap fallback, QWidget* parent) {
    return toolbarButton(StudioTheme::symbol({icon}, fallback), parent);
}

} // namespace

TargetSelectionToolbar::TargetSelectionToolbar(ProjectSession& project, SetlistController& setlists,
                                               TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), project_(project), setlists_(setlists), tasks_(tasks), selection_(new QLabel(this)),
      count_(new QLabel(this)), cut_(toolbarButton("edit-cut", QStyle::SP_DialogResetButton, this)),
      copy_(toolbarButton("edit-copy", QStyle::SP_FileDialogDetailedView, this)),
      paste_(toolbarButton("edit-paste", QStyle::SP_DialogApplyButton, this)),
      move_(toolbarButton("go-next", QStyle::SP_ArrowRight, this)),
      // Our own symbol: many themes lack the trash icon, and the standard one tints into a plain block.
      remove_(toolbarButton(StudioTheme::ownSymbol("Trash"), this)), moveMenu_(new QMenu(this)) {
    setObjectName(QStringLiteral("targetSelectionToolbar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* texts = new QHBoxLayout();
    for (QLabel* label : {selection_, count_}) {
        label->setFont(StudioTheme::font(kToolbarCaptionSize));
        StudioTheme::useSecondaryText(label);
    }
    texts->addWidget(selection_);
    texts->addStretch(1);
    texts->addWidget(count_);
    column->addLayout(texts);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(kToolbarButtonGap);
    remove_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    move_->setMenu(moveMenu_);
    // A press opens the menu at once, so this button needs no clicked connection; the menu's
    // entries do the work.
    move_->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* button : {cut_, copy_, paste_, move_, remove_}) {
        actions->addWidget(button);
    }
    actions->addStretch(1);
    column->addLayout(actions);

    // Cut and copy go through the same call and differ only in the flag.
    connect(cut_, &QToolButton::clicked, this, [this] { setlists_.copyTargetSlots(true); });
    connect(copy_, &QToolButton::clicked, this, [this] { setlists_.copyTargetSlots(false); });
    connect(paste_, &QToolButton::clicked, &setlists_, &SetlistController::pasteTargetSlots);
    connect(remove_, &QToolButton::clicked, &setlists_, &SetlistController::removeTargetSelection);
    // Which destinations are possible depends on the selection and the project at that moment.
    // Building on opening keeps the entries current without refresh having to rebuild them.
    connect(moveMenu_, &QMenu::aboutToShow, this, &TargetSelectionToolbar::buildMoveMenu);
    connect(&setlists_, &SetlistController::targetChanged, this, &TargetSelectionToolbar::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &TargetSelectionToolbar::refresh);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &TargetSelectionToolbar::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &TargetSelectionToolbar::refresh);
    // Paste follows the clipboard: copying anything anywhere else puts it to rest.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &TargetSelectionToolbar::refresh);
    }
    retranslate();
}

// Fills the menu before handing it out, so that a caller can read its entries without opening it.
// Opening it later fills it once more.
QMenu& TargetSelectionToolbar::moveMenu() {
    buildMoveMenu();
    return *moveMenu_;
}

void TargetSelectionToolbar::retranslate() {
    cut_->setText(localized(std::string_view("Ausschneiden")));
    cut_->setToolTip(localized(std::string_view("Strg+X · Erst beim Einfügen wird verschoben")));
    copy_->setText(localized(std::string_view("Kopieren")));
    copy_->setToolTip(localized(std::string_view("Strg+C")));
    paste_->setText(localized(std::string_view("Einfügen")));
    paste_->setToolTip(localized(std::string_view("Strg+V · Ab dem ausgewählten freien Platz")));
    move_->setText(localized(std::string_view("Verschieben")));
    remove_->setToolTip(
        localized(std::string_view("Auswahl entfernen · Plätze bleiben frei · Rückgängig verfügbar")));
    remove_->setAccessibleName(localized(std::string_view("Auswahl entfernen")));
    move_->setToolTip(move_->text()); // without its title the button still says what it does
    refresh();
    // Titles differ in length between languages, so the widths are measured again once all texts
    // are set.
    fitButtons();
}

// Adds up the size hints the buttons would have with or without titles, whatever they show now.
// The gap is counted after the last button too: five buttons of 30 pixels give 5 × 38 = 190, one
// gap more than the spaces between them take.
int TargetSelectionToolbar::rowWidth(bool titled) const {
    int width = 0;
    for (QToolButton* button : {cut_, copy_, paste_, move_, remove_}) {
        // A stand-in of the same content tells the width without disturbing the shown button.
        QToolButton probe;
        probe.setFont(button->font());
        probe.setIcon(button->icon());
        probe.setText(button->text());
        probe.setToolButtonStyle(shownStyle(*button, !titled));
        probe.setAutoRaise(true);
        // The menu and popup mode can affect the size the style gives the button. setMenu does not
        // take ownership, so the menu outlives the probe.
        if (button->menu() != nullptr) {
            probe.setMenu(button->menu());
            probe.setPopupMode(button->popupMode());
        }
        width += probe.sizeHint().width() + kToolbarButtonGap;
    }
    return width;
}

void TargetSelectionToolbar::fitButtons() {
    // The row may narrow down to the symbols alone; the panel decides how wide it is.
    setMinimumWidth(rowWidth(false));
    // Compares with the computed titled width rather than the present look, so the row cannot flip
    // back and forth at one width. If titles need 420 pixels, 419 shows symbols and 420 shows
    // titles.
    compact_ = width() < rowWidth(true);
    for (QToolButton* button : {cut_, copy_, paste_, move_}) {
        button->setToolButtonStyle(shownStyle(*button, compact_));
    }
}

// Both the measuring in rowWidth and the display in fitButtons ask here, which keeps the measured
// widths true to what is shown. The mode is a parameter because rowWidth needs the answer for
// either one, not just for compact_.
Qt::ToolButtonStyle TargetSelectionToolbar::shownStyle(const QToolButton& button, bool compact) const {
    // The bin never has a title; a button without a symbol (a desktop without icons) keeps its title.
    if (&button == remove_) {
        return Qt::ToolButtonIconOnly;
    }
    if (button.icon().isNull()) {
        return Qt::ToolButtonTextOnly;
    }
    return compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
}

void TargetSelectionToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitButtons();
}

// Brings texts and buttons in line with the controller and the project. It changes nothing but the
// display, so any signal may trigger it and repeated calls do no harm.
void TargetSelectionToolbar::refresh() {
    const std::size_t selected = setlists_.activeTargetPositions().size();
    selection_->setText(selected == 0
                            ? localized(std::string_view("Strg-Klick: mehrere · Umschalt-Klick: Bereich"))
                            : localized(QStringLiteral("%1 ausgewählt").arg(selected)));
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    // Without a current set list the count reads 0.
    count_->setText(
        localized(QStringLiteral("%1 / 128 Slots").arg(setlist != nullptr ? setlist->slots.size() : 0)));
    // While a task is loading all five buttons rest; loadingChanged brings them back.
    const bool idle = !tasks_.loading();
    cut_->setEnabled(idle && selected > 0);
    copy_->setEnabled(idle && selected > 0);
    paste_->setEnabled(idle && setlists_.canPasteSlots());
    move_->setEnabled(idle && selected > 0);
    // Removal is judged by the selected IDs, while cut, copy and move go by the selected
    // positions.
    remove_->setEnabled(idle && !setlists_.activeTargetIDs().empty());
}

// Offers two kinds of destination: a position in the current set list, grouped by page, or another
// set list, where the entry names no position. The first kind passes no set list to
// transferTargetSelection, the second no position.
void TargetSelectionToolbar::buildMoveMenu() {
    moveMenu_->clear();
    const auto count = static_cast<std::int64_t>(setlists_.activeTargetPositions().size());
    for (int page = 0; page < SetlistController::kPages; ++page) {
        // With 16 positions to a page, page 2 starts at 32 and its title ends at 32 + 16 - 1 = 47.
        const int first = page * SetlistController::kPositionsPerPage;
        QMenu* pageMenu = moveMenu_->addMenu(localized(
            QStringLiteral("Seite %1–%2").arg(first).arg(first + SetlistController::kPositionsPerPage - 1)));
        for (int position = first; position < first + SetlistController::kPositionsPerPage; ++position) {
            QAction* entry = pageMenu->addAction(numbered(position));
            entry->setEnabled(setlists_.canMoveSelection(position));
            connect(entry, &QAction::triggered, this,
                    [this, position] { setlists_.transferTargetSelection(false, std::nullopt, position); });
        }
    }
    moveMenu_->addSeparator();
    const std::optional<KronosProject>& project = project_.project();
    // Without a project the menu ends after the positions, as there are no set lists to name.
    if (!project) {
        return;
    }
    // The other set lists by number, sixteen to a submenu as the positions are: a project's 128 set lists
    // in one column would run off the screen, and many share the name "Init Set List".
    const std::vector<DraftSetlist>& setlists = project->draftSetlists;
    // Rounds up so that a partly filled group counts: 17 set lists give 32 / 16 = 2 groups, 128
    // give 143 / 16 = 8, and none give 0, which skips the loop.
    const int groups = static_cast<int>((setlists.size() + kSetlistsPerGroup - 1) / kSetlistsPerGroup);
    for (int group = 0; group < groups; ++group) {
        const int first = group * kSetlistsPerGroup;
        // The last index is inclusive and stops at the end of the list: with 40 set lists the
        // third group runs from 32 to min(48, 40) - 1 = 39.
        const int last = std::min(first + kSetlistsPerGroup, static_cast<int>(setlists.size())) - 1;
        // A single group needs no submenu; its entries go straight into the main menu.
        QMenu* groupMenu =
            groups > 1 ? moveMenu_->addMenu(
                             localized(QStringLiteral("Setlists %1–%2").arg(numbered(first), numbered(last))))
                       : moveMenu_;
        for (int index = first; index <= last; ++index) {
            const DraftSetlist& other = setlists[static_cast<std::size_t>(index)];
            // The current set list is left out, but the others keep their own numbers, so the
            // numbering shows a gap there.
            if (other.id == project_.selectedDraftSetlist()) {
                continue;
            }
            QAction* entry = groupMenu->addAction(
                localized(QStringLiteral("%1 · %2 · erster freier Bereich")
                              .arg(numbered(index), QString::fromStdString(other.name))));
            // The entry is live only if something is selected and the set list reports a free
            // range for the whole count, searched from position 0.
            entry->setEnabled(count > 0 && other.firstFreeRange(count, 0).has_value());
            // The id is copied into the lambda because `other` refers into the project's vector,
            // which may have changed by the time the entry is chosen.
            connect(entry, &QAction::triggered, this,
                    [this, id = other.id] { setlists_.transferTargetSelection(false, id, std::nullopt); });
        }
    }
}

} // namespace tessaro::app
