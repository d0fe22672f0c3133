#pragma once

#include "Tessaro/Controllers/SourceSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Views/StudioPanel.h"

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

class PageRangeControl;
class SoundTile;

// The "Quelle" panel: the open source PCG, read-only, one set list at a time and 16 of its slots at a
// time as tiles, with the button that opens another source. Slots the source does not have, and every
// slot while none is open, show as empty tiles.
class SourceSetlistPanel : public StudioPanel {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;

    SourceSetlistPanel(SourceSession& source, TaskRunner& tasks, QWidget* parent = nullptr);

    QPushButton& openButton() const noexcept { return *open_; }
    QComboBox& setlistPicker() const noexcept { return *setlists_; }
    PageRangeControl& pager() const noexcept { return *pager_; }
    SoundTile& tile(int index) const { return *tiles_.at(static_cast<std::size_t>(index)); }
    QLabel& sourceTitle() const noexcept { return *name_; }
    // Shows every text again in the interface language.
    void retranslate();

Q_SIGNALS:
    // The user asked to open another source ("Quelle öffnen …").
    void openSourceRequested();

private:
    void refreshSetlists();
    void refreshTiles();
    void refreshEnabled();

    SourceSession& source_;
    TaskRunner& tasks_;
    QLabel* title_;
    QLabel* name_;
    QPushButton* open_;
    QComboBox* setlists_;
    PageRangeControl* pager_;
    std::array<SoundTile*, SourceSession::kSlotsPerPage> tiles_{};
};

} // namespace tessaro::app
