#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/job.h"
#include "convert/periods.h"
#include "logger/progress.h"
#include "logger/timecheck.h"
#include "quality/flags.h"

namespace logger {
class RecordSource;
}  // namespace logger

namespace convert {

// Converts a series into the table in the job's format (CSV, page or workbook), one pass,
// each row written as soon as it is built; an output of "-" writes it to standard output.
// Throws IoError naming the file and the cause; no file of the series is ever written,
// and after a failure an existing output file is as it was and no temporary file is left.
// Returns whether the records read looked like a logger file's. With `flags`, a pass over
// the same series (quality::FlagPass), the table ends with the six flag columns.
logger::TimeValidity convertSeries(const ConvertJob& job, logger::RecordSource& source,
                                   logger::Progress& progress, quality::FlagPass* flags = nullptr);

// The same for the single logger file job.logFile.
logger::TimeValidity convertFile(const ConvertJob& job, logger::Progress& progress);

// Writes the period table of the series in the job's format (CSV, page or workbook) to
// job.output ("-": standard output), with the output's safety of convertSeries. The series
// is read twice: `first` for the plan, then a pass `again` opens for the table. Returns
// the validity of the records read.
logger::TimeValidity convertPeriods(const ConvertJob& job, const PeriodOptions& options,
                                    logger::RecordSource& first, const PassOpener& again,
                                    logger::Progress& progress);

}  // namespace convert
