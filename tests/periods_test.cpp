// The period table: which records fall in which period, the counts, completeness, means,
// minima, maxima and consumption, in every format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/periods.h"
#include "convert/workbook.h"
#include "logger/columns.h"
#include "logger/encode.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"
#include "logger/zonerules.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using convert::PeriodKind;
using convert::PeriodOptions;

// A flow base device (m³/h, divider 1000) and its counter, no extension.
const fx::Header kFlow{.baseType = 0x36};

// Takes the raw units of the log: value in thousandths (1500 is shown as 1.500), temperature in
// tenths of a degree, where negatives are allowed, and the counter as a plain number that is
// stored as BCD. The value is kept in 16 unsigned bits, so it must not exceed 65535.
fx::Rec flowAt(const std::string& when, int value, int tenths, int count) {
    fx::Rec r = fx::recordOn(when);
    r.baseValue = static_cast<std::uint16_t>(value);
    r.baseTemp = static_cast<std::int16_t>(tenths);
    r.baseCount = logger::countToBcd(static_cast<std::uint64_t>(count));
    return r;
}

// One input with its settings; a test names just the members that differ from a daily CSV table of
// a flow device on the logger's clock. The designated initializers below follow the order of these
// members, so reordering them breaks the tests' initializers.
struct Table {
    fx::Header header = kFlow;
    std::vector<fx::Rec> records;
    PeriodOptions options{};
    convert::OutputFormat format = convert::OutputFormat::Csv;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string dec = ".";
    std::string basis = "local";
    std::vector<std::string> clockChecks{};
};

// Starts from the fixture's job and replaces what the table sets. The extension's number is taken
// from the log's header so that job and log agree; the period options are not part of the job and
// go to convertPeriods separately.
convert::ConvertJob jobOf(const Table& t, const fs::path& log, const fs::path& out) {
    convert::ConvertJob job = fx::phJob(log, out, t.format);
    job.extSerial = t.header.extNr;
    job.calendar = t.calendar;
    job.decimalSeparator = t.dec;
    job.basis = logger::TimeBasis::parse(t.basis);
    for (const auto& c : t.clockChecks) {
        job.clockChecks.push_back(logger::parseClockCheck(c));
    }
    return job;
}

// The table's bytes, written as the converter writes it.
std::string write(const Table& t, const fx::TempDir& dir, const std::string& name = "out") {
    // The input has a fixed name and is rewritten on every call, so a test can write several
    // variants into one directory. Outputs differ by name or extension.
    const fs::path log = dir / "in.log";
    const fs::path out = dir / (name + convert::outputExtension(t.format));
    fx::writeFile(log, fx::logFile(t.header, t.records));
    const convert::ConvertJob job = jobOf(t, log, out);
    logger::Progress silent;
    // The conversion reads the series twice, first to plan the periods and then to fill them. This
    // source serves the first pass; the function handed over below opens the same log afresh for
    // the second.
    logger::LogFileSource first({log, "in.log"});
    convert::convertPeriods(
        job, t.options, first,
        [&log] {
            return std::make_unique<logger::LogFileSource>(logger::SourceFile{log, "in.log"});
        },
        silent);
    return fx::readFile(out);
}

// Each quantity has its count, mean, minimum and maximum; the counter instead has the consumption
// and the number of times it was set back, in the last two columns.
const std::string kFlowHeading =
    "Date;Time;Records;Expected;base value n;base value mean;base value min;base value max;"
    "base temperature n;base temperature mean;base temperature min;base temperature max;"
    "base counter consumption;base counter set back\r\n";

// The defaults are those of a table written without a time basis and with the standard
// completeness; a test passes "UTC" or another percentage where it sets one.
std::string flowTop(const std::string& every, const std::string& times = "logger",
                    const std::string& pct = "75") {
    return "BaseNr.;12345-67;;;Every;" + every + ";Times;" + times + ";Complete from;" + pct +
           " %\r\n" + kFlowHeading;
}

