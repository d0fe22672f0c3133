#pragma once

#include "Support/Bytes.h"

#include <array>
#include <memory>
#include <string>

namespace tessaro {

// SHA-256 through OpenSSL. Feed bytes with update(), then take the digest once with finish().
class SHA256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void update(ByteView bytes);
    Digest finish();

    static Digest hash(ByteView bytes);
    // The digest as 64 lower-case hexadecimal digits, the form every stored hash uses.
    static std::string hexDigest(ByteView bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace tessaro
