#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger/columns.h"
#include "logger/progress.h"
#include "logger/recordsource.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"

namespace logger {

// One numeric column of the table, as a chart pane plots it.
struct Series {
    TableColumn column;
    std::string title;    // the column's heading cell, as the table writes it
    double factor = 1.0;  // plotted number = stored number * factor
    // One number per placed record, as TableColumn::number gives it.
    std::vector<std::int32_t> numbers;
    // One number per conflicting record of a join (ChartData::conflictTimes).
    std::vector<std::int32_t> conflictNumbers;
    // The column's place in the table (0-based: 2 to 7).
    std::size_t place = 0;
    // Read with quality flags (loadChart's ValueFlags) that judge this column: one per
    // placed record and one per conflicting record, as ValueFlags gives them; else empty.
    bool flagged = false;
    std::vector<std::uint16_t> flags;
    std::vector<std::uint16_t> conflictFlags;

    double plotted(std::size_t i) const { return numbers[i] * factor; }
    // The cell text the table writes for this record.
    std::string text(std::size_t i, std::string_view decimalSeparator) const {
        return column.numberText(numbers[i], decimalSeparator);
    }
};

// The smallest, mean and largest number of a series, and the records (indexes into the
// placed records) where the extremes first occur. count 0: no placed record.
struct SeriesSummary {
    std::int64_t count = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t mean = 0;  // rounded to the column's own unit, so it is written as a cell is
    std::size_t minAt = 0;
    std::size_t maxAt = 0;
};
SeriesSummary summarize(const Series& s);

// What a volume counter's column says about the period: a running total has no useful
// mean, but the consumption from its first to its last placed record. A counter that
// steps back (replaced, reset) or wraps past its eight digits has no such figure; `at`
// is then the first record after the step.
struct CounterUse {
    enum class Kind { None, Consumption, Back, Wrap };
    Kind kind = Kind::None;  // None: no placed record
    std::int64_t consumption = 0;
    std::size_t at = 0;
};
CounterUse counterUse(const Series& s);

// A log-book entry of an archive series as the chart draws it: a band with its number over
// its quantity's pane (every pane for "all"). The archive's side fills these in
// (app/logbookbands.h); a file series has none, and a withdrawn entry is not among them.
struct ChartNote {
    std::int64_t number = 0;
    Minutes from = 0;  // the logger's own times: from inclusive, to exclusive
    Minutes to = 0;
    double drawnFrom = 0;  // where the chart draws them, on its axis
    double drawnTo = 0;
    std::string quantity;  // "base.value", ..., "extension.counter" or "all"
    std::optional<int> flag;
    std::string text;
    std::string by;
};

// What the chart shows of one logger file: the placed records' times and one series per
// numeric column of its table, and the check of the record times.
struct ChartData {
    std::string baseSerial;
    std::string extSerial;
    // The placed records, file order; a join's conflicting records are not among them.
    std::vector<Minutes> times;
    // A join's conflicting records: kept apart, drawn as points of their own, out of the
    // time sequence that the lines and the check follow.
    std::vector<Minutes> conflictTimes;
    std::vector<Series> series;
    TimeCheck check;
    // Several downloads joined: what the join found; none for one file.
    std::optional<JoinFigures> join;
    // The time of the first placed record of each later download of a join.
    std::vector<Minutes> boundaries;
    // Read in a time basis: the basis and the clock checks as given; none for the logger's
    // own times. `utc`: the times above are the records' true instants in UTC, rounded to
    // the minute, not the logger's.
    std::optional<std::string> basis;
    std::vector<std::string> clockChecks;
    bool utc = false;
    // The log book's entries over the series, by number.
    std::vector<ChartNote> notes;

