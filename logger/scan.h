#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "logger/decoders.h"
#include "logger/progress.h"

namespace logger {

// Where the summary scan shows what it finds; the main window implements it, a view
// that shows nothing keeps the defaults.
class ScanView : public Progress {
  public:
    virtual void showBaseSerial(const std::string&) {}
    virtual void showExtSerial(const std::string&) {}
    virtual void showStart(const std::string&) {}
    virtual void showCount(const std::string&) {}
    // The scan ran to the end of the file: its results may be used.
    virtual void showCompleted() {}
};

struct ScanResult {
    std::string baseSerial{};
    std::string extSerial{};  // empty: no extension device recorded
    std::string start{};      // date and time of R1
    std::int32_t recordCount = 0;
    bool looksLikeLoggerFile = true;  // see TimeValidity
};

// Reads the logger file once, start to end, and shows its summary as it goes. Throws
// IoError when the file cannot be opened, is shorter than its header, or a read fails;
// what was shown before the failure stays shown, and the caller keeps its previous
// results, since only a scan that ran to its end returns any.
//
// A file without a complete R1 is no failure: its count is 0, and its start text is
// decoded from what the file held of R1, the missing bytes taken as zero.
ScanResult scanSummary(const std::filesystem::path& path, CalendarFormat calendar, ScanView& view);

struct LogHeader;
// What the header alone tells: the serial numbers. The start and the count take the
// records, and stay empty.
ScanResult headerSummary(const LogHeader& header);

class RecordSource;
// Shows the serial numbers of a header in the view, for openSeries to call before the rest
// of a single file's header is read.
std::function<void(const LogHeader&)> serialsShownIn(ScanView& view);
// The same scan of any series, one forward pass: the serial numbers of its header, the
// start of its first record, its count. A single file opened by scanSummary(path) shows its
// serial numbers before the rest of its header is read.
ScanResult scanSummary(RecordSource& source, CalendarFormat calendar, ScanView& view);

}  // namespace logger
