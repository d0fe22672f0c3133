#include "Support/Base64.h"

#include <openssl/evp.h>

namespace tessaro::Base64 {

namespace {

// Every character checked without a branch, so that the compiler checks many at once: documents carry
// megabytes of Base64.
bool allInAlphabet(std::string_view text) {
    unsigned outside = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool inside = static_cast<unsigned char>(byte - 'A') < 26 ||
                            static_cast<unsigned char>(byte - 'a') < 26 ||
                            static_cast<unsigned char>(byte - '0') < 10 || byte == '+' || byte == '/';
        outside |= inside ? 0u : 1u;
    }
    return outside == 0;
}

} // namespace

std::string encode(ByteView bytes) {
    std::string text;
    appendEncoded(bytes, text);
    return text;
}

void appendEncoded(ByteView bytes, std::string& out) {
    const std::size_t start = out.size();
    // EVP_EncodeBlock ends the text with a terminating zero, which the string's own terminator takes.
    out.resize(start + 4 * ((bytes.size() + 2) / 3));
    if (!bytes.empty()) {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), bytes.data(),
                        static_cast<int>(bytes.size()));
    }
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    if (!allInAlphabet(text.substr(0, text.size() - padding))) {
        return std::nullopt;
    }
    if (text.empty()) {
        return Bytes{};
    }
    // EVP_DecodeBlock writes whole groups of three and counts padding as zero bytes.
    Bytes bytes(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) {
        return std::nullopt;
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

} // namespace tessaro::Base64
