#include "Tessaro/Views/TargetSetlistPanel.h"

#include "Document/DraftSlotEditor.h"
#include "Tessaro/Controllers/SlotLabels.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PageRangeControl.h"
#include "Tessaro/Views/PanelHeader.h"
#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/SetlistChooser.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

namespace tessaro::app {

namespace {

// The slot's colour number; 0 for a record that does not read as a slot record.
int colorOf(const DraftSlot& slot) {
    try {
        return DraftSlotEditor::settings(slot).colorIndex;
    } catch (const Error&) {
        return 0;
    }
}

} // namespace

TargetSetlistPanel::TargetSetlistPanel(ProjectSession& project, SetlistController& setlists,
                                       TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), project_(project), setlists_(setlists), tasks_(tasks),
      title_(PanelHeader::title(this)), name_(PanelHeader::subtitle(this)),
      chooser_(new SetlistChooser(project, setlists, tasks, this)), pager_(new PageRangeControl(this)),
      search_(new QLineEdit(this)), selectionButton_(PanelHeader::selectionButton(this)),
      selectionMenu_(new QMenu(this)) {
    setObjectName(QStringLiteral("targetSetlistPanel"));
    column()->addLayout(PanelHeader::row(title_, name_, nullptr));

    auto* chooserRow = new QHBoxLayout();
    chooserRow->setSpacing(12);
    chooserRow->addWidget(chooser_, 1);
    chooserRow->addWidget(pager_);
    column()->addLayout(chooserRow);

    column()->addLayout(PanelHeader::searchRow(search_, selectionButton_));
    buildSelectionMenu();

    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        auto* tile = new SoundTile(this);
        tiles_[index] = tile;
        grid->addWidget(tile, static_cast<int>(index) / kColumns, static_cast<int>(index) % kColumns);
        connect(tile, &SoundTile::clicked, this, [this, tile](Qt::KeyboardModifiers modifiers) {
            setlists_.selectTargetPosition(tile->content().number, modifiers);
        });
    }
    column()->addLayout(grid);
    column()->addStretch(1);

    connect(pager_, &PageRangeControl::pageRequested, &setlists_, &SetlistController::setTargetPage);
    connect(search_, &QLineEdit::textChanged, &setlists_, &SetlistController::setTargetSearch);
    connect(&setlists_, &SetlistController::targetChanged, this, &TargetSetlistPanel::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &TargetSetlistPanel::refresh);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &TargetSetlistPanel::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &TargetSetlistPanel::refresh);
    retranslate();
}

void TargetSetlistPanel::buildSelectionMenu() {
    multiMode_ = selectionMenu_->addAction(QString());
    multiMode_->setCheckable(true);
    selectPage_ = selectionMenu_->addAction(QString());
    selectAll_ = selectionMenu_->addAction(QString());
    clearSelection_ = selectionMenu_->addAction(QString());
    connect(selectionButton_, &PanelMenuButton::clicked, this, [this] {
        selectionMenu_->popup(selectionButton_->mapToGlobal(QPoint(0, selectionButton_->height())));
    });
    connect(multiMode_, &QAction::toggled, &setlists_, &SetlistController::setTargetMultiMode);
    connect(selectPage_, &QAction::triggered, this, [this] {
        const bool strg = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        setlists_.selectTargetPage(SelectionScope::page, setlists_.targetMultiMode() || strg);
    });
    connect(selectAll_, &QAction::triggered, this,
            [this] { setlists_.selectTargetPage(SelectionScope::all, false); });
    connect(clearSelection_, &QAction::triggered, &setlists_, &SetlistController::clearTargetSelection);
}

void TargetSetlistPanel::retranslate() {
    title_->setText(localized(std::string_view("Ziel")));
    chooser_->retranslate();
    pager_->retranslate();
    search_->setPlaceholderText(localized(std::string_view("Im Ziel suchen …")));
    selectionButton_->setAccessibleName(localized(std::string_view("Ziel-Auswahl")));
    selectionButton_->setToolTip(localized(std::string_view("Auswahl: Strg-Klick oder Umschalt-Klick")));
    multiMode_->setText(localized(std::string_view("Mehrfachauswahl")));
    selectPage_->setText(localized(std::string_view("Seite auswählen")));
    selectAll_->setText(localized(std::string_view("Alle Slots auswählen")));
    clearSelection_->setText(localized(std::string_view("Auswahl aufheben")));
    refresh();
}

void TargetSetlistPanel::refresh() {
    const ShownText title = setlists_.targetSetTitle();
    name_->setText(title.verbatim ? title.text : localized(title.text));
    pager_->setPage(setlists_.targetPage());
    {
        const QSignalBlocker quiet(multiMode_);
        multiMode_->setChecked(setlists_.targetMultiMode());
    }
    if (search_->text() != setlists_.targetSearch()) {
        const QSignalBlocker quiet(search_);
        search_->setText(setlists_.targetSearch());
    }
    const bool idle = !tasks_.loading();
    selectionButton_->setEnabled(idle);

    const DraftSetlist* setlist = project_.currentDraftSetlist();
    const std::set<int> active = setlists_.activeTargetPositions();
    const int first = setlists_.targetPage() * SetlistController::kPositionsPerPage;
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const int position = first + static_cast<int>(index);
        const std::optional<DraftSlot> slot = setlist != nullptr ? setlist->slot(position) : std::nullopt;
        SoundTileContent content;
        content.number = position;
        content.selected =
            active.contains(position) || (active.empty() && position == setlists_.targetInsertionPosition());
        if (slot) {
            content.name = QString::fromStdString(slot->name);
            content.kind = slotKind(*slot);
            content.color = colorOf(*slot);
            content.empty = false;
            content.dimmed = !setlists_.matchesTargetSearch(*slot);
        }
        tiles_[index]->setContent(content);
        tiles_[index]->setInteractive(idle && setlist != nullptr);
    }
}

} // namespace tessaro::app
