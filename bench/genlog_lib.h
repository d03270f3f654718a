#pragma once

#include <cstdint>
#include <filesystem>

namespace bench {

struct GenOptions {
    std::uint64_t records = 1000;
    bool extension = true;
    std::uint8_t baseType = 0x36;  // flow: the widest rows
    std::uint8_t baseScale = 10;
    std::uint8_t extType = 0x32;
    std::uint8_t extScale = 1;
};

// Writes a logger file of plausible records: a minute apart, drifting readings,
// counters that climb. No record is all zero, so every one is data.
void writeLog(const std::filesystem::path& path, const GenOptions& o);

}  // namespace bench
