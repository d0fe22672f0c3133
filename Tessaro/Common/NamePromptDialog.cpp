/*
 * Builds the dialog on the heap, opens it and returns at once; the answer arrives later through
 * the callback. Both buttons and closing the dialog end in its finished signal, the one place that
 * calls back, after which the dialog deletes itself.
 */
#include "Tessaro/Common/NamePromptDialog.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

void askName(QWidget& window, const NamePrompt& prompt, const QString& currentName,
             std::function<void(std::optional<QString>)> answered) {
    auto* dialog = new QDialog(&window);
    dialog->setObjectName(prompt.objectName);
    const QString title = localized(prompt.title);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    // A window-modal dialog shows no title bar on many desktops: the title leads the text as well.
    auto* heading = new QLabel(title, dialog);
    heading->setFont(StudioTheme::font(14, QFont::DemiBold));
    // The explicit std::string_view selects the overload of localized, as a literal could convert
    // to either parameter type.
    auto* hint = new QLabel(localized(std::string_view("Bis zu 24 Zeichen, wie am Kronos.")), dialog);
    auto* field = new QLineEdit(currentName, dialog);
    field->setObjectName(prompt.fieldName);
    field->setFixedSize(prompt.fieldWidth, prompt.fieldHeight);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save =
        buttons->addButton(localized(std::string_view("Speichern")), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized(std::string_view("Abbrechen")), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    column->addWidget(heading);
    column->addWidget(hint);
    column->addWidget(field);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The callback is moved into the connection because it must outlive this call. The field
    // pointer stays valid, as the field is a child of the dialog. An empty name that is accepted
    // arrives as an empty string, distinct from the nullopt of a cancelled prompt.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answered = std::move(answered)](int result) {
        // The text exactly as typed: trimming and checking are the core's.
        answered(result == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    field->selectAll();
    field->setFocus();
}

} // namespace tessaro::app
