#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "convert/job.h"
#include "convert/periods.h"
#include "logger/timecheck.h"
#include "quality/flags.h"

namespace convert {

// The rows a worksheet holds, the two header rows included.
inline constexpr std::uint32_t kSheetRows = 1'048'576;

// Whether this build writes workbooks; a build without the workbook library refuses them
// with an error naming the output.
bool workbookSupported();

// Writes the table of the file as a workbook (.xlsx): the same rows and cells as the CSV
// table of the same job, the header rows as text, dates and times as real dates and times,
// readings as numbers whose number formats show the table's text, and any cell that is no
// valid date, time or number as the table's text. A table longer than `sheetRows` goes on
// in further sheets, each repeating the two header rows. The same file gives the same
// bytes on every run. The records come from any series; output safety, errors and the
// result as convertSeries.
logger::TimeValidity writeWorkbook(const ConvertJob& job, logger::RecordSource& source,
                                   logger::Progress& progress, std::uint32_t sheetRows = kSheetRows,
                                   quality::FlagPass* flags = nullptr);

// Writes the period table as a workbook: the header rows as text, each period's date and
// time as a date and a time, every figure as a number whose format shows the table's text,
// an empty cell empty. Output safety and errors as writeWorkbook.
logger::TimeValidity writePeriodWorkbook(const ConvertJob& job, const PeriodOptions& options,
                                         const PeriodPlan& plan, logger::RecordSource& source,
                                         logger::Progress& progress, PeriodGauge& gauge);

// A worksheet's name after the base serial number within the format's rules (at most 31
// characters, none of []:*?/\ or control characters, no apostrophe at either end, not
// empty, not "History"); `part` 1 is the first sheet, later parts are numbered " (2)" ...
std::string sheetName(std::string_view serial, int part);

// Text as a workbook cell holds it: the characters XML cannot carry, and an underscore
// that would start such an escape, written as _xHHHH_.
std::string workbookText(std::string_view utf8);

}  // namespace convert
