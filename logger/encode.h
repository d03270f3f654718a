#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "logger/layout.h"

namespace logger {

// The one writer of logger files, field by field on the layout table: for the tests'
// fixtures, the generator of trial files and the fuzzer's seeds.

// A header as it is stored. The serial texts are raw bytes, cut to their 16-byte fields
// and padded with `pad`.
struct HeaderFields {
    std::string_view baseNr;
    std::string_view extNr;
    std::uint8_t baseType = 0;
    std::uint8_t extType = 0;
    std::uint8_t baseScale = 0;
    std::uint8_t extScale = 0;
    char basePad = '\0';
    char extPad = '\0';
};

// A record as it is stored: date, time and counters in packed BCD.
struct RecordFields {
    std::uint8_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
    std::array<std::uint8_t, 4> baseCount{};
    std::uint16_t baseValue = 0;
    std::int16_t baseTemp = 0;
    std::array<std::uint8_t, 4> extCount{};
    std::uint16_t extValue = 0;
    std::int16_t extTemp = 0;
};

LogHeader encodeHeader(const HeaderFields& h);
LogRecord encodeRecord(const RecordFields& r);

// 0 to 99 as one packed-BCD byte; a counter of eight digits, lowest pair first.
constexpr std::uint8_t IntToBcd(unsigned v) {
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}
std::array<std::uint8_t, 4> countToBcd(std::uint64_t v);

}  // namespace logger
