#pragma once

#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Editors/CombiEditorController.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/SoundDetails.h"

class QLabel;
class QPushButton;

namespace tessaro::app {

// The card above a combi's timbres that tells whether the draft slot it was opened from plays the shared
// combi ("Gemeinsame Combi") or an own variant ("Eigene Combi-Variante"), names the set list and slot, says
// how many slots use this version, and offers to give the slot a variant of its own. Shown only while the
// sound on display is such a combi; the button rests while the window is busy. Holds no state of its own.
class CombiVariantBox : public StudioPanel {
    Q_OBJECT

public:
    CombiVariantBox(CombiEditorController& editor, SoundDetails& details, TaskRunner& tasks,
                    QWidget* parent = nullptr);

    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& placeLabel() const noexcept { return *place_; }
    QLabel& usageLabel() const noexcept { return *usage_; }
    QPushButton& createButton() const noexcept { return *create_; }

    // Shows every text again in the interface language.
    void retranslate();

private:
    void refresh();

    CombiEditorController& editor_;
    SoundDetails& details_;
    TaskRunner& tasks_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* place_;
    QLabel* usage_;
    QPushButton* create_;
};

} // namespace tessaro::app
