/*
 * Turns cell texts into lines of a CSV table or an HTML page, and finds the output format from a
 * file name. Both appendRow overloads lead to appendCells, which quotes or escapes each cell and,
 * for a page, picks its coloured pieces by slot. Lines are appended to the caller's string, so one
 * buffer can collect many rows.
 */
#include "convert/rows.h"

#include <cstring>

namespace convert {

namespace {

// Header cell colours by slot, in the same order as the colours in rowpieces::kDataBefore; change
// both together or headings and data differ.
constexpr std::string_view kColor[kSlots] = {"#663333", "#663333", "#336633", "#336633", "#336633",
                                             "#333366", "#333366", "#333366", "#663333", "#336633",
                                             "#336633", "#336633", "#333366", "#333366", "#333366"};

// Counts the pieces of a page row with all 15 slots: 394 characters before the cells, 180 after
// them and 5 for the row's end make 579, within the 640 of kPieces.
constexpr std::size_t dataPieces() {
    std::size_t n = std::string_view("</tr>").size();
    for (const auto piece : rowpieces::kDataBefore) {
        n += piece.size() + rowpieces::kDataAfter.size();
    }
    return n;
}
static_assert(dataPieces() <= DataRowBuilder::kPieces, "row buffer too small for the pieces");

}  // namespace

// For example, a;"b" becomes "a;""b""", while a cell without special characters is appended
// unchanged.
void appendCsvCell(std::string& out, std::string_view cell) {
    if (cell.find_first_of(";\"\r\n") == std::string_view::npos) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (const char c : cell) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// Works in one pass over the input, so the ampersands it writes itself are not escaped again.
void appendHtmlEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            default:
                out.push_back(c);
        }
    }
}

namespace {

// Without `places` a cell's index is its slot. With flags but no instants the ninth cell has index
// 8 but slot 9, and so takes the first flag's colour, not the instants'. Slots must stay below
// kSlots.
void appendCells(std::string& line, OutputFormat format, RowKind kind,
                 std::span<const std::string_view> cells, std::span<const std::size_t> places) {
    if (format == OutputFormat::Csv) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                line.push_back(';');
            }
            appendCsvCell(line, cells[i]);
        }
        return;
    }
    // Header cells open a bold font element that they do not close; the heading row
    // closes one of them before its end. Kept so, as the pages have always been.
    const bool header = kind != RowKind::Data;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (header) {
            line.append(i == 0 ? "<tr><td>" : "<td>");
            line.append("<b><font color=\"");
            line.append(kColor[places.empty() ? i : places[i]]);
            line.append("\">");
        } else {
            // Slot 0's piece also opens the table row, so a data row has to start with that slot.
            line.append(rowpieces::kDataBefore[places.empty() ? i : places[i]]);
        }
        appendHtmlEscaped(line, cells[i]);
        line.append(header ? "</b></td>" : rowpieces::kDataAfter);
    }
    line.append(kind == RowKind::Heading ? "</font></tr>" : "</tr>");
}

}  // namespace

void appendRow(std::string& line, OutputFormat format, RowKind kind,
               std::span<const std::string_view> cells) {
    appendCells(line, format, kind, cells, {});
}

void appendRow(std::string& line, OutputFormat format, RowKind kind, const RowCells& cells) {
    appendCells(line, format, kind, cells.cells(), cells.places());
}

}  // namespace convert

namespace convert {

std::optional<OutputFormat> formatOfName(std::string_view fileName) {
    // Only the last dot counts: "a.csv.HTML" is a page, and "table." has an empty extension and
    // gives none.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext) {
        // Lowers ASCII letters only, independent of the locale.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (ext == "csv") {
        return OutputFormat::Csv;
    }
    if (ext == "htm" || ext == "html") {
        return OutputFormat::Htm;
    }
    if (ext == "xlsx") {
        return OutputFormat::Xlsx;
    }
    return std::nullopt;
}

}  // namespace convert
