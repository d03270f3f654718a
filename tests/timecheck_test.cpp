/*
 * Exercises the reading of record times and the check that turns a series of them into counts of
 * gaps, steps back and invalid dates. Report cases write records to a temporary log file, run them
 * through checkRecords and checkReport, and compare the text. Other cases call checkTimes,
 * recordInstant or the date parsers directly, without a file. Instants are minutes counted from
 * 2000-01-01 00:00, so expected values can be worked out by hand. Record bytes are binary-coded
 * decimal in the order day, month, year, hour, minute, which lets a case hold dates that no
 * calendar has.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "logger/recordtime.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

namespace {

using logger::CalendarFormat;

using fx::bcd;
// Takes day, hour and minute as plain numbers; the expected texts show the month as January 2024,
// so at(1, 3, 8) reads 1.1.2024 3:08.
const auto at = &fx::recordAt;

// Takes the five time bytes as stored, for dates that cannot be given as plain numbers: 0x31,
// 0x02, 0x24 reads 31.2.2024.
const auto raw = &fx::recordWithTime;

// Writes to the same t.log on each call, so a directory holds one case at a time. The report gets
// the bare name "t.log", which keeps the temporary path out of the expected text.
std::string report(const fx::TempDir& dir, const std::vector<fx::Rec>& recs,
                   CalendarFormat calendar = CalendarFormat::Standard) {
    fx::writeFile(dir / "t.log", fx::logFile({}, recs));
    return logger::checkReport("t.log", logger::checkRecords(*fx::source(dir / "t.log")), calendar,
                               true);
}

}  // namespace

TEST(TimeCheck, ReportsOfSmallFiles) {
    struct Case {
        const char* what;
        std::vector<fx::Rec> records;
        std::string expected;
    };
    // First and last follow file order, not the smallest and largest time: after the step back to
    // 11:58 the last is still 12:00. In the gap case, 3:12 to 3:19 is 7 minutes at an interval of
    // 2, so ceil(3.5) - 1 = 3 are missing. Byte 0x1A is shown as 1 * 10 + 10 = 20 but counts as
    // invalid, because A is no decimal digit. Invalid records keep their place in the numbering,
    // which starts at 1.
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
    // Stops the test here on a wrong count, since the lines below index up to gaps[2].
    ASSERT_EQ(c.gaps.size(), 3u);
    EXPECT_EQ(c.gaps[0].missing, 1);  // 3 minutes at 2: ceil(1.5) - 1
    EXPECT_EQ(c.gaps[2].missing, 4);  // 10 minutes at 2
    // The sum over the gaps: 1 for 4 to 7, 1 for 7 to 10 and 4 for 10 to 20.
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
    // The valid records give the steps 1 and 1440, once each, so the tie goes to the smaller.
    EXPECT_NE(r.find("interval: 1\n"), std::string::npos) << r;
    // The gap runs across the invalid third record: 1440 minutes at an interval of 1 leave 1439
    // missing.
    EXPECT_NE(r.find("gap: 2024-2-29 0:00 -> 2024-3-1 0:00 (1439 missing)\n"), std::string::npos)
        << r;
    EXPECT_NE(r.find("invalid record 3: 2023-2-29 0:00\n"), std::string::npos) << r;

    const auto last = logger::recordInstant(logger::LogRecord{{0x31, 0x12, 0x99, 0x23, 0x59, 1}});
    ASSERT_TRUE(last);
    EXPECT_EQ(logger::instantText(*last, CalendarFormat::Standard), "31.12.2099 23:59");
    // One broken field each: a year with a non-decimal digit, then minute 60, then day 0.
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x01, 0x01, 0x9A, 0, 0}}));
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x01, 0x01, 0x24, 0x12, 0x60}}));
    EXPECT_FALSE(logger::recordInstant(logger::LogRecord{{0x00, 0x01, 0x24, 0, 0}}));
}

// Every day and month byte, in years and at times valid and not, against the calendar of
// the standard library.
TEST(TimeCheck, ValidInstantsAreTheCalendarsOwn) {
    // Decodes one byte, or gives -1 if either half is above 9: 0x24 gives 24, 0x1A gives -1.
    const auto digits = [](int b) {
        return (b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15);
    };
    int mismatches = 0;
    for (const int year : {0x00, 0x23, 0x24, 0x99, 0x9A, 0xA0}) {
        // Just the first pair is a real time; the others break the hour, the minute and the hour's
        // digits in turn.
        for (const auto& [hour, minute] : {std::pair{0x23, 0x59}, std::pair{0x24, 0x00},
                                           std::pair{0x00, 0x60}, std::pair{0x1A, 0x00}}) {
            for (int day = 0; day < 256; ++day) {
                for (int month = 0; month < 256; ++month) {
                    const logger::LogRecord r{
                        {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                         static_cast<std::uint8_t>(year), static_cast<std::uint8_t>(hour),
                         static_cast<std::uint8_t>(minute)}};
                    const int d = digits(day), m = digits(month), y = digits(year);
                    // The sign tests must come before the calendar is asked: a year of -1 would
                    // become 1999, which the calendar accepts.
                    const bool want =
                        d >= 0 && m >= 0 && y >= 0 && digits(hour) >= 0 && digits(hour) < 24 &&
                        digits(minute) >= 0 && digits(minute) < 60 &&
                        std::chrono::year_month_day{std::chrono::year{2000 + y},
                                                    std::chrono::month{static_cast<unsigned>(m)},
                                                    std::chrono::day{static_cast<unsigned>(d)}}
                            .ok();
                    // Both functions must agree with the calendar. The count goes up on each
                    // mismatch, but only the first ten are printed, so a broad failure does not
                    // flood the output.
                    if ((logger::hasValidInstant(r) != want ||
                         logger::recordInstant(r).has_value() != want) &&
                        ++mismatches <= 10) {
                        // Bytes are printed as decimal numbers: 0x31 appears as 49.
                        ADD_FAILURE()
                            << day << "." << month << "." << year << " " << hour << ":" << minute;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The one parse of a logger time: each caller names its last year, and nothing but digits
// stands in a field.
TEST(RecordTime, DatesAndTimesParseWithTheCallersLastYear) {
    struct Case {
        const char* text;
        int lastYear;
        // Empty when the text must be refused; 0 is a real result, the first minute of 2000.
        std::optional<logger::Minutes> want;
    };
    // The last year is inclusive. 2000 to 2099 have 36525 days, so 2100 starts at 36525 * 1440 =
    // 52'596'000; 2100 is no leap year and adds 365 * 1440 minutes. The texts with "+1" and "1 "
    // as the day have the full length, so a length check alone would not refuse them.
    const std::vector<Case> cases = {
        {"2000-01-01 00:00", 2099, 0},
        {"2000-01-02 01:05", 2099, 1440 + 65},
        {"2024-02-29 23:59", 2099,
         logger::minutesAt(std::chrono::sys_days{std::chrono::year{2024} / 2 / 29}) + 1439},
        {"2099-12-31 23:59", 2099, 52'595'999},
        {"2100-01-01 00:00", 2099, std::nullopt},
        {"2100-01-01 00:00", 2100, 52'596'000},
        {"2100-12-31 23:59", 2100, 53'121'599},
        {"2101-01-01 00:00", 2100, std::nullopt},
        {"1999-12-31 23:59", 2099, std::nullopt},
        {"2023-02-29 00:00", 2099, std::nullopt},
        {"2024-13-01 00:00", 2099, std::nullopt},
        {"2024-00-10 00:00", 2099, std::nullopt},
        {"2024-01-10 24:00", 2099, std::nullopt},
        {"2024-01-10 12:60", 2099, std::nullopt},
        {"2024-01-+1 12:00", 2099, std::nullopt},
        {"2024-01-1  12:00", 2099, std::nullopt},
        {"2024/01/10 12:00", 2099, std::nullopt},
        {"2024-01-10T12:00", 2099, std::nullopt},
        {"2024-01-10 12:00 ", 2099, std::nullopt},
        {"2024-01-10", 2099, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logger::parseDateTime(c.text, c.lastYear), c.want) << c.text;
    }
    // A date alone stands for its midnight, 1439 minutes before the 53'121'599 above.
    EXPECT_EQ(logger::parseDate("2100-12-31", 2100), 53'120'160);
    EXPECT_EQ(logger::parseDate("2100-12-31", 2099), std::nullopt);
    EXPECT_EQ(logger::parseDate("2024-1-10", 2099), std::nullopt);
    EXPECT_EQ(logger::parseDate("2024-01-10 00:00", 2099), std::nullopt);
}

// Minutes and the calendar, both ways, on either side of the epoch: an instant before it
// (a series at 2000-01-01 00:00 in a zone east of UTC) belongs to the last day of 1999.
TEST(RecordTime, MinutesAndTheCalendarMeetAtTheEpoch) {
    // Division must round down, not toward zero: -1 is minute 1439 of 31 December 1999, and -1441
    // is minute 1439 of the 30th.
    for (const logger::Minutes t : {0, 1, 1439, 1440, 52'595'999, -1, -1440, -1441}) {
        const logger::CalendarMinute c = logger::calendarOf(t);
        EXPECT_TRUE(c.date.ok()) << t;
        EXPECT_GE(c.minuteOfDay, 0) << t;
        EXPECT_LT(c.minuteOfDay, 1440) << t;
        EXPECT_EQ(logger::minutesAt(std::chrono::sys_days{c.date}, c.minuteOfDay), t);
    }
    EXPECT_EQ(logger::isoInstantText(-1), "1999-12-31 23:59");
    EXPECT_EQ(logger::isoInstantText(-60), "1999-12-31 23:00");
    EXPECT_EQ(logger::isoInstantText(52'595'999), "2099-12-31 23:59");
}

TEST(TimeCheck, UnreadableFileThrows) {
    fx::TempDir dir;
    EXPECT_THROW(logger::checkRecords(*fx::source(dir / "missing.log")), platform::IoError);
    // This file exists, unlike the one above, but its 57 bytes must fail with the same exception
    // type.
    fx::writeFile(dir / "short.log", std::string(57, 'x'));
    EXPECT_THROW(logger::checkRecords(*fx::source(dir / "short.log")), platform::IoError);
}
