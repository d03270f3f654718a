#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform {

// SHA-256 by the system's own means where it has them (Windows' CNG), else by a well-kept
// library: the archive names a download by the digest of its bytes.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest; the object takes no more bytes after it.
    std::array<std::uint8_t, 32> digest();
    // The same as 64 lower-case hex digits.
    std::string hexDigest();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Bytes as lower-case hex digits, two a byte.
std::string hexText(std::span<const std::uint8_t> bytes);

// The digest of a whole file, read forward in blocks; throws IoError.
std::string fileSha256(const std::filesystem::path& path);

}  // namespace platform
