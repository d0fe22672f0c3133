/*
 * Makes what an updater test needs: signing keys, tar packages, feeds, an installed program and a
 * TLS certificate. A package goes from ustarArchive to sign, and the signature with the package's
 * length then goes into updateFeed. The script from programSaying is put both into packages and
 * into installations, so that startInstalledTessaro can tell by the printed text which build ran.
 * Keys and certificates are generated afresh on each call, and a failing OpenSSL step that is
 * checked throws std::runtime_error.
 */
#include "Tests/Support/UpdatePackageFixture.h"

#include "Support/Base64.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaro::test {

namespace {

// The key is held as a void pointer so that the header needs no OpenSSL types. The pointer
// returned here is borrowed: key_ still owns it, so callers must not free it.
EVP_PKEY* privateKey(const std::shared_ptr<void>& key) {
    return static_cast<EVP_PKEY*>(key.get());
}

// Copies the characters without a terminator or a bounds check, so the caller must cut the text to
// its field. Shorter text is ended by the zeros already in the header.
void putText(Bytes& header, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), header.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Fills width - 1 places with octal digits, zero-padded from the right, and leaves the field's
// last byte as it was. Mode 0755 in a field of 8 becomes "0000755" followed by the header's zero.
void putOctal(Bytes& header, std::size_t offset, std::size_t width, std::uint64_t value) {
    std::string digits(width - 1, '0');
    for (std::size_t index = digits.size(); index > 0 && value != 0; --index, value >>= 3) {
        digits[index - 1] = static_cast<char>('0' + (value & 7));
    }
    putText(header, offset, digits);
}

} // namespace

UpdateSigningKey::UpdateSigningKey() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // The chain stops at the first failure, with `key` still null. Freeing a null context is
    // allowed, so one cleanup serves every failure.
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) {
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("no Ed25519 key");
    }
    EVP_PKEY_CTX_free(context);
    // The deleter travels with the pointer: copies of an UpdateSigningKey share one key, and the
    // last copy frees it.
    key_ = std::shared_ptr<void>(key, [](void* pointer) { EVP_PKEY_free(static_cast<EVP_PKEY*>(pointer)); });
}

std::string UpdateSigningKey::publicKeyBase64() const {
    Bytes raw(32);
    std::size_t length = raw.size();
    // `length` goes in as the buffer's capacity and comes back as the bytes written, hence the
    // second check.
    if (EVP_PKEY_get_raw_public_key(privateKey(key_), raw.data(), &length) != 1 || length != raw.size()) {
        throw std::runtime_error("no public key");
    }
    return Base64::encode(raw);
}

Bytes UpdateSigningKey::sign(ByteView message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Bytes signature(64);
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so no digest is named and the whole message is signed in one
    // call.
    const bool signed_ =
        context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, privateKey(key_)) == 1 &&
        EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_ || length != signature.size()) {
        throw std::runtime_error("signing failed");
    }
    return signature;
}

Bytes ustarArchive(const std::vector<TarEntry>& entries) {
    Bytes archive;
    for (const TarEntry& entry : entries) {
        Bytes header(512, 0);
        putText(header, 0, entry.path.substr(0, 100));
        putOctal(header, 100, 8, entry.mode);
        putOctal(header, 108, 8, 1000);
        putOctal(header, 116, 8, 1000);
        // Contents count for type '0' alone. Folders and links must announce size 0, since no data
        // blocks follow them below and a reader would otherwise skip into the next header.
        putOctal(header, 124, 12, entry.type == '0' ? entry.contents.size() : 0);
        putOctal(header, 136, 12, 0);
        header[156] = static_cast<std::uint8_t>(entry.type);
        putText(header, 157, entry.linkTarget.substr(0, 100));
        // The length is given because the text contains a zero byte. The literal is split because
        // "\000" would be read as a single octal escape instead of a zero followed by two digits.
        putText(header, 257,
                std::string_view("ustar\0"
                                 "00",
                                 8));
        // The checksum is defined over the header with its own eight bytes taken as spaces, so
        // this comes after every other field is written and before the sum.
        std::fill(header.begin() + 148, header.begin() + 156, std::uint8_t{' '});
        unsigned sum = 0;
        for (const std::uint8_t byte : header) {
            sum += byte;
        }
        // Width 7 writes six digits and leaves two of the spaces behind them as the field's end.
        // Six are enough: 512 bytes of 255 sum to 130560, octal 377000.
        putOctal(header, 148, 7, sum);
        archive.insert(archive.end(), header.begin(), header.end());
        if (entry.type == '0') {
            archive.insert(archive.end(), entry.contents.begin(), entry.contents.end());
            // Pads the data to a full block: 513 bytes get 511 zeros. The outer remainder keeps
            // 512 bytes from getting a further, empty block.
            archive.resize(archive.size() + (512 - entry.contents.size() % 512) % 512, 0);
        }
    }
    archive.resize(archive.size() + 1024, 0);
    return archive;
}

