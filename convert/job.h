#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/rows.h"
#include "logger/decoders.h"
#include "logger/progress.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "quality/settings.h"

namespace logger {
class RecordSource;
}  // namespace logger

// What every writer of a conversion shares: the job, its progress, and the files no output
// may land on. The table writer (conversion.h) and the workbook (workbook.h) each include
// this, and neither includes the other.
namespace convert {

// Everything one conversion run needs; the serial numbers and the count come from the
// last summary scan of the same file.
struct ConvertJob {
    std::filesystem::path logFile{};
    std::filesystem::path output{};
    std::string baseSerial{};
    std::string extSerial{};  // empty: the extension columns stay empty
    std::int32_t recordCount = 0;
    OutputFormat format = OutputFormat::Csv;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimalSeparator = ".";
    // Threads that format the rows; 0: one per core. Small files take one whatever this says.
    unsigned threads = 0;
    // What the logger's clock showed and where it was checked: any basis but "local" adds
    // the records' true instants as a ninth column.
    logger::TimeBasis basis{};
    std::vector<logger::ClockCheck> clockChecks{};
    // The series' quality settings (as quality::forSeries left them for it): the table
    // then ends with the six flag columns. None: the table as without settings.
    std::optional<quality::Settings> quality{};
};

// The reader of the job's instants in series order; none for a local basis.
std::optional<logger::SeriesClock> seriesClock(const ConvertJob& job);

// The job that converts the file of `scan` the way the user chose.
ConvertJob jobAfterScan(const logger::ScanResult& scan, const std::filesystem::path& logFile,
                        const std::filesystem::path& output, OutputFormat format,
                        logger::CalendarFormat calendar, std::string decimalSeparator);

// The gauge of a conversion: the share of the scan's count written so far, reported only
// when the shown percent changes.
class RowProgress {
  public:
    RowProgress(logger::Progress& progress, std::int32_t recordCount)
        : gauge_(progress, 0), recordCount_(recordCount) {
        progress.setPercent(0);
    }
    void rowsWritten(std::int64_t rows);
    std::int64_t rows() const noexcept { return rows_; }

  private:
    logger::PercentShown gauge_;
    std::int32_t recordCount_;
    std::int64_t rows_ = 0;
};

// The paths of a series' files, which no output may be written over.
std::vector<std::filesystem::path> sourcePaths(const logger::RecordSource& source);

}  // namespace convert
