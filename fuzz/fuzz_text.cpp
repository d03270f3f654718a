// Arbitrary bytes as a logger file: the summary scan, and the conversion to the CSV and
// HTML tables in either calendar with either decimal separator, through the same output
// path a user's conversion takes. The tables must hold one row per record the scan
// counted, and nothing from the file may break their structure.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/core.h"
#include "fuzz/support.h"
#include "platform/ioerror.h"

namespace {

using namespace fz;

void checkCsv(const std::string& csv, std::int32_t records) {
    check(csvRows(csv) == static_cast<std::size_t>(records) + 2,
          "CSV rows differ from the scan's count");
}

void checkPage(const std::string& htm, std::int32_t records) {
    const std::string closing = "</table>\r\n</body>\r\n</html>\r\n";
    check(htm.size() >= closing.size() &&
              htm.compare(htm.size() - closing.size(), closing.size(), closing) == 0,
          "page without its closing lines");
    check(count(htm, "</tr>") == count(htm, "</tr>\r\n"), "a row not ended by CR LF");
    check(count(htm, "<tr><td><font") == static_cast<std::size_t>(records),
          "HTML rows differ from the scan's count");
    check(count(htm, "<tr>") == static_cast<std::size_t>(records) + 2,
          "text from the file opened a row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path log = workDir() / "in.log";
    static const fs::path out = workDir() / "out";
    CheckedView view;
    const auto in = scanInput(log, data, size, view);
    if (!in) {
        return 0;
    }
    const logger::ScanResult& scan = in->scan;
    convert::ConvertJob job =
        convert::jobAfterScan(scan, log, out, convert::OutputFormat::Csv, in->variant.calendar,
                              in->variant.decimalSeparator);
    convertOne(job, view);
    checkCsv(slurp(out), scan.recordCount);

    job.format = convert::OutputFormat::Htm;
    convertOne(job, view);
    checkPage(slurp(out), scan.recordCount);
    return 0;
}
