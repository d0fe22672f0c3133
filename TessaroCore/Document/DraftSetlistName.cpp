#include "Document/DraftSetlistName.h"

#include "Document/ProjectError.h"
#include "Support/Latin1.h"
#include "Support/Text.h"

#include <algorithm>

namespace tessaro::DraftSetlistName {

std::string checked(std::string_view name) {
    const std::string trimmed = trimmedWhitespaceAndNewlines(name);
    if (trimmed.empty()) {
        throw ProjectError::invalidDraftSetlistName();
    }
    const auto bytes = Latin1::encode(trimmed);
    // A zero byte would end the stored name early, a set-list name is one line, and the instrument shows no
    // other control character either.
    const auto isUnstorable = [](std::uint8_t byte) { return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F); };
    if (!bytes || std::any_of(bytes->begin(), bytes->end(), isUnstorable)) {
        throw ProjectError::draftSetlistNameNotStorable();
    }
    if (bytes->size() > maximumBytes) {
        throw ProjectError::draftSetlistNameTooLong();
    }
    return trimmed;
}

std::string copyName(std::string_view original) {
    const std::string full = "Kopie von " + trimmedWhitespaceAndNewlines(original);
    const auto bytes = Latin1::encode(full);
    if (!bytes || bytes->size() <= maximumBytes) {
        return checked(full);
    }
    // Latin-1 has one byte per character, so cutting the bytes cuts whole characters.
    return checked(Latin1::decode(ByteView(bytes->data(), maximumBytes)));
}

} // namespace tessaro::DraftSetlistName
