#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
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
    // getline yields nothing after a final separator, so "a;b;" would give two cells; the empty
    // third is added here to keep the cell count equal to the number of headings. An empty line
    // gives no cells at all.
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
    // A flow type in the extension brings a volume pane of its own, so this case has six panes
    // where the conductance extension gives five.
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
    // Read as a signed 16-bit number, 65535 is -1, and divider 1 leaves it so.
    r.baseValue = 65535;
    r.baseTemp = -10;
    r.extValue = 12345;
    // Two digits per byte, lowest byte first: the expected text is 12345678, not the decimal value
    // of 0x12345678.
    r.extCount = {0x78, 0x56, 0x34, 0x12};
    // The bad record sits between two good ones, so the count of two times also shows that loading
    // goes on after it.
    fx::Rec bad = raw(0x01, 0x13, 0x24, 0, 0);
    fx::writeFile(dir / "v.log", fx::logFile(h, {r, bad, at(1, 0, 1)}));
    const auto d = logger::loadChart(*fx::source(dir / "v.log"));
    ASSERT_EQ(d.times.size(), 2u);  // the record of month 13 is not placed
    EXPECT_EQ(d.check.invalid.size(), 1u);
    ASSERT_EQ(d.series.size(), 5u);
    EXPECT_DOUBLE_EQ(d.series[0].plotted(0), -1.0);
    // The comma is the decimal separator passed in, not grouping: this is minus one with three
    // decimals.
    EXPECT_EQ(d.series[0].text(0, ","), "-1,000");
    EXPECT_DOUBLE_EQ(d.series[1].plotted(0), -1.0);
    EXPECT_EQ(d.series[1].text(0, "."), "-1.0");
    EXPECT_DOUBLE_EQ(d.series[2].plotted(0), 123.45);
    // The text is not the plotted number printed out: 123.45 is plotted, while the text reads
    // 123.500. Both need their own check.
    EXPECT_EQ(d.series[2].text(0, "."), "123.500");
    EXPECT_EQ(d.series[4].text(0, "."), "12345678");
    // 72 bytes: four per record for three records, in six columns, the times and the five series.
    EXPECT_LE(d.bytesHeld(), 3u * 4u * 6u);
}

TEST(ChartReduction, EachColumnKeepsItsMinimumAndMaximum) {
    // 10 records a minute apart over 5 columns of 2 minutes: a spike in the middle of a
    // column must survive, and the outer slots keep only the nearest record.
    const std::vector<logger::Minutes> t = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<std::int32_t> v = {5, 6, 7, 900, 8, -40, 1, 2, 3, 4, 77, 88};
    // A column includes its start and excludes its end: minute 1 is (1 - 1) / 2 = column 0, slot
    // 1, while minute 11 gives column 5, one past the last, and so falls into the right outer slot
    // 6.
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
    // Nearness counts, not file order: 200 replaces the earlier 400 on the right, and -50 replaces
    // -100 on the left. Records that lose get -1. The vector still holds twelve entries from
    // above, so the call must also replace old content.
    logger::placeRecords(wide, {0, 1, 10}, slots);
    EXPECT_EQ(slots, (std::vector<std::int32_t>{-1, 0, 4, -1, 11}));
}

