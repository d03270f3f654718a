#pragma once

#include <string>
#include <string_view>

namespace platform {

// The 8-bit code page of the serial numbers in a logger file and of every output file.
// On Windows it is the system ANSI code page; elsewhere Windows-1252, with its five
// unassigned bytes kept as the C1 controls of the same value so every byte round-trips.
// Inside the program all text is UTF-8.

// Bytes of the code page to UTF-8.
std::string ansiToUtf8(std::string_view bytes);

// The characters of UTF-8 text: the bytes that start one.
constexpr std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Appends the UTF-8 text to `out` in the code page; a character the code page lacks,
// and any malformed UTF-8 sequence, becomes "?".
void appendUtf8AsAnsi(std::string& out, std::string_view utf8);

// Windows-1252 as this program reads it on every system but Windows, with the five
// unassigned bytes 0x81 0x8D 0x8F 0x90 0x9D as U+0081 U+008D U+008F U+0090 U+009D.
std::string windows1252ToUtf8(std::string_view bytes);
void appendUtf8AsWindows1252(std::string& out, std::string_view utf8);

inline std::string utf8ToAnsi(std::string_view utf8) {
    std::string out;
    appendUtf8AsAnsi(out, utf8);
    return out;
}

}  // namespace platform
