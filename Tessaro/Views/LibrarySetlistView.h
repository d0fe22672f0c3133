#pragma once

#include "Tessaro/Controllers/LibrarySetlistDialogState.h"
#include "Tessaro/Controllers/LibrarySetlistRows.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/SetlistController.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QWidget>
#include <array>
#include <optional>
#include <string>

class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessaro::app {

class BusyIndicator;
class PageRangeControl;
class SoundTile;

// The dialog "Zur Setlist hinzufügen …": one sound of the open source or of the target library, a set list
// of the project and a position in it, placed by "Übernehmen" ("Ersetzen" onto an occupied slot) or by
// dragging the sound onto a cell of the slot grid. It shows what its state works out and hands every
// placement to the set-list controller; it stays open after one. It cannot be dismissed while work runs.
class LibrarySetlistView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 700;

    // Fills `dialog` with the view for the controller's current request.
    static LibrarySetlistView* fill(QDialog& dialog, SetlistController& setlists, ProjectSession& project,
                                    LibrarySetlistRows& rows, TaskRunner& tasks);

    // The state of the dialog; none until both sides' rows have been read.
    const std::optional<LibrarySetlistDialogState>& state() const noexcept { return state_; }
    LibrarySetlistDialogState* mutableState() { return state_ ? &*state_ : nullptr; }

    QButtonGroup& kindPicker() const { return *kind_; }
    QButtonGroup& sidePicker() const { return *side_; }
    QComboBox& bankMenu() const { return *bankMenu_; }
    QLineEdit& searchField() const { return *search_; }
    QTreeWidget& soundList() const { return *sounds_; }
    QComboBox& setlistMenu() const { return *setlistMenu_; }
    PageRangeControl& pager() const { return *pager_; }
    SoundTile& cell(int index) const { return *cells_[static_cast<std::size_t>(index)]; }
    QLabel& warning() const { return *warning_; }
    QLabel& errorLabel() const { return *error_; }
    QPushButton& confirmButton() const { return *confirm_; }
    QPushButton& closeButton() const { return *close_; }

    // Shows everything again from the state and the window's inputs; the sound list is left as it is
    // without `rebuildList`.
    void refresh(bool rebuildList = true);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibrarySetlistView(QDialog& dialog, SetlistController& setlists, ProjectSession& project,
                       LibrarySetlistRows& rows, TaskRunner& tasks);
    void build();
    // Takes the rows and project the window shows now; the first rows create the state.
    void takeInputs();
    bool busy() const;
    void confirm();
    void centreSelection();

    QDialog& dialog_;
    SetlistController& setlists_;
    ProjectSession& project_;
    LibrarySetlistRows& rows_;
    TaskRunner& tasks_;
    LibrarySetlistRequest request_;
    std::optional<LibrarySetlistDialogState> state_;
    bool refreshing_ = false;

    QWidget* columns_ = nullptr;
    QButtonGroup* kind_ = nullptr;
    QButtonGroup* side_ = nullptr;
    QComboBox* bankMenu_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTreeWidget* sounds_ = nullptr;
    QComboBox* setlistMenu_ = nullptr;
    PageRangeControl* pager_ = nullptr;
    std::array<SoundTile*, LibrarySetlistDialogState::kCellsPerPage> cells_{};
    QLabel* warning_ = nullptr;
    QLabel* error_ = nullptr;
    BusyIndicator* progress_ = nullptr;
    QLabel* soundName_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace tessaro::app
