#pragma once

#include "Tessaro/Session/AppSettings.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tessaro::app {

// The form of the instrument's sample memory, in the target figure's popover and on the settings page:
// the installed RAM (3 or 2 GB), what that leaves, the megabytes other libraries already take (a decimal
// number in the interface locale, kept between 0 and what is left), the resulting budget and a note.
// Writes straight into the application settings and follows their changes, so every form and the header
// show the same figures. A value stored from outside is shown as stored until the form next corrects it.
class SampleMemorySettings : public QWidget {
    Q_OBJECT

public:
    explicit SampleMemorySettings(AppSettings& settings, QWidget* parent = nullptr);

    QComboBox& installedPicker() const noexcept { return *installed_; }
    QLabel& capacitySentence() const noexcept { return *capacity_; }
    QLineEdit& reservedField() const noexcept { return *reserved_; }
    QLabel& budgetSentence() const noexcept { return *budget_; }
    QLabel& note() const noexcept { return *note_; }

    void retranslate();

private:
    void refresh();
    void chooseInstalled(int index);
    void takeReserved();

    AppSettings& settings_;
    QLabel* headline_;
    QLabel* installedTitle_;
    QComboBox* installed_;
    QLabel* capacity_;
    QLabel* reservedTitle_;
    QLineEdit* reserved_;
    QLabel* reservedUnit_;
    QLabel* budget_;
    QLabel* note_;
};

} // namespace tessaro::app
