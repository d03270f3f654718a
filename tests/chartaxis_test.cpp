// The chart's arithmetic (logger/chartaxis.h): the time range shown, the record nearest
// to the pointer, the ticks and labels of both axes and a pane's value range.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <string>
#include <tuple>
#include <vector>

#include "logger/chartaxis.h"

TEST(TimeRange, StaysInsideTheExtentAndKeepsAFewMinutes) {
    const std::vector<logger::Minutes> times = {100, 40, 200};  // out of order on purpose
    logger::TimeRange r(times, 10);
    EXPECT_EQ(r.fullStart(), 35);  // half an interval of room
    EXPECT_EQ(r.fullEnd(), 205);
    EXPECT_EQ(r.start(), 35);
    EXPECT_EQ(r.end(), 205);

    struct Case {
        double start, end;
        double wantStart, wantEnd;
    };
    const Case cases[] = {
        {50, 60, 50, 60},      // inside: as asked
        {0, 60, 35, 95},       // before the start: moved in, span kept
        {190, 230, 165, 205},  // past the end
        {0, 1000, 35, 205},    // wider than everything: the whole extent
        {80, 81, 80, 85},      // narrower than five minutes
        {203, 204, 200, 205},  // narrow at the edge
    };
    for (const auto& c : cases) {
        r.set(c.start, c.end);
        EXPECT_DOUBLE_EQ(r.start(), c.wantStart) << c.start << ".." << c.end;
        EXPECT_DOUBLE_EQ(r.end(), c.wantEnd) << c.start << ".." << c.end;
    }

    r.set(35, 135);
    r.zoomAt(0.25, 0.5);  // minute 60 stays under the same place
    EXPECT_DOUBLE_EQ(r.start(), 47.5);
    EXPECT_DOUBLE_EQ(r.end(), 97.5);
    r.panBy(0.5);
    EXPECT_DOUBLE_EQ(r.start(), 72.5);
    r.panBy(10);  // stops at the end
    EXPECT_DOUBLE_EQ(r.end(), 205);
    r.reset();
    EXPECT_DOUBLE_EQ(r.start(), 35);

    logger::TimeRange none(std::vector<logger::Minutes>{}, std::nullopt);
    EXPECT_EQ(none.start(), 0);
    EXPECT_EQ(none.end(), 60);
    logger::TimeRange one(std::vector<logger::Minutes>{500}, std::nullopt);
    EXPECT_EQ(one.start(), 470);
    EXPECT_EQ(one.end(), 530);
}

// The binary search gives what a look at every record gives: the nearest, and on a tie
// the earliest in the file, also where the times step back or repeat.
TEST(NearestRecord, AgreesWithAScanOfEveryRecord) {
    const std::vector<std::vector<logger::Minutes>> sets = {
        {},
        {7},
        {0, 5, 10, 15},
        {0, 5, 5, 5, 20},
        {30, 10, 20, 10, 0, 40, 20},  // steps back and repeats
        {100, 90, 80, 70},
    };
    for (const auto& times : sets) {
        const logger::NearestRecord nearest(times);
        for (double t = -15; t <= 120; t += 0.5) {
            std::ptrdiff_t want = -1;
            double best = 1e300;
            for (std::size_t i = 0; i < times.size(); ++i) {
                if (std::abs(times[i] - t) < best) {
                    best = std::abs(times[i] - t);
                    want = static_cast<std::ptrdiff_t>(i);
                }
            }
            ASSERT_EQ(nearest.at(t), want) << "t=" << t << " in a set of " << times.size();
        }
    }
    // Records in time order need no order of their own.
    const std::vector<logger::Minutes> sorted(1000, 3);
    EXPECT_EQ(logger::NearestRecord(sorted).bytesHeld(), 0u);
}

TEST(ChartTicks, ThreeToSixRoundValues) {
    struct Case {
        double lo, hi;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {0, 1, {0, 0.5, 1}},
        {-0.3, 10.4, {0, 5, 10}},
        {14.2, 32.9, {15, 20, 25, 30}},
        {0, 500000, {0, 250000, 500000}},
        {0.0042, 0.0049, {0.00425, 0.0045, 0.00475}},
        {-5.5, -4.9, {-5.5, -5.25, -5}},
        {99, 101, {99, 100, 101}},
    };
    for (const auto& c : cases) {
        const auto ticks = logger::valueTicks(c.lo, c.hi);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi;
        }
    }
    // Any range: three to six ticks, all inside it.
    for (double lo = -1000; lo < 1000; lo += 37.3) {
        for (const double width : {0.001, 0.7, 3.0, 42.0, 999.0, 123456.0}) {
            const auto ticks = logger::valueTicks(lo, lo + width);
            EXPECT_GE(ticks.size(), 3u) << std::setprecision(17) << lo << " " << width;
            EXPECT_LE(ticks.size(), 6u) << lo << " " << width;
            EXPECT_GE(ticks.front(), lo - 1e-9);
            EXPECT_LE(ticks.back(), lo + width + 1e-9);
        }
    }
    EXPECT_TRUE(logger::valueTicks(1, 1).empty());
}

