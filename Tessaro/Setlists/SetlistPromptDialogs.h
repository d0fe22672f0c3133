#pragma once

#include "Tessaro/Setlists/SetlistActions.h"

class QWidget;

namespace tessaro::app {

// The set-list actions' questions as window-modal dialogs of `window`, in the interface language.
class SetlistPromptDialogs final : public SetlistPrompts {
public:
    static constexpr int kNameFieldWidth = 300;
    static constexpr int kNameFieldHeight = 26;

    explicit SetlistPromptDialogs(QWidget& window) : window_(window) {}

    void askSetlistName(const QString& currentName,
                        std::function<void(std::optional<QString>)> answered) override;
    void confirmSetlistChange(const SetlistConfirmation& confirmation,
                              std::function<void(bool)> answered) override;

private:
    QWidget& window_;
};

} // namespace tessaro::app
