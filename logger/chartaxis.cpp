#include "logger/chartaxis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace logger {

TimeRange::TimeRange(std::span<const Minutes> times, std::optional<Minutes> interval) {
    if (!times.empty()) {
        const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
        const double margin = interval ? *interval * 0.5 : 30.0;
        fullStart_ = *lo - margin;
        fullEnd_ = *hi + margin;
    }
    reset();
}

void TimeRange::set(double start, double end) {
    const double full = fullEnd_ - fullStart_;
    const double span = std::clamp(end - start, std::min(5.0, full), full);
    start_ = std::clamp(start, fullStart_, fullEnd_ - span);
    end_ = start_ + span;
}

void TimeRange::reset() {
    start_ = fullStart_;
    end_ = fullEnd_;
}

void TimeRange::zoomAt(double fraction, double factor) {
    const double t = timeAt(fraction);
    set(t - (t - start_) * factor, t + (end_ - t) * factor);
}

void TimeRange::panBy(double fraction) {
    const double dt = fraction * span();
    set(start_ + dt, end_ + dt);
}

NearestRecord::NearestRecord(std::span<const Minutes> times)
    : times_(times), sorted_(std::is_sorted(times.begin(), times.end())) {
    if (!sorted_) {
        order_.resize(times.size());
        std::iota(order_.begin(), order_.end(), 0u);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return times[a] < times[b]; });
    }
}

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

std::ptrdiff_t NearestRecord::at(double t) const {
    const std::size_t n = times_.size();
    if (n == 0) {
        return -1;
    }
    const std::size_t lo = firstNotBefore(t, n);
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
    return static_cast<std::ptrdiff_t>(std::min(index(left), index(right)));
}

double valueTickStep(double target) {
    const double p = std::pow(10.0, std::floor(std::log10(target)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * p >= target) {
            return m * p;
        }
    }
    return 10 * p;
}

double timeTickStep(double target) {
    static constexpr double kSteps[] = {1,     2,     5,     10,     15,     30,    60,
                                        120,   180,   360,   720,    1440,   2880,  10080,
                                        20160, 43200, 86400, 129600, 259200, 525600};
    for (const double s : kSteps) {
        if (s >= target) {
            return s;
        }
    }
    return 525600 * std::ceil(target / 525600);
}

}  // namespace logger
