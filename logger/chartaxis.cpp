/*
 * Works out what a chart's axes need: the visible time window, the record nearest to a time, the
 * ticks with their labels, and the value range of a pane. Times are minutes counted from kEpoch,
 * taken as doubles where a window may begin between two minutes. Zooming and panning both end in
 * TimeRange::set, which keeps the window inside the full range. NearestRecord searches positions
 * in time order and hands back record indices. timeTicks tries its scales from parts of a day up
 * to years and labels the times of the first that fits.
 */
#include "logger/chartaxis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace logger {

TimeRange::TimeRange(std::span<const Minutes> times, std::optional<Minutes> interval) {
    if (!times.empty()) {
        const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
        // Half an interval on each side, or 30 minutes when the interval is unknown, keeps the
        // outermost records off the edge and gives a single record a window with some width.
        const double margin = interval ? *interval * 0.5 : 30.0;
        fullStart_ = *lo - margin;
        fullEnd_ = *hi + margin;
    }
    reset();
}

// The width is settled first, then the start is shifted to fit it. With a full range of 0 to 100,
// set(98, 99) widens to 5 minutes and gives 95 to 100.
void TimeRange::set(double start, double end) {
    const double full = fullEnd_ - fullStart_;
    // A full range shorter than 5 minutes lowers the minimum too, since std::clamp must not get a
    // lower bound above its upper one.
    const double span = std::clamp(end - start, std::min(5.0, full), full);
    start_ = std::clamp(start, fullStart_, fullEnd_ - span);
    end_ = start_ + span;
}

void TimeRange::reset() {
    start_ = fullStart_;
    end_ = fullEnd_;
}

// The time t under the pointer keeps its place because both sides shrink by the same factor: in a
// window of 0 to 100 with t = 25, a factor of 0.5 gives 12.5 to 62.5, and t is still a quarter of
// the way in. Near the limits set may shift it.
void TimeRange::zoomAt(double fraction, double factor) {
    const double t = timeAt(fraction);
    set(t - (t - start_) * factor, t + (end_ - t) * factor);
}

// At a limit of the full range the window stops with its width kept, since set moves the start
// rather than cutting the end.
void TimeRange::panBy(double fraction) {
    const double dt = fraction * span();
    set(start_ + dt, end_ + dt);
}

NearestRecord::NearestRecord(std::span<const Minutes> times)
    : times_(times), sorted_(std::is_sorted(times.begin(), times.end())) {
    if (!sorted_) {
        order_.resize(times.size());
        std::iota(order_.begin(), order_.end(), 0u);
        // The sort must be stable: records of equal time stay in record order, so the first
        // position of a time is its lowest record index.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return times[a] < times[b]; });
    }
}

