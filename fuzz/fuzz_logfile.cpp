// Arbitrary bytes as a logger file: scan it, convert it to every format with both
// calendars and both decimal separators, and check what the user relies on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/scan.h"
#include "platform/ioerror.h"

namespace fs = std::filesystem;

namespace {

class CountingView : public logger::ScanView {
  public:
    void setPercent(int p) override {
        if (p < 0 || p > 100) {
            std::abort();
        }
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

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
            ++i;
        } else {
            check(c != '\n', "LF without CR");
        }
    }
    check(!quoted && separators == 0, "CSV does not end with CR LF");
    return rows;
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
        ++n;
    }
    return n;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path log = workDir() / "in.log";
    {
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

            job.format = convert::OutputFormat::Htm;
            convert::convertFile(job, view);
            const std::string htm = slurp(out);
            const std::string closing = "</table>\r\n</body>\r\n</html>\r\n";
            check(htm.size() >= closing.size() &&
                      htm.compare(htm.size() - closing.size(), closing.size(), closing) == 0,
                  "page without its closing lines");
            check(count(htm, "</tr>") == count(htm, "</tr>\r\n"), "a row not ended by CR LF");
            check(count(htm, "<tr><td><font") == static_cast<std::size_t>(scan.recordCount),
                  "HTML rows differ from the scan's count");
            check(count(htm, "<tr>") == static_cast<std::size_t>(scan.recordCount) + 2,
                  "text from the file opened a row");

            if (convert::workbookSupported()) {
                job.format = convert::OutputFormat::Xlsx;
                convert::convertFile(job, view);
                check(slurp(out).starts_with("PK\x03\x04"), "a workbook that is no zip file");
                // The workbook's temporary files and our own are gone: only input and output.
                std::size_t entries = 0;
                for ([[maybe_unused]] const auto& e : fs::directory_iterator(workDir())) {
                    ++entries;
                }
                check(entries == 2, "a temporary file left beside the workbook");
            }
        }
    }
    return 0;
}
