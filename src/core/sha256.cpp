/*
 * Wraps a libcrypto digest context as a copyable value: add() feeds bytes in order, result()
 * closes the stream, and hash() does both for one buffer. Copy the object before result() if more
 * bytes are to follow.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace tavoline {

// libcrypto fails here only when it cannot allocate.
struct Sha256::Context {
    Context() : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
            // The destructor does not run when a constructor throws, so the context is freed here;
            // freeing null is harmless.
            EVP_MD_CTX_free(ctx);
            throw std::bad_alloc();
        }
    }
    ~Context() { EVP_MD_CTX_free(ctx); }
    EVP_MD_CTX* ctx;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}

Sha256::~Sha256() = default;

// The copy continues from the bytes fed so far, independently of the source.
Sha256::Sha256(const Sha256& other) : context_(std::make_unique<Context>()) { *this = other; }

Sha256& Sha256::operator=(const Sha256& other) {
    if (this != &other && EVP_MD_CTX_copy_ex(context_->ctx, other.context_->ctx) != 1) throw std::bad_alloc();
    return *this;
}

// A moved-from object has no context left: only destroy it or move-assign to it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    if (EVP_DigestUpdate(context_->ctx, bytes.data(), std::size_t(bytes.size())) != 1) throw std::bad_alloc();
}

QByteArray Sha256::result() {
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_->ctx, reinterpret_cast<unsigned char*>(digest.data()), &size) != 1 ||
        size != 32)
        throw std::bad_alloc();
    return digest;
}

QByteArray Sha256::hash(QByteArrayView bytes) {
    Sha256 sha;
    sha.add(bytes);
    return sha.result();
}

}  // namespace tavoline
