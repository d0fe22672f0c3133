#pragma once

#include "Tessaro/Controllers/SoundDetails.h"
#include "Tessaro/Views/StudioPanel.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace tessaro::app {

// The page of the work area while a sound detail is shown: a back button, the sound's name, its bank
// and number, its file, and its oscillator lines (program) or timbre rows (combi).
class SoundDetailPage : public StudioPanel {
    Q_OBJECT

public:
    explicit SoundDetailPage(SoundDetails& details, QWidget* parent = nullptr);

    QPushButton& backButton() const noexcept { return *back_; }
    QLabel& nameLabel() const noexcept { return *name_; }
    QLabel& slotLabel() const noexcept { return *slot_; }
    QLabel& fileLabel() const noexcept { return *file_; }
    QListWidget& rows() const noexcept { return *rows_; }
    // Shows every text again in the interface language.
    void retranslate();

private:
    void refresh();

    SoundDetails& details_;
    QPushButton* back_;
    QLabel* name_;
    QLabel* slot_;
    QLabel* file_;
    QListWidget* rows_;
};

} // namespace tessaro::app
