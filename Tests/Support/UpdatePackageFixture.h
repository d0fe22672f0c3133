#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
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
    std::string linkTarget = {};
};

// The entries as a ustar archive with valid checksums, closed by its two zero blocks.
Bytes ustarArchive(const std::vector<TarEntry>& entries);

// The update feed's JSON text for a package of `length` bytes at `url` with `signature`, and "notes" when
// `notes` is not empty.
std::string updateFeed(std::string_view version, std::int64_t build, std::string_view url,
                       std::uint64_t length, ByteView signature, std::string_view notes = {});

// A shell script that prints `said`: a program an installation test can start and recognise.
Bytes programSaying(std::string_view said);

// An update package as a release makes it: "Info.json" with `version` and `build`, "bin/" and the
// executable "bin/Tessaro" printing `said` (programSaying), then `extra`.
Bytes updatePackage(std::string_view version, std::int64_t build, std::string_view said,
                    const std::vector<TarEntry>& extra = {});

// Tessaro installed below `prefix` as the installer lays it out: build `build` in "lib/tessaro/<build>"
// with its "bin/Tessaro" printing `said`, "lib/tessaro/current" linking to it and "bin/Tessaro" linking
// through "current". Returns the home, "<prefix>/lib/tessaro".
std::filesystem::path installTessaro(const std::filesystem::path& prefix, std::int64_t build,
                                     std::string_view said);

// Starts "<prefix>/bin/Tessaro" and returns what it printed, without the line break; empty when it does not
// start or fails.
std::string startInstalledTessaro(const std::filesystem::path& prefix);

// A private key and a self-signed certificate (PEM) valid for "localhost" and 127.0.0.1, made for one test
// server. A test trusts it by adding the certificate to its own process's trust store only.
struct TestCertificate {
    std::string privateKeyPEM;
    std::string certificatePEM;
};
TestCertificate makeLocalhostCertificate();

} // namespace tessaro::test
