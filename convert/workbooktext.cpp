/*
 * Turns arbitrary UTF-8 text into cell text and sheet names for a workbook. Both functions walk
 * the bytes and share no state. workbookText lengthens what it escapes and drops nothing, while
 * sheetName replaces, trims and cuts, so two serial numbers can end in the same name.
 */
#include <cstdio>
#include <string>

#include "convert/workbook.h"

namespace convert {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void appendEscape(std::string& out, unsigned code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "_x%04X_", code);
    out += buf;
}

}  // namespace

std::string workbookText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Carriage return is escaped as _x000D_, because an XML reader would turn a bare one into
        // a line feed.
        if (c < 0x20 && c != '\t' && c != '\n') {
            appendEscape(out, c);
        } else if (c == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) &&
                   isHex(utf8[i + 3]) && isHex(utf8[i + 4]) && isHex(utf8[i + 5]) &&
                   utf8[i + 6] == '_') {
            // A text that reads like an escape keeps its underscore escaped.
            appendEscape(out, '_');
        } else if (c == 0xEF && i + 2 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            // U+FFFE and U+FFFF: no XML character.
            appendEscape(out, 0xFFFEu | (static_cast<unsigned char>(utf8[i + 2]) & 1u));
            // The loop's own step takes the third byte: EF BF BE becomes _xFFFE_, EF BF BF becomes
            // _xFFFF_.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string sheetName(std::string_view serial, int part) {
    std::string base;
    for (const char c : serial) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so multibyte characters stay whole.
        const bool forbidden =
            u < 0x20 || u == 0x7F || std::string_view("[]:*?/\\").find(c) != std::string_view::npos;
        base += forbidden ? '_' : c;
    }
    while (!base.empty() && base.front() == '\'') {
        base.erase(0, 1);
    }
    std::string lower;
    for (const char c : base) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (base.empty() || lower == "history") {
        base = base.empty() ? "Sheet" : base + "_";
    }
    // Part 2 gives " (2)", four characters, which leaves 27 for the base.
    const std::string suffix = part > 1 ? " (" + std::to_string(part) + ")" : "";
    // At most 31 characters with the suffix; a character is cut whole, never a part of one.
    const std::size_t room = 31 - suffix.size();
    std::size_t chars = 0;
    std::size_t end = 0;
    while (end < base.size()) {
        // Continuation bytes have the form 10xxxxxx, so next stops at the following lead byte or
        // the end.
        std::size_t next = end + 1;
        while (next < base.size() && (static_cast<unsigned char>(base[next]) & 0xC0) == 0x80) {
            ++next;
        }
        // Characters beyond the Basic Multilingual Plane count twice in the format's limit.
        const std::size_t units = next - end == 4 ? 2 : 1;
        if (chars + units > room) {
            break;
        }
        chars += units;
        end = next;
    }
    base.resize(end);
    // Trimming has to follow the cut, which can leave an apostrophe last that stood inside the
    // name before.
    while (!base.empty() && base.back() == '\'') {
        base.pop_back();
    }
    if (base.empty()) {
        base = "Sheet";
    }
    return base + suffix;
}

}  // namespace convert
