#pragma once

#include <array>
#include <string>
#include <string_view>

namespace convert {

enum class OutputFormat {
    Csv = 0,
    Htm = 1,
};

enum class RowKind {
    Number,   // first header row: the serial numbers
    Heading,  // second header row: units and names
    Data,     // one per data record
};

using Cells = std::array<std::string, 8>;

// Appends one row as a line without its line end.
//  csv: the eight cells joined by ";". A cell holding ";", a double quote, CR or LF is put
//       in double quotes with its quotes doubled, so it cannot shift the columns after it.
//  htm: the cells in the coloured row pieces, with & < > " escaped so that no text from a
//       logger file is taken as markup.
void appendRow(std::string& line, OutputFormat format, RowKind kind, const Cells& cells);

void appendCsvCell(std::string& out, std::string_view cell);
void appendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace convert
