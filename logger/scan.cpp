#include "logger/scan.h"

#include <limits>

#include "logger/logreader.h"
#include "logger/serial.h"
#include "logger/timecheck.h"

namespace logger {

ScanResult scanSummary(const std::filesystem::path& path, CalendarFormat calendar, ScanView& view) {
    LogReader reader(path);
    return scanSummary(reader, calendar, view);
}

ScanResult headerSummary(const LogHeader& header) {
    return {.baseSerial = serialNumber(header.BaseSerialText()),
            .extSerial = serialNumber(header.ExtSerialText())};
}

ScanResult scanSummary(LogReader& reader, CalendarFormat calendar, ScanView& view) {
    LogHeader header;
    reader.readSerialPart(header);
    ScanResult result = headerSummary(header);
    view.showBaseSerial(result.baseSerial);
    view.showExtSerial(result.extSerial);
    reader.readRestOfHeader(header);

    bool more = reader.next();
    const LogRecord& r = reader.record();
    result.start = dateText(r.Day(), r.Month(), r.Year(), calendar);
    result.start += ' ';
    result.start += timeText(r.Hour(), r.Minute());
    view.showStart(result.start);
    view.setState(ProgressState::Running);

    std::int64_t count = 0;
    std::int64_t shown = -1;
    TimeValidity validity;
    while (more) {
        validity.add(reader.record());
        // The next record is read before this one is counted and shown, so a read that
        // fails leaves the gauge at the figure of the records before it.
        more = reader.next();
        if (count < std::numeric_limits<std::int32_t>::max()) {
            ++count;
        }
        // One percent for every 20 records; the gauge is full from 2000 on.
        const std::int64_t percent = std::min<std::int64_t>(count / 20, 100);
        if (percent != shown) {
            view.setPercent(static_cast<int>(percent));
            shown = percent;
        }
    }
    result.recordCount = static_cast<std::int32_t>(count);
    result.looksLikeLoggerFile = validity.looksLikeLoggerFile();
    view.showCount(std::to_string(result.recordCount));
    reader.close();
    view.setPercent(100);
    view.setState(ProgressState::Finished);
    view.showCompleted();
    return result;
}

}  // namespace logger
