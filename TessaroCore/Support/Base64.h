#pragma once

#include "Support/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::Base64 {

// Standard Base64 with padding (RFC 4648 section 4), no line breaks.
std::string encode(ByteView bytes);

// The same text appended to `out`, without a string of its own in between.
void appendEncoded(ByteView bytes, std::string& out);

// Strict decoding of the same form: absent for a length that is not a multiple of four, characters
// outside the alphabet, or padding anywhere but at the end.
std::optional<Bytes> decode(std::string_view text);

} // namespace tessaro::Base64
