#pragma once

#include "Tessaro/Editors/SoundEditorPrompts.h"

class QWidget;

namespace tessaro::app {

// The sound and combi editors' questions as window-modal dialogs of `window`, in the interface language.
class SoundPromptDialogs final : public SoundEditorPrompts {
public:
    static constexpr int kNameFieldWidth = 280;
    static constexpr int kNameFieldHeight = 26;

    explicit SoundPromptDialogs(QWidget& window) : window_(window) {}

    void askSoundName(const QString& title, const QString& currentName,
                      std::function<void(std::optional<QString>)> answered) override;
    void confirmCombiOutput(const QString& message, std::function<void(bool)> answered) override;

private:
    QWidget& window_;
};

} // namespace tessaro::app
