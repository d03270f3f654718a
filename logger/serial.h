#pragma once

#include <string>
#include <string_view>

namespace logger {

// A serial number from its 16-byte header field: up to the first zero byte, every space
// removed, the bytes taken in the 8-bit code page. Returns UTF-8.
std::string serialNumber(std::string_view field);

}  // namespace logger
