/*
 * Asks the user two questions, a new sound name and a confirmation, without blocking the caller.
 * Each method builds a window-modal dialog over window_, opens it and returns at once; the answer
 * arrives later through the callback, when the dialog finishes. The dialogs delete themselves on
 * closing, so nobody has to keep a pointer to them.
 */
#include "Tessaro/Views/SoundPromptDialogs.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

// Answers with the field's text after saving and with nullopt after any other ending, such as
// Cancel or Escape. The text goes out as typed: an emptied field gives an empty string, which is
// not the same as nullopt. The callback must hold a function, since calling an empty std::function
// throws.
void SoundPromptDialogs::askSoundName(const QString& title, const QString& currentName,
                                      std::function<void(std::optional<QString>)> answered) {
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("soundRenameDialog"));
    const QString shownTitle = localized(title);
    dialog->setWindowTitle(shownTitle);
    auto* column = new QVBoxLayout(dialog);
    // A window-modal dialog shows no title bar on many desktops: the title leads the text as well.
    auto* heading = new QLabel(shownTitle, dialog);
    heading->setFont(StudioTheme::font(14, QFont::DemiBold));
    auto* hint = new QLabel(localized(std::string_view("Bis zu 24 Zeichen, wie am Kronos.")), dialog);
    // No length limit here: the name's rules are the core's, which says what is wrong.
    auto* field = new QLineEdit(currentName, dialog);
    field->setObjectName(QStringLiteral("soundNameField"));
    field->setFixedSize(kNameFieldWidth, kNameFieldHeight);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save =
        buttons->addButton(localized(std::string_view("Speichern")), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized(std::string_view("Abbrechen")), QDialogButtonBox::RejectRole);
    // Return in the name field saves.
    save->setDefault(true);
    column->addWidget(heading);
    column->addWidget(hint);
    column->addWidget(field);
    column->addWidget(buttons);
    // The button box only emits signals; these two connections are what ends the dialog and sets
    // its result.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The field is a child of the dialog and is still alive when finished is emitted, so its text
    // can be read here. The callback is moved into the connection and goes away with the dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The old name starts out selected, so typing replaces it at once.
    field->selectAll();
    field->setFocus();
}

// Calls back with true only if the change button was pressed. The question serves as window title
// and as main text, with the message below it.
void SoundPromptDialogs::confirmCombiOutput(const QString& message, std::function<void(bool)> answered) {
    const QString title = localized(std::string_view("Output-Zuordnung ändern?"));
    auto* alert = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, &window_);
    alert->setObjectName(QStringLiteral("combiOutputConfirmation"));
    alert->setInformativeText(localized(message));
    QPushButton* cancel = alert->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    QPushButton* change = alert->addButton(localized(std::string_view("Ausgang ändern")), QMessageBox::AcceptRole);
    alert->setDefaultButton(change);
    // Escape counts as pressing Cancel, so it answers false.
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // With buttons added by hand the result code does not say reliably which one was pressed, so
    // the clicked button itself is compared.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, change, answered = std::move(answered)] {
        answered(alert->clickedButton() == change);
    });
    alert->open();
}

} // namespace tessaro::app
