/*
 * Asks the user for a set list name or for confirmation of a change, in window-modal dialogs that
 * do not block the caller. Both methods return as soon as the dialog is open; the answer arrives
 * later through the callback, when the dialog finishes. Each dialog is a child of the window and
 * deletes itself on closing, so no pointer to it may be kept.
 */
#include "Tessaro/Views/SetlistPromptDialogs.h"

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

// Answers with the text on saving and with nullopt on cancelling. An emptied field that is saved
// gives an empty string, not nullopt, so the receiver can tell the two apart.
void SetlistPromptDialogs::askSetlistName(const QString& currentName,
                                          std::function<void(std::optional<QString>)> answered) {
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("setlistRenameDialog"));
    const QString title = localized(std::string_view("Setlist umbenennen"));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    // A window-modal dialog shows no title bar on many desktops: the title leads the text as well.
    auto* heading = new QLabel(title, dialog);
    heading->setFont(StudioTheme::font(14, QFont::DemiBold));
    // The limit is only announced here; the field sets no maximum length, so a longer text reaches
    // the callback in full.
    auto* hint = new QLabel(localized(std::string_view("Bis zu 24 Zeichen, wie am Kronos.")), dialog);
    auto* field = new QLineEdit(currentName, dialog);
    field->setObjectName(QStringLiteral("setlistNameField"));
    field->setFixedSize(kNameFieldWidth, kNameFieldHeight);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save =
        buttons->addButton(localized(std::string_view("Speichern")), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized(std::string_view("Abbrechen")), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    column->addWidget(heading);
    column->addWidget(hint);
    column->addWidget(field);
    column->addWidget(buttons);
    // A button box only emits signals; without these two connections its buttons would not close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Connected to finished rather than accepted, so Escape and closing the window are answered as
    // well. The field is a child of the dialog and still exists when this runs.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answered = std::move(answered)](int result) {
        // The text exactly as typed: trimming and checking are the core's.
        answered(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // With the old name selected, typing replaces it at once.
    field->selectAll();
    field->setFocus();
}

// The confirmation is read completely before the alert opens and is not captured, so it need not
// outlive this call.
void SetlistPromptDialogs::confirmSetlistChange(const SetlistConfirmation& confirmation,
                                                std::function<void(bool)> answered) {
    const QString message = localized(confirmation.message);
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::NoButton, &window_);
    alert->setObjectName(QStringLiteral("setlistConfirmation"));
    alert->setInformativeText(localized(confirmation.informativeText));
    // Only clearing has its own button text; every other kind is offered as replacing.
    const QString confirmTitle = confirmation.kind == SetlistConfirmation::Kind::clear
                                     ? localized(std::string_view("Setlist löschen"))
                                     : localized(std::string_view("Ersetzen"));
    QPushButton* confirm = alert->addButton(confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    alert->setDefaultButton(confirm);
    // Escape and closing the window count as a click on this button, so they answer false.
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // For buttons added with custom texts the result number of finished does not identify the
    // choice, so the clicked button itself is compared.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, confirm, answered = std::move(answered)] {
        answered(alert->clickedButton() == confirm);
    });
    alert->open();
}

} // namespace tessaro::app
