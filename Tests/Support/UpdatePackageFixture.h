#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// An Ed25519 key pair made for one test: the updater is configured with its public half and packages are
// signed with its private half.
class UpdateSigningKey {
public:
    UpdateSigningKey();

    // The 32-byte public key as standard Base64, the form "UpdatePublicKey" holds.
    std::string publicKeyBase64() const;
    Bytes sign(ByteView message) const;

private:
    std::shared_ptr<void> key_;
};

// One entry of a ustar archive built in code. `type` is the ustar type flag: '0' a file, '5' a folder,
// '2' a symbolic link (to `linkTarget`), '1' a hard link.
struct TarEntry {
    std::string path;
    Bytes contents;
    char type = '0';
    unsigned mode = 0644;
    std::string linkTarget;
};

// The entries as a ustar archive with valid checksums, closed by its two zero blocks.
Bytes ustarArchive(const std::vector<TarEntry>& entries);

// The update feed's JSON text for a package of `length` bytes at `url` with `signature`.
std::string updateFeed(std::string_view version, std::int64_t build, std::string_view url, std::uint64_t length,
                       ByteView signature);

} // namespace tessaro::test
