#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <QString>
#include <optional>
#include <vector>

namespace tessaro::app {

// The plain text of a clipboard the slot clipboard leaves its marker on: the desktop's clipboard in the
// window (SystemClipboard of the views), a text in memory in tests. Interface thread only.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // The clipboard's plain text; none when it holds no text.
    virtual std::optional<QString> text() const = 0;
    // Clears the clipboard and leaves `text` on it as its only content.
    virtual void setText(const QString& text) = 0;
};

// A clipboard held in memory: the controller's own until the window hands it the desktop's, and the
// tests'.
class MemoryClipboard final : public TextClipboard {
public:
    std::optional<QString> text() const override { return text_; }
    void setText(const QString& text) override { text_ = text; }

private:
    std::optional<QString> text_;
};

// Target slots copied or cut in the window. The rows stay in the window's memory; the clipboard only
// receives a marker naming `token`, so that copying anything else anywhere makes these rows unusable.
struct SlotClipboard {
    static QString markerPrefix() { return QStringLiteral("kronos-slot-clipboard:"); }

    QString token;                              // a fresh random UUID's text, new at each copy or cut
    UUID projectID;                             // the project the slots came from
    UUID listID;                                // the set list they came from
    std::vector<int> positions;                 // ascending, 0–127
    std::vector<std::optional<DraftSlot>> rows; // one per position: the slot standing there, or none
    bool cutting = false;

    QString marker() const { return markerPrefix() + token; }
};

} // namespace tessaro::app
