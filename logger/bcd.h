#pragma once

#include <cstdint>

namespace logger {

// Packed BCD: tens in the high half, units in the low half. The halves are taken as
// they come, so a non-decimal half counts with its binary value (0xA5 is 105).
constexpr std::uint8_t bcdToInt(std::uint8_t b) {
    return static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0x0F));
}

}  // namespace logger
