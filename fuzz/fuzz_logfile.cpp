// Arbitrary bytes as a logger file: scan it, convert it to every format with both
// calendars and both decimal separators, check its record times, build and reduce its
// chart, and join two downloads cut from it; check what the user relies on.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "platform/ioerror.h"

namespace fs = std::filesystem;

namespace {

// Aborts when a reported percentage leaves the range 0 to 100. Despite the name it keeps no count.
class CountingView : public logger::ScanView {
  public:
    void setPercent(int p) override {
        if (p < 0 || p > 100) {
            std::abort();
        }
    }
};

// Ends the process, since a crash is how the fuzzer learns of a failing input. Unlike assert, it
// stays active when NDEBUG is defined.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Binary mode keeps CR LF as written, which the row checks depend on. A file that cannot be opened
// reads as empty text.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Rows of a CSV file: records end with CR LF outside quotes; every record has exactly
// seven separators outside quotes; no CR or LF stands alone outside quotes.
std::size_t csvRows(const std::string& s) {
    std::size_t rows = 0;
    int separators = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            // A doubled quote inside a quoted field flips the state twice and leaves it as it was,
            // so "a"";b" still hides its semicolon.
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            ++separators;
        } else if (c == '\r') {
            check(i + 1 < s.size() && s[i + 1] == '\n', "CR without LF");
            check(separators == 7, "a CSV line without seven separators");
            separators = 0;
            ++rows;
            // Steps over the LF just checked, which would otherwise reach the last branch and
            // count as standing alone.
            ++i;
        } else {
            check(c != '\n', "LF without CR");
        }
    }
    // An open quote, or separators counted since the last CR LF, means the last row was cut short.
    check(!quoted && separators == 0, "CSV does not end with CR LF");
    return rows;
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after the start of a match, so overlapping matches would
    // count too.
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The directory is made on the first call and kept for the life of the process. The process id in
// its name keeps fuzzers running side by side out of each other's files.
const fs::path& workDir() {
    static const fs::path dir = [] {
        // Memory-backed where the system has it: every input makes a dozen small files.
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("quillognt-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void write(const fs::path& p, const std::uint8_t* data, std::size_t size) {
    // Truncation matters because the same paths serve every input: a shorter one must not keep the
    // tail of a longer one before it.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The record-time check and the chart of the file: counts that add up, a reduction that
// stays inside its columns.
void checkTimesAndChart(const fs::path& log, std::int32_t records) {
    // The opened series is a temporary that lives until checkRecords returns; the chart below
    // opens its own and so starts at the first record again.
    const logger::TimeCheck c = logger::checkRecords(*logger::openSeries({{log, "in.log"}}));
    check(c.records == records, "the check counts other records than the scan");
    std::int64_t missing = 0;
    for (const auto& g : c.gaps) {
        check(g.missing > 0 && g.to > g.from, "a gap that is none");
        missing += g.missing;
    }
    check(missing == c.missing, "the gaps' missing records do not add up");
    const logger::ChartData d = logger::loadChart(*logger::openSeries({{log, "in.log"}}));
    // Every scanned record must either have a place on the time axis or be listed as invalid,
    // never both or neither.
    check(static_cast<std::int64_t>(d.times.size() + d.check.invalid.size()) == records,
          "placed and unplaced records do not add up");
    if (d.times.empty()) {
        return;
    }
    const auto [lo, hi] = std::minmax_element(d.times.begin(), d.times.end());
    // The width is floored at one minute, so a file whose records share one time does not give a
    // width of zero.
    const logger::TimeView view{.start = static_cast<double>(*lo),
                                .minutesPerColumn = std::max(1.0, (*hi - *lo) / 100.0),
                                .columns = 100};
    std::vector<std::int32_t> slots;
    logger::placeRecords(d.times, view, slots);
    check(slots.size() == d.times.size(), "a record without its slot");
    std::vector<logger::Column> columns;
    for (const auto& s : d.series) {
        logger::reduceSeries(slots, s.numbers, view.columns, columns);
        for (const auto& col : columns) {
            check(!col.has || col.lo <= col.hi, "a column upside down");
        }
    }
}

// Two downloads of one station cut from the input: the first `cut` bytes, and the same
// header followed by the bytes after the cut.
void checkJoin(const std::uint8_t* data, std::size_t size) {
    // At least two bytes must follow the header to be shared out. This also keeps the divisor size
    // - 58 below from being zero.
    if (size < 60) {
        return;
    }
    // The last input byte picks the cut, from 58 to size - 1, so the first download may be a bare
    // header but the second always gets at least one body byte. With 100 bytes and a last byte of
    // 50, the cut is 58 + 50 % 42 = 66: the first file has 66 bytes, the second 58 + 34 = 92.
    const std::size_t cut = 58 + data[size - 1] % (size - 58);
    const fs::path a = workDir() / "a.log";
    const fs::path b = workDir() / "b.log";
    write(a, data, cut);
    std::vector<std::uint8_t> second(data, data + 58);
    second.insert(second.end(), data + cut, data + size);
    write(b, second.data(), second.size());
    logger::JoinedSeries series({{a, "a.log"}, {b, "b.log"}});
    const logger::TimeCheck c = logger::checkRecords(series);
    // The counts are compared only after checkRecords has gone through the series.
    check(series.taken() == series.read() - series.duplicates(), "taken is not read - duplicates");
    check(c.records == series.taken(), "the joined check counts other records");
    check(static_cast<std::int64_t>(series.conflicts().size()) <= series.taken(),
          "more conflicts than records");

    // A new series in the opposite order, as the first has been read through already. The counts
    // must hold whichever download comes first.
    logger::JoinedSeries again({{b, "b.log"}, {a, "a.log"}});
    const fs::path out = workDir() / "joined.csv";
    logger::Progress silent;
    convert::convertSeries(
        convert::jobAfterScan(logger::headerSummary(again.header()), {}, out,
                              convert::OutputFormat::Csv, logger::CalendarFormat::Standard, "."),
        again, silent);
    // The two extra rows are the table's header rows.
    check(csvRows(slurp(out)) == static_cast<std::size_t>(again.taken()) + 2,
          "joined CSV rows differ from the taken count");
}

}  // namespace

// Scans the input once per calendar and holds each output to that scan's record count. All formats
// go to the same path, so each result is read back before the next conversion replaces it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path log = workDir() / "in.log";
    {
        // The inner block closes the stream, so the bytes are on file before the scan opens it.
        std::ofstream f(log, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path out = workDir() / "out";
    for (const auto calendar : {logger::CalendarFormat::Standard, logger::CalendarFormat::Iso}) {
        CountingView view;
        logger::ScanResult scan;
        try {
            scan = logger::scanSummary(log, calendar, view);
        } catch (const platform::IoError&) {
            // A header needs 58 bytes. A shorter input ends the run here, before anything is
            // converted or cut for the join.
            check(size < 58, "a scan failed on a complete header");
            return 0;
        }
        check(size >= 58, "a scan passed on a cut header");
        for (const char* dec : {".", ","}) {
            convert::ConvertJob job =
                convert::jobAfterScan(scan, log, out, convert::OutputFormat::Csv, calendar, dec);
            convert::convertFile(job, view);
            const std::string csv = slurp(out);
            check(csvRows(csv) == static_cast<std::size_t>(scan.recordCount) + 2,
                  "CSV rows differ from the scan's count");

            // The job is reused with only its format changed, so the page must show the same count
            // as the table before it.
            job.format = convert::OutputFormat::Htm;
            convert::convertFile(job, view);
            const std::string htm = slurp(out);
            const std::string closing = "</table>\r\n</body>\r\n</html>\r\n";
            check(htm.size() >= closing.size() &&
                      htm.compare(htm.size() - closing.size(), closing.size(), closing) == 0,
                  "page without its closing lines");
            // Each match of the longer text is also one of the shorter, so equal counts mean no
            // closing tag lacks its CR LF.
            check(count(htm, "</tr>") == count(htm, "</tr>\r\n"), "a row not ended by CR LF");
            check(count(htm, "<tr><td><font") == static_cast<std::size_t>(scan.recordCount),
                  "HTML rows differ from the scan's count");
            // The two extra rows are the header rows, which the count above leaves out by their
            // different opening. Cell text copied without escaping could add a "<tr>" of its own
            // and raise this count.
            check(count(htm, "<tr>") == static_cast<std::size_t>(scan.recordCount) + 2,
                  "text from the file opened a row");

            // Without this test, a build lacking the workbook library would throw an IoError that
            // nothing here catches.
            if (convert::workbookSupported()) {
                job.format = convert::OutputFormat::Xlsx;
                convert::convertFile(job, view);
                check(slurp(out).starts_with("PK\x03\x04"), "a workbook that is no zip file");
                // The workbook's temporary files and our own are gone: only the files this
                // target writes itself are there.
                for (const auto& e : fs::directory_iterator(workDir())) {
                    const std::string name = e.path().filename().string();
                    // The join's files are allowed because checkJoin, though it runs after this
                    // loop, leaves them behind for the next input in the same process.
                    check(name == "in.log" || name == "out" || name == "a.log" || name == "b.log" ||
                              name == "joined.csv",
                          "a temporary file left beside the workbook");
                }
            }
        }
        // Neither the time check nor the chart takes a calendar, so a second pass would only
        // repeat the first.
        if (calendar == logger::CalendarFormat::Standard) {
            checkTimesAndChart(log, scan.recordCount);
        }
    }
    checkJoin(data, size);
    return 0;
}
