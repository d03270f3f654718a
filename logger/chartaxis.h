#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger/timecheck.h"

namespace logger {

// The time range a chart shows, in minutes. It never leaves the data's extent and is
// never narrower than a few minutes; the extent is computed once, when the range is made.
class TimeRange {
  public:
    // The extent of `times` (any order) with half an interval of room on both sides, so
    // the first and last points show; an hour from 0 when there are none.
    TimeRange(std::span<const Minutes> times, std::optional<Minutes> interval);
    TimeRange() = default;

    double start() const { return start_; }
    double end() const { return end_; }
    double span() const { return end_ - start_; }
    double fullStart() const { return fullStart_; }
    double fullEnd() const { return fullEnd_; }

    // Sets the range, clamped: the span between a few minutes and the whole extent, the
    // start moved so that the range lies inside the extent.
    void set(double start, double end);
    void reset();
    // The time at `fraction` of the way across (0 the start, 1 the end).
    double timeAt(double fraction) const { return start_ + fraction * span(); }
    // Zooms by `factor` (< 1 closer) keeping the time at `fraction` where it is.
    void zoomAt(double fraction, double factor);
    // Moves the range later by `fraction` of its span (negative: earlier).
    void panBy(double fraction);

  private:
    double fullStart_ = 0;
    double fullEnd_ = 60;
    double start_ = 0;
    double end_ = 60;
};

// Finds the record nearest to a time among records in file order, which may step back:
// a binary search over an order by time made once per load.
class NearestRecord {
  public:
    explicit NearestRecord(std::span<const Minutes> times);
    NearestRecord() = default;

    // The index of the record nearest to t; on a tie the earliest in the file. -1 when
    // there are no records.
    std::ptrdiff_t at(double t) const;
    std::size_t bytesHeld() const { return order_.capacity() * sizeof(std::uint32_t); }

  private:
    Minutes time(std::size_t k) const { return times_[sorted_ ? k : order_[k]]; }
    std::size_t index(std::size_t k) const { return sorted_ ? k : order_[k]; }
    // The first position before `hi` whose time is not before t (hi when none is).
    std::size_t firstNotBefore(double t, std::size_t hi) const;
    // The first position of the time at position k among equal times.
    std::size_t firstOfTime(std::size_t k) const;

    std::span<const Minutes> times_;
    bool sorted_ = true;  // the file's own order is by time: no order of its own needed
    std::vector<std::uint32_t> order_;
};

// The ticks of a value axis from lo to hi: three to six round values (1, 2, 2.5 or 5
// times a power of ten apart), fewer only when the axis is too short for three.
std::vector<double> valueTicks(double lo, double hi, int maxTicks = 6);

// The value range a pane shows for stored numbers lo..hi worth `factor` each: 5 % of room
// above and below, and a flat range widened by one unit each way so it does not collapse.
struct ValueRange {
    double lo = 0;
    double hi = 1;
};
ValueRange paneRange(std::int32_t lo, std::int32_t hi, double factor);

// A value-axis label: up to six significant digits, the user's decimal separator, and
// from 10,000 on the digits grouped in threes with `group`.
std::string axisNumberText(double v, std::string_view decimalSeparator, std::string_view group);

// A tick of the time axis. `label` is the time of day, or the date where the time is
// 0:00 (the date is written once, not under "0:00"); `date` is the date under the first
// tick that shows a time, so the day of a short span is known.
struct TimeTick {
    Minutes t = 0;
    std::string label;
    std::string date;
};

// Ticks from start to end on calendar boundaries suited to the span, at most `maxTicks`:
// every 1, 2, 5, 10, 15 or 30 minutes or 1, 2, 3, 6 or 12 hours of a day; every day or
// 2, 5 or 10 days from the first of a month; the first of every 1, 2, 3 or 6 months;
// 1 January of every 1, 2, 5, 10, ... years.
std::vector<TimeTick> timeTicks(double start, double end, int maxTicks, CalendarFormat calendar);

}  // namespace logger
