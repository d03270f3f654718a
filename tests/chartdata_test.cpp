#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "convert/conversion.h"
#include "logger/chartaxis.h"
#include "logger/chartdata.h"
#include "logger/columns.h"
#include "logger/logreader.h"
#include "logger/scan.h"
#include "platform/codepage.h"
#include "support/fixtures.h"

namespace {

const auto at = &fx::recordAt;

const auto raw = &fx::recordWithTime;

std::vector<std::string> splitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ';')) {
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ';') {
        cells.emplace_back();
    }
    return cells;
}

}  // namespace

TEST(ChartData, PanesAreTheTablesNumericColumns) {
    fx::TempDir dir;
    struct Case {
        fx::Header header;
        std::vector<std::string> titles;
    };
    fx::Header phAlone;
    const fx::Header flowWithExt{
        .extNr = "EXT",
        .baseType = 0x36,
        .extType = 0x32,
        .baseScale = 10,
        .extScale = 1,
    };
    fx::Header extFlow = flowWithExt;
    extFlow.extType = 0x36;
    fx::Header flowNoExt = flowWithExt;  // an extension type without a number: no panes
    flowNoExt.extNr = "";
    const std::vector<Case> cases = {
        {phAlone, {"pH", "°C"}},
        {flowWithExt, {"m³/h", "°C", "Volume", "Conductance", "°C"}},
        {extFlow, {"m³/h", "°C", "Volume", "Flow", "°C", "Volume"}},
        {flowNoExt, {"m³/h", "°C", "Volume"}},
    };
    for (const auto& c : cases) {
        fx::writeFile(dir / "c.log", fx::logFile(c.header, {at(1, 0, 0)}));
        const auto d = logger::loadChart(*fx::source(dir / "c.log"));
        std::vector<std::string> titles;
        for (const auto& s : d.series) {
            titles.push_back(s.title);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(ChartData, NumbersAndTextsAsTheTableWritesThem) {
    fx::TempDir dir;
    const fx::Header h{
        .extNr = "E",
        .baseType = 0x34,  // redox: signed, divider 1
        .extType = 0x36,
        .extScale = 10,  // divider 100
    };
    fx::Rec r = at(1, 0, 0);
    r.baseValue = 65535;
    r.baseTemp = -10;
    r.extValue = 12345;
    r.extCount = {0x78, 0x56, 0x34, 0x12};
    fx::Rec bad = raw(0x01, 0x13, 0x24, 0, 0);
    fx::writeFile(dir / "v.log", fx::logFile(h, {r, bad, at(1, 0, 1)}));
    const auto d = logger::loadChart(*fx::source(dir / "v.log"));
    ASSERT_EQ(d.times.size(), 2u);  // the record of month 13 is not placed
    EXPECT_EQ(d.check.invalid.size(), 1u);
    ASSERT_EQ(d.series.size(), 5u);
    EXPECT_DOUBLE_EQ(d.series[0].plotted(0), -1.0);
    EXPECT_EQ(d.series[0].text(0, ","), "-1,000");
    EXPECT_DOUBLE_EQ(d.series[1].plotted(0), -1.0);
    EXPECT_EQ(d.series[1].text(0, "."), "-1.0");
    EXPECT_DOUBLE_EQ(d.series[2].plotted(0), 123.45);
    EXPECT_EQ(d.series[2].text(0, "."), "123.500");
    EXPECT_EQ(d.series[4].text(0, "."), "12345678");
    EXPECT_LE(d.bytesHeld(), 3u * 4u * 6u);
}

TEST(ChartReduction, EachColumnKeepsItsMinimumAndMaximum) {
    // 10 records a minute apart over 5 columns of 2 minutes: a spike in the middle of a
    // column must survive, and the outer slots keep only the nearest record.
    const std::vector<logger::Minutes> t = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<std::int32_t> v = {5, 6, 7, 900, 8, -40, 1, 2, 3, 4, 77, 88};
    const logger::TimeView view{1, 2, 5};  // minutes 1 to 11
    std::vector<std::int32_t> slots;
    logger::placeRecords(t, view, slots);
    EXPECT_EQ(slots, (std::vector<std::int32_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}));
    std::vector<logger::Column> cols;
    logger::reduceSeries(slots, v, view.columns, cols);
    ASSERT_EQ(cols.size(), 7u);
    const std::pair<int, int> expected[] = {{5, 5}, {6, 7},  {8, 900}, {-40, 1},
                                            {2, 3}, {4, 77}, {88, 88}};
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_TRUE(cols[i].has);
        EXPECT_EQ(cols[i].lo, expected[i].first) << i;
        EXPECT_EQ(cols[i].hi, expected[i].second) << i;
    }
    EXPECT_EQ(cols[2].first, 900);  // file order within a column
    EXPECT_EQ(cols[2].last, 8);

    // Far outside on both sides: only the nearest record per side is kept.
    const std::vector<logger::Minutes> wide = {-100, -50, 3, 400, 200};
    logger::placeRecords(wide, {0, 1, 10}, slots);
    EXPECT_EQ(slots, (std::vector<std::int32_t>{-1, 0, 4, -1, 11}));
}

TEST(ChartReduction, AGapBreaksTheLineOnlyWhereItIsWiderThanAColumn) {
    std::vector<std::uint8_t> breaks;
    const std::vector<logger::TimeCheck::Gap> gaps = {{10, 40, 29}, {50, 50, 0}, {-20, 200, 3}};
    logger::gapBreaks(gaps, {0, 5, 20}, breaks);  // 20 columns of 5 minutes
    std::vector<int> at;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        if (breaks[i] != 0) {
            at.push_back(static_cast<int>(i));
        }
    }
    // 40 min is column 8, slot 9; the gap spanning the view ends in the right slot.
    EXPECT_EQ(at, (std::vector<int>{9, 21}));
}

