#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/outputtarget.h"
#include "logger/chartdata.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

namespace {

using logger::CalendarFormat;

std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

// A record at day.1.2024 hour:minute.
fx::Rec at(int day, int hour, int minute) {
    fx::Rec r;
    r.day = bcd(day);
    r.month = 0x01;
    r.year = 0x24;
    r.hour = bcd(hour);
    r.minute = bcd(minute);
    r.baseValue = 700;
    return r;
}

fx::Rec raw(std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t hour,
            std::uint8_t minute) {
    fx::Rec r;
    r.day = day;
    r.month = month;
    r.year = year;
    r.hour = hour;
    r.minute = minute;
    r.baseValue = 1;
    return r;
}

std::string report(const fx::TempDir& dir, const std::vector<fx::Rec>& recs,
                   CalendarFormat calendar = CalendarFormat::Standard) {
    fx::writeFile(dir / "t.log", fx::logFile({}, recs));
    return logger::checkReport("t.log", logger::checkFile(dir / "t.log"), calendar, true);
}

}  // namespace

TEST(TimeCheck, ReportsOfSmallFiles) {
    struct Case {
        const char* what;
        std::vector<fx::Rec> records;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"regular records",
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)},
         "file: t.log\nrecords: 4\nfirst: 1.1.2024 0:00\nlast: 1.1.2024 0:15\ninterval: 5\n"
         "gaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n"},
        {"one gap, missing records rounded up at the interval",
         {at(1, 3, 8), at(1, 3, 10), at(1, 3, 12), at(1, 3, 19), at(1, 3, 21)},
         "file: t.log\nrecords: 5\nfirst: 1.1.2024 3:08\nlast: 1.1.2024 3:21\ninterval: 2\n"
         "gaps: 1\nmissing: 3\nback: 0\ninvalid: 0\n"
         "gap: 1.1.2024 3:12 -> 1.1.2024 3:19 (3 missing)\n\n"},
        {"a step back, then on at the interval",
         {at(1, 12, 0), at(1, 12, 1), at(1, 11, 58), at(1, 11, 59), at(1, 12, 0)},
         "file: t.log\nrecords: 5\nfirst: 1.1.2024 12:00\nlast: 1.1.2024 12:00\ninterval: 1\n"
         "gaps: 0\nmissing: 0\nback: 1\ninvalid: 0\n"
         "back: 1.1.2024 12:01 -> 1.1.2024 11:58\n\n"},
        {"a repeated time counts as back",
         {at(2, 8, 0), at(2, 8, 1), at(2, 8, 1), at(2, 8, 2)},
         "file: t.log\nrecords: 4\nfirst: 2.1.2024 8:00\nlast: 2.1.2024 8:02\ninterval: 1\n"
         "gaps: 0\nmissing: 0\nback: 1\ninvalid: 0\n"
         "back: 2.1.2024 8:01 -> 2.1.2024 8:01\n\n"},
        {"invalid dates are counted, listed and skipped between valid ones",
         {at(1, 0, 0), raw(0x31, 0x02, 0x24, 0, 0), raw(0x01, 0x13, 0x24, 0, 0),
          raw(0x1A, 0x01, 0x24, 0, 0), raw(0x01, 0x01, 0x24, 0x24, 0), at(1, 0, 1)},
         "file: t.log\nrecords: 6\nfirst: 1.1.2024 0:00\nlast: 1.1.2024 0:01\ninterval: 1\n"
         "gaps: 0\nmissing: 0\nback: 0\ninvalid: 4\n"
         "invalid record 2: 31.2.2024 0:00\ninvalid record 3: 1.13.2024 0:00\n"
         "invalid record 4: 20.1.2024 0:00\ninvalid record 5: 1.1.2024 24:00\n\n"},
        {"a single record has no interval",
         {at(5, 7, 5)},
         "file: t.log\nrecords: 1\nfirst: 5.1.2024 7:05\nlast: 5.1.2024 7:05\ninterval: \n"
         "gaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n"},
        {"header only",
         {},
         "file: t.log\nrecords: 0\nfirst: \nlast: \ninterval: \n"
         "gaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n"},
        {"only repeated times: no positive step, no interval",
         {at(1, 1, 1), at(1, 1, 1)},
         "file: t.log\nrecords: 2\nfirst: 1.1.2024 1:01\nlast: 1.1.2024 1:01\ninterval: \n"
         "gaps: 0\nmissing: 0\nback: 1\ninvalid: 0\nback: 1.1.2024 1:01 -> 1.1.2024 1:01\n\n"},
    };
    fx::TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(report(dir, c.records), c.expected) << c.what;
    }
}

