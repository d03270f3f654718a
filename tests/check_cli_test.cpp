/*
 * Runs the command line with --check on log files in a temporary folder and compares the printed
 * report with counts worked out beforehand. The logs come either from records built here minute by
 * minute or from the separate genlog program, which has to succeed before its file is checked.
 * Reports pass through the line-end helper before they are compared, so the same expected text
 * serves on each platform.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clirun.h"
#include "support/fixtures.h"

namespace {

// Packs two decimal digits into one byte, tens in the high half: 42 becomes 0x42. Holds only for 0
// to 99.
std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

// Minute by minute from 1.1.2024 0:00, with a gap after 3:10 to 3:42, one after 9:00 to
// 9:07, and a step back from 12:00 to 11:58; the last record at 0:05 on the next day.
std::string stationLog() {
    // Minutes count from midnight of the first day. The four runs hold 191, 319, 174 and 728
    // records, 1412 in all, and the tests expect that number.
    std::vector<int> minutes;
    for (int m = 0; m <= 190; ++m) {
        minutes.push_back(m);
    }
    for (int m = 222; m <= 540; ++m) {
        minutes.push_back(m);
    }
    for (int m = 547; m <= 720; ++m) {
        minutes.push_back(m);
    }
    // Starts at 718 although the run before ended at 720, so 11:58 to 12:00 occur twice and the
    // time steps back once.
    for (int m = 718; m <= 1445; ++m) {
        minutes.push_back(m);
    }
    std::vector<fx::Rec> recs;
    for (const int m : minutes) {
        fx::Rec r;
        // 1440 minutes make a day: 1445 gives day 2, hour 0, minute 5.
        r.day = bcd(1 + m / 1440);
        r.month = 0x01;
        r.year = 0x24;
        r.hour = bcd(m % 1440 / 60);
        r.minute = bcd(m % 60);
        r.baseValue = 700;
        recs.push_back(r);
    }
    return fx::logFile({}, recs);
}

// Standard output is a text stream on Windows, where every line ends in CR LF.
std::string lf(std::string text) {
    if (fx::kWindows) {
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at)) {
            // Only the CR goes; the search resumes at the LF now standing in its place.
            text.erase(at, 1);
        }
    }
    return text;
}

}  // namespace

TEST(CliCheck, OneBlockPerFileInTheCalendarAsked) {
    fx::TempDir dir;
    fx::writeFile(dir / "station1.log", stationLog());
    const CliRun r = run(dir, {"--check", "station1.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole output is compared, down to the blank line that ends the block. The missing count
    // is the sum over both gaps, 31 + 6 = 37; the step back adds nothing to it.
    EXPECT_EQ(lf(r.out),
              "file: station1.log\n"
              "records: 1412\n"
              "first: 1.1.2024 0:00\n"
              "last: 2.1.2024 0:05\n"
              "interval: 1\n"
              "gaps: 2\n"
              "missing: 37\n"
              "back: 1\n"
              "invalid: 0\n"
              "gap: 1.1.2024 3:10 -> 1.1.2024 3:42 (31 missing)\n"
              "gap: 1.1.2024 9:00 -> 1.1.2024 9:07 (6 missing)\n"
              "back: 1.1.2024 12:00 -> 1.1.2024 11:58\n"
              "\n");
    const CliRun iso = run(dir, {"--check", "-c", "iso", "station1.log"});
    EXPECT_NE(lf(iso.out).find("back: 2024-1-1 12:00 -> 2024-1-1 11:58\n"), std::string::npos)
        << iso.out;
    // Nothing is converted.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"station1.log"}));
}

TEST(CliCheck, AnUnreadableFileFailsTheRunNotTheOthers) {
    fx::TempDir dir;
    // A header with no records is still readable: its counts are 0 and its first, last and
    // interval stay empty.
    fx::writeFile(dir / "b.log", fx::logFile({}, {}));
    const CliRun r = run(dir, {"--check", "missing.log", "b.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.log"), std::string::npos) << r.err;
    EXPECT_EQ(lf(r.out),
              "file: b.log\nrecords: 0\nfirst: \nlast: \ninterval: \n"
              "gaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n");
}

TEST(CliCheck, GenlogMakesTheGapsAndStepsBackAskedFor) {
    fx::TempDir dir;
    // 100 records, every 25th followed by a 30-minute jump and every 40th by a step back
    // of 5 minutes: jumps after records 25, 50 and 75, steps back after 40 and 80.
    ASSERT_EQ(runProgram(QUILLOGNT_GENLOG_BIN, dir,
                         {"g.log", "100", "--gap-every", "25", "--gap-minutes", "30",
                          "--back-every", "40", "--back-minutes", "5"})
                  .status,
              0);
    const CliRun r = run(dir, {"--check", "g.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = lf(r.out);
    EXPECT_NE(out.find("records: 100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("interval: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first: 1.1.2024 0:00\n"), std::string::npos) << out;
    // A 30-minute jump at an interval of 1 leaves 29 minutes out, so three jumps miss 87. The
    // leading line break ties the match to the start of a line.
    EXPECT_NE(out.find("\ngaps: 3\nmissing: 87\nback: 2\ninvalid: 0\n"), std::string::npos) << out;
}

// Test files across a change of summer time: genlog starts where it is told.
TEST(CliCheck, GenlogStartsWhereItIsTold) {
    fx::TempDir dir;
    ASSERT_EQ(runProgram(QUILLOGNT_GENLOG_BIN, dir,
                         {"g.log", "8", "--interval", "30", "--start", "2025-03-30 00:30"})
                  .status,
              0);
    const CliRun r = run(dir, {"--check", "g.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Eight records 30 minutes apart span 210 minutes, from 0:30 to 4:00 by plain clock
    // arithmetic, with no hour skipped for summer time.
    EXPECT_NE(lf(r.out).find("first: 30.3.2025 0:30\nlast: 30.3.2025 4:00\ninterval: 30\n"),
              std::string::npos)
        << r.out;
    // The last minute a logger can write.
    ASSERT_EQ(
        runProgram(QUILLOGNT_GENLOG_BIN, dir, {"h.log", "1", "--start", "2099-12-31 23:59"}).status,
        0);
    EXPECT_NE(lf(run(dir, {"--check", "h.log"}).out).find("first: 31.12.2099 23:59\n"),
              std::string::npos);
    // In turn: no time of day, a day that 2025 lacks, a year before 2000, hour 24, and a month of
    // one digit.
    for (const char* bad : {"2025-03-30", "2025-02-29 00:00", "1999-12-31 23:59",
                            "2025-03-30 24:00", "2025-3-30 00:30"}) {
        const CliRun refused = runProgram(QUILLOGNT_GENLOG_BIN, dir, {"x.log", "--start", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("--start"), std::string::npos) << refused.err;
    }
    // A refused start must be noticed before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.log"));
}