// The panes and the readout name a column as the table's heading row does: the chart's
// titles, taken through the whole table writer, against the CSV's heading cells.
TEST(ColumnPlan, ChartTitlesAreTheTablesHeadingsOfItsNumericColumns) {
    fx::TempDir dir;
    const std::vector<fx::Header> headers = {
        {},
        {.extNr = "E", .baseType = 0x36, .extType = 0x32, .baseScale = 10, .extScale = 1},
        {.extNr = "E", .baseType = 0x34, .extType = 0x36, .extScale = 10},
        {.extNr = "E", .baseType = 0x31, .extType = 0x00, .baseScale = 3},
        {.baseType = 0x36, .extType = 0x36},
    };
    for (const auto& h : headers) {
        fx::writeFile(dir / "c.log", fx::logFile(h, {at(1, 0, 0)}));
        fx::RecordingView view;
        const auto scan =
            logger::scanSummary(dir / "c.log", logger::CalendarFormat::Standard, view);
        convert::convertFile(
            convert::jobAfterScan(scan, dir / "c.log", dir / "c.csv", convert::OutputFormat::Csv,
                                  logger::CalendarFormat::Standard, "."),
            view);
        const std::string csv = platform::ansiToUtf8(fx::readFile(dir / "c.csv"));
        const std::size_t second = csv.find("\r\n") + 2;
        const auto headings = splitCells(csv.substr(second, csv.find("\r\n", second) - second));
        ASSERT_EQ(headings.size(), 8u);

        const logger::LogHeader header = [&] {
            logger::LogReader reader(dir / "c.log");
            return reader.readHeader();
        }();
        const logger::ColumnPlan plan(header, !scan.extSerial.empty());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < plan.columns().size(); ++i) {
            EXPECT_EQ(plan[i].heading, headings[i]) << i;
            if (plan[i].numeric()) {
                expected.push_back(headings[i]);
            }
        }
        std::vector<std::string> titles;
        for (const auto& s : logger::loadChart(*fx::source(dir / "c.log")).series) {
            titles.push_back(s.title);
        }
        EXPECT_EQ(titles, expected);
    }
}

// --- The chart's arithmetic ----------------------------------------------------------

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

TEST(ChartReduction, AStepBackStartsAForwardRun) {
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::vector<logger::Minutes> times;
        Runs runs;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{5}, {{0, 1}}},
        {{1, 2, 2, 3}, {{0, 4}}},  // a repeated time is no step back of the line
        {{1, 5, 3, 4, 0}, {{0, 2}, {2, 4}, {4, 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logger::forwardRuns(c.times), c.runs) << testing::PrintToString(c.times);
    }
    // A run reduced to the columns it reaches holds what the whole reduction holds there.
    const std::vector<std::int32_t> slots = {-1, 2, 3, 3, 5, -1};
    const std::vector<std::int32_t> numbers = {9, 1, 4, 2, 7, 9};
    std::vector<logger::Column> whole;
    std::vector<logger::Column> part;
    logger::reduceSeries(slots, numbers, 6, whole);
    logger::reduceSeries(slots, numbers, 2, 5, part);
    ASSERT_EQ(part.size(), 4u);
    for (std::size_t k = 0; k < part.size(); ++k) {
        EXPECT_EQ(part[k].has, whole[k + 2].has);
        EXPECT_EQ(part[k].lo, whole[k + 2].lo);
        EXPECT_EQ(part[k].hi, whole[k + 2].hi);
        EXPECT_EQ(part[k].first, whole[k + 2].first);
        EXPECT_EQ(part[k].last, whole[k + 2].last);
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