TEST(ChartTicks, LargeNumbersAreGrouped) {
    const std::tuple<double, const char*, const char*, std::string> cases[] = {
        {500000, ".", ",", "500,000"},    {500000, ",", ".", "500.000"},
        {1234567, ".", ",", "1,234,567"}, {-25000, ",", ".", "-25.000"},
        {2.5, ",", ".", "2,5"},           {9999, ".", ",", "9999"},
        {10000, ".", ",", "10,000"},      {0.0045, ",", ".", "0,0045"},
        {12500.5, ".", ",", "12,500.5"},  {0, ".", ",", "0"},
    };
    for (const auto& [v, dec, group, text] : cases) {
        EXPECT_EQ(logger::axisNumberText(v, dec, group), text) << v;
    }
}

TEST(ChartTicks, TimeTicksOnCalendarBoundaries) {
    using logger::CalendarFormat;
    const auto at = [](int y, int m, int d, int h = 0, int min = 0) {
        namespace chr = std::chrono;
        const chr::sys_days day{chr::year{y} / m / d};
        const chr::sys_days epoch{chr::year{2000} / 1 / 1};
        return static_cast<double>((day - epoch).count() * 1440 + h * 60 + min);
    };
    const auto labels = [](const std::vector<logger::TimeTick>& ticks) {
        std::vector<std::string> l;
        for (const auto& t : ticks) {
            l.push_back(t.label + (t.date.empty() ? "" : " [" + t.date + "]"));
        }
        return l;
    };
    struct Case {
        double start, end;
        int maxTicks;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // Hours: the date under the first tick, and in place of 0:00.
        {at(2024, 3, 5, 21, 10),
         at(2024, 3, 6, 4, 0),
         4,
         {"22:00 [5.3.2024]", "6.3.2024", "2:00", "4:00"}},
        // Days from the first of a month.
        {at(2024, 1, 30),
         at(2024, 2, 4, 12),
         8,
         {"30.1.2024", "31.1.2024", "1.2.2024", "2.2.2024", "3.2.2024", "4.2.2024"}},
        // Months: the first of each, never "0:00".
        {at(2023, 11, 15),
         at(2024, 4, 20),
         6,
         {"1.12.2023", "1.1.2024", "1.2.2024", "1.3.2024", "1.4.2024"}},
        {at(2023, 1, 1), at(2024, 12, 31), 6, {"1.1.2023", "1.7.2023", "1.1.2024", "1.7.2024"}},
        // Years.
        {at(2001, 6, 1), at(2009, 6, 1), 5, {"1.1.2002", "1.1.2004", "1.1.2006", "1.1.2008"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labels(logger::timeTicks(c.start, c.end, c.maxTicks, CalendarFormat::Standard)),
                  c.labels);
    }
    EXPECT_EQ(
        labels(logger::timeTicks(at(2024, 1, 1), at(2024, 6, 1), 6, CalendarFormat::Iso)).front(),
        "2024-1-1");
    // Never more ticks than asked, whatever the span.
    for (double span = 3; span < 6e6; span *= 1.7) {
        EXPECT_LE(logger::timeTicks(at(2024, 2, 27, 13, 7), at(2024, 2, 27, 13, 7) + span, 7,
                                    CalendarFormat::Standard)
                      .size(),
                  7u)
            << span;
    }
}

TEST(ChartTicks, APaneShowsItsRangeWithRoom) {
    struct Case {
        std::int32_t lo, hi;
        double factor, wantLo, wantHi;
    };
    const std::vector<Case> cases = {
        {700, 800, 0.01, 6.95, 8.05},  // 5 % room above and below
        {231, 231, 0.1, 22.0, 24.2},   // flat: one unit each way, then the room
        {-50, 50, 1.0, -55.0, 55.0},
    };
    for (const auto& c : cases) {
        const logger::ValueRange r = logger::paneRange(c.lo, c.hi, c.factor);
        EXPECT_NEAR(r.lo, c.wantLo, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(r.hi, c.wantHi, 1e-9) << c.lo << ".." << c.hi;
    }
}