std::string updateFeed(std::string_view version, std::int64_t build, std::string_view url,
                       std::uint64_t length, ByteView signature, std::string_view notes) {
    // Every inner list is a pair that starts with a string, which makes nlohmann::json build an
    // object rather than an array.
    nlohmann::json feed{{"version", version},
                        {"build", build},
                        {"url", url},
                        {"length", length},
                        {"signature", Base64::encode(signature)}};
    if (!notes.empty()) {
        feed["notes"] = notes;
    }
    return feed.dump();
}

// `said` is put between single quotes unescaped, so it must not contain one itself.
Bytes programSaying(std::string_view said) {
    const std::string script = "#!/bin/sh\necho '" + std::string(said) + "'\n";
    return Bytes(script.begin(), script.end());
}

Bytes updatePackage(std::string_view version, std::int64_t build, std::string_view said,
                    const std::vector<TarEntry>& extra) {
    const std::string information = nlohmann::json{
        {"CFBundleShortVersionString", version},
        {"CFBundleVersion",
         std::to_string(build)}}.dump();
    // "bin/" comes before the program in it, so that an extractor working in order has the folder
    // first. `extra` follows at the end, where an entry may also repeat a path from here.
    std::vector<TarEntry> entries = {{"Info.json", Bytes(information.begin(), information.end())},
                                     {"bin/", {}, '5', 0755},
                                     {"bin/Tessaro", programSaying(said), '0', 0755}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return ustarArchive(entries);
}

// Both links are relative, so they hold wherever `prefix` lies, and pointing "current" at another
// build changes what "bin/Tessaro" starts. Call it once per prefix: creating a link that exists
// throws.
std::filesystem::path installTessaro(const std::filesystem::path& prefix, std::int64_t build,
                                     std::string_view said) {
    namespace fs = std::filesystem;
    const fs::path home = prefix / "lib/tessaro";
    const fs::path folder = home / std::to_string(build);
    fs::create_directories(folder / "bin");
    fs::create_directories(prefix / "bin");
    {
        const Bytes program = programSaying(said);
        // The stream is a temporary, closed at the end of this statement. The script is thus
        // complete on disk before anything starts it.
        std::ofstream(folder / "bin/Tessaro", std::ios::binary)
            .write(reinterpret_cast<const char*>(program.data()),
                   static_cast<std::streamsize>(program.size()));
    }
    // A newly written file is not executable. These bits add up to 0755, the mode the program has
    // in a package.
    fs::permissions(folder / "bin/Tessaro", fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    std::ofstream(folder / "Info.json") << nlohmann::json{{"CFBundleVersion", std::to_string(build)}}.dump();
    fs::create_directory_symlink(std::to_string(build), home / "current");
    fs::create_symlink("../lib/tessaro/current/bin/Tessaro", prefix / "bin/Tessaro");
    return home;
}

std::string startInstalledTessaro(const std::filesystem::path& prefix) {
    const std::string program = (prefix / "bin/Tessaro").string();
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    // The parent closes its write end after the fork, as read reports the end of output once no
    // writer is left. It reads everything before waitpid, so a child with much to print cannot
    // block on a full pipe. If fork fails, the loop ends at once and the check on `child` returns
    // the empty string.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        // execv returns only on failure. The child then leaves with 127, which the parent turns
        // into an empty result like any other non-zero status.
        char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), arguments);
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[256];
    for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    if (said.ends_with('\n')) {
        said.pop_back();
    }
    return said;
}

TestCertificate makeLocalhostCertificate() {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        throw std::runtime_error("no certificate");
    }
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour ago until a day from now, so a slightly different clock does not reject
    // it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, matching the issuer name set above.
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
                                     std::pair{NID_ext_key_usage, "serverAuth"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the extension is freed on success as well as on failure.
        if (extension == nullptr || X509_add_ext(certificate.get(), extension, -1) != 1) {
            X509_EXTENSION_free(extension);
            throw std::runtime_error("no certificate extension");
        }
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all fields and extensions. X509_sign returns
    // the signature's length, so 0 is the failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("certificate not signed");
    }
    // Runs `write` on a memory BIO and copies the text out, since the bytes belong to the BIO and
    // go with it on return.
    const auto pem = [](auto write) {
        const std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
        if (!memory || write(memory.get()) != 1) {
            throw std::runtime_error("no PEM");
        }
        char* data = nullptr;
        const long length = BIO_get_mem_data(memory.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    };
    TestCertificate made;
    // Without a cipher and password the key is written unencrypted.
    made.privateKeyPEM = pem([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    made.certificatePEM = pem([&](BIO* out) { return PEM_write_bio_X509(out, certificate.get()); });
    return made;
}

} // namespace tessaro::test
