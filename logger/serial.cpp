/*
 * Filters the raw bytes first and converts last, so the code page conversion sees only what is
 * kept.
 */
#include "logger/serial.h"

#include "platform/codepage.h"

namespace logger {

std::string serialNumber(std::string_view field) {
    // Without a zero byte, find returns npos and substr keeps the whole field.
    field = field.substr(0, field.find('\0'));
    std::string bytes;
    bytes.reserve(field.size());
    for (const char c : field) {
        if (c != ' ') {
            bytes.push_back(c);
        }
    }
    return platform::ansiToUtf8(bytes);
}

}  // namespace logger
