/*
 * Puts the editors' two questions on screen as Qt dialogs and hands the answers back through
 * callbacks. The name question goes to the shared askName with this class's object names and field
 * size, while the output question builds its own message box.
 */
#include "Tessaro/Editors/SoundPromptDialogs.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/NamePromptDialog.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QMessageBox>
#include <QPushButton>

namespace tessaro::app {

void SoundPromptDialogs::askSoundName(const QString& title, const QString& currentName,
                                      std::function<void(std::optional<QString>)> answered) {
    // No length limit in the field: the name's rules are the core's, which says what is wrong.
    askName(window_,
            {QStringLiteral("soundRenameDialog"), QStringLiteral("soundNameField"), title,
             kNameFieldWidth, kNameFieldHeight},
            currentName, std::move(answered));
}

void SoundPromptDialogs::confirmCombiOutput(const QString& message, std::function<void(bool)> answered) {
    const QString title = localized(std::string_view("Output-Zuordnung ändern?"));
    auto* alert = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, &window_);
    alert->setObjectName(QStringLiteral("combiOutputConfirmation"));
    alert->setInformativeText(localized(message));
    QPushButton* cancel = alert->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    QPushButton* change = alert->addButton(localized(std::string_view("Ausgang ändern")), QMessageBox::AcceptRole);
    alert->setDefaultButton(change);
    // Escape and the window's close button count as this button, so both answer false.
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Comparing with the confirming button turns every other way of closing into false. `answered`
    // is called unchecked and must hold a callable.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, change, answered = std::move(answered)] {
        answered(alert->clickedButton() == change);
    });
    // Returns at once without a nested event loop; the answer arrives later through `finished`.
    alert->open();
}

} // namespace tessaro::app