// Binary search over the positions 0 to hi - 1 in time order; gives hi when all of them lie before
// t.
std::size_t NearestRecord::firstNotBefore(double t, std::size_t hi) const {
    std::size_t lo = 0;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time(mid) < t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::size_t NearestRecord::firstOfTime(std::size_t k) const {
    return firstNotBefore(time(k), k);
}

// Gives a record index, not a position in time order, and -1 without records. Among records of the
// same time the first one is taken.
std::ptrdiff_t NearestRecord::at(double t) const {
    const std::size_t n = times_.size();
    if (n == 0) {
        return -1;
    }
    const std::size_t lo = firstNotBefore(t, n);
    // Past the last time, the search steps back from the last position to the first record that
    // shares its time.
    if (lo == n) {
        return static_cast<std::ptrdiff_t>(index(firstOfTime(n - 1)));
    }
    if (lo == 0) {
        return static_cast<std::ptrdiff_t>(index(0));
    }
    const std::size_t right = lo;  // already the first of its time
    const std::size_t left = firstOfTime(lo - 1);
    const double dl = t - time(left);
    const double dr = time(right) - t;
    if (dl != dr) {
        return static_cast<std::ptrdiff_t>(index(dl < dr ? left : right));
    }
    // Halfway between two times the lower record index wins: for t = 15 between 10 and 20,
    // whichever record comes first in the series.
    return static_cast<std::ptrdiff_t>(std::min(index(left), index(right)));
}

std::vector<double> valueTicks(double lo, double hi, int maxTicks) {
    std::vector<double> ticks;
    // The negated comparison also turns away NaN, which hi <= lo would let through.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
        return ticks;
    }
    // From the coarsest round step down, the first that gives three ticks; the steps
    // shrink by at most half, so that one gives no more than six.
    const double range = hi - lo;
    double power = std::pow(10.0, std::floor(std::log10(range)));
    static constexpr double kMantissas[] = {5, 2.5, 2, 1};
    double step = power;
    double first = 0;
    double last = -1;
    // Range 0 to 10 starts at power 10, where steps 50, 25, 20 and 10 give at most two ticks; at
    // power 1 the step 5 gives 0, 5 and 10. The inner break leaves step, first and last as found,
    // and the count then ends the outer loop.
    for (int tries = 0; tries < 8 && last - first + 1 < 3; ++tries, power /= 10) {
        for (const double m : kMantissas) {
            step = m * power;
            // The small tolerance keeps a tick at an end of the range that the division leaves
            // just off a whole number.
            first = std::ceil(lo / step - 1e-9);
            last = std::floor(hi / step + 1e-9);
            if (last - first + 1 >= 3) {
                break;
            }
        }
    }
    for (double k = first; k <= last && static_cast<int>(ticks.size()) < maxTicks; ++k) {
        // Multiples, not sums, so 0.1 + 0.2 never shows as 0.30000000000000004.
        const double v = k * step;
        // Also turns a negative zero into plain zero, which would otherwise be printed as "-0".
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

std::string axisNumberText(double v, std::string_view decimalSeparator, std::string_view group) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    std::string text(buf);
    // From a million on, %.6g switches to an exponent, so 1234567 is printed again in full instead
    // of as 1.23457e+06.
    if (text.find_first_of("eE") != std::string::npos) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        text = buf;
    }
    const std::size_t sign = text.starts_with('-') ? 1 : 0;
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
    }
    std::string out = text.substr(0, sign);
    const std::string digits = text.substr(sign, point - sign);
    // Four digits stay together: 1234 has no separator, while 12345.6 gets one after the 12.
    const bool grouped = digits.size() > 4;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (grouped && i > 0 && (digits.size() - i) % 3 == 0) {
            out += group;
        }
        out += digits[i];
    }
    if (point < text.size()) {
        out += decimalSeparator;
        out += text.substr(point + 1);
    }
    return out;
}

namespace {

namespace chr = std::chrono;

std::string dateOf(Minutes t, CalendarFormat calendar) {
    const std::string text = instantText(t, calendar);
    return text.substr(0, text.find(' '));
}

std::string timeOf(Minutes t, CalendarFormat calendar) {
    const std::string text = instantText(t, calendar);
    return text.substr(text.find(' ') + 1);
}

// The span a time axis covers and how many ticks it holds at most.
struct TickSpan {
    double start;
    double end;
    int maxTicks;

