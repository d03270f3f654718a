#pragma once

// The period table: one row per hour, day or month of a series instead of one per record,
// with the count, completeness, mean, minimum and maximum of each value and the
// consumption of each counter.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/job.h"
#include "logger/columns.h"
#include "logger/progress.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"
#include "quality/flags.h"

namespace convert {

enum class PeriodKind { Hour, Day, Month };

// "hour", "day", "month"; none for any other word.
std::optional<PeriodKind> periodKindOf(std::string_view word);
std::string_view periodWord(PeriodKind kind);

// A "--complete" word: a whole number 0 to 100 in decimal digits; none for anything else.
std::optional<int> completePercentOf(std::string_view word);

// The six quantities a record can hold, in column order: base value, base temperature,
// base counter, extension value, extension temperature, extension counter, the table's
// columns 3 to 8.
inline constexpr std::size_t kQuantities = quality::kQuantities;
inline constexpr std::size_t kFirstQuantityColumn = 2;
std::string_view quantityName(std::size_t q);

// Which of a record's quantities the quality flags fail (flag 4): bit q for quantity q.
using FailedSet = std::uint8_t;

// What the quality flags leave out of the period values. Asked once for every record of
// the table's pass in series order, a join's conflicts and records without a valid time
// included, so that it can follow the series as its own flags do; `conflict` as the
// source says, since a conflict is no part of the time sequence the flags' tests follow.
class FailedValues {
  public:
    virtual ~FailedValues() = default;
    virtual FailedSet next(const logger::LogRecord& r, bool conflict) = 0;
};

// The fails of a series' quality flags, a FlagPass following the table's pass.
class FlagFails final : public FailedValues {
  public:
    explicit FlagFails(quality::FlagPass& flags) : flags_(flags) {}
    FailedSet next(const logger::LogRecord& r, bool conflict) override {
        const quality::RecordFlags& f = flags_.next(r, conflict);
        FailedSet failed = 0;
        for (std::size_t q = 0; q < kQuantities; ++q) {
            failed |= static_cast<FailedSet>(f[q].code == 4 ? 1u << q : 0u);
        }
        return failed;
    }

  private:
    quality::FlagPass& flags_;
};

struct PeriodOptions {
    PeriodKind every = PeriodKind::Day;
    int complete = 75;  // a value is complete from this percent of the expected records
    // The fails of the quality flags: their values are left out of n, mean, minimum and
    // maximum, and a counter's step with one at either end is left out. None: all count.
    FailedValues* failed = nullptr;
};

// One quantity's figures over one period. Values: n, the sum, minimum and maximum of
// TableColumn::number. Counters: the steps that end in the period, the sum of their
// increases, and how many fell.
struct QuantityFigures {
    std::int64_t n = 0;
    std::int64_t sum = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int64_t steps = 0;
    std::int64_t consumption = 0;
    std::int64_t setBack = 0;
};

struct PeriodFigures {
    // Hours, days or months since 1 January 2000 (on the logger's clock, or in UTC under a
    // time basis); earlier ones count negative.
    std::int64_t period = 0;
    std::int64_t records = 0;
    std::array<QuantityFigures, kQuantities> q{};
};

// What the table's pass needs from a first one: the check's interval of the series (the
// most frequent positive step between the instants of its time sequence, the smallest on a
// tie), which gives the expected records, and the last record of the time sequence that falls in a
// period before one an earlier record fell in. Up to that record the pass keeps every
// period it met; after it, no record goes back, and a period is written as soon as a
// record of a later one comes: one period at a time in memory.
struct PeriodPlan {
    std::optional<logger::Minutes> interval;
    std::int64_t lastLate = -1;  // its place in the time sequence; -1: none
};

// The gauge of both passes: the share of twice the records expected read so far.
class PeriodGauge {
  public:
    PeriodGauge(logger::Progress& progress, std::int64_t records)
        : shown_(progress, 0), total_(2 * std::max<std::int64_t>(records, 1)) {
        progress.setPercent(0);
    }
    void recordRead() {
        if ((++read_ & 4095) == 0) {
            shown_.show(static_cast<int>(std::min<std::int64_t>(read_ * 100 / total_, 100)));
        }
    }
    // Both passes read: full, whatever the count expected.
    void finish() { shown_.show(100); }

  private:
    logger::PercentShown shown_;
    std::int64_t total_;
    std::int64_t read_ = 0;
};

// The first pass: the check's own time sequence (conflicts left out; instants in the
// job's time basis, before clock correction, for the steps), read once, keeping only the
// count of each step, not the records' times. Closes the source.
PeriodPlan planPeriods(logger::RecordSource& source, const ConvertJob& job, PeriodKind every,
                       PeriodGauge* gauge = nullptr);

// The table's pass: `row` gets every period from the earliest that holds a record of the
// time sequence to the latest, in order, empty ones included. A record counts in the
// period of its time: the logger's, or under the job's time basis its true instant
// (clock checks applied, to the second). Returns the validity of every record read.
// Closes the source.
logger::TimeValidity readPeriods(logger::RecordSource& source, const ConvertJob& job,
                                 const PeriodOptions& options, const PeriodPlan& plan,
                                 const std::function<void(const PeriodFigures&)>& row,
                                 PeriodGauge* gauge = nullptr);

// The texts of the table's rows.
class PeriodCells {
  public:
    PeriodCells(const logger::ColumnPlan& plan, const ConvertJob& job, const PeriodOptions& options,
                std::optional<logger::Minutes> interval);

    std::vector<std::string> numberRow() const;
    std::vector<std::string> headingRow() const;
    // Date, time, records, expected, then each quantity's cells; numbers with `dec`.
    std::vector<std::string> dataRow(const PeriodFigures& f, std::string_view dec) const;

    // The period's first day (days since 2000) and minute of that day.
    struct Start {
        std::int64_t day = 0;
        int minuteOfDay = 0;
    };
    Start start(std::int64_t period) const;
    // Records the period would hold at the check's interval; none without one.
    std::optional<std::int64_t> expected(std::int64_t period) const;
    // Which quantity each cell after the fourth belongs to, for the page's colours.
    const std::vector<std::size_t>& quantityOfCell() const { return quantityOfCell_; }

  private:
    const logger::ColumnPlan& plan_;
    const ConvertJob& job_;
    PeriodOptions options_;
    std::optional<logger::Minutes> interval_;
    std::vector<std::size_t> quantities_;  // those the table has, in column order
    std::vector<std::size_t> quantityOfCell_;
};

// Opens a new pass over the same series.
using PassOpener = std::function<std::unique_ptr<logger::RecordSource>()>;

// Writes the period table as CSV or as a page, as convertPeriods (conversion.h) does.
logger::TimeValidity writePeriodText(const ConvertJob& job, const PeriodOptions& options,
                                     const PeriodPlan& plan, logger::RecordSource& source,
                                     logger::Progress& progress, PeriodGauge& gauge);

}  // namespace convert
