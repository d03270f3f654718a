/*
 * Converts a logger file to a CSV or HTML table, into a named file or an open stream. Both entry
 * points read the log header first, put out the start of the page when the format is HTML, and
 * then share writeTable(), which adds two header rows, one row per record and the closing tags. A
 * named file goes through an OutputTarget that is committed only after writeTable() has returned;
 * a stream has no such step. Data rows are built in place by DataRowBuilder or, for unusual
 * decimal separators, by appendRow().
 */
#include "convert/savedaten.h"

#include <algorithm>
#include <array>

#include "convert/outputtarget.h"
#include "logger/logreader.h"
#include "zktools/htmlframe.h"
#include "zktools/textfile.h"

namespace convert {

using logger::GaugeColor;
using zktools::TextFile;

namespace {

void writeRow(TextFile& out, std::string& line, OutputFormat format, RowKind kind,
              const Cells& cells) {
    line.clear();
    appendRow(line, format, kind, cells);
    out.writeLine(line);
}

// Everything after the output is open: the header rows, one row per data record, and
// the closing lines of a page. Progress as the window shows it.
void writeTable(const ConvertJob& job, logger::LogReader& reader, const logger::LogHeader& header,
                TextFile& out, logger::Progress& progress) {
    const std::uint8_t baseType = header.BaseType();
    const std::uint8_t extType = header.ExtType();
    const std::uint8_t baseScale = header.BaseScale();
    const std::uint8_t extScale = header.ExtScale();
    const bool baseFlow = logger::isFlow(baseType);
    // The job's serial number, not the header, decides whether there is a second channel: an empty
    // ExtNr leaves the last three columns blank in header and data rows alike.
    const bool ext = !job.ExtNr.empty();
    const bool extFlow = ext && logger::isFlow(extType);

    progress.setGaugeColor(GaugeColor::Red);

    std::string line;
    line.reserve(512);
    writeRow(out, line, job.format, RowKind::Number,
             Cells{"", "", "BaseNr.", job.BaseNr, "", ext ? "ExtNr." : "", job.ExtNr, ""});
    // The mask keeps the name index within 0 to 15: a type of 0x13 picks entry 3. The temporary
    // strings made here live until the call returns, which is as long as the cells are needed.
    writeRow(
        out, line, job.format, RowKind::Heading,
        Cells{"Date", "Time", logger::einheit(baseType, baseScale), "°C", baseFlow ? "Volume" : "",
              ext ? std::string(logger::ChannelNames[extType & 0x0F]) : "", ext ? "°C" : "",
              extFlow ? "Volume" : ""});

    std::int64_t rows = 0;
    int shown = 0;
    progress.setGaugeProgress(0);
    // The separator settles the path for the whole table: "," is plain for CSV and HTML, ";" only
    // for HTML, and a non-ASCII one for neither. Its length is limited because the plain path
    // writes into a buffer of fixed size.
    const std::string_view dec = job.decimalSeparator;
    // Data cells hold only digits, signs and the decimal separator. With a plain ASCII
    // separator that needs no quoting or escaping, a row is built in one buffer and goes
    // out as it is; any other separator takes the general path.
    const bool plainSeparator =
        dec.size() <= 4 &&
        std::all_of(dec.begin(), dec.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        dec.find_first_of(job.format == OutputFormat::Csv ? ";\"\r\n" : "&<>\"") ==
            std::string_view::npos;
    DataRowBuilder builder(job.format);
    // Room for the pieces and eight cells, each with 8 bytes to spare. Nothing checks the bounds
    // while a row is built, so a further column needs a larger buffer. It is reused without
    // clearing; p alone marks where the row ends.
    std::array<char, DataRowBuilder::kPieces + 8 * (logger::kMaxField + 8)> row{};
    Cells cells;
    while (reader.next()) {
        const logger::LogRecord& r = reader.record();
        if (plainSeparator) {
            char* p = builder.begin(row.data());
            p = logger::putDatum(p, r.Day(), r.Month(), r.Year(), job.calendar);
            p = builder.next(p);
            p = logger::putZeit(p, r.Hour(), r.Minute());
            p = builder.next(p);
            p = logger::putValue(p, r.BaseValue(), baseType, baseScale, dec);
            p = builder.next(p);
            p = logger::putTemp(p, r.BaseTemp(), dec);
            p = builder.next(p);
            // A cell without a value still gets its next() call, so that later cells keep their
            // columns. A row makes exactly seven such calls: for HTML, an eighth would read past
            // the end of kDataBefore.
            if (baseFlow) {
                p = logger::putCount(p, r.BaseCount());
            }
            p = builder.next(p);
            if (ext) {
                p = logger::putValue(p, r.ExtValue(), extType, extScale, dec);
            }
            p = builder.next(p);
            if (ext) {
                p = logger::putTemp(p, r.ExtTemp(), dec);
            }
            p = builder.next(p);
            if (extFlow) {
                p = logger::putCount(p, r.ExtCount());
            }
            p = builder.end(p);
            out.writeAsciiLine({row.data(), static_cast<std::size_t>(p - row.data())});
        } else {
            for (auto& c : cells) {
                c.clear();
            }
            logger::appendDatum(cells[0], r.Day(), r.Month(), r.Year(), job.calendar);
            logger::appendZeit(cells[1], r.Hour(), r.Minute());
            logger::appendValue(cells[2], r.BaseValue(), baseType, baseScale, dec);
            logger::appendTemp(cells[3], r.BaseTemp(), dec);
            if (baseFlow) {
                logger::appendCount(cells[4], r.BaseCount());
            }
            if (ext) {
                logger::appendValue(cells[5], r.ExtValue(), extType, extScale, dec);
                logger::appendTemp(cells[6], r.ExtTemp(), dec);
                if (extFlow) {
                    logger::appendCount(cells[7], r.ExtCount());
                }
            }
            // Here appendRow() quotes or escapes: with ";" as separator, a CSV cell 21;5 is put in
            // double quotes and stays one column.
            writeRow(out, line, job.format, RowKind::Data, cells);
        }

        ++rows;
        // A count of 0 while rows come means the file changed since the scan: full.
        const std::int64_t figure =
            job.RecordCount > 0 ? rows * 100 / job.RecordCount : std::int64_t{100};
        // The division rounds down and the cap holds at 100: 199 of 200 records give 99, and 250
        // rows where 200 were expected give 100, not 125. Only a changed figure is reported, so
        // the gauge is not called for every record.
        const int percent = static_cast<int>(std::min<std::int64_t>(figure, 100));
        if (percent != shown) {
            progress.setGaugeProgress(percent);
            shown = percent;
        }
    }
    // With no records the loop never ran: the gauge stays at 0, and the table is just its two
    // header rows.
    progress.setGaugeColor(GaugeColor::Green);
    if (job.format == OutputFormat::Htm) {
        out.writeLine("</table>");
        out.writeLine("</body>");
        out.writeLine("</html>");
    }
    // Closed before returning, so that savedaten() commits a file that is no longer open for
    // writing.
    reader.close();
    out.close();
}

std::string pageHeading() {
    std::string heading;
    appendHtmlEscaped(heading, kPageHeading);
    return heading;
}

}  // namespace

void savedaten(const ConvertJob& job, logger::Progress& progress) {
    // The input is opened and its header read before the target exists, so an exception from
    // either ends the call with no output set up.
    logger::LogReader reader(job.LogFileName);
    const logger::LogHeader header = reader.readHeader();

    OutputTarget target(job.savename, job.LogFileName);
    if (job.format == OutputFormat::Htm) {
        zktools::HtmlHeader(target.writePath());
        zktools::HtmlTableStart(target.writePath(), pageHeading(), "");
    }
    // For HTML the page's start was already written through the path above, so the file is opened
    // for appending to keep it; CSV starts a new file.
    TextFile out(target.writePath(), job.format == OutputFormat::Htm
                                         ? TextFile::Mode::AppendExisting
                                         : TextFile::Mode::Create);
    writeTable(job, reader, header, out, progress);
    // Reached only when writeTable() returned normally; an exception from it skips the commit.
    target.commit();
}

void savedatenToStream(const ConvertJob& job, std::FILE* stream, logger::Progress& progress) {
    logger::LogReader reader(job.LogFileName);
    const logger::LogHeader header = reader.readHeader();

    TextFile out(stream, job.savename);
    if (job.format == OutputFormat::Htm) {
        // There is no path to hand to the frame functions here, so their lines go through the same
        // TextFile as the rows, which keeps the order.
        for (const auto line : zktools::htmlHeaderLines()) {
            out.writeLine(line);
        }
        for (const auto& line : zktools::htmlTableStartLines(pageHeading(), "")) {
            out.writeLine(line);
        }
    }
    writeTable(job, reader, header, out, progress);
}

}  // namespace convert
