#pragma once

#include <QWidget>

class QComboBox;

namespace tessaro::app {

// The interface-language control: the label "Language" (always English, so that anyone finds it) and a
// list of the 24 choices, "system" first, each language named in its own language and "system" in the
// interface language. It shows the code it is given and reports the user's choice without storing it: the
// owner decides whether and when it is taken.
class LanguagePicker : public QWidget {
    Q_OBJECT

public:
    explicit LanguagePicker(QWidget* parent = nullptr);

    // Shows the choice of `code` ("system" or a language code).
    void setSelection(const QString& code);
    QString selection() const;
    QComboBox& list() const noexcept { return *list_; }
    // Names the "system" choice in the interface language chosen now.
    void retranslate();

Q_SIGNALS:
    // The user picked the language of `code`.
    void languageChosen(const QString& code);

private:
    QComboBox* list_;
};

} // namespace tessaro::app