// Four records a day at most (every 6 hours): the first day cut by the start, a set back
// on the second, the third empty, the gap's consumption on the fourth, cut by the end.
std::vector<fx::Rec> sixHourly() {
    // The fourth day's row comes out as follows: the mean is 65007 / 3 = 21669, shown as 21.669,
    // and the temperature -17 / 3 tenths, shown as -0.57. Its consumption is 60 + 10 + 0 = 70,
    // where the 60 is the step from 140 across the empty day. Three of four records just reach 75
    // %.
    return {
        flowAt("2024-01-01 12:00", 1000, 10, 100),  flowAt("2024-01-01 18:00", 2000, 11, 110),
        flowAt("2024-01-02 00:00", 1000, 10, 120),  flowAt("2024-01-02 06:00", 1001, 11, 115),
        flowAt("2024-01-02 12:00", 1001, 11, 130),  flowAt("2024-01-02 18:00", 1001, 11, 140),
        flowAt("2024-01-04 00:00", 65000, -5, 200), flowAt("2024-01-04 06:00", 3, -6, 210),
        flowAt("2024-01-04 12:00", 4, -6, 210),
    };
}

// Compares whole files, so headings, rounding, empty cells and line ends are all fixed. A counter
// step belongs to the period of its later record, and consumption is shown whether or not the
// period is complete.
TEST(PeriodTable, RowsFollowTheRules) {
    struct Case {
        const char* name;
        Table table;
        std::string expected;
    };
    // On the second day the steps +10, +15 and +10 make a consumption of 35; the fall from 120 to
    // 115 adds nothing and counts as one set back. The mean of 1000, 1001, 1001 and 1001 is
    // 1000.75, rounded to 1.001.
    Table daily{.records = sixHourly()};
    // Records at 0:20, 0:40, 1:00, 1:20 and 1:40: the first hour has 2 of 3, 67 %, and leaves its
    // means empty, the second is full. The default header replaces the flow device, so the
    // counter's columns are gone.
    Table hourly{.header = {},
                 .records = fx::recordsEvery("2024-01-01 00:20", 20, 5),
                 .options = {.every = PeriodKind::Hour}};
    // At one record a day the expected number is the length of the month: 29 for February of the
    // leap year 2024, 31 for March. The step from 9 to 10 falls to March, where its later record
    // lies.
    Table monthly{
        .records = {flowAt("2024-02-28 00:00", 5, 1, 0), flowAt("2024-02-29 00:00", 6, 1, 9),
                    flowAt("2024-03-01 00:00", 7, 1, 10)},
        .options = {.every = PeriodKind::Month}};
    // A step back across midnight: the late record still counts in its own day, and its
    // counter step in it too.
    Table back{.records = {flowAt("2024-01-01 00:00", 1, 0, 1), flowAt("2024-01-02 00:00", 2, 0, 5),
                           flowAt("2024-01-01 12:00", 3, 0, 7),
                           flowAt("2024-01-02 12:00", 4, 0, 8)}};
    // Values far from the others, so that any use of this record would show in the minima, maxima
    // or consumption.
    fx::Rec noTime = flowAt("2024-01-01 06:00", 9999, 999, 50000);
    // The month byte reads 13 in BCD, which is no month. The record must drop out entirely: the
    // counter goes from 1 straight to 3, a consumption of 2, and the interval is the twelve hours
    // between the neighbours, which makes two expected.
    noTime.month = 0x13;
    Table invalid{.records = {flowAt("2024-01-01 00:00", 1000, 0, 1), noTime,
                              flowAt("2024-01-01 12:00", 3000, 0, 3)}};
    // One record gives no interval, so the expected cell is empty, completeness cannot be reached
    // and the means stay empty too. The consumption is empty rather than 0 because there is no
    // counter step at all.
    Table single{.records = {flowAt("2024-01-01 00:00", 1000, 0, 1)}};
    // In the step back across midnight the counter runs 1, 5, 7, 8. The steps 4 and 1 end on 2
    // January and give 5, the step 2 ends on 1 January. The interval of a day expects one record
    // where two lie, so a period may hold more than it expects.
    const std::vector<Case> cases = {
        {"by day: cut, set back, empty, gap", daily,
         flowTop("day") + "1.1.2024;0:00;2;4;2;;;;2;;;;10;0\r\n"
                          "2.1.2024;0:00;4;4;4;1.001;1.000;1.001;4;1.08;1.0;1.1;35;1\r\n"
                          "3.1.2024;0:00;0;4;0;;;;0;;;;;\r\n"
                          "4.1.2024;0:00;3;4;3;21.669;0.003;65.000;3;-0.57;-0.6;-0.5;70;0\r\n"},
        {"by hour", hourly,
         "BaseNr.;12345-67;;;Every;hour;Times;logger;Complete from;75 %\r\n"
         "Date;Time;Records;Expected;base value n;base value mean;base value min;base value "
         "max;base temperature n;base temperature mean;base temperature min;base temperature "
         "max\r\n"
         "1.1.2024;0:00;2;3;2;;;;2;;;\r\n"
         "1.1.2024;1:00;3;3;3;0.010;0.010;0.010;3;0.00;0.0;0.0\r\n"},
        {"by month", monthly,
         flowTop("month") + "1.2.2024;0:00;2;29;2;;;;2;;;;9;0\r\n"
                            "1.3.2024;0:00;1;31;1;;;;1;;;;1;0\r\n"},
        {"a step back across midnight", back,
         flowTop("day") + "1.1.2024;0:00;2;1;2;0.002;0.001;0.003;2;0.00;0.0;0.0;2;0\r\n"
                          "2.1.2024;0:00;2;1;2;0.003;0.002;0.004;2;0.00;0.0;0.0;5;0\r\n"},
        {"a record without a valid time", invalid,
         flowTop("day") + "1.1.2024;0:00;2;2;2;2.000;1.000;3.000;2;0.00;0.0;0.0;2;0\r\n"},
        {"no interval: nothing expected", single,
         flowTop("day") + "1.1.2024;0:00;1;;1;;;;1;;;;;\r\n"},
        {"no record", Table{}, flowTop("day")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        EXPECT_EQ(write(c.table, dir), c.expected);
    }
}

// PCT at both sides of the boundary: three records of four expected are 75 %.
TEST(PeriodTable, CompleteFromThePercentGiven) {
    struct Case {
        int pct;
        std::string secondDay;
    };
    // The boundary itself is complete: at 75 the means are shown, at 76 they are not. The counts
    // and the consumption of 30 are the same in every row, as the percentage governs means, minima
    // and maxima alone.
    const std::vector<Case> cases = {
        {0, "2.1.2024;0:00;3;4;3;1.000;1.000;1.000;3;1.00;1.0;1.0;30;0\r\n"},
        {75, "2.1.2024;0:00;3;4;3;1.000;1.000;1.000;3;1.00;1.0;1.0;30;0\r\n"},
        {76, "2.1.2024;0:00;3;4;3;;;;3;;;;30;0\r\n"},
        {100, "2.1.2024;0:00;3;4;3;;;;3;;;;30;0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pct);
        // Six hours is the commonest gap, so each day expects four records. The four days hold 2,
        // 3, 0 and 1 of them, which is 50, 75, 0 and 25 %.
        Table t{.records = {flowAt("2024-01-01 00:00", 1000, 10, 0),
                            flowAt("2024-01-01 06:00", 1000, 10, 0),
                            flowAt("2024-01-02 06:00", 1000, 10, 10),
                            flowAt("2024-01-02 12:00", 1000, 10, 20),
                            flowAt("2024-01-02 18:00", 1000, 10, 30),
                            flowAt("2024-01-04 00:00", 1000, 10, 30)},
                .options = {.complete = c.pct}};
        fx::TempDir dir;
        // With 2 of 4 records this day is complete at 0 and incomplete at the three higher
        // percentages of the cases.
        const std::string first =
            c.pct == 0 ? "1.1.2024;0:00;2;4;2;1.000;1.000;1.000;2;1.00;1.0;1.0;0;0\r\n"
                       : "1.1.2024;0:00;2;4;2;;;;2;;;;0;0\r\n";
        // The third day has no means even at 0 %, for it has no value to take them from. Its
        // consumption is empty as no step ends there, while the fourth day shows 0 for the step
        // from 30 to 30.
        EXPECT_EQ(write(t, dir),
                  flowTop("day", "logger", std::to_string(c.pct)) + first + c.secondDay +
                      "3.1.2024;0:00;0;4;0;;;;0;;;;;\r\n" +
                      (c.pct == 0 ? "4.1.2024;0:00;1;4;1;1.000;1.000;1.000;1;1.00;1.0;1.0;0;0\r\n"
                                  : "4.1.2024;0:00;1;4;1;;;;1;;;;0;0\r\n"));
    }
}

// Stands in for the quality flags: fails the given quantities of the records at the given
// places of the series.
class FakeFails final : public convert::FailedValues {
  public:
    explicit FakeFails(std::vector<convert::FailedSet> byRecord) : byRecord_(std::move(byRecord)) {}
    // Goes by the place in the series and ignores the record and the flag beside it. Beyond the
    // end of the list nothing fails, so a list may be shorter than the series.
    convert::FailedSet next(const logger::LogRecord&, bool) override {
        return seen_ < byRecord_.size() ? byRecord_[seen_++] : 0;
    }
    std::size_t seen() const { return seen_; }

  private:
    std::vector<convert::FailedSet> byRecord_;
    std::size_t seen_ = 0;
};

TEST(PeriodTable, FailedValuesAreLeftOut) {
    // Bit 0: base value, 1: base temperature, 2: base counter. The second record's value
    // and counter fail: its value is not counted, and neither step at its counter.
    FakeFails fails({0, 0b101, 0, 0b010});
    // The options hold a pointer to the object above, which therefore has to live until the table
    // is written.
    Table t{.records = {flowAt("2024-01-01 00:00", 1000, 10, 10),
                        flowAt("2024-01-01 06:00", 9000, 20, 99),
                        flowAt("2024-01-01 12:00", 2000, 30, 30),
                        flowAt("2024-01-01 18:00", 3000, 90, 35)},
            .options = {.complete = 50, .failed = &fails}};
    fx::TempDir dir;
    // Values 1000, 2000 and 3000 remain with a mean of 2.000, and temperatures 10, 20 and 30 with
    // 2.00. The steps 10 to 99 and 99 to 30 drop out, which leaves 30 to 35, a consumption of 5
    // and no set back. Had the planning pass used up the list, nothing would fail here and 9.000
    // would be the maximum.
    EXPECT_EQ(write(t, dir), flowTop("day", "logger", "50") +
                                 "1.1.2024;0:00;4;4;3;2.000;1.000;3.000;3;2.00;1.0;3.0;5;0\r\n");
    EXPECT_EQ(fails.seen(), 4U);  // asked once a record, in the table's pass only
}

// Under a time basis a record counts in the UTC day of its true instant: UTC+01:00 and a
// clock two minutes fast move the logger's 1:01 on 2 January to 23:59 UTC on 1 January.
TEST(PeriodTable, TimeBasisAndClockChecksPlaceRecordsInUtc) {
    // The gaps are 781 and 29 minutes; as they tie, the smaller is the interval, and 1440 / 29 =
    // 49.7 is cut to the 49 expected.
    Table t{.records = {flowAt("2024-01-01 12:00", 1000, 10, 0),
                        flowAt("2024-01-02 01:01", 1000, 10, 4),
                        flowAt("2024-01-02 01:30", 1000, 10, 6)},
            .basis = "UTC+01:00",
            .clockChecks = {"2024-01-01 12:00=120"}};
    fx::TempDir dir;
    EXPECT_EQ(write(t, dir), flowTop("day", "UTC") +
                                 "1.1.2024;0:00;2;49;2;;;;2;;;;4;0\r\n"
                                 "2.1.2024;0:00;1;49;1;;;;1;;;;2;0\r\n");
    // Without the clock check 1:01 becomes 0:01 UTC and stays on 2 January. Both counter steps, 4
    // and 2, now end on that day; the first day has none and shows an empty consumption.
    t.clockChecks.clear();
    EXPECT_EQ(write(t, dir), flowTop("day", "UTC") +
                                 "1.1.2024;0:00;1;49;1;;;;1;;;;;\r\n"
                                 "2.1.2024;0:00;2;49;2;;;;2;;;;6;0\r\n");
    // On the logger's own clock the records fall on the same days as before, so the rows repeat
    // and only the heading turns from UTC to logger.
    t.basis = "local";
    EXPECT_EQ(write(t, dir), flowTop("day") +
                                 "1.1.2024;0:00;1;49;1;;;;1;;;;;\r\n"
                                 "2.1.2024;0:00;2;49;2;;;;2;;;;6;0\r\n");
}

// Hours and months of UTC, not of the logger's clock: half an hour's offset moves the hour,
// an hour's offset moves the first minutes of a month (and of 2000) into the month before.
TEST(PeriodTable, PeriodsOfUtcUnderABasis) {
    struct Case {
        const char* name;
        Table table;
        std::string rows;
    };
    // Half an hour's offset turns 10:00 and 10:20 into 4:30 and 4:50, one hour of UTC that expects
    // three records at 20 minutes. In the month cases the first record moves to 23:30 on the last
    // day before; with hourly records a month expects 29 * 24 = 696 or 31 * 24 = 744.
    const std::vector<Case> cases = {
        {"hours of UTC+05:30",
         Table{.records = {flowAt("2024-01-01 10:00", 1000, 0, 1),
                           flowAt("2024-01-01 10:20", 1000, 0, 2)},
               .options = {.every = PeriodKind::Hour},
               .basis = "UTC+05:30"},
         "1.1.2024;4:00;2;3;2;;;;2;;;;1;0\r\n"},
        {"months of UTC+01:00",
         Table{.records = {flowAt("2024-03-01 00:30", 1000, 0, 1),
                           flowAt("2024-03-01 01:30", 1000, 0, 2)},
               .options = {.every = PeriodKind::Month},
               .basis = "UTC+01:00"},
         "1.2.2024;0:00;1;696;1;;;;1;;;;;\r\n1.3.2024;0:00;1;744;1;;;;1;;;;1;0\r\n"},
        {"before 2000 in UTC",
         Table{.records = {flowAt("2000-01-01 00:30", 1000, 0, 1),
                           flowAt("2000-01-01 01:30", 1000, 0, 2)},
               .options = {.every = PeriodKind::Month},
               .basis = "UTC+01:00"},
         "1.12.1999;0:00;1;744;1;;;;1;;;;;\r\n1.1.2000;0:00;1;744;1;;;;1;;;;1;0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        EXPECT_EQ(write(c.table, dir),
                  flowTop(std::string(convert::periodWord(c.table.options.every)), "UTC") + c.rows);
    }
}

// The expected records come from the check's own interval: the plan's is the check's on
// the same pass, through gaps, steps back, ties, a join's conflicts and a time basis.
TEST(PeriodTable, ExpectedFromTheChecksInterval) {
    // Each inner list becomes one log file, and several make a join. The interval is empty where
    // the series has too few records for one.
    struct Case {
        const char* name;
        std::vector<std::vector<fx::Rec>> files;
        std::string basis;
        std::optional<logger::Minutes> interval;
    };
    const auto every = &fx::recordsEvery;
    // Four gaps of 10 minutes, then a step back of 35 and a repeat of the same time. Neither of
    // the last two may count as an interval, so 10 remains.
    std::vector<fx::Rec> backs = every("2024-01-01 00:00", 10, 5);
    backs.push_back(fx::recordOn("2024-01-01 00:05"));
    backs.push_back(fx::recordOn("2024-01-01 00:05"));
    // A later download's other readings at 0:20 and 0:25: conflicts, out of the sequence.
    std::vector<fx::Rec> later = every("2024-01-01 00:20", 5, 2);
    for (fx::Rec& r : later) {
        r.baseValue = 9;
    }
    // Times 0:00, 0:07, 0:14, 0:17 and 0:20: the gaps 7 and 3 occur twice each, and the smaller is
    // taken.
    std::vector<fx::Rec> tie = every("2024-01-01 00:00", 7, 3);
    tie.push_back(fx::recordOn("2024-01-01 00:17"));
    tie.push_back(fx::recordOn("2024-01-01 00:20"));
    // In the join, a reading at 0:25 let into the sequence would make the gaps 10, 10, 5 and 5,
    // and the tie would give 5 instead of 10. In Berlin summer time ends that night, so the two
    // hours on the clock span three in UTC, yet 30 minutes stays the commonest gap.
    const std::vector<Case> cases = {
        {"steps back and repeats", {backs}, "local", 10},
        {"a tie: the smaller", {tie}, "local", 3},
        {"a join's conflicts", {every("2024-01-01 00:00", 10, 4), later}, "local", 10},
        {"in a zone across summer time", {every("2024-10-27 01:30", 30, 5)}, "Europe/Berlin", 30},
        {"one record", {every("2024-01-01 00:00", 10, 1)}, "local", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Named zones need rules that may not be at hand where the test runs; that case is then
        // passed over and the local ones still run.
        if (c.basis != "local" && !logger::zoneRulesAvailable()) {
            continue;
        }
        fx::TempDir dir;
        std::vector<logger::SourceFile> files;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const fs::path p = dir / (std::to_string(i) + ".log");
            fx::writeFile(p, fx::logFile({}, c.files[i]));
            files.push_back({p, p.filename().string()});
        }
        convert::ConvertJob job = fx::phJob(files[0].path, dir / "out.csv");
        job.basis = logger::TimeBasis::parse(c.basis);
        // Plan and check each open the series for themselves, as one pass uses a source up. The
        // source is a temporary that ends with the statement, so the result must not refer to it.
        const auto plan = convert::planPeriods(*logger::openSeries(files), job, PeriodKind::Day);
        // A local basis takes the check without a clock. Otherwise the check needs a clock object
        // that lives through the call, which the lambda, called on the spot, provides.
        const auto check =
            job.basis.local() ? logger::checkRecords(*logger::openSeries(files)) : [&] {
                logger::SeriesClock clock(job.basis, {});
                return logger::checkRecords(*logger::openSeries(files), clock, c.basis);
            }();
        // Agreement alone would also hold if both were wrong in the same way, so the plan's
        // interval is compared with the worked-out one as well.
        EXPECT_EQ(plan.interval, check.interval);
        EXPECT_EQ(plan.interval, c.interval);
    }
}

// The gauge runs over both passes, never back, and ends full.
TEST(PeriodTable, GaugeFollowsBothPasses) {
    // Keeps the states and percentages in the order they are reported, so that the test can judge
    // the whole course and not just its end.
    struct Seen final : logger::Progress {
        std::vector<std::string> states;
        std::vector<int> percents;
        void setState(logger::ProgressState s) override {
            states.push_back(s == logger::ProgressState::Running ? "running" : "finished");
        }
        void setPercent(int p) override { percents.push_back(p); }
    };
    // The two formats are written by different means, but the gauge has to behave alike; a build
    // without workbooks checks CSV alone.
    for (const auto format : {convert::OutputFormat::Csv, convert::OutputFormat::Xlsx}) {
        if (format == convert::OutputFormat::Xlsx && !convert::workbookSupported()) {
            continue;
        }
        fx::TempDir dir;
        const fs::path log = dir / "in.log";
        fx::writeFile(log, fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 1, 20'000)));
        convert::ConvertJob job = fx::phJob(log, dir / "out", format);
        // Must match the number of records written to the log above.
        job.recordCount = 20'000;
        Seen seen;
        logger::LogFileSource first({log, "in.log"});
        convert::convertPeriods(
            job, {}, first,
            [&log] {
                return std::make_unique<logger::LogFileSource>(logger::SourceFile{log, "in.log"});
            },
            seen);
        EXPECT_EQ(seen.states, (std::vector<std::string>{"running", "finished"}));
        // More than the two ends must be reported, so a gauge that jumps from 0 to 100 does not
        // pass.
        ASSERT_GT(seen.percents.size(), 4U);
        EXPECT_EQ(seen.percents.front(), 0);
        EXPECT_EQ(seen.percents.back(), 100);
        // Repeated percentages are allowed, a fall is not; a second pass that started again from 0
        // would be caught here.
        EXPECT_TRUE(std::is_sorted(seen.percents.begin(), seen.percents.end()));
        EXPECT_NE(std::find(seen.percents.begin(), seen.percents.end(), 40), seen.percents.end());
    }
}

// The date follows the calendar, without leading zeros, and the comma replaces the point in values
// and temperatures. The mean temperature has one decimal more than the minimum and maximum: -1,50
// beside -1,5.
TEST(PeriodTable, CalendarAndSeparatorAsTheTableWritesThem) {
    Table t{.records = {flowAt("2024-01-01 00:00", 1500, -15, 0),
                        flowAt("2024-01-01 12:00", 1500, -15, 0)},
            .calendar = logger::CalendarFormat::Iso,
            .dec = ","};
    fx::TempDir dir;
    EXPECT_EQ(write(t, dir),
              flowTop("day") + "2024-1-1;0:00;2;2;2;1,500;1,500;1,500;2;-1,50;-1,5;-1,5;0;0\r\n");
}

TEST(PeriodTable, ExtensionQuantitiesFollowInColumnOrder) {
    // The base has no counter and the extension has one, so the consumption columns appear for the
    // extension alone, at the end. The second heading cell pair now carries the extension's
    // number.
    fx::Header h{.extNr = "23456-78", .baseType = 0x33, .extType = 0x36};
    fx::Rec a = fx::recordOn("2024-01-01 00:00");
    a.baseValue = 700;
    a.extValue = 2000;
    a.extTemp = 5;
    a.extCount = logger::countToBcd(7);
    fx::Rec b = fx::recordOn("2024-01-01 12:00");
    b.baseValue = 701;
    b.extValue = 1000;
    b.extTemp = 6;
    b.extCount = logger::countToBcd(19);
    Table t{.header = h, .records = {a, b}};
    fx::TempDir dir;
    // The base mean of 700 and 701 hundredths is 7.005, which needs the third decimal. The
    // extension's values average 1.500, its temperatures 0.55, and its counter goes from 7 to 19,
    // a consumption of 12.
    EXPECT_EQ(write(t, dir),
              "BaseNr.;12345-67;ExtNr.;23456-78;Every;day;Times;logger;Complete from;75 %\r\n"
              "Date;Time;Records;Expected;base value n;base value mean;base value min;base value "
              "max;base temperature n;base temperature mean;base temperature min;base temperature "
              "max;extension value n;extension value mean;extension value min;extension value "
              "max;extension temperature n;extension temperature mean;extension temperature "
              "min;extension temperature max;extension counter consumption;extension counter set "
              "back\r\n"
              "1.1.2024;0:00;2;2;2;7.005;7.000;7.010;2;0.00;0.0;0.0;2;1.500;1.000;2.000;2;0.55;0.5;"
              "0.6;12;0\r\n");
}

// Looks for characteristic pieces instead of the whole page: its head, the heading rows, the start
// of a data row and the end. Every piece carries its exact markup, so a changed colour or line end
// shows.
TEST(PeriodTable, PageHoldsTheSameTable) {
    Table t{.records = {flowAt("2024-01-01 00:00", 1500, 10, 0),
                        flowAt("2024-01-01 12:00", 1500, 10, 3)},
            .format = convert::OutputFormat::Htm};
    fx::TempDir dir;
    const std::string page = write(t, dir);
    ASSERT_TRUE(page.starts_with(fx::kHtmlHead)) << page;
    EXPECT_NE(page.find("<h3>OrviQuil Logger Converter V3.5</h3>\r\n<table border=2><caption>\r\n"),
              std::string::npos);
    // The empty cell of the extension's number must stay in the row, or the cells after it would
    // move to the left.
    EXPECT_NE(
        page.find("<tr><td><b><font color=\"#336633\">BaseNr.</b></td><td><b><font "
                  "color=\"#336633\">12345-67</b></td><td><b><font color=\"#333366\"></b></td>"),
        std::string::npos)
        << page;
    EXPECT_NE(
        page.find("<td><b><font color=\"#336633\">base counter set back</b></td></font></tr>\r\n"),
        std::string::npos);
    // Date, time, records and expected share one colour, and the base device's columns, from its
    // count on, have another.
    EXPECT_NE(
        page.find(
            "<tr><td><font color=\"#663333\">1.1.2024</font></td><td><font "
            "color=\"#663333\">0:00</font></td><td><font color=\"#663333\">2</font></td><td><font "
            "color=\"#663333\">2</font></td><td><font color=\"#336633\">2</font></td><td><font "
            "color=\"#336633\">1.500</font></td>"),
        std::string::npos)
        << page;
    EXPECT_TRUE(page.ends_with(
        "<td><font color=\"#336633\">3</font></td><td><font "
        "color=\"#336633\">0</font></td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n"))
        << page;
}

// What openpyxl reads: every cell of the workbook, "ROW COLUMN KIND TEXT" (n a number, d a
// date or time, s text), numbers shown with ".".
std::vector<std::string> workbookCells(const fs::path& file, const fx::TempDir& dir) {
    // The reader script prints into a file in the test's directory, which is then read back. The
    // quotes keep a path with blanks together as one argument.
    const fs::path dump = dir / "dump.txt";
    const std::string cmd = "/usr/bin/python3 '" QUILLOGNT_READ_WORKBOOK "' '" + file.string() +
                            "' . > '" + dump.string() + "'";
    // An ASSERT would not compile here, as it returns without a value from a function that has to
    // return the cells.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::string> cells;
    std::istringstream in(fx::readFile(dump));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("cell ")) {
            cells.push_back(line.substr(5));
        }
    }
    return cells;
}

// The same cells from the CSV table: header rows as text, dates and times as d, the rest n.
std::vector<std::string> csvCells(const std::string& csv) {
    std::vector<std::string> cells;
    std::istringstream in(csv);
    int row = 0;
    for (std::string line; std::getline(in, line);) {
        ++row;
        // getline takes off the line feed but leaves the carriage return, which would otherwise
        // stick to the last cell.
        line.pop_back();  // CR
        std::istringstream fields(line + ";");
        int column = 0;
        for (std::string cell; std::getline(fields, cell, ';');) {
            // Counted before empty cells are passed over, so the cells after a gap keep their true
            // column, as in the workbook.
            ++column;
            if (cell.empty()) {
                continue;
            }
            // The two heading rows are text even where they show a number, such as the device's;
            // below them the first two columns are date and time.
            const char* kind = row <= 2 ? "s" : column <= 2 ? "d" : "n";
            cells.push_back(std::to_string(row) + ' ' + std::to_string(column) + ' ' + kind + ' ' +
                            cell);
        }
    }
    return cells;
}

TEST(PeriodTable, WorkbookHoldsTheSameTableAsNumbersAndDates) {
    if (!convert::workbookSupported()) {
        GTEST_SKIP() << "this build writes no workbooks";
    }
    // The tests of a Windows build run under Wine, where the Linux reader is not at hand.
    if (fx::kWindows || !fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with openpyxl";
    }
    // These records give full, cut and empty days as well as negative temperatures, so the
    // comparison covers empty cells and signs too.
    Table t{.records = sixHourly()};
    fx::TempDir dir;
    const std::string csv = write(t, dir);
    t.format = convert::OutputFormat::Xlsx;
    write(t, dir, "book");
    // The lists are compared in order, row by row and from left to right, by place, kind and text.
    // A number stored as text would therefore fail although it looks the same.
    EXPECT_EQ(workbookCells(dir / "book.xlsx", dir), csvCells(csv));
}

}  // namespace
