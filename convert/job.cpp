/*
 * Turns a scan's result into a conversion job, derives from the job the clock for the UTC column,
 * lists a series' file paths, and reports written rows as a percentage.
 */
#include "convert/job.h"

#include <algorithm>

#include "logger/recordsource.h"

namespace convert {

void RowProgress::rowsWritten(std::int64_t rows) {
    rows_ += rows;
    // A count of 0 while rows come means the file changed since the scan: full.
    const std::int64_t figure = recordCount_ > 0 ? rows_ * 100 / recordCount_ : std::int64_t{100};
    // The division rounds down, so 199 rows of 200 show 99; 210 of 200 give 105, held at 100.
    gauge_.show(static_cast<int>(std::min<std::int64_t>(figure, 100)));
}

ConvertJob jobAfterScan(const logger::ScanResult& scan, const std::filesystem::path& logFile,
                        const std::filesystem::path& output, OutputFormat format,
                        logger::CalendarFormat calendar, std::string decimalSeparator) {
    // Members not named here, such as basis and threads, keep their defaults.
    return {.logFile = logFile,
            .output = output,
            .baseSerial = scan.baseSerial,
            .extSerial = scan.extSerial,
            .recordCount = scan.recordCount,
            .format = format,
            .calendar = calendar,
            .decimalSeparator = std::move(decimalSeparator)};
}

// Empty for a local basis, which makes writeTable leave out the ninth column.
std::optional<logger::SeriesClock> seriesClock(const ConvertJob& job) {
    if (job.basis.local()) {
        return std::nullopt;
    }
    return logger::SeriesClock(job.basis, job.clockChecks);
}

std::vector<std::filesystem::path> sourcePaths(const logger::RecordSource& source) {
    std::vector<std::filesystem::path> paths;
    for (const auto& f : source.files()) {
        paths.push_back(f.path);
    }
    return paths;
}

}  // namespace convert