    // Counts steps, not ticks: 0 to 60 in steps of 10 is 6 steps, but 7 ticks when both ends fall
    // on one.
    bool fits(double approxStep) const { return (end - start) / approxStep <= maxTicks; }
    bool holds(Minutes t) const { return t >= start && t <= end; }
};

using TickTimes = std::vector<Minutes>;

// Minutes and hours of the day: every step divides a day, so ticks fall on midnight.
std::optional<TickTimes> dayPartTicks(const TickSpan& span) {
    static constexpr int kDayParts[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720};
    for (const int step : kDayParts) {
        if (span.fits(step)) {
            TickTimes at;
            for (double t = std::ceil(span.start / step) * step; t <= span.end; t += step) {
                at.push_back(static_cast<Minutes>(t));
            }
            return at;
        }
    }
    return std::nullopt;
}

// Every 1, 2, 5 or 10 days from the 1st of each month, from the span's first day on.
std::optional<TickTimes> dayTicks(const TickSpan& span, chr::sys_days first) {
    for (const int days : {1, 2, 5, 10}) {
        if (span.fits(days * 1440.0)) {
            TickTimes at;
            for (chr::sys_days d = first; minutesAt(d) <= span.end; d += chr::days{1}) {
                const unsigned dom = static_cast<unsigned>(chr::year_month_day{d}.day());
                // Days after the 28th are dropped for the wider steps, so that with 5 days the
                // 31st does not crowd the 1st that follows; the ticks are 1, 6, 11, 16, 21 and 26.
                if ((dom - 1) % static_cast<unsigned>(days) == 0 && (days == 1 || dom <= 28) &&
                    span.holds(minutesAt(d))) {
                    at.push_back(minutesAt(d));
                }
            }
            return at;
        }
    }
    return std::nullopt;
}

// The first of every 1, 2, 3 or 6 months, counted from January.
std::optional<TickTimes> monthTicks(const TickSpan& span, chr::year_month_day first) {
    for (const int months : {1, 2, 3, 6}) {
        // 43830 minutes is the mean month, a twelfth of 365.25 days; it only serves to choose the
        // step, the ticks follow the calendar.
        if (span.fits(months * 43830.0)) {
            TickTimes at;
            for (chr::year_month m = first.year() / first.month();
                 minutesAt(chr::sys_days{m / 1}) <= span.end; m += chr::months{1}) {
                const unsigned month = static_cast<unsigned>(m.month());
                const Minutes t = minutesAt(chr::sys_days{m / 1});
                if ((month - 1) % static_cast<unsigned>(months) == 0 && span.holds(t)) {
                    at.push_back(t);
                }
            }
            return at;
        }
    }
    return std::nullopt;
}

// New Year's Day every 1, 2, 5, 10, 20, 50, ... years: a step fits every span.
TickTimes yearTicks(const TickSpan& span, chr::year_month_day first) {
    int years = 1;
    for (int k = 1; !span.fits(years * 525960.0); ++k) {
        // The integer division raises the power of ten every third round: k = 1, 2, 3 give 2, 5,
        // 10 and k = 4, 5, 6 give 20, 50, 100.
        years = (k % 3 == 1   ? 2
                 : k % 3 == 2 ? 5
                              : 10) *
                static_cast<int>(std::pow(10, (k - 1) / 3));
    }
    TickTimes at;
    for (chr::year y = first.year(); minutesAt(chr::sys_days{y / 1 / 1}) <= span.end; ++y) {
        const Minutes t = minutesAt(chr::sys_days{y / 1 / 1});
        if (static_cast<int>(y) % years == 0 && span.holds(t)) {
            at.push_back(t);
        }
    }
    return at;
}

// A tick at midnight is labelled with its day, any other with its time, and the first of
// those also with its day unless a day was labelled before it.
std::vector<TimeTick> labelled(const TickTimes& at, CalendarFormat calendar) {
    std::vector<TimeTick> ticks;
    ticks.reserve(at.size());
    bool dated = false;
    for (const Minutes t : at) {
        TimeTick tick{.t = t, .label = {}, .date = {}};
        if (t % 1440 == 0) {
            tick.label = dateOf(t, calendar);
            dated = true;
        } else {
            tick.label = timeOf(t, calendar);
            if (!dated) {
                tick.date = dateOf(t, calendar);
                dated = true;
            }
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

}  // namespace

std::vector<TimeTick> timeTicks(double start, double end, int maxTicks, CalendarFormat calendar) {
    // The finest scale whose step fits: parts of a day, days, months, years.
    const TickSpan span{.start = start, .end = end, .maxTicks = std::max(maxTicks, 2)};
    const chr::sys_days first{
        chr::floor<chr::days>(kEpoch + chr::minutes{static_cast<std::int64_t>(std::floor(start))})};
    std::optional<TickTimes> at = dayPartTicks(span);
    if (!at) {
        at = dayTicks(span, first);
    }
    if (!at) {
        at = monthTicks(span, chr::year_month_day{first});
    }
    if (!at) {
        at = yearTicks(span, chr::year_month_day{first});
    }
    // yearTicks gives a list whatever the span, so there is a value here, though the list may be
    // empty.
    return labelled(*at, calendar);
}

ValueRange paneRange(std::int32_t lo, std::int32_t hi, double factor) {
    double vlo = lo * factor;
    double vhi = hi * factor;
    // A negative factor turns the order of the ends around.
    if (vlo > vhi) {
        std::swap(vlo, vhi);
    }
    // Equal values get a range of their own: 200 and 200 with factor 0.1 become 19 to 21, then
    // 18.9 to 21.1 with the padding.
    if (vhi - vlo < 1e-9) {
        vlo -= 1;
        vhi += 1;
    }
    const double pad = (vhi - vlo) * 0.05;
    return {vlo - pad, vhi + pad};
}

}  // namespace logger