    // Where the chart draws the placed records on the logger's axis in a basis whose offset
    // changes (a zone's summer time): the instants, told in the series' first offset, so
    // the hour a zone repeats is drawn once, running on in time, not as a second stretch
    // over the first. Empty: drawn at `times`. One per placed record.
    std::vector<Minutes> axis;
    // The stretches of logger times read with one offset, in series order: logger time t
    // of [from, to] is drawn at t + shift. Empty with `axis`.
    struct AxisStretch {
        Minutes from = 0;
        Minutes to = 0;
        Minutes shift = 0;
        std::size_t first = 0;  // its first placed record
    };
    std::vector<AxisStretch> stretches;
    // Where the chart draws the records' positions and the check's times: `axis`, else
    // `times`.
    const std::vector<Minutes>& drawn() const { return axis.empty() ? times : axis; }
    // The place on the drawn axis of a logger time (its first, in a repeated hour), and the
    // logger time of a place on it; the identity without `axis`.
    double axisOf(double t) const;
    double timeOf(double a) const;

    // Bytes held per record of the file, for the memory figure.
    std::size_t bytesHeld() const;
};

// How a chart reads its records' times: the logger's own, or in a time basis, with the
// time axis in the logger's times or in UTC. In a basis the check runs on the instants
// before clock correction (so the summer time changes are no gap and no step back); its
// gaps and steps back are told in the axis' times, where the chart draws them.
struct ChartTimes {
    std::optional<TimeBasis> basis;
    std::vector<ClockCheck> clockChecks;
    bool utc = false;  // only with a basis
};

// The quality flags of a series' values, for a chart that shows them: asked once for every
// record of the series, in series order, while loadChart reads it. Per column 3 to 8 of the
// table (index 0 to 5) a flag: its code (1 good, 2 not evaluated, 3 suspect, 4 fail) in the
// low byte, the bits of its causes in the high byte. Given by the floor that flags values.
class ValueFlags {
  public:
    virtual ~ValueFlags() = default;
    virtual std::array<std::uint16_t, 6> next(const LogRecord& r, bool conflict) = 0;
    // Whether column 3 + `index` is judged at all (has a test).
    virtual bool judges(std::size_t index) const = 0;
};

// Reads the series once, from its start to its end, with its values' flags where `flags`
// is given. Throws IoError as every reader.
ChartData loadChart(RecordSource& source, const ChartTimes& times = {},
                    ValueFlags* flags = nullptr);

// The time window a chart draws: `columns` pixel columns, the first starting at `start`.
struct TimeView {
    double start = 0;             // minutes
    double minutesPerColumn = 1;  // > 0
    int columns = 1;

    double xOf(double t) const { return (t - start) / minutesPerColumn; }
    double timeOf(double x) const { return start + x * minutesPerColumn; }
};

// The reduction of a series to at most one vertical stroke per pixel column.
// Slot 0 stands for what lies left of the view, slots 1..columns for the view's columns,
// slot columns + 1 for what lies right of it; the two outer slots hold only the record
// nearest to the view, so a line runs on to the edge.
struct Column {
    std::int32_t lo = 0;  // smallest and largest number in the column
    std::int32_t hi = 0;
    std::int32_t first = 0;  // the column's first and last record in file order
    std::int32_t last = 0;
    bool has = false;
};

// Where each record falls: its slot, or -1 for a record outside the view that is not the
// nearest on its side.
void placeRecords(std::span<const Minutes> times, const TimeView& view,
                  std::vector<std::int32_t>& slots);

void reduceSeries(std::span<const std::int32_t> slots, std::span<const std::int32_t> numbers,
                  int columns, std::vector<Column>& out);
// The same for the slots firstSlot..lastSlot only: out[k] is slot firstSlot + k.
void reduceSeries(std::span<const std::int32_t> slots, std::span<const std::int32_t> numbers,
                  int firstSlot, int lastSlot, std::vector<Column>& out);

// The stretches of a series that run forward in time: a record earlier than the one before
// it (a step back of the clock) starts a new one. Each as [begin, end) of record indexes.
std::vector<std::pair<std::size_t, std::size_t>> forwardRuns(std::span<const Minutes> times);

// Per slot: true where a gap ends, so no line joins this slot to an earlier one.
void gapBreaks(std::span<const TimeCheck::Gap> gaps, const TimeView& view,
               std::vector<std::uint8_t>& breaks);

// The slot of a time, clamped to the outer slots.
int slotOf(double t, const TimeView& view);

}  // namespace logger
