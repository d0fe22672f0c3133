#pragma once

#include "Tessaro/Editors/SoundEditorController.h"
#include "Tessaro/Workspace/SoundDetails.h"

#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

// "Engine, Effektparameter und KARMA bearbeiten", the foot of the sound editor: the documented parameters
// of the sound's record in three sections, searched by label and shown 30 to a page, each with a value
// field and a stepper while it may be changed, and, for an effect slot, the menu that adopts another
// effect algorithm of the same source. Every change goes into the sound editor's working settings and is
// saved with them. Only the rows of the page shown are built.
class AdvancedSoundEditor : public QWidget {
    Q_OBJECT

public:
    AdvancedSoundEditor(SoundEditorController& editor, SoundDetails& details, QWidget* parent = nullptr);

    QToolButton& disclosure() const noexcept { return *disclosure_; }
    QWidget& content() const noexcept { return *content_; }
    QPushButton& sectionButton(AdvancedSoundSection section) const {
        return *sections_.at(static_cast<std::size_t>(section));
    }
    QWidget& effectRow() const noexcept { return *effectRow_; }
    QComboBox& effectSlotPicker() const noexcept { return *slot_; }
    QLabel& effectName() const noexcept { return *effectName_; }
    QToolButton& adoptMenuButton() const noexcept { return *adopt_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    QLabel& countLabel() const noexcept { return *count_; }
    QLabel& rangeLabel() const noexcept { return *range_; }
    QPushButton& previousButton() const noexcept { return *previous_; }
    QPushButton& nextButton() const noexcept { return *next_; }
    // The rows of the page shown, in order.
    struct Row {
        std::string key;
        QWidget* frame = nullptr;
        QLabel* label = nullptr;
        QLabel* subtitle = nullptr;
        QLineEdit* field = nullptr; // null without an editor
        QToolButton* down = nullptr; // the stepper
        QToolButton* up = nullptr;
        QLabel* value = nullptr; // null with an editor
    };
    const std::vector<Row>& rows() const noexcept { return rows_; }

    void retranslate();

private:
    void refresh();
    void rebuildRows(const AdvancedSoundPage& page, ByteView record, bool owned);
    void fillAdoptMenu(const SoundDetail& detail);

    SoundEditorController& editor_;
    SoundDetails& details_;
    QToolButton* disclosure_;
    QWidget* content_;
    QLabel* sectionTitle_;
    std::array<QPushButton*, 3> sections_{};
    QWidget* effectRow_;
    QLabel* slotTitle_;
    QComboBox* slot_;
    QLabel* effectName_;
    QToolButton* adopt_;
    QLabel* effectHint_;
    QLineEdit* search_;
    QLabel* count_;
    QPushButton* previous_;
    QLabel* range_;
    QPushButton* next_;
    QVBoxLayout* rowColumn_;
    QLabel* footer_;
    std::vector<Row> rows_;
    // What the rows were built for: the same keys, editors and owner only update their values.
    std::vector<std::pair<std::string, bool>> builtFor_;
    bool builtOwned_ = false;
};

} // namespace tessaro::app
