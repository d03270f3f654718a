/*
 * Feeds bytes to a nettle SHA-256 context held behind state_, so the header needs no nettle type;
 * the constructor prepares the context and digest() reads it out.
 */
#include <nettle/sha2.h>

#include "platform/sha256.h"

namespace platform {

struct Sha256::State {
    sha256_ctx ctx{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    sha256_init(&state_->ctx);
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    sha256_update(&state_->ctx, bytes.size(), bytes.data());
}

std::array<std::uint8_t, 32> Sha256::digest() {
    std::array<std::uint8_t, 32> d{};
    static_assert(SHA256_DIGEST_SIZE == 32);
    sha256_digest(&state_->ctx, d.size(), d.data());
    return d;
}

}  // namespace platform
