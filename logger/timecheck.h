#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logger/decoders.h"
#include "logger/layout.h"
#include "logger/recordtime.h"
#include "logger/timebasis.h"

namespace logger {

// A record's date and time as the table writes them, joined by one space, valid or not.
std::string recordTimeText(const LogRecord& r, CalendarFormat calendar);

// Whether a file read as a logger file looks like one. The logger writes no signature,
// so any file of a header's length reads as a logger file; a text renamed ".log" then
// shows a "serial number" of text and dates such as 74.61.2072. Real records carry valid
// times: a file whose first record has none, or most of whose records have none, is no
// logger file's. A file without records gives no sign either way.
class TimeValidity {
  public:
    void add(const LogRecord& r) {
        const bool valid = hasValidInstant(r);
        if (records_ == 0) {
            firstValid_ = valid;
        }
        ++records_;
        valid_ += valid ? 1 : 0;
    }
    // Counts the records of `later`, which come after these.
    void add(const TimeValidity& later) {
        if (records_ == 0) {
            firstValid_ = later.firstValid_;
        }
        records_ += later.records_;
        valid_ += later.valid_;
    }
    // The figures of records counted elsewhere (by the check).
    static TimeValidity counted(std::int64_t records, std::int64_t valid, bool firstValid) {
        TimeValidity v;
        v.records_ = records;
        v.valid_ = valid;
        v.firstValid_ = firstValid;
        return v;
    }
    std::int64_t records() const noexcept { return records_; }
    std::int64_t withoutValidTime() const noexcept { return records_ - valid_; }
    bool looksLikeLoggerFile() const noexcept {
        return records_ == 0 || (firstValid_ && 2 * valid_ >= records_);
    }

  private:
    std::int64_t records_ = 0;
    std::int64_t valid_ = 0;
    bool firstValid_ = false;
};

// The date and time of a valid instant as the table writes them, joined by one space.
std::string instantText(Minutes t, CalendarFormat calendar);
// The same instant in ISO 8601 ("2024-01-01 08:05"), for what is read rather than parsed
// as the table (the workbook's page header, the report); the table's own ISO text keeps
// its unpadded digits, which stored files and scripts expect.
std::string isoInstantText(Minutes t);
// isoInstantText for the ISO calendar, else the table's text.
std::string readableInstantText(Minutes t, CalendarFormat calendar);

// A record that cannot be placed in time: its number in the file (R1 is 1) and its five
// date and time bytes as they came.
struct UnplacedRecord {
    std::int64_t record = 0;
    std::array<std::uint8_t, 5> bytes{};
    bool skipped = false;  // a valid date and time that the time basis skips
};

UnplacedRecord unplaced(std::int64_t record, const LogRecord& r);

// The times of a file's records in file order, as the check and the chart need them.
struct RecordTimes {
    std::int64_t records = 0;
    std::vector<Minutes> valid;  // the placed records, in file order
    std::vector<UnplacedRecord> invalid;
    // Read in a time basis: `valid` holds the records' instants (minutes since 2000 UTC)
    // and `labels` their logger times, which the report shows; empty otherwise.
    std::vector<Minutes> labels;
    // Read with clock checks: where a true instant does not come after the one before though
    // the instant before correction does (see TimeCheck::correctedBacks).
    struct CorrectedBack {
        std::int64_t record = 0;  // the later record's number
        Minutes from = 0;         // the two records' logger times
        Minutes to = 0;
        std::int64_t instant = 0;  // the later record's instant before correction (seconds)
    };
    std::vector<CorrectedBack> correctedBacks;
    std::optional<std::int64_t> lastInstant;  // of the last placed record, before correction
    std::int64_t lastTrue = 0;                // and after

    // Takes the next record of the file.
    void add(const LogRecord& r);
    // The same read in a time basis: a record at a time the basis skips has no place.
    void add(const LogRecord& r, SeriesClock& clock);
    // Counts the next record without placing it in the time sequence.
    void skip() { ++records; }
};

// The check of the record times.
//  interval: the most frequent positive step between successive valid times, the smallest
//            on a tie; none with fewer than two valid times or no positive step.
//  gap:      a step longer than the interval; ceil(step / interval) - 1 records missing.
//  back:     a step back or a repeated time (a step of 0 or less).
struct TimeCheck {
    struct Gap {
        Minutes from = 0;  // the last record before the gap
        Minutes to = 0;    // the first record after it
        std::int64_t missing = 0;
    };
    struct Back {
        Minutes from = 0;
        Minutes to = 0;
    };

    std::int64_t records = 0;
    std::optional<Minutes> first;  // first and last valid time in file order
    std::optional<Minutes> last;
    std::optional<Minutes> interval;
    std::vector<Gap> gaps;
    std::int64_t missing = 0;
    std::vector<Back> backs;
    std::vector<UnplacedRecord> invalid;
    // The time basis the steps were measured in, as given; empty: the logger's own times.
    std::string basis;
    // Where the clock checks make the true instants stand still or run back while the
    // instants before correction run on: the clock checks are wrong there.
    using CorrectedBack = RecordTimes::CorrectedBack;
    std::vector<CorrectedBack> correctedBacks;
};

// The validity of the records the check saw, for the warning on a file that does not look
// like a logger file.
TimeValidity validityOf(const TimeCheck& c);

// The steps are those of `valid`; first, last, gaps and backs are told by `labels` of the
// same records where given (the logger's times of instants), else by `valid`.
TimeCheck checkTimes(std::span<const Minutes> valid, std::int64_t records,
                     std::vector<UnplacedRecord> invalid, std::span<const Minutes> labels = {});
TimeCheck checkTimes(const RecordTimes& times);

class RecordSource;
// Reads the series once and checks its record times; a join's conflicting records are left
// out of the time sequence (they still count as records). Throws IoError as every reader.
TimeCheck checkRecords(RecordSource& source);
// The same on the records' instants in a time basis (before clock correction, so the
// steps stay whole minutes); the report names the basis.
TimeCheck checkRecords(RecordSource& source, SeriesClock& clock, const std::string& basis);

// The report as key: value lines, a blank line after the block: basis (only when the check
// was made in one), file, records, first,
// last, interval, gaps, missing, back, invalid, then one "gap:" line per gap, one
// "back:" line per step back, one "corrected back:" line per place where the clock checks
// make the true instants run back. With listInvalid, one "invalid record N:" line per record
// without a valid time follows, its date and time as the table writes them; without it,
// one "no instant:" line per record at a time the basis skips.
std::string checkReport(const std::string& fileText, const TimeCheck& c, CalendarFormat calendar,
                        bool listInvalid);
// "basis: BASIS" and its line end where the check was made in a time basis, else nothing.
std::string basisLine(const TimeCheck& c);
// The report from its "records:" line on, `beforeGaps` (whole lines) after "invalid:".
std::string checkLines(const TimeCheck& c, CalendarFormat calendar, bool listInvalid,
                       const std::string& beforeGaps);

// The warnings a check of the series in its basis gives on its clock checks, one line each
// without an end: the first record whose true instant does not come after the one before
// though its instant does, with the checks around it; each check more than the series' own
// length before its first or after its last record.
std::vector<std::string> clockWarnings(const TimeCheck& check, const SeriesClock& clock,
                                       std::span<const ClockCheck> checks, CalendarFormat calendar);

}  // namespace logger