TEST(TimeCheck, IntervalIsTheMostFrequentStepSmallestOnATie) {
    // Steps 2, 2, 3, 3, 10: a tie between 2 and 3 goes to 2; 3 is then a gap of one.
    const std::vector<logger::Minutes> t = {0, 2, 4, 7, 10, 20};
    const auto c = logger::checkTimes(t, 6, {});
    ASSERT_TRUE(c.interval);
    EXPECT_EQ(*c.interval, 2);
    ASSERT_EQ(c.gaps.size(), 3u);
    EXPECT_EQ(c.gaps[0].missing, 1);  // 3 minutes at 2: ceil(1.5) - 1
    EXPECT_EQ(c.gaps[2].missing, 4);  // 10 minutes at 2
    EXPECT_EQ(c.missing, 6);
}

TEST(TimeCheck, CalendarInstantsAcrossMonthsYearsAndLeapDays) {
    fx::TempDir dir;
    // 28.2.2024 23:59 -> 29.2.2024 0:00 (leap year) is one minute; 29.2.2023 is invalid;
    // 31.12.2099 23:59 is the last instant a record can hold.
    const std::string r = report(dir,
                                 {raw(0x28, 0x02, 0x24, 0x23, 0x59), raw(0x29, 0x02, 0x24, 0, 0),
                                  raw(0x29, 0x02, 0x23, 0, 0), raw(0x01, 0x03, 0x24, 0, 0)},
                                 CalendarFormat::Iso);
    EXPECT_NE(r.find("interval: 1\n"), std::string::npos) << r;
    EXPECT_NE(r.find("gap: 2024-2-29 0:00 -> 2024-3-1 0:00 (1439 missing)\n"), std::string::npos)
        << r;
    EXPECT_NE(r.find("invalid record 3: 2023-2-29 0:00\n"), std::string::npos) << r;

    const auto last = logger::recordInstant(logger::LogRecord{{0x31, 0x12, 0x99, 0x23, 0x59, 1}});
    ASSERT_TRUE(last);
    EXPECT_EQ(logger::instantText(*last, CalendarFormat::Standard), "31.12.2099 23:59");
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x01, 0x01, 0x9A, 0, 0}}));
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x01, 0x01, 0x24, 0x12, 0x60}}));
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x00, 0x01, 0x24, 0, 0}}));
}

TEST(TimeCheck, UnreadableFileThrows) {
    fx::TempDir dir;
    EXPECT_THROW(logger::checkFile(dir / "missing.log"), platform::IoError);
    fx::writeFile(dir / "short.log", std::string(57, 'x'));
    EXPECT_THROW(logger::checkFile(dir / "short.log"), platform::IoError);
}

// --- The chart's data ----------------------------------------------------------------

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
        const auto d = logger::loadChart(dir / "c.log");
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
    const auto d = logger::loadChart(dir / "v.log");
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

TEST(SaveBytes, WritesTheWholeFileAndNeverTheLoggerFile) {
    fx::TempDir dir;
    fx::writeFile(dir / "in.log", fx::logFile({}, {at(1, 0, 0)}));
    const std::string bytes("\x89PNG\r\n\x1a\n\0\1", 10);
    convert::saveBytes(dir / "out.png", dir / "in.log", bytes);
    EXPECT_EQ(fx::readFile(dir / "out.png"), bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.log", "out.png"}));

    const std::string before = fx::readFile(dir / "in.log");
    EXPECT_THROW(convert::saveBytes(dir / "in.log", dir / "in.log", bytes), platform::IoError);
    EXPECT_EQ(fx::readFile(dir / "in.log"), before);
    EXPECT_THROW(convert::saveBytes(dir / "nofolder" / "x.png", dir / "in.log", bytes),
                 platform::IoError);
}
