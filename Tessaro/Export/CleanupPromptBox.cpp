/*
 * Builds a message box from a prompt, opens it without blocking and later hands the chosen
 * button's index to the caller. The return value only tells whether a box was opened; the choice
 * arrives through `answer` once the box has finished. The box deletes itself on close, so nothing
 * here keeps a pointer to it.
 */
#include "Tessaro/Export/CleanupPromptBox.h"

#include "Tessaro/Common/LocalizedText.h"

#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace tessaro::app {

bool showCleanupPrompt(QWidget& over, const CleanupPrompt& prompt,
                       std::function<void(std::optional<std::size_t>)> answer) {
    if (!over.isVisible() || prompt.buttons.empty()) {
        return false;
    }
    // A window-modal box shows no title bar on many desktops: the message leads the text as well.
    const QString message = localized(prompt.message);
    auto* box = new QMessageBox(prompt.style == CleanupPrompt::Style::warning ? QMessageBox::Warning
                                                                              : QMessageBox::Information,
                                message, message, QMessageBox::NoButton, &over);
    box->setObjectName(QStringLiteral("postExportCleanupPrompt"));
    QString informative;
    for (const CleanupPrompt::Text& piece : prompt.informative) {
        informative += piece.translated ? localized(piece.text) : piece.text;
    }
    box->setInformativeText(informative);
    std::vector<QPushButton*> buttons;
    for (const QString& label : prompt.buttons) {
        buttons.push_back(box->addButton(localized(label), QMessageBox::ActionRole));
    }
    box->setDefaultButton(buttons.front());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The buttons were added in prompt order, so a position in `buttons` is also one in
    // `prompt.buttons`: a click on the second gives 1. If the clicked button is none of them,
    // `answer` gets an empty optional.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer = std::move(answer)] {
        const QAbstractButton* clicked = box->clickedButton();
        std::optional<std::size_t> chosen;
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            if (buttons[index] == clicked) {
                chosen = index;
            }
        }
        answer(chosen);
    });
    box->open();
    return true;
}

} // namespace tessaro::app
