/*
 * Asks the two set-list questions, a new name and a yes or no, without blocking: each method shows
 * its dialog and returns, and the answer arrives later through the `answered` callback.
 */
#include "Tessaro/Setlists/SetlistPromptDialogs.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/NamePromptDialog.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

void SetlistPromptDialogs::askSetlistName(const QString& currentName,
                                          std::function<void(std::optional<QString>)> answered) {
    askName(window_,
            {QStringLiteral("setlistRenameDialog"), QStringLiteral("setlistNameField"),
             QStringLiteral("Setlist umbenennen"), kNameFieldWidth, kNameFieldHeight},
            currentName, std::move(answered));
}

void SetlistPromptDialogs::confirmSetlistChange(const SetlistConfirmation& confirmation,
                                                std::function<void(bool)> answered) {
    // The question serves as both window title and main text.
    const QString message = localized(confirmation.message);
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::NoButton, &window_);
    alert->setObjectName(QStringLiteral("setlistConfirmation"));
    alert->setInformativeText(localized(confirmation.informativeText));
    // `clear` gets its own button title; every other kind is worded as a replacement.
    const QString confirmTitle = confirmation.kind == SetlistConfirmation::Kind::clear
                                     ? localized(std::string_view("Setlist löschen"))
                                     : localized(std::string_view("Ersetzen"));
    QPushButton* confirm = alert->addButton(confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    alert->setDefaultButton(confirm);
    // Escape or closing the box counts as a click on this button, so `answered` gets false.
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    // `open()` returns at once, so the box lives on the heap and deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // `answered` is moved into the handler, so nothing after this statement may use it.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, confirm, answered = std::move(answered)] {
        answered(alert->clickedButton() == confirm);
    });
    alert->open();
}

} // namespace tessaro::app
