#pragma once

#include "Support/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::Latin1 {

// ISO Latin-1 bytes to UTF-8 text; every byte is a character, so this cannot fail.
std::string decode(ByteView bytes);

// UTF-8 text to ISO Latin-1 bytes; absent when the text is not valid UTF-8 or holds a character
// above U+00FF.
std::optional<Bytes> encode(std::string_view utf8);

// A fixed-width text field of an instrument file: the bytes up to the first zero byte (or the whole
// field), decoded. Nothing is trimmed.
std::string decodeField(ByteView field);

// A record name field: decodeField, then leading and trailing spaces removed as trimmedSpaces does.
std::string decodeName(ByteView field);

// decodeField and decodeName written to `out`, which has room for twice the field's size (the most its
// text can take); return the size of the text. For texts kept together in one buffer. decodeFieldTo may
// write over the room past the text as well.
std::size_t decodeFieldTo(ByteView field, char* out);
std::size_t decodeNameTo(ByteView field, char* out);

// decodeName(field) == text, without building the decoded name: every slot of a project is compared
// with its record's name when the project is checked.
bool nameEquals(ByteView field, std::string_view text);

} // namespace tessaro::Latin1
