#pragma once

#include "Tessaro/Editors/CombiEditorController.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/SoundDetails.h"

#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessaro::app {

class TimbreRowSelection;

// Fills a status picker with "Off", "INT", "EXT" and "EX2", and the `recorded` code as a fifth option when
// it is none of these, with `current` chosen; no signal is sent.
void fillCombiStatusPicker(QComboBox& picker, std::int64_t recorded, std::int64_t current);

// A square on/off switch of a timbre row ("M", "S"), 27 × 23 pixels, filled with its colour when on.
class CombiSwitch : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 27;
    static constexpr int kHeight = 23;

    CombiSwitch(const QString& title, QColor color, QWidget* parent = nullptr);
    // Shows the state; the accessible value reads "On" or "Off".
    void setOn(bool on);
    bool isOn() const noexcept { return on_; }

private:
    void restyle();

    QColor color_;
    bool on_ = false;
};

// One timbre of the combi table: number, program with its zones, mute and solo, status, output with its
// path, the program's place in the target library, MIDI channel, volume, pan, transpose and the "Program"
// and "Prg. Liste" buttons, in the table's fixed columns, with the selection area over number and program.
class CombiTimbreRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 50;

    explicit CombiTimbreRow(QWidget* parent = nullptr);

    QLabel& numberLabel() const noexcept { return *number_; }
    QLabel& nameLabel() const noexcept { return *name_; }
    QLabel& zonesLabel() const noexcept { return *zones_; }
    CombiSwitch& muteSwitch() const noexcept { return *mute_; }
    CombiSwitch& soloSwitch() const noexcept { return *solo_; }
    QComboBox& statusPicker() const noexcept { return *status_; }
    QComboBox& outputPicker() const noexcept { return *output_; }
    QLabel& pathLabel() const noexcept { return *path_; }
    QLabel& placeLabel() const noexcept { return *place_; }
    QLabel& midiLabel() const noexcept { return *midi_; }
    QLabel& volumeLabel() const noexcept { return *volume_; }
    QLabel& panLabel() const noexcept { return *pan_; }
    QLabel& transposeLabel() const noexcept { return *transpose_; }
    QPushButton& programButton() const noexcept { return *program_; }
    QPushButton& listButton() const noexcept { return *list_; }
    TimbreRowSelection& selection() const noexcept { return *selection_; }

    // The background: strong when selected, faint when open in the editor.
    void setHighlight(bool selected, bool edited);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* selectionArea_;
    QLabel* number_;
    QLabel* name_;
    QLabel* zones_;
    CombiSwitch* mute_;
    CombiSwitch* solo_;
    QComboBox* status_;
    QComboBox* output_;
    QLabel* path_;
    QLabel* place_;
    QLabel* midi_;
    QLabel* volume_;
    QLabel* pan_;
    QLabel* transpose_;
    QPushButton* program_;
    QPushButton* list_;
    TimbreRowSelection* selection_;
};

// The sixteen timbres of the combi on display: the header line with the selection controls of an owned
// combi, the table in a scroll area of fixed height whose content is at least as wide as its columns, and
// the help text. Status, mute, solo and output are saved at once through the combi editor; everything else
// is shown. Rows follow the controller; the row open in the editor is scrolled to the centre whenever it
// changes. Holds no state of its own.
class CombiTimbreTable : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTableHeight = 365;
    static constexpr int kContentWidth = 1281;
    // Fixed column widths; the program column takes what remains.
    static constexpr std::array<int, 11> kColumns = {48, 0, 65, 88, 145, 105, 45, 35, 45, 50, 177};

    CombiTimbreTable(CombiEditorController& editor, SoundDetails& details, LibraryController& library,
                     TaskRunner& tasks, QWidget* parent = nullptr);

    QLabel& countLabel() const noexcept { return *count_; }
    QPushButton& selectAllButton() const noexcept { return *selectAll_; }
    QPushButton& offButton() const noexcept { return *off_; }
    QScrollArea& scrollArea() const noexcept { return *scroll_; }
    QLabel& helpLabel() const noexcept { return *help_; }
    const std::vector<CombiTimbreRow*>& rows() const noexcept { return rows_; }

    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows(const SoundDetail& detail);
    void fillRow(CombiTimbreRow& row, const SoundDetail& detail, const DetailTimbre& timbre, bool owned, bool idle);
    void scrollToEdited();

    CombiEditorController& editor_;
    SoundDetails& details_;
    LibraryController& library_;
    TaskRunner& tasks_;
    QLabel* title_;
    QLabel* count_;
    QPushButton* selectAll_;
    QPushButton* off_;
    QScrollArea* scroll_;
    QVBoxLayout* body_;
    std::vector<QLabel*> headers_;
    QLabel* help_;
    std::vector<CombiTimbreRow*> rows_;
    std::vector<QWidget*> dividers_;
    std::string shownDetail_;
    int scrolledTo_ = -1;
};

} // namespace tessaro::app
