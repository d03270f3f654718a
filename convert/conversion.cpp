#include "convert/conversion.h"

#include <algorithm>
#include <array>

#include "convert/htmlframe.h"
#include "convert/outputtarget.h"
#include "logger/logreader.h"
#include "platform/textfile.h"

namespace convert {

using logger::ProgressState;
using platform::TextFile;

namespace {

void writeRow(TextFile& out, std::string& line, OutputFormat format, RowKind kind,
              const Cells& cells) {
    line.clear();
    appendRow(line, format, kind, cells);
    out.writeLine(line);
}

// What goes into the eight cells of a data row, decided once per file. put() writes the
// cells one after the other at p and calls between(end of cell) after each of the first
// seven, which returns where the next cell starts.
struct DataCells {
    std::uint8_t baseType, baseScale, extType, extScale;
    bool baseFlow, ext, extFlow;
    logger::CalendarFormat calendar;
    std::string_view dec;

    template <typename Between>
    char* put(char* p, const logger::LogRecord& r, Between between) const {
        p = between(logger::putDate(p, r.Day(), r.Month(), r.Year(), calendar));
        p = between(logger::putTime(p, r.Hour(), r.Minute()));
        p = between(logger::putValue(p, r.BaseValue(), baseType, baseScale, dec));
        p = between(logger::putTemp(p, r.BaseTemp(), dec));
        p = between(baseFlow ? logger::putCount(p, r.BaseCount()) : p);
        p = between(ext ? logger::putValue(p, r.ExtValue(), extType, extScale, dec) : p);
        p = between(ext ? logger::putTemp(p, r.ExtTemp(), dec) : p);
        return extFlow ? logger::putCount(p, r.ExtCount()) : p;
    }
};

// Everything after the page frame: the header rows, one row per data record, and the
// closing lines of a page. Progress as the window shows it.
void writeTable(const ConvertJob& job, logger::LogReader& reader, const logger::LogHeader& header,
                TextFile& out, logger::Progress& progress) {
    const std::uint8_t baseType = header.BaseType();
    const std::uint8_t extType = header.ExtType();
    const std::uint8_t baseScale = header.BaseScale();
    const std::uint8_t extScale = header.ExtScale();
    const bool baseFlow = logger::isFlow(baseType);
    const bool ext = !job.extSerial.empty();
    const bool extFlow = ext && logger::isFlow(extType);

    progress.setState(ProgressState::Running);

    std::string line;
    line.reserve(512);
    writeRow(out, line, job.format, RowKind::Number,
             Cells{"", "", "BaseNr.", job.baseSerial, "", ext ? "ExtNr." : "", job.extSerial, ""});
    writeRow(out, line, job.format, RowKind::Heading,
             Cells{"Date", "Time", logger::unitName(baseType, baseScale), "°C",
                   baseFlow ? "Volume" : "", ext ? logger::ChannelNames[extType & 0x0F] : "",
                   ext ? "°C" : "", extFlow ? "Volume" : ""});

    std::int64_t rows = 0;
    int shown = 0;
    progress.setPercent(0);
    const std::string_view dec = job.decimalSeparator;
    // Data cells hold only digits, signs and the decimal separator. With a plain ASCII
    // separator that needs no quoting or escaping, a row is built in one buffer and goes
    // out as it is; any other separator takes the general row writer.
    const bool plainSeparator =
        dec.size() <= 4 &&
        std::all_of(dec.begin(), dec.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        dec.find_first_of(job.format == OutputFormat::Csv ? ";\"\r\n" : "&<>\"") ==
            std::string_view::npos;
    const DataCells plan{baseType, baseScale, extType,      extScale, baseFlow,
                         ext,      extFlow,   job.calendar, dec};
    DataRowBuilder builder(job.format);
    std::string row(DataRowBuilder::kPieces + 8 * (logger::kMaxField + 2 * dec.size()), '\0');
    while (reader.next()) {
        const logger::LogRecord& r = reader.record();
        if (plainSeparator) {
            char* p = builder.begin(row.data());
            p = plan.put(p, r, [&](char* at) { return builder.next(at); });
            p = builder.end(p);
            out.writeAsciiLine({row.data(), static_cast<std::size_t>(p - row.data())});
        } else {
            std::array<const char*, 9> bounds{row.data()};
            std::size_t cell = 0;
            bounds[8] = plan.put(row.data(), r, [&](char* at) {
                bounds[++cell] = at;
                return at;
            });
            Cells cells;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                cells[i] = {bounds[i], static_cast<std::size_t>(bounds[i + 1] - bounds[i])};
            }
            writeRow(out, line, job.format, RowKind::Data, cells);
        }

        ++rows;
        // A count of 0 while rows come means the file changed since the scan: full.
        const std::int64_t figure =
            job.recordCount > 0 ? rows * 100 / job.recordCount : std::int64_t{100};
        const int percent = static_cast<int>(std::min<std::int64_t>(figure, 100));
        if (percent != shown) {
            progress.setPercent(percent);
            shown = percent;
        }
    }
    progress.setState(ProgressState::Finished);
    if (job.format == OutputFormat::Htm) {
        out.writeLine("</table>");
        out.writeLine("</body>");
        out.writeLine("</html>");
    }
}

std::string pageHeading() {
    std::string heading;
    appendHtmlEscaped(heading, kPageHeading);
    return heading;
}

}  // namespace

void convertFile(const ConvertJob& job, logger::Progress& progress) {
    logger::LogReader reader(job.logFile);
    const logger::LogHeader header = reader.readHeader();

    Output out(job.output, job.logFile);
    if (job.format == OutputFormat::Htm) {
        writeHtmlHead(out.file());
        writeHtmlTableStart(out.file(), pageHeading(), "");
    }
    writeTable(job, reader, header, out.file(), progress);
    reader.close();
    out.finish();
}

}  // namespace convert
