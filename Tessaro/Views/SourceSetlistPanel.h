#pragma once

#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Views/StudioPanel.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tessaro::app {

class PageRangeControl;
class SelectionMenu;
class SlotTileGrid;
class SoundTile;
class SourceMenu;

// The "Quelle" panel: the open source PCG, read-only, one set list at a time and 16 of its slots at a
// time as tiles. Tiles are selected with a click, Strg-click and Umschalt-click; the selection is taken
// over into the working project's current set list with "Übernehmen" or a tile's "In Mein Set
// übernehmen". Slots the source does not have, and every slot while none is open, show as inert empty
// tiles; while work runs the tiles, menus and "Übernehmen" rest, the picker, pager and search stay. The
// keyboard reaches the tiles through the grid: arrows, pages and Home/End move the focused slot from the
// grid's ring (turning the page), Umschalt extends the selection from its anchor and Return takes the
// selection over as "Übernehmen" does, or the ring's slot while nothing is selected.
class SourceSetlistPanel : public StudioPanel {
    Q_OBJECT

public:
    SourceSetlistPanel(SourceSession& source, SetlistController& setlists, ProjectSession& project,
                       TaskRunner& tasks, QWidget* parent = nullptr);

    SourceMenu& sourceMenu() const noexcept { return *menu_; }
    QComboBox& setlistPicker() const noexcept { return *setlists_; }
    PageRangeControl& pager() const noexcept { return *pager_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    SelectionMenu& selectionMenu() const noexcept { return *selectionMenu_; }
    SoundTile& tile(int index) const;
    SlotTileGrid& tileGrid() const noexcept { return *tiles_; }
    QLabel& sourceTitle() const noexcept { return *name_; }
    QLabel& footer() const noexcept { return *footer_; }
    QPushButton& takeOverButton() const noexcept { return *takeOver_; }
    // The context menu of the tile `index` of the page shown, filled for that tile.
    QMenu& tileMenu(int index);
    // Shows every text again in the interface language.
    void retranslate();

Q_SIGNALS:
    // A tile's "Abhängigkeiten prüfen": the window checks source slot `slot` and shows the findings.
    void dependencyCheckRequested(int slot);
    // A double-click or "Klangdetails öffnen" on a tile: the window opens the sound the slot plays.
    void sourceDetailRequested(const PCGSlotSummary& slot);

private:
    void refreshSetlists();
    void refreshTiles();
    void refreshFooter();
    void refreshEnabled();
    // The slot the grid's ring stands on.
    int ringSlot() const;
    // A navigation key of the grid: moves the focused slot from the ring by `step`, within the set list.
    void moveBy(int step, bool extending);
    // Return in the grid.
    void takeOverFromKeyboard();

    SourceSession& source_;
    SetlistController& setlistController_;
    TaskRunner& tasks_;
    QLabel* title_;
    QLabel* name_;
    SourceMenu* menu_;
    QComboBox* setlists_;
    PageRangeControl* pager_;
    QLineEdit* search_;
    SelectionMenu* selectionMenu_;
    SlotTileGrid* tiles_;
    QMenu* tileMenu_;
    QAction* takeOverSlot_ = nullptr;
    QAction* checkDependencies_ = nullptr;
    QAction* openDetail_ = nullptr;
    QLabel* footer_;
    QPushButton* takeOver_;
};

} // namespace tessaro::app
