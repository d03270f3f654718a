#include "convert/conversion.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "convert/htmlframe.h"
#include "convert/outputtarget.h"
#include "convert/workbook.h"
#include "logger/columns.h"
#include "logger/join.h"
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

// Everything after the page frame: the header rows, one row per data record, and the
// closing lines of a page. Progress as the window shows it. The records come from one
// file's reader or from a joined series: anything with next() and record().
template <class RecordSource>
logger::TimeValidity writeTable(const ConvertJob& job, RecordSource& reader,
                                const logger::LogHeader& header, TextFile& out,
                                logger::Progress& progress) {
    const logger::ColumnPlan plan(header, !job.extSerial.empty());
    progress.setState(ProgressState::Running);

    std::string line;
    line.reserve(512);
    writeRow(out, line, job.format, RowKind::Number, plan.serialRow(job.baseSerial, job.extSerial));
    writeRow(out, line, job.format, RowKind::Heading, plan.headingRow());

    RowProgress rowProgress(progress, job.recordCount);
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
    DataRowBuilder builder(job.format);
    std::string row(DataRowBuilder::kPieces + 8 * (logger::kMaxField + 2 * dec.size()), '\0');
    logger::TimeValidity validity;
    while (reader.next()) {
        const logger::LogRecord& r = reader.record();
        validity.add(r);
        if (plainSeparator) {
            char* p = builder.begin(row.data());
            for (std::size_t i = 0; i < logger::ColumnPlan::kColumns; ++i) {
                if (i > 0) {
                    p = builder.next(p);
                }
                p = plan.putCell(p, i, r, job.calendar, dec);
            }
            p = builder.end(p);
            out.writeAsciiLine({row.data(), static_cast<std::size_t>(p - row.data())});
        } else {
            Cells cells;
            char* p = row.data();
            for (std::size_t i = 0; i < cells.size(); ++i) {
                char* const end = plan.putCell(p, i, r, job.calendar, dec);
                cells[i] = {p, static_cast<std::size_t>(end - p)};
                p = end;
            }
            writeRow(out, line, job.format, RowKind::Data, cells);
        }

        rowProgress.rowWritten();
    }
    progress.setState(ProgressState::Finished);
    if (job.format == OutputFormat::Htm) {
        out.writeLine("</table>");
        out.writeLine("</body>");
        out.writeLine("</html>");
    }
    return validity;
}

std::string pageHeading() {
    std::string heading;
    appendHtmlEscaped(heading, kPageHeading);
    return heading;
}

template <class RecordSource>
logger::TimeValidity writeOutput(const ConvertJob& job, RecordSource& source,
                                 const logger::LogHeader& header,
                                 std::span<const std::filesystem::path> inputs,
                                 logger::Progress& progress) {
    Output out(job.output, inputs);
    if (job.format == OutputFormat::Htm) {
        writeHtmlHead(out.file());
        writeHtmlTableStart(out.file(), pageHeading(), "");
    }
    const logger::TimeValidity validity = writeTable(job, source, header, out.file(), progress);
    source.close();
    out.finish();
    return validity;
}

}  // namespace

void RowProgress::rowWritten() {
    ++rows_;
    // A count of 0 while rows come means the file changed since the scan: full.
    const std::int64_t figure = recordCount_ > 0 ? rows_ * 100 / recordCount_ : std::int64_t{100};
    const int percent = static_cast<int>(std::min<std::int64_t>(figure, 100));
    if (percent != shown_) {
        progress_.setPercent(percent);
        shown_ = percent;
    }
}

ConvertJob jobAfterScan(const logger::ScanResult& scan, const std::filesystem::path& logFile,
                        const std::filesystem::path& output, OutputFormat format,
                        logger::CalendarFormat calendar, std::string decimalSeparator) {
    return {.logFile = logFile,
            .output = output,
            .baseSerial = scan.baseSerial,
            .extSerial = scan.extSerial,
            .recordCount = scan.recordCount,
            .format = format,
            .calendar = calendar,
            .decimalSeparator = std::move(decimalSeparator)};
}

logger::TimeValidity convertFile(const ConvertJob& job, logger::Progress& progress) {
    logger::LogReader reader(job.logFile);
    const logger::LogHeader header = reader.readHeader();
    return convertFile(job, reader, header, progress);
}

logger::TimeValidity convertFile(const ConvertJob& job, logger::LogReader& reader,
                                 const logger::LogHeader& header, logger::Progress& progress) {
    if (job.format == OutputFormat::Xlsx) {
        const logger::TimeValidity validity = writeWorkbook(job, reader, header, progress);
        reader.close();
        return validity;
    }
    return writeOutput(job, reader, header, std::span<const std::filesystem::path>(&job.logFile, 1),
                       progress);
}

logger::TimeValidity convertJoined(const ConvertJob& job, logger::JoinedSeries& series,
                                   logger::Progress& progress) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& f : series.files()) {
        inputs.push_back(f.path);
    }
    if (job.format == OutputFormat::Xlsx) {
        const logger::TimeValidity validity = writeWorkbook(
            job, series.header(),
            [&series]() { return series.next() ? &series.record() : nullptr; }, inputs, progress);
        series.close();
        return validity;
    }
    return writeOutput(job, series, series.header(), inputs, progress);
}

}  // namespace convert
