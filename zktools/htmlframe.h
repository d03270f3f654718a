#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace zktools {

// The nine head lines of a page and the three lines that open its table, without line ends.
const std::array<std::string_view, 9>& htmlHeaderLines();
std::array<std::string, 3> htmlTableStartLines(std::string_view heading, std::string_view caption);

// Creates the page (emptying an existing file) and writes its head and the opening
// body tag. The file is closed again on return.
void HtmlHeader(const std::filesystem::path& name);

// Appends the heading and the table opening with its caption to an existing page; a
// missing file is an error and none is created. Heading and caption are inserted as
// given: the caller escapes them when they may hold markup characters.
void HtmlTableStart(const std::filesystem::path& name, std::string_view heading,
                    std::string_view caption);

}  // namespace zktools
