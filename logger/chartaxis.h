#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A value-axis step near `target` units: 1, 2 or 5 times a power of ten.
double valueTickStep(double target);
// A time-axis step of at least `target` minutes that whole minutes fall on: minutes,
// hours, days, weeks, months of 30 days, years.
double timeTickStep(double target);

}  // namespace logger
