/*
 * Computes SHA-256 through Windows' CNG. The constructor opens the algorithm and then a hash made
 * from it, update() feeds that hash and digest() finishes it. The status of these calls goes
 * through check(), which turns a failure into an exception.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>
#include <vector>

#include "platform/sha256.h"

namespace platform {

namespace {

void check(NTSTATUS status, const char* step) {
    if (!BCRYPT_SUCCESS(status)) {
        throw std::runtime_error(std::string("SHA-256: ") + step + " failed");
    }
}

}  // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Runs also when the constructor throws halfway, since state_ is complete by then; hence the
    // null tests. The hash goes before the algorithm it was made from.
    ~State() {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (algorithm) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    check(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "opening the algorithm");
    check(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0),
          "creating the hash");
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // CNG takes at most 4 GiB a call.
    constexpr std::size_t kMost = 1u << 30;
    // 2.5 GiB go in as 1, 1 and 0.5 GiB; an empty span makes no call.
    for (std::size_t at = 0; at < bytes.size(); at += kMost) {
        const std::size_t n = std::min(kMost, bytes.size() - at);
        check(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + at),
                             static_cast<ULONG>(n), 0),
              "hashing");
    }
}

std::array<std::uint8_t, 32> Sha256::digest() {
    std::array<std::uint8_t, 32> d{};
    check(BCryptFinishHash(state_->hash, d.data(), static_cast<ULONG>(d.size()), 0),
          "finishing the hash");
    return d;
}

}  // namespace platform
