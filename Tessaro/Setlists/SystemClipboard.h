#pragma once

#include "Tessaro/Setlists/SlotClipboard.h"

namespace tessaro::app {

// The desktop's clipboard, through Qt: the slot clipboard's marker goes there in the window.
class SystemClipboard final : public TextClipboard {
public:
    std::optional<QString> text() const override;
    void setText(const QString& text) override;
};

} // namespace tessaro::app
