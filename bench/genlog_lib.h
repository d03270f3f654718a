#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace bench {

struct GenOptions {
    std::uint64_t records = 1000;
    // The first record's number in an endless stream of them: a later download of the
    // same logger (records and clock as if the ones before had been written; no gaps or
    // steps back).
    std::uint64_t first = 0;
    // The header: serial texts, cut to 16 bytes, the base one padded with zero bytes and
    // the extension one with spaces; channel types and scale codes.
    std::string baseNr = "10234-56";
    std::string extNr = "20345-67";  // empty: no extension device
    std::uint8_t baseType = 0x36;    // flow: the widest rows
    std::uint8_t baseScale = 10;
    std::uint8_t extType = 0x32;
    std::uint8_t extScale = 1;
    // The clock: `interval` minutes between records; after every `gapEvery` records
    // (0: never) it jumps `gapMinutes` ahead instead, after every `backEvery` records it
    // steps `backMinutes` back.
    std::uint32_t interval = 1;
    // The clock of the stream's record 0, as minutes since 1 January 2000 on the logger's
    // clock: 1 January 2024, 0:00, unless told otherwise.
    std::uint64_t start = 8766 * 1440;
    std::uint64_t gapEvery = 0;
    std::uint32_t gapMinutes = 30;
    std::uint64_t backEvery = 0;
    std::uint32_t backMinutes = 5;
    // Bytes written after the records, and the size the file is cut to.
    std::string after{};
    std::uint64_t size = std::numeric_limits<std::uint64_t>::max();
};

// Writes a logger file of plausible records: an interval apart (gaps and steps back
// on request), drifting readings, counters that climb. No record is all zero, so every
// one is data.
void writeLog(const std::filesystem::path& path, const GenOptions& o);

// The chart's and the check's benchmark file, written once per process under the
// temporary folder: 1,000,000 records, a 30-minute gap after every 5000, a step back
// after every 20000.
const std::filesystem::path& gappedLog(const std::string& name);

}  // namespace bench