TEST(ChartReduction, AGapBreaksTheLineOnlyWhereItIsWiderThanAColumn) {
    std::vector<std::uint8_t> breaks;
    const std::vector<logger::TimeCheck::Gap> gaps = {{10, 40, 29}, {50, 50, 0}, {-20, 200, 3}};
    // The break is marked at the column where a gap ends. The gap from 50 to 50 has no width and
    // marks nothing.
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
        // The CSV is written in the ANSI code page, while the titles are UTF-8; without the
        // conversion a heading such as °C would not match.
        const std::string csv = platform::ansiToUtf8(fx::readFile(dir / "c.csv"));
        // The headings are on the second line of the CSV, so the search skips past the first line
        // break.
        const std::size_t second = csv.find("\r\n") + 2;
        const auto headings = splitCells(csv.substr(second, csv.find("\r\n", second) - second));
        ASSERT_EQ(headings.size(), 8u);

        // The lambda ends the reader's life as soon as the header is returned, before the chart
        // loads the same file.
        const logger::LogHeader header = [&] {
            logger::LogReader reader(dir / "c.log");
            return reader.readHeader();
        }();
        const logger::ColumnPlan plan(header, !scan.extSerial.empty());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < plan.columns().size(); ++i) {
            // Text columns are compared too; only the numeric ones go on to the list the chart
            // must match, in the same order.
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

TEST(ChartReduction, AStepBackStartsAForwardRun) {
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::vector<logger::Minutes> times;
        Runs runs;
    };
    // A run is a pair of first index and index past the last. In 1, 5, 3, 4, 0 the time falls at
    // indices 2 and 4, giving 0 to 2, 2 to 4 and 4 to 5, so each record belongs to exactly one
    // run.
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
    // The nines belong to records with slot -1 and must not show up in any column.
    const std::vector<std::int32_t> numbers = {9, 1, 4, 2, 7, 9};
    std::vector<logger::Column> whole;
    std::vector<logger::Column> part;
    logger::reduceSeries(slots, numbers, 6, whole);
    // Slots 2 to 5, both included, hence four columns, with part[0] standing for slot 2.
    logger::reduceSeries(slots, numbers, 2, 5, part);
    ASSERT_EQ(part.size(), 4u);
    // Slot 4 has no record, so an empty column must also carry the same values in both reductions.
    for (std::size_t k = 0; k < part.size(); ++k) {
        EXPECT_EQ(part[k].has, whole[k + 2].has);
        EXPECT_EQ(part[k].lo, whole[k + 2].lo);
        EXPECT_EQ(part[k].hi, whole[k + 2].hi);
        EXPECT_EQ(part[k].first, whole[k + 2].first);
        EXPECT_EQ(part[k].last, whole[k + 2].last);
    }
}

// In a time basis the chart's times are the logger's or the true instants in UTC; either
// way the check runs on the instants and tells its findings in the axis' times.
TEST(ChartData, TimesInABasis) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // 1:45, the skipped 2:30, 3:00 in spring; 2:45, 2:00 and 2:15 again in autumn.
    fx::writeFile(
        dir / "a.log",
        fx::logFile({}, {fx::recordOn("2025-03-30 01:45"), fx::recordOn("2025-03-30 02:30"),
                         fx::recordOn("2025-03-30 03:00"), fx::recordOn("2025-10-26 02:45"),
                         fx::recordOn("2025-10-26 02:00"), fx::recordOn("2025-10-26 02:15")}));
    const auto minutesOf = [](const std::string& when) {
        return *logger::recordInstant(logger::LogRecord{
            {fx::recordOn(when).day, fx::recordOn(when).month, fx::recordOn(when).year,
             fx::recordOn(when).hour, fx::recordOn(when).minute}});
    };
    const logger::ChartTimes berlin{
        .basis = logger::TimeBasis::parse("Europe/Berlin"),
        .clockChecks = {logger::parseClockCheck("2025-10-26 03:00=60")}};

    const logger::ChartData plain = logger::loadChart(*fx::source(dir / "a.log"));
    EXPECT_FALSE(plain.basis);
    EXPECT_EQ(plain.check.backs.size(), 1u);

    const logger::ChartData logger = logger::loadChart(*fx::source(dir / "a.log"), berlin);
    EXPECT_EQ(logger.basis, "Europe/Berlin");
    EXPECT_EQ(logger.clockChecks, std::vector<std::string>{"2025-10-26 03:00=60"});
    EXPECT_EQ(logger.times, plain.times);  // the logger's times, the skipped one too
    EXPECT_EQ(logger.check.basis, "Europe/Berlin");
    EXPECT_EQ(logger.check.backs.size(), 0u);
    ASSERT_EQ(logger.check.invalid.size(), 1u);
    EXPECT_EQ(logger.check.invalid[0].record, 2);
    ASSERT_EQ(logger.check.gaps.size(), 1u);  // spring to autumn, told in the logger's times
    EXPECT_EQ(logger.check.gaps[0].from, minutesOf("2025-03-30 03:00"));
    EXPECT_EQ(logger.check.gaps[0].to, minutesOf("2025-10-26 02:45"));

    logger::ChartTimes utc = berlin;
    utc.utc = true;
    const logger::ChartData onUtc = logger::loadChart(*fx::source(dir / "a.log"), utc);
    EXPECT_TRUE(onUtc.utc);
    // UTC, less the clock's offset: 0 at the first record in March, nearly the whole minute
    // by the autumn records; the record in the skipped hour has no place.
    const std::vector<logger::Minutes> want = {
        minutesOf("2025-03-30 00:45"), minutesOf("2025-03-30 01:00"), minutesOf("2025-10-26 00:44"),
        minutesOf("2025-10-26 00:59"), minutesOf("2025-10-26 01:14")};
    EXPECT_EQ(onUtc.times, want);
    EXPECT_EQ(onUtc.check.backs.size(), 0u);
    ASSERT_EQ(onUtc.check.gaps.size(), 1u);
    EXPECT_EQ(onUtc.check.gaps[0].from, want[1]);
}

