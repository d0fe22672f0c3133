#include "Tests/Support/UpdatePackageFixture.h"

#include "Support/Base64.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tessaro::test {

namespace {

EVP_PKEY* privateKey(const std::shared_ptr<void>& key) {
    return static_cast<EVP_PKEY*>(key.get());
}

void putText(Bytes& header, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), header.begin() + static_cast<std::ptrdiff_t>(offset));
}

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
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) {
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("no Ed25519 key");
    }
    EVP_PKEY_CTX_free(context);
    key_ = std::shared_ptr<void>(key, [](void* pointer) { EVP_PKEY_free(static_cast<EVP_PKEY*>(pointer)); });
}

std::string UpdateSigningKey::publicKeyBase64() const {
    Bytes raw(32);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(privateKey(key_), raw.data(), &length) != 1 || length != raw.size()) {
        throw std::runtime_error("no public key");
    }
    return Base64::encode(raw);
}

Bytes UpdateSigningKey::sign(ByteView message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Bytes signature(64);
    std::size_t length = signature.size();
    const bool signed_ = context != nullptr &&
                         EVP_DigestSignInit(context, nullptr, nullptr, nullptr, privateKey(key_)) == 1 &&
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
        putOctal(header, 124, 12, entry.type == '0' ? entry.contents.size() : 0);
        putOctal(header, 136, 12, 0);
        header[156] = static_cast<std::uint8_t>(entry.type);
        putText(header, 157, entry.linkTarget.substr(0, 100));
        putText(header, 257, std::string_view("ustar\0" "00", 8));
        std::fill(header.begin() + 148, header.begin() + 156, std::uint8_t{' '});
        unsigned sum = 0;
        for (const std::uint8_t byte : header) {
            sum += byte;
        }
        putOctal(header, 148, 7, sum);
        archive.insert(archive.end(), header.begin(), header.end());
        if (entry.type == '0') {
            archive.insert(archive.end(), entry.contents.begin(), entry.contents.end());
            archive.resize(archive.size() + (512 - entry.contents.size() % 512) % 512, 0);
        }
    }
    archive.resize(archive.size() + 1024, 0);
    return archive;
}

std::string updateFeed(std::string_view version, std::int64_t build, std::string_view url, std::uint64_t length,
                       ByteView signature) {
    return nlohmann::json{{"version", version},
                          {"build", build},
                          {"url", url},
                          {"length", length},
                          {"signature", Base64::encode(signature)}}
        .dump();
}

} // namespace tessaro::test
