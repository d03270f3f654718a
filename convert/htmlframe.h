#pragma once

#include <string_view>

#include "platform/textfile.h"

namespace convert {

// The heading of every page the converter writes.
inline constexpr const char* kPageHeading = "OrviQuil Logger Converter V3.5";

// Writes the head of a page and the opening body tag onto `page`.
void writeHtmlHead(platform::TextFile& page);

// Writes the heading and the table opening with its caption onto `page`. Heading and
// caption are inserted as given: the caller escapes them when they may hold markup
// characters.
void writeHtmlTableStart(platform::TextFile& page, std::string_view heading,
                         std::string_view caption);

}  // namespace convert
