/*
 * Computes SHA-256 through an OpenSSL digest context that each object owns; hash() runs the whole
 * sequence for bytes already at hand, and a failing OpenSSL call becomes a runtime_error.
 */
#include "Support/SHA256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace tessaro {

struct SHA256::Context {
    EVP_MD_CTX* handle = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(handle); }
};

SHA256::SHA256() : context_(std::make_unique<Context>()) {
    // On a throw here context_ is already built, so its destructor still frees the handle; freeing
    // null does nothing.
    if (context_->handle == nullptr || EVP_DigestInit_ex(context_->handle, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 could not be initialised");
    }
}

// Defined here because unique_ptr needs the complete Context to delete it.
SHA256::~SHA256() = default;

void SHA256::update(ByteView bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_->handle, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

SHA256::Digest SHA256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->handle, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("SHA-256 finish failed");
    }
    return digest;
}

SHA256::Digest SHA256::hash(ByteView bytes) {
    SHA256 sha;
    sha.update(bytes);
    return sha.finish();
}

std::string SHA256::hexDigest(ByteView bytes) { return hexLower(hash(bytes)); }

} // namespace tessaro
