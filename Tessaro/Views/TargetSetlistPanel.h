#pragma once

#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Views/StudioPanel.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QLineEdit;

namespace tessaro::app {

class PageRangeControl;
class SelectionMenu;
class SetlistChooser;
class SlotTileGrid;
class SoundTile;
class TargetSelectionToolbar;

// The "Ziel" panel: the current set list of the working project, 16 of its 128 positions at a time,
// occupied or free. Positions are selected with a click, Strg-click and Umschalt-click; with nothing
// selected, the insertion position shows as selected. Without a project or current set list every tile
// shows a free position; while work runs the tiles and menus rest, the pager and search stay. The keyboard
// moves the insertion position from the grid's ring as a click would (Umschalt extends from the anchor).
class TargetSetlistPanel : public StudioPanel {
    Q_OBJECT

public:
    TargetSetlistPanel(ProjectSession& project, SetlistController& setlists, TaskRunner& tasks,
                       QWidget* parent = nullptr);

    QLabel& targetTitle() const noexcept { return *name_; }
    SetlistChooser& chooser() const noexcept { return *chooser_; }
    PageRangeControl& pager() const noexcept { return *pager_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    SelectionMenu& selectionMenu() const noexcept { return *selectionMenu_; }
    SoundTile& tile(int index) const;
    SlotTileGrid& tileGrid() const noexcept { return *tiles_; }
    TargetSelectionToolbar& selectionToolbar() const noexcept { return *toolbar_; }
    // The context menu of the tile at `index`, made ready for it.
    QMenu& tileMenu(int index);
    // Shows every text again in the interface language.
    void retranslate();
    // Puts `menu` (the "Ziel" menu) at the trailing end of the header row.
    void setHeaderMenu(QWidget* menu);

Q_SIGNALS:
    // A double-click or "Klangdetails öffnen" on an occupied tile: the window opens the slot's sound.
    void draftDetailRequested(const DraftSlot& slot);

private:
    std::optional<DraftSlot> slotAt(int index) const;
    void refresh();
    // A navigation key of the grid: moves the insertion position by `step`, within the set list.
    void moveBy(int step, bool extending);

    ProjectSession& project_;
    SetlistController& setlists_;
    TaskRunner& tasks_;
    QHBoxLayout* header_ = nullptr;
    QLabel* title_;
    QLabel* name_;
    SetlistChooser* chooser_;
    PageRangeControl* pager_;
    QLineEdit* search_;
    SelectionMenu* selectionMenu_;
    SlotTileGrid* tiles_;
    TargetSelectionToolbar* toolbar_;
    QMenu* tileMenu_;
    QAction* openDetail_;
    QAction* copySelection_;
    QAction* removeSelection_;
    QAction* placeFromLibrary_;
};

} // namespace tessaro::app