// On the logger's axis in a zone, the chart draws the records where their instants fall:
// the hour the zone repeats runs on after its first pass instead of over it, the hour it
// skips leaves no hole, and every drawn place reads back as the record's logger time.
TEST(ChartData, TheRepeatedHourIsDrawnOnceRunningOn) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    std::vector<fx::Rec> autumn = fx::recordsEvery("2025-10-26 00:00", 15, 12);  // to 2:45
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 12);             // 2:00 again
    autumn.insert(autumn.end(), again.begin(), again.end());
    std::vector<fx::Rec> spring = fx::recordsEvery("2025-03-30 01:00", 15, 4);  // to 1:45
    spring.push_back(fx::recordOn("2025-03-30 02:30"));                         // skipped
    const auto summer = fx::recordsEvery("2025-03-30 03:00", 15, 4);
    spring.insert(spring.end(), summer.begin(), summer.end());
    struct Case {
        const char* name;
        std::vector<fx::Rec> records;
        const char* basis;
        bool utc;
        bool drawnApart;  // drawn elsewhere than at the logger's times
    };
    const Case cases[] = {
        {"autumn", autumn, "Europe/Berlin", false, true},
        {"spring", spring, "Europe/Berlin", false, true},
        {"one offset", autumn, "UTC+01:00", false, false},
        {"UTC axis", autumn, "Europe/Berlin", true, false},
        {"local", autumn, "local", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::writeFile(dir / "a.log", fx::logFile({}, c.records));
        const logger::ChartData d = logger::loadChart(
            *fx::source(dir / "a.log"),
            {.basis = logger::TimeBasis::parse(c.basis), .clockChecks = {}, .utc = c.utc});
        EXPECT_EQ(!d.axis.empty(), c.drawnApart);
        const auto& drawn = d.drawn();
        ASSERT_EQ(drawn.size(), d.times.size());
        if (!c.drawnApart) {
            EXPECT_EQ(&drawn, &d.times);
            continue;
        }
        EXPECT_EQ(logger::forwardRuns(drawn).size(), 1u) << "the line runs back";
        const bool isAutumn = std::string(c.name) == "autumn";
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (isAutumn || i != 4) {  // the skipped 2:30 has no instant to be drawn at
                EXPECT_EQ(d.timeOf(drawn[i]), d.times[i]) << i;
            }
            if (i > 0) {
                // Every 15 minutes in autumn; in spring 1:45, 2:30 at 3:00, and 3:00 on.
                EXPECT_EQ(drawn[i] - drawn[i - 1], !isAutumn && i == 5 ? 0 : 15) << i;
            }
        }
        if (isAutumn) {
            // A logger time of the repeated hour is drawn at its first pass.
            EXPECT_EQ(d.axisOf(d.times[12]), drawn[8]);
            EXPECT_EQ(d.axisOf(d.times.back()), drawn.back());
        }
    }
}
