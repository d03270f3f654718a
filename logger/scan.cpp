/*
 * Pulls records one by one from a source to get the start text, the count and the validity
 * verdict, and pushes each finding to the view as soon as it is known. The path overload only
 * opens the series and hands it to the source overload, which does the work for both. The serial
 * numbers come from the header alone, so the opening callback can show them before any record is
 * read. An exception on the way leaves the view without its completion call.
 */
#include "logger/scan.h"

#include <limits>
#include <optional>

#include "logger/logreader.h"
#include "logger/recordsource.h"
#include "logger/serial.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"

namespace logger {

ScanResult scanSummary(const std::filesystem::path& path, CalendarFormat calendar, ScanView& view) {
    const auto source = openSeries({{path, platform::pathText(path)}}, serialsShownIn(view));
    return scanSummary(*source, calendar, view);
}

// The returned function holds the view by reference, so the view must outlive it.
std::function<void(const LogHeader&)> serialsShownIn(ScanView& view) {
    return [&view](const LogHeader& serials) {
        const ScanResult shown = headerSummary(serials);
        view.showBaseSerial(shown.baseSerial);
        view.showExtSerial(shown.extSerial);
    };
}

ScanResult headerSummary(const LogHeader& header) {
    return {.baseSerial = serialNumber(header.BaseSerialText()),
            .extSerial = serialNumber(header.ExtSerialText())};
}

ScanResult scanSummary(RecordSource& source, CalendarFormat calendar, ScanView& view) {
    ScanResult result = headerSummary(source.header());
    view.showBaseSerial(result.baseSerial);
    view.showExtSerial(result.extSerial);

    // This first read decides both the start text and whether the loop runs; an incomplete first
    // record gives a start but is never counted.
    bool more = source.next();
    const std::optional<LogRecord> first =
        more ? std::optional<LogRecord>(source.record()) : source.incompleteFirst();
    if (first) {
        result.start = recordTimeText(*first, calendar);
    }
    view.showStart(result.start);
    view.setState(ProgressState::Running);

    std::int64_t count = 0;
    PercentShown gauge(view);
    TimeValidity validity;
    while (more) {
        validity.add(source.record());
        // The next record is read before this one is counted and shown, so a read that
        // fails leaves the gauge at the figure of the records before it.
        more = source.next();
        // The count stops at the 32-bit maximum, so the narrowing after the loop keeps its value.
        if (count < std::numeric_limits<std::int32_t>::max()) {
            ++count;
        }
        gauge.show(source.scanPercent(count));
    }
    result.recordCount = static_cast<std::int32_t>(count);
    result.looksLikeLoggerFile = validity.looksLikeLoggerFile();
    view.showCount(std::to_string(result.recordCount));
    // Closing comes before the finished state, so a failure here would not be shown as a completed
    // scan.
    source.close();
    view.setPercent(100);
    view.setState(ProgressState::Finished);
    view.showCompleted();
    return result;
}

}  // namespace logger
