#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logger/columns.h"

namespace convert {

enum class OutputFormat {
    Csv = 0,
    Htm = 1,
    Xlsx = 2,  // a workbook; convert/workbook.h writes it, the row writers never see it
};

// The file name extension of a format's output, with its dot.
constexpr const char* outputExtension(OutputFormat format) {
    return format == OutputFormat::Htm ? ".htm" : format == OutputFormat::Xlsx ? ".xlsx" : ".csv";
}

// The format a file name's extension stands for (.csv, .htm, .html, .xlsx, in any case),
// or none for any other name.
std::optional<OutputFormat> formatOfName(std::string_view fileName);

enum class RowKind {
    Number,   // first header row: the serial numbers
    Heading,  // second header row: units and names
    Data,     // one per data record
};

// The eight cell texts of one row; they only need to live while the row is written.
using Cells = std::array<std::string_view, logger::ColumnPlan::kColumns>;

// The columns of a table read in a time basis: the eight, then the records' instants.
inline constexpr std::size_t kInstantColumn = logger::ColumnPlan::kColumns;
inline constexpr std::size_t kMaxColumns = kInstantColumn + 1;

// A table with quality flags ends with six flag columns, one for each of columns 3 to 8.
// Their place in a page's pieces and colours (a slot) is after the instants' whether the
// table has those or not.
inline constexpr std::size_t kFlagColumns = 6;
inline constexpr std::size_t kFirstFlagSlot = kMaxColumns;
inline constexpr std::size_t kSlots = kMaxColumns + kFlagColumns;
using FlagCells = std::array<std::string_view, kFlagColumns>;

// A row's cells: the eight, the ninth where the table has one, and the flags' six where it
// has those.
class RowCells {
  public:
    RowCells(const Cells& eight, std::optional<std::string_view> ninth,
             const std::optional<FlagCells>& flags = std::nullopt) {
        std::copy(eight.begin(), eight.end(), cells_.begin());
        for (std::size_t i = 0; i < kSlots; ++i) {
            slots_[i] = i;
        }
        if (ninth) {
            cells_[kInstantColumn] = *ninth;
            count_ = kMaxColumns;
        }
        if (flags) {
            for (std::size_t i = 0; i < kFlagColumns; ++i) {
                cells_[count_] = (*flags)[i];
                slots_[count_] = kFirstFlagSlot + i;
                ++count_;
            }
        }
    }
    std::span<const std::string_view> cells() const { return {cells_.data(), count_}; }
    // The slot of each cell, for the page's pieces.
    std::span<const std::size_t> places() const { return {slots_.data(), count_}; }

  private:
    std::array<std::string_view, kSlots> cells_{};
    std::array<std::size_t, kSlots> slots_{};
    std::size_t count_ = logger::ColumnPlan::kColumns;
};

// Appends one row as a line without its line end.
//  csv: the cells joined by ";". A cell holding ";", a double quote, CR or LF is put
//       in double quotes with its quotes doubled, so it cannot shift the columns after it.
//  htm: the cells in the coloured row pieces, with & < > " escaped so that no text from a
//       logger file is taken as markup.
void appendRow(std::string& line, OutputFormat format, RowKind kind,
               std::span<const std::string_view> cells);
// The same with each cell's slot for its pieces.
void appendRow(std::string& line, OutputFormat format, RowKind kind, const RowCells& cells);

namespace rowpieces {

// The data-row pieces of a page before each cell; every data cell closes with kDataAfter.
// The instants take the colour of the logger's date and time, a flag that of the column it
// judges.
inline constexpr std::string_view kDataBefore[kSlots] = {
    "<tr><td><font color=\"#663333\">", "<td><font color=\"#663333\">",
    "<td><font color=\"#336633\">",     "<td><font color=\"#336633\">",
    "<td><font color=\"#336633\">",     "<td><font color=\"#333366\">",
    "<td><font color=\"#333366\">",     "<td><font color=\"#333366\">",
    "<td><font color=\"#663333\">",     "<td><font color=\"#336633\">",
    "<td><font color=\"#336633\">",     "<td><font color=\"#336633\">",
    "<td><font color=\"#333366\">",     "<td><font color=\"#333366\">",
    "<td><font color=\"#333366\">"};
inline constexpr std::string_view kDataAfter = "</font></td>";

inline char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

}  // namespace rowpieces

// Writes the pieces around the cells of a data row whose cells need no quoting or
// escaping, for cells appended in between: begin, cell, next, cell, ..., cell, end.
// Inline: it runs for every cell of a table.
class DataRowBuilder {
  public:
    explicit DataRowBuilder(OutputFormat format) : format_(format) {}
    char* begin(char* p) {
        cell_ = 0;
        return format_ == OutputFormat::Htm ? rowpieces::put(p, rowpieces::kDataBefore[0]) : p;
    }
    char* next(char* p) {
        if (format_ == OutputFormat::Csv) {
            *p++ = ';';
            return p;
        }
        p = rowpieces::put(p, rowpieces::kDataAfter);
        return rowpieces::put(p, rowpieces::kDataBefore[++cell_]);
    }
    // The next cell is the one of `slot` (the flags after the eight, without instants).
    char* nextAt(char* p, std::size_t slot) {
        cell_ = static_cast<int>(slot) - 1;
        return next(p);
    }
    char* end(char* p) {
        if (format_ == OutputFormat::Htm) {
            p = rowpieces::put(p, rowpieces::kDataAfter);
            p = rowpieces::put(p, "</tr>");
        }
        return p;
    }
    // Room a row needs besides its cells.
    static constexpr std::size_t kPieces = 640;

  private:
    OutputFormat format_;
    int cell_ = 0;
};

void appendCsvCell(std::string& out, std::string_view cell);
void appendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace convert
