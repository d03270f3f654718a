/*
 * Hashes a file in blocks of 64 KiB through one Sha256 object and spells digests as text,
 * whichever library stands behind that class.
 */
#include "platform/sha256.h"

#include <cstdio>
#include <vector>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace platform {

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * bytes.size());
    // The high half goes first: 0x3C becomes "3c".
    for (const std::uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 0x0F];
    }
    return s;
}

std::string Sha256::hexDigest() {
    return hexText(digest());
}

std::string fileSha256(const std::filesystem::path& path) {
    constexpr const char* kAction = "Cannot read";
    std::FILE* f = os::openFile(path, os::OpenMode::Read);
    if (!f) {
        throw IoError::fromErrno(kAction, path, errnoOrEio());
    }
    Sha256 sha;
    std::vector<std::uint8_t> block(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), f);
        sha.update({block.data(), n});
        // A short count means the end of the file or an error; ferror below tells which.
        if (n < block.size()) {
            break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    // Kept before fclose, which may set errno itself.
    const int err = errnoOrEio();
    if (std::fclose(f) != 0 || failed) {
        throw IoError::fromErrno(kAction, path, failed ? err : errnoOrEio());
    }
    return sha.hexDigest();
}

}  // namespace platform
