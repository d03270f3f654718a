/*
 * Turns local logger times into true UTC instants and compares them, mostly as ISO text, with
 * values worked out by hand. A basis text goes through TimeBasis::parse and clock checks through
 * parseClockCheck; both feed a SeriesClock, which gives an instant, or none, for a record. That
 * clock remembers where the series has got to, so records must go in series order and a new pass
 * needs a new clock. Later tests send the same clock through checkRecords, checkReport and
 * clockWarnings, where the exact report text matters. The last two tests hand edited zone data to
 * the functions that look it over before the date library reads it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "logger/zonerules.h"
#include "support/fixtures.h"

namespace {

using logger::ClockCheck;
using logger::SeriesClock;
using logger::TimeBasis;

// Goes through the fixture's byte string, so the tests feed SeriesClock the raw record form and
// not a ready-made time. The copy runs for the length of that string, which must therefore fit
// into the record's bytes.
logger::LogRecord rec(const fx::Rec& r) {
    const std::string bytes = fx::record(r);
    logger::LogRecord out{};
    std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
    return out;
}

// The true instants of records in series order, "" for a record without one.
std::vector<std::string> trueInstants(const std::string& basis, const std::vector<fx::Rec>& recs,
                                      const std::vector<std::string>& checks = {}) {
    std::vector<ClockCheck> parsed;
    for (const auto& c : checks) {
        parsed.push_back(logger::parseClockCheck(c));
    }
    // One clock serves the whole list, because the instant of a time in the repeated hour depends
    // on the records before it. A clock made per record would give 2:00 after 2:45 its first pass
    // again.
    SeriesClock clock(TimeBasis::parse(basis), parsed);
    std::vector<std::string> out;
    for (const auto& r : recs) {
        const auto t = clock.trueInstant(rec(r));
        // An empty string stands for a missing instant, so the expected lists can show a record in
        // the skipped hour in its place and the later entries keep their positions.
        out.push_back(t ? logger::utcText(*t) : std::string());
    }
    return out;
}

// Only for times that exist in the calendar; series with an invalid date or hour are put together
// from fx::recordWithTime instead.
std::vector<fx::Rec> on(const std::vector<std::string>& times) {
    std::vector<fx::Rec> out;
    for (const auto& t : times) {
        out.push_back(fx::recordOn(t));
    }
    return out;
}

}  // namespace

TEST(TimeBasis, WordsTakenAndRefused) {
    FX_SKIP_WITHOUT_ZONES();
    // These texts come back from text() unchanged. A link name such as US/Eastern is kept as given
    // and not resolved to the zone it points to, unlike the Windows names further down, which are
    // replaced.
    for (const char* ok :
         {"local", "UTC", "UTC+01:00", "UTC-03:30", "UTC+00:00", "UTC+14:00", "UTC-14:00",
          "Europe/Berlin", "Australia/Sydney", "America/Sao_Paulo", "US/Eastern"}) {
        EXPECT_EQ(TimeBasis::parse(ok).text(), ok);
    }
    // Friendlier spellings are taken as the one they mean, which the outputs then name.
    struct Spelled {
        const char* given;
        const char* taken;
    };
    // Three rules meet here: letter case does not matter, a short offset is padded to HH:MM
    // ("UTC-9" becomes "UTC-09:00", "utc-0530" becomes "UTC-05:30"), and a Windows zone name is
    // mapped to one IANA zone.
    for (const Spelled& s : std::vector<Spelled>{
             {"utc", "UTC"},
             {"Utc", "UTC"},
             {"UTC+1", "UTC+01:00"},
             {"UTC+01", "UTC+01:00"},
             {"UTC+0100", "UTC+01:00"},
             {"utc-0530", "UTC-05:30"},
             {"UTC-9", "UTC-09:00"},
             {"europe/berlin", "Europe/Berlin"},
             {"EUROPE/BERLIN", "Europe/Berlin"},
             {"america/new_york", "America/New_York"},
             {"W. Europe Standard Time", "Europe/Berlin"},
             {"w. europe standard time", "Europe/Berlin"},
             {"Eastern Standard Time", "America/New_York"},
             {"AUS Eastern Standard Time", "Australia/Sydney"},
             {"Romance Standard Time", "Europe/Paris"},
         }) {
        EXPECT_EQ(TimeBasis::parse(s.given).text(), s.taken) << s.given;
    }
    // A Windows name reads as its zone does.
    EXPECT_EQ(TimeBasis::parse("W. Europe Standard Time").instantsOf(13'371'120).at[0],
              TimeBasis::parse("Europe/Berlin").instantsOf(13'371'120).at[0]);
    // A basis made without a text equals the one parsed from "local", while UTC counts as a basis
    // of its own and not as local.
    EXPECT_TRUE(TimeBasis().local());
    EXPECT_TRUE(TimeBasis::parse("local").local());
    EXPECT_FALSE(TimeBasis::parse("UTC").local());
    struct Refused {
        const char* text;
        const char* message;
    };
    // Shape is judged before range: "UTC+24:00" and "UTC-01:60" are malformed because no clock
    // shows such an hour or minute, whereas "UTC+14:01" and "UTC-15" are well formed and fail on
    // the 14 hour limit. A one-digit hour is taken only without minutes, so "UTC+1" passes but
    // "UTC+1:00" does not. Files of the zone folder are refused by name, whatever the case, as
    // "Right/UTC" shows.
    for (const Refused& r : std::vector<Refused>{
             {"Europe/Berln", "unknown time zone \"Europe/Berln\""},
             {"", "unknown time zone \"\""},
             {"UTC+001", "malformed offset \"UTC+001\" (UTC+HH:MM or UTC-HH:MM)"},
             {"UTC+1:00", "malformed offset \"UTC+1:00\""},
             {"UTC+24:00", "malformed offset \"UTC+24:00\""},
             {"UTC-01:60", "malformed offset \"UTC-01:60\""},
             {"UTC+01:00 ", "malformed offset"},
             {"UTC+", "malformed offset"},
             {"UTC+14:01", "offset \"UTC+14:01\" beyond any zone's"},
             {"UTC-15", "offset \"UTC-15\" beyond any zone's"},
             {"+01:00", "malformed time basis \"+01:00\": write UTC+01:00"},
             {"-0530", "malformed time basis \"-0530\": write UTC-0530"},
             {"localtime", "\"localtime\" is a file of the zone folder, not a time zone"},
             {"posixrules", "\"posixrules\" is a file of the zone folder, not a time zone"},
             {"posix/Europe/Berlin", "is a file of the zone folder, not a time zone"},
             {"right/Europe/Berlin", "is a file of the zone folder, not a time zone"},
             {"Right/UTC", "is a file of the zone folder, not a time zone"},
             {"W. Europe Time", "unknown time zone \"W. Europe Time\""},
         }) {
        try {
            TimeBasis::parse(r.text);
            // Reached only when parse returns. The failure is not fatal, so the remaining texts
            // are still tried and one run shows all that were wrongly taken.
            ADD_FAILURE() << "taken: " << r.text;
        } catch (const logger::TimeBasisError& e) {
            // Looks for the message as a part of the error's text, which lets the rows above give
            // just its telling piece.
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

TEST(TimeBasis, ClockChecksTakenAndRefused) {
    struct Case {
        const char* text;
        std::int64_t milliseconds;
    };
    // Seconds become whole milliseconds with the sign kept: -7.5 gives -7500 and +0.125 gives 125.
    // 29 February is taken in 2024, a leap year; the same day in 2023 is among the refused texts
    // below.
    for (const Case& c : std::vector<Case>{{"2025-01-01 00:00=0", 0},
                                           {"2025-01-01 00:00=12", 12'000},
                                           {"2025-01-01 00:00=-7.5", -7'500},
                                           {"2025-01-01 00:00=+0.125", 125},
                                           {"2024-02-29 23:59=3600", 3'600'000}}) {
        EXPECT_EQ(logger::parseClockCheck(c.text).milliseconds, c.milliseconds) << c.text;
    }
    // The logger time counts minutes from 2000-01-01 00:00: one day of 1440 minutes plus one
    // minute is 1441.
    EXPECT_EQ(logger::parseClockCheck("2000-01-02 00:01=0").loggerTime, 1441);
    // A decimal point needs digits on both sides, and at most three after it, since milliseconds
    // are the finest unit. The eight digits of 12345678 already break the form, so the message is
    // this one and not the one about more than a week.
    for (const char* bad :
         {"2025-01-01 00:00", "2025-01-01 00:00=", "2025-01-01 00:00=1.", "2025-01-01 00:00=.5",
          "2025-01-01 00:00=1.2345", "2025-01-01 00:00=1e3", "2025-01-01T00:00=1",
          "2025-1-01 00:00=1", "2023-02-29 00:00=1", "2025-01-01 24:00=1", "1999-12-31 23:59=1",
          "2025-01-01 00:00=12345678", "2025-01-01 00:00=--1"}) {
        try {
            logger::parseClockCheck(bad);
            ADD_FAILURE() << "taken: " << bad;
        } catch (const logger::TimeBasisError& e) {
            // Compares the whole message, so the text must be quoted back exactly as it was given,
            // along with the form it should have had.
            EXPECT_EQ(std::string(e.what()), "malformed clock check \"" + std::string(bad) +
                                                 "\" (YYYY-MM-DD HH:MM=SECONDS)");
        }
    }
}

// Each kind of basis, both changes of a northern and a southern zone, the repeated hour
// entered at its start and left by a real step back, the skipped hour, records without a
// valid time.
TEST(TimeBasis, InstantsOfSeries) {
    FX_SKIP_WITHOUT_ZONES();
    struct Case {
        const char* what;
        const char* basis;
        std::vector<fx::Rec> records;
        std::vector<std::string> expected;
    };
    // In the repeated hour the rule is to take the earlier instant unless it is not after the
    // previous one, then the later. In the "real step back" row the second 2:00 cannot be 00:00Z
    // again and becomes 01:00Z, and 2:30 follows at 01:30Z. For 2:15 both 00:15Z and 01:15Z are
    // past, so it falls back to the first, 00:15Z. In the last row 31 February and hour 24 leave
    // the previous instant at 00:30Z, which is why 2:15 becomes 01:15Z.
    const std::vector<Case> cases = {
        {"UTC takes the times as they are",
         "UTC",
         on({"2025-10-26 02:30", "2099-12-31 23:59"}),
         {"2025-10-26T02:30:00Z", "2099-12-31T23:59:00Z"}},
        {"a fixed offset east",
         "UTC+05:30",
         on({"2025-01-01 05:00", "2000-01-01 00:00"}),
         {"2024-12-31T23:30:00Z", "1999-12-31T18:30:00Z"}},
        {"a fixed offset west, all year",
         "UTC-03:00",
         on({"2025-07-01 22:00", "2025-03-30 02:30"}),
         {"2025-07-02T01:00:00Z", "2025-03-30T05:30:00Z"}},
        {"a zone in winter and in summer",
         "Europe/Berlin",
         on({"2025-01-15 12:00", "2025-07-15 12:00"}),
         {"2025-01-15T11:00:00Z", "2025-07-15T10:00:00Z"}},
        {"Berlin in spring: the skipped hour has no instant",
         "Europe/Berlin",
         on({"2025-03-30 01:45", "2025-03-30 02:00", "2025-03-30 02:59", "2025-03-30 03:00"}),
         {"2025-03-30T00:45:00Z", "", "", "2025-03-30T01:00:00Z"}},
        {"Berlin in autumn: through the repeated hour, summer time then winter time",
         "Europe/Berlin",
         on({"2025-10-26 01:45", "2025-10-26 02:00", "2025-10-26 02:45", "2025-10-26 02:00",
             "2025-10-26 02:45", "2025-10-26 03:00"}),
         {"2025-10-25T23:45:00Z", "2025-10-26T00:00:00Z", "2025-10-26T00:45:00Z",
          "2025-10-26T01:00:00Z", "2025-10-26T01:45:00Z", "2025-10-26T02:00:00Z"}},
        {"a series that starts inside the repeated hour takes its first pass",
         "Europe/Berlin",
         on({"2025-10-26 02:30", "2025-10-26 02:45", "2025-10-26 02:00", "2025-10-26 03:00"}),
         {"2025-10-26T00:30:00Z", "2025-10-26T00:45:00Z", "2025-10-26T01:00:00Z",
          "2025-10-26T02:00:00Z"}},
        {"a real step back inside the repeated hour, once both instants are past",
         "Europe/Berlin",
         on({"2025-10-26 02:00", "2025-10-26 02:00", "2025-10-26 02:30", "2025-10-26 02:15"}),
         {"2025-10-26T00:00:00Z", "2025-10-26T01:00:00Z", "2025-10-26T01:30:00Z",
          "2025-10-26T00:15:00Z"}},
        {"Sydney in spring (October): the skipped hour",
         "Australia/Sydney",
         on({"2025-10-05 01:45", "2025-10-05 02:30", "2025-10-05 03:00"}),
         {"2025-10-04T15:45:00Z", "", "2025-10-04T16:00:00Z"}},
        {"Sydney in autumn (April): the repeated hour",
         "Australia/Sydney",
         on({"2025-04-06 02:30", "2025-04-06 02:45", "2025-04-06 02:00", "2025-04-06 03:00"}),
         {"2025-04-05T15:30:00Z", "2025-04-05T15:45:00Z", "2025-04-05T16:00:00Z",
          "2025-04-05T17:00:00Z"}},
        {"records without a valid time have no instant and do not count as previous",
         "Europe/Berlin",
         {fx::recordOn("2025-10-26 02:30"), fx::recordWithTime(0x31, 0x02, 0x25, 0, 0),
          fx::recordWithTime(0x26, 0x10, 0x25, 0x24, 0), fx::recordOn("2025-10-26 02:15")},
         {"2025-10-26T00:30:00Z", "", "", "2025-10-26T01:15:00Z"}},
    };
    for (const Case& c : cases) {
        // trueInstants builds a new clock per call, so no row inherits the previous instant of the
        // row before it.
        EXPECT_EQ(trueInstants(c.basis, c.records), c.expected) << c.what;
    }
}

// Clock checks before, between and after the records, the clock ahead and behind.
TEST(TimeBasis, ClockCorrection) {
    struct Case {
        const char* what;
        std::vector<std::string> checks;
        std::vector<std::string> expected;
    };
    // Records at 0:00, 6:00, 12:00, 18:00 and 24:00 of 1 January 2025, read in UTC.
    const std::vector<fx::Rec> records = fx::recordsEvery("2025-01-01 00:00", 360, 5);
    // A positive offset means the clock runs ahead and is subtracted. With 40 s at 24:00 and 0 at
    // the first record, 6:00 is a quarter of the way, so 10 s come off: 5:59:50. Between two
    // checks the offset runs in a straight line, and after the last it stays put. The row with
    // checks at 12:00 and 6:00 lists the later one first, so the order given must not matter: 6:00
    // is corrected by 10 s and 12:00 by -20 s.
    const std::vector<Case> cases = {
        {"no check: the instants as they are",
         {},
         {"2025-01-01T00:00:00Z", "2025-01-01T06:00:00Z", "2025-01-01T12:00:00Z",
          "2025-01-01T18:00:00Z", "2025-01-02T00:00:00Z"}},
        {"one check after the records: from 0 at the first record, linearly",
         {"2025-01-02 00:00=40"},
         {"2025-01-01T00:00:00Z", "2025-01-01T05:59:50Z", "2025-01-01T11:59:40Z",
          "2025-01-01T17:59:30Z", "2025-01-01T23:59:20Z"}},
        {"a check after the records, clock behind",
         {"2025-01-03 00:00=-80"},
         {"2025-01-01T00:00:00Z", "2025-01-01T06:00:10Z", "2025-01-01T12:00:20Z",
          "2025-01-01T18:00:30Z", "2025-01-02T00:00:40Z"}},
        {"a check before the records holds up to them and on",
         {"2024-12-31 00:00=30"},
         {"2024-12-31T23:59:30Z", "2025-01-01T05:59:30Z", "2025-01-01T11:59:30Z",
          "2025-01-01T17:59:30Z", "2025-01-01T23:59:30Z"}},
        {"checks between the records, held beyond the last",
         {"2025-01-01 12:00=-20", "2025-01-01 06:00=10"},
         {"2025-01-01T00:00:00Z", "2025-01-01T05:59:50Z", "2025-01-01T12:00:20Z",
          "2025-01-01T18:00:20Z", "2025-01-02T00:00:20Z"}},
        {"halves are rounded up, ahead and behind",
         {"2025-01-01 12:00=1", "2025-01-02 00:00=-2"},
         // 0.5 s ahead at 6:00: 5:59:59.5 -> 6:00:00; 0.5 s behind at 18:00: 18:00:00.5 ->
         // 18:00:01.
         {"2025-01-01T00:00:00Z", "2025-01-01T06:00:00Z", "2025-01-01T11:59:59Z",
          "2025-01-01T18:00:01Z", "2025-01-02T00:00:02Z"}},
        {"fractions of a second",
         {"2025-01-01 06:00=0.4", "2025-01-01 12:00=-0.6"},
         {"2025-01-01T00:00:00Z", "2025-01-01T06:00:00Z", "2025-01-01T12:00:01Z",
          "2025-01-01T18:00:01Z", "2025-01-02T00:00:01Z"}},
    };
    for (const Case& c : cases) {
        // Read in UTC, the uncorrected instant is the logger's time itself, so a difference from
        // the record's time comes from the clock checks alone.
        EXPECT_EQ(trueInstants("UTC", records, c.checks), c.expected) << c.what;
    }
}

TEST(TimeBasis, ClockChecksInAZone) {
    FX_SKIP_WITHOUT_ZONES();
    // A check in the repeated hour is read at its first pass, so the second pass of 2:30
    // lies after it; the offset runs on the instants, summer time or not.
    EXPECT_EQ(trueInstants("Europe/Berlin",
                           on({"2025-10-26 01:30", "2025-10-26 02:30", "2025-10-26 02:30",
                               "2025-10-26 03:30"}),
                           {"2025-10-26 02:30=60"}),
              (std::vector<std::string>{"2025-10-25T23:30:00Z", "2025-10-26T00:29:00Z",
                                        "2025-10-26T01:29:00Z", "2025-10-26T02:29:00Z"}));
    // The check's text is well formed, and only together with the zone does it turn out to name no
    // instant. That is why the error is expected from building the SeriesClock and not from
    // parseClockCheck.
    try {
        SeriesClock clock(TimeBasis::parse("Europe/Berlin"),
                          std::vector<ClockCheck>{logger::parseClockCheck("2025-03-30 02:30=5")});
        ADD_FAILURE() << "a check in the skipped hour was taken";
    } catch (const logger::TimeBasisError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the clock check \"2025-03-30 02:30=5\" names a time that Europe/Berlin skips");
    }
}

// The check on instants: summer time's start and end are no gaps and no steps back, and
// its lines keep the logger's own times.
TEST(TimeBasis, CheckThroughBothChangesOfSummerTime) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // Does a full run as a user would see it: file, new clock without checks, report. The last
    // argument asks for the list of invalid records, which is why the report at the end of this
    // test has an "invalid record 2" line and no "no instant" line.
    const auto check = [&dir](const std::vector<fx::Rec>& recs, const char* basis) {
        fx::writeFile(dir / "t.log", fx::logFile({}, recs));
        SeriesClock clock(TimeBasis::parse(basis), {});
        return logger::checkReport("t.log",
                                   logger::checkRecords(*fx::source(dir / "t.log"), clock, basis),
                                   logger::CalendarFormat::Iso, true);
    };
    // 26 October 2025 in Berlin has 25 hours: 100 records, 2:00 to 2:45 twice.
    std::vector<fx::Rec> autumn = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    // The first part holds 12 records from 0:00 to 2:45. These 88 go back to 2:00 and run 22
    // hours, four an hour, to 23:45, which makes 100 records, or 25 hours.
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 88);
    autumn.insert(autumn.end(), again.begin(), again.end());
    // No gap and no step back may be counted: 2:45 in summer time is 00:45Z and the 2:00 after it,
    // in winter time, is 01:00Z, 15 minutes on.
    EXPECT_EQ(check(autumn, "Europe/Berlin"),
              "basis: Europe/Berlin\nfile: t.log\nrecords: 100\nfirst: 2025-10-26 0:00\n"
              "last: 2025-10-26 23:45\ninterval: 15\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n");
    // A second pass needs its own clock, since the one inside the lambda has already run to the
    // end of the series.
    SeriesClock clock(TimeBasis::parse("Europe/Berlin"), {});
    std::vector<logger::UtcSeconds> instants;
    for (const auto& r : autumn) {
        // Taking the value without asking is allowed here because no record of this series lies in
        // a skipped hour or has an invalid date.
        instants.push_back(*clock.trueInstant(rec(r)));
    }
    ASSERT_EQ(instants.size(), 100u);
    for (std::size_t i = 1; i < instants.size(); ++i) {
        // 900 seconds are the 15 minutes of the series. This looks at the instants directly, where
        // the report above only shows counts.
        EXPECT_EQ(instants[i] - instants[i - 1], 900) << i;
    }
    // Read as they stand, the same records step back once.
    fx::writeFile(dir / "t.log", fx::logFile({}, autumn));
    // Without a clock the logger's own times are compared, and the change from 2:45 to 2:00 is the
    // one place where they fall.
    EXPECT_EQ(logger::checkRecords(*fx::source(dir / "t.log")).backs.size(), 1u);

    // 30 March 2025 has 23 hours: 92 records, from 1:45 straight to 3:00.
    std::vector<fx::Rec> spring = fx::recordsEvery("2025-03-30 00:00", 15, 8);
    // Eight records from 0:00 to 1:45 come first; these 84 cover the 21 hours from 3:00, four an
    // hour, which gives 92 in all.
    const auto after = fx::recordsEvery("2025-03-30 03:00", 15, 84);
    spring.insert(spring.end(), after.begin(), after.end());
    // 1:45 in winter time is 00:45Z and 3:00 in summer time is 01:00Z, so the jump of the wall
    // clock is an ordinary interval of 15 minutes and nothing counts as missing.
    EXPECT_EQ(check(spring, "Europe/Berlin"),
              "basis: Europe/Berlin\nfile: t.log\nrecords: 92\nfirst: 2025-3-30 0:00\n"
              "last: 2025-3-30 23:45\ninterval: 15\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n");
    // A gap and a step back are told in the logger's times; a record in the skipped hour
    // is one without a valid time.
    EXPECT_EQ(check(on({"2025-03-30 01:30", "2025-03-30 02:30", "2025-03-30 03:00",
                        "2025-03-30 04:00", "2025-03-30 03:45"}),
                    "Europe/Berlin"),
              "basis: Europe/Berlin\nfile: t.log\nrecords: 5\nfirst: 2025-3-30 1:30\n"
              "last: 2025-3-30 3:45\ninterval: 30\ngaps: 1\nmissing: 1\nback: 1\ninvalid: 1\n"
              "gap: 2025-3-30 3:00 -> 2025-3-30 4:00 (1 missing)\n"
              "back: 2025-3-30 4:00 -> 2025-3-30 3:45\n"
              "invalid record 2: 2025-3-30 2:30\n\n");
}

// The count of seconds starts at 2000-01-01T00:00:00Z and may be negative: -1 must go to the last
// second of 1999, not be cut off towards zero. The largest value is 36525 days of 86400 seconds,
// less one, which is the last second of 2099.
TEST(TimeBasis, UtcText) {
    EXPECT_EQ(logger::utcText(0), "2000-01-01T00:00:00Z");
    EXPECT_EQ(logger::utcText(-1), "1999-12-31T23:59:59Z");
    EXPECT_EQ(logger::utcText(3'155'759'999), "2099-12-31T23:59:59Z");
}

TEST(TimeBasis, ClockChecksAtMostAWeekOffAndNoTwoAtOneTime) {
    // The limit belongs to the allowed range: 7 days of 86400 seconds are 604800, taken with
    // either sign.
    EXPECT_EQ(logger::parseClockCheck("2025-01-01 00:00=604800").milliseconds, 604'800'000);
    EXPECT_EQ(logger::parseClockCheck("2025-01-01 00:00=-604800.000").milliseconds, -604'800'000);
    // One millisecond past the limit is already too much. 5000000, with seven digits, still has
    // the right form and so gets the message about the week, not the one about a malformed check.
    for (const char* far :
         {"2025-01-01 00:00=604800.001", "2025-01-01 00:00=-604801", "2025-01-01 00:00=5000000"}) {
        try {
            logger::parseClockCheck(far);
            ADD_FAILURE() << "taken: " << far;
        } catch (const logger::TimeBasisError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the clock check \"" + std::string(far) +
                          "\" is more than a week off (at most 604800 seconds either way)");
        }
    }
    // One minute apart is enough, even with equal offsets; what counts is the time alone.
    const std::vector<ClockCheck> apart = {logger::parseClockCheck("2025-01-01 00:00=1"),
                                           logger::parseClockCheck("2025-01-01 00:01=1")};
    EXPECT_NO_THROW(logger::refuseChecksAtOneTime(apart));
    // The two checks at one time are not neighbours in the list, so comparing each with the next
    // would miss them. Their offsets differ, and the message names them in the order given.
    const std::vector<ClockCheck> together = {logger::parseClockCheck("2025-01-01 00:00=1"),
                                              logger::parseClockCheck("2025-01-02 00:00=3"),
                                              logger::parseClockCheck("2025-01-01 00:00=2")};
    try {
        logger::refuseChecksAtOneTime(together);
        ADD_FAILURE() << "two checks at one time were taken";
    } catch (const logger::TimeBasisError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "two clock checks at one time: \"2025-01-01 00:00=1\" "
                  "and \"2025-01-01 00:00=2\"");
    }
}

// Offsets of weeks (as a series read before the limit may hold) over checks a century
// apart: the product of the two is beyond 64 bits, the result is still exact.
TEST(TimeBasis, ClockCorrectionIsExactOverACentury) {
    // parseClockCheck refuses more than a week, so the time is parsed with an offset of 0 and the
    // real one is put in afterwards. 5'000'000'000 ms are close to 58 days.
    const auto check = [](const char* when, std::int64_t milliseconds) {
        ClockCheck c = logger::parseClockCheck(std::string(when) + "=0");
        c.milliseconds = milliseconds;
        return c;
    };
    const auto instants = [](const std::vector<ClockCheck>& checks,
                             const std::vector<std::string>& times) {
        SeriesClock clock(TimeBasis::parse("UTC"), checks);
        std::vector<std::string> out;
        for (const auto& r : on(times)) {
            out.push_back(logger::utcText(*clock.trueInstant(rec(r))));
        }
        return out;
    };
    // The last time lies after the last check, so that check's offset is held. In the first series
    // it is 4000000.5 s behind, or 46 days 7:06:40.5; added to 2099-12-31 23:59 this gives
    // 7:05:40.5 on 16 February 2100, rounded up to 7:05:41.
    const std::vector<std::string> times = {"2000-01-01 00:00", "2050-01-01 00:00",
                                            "2099-12-31 23:59"};
    // Worked out with exact fractions: t - (a + (b - a) * (t - ta) / (tb - ta)), halves up.
    EXPECT_EQ(instants({check("2000-01-01 00:00", 5'000'000'000),
                        check("2099-12-31 00:00", -4'000'000'500)},
                       times),
              (std::vector<std::string>{"1999-11-04T03:06:40Z", "2049-12-26T05:10:47Z",
                                        "2100-02-16T07:05:41Z"}));
    // A week each way, the most a check may say, a century apart.
    EXPECT_EQ(
        instants({logger::parseClockCheck("2000-01-01 00:00=604800"),
                  logger::parseClockCheck("2099-12-31 00:00=-604800")},
                 {"2000-01-01 00:00", "2050-01-01 00:00", "2077-07-07 07:07", "2099-12-31 23:59"}),
        (std::vector<std::string>{"1999-12-25T00:00:00Z", "2050-01-01T00:00:33Z",
                                  "2077-07-11T03:34:25Z", "2100-01-07T23:59:00Z"}));
    // One offset at two checks is that offset throughout, as at one check.
    const std::vector<std::string> once =
        instants({check("2000-01-01 00:00", 5'000'000'000)}, times);
    // With equal offsets the difference between the checks is 0, so the time between them must
    // drop out and leave no rounding behind.
    EXPECT_EQ(instants({check("2000-01-01 00:00", 5'000'000'000),
                        check("2099-12-31 00:00", 5'000'000'000)},
                       times),
              once);
    // Pins the shared result to a known value, as two equally wrong lists would also match.
    // 5000000 s are 57 days 20:53:20, counted back from the start of 2000.
    EXPECT_EQ(once.front(), "1999-11-04T03:06:40Z");
}

// Where clock checks make the true instants stand still or run back, and checks far from
// the series: the check's lines and the warnings.
TEST(TimeBasis, ClockChecksThatContradictTheSeries) {
    fx::TempDir dir;
    // Records every 15 minutes, 1 November 2025 0:00 to 0:45.
    fx::writeFile(dir / "t.log", fx::logFile({}, fx::recordsEvery("2025-11-01 00:00", 15, 4)));
    struct Case {
        const char* what;
        std::vector<std::string> checks;
        std::string lines;  // the check's lines after its "invalid:" line
        // Expected in full and in order; warnings about distant checks follow the order in which
        // the checks were given. The series is 45 minutes long, so checks from 23:15 the day
        // before up to 1:30 draw no warning, and one minute further out, 23:14 or 1:31, does.
        std::vector<std::string> warnings;
    };
    // With 3600 s at 0:15 the second record moves to 23:15 of the day before, behind the first;
    // later ones keep the same offset and go forward again, so one line is enough. With 0 s at
    // 0:15 and 1800 s at 0:45 the offset grows as fast as time: 0:30 and 0:45 both become 0:15.
    // Standing still counts as running back, so both are listed, while the warning names the first
    // place and the number of them.
    const std::vector<Case> cases = {
        {"a drift of seconds: nothing to say", {"2025-11-01 00:45=3"}, "", {}},
        {"an hour ahead a quarter of an hour in: the UTC times run back",
         {"2025-11-01 00:15=3600"},
         "corrected back: 1.11.2025 0:00 -> 1.11.2025 0:15\n",
         {"the clock checks make the UTC times run back at record 2 (1.11.2025 0:15), between "
          "the series' first record and the check \"2025-11-01 00:15=3600\""}},
        {"two checks that make the clock stand still, each place listed",
         {"2025-11-01 00:15=0", "2025-11-01 00:45=1800"},
         "corrected back: 1.11.2025 0:15 -> 1.11.2025 0:30\n"
         "corrected back: 1.11.2025 0:30 -> 1.11.2025 0:45\n",
         {"the clock checks make the UTC times run back at record 3 (1.11.2025 0:30), between "
          "the check \"2025-11-01 00:15=0\" and the check \"2025-11-01 00:45=1800\" (2 times "
          "in all; the check lists them)"}},
        {"checks within the series' length of its ends: nothing to say",
         {"2025-10-31 23:15=2", "2025-11-01 01:30=4"},
         "",
         {}},
        {"checks beyond it",
         {"2025-10-31 23:14=2", "2025-11-01 01:31=4", "2019-06-01 12:00=1"},
         "",
         {"the clock check \"2025-10-31 23:14=2\" lies more than the series' length before its "
          "first record (1.11.2025 0:00)",
          "the clock check \"2025-11-01 01:31=4\" lies more than the series' length after its "
          "last record (1.11.2025 0:45)",
          "the clock check \"2019-06-01 12:00=1\" lies more than the series' length before its "
          "first record (1.11.2025 0:00)"}},
    };
    for (const Case& c : cases) {
        std::vector<ClockCheck> checks;
        for (const auto& k : c.checks) {
            checks.push_back(logger::parseClockCheck(k));
        }
        SeriesClock clock(TimeBasis::parse("UTC"), checks);
        const logger::TimeCheck check =
            logger::checkRecords(*fx::source(dir / "t.log"), clock, "UTC");
        // The empty braces choose the default calendar format, which writes the day first, as in
        // 1.11.2025, unlike the Iso format used in the summer time test.
        const std::string report = logger::checkReport("t.log", check, {}, false);
        const std::string head = "invalid: 0\n";
        const std::size_t at = report.find(head);
        // Must stop the test here: npos plus the length of the head would wrap round to a small
        // position, and the comparison below would then cut the report at a meaningless place.
        ASSERT_NE(at, std::string::npos) << report;
        // Only what follows the "invalid:" line is compared; the added line break is the empty
        // line that closes a report.
        EXPECT_EQ(report.substr(at + head.size()), c.lines + "\n") << c.what;
        EXPECT_EQ(logger::clockWarnings(check, clock, checks, {}), c.warnings) << c.what;
    }
}

// Records at times the zone skips are named by the check, so that "invalid:" can be
// followed up; with the list of every invalid record they are in it instead.
TEST(TimeBasis, CheckNamesTheTimesTheZoneSkips) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // Three of the five records have no instant, for two reasons: 2:00 and 2:30 fall into the hour
    // Berlin skips, while 31 February is no date in any zone.
    fx::writeFile(
        dir / "t.log",
        fx::logFile({}, {fx::recordOn("2025-03-30 01:45"), fx::recordOn("2025-03-30 02:00"),
                         fx::recordWithTime(0x31, 0x02, 0x25, 0, 0),
                         fx::recordOn("2025-03-30 02:30"), fx::recordOn("2025-03-30 03:00")}));
    SeriesClock clock(TimeBasis::parse("Europe/Berlin"), {});
    const logger::TimeCheck c =
        logger::checkRecords(*fx::source(dir / "t.log"), clock, "Europe/Berlin");
    const std::string report = logger::checkReport("t.log", c, {}, false);
    // All three are counted, but only the two skipped times get a line. The empty line at the end
    // of the expected text shows that 31 February is not listed among them.
    EXPECT_NE(report.find("invalid: 3\nno instant: 30.3.2025 2:00 (the zone skips it)\n"
                          "no instant: 30.3.2025 2:30 (the zone skips it)\n\n"),
              std::string::npos)
        << report;
}

// A zone's file is looked over before the date library reads it, which trusts every count
// in it and stops the program on a damaged one. Copies of a real zone's file, edited.
TEST(TimeBasis, DamagedZoneFilesAreFoundBeforeTheLibraryReadsThem) {
    const std::filesystem::path berlin = "/usr/share/zoneinfo/Europe/Berlin";
    if (!std::filesystem::is_regular_file(berlin)) {
        GTEST_SKIP() << "no system zoneinfo";
    }
    const std::string good = fx::readFile(berlin);
    // The unedited file has to pass first, otherwise the edited copies could be refused for a
    // reason that has nothing to do with their edit.
    ASSERT_EQ(logger::zoneFileMistake(good), "");
    // Reads a 32-bit count with its highest byte first, as zone files store it. The casts to
    // unsigned char keep bytes from 0x80 up from being widened as negative numbers and spoiling
    // the higher bits.
    const auto count = [&good](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(good[at]) << 24 |
                                          static_cast<unsigned char>(good[at + 1]) << 16 |
                                          static_cast<unsigned char>(good[at + 2]) << 8 |
                                          static_cast<unsigned char>(good[at + 3]));
    };
    // Byte 32 of the header holds the number of changes in the version 1 block. At least two are
    // needed, since the row about time order moves the first one past the second.
    const std::size_t times = count(32);
    ASSERT_GT(times, 1u);
    // Overwrites bytes in a copy and keeps the length, so a row differs from the good file only in
    // the field it names.
    const auto edited = [&good](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* mistake;
    };
    // The header takes 44 bytes and a change time 4 in this block. With 100 changes, for example,
    // their type numbers start at byte 444 and the type entries, after one byte per change, at
    // 544.
    const std::size_t indices = 44 + 4 * times;  // the version 1 block's type of each change
    const std::size_t types = indices + times;
    // The text with a count of 0x000f0000 is given its length of 4, as it would otherwise end at
    // its first zero byte. Four 0xff bytes read as a signed number are -1. Time 0x7fffffff is the
    // largest a 32-bit field holds, so the second change comes before it. A type entry has 6
    // bytes, the last being its place in the abbreviation text, hence types + 5. The search from
    // byte 4 passes over the first "TZif" and finds the second header.
    const std::vector<Case> cases = {
        {"a text file", "# zone Europe/Berlin\n", "it does not begin with \"TZif\""},
        {"empty", "", "it does not begin with \"TZif\""},
        {"an unknown version", edited(4, "9"), "unknown version byte 57"},
        {"cut short", good.substr(0, good.size() / 2), "it ends inside its data"},
        {"a count beyond the file", edited(32, std::string("\x00\x0f\x00\x00", 4)),
         "it ends inside its data"},
        {"a negative count", edited(36, "\xff\xff\xff\xff"), "a count of -1"},
        {"no types", edited(36, std::string(4, '\0')), "no local time types"},
        {"a change to a type it lacks", edited(indices, "\x7f"),
         "a change to a local time type it does not have"},
        {"changes out of order", edited(44, "\x7f\xff\xff\xff"),
         "its changes are not in time order"},
        {"an abbreviation beyond its text", edited(types + 5, "\xff"),
         "an abbreviation beyond its text"},
        {"the second header of another version",
         edited(good.find("TZif", 4) + 4, good[4] == '2' ? "3" : "2"),
         "its second header names another version"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logger::zoneFileMistake(c.bytes), c.mistake) << c.what;
    }
}

// Where the library reads the IANA text files (Windows), the rules it would stop the
// program on are found first, by their line.
TEST(TimeBasis, DamagedZoneTextIsFoundBeforeTheLibraryReadsIt) {
    const std::string rules =
        "# comment\n"
        "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
        "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-  # trail\n"
        "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
        "Link\tEurope/Berlin\tArctic/Longyearbyen\n";
    EXPECT_EQ(logger::zoneTextMistake(rules), "");
    EXPECT_EQ(logger::zoneTextMistake(""), "");
    struct Case {
        std::string text;
        const char* mistake;
    };
    const std::vector<Case> cases = {
        {rules + "Rule\tX\t1981\tmax\tx\tMar\tlastSun\t1:00u\t1:00\tS\n",
         "line 6: a rule's type \"x\", not \"-\""},
        {rules + "Rule\tX\t1981\tmax\t-\tMar\tlastSun\t1:00u\t3:00\tS\n",
         "line 6: a rule's saving \"3:00\", not -1:00 to 2:00"},
        {rules + "Rule\tX\t1981\tmax\t-\tMar\tlastSun\t1:00u\t-1:30\tS\n",
         "line 6: a rule's saving \"-1:30\", not -1:00 to 2:00"},
        {rules + "Rule\tX\t1981\tmax\t-\tMar\tlastSun\t1:00u\tS\n",
         "line 6: a rule of 9 words, not 10"},
        {"Rule X 1981 max - Mar lastSun 1:00u one S\n",
         "line 1: a rule's saving \"one\", not -1:00 to 2:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logger::zoneTextMistake(c.text), c.mistake);
    }
}
