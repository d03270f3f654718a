/*
 * Runs the converter's command line on small logger files and compares its exit status, output
 * streams and written tables with exact text, to hold how --time-basis and --clock-off turn the
 * logger's clock times into UTC. Each test writes its logs into a TempDir of its own, so the tests
 * need no order among themselves. The autumn day, on which Berlin passes through one hour twice,
 * is the shared sample. Tests that need a zone's rules skip themselves in builds that have none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clirun.h"
#include "support/fixtures.h"

namespace {

// Standard output is a text stream on Windows, where every line ends in CR LF.
std::string lf(std::string text) {
    // After the erase, `at` points to the LF, so the search can go on from there; a CR without an
    // LF after it stays.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// 26 October 2025 in Berlin, every quarter of an hour: 100 records, 2:00 to 2:45 twice.
std::vector<fx::Rec> autumnDay() {
    // Twelve records run from 0:00 to 2:45 and 88 from 2:00 to 23:45, 25 hours of four records
    // each. Indexes 8 to 11 are the first pass through the repeated hour and 12 to 15 the second;
    // tests below cut the series at such indexes.
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 88);
    recs.insert(recs.end(), again.begin(), again.end());
    return recs;
}

}  // namespace

TEST(CliTimeBasis, CheckOnInstantsBeginsWithTheBasis) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    fx::writeFile(dir / "autumn.log", fx::logFile({}, autumnDay()));
    // The spring day has 23 hours: eight records up to 1:45, then 84 from 3:00 to 23:45, 92 in
    // all. The logger was set forward over the hour that Berlin skips.
    std::vector<fx::Rec> spring = fx::recordsEvery("2025-03-30 00:00", 15, 8);
    const auto after = fx::recordsEvery("2025-03-30 03:00", 15, 84);
    spring.insert(spring.end(), after.begin(), after.end());
    fx::writeFile(dir / "spring.log", fx::logFile({}, spring));

    // The clock check lies after the last record of both files. Its 90 seconds, spread over the
    // series, must not show up as gaps or as another interval.
    const CliRun r = run(dir, {"--check", "--time-basis", "Europe/Berlin", "--clock-off",
                               "2025-10-27 00:00=90", "autumn.log", "spring.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Gaps and steps back are counted on UTC instants, where both days run evenly, while first and
    // last are still printed in the logger's own times.
    EXPECT_EQ(lf(r.out),
              "basis: Europe/Berlin\nfile: autumn.log\nrecords: 100\nfirst: 26.10.2025 0:00\n"
              "last: 26.10.2025 23:45\ninterval: 15\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n"
              "basis: Europe/Berlin\nfile: spring.log\nrecords: 92\nfirst: 30.3.2025 0:00\n"
              "last: 30.3.2025 23:45\ninterval: 15\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n\n");
    // Read as they stand the same files show a step back and a gap of four records.
    const CliRun plain = run(dir, {"--check", "autumn.log", "spring.log"});
    EXPECT_NE(lf(plain.out).find("file: autumn.log\nrecords: 100\n"), std::string::npos);
    EXPECT_NE(lf(plain.out).find("back: 26.10.2025 2:45 -> 26.10.2025 2:00\n"), std::string::npos);
    // From 1:45 to 3:00 the times 2:00, 2:15, 2:30 and 2:45 are absent, hence four missing.
    EXPECT_NE(lf(plain.out).find("gap: 30.3.2025 1:45 -> 30.3.2025 3:00 (4 missing)\n"),
              std::string::npos);
    EXPECT_EQ(plain.out.find("basis:"), std::string::npos);
    // "local" given changes nothing: its check and its summary are today's, without a
    // basis line.
    const CliRun local = run(dir, {"--check", "--time-basis", "local", "autumn.log"});
    // Two runs are compared with each other rather than with fixed text, so this holds whatever
    // the plain output looks like.
    EXPECT_EQ(lf(local.out), lf(run(dir, {"--check", "autumn.log"}).out));
    const CliRun localSummary = run(dir, {"--summary", "--time-basis", "local", "autumn.log"});
    EXPECT_EQ(lf(localSummary.out), lf(run(dir, {"--summary", "autumn.log"}).out));
    EXPECT_EQ(lf(run(dir, {"--join", "--check", "--time-basis", "local", "autumn.log"}).out),
              lf(run(dir, {"--join", "--check", "autumn.log"}).out));
}

// The table's ninth column: 100 distinct UTC times in order, a quarter of an hour apart.
TEST(CliTimeBasis, TableThroughTheRepeatedHour) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    fx::writeFile(dir / "autumn.log", fx::logFile({}, autumnDay()));
    // "-o -" sends the table to standard output, and -q keeps the run quiet.
    const CliRun r = run(dir, {"-q", "-o", "-", "--time-basis", "Europe/Berlin", "autumn.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = lf(r.out);
    // The basis stands in the ninth column of the first line, above the heading UTC.
    EXPECT_TRUE(out.starts_with(";;BaseNr.;12345-67;;;;;Europe/Berlin\nDate;Time;pH;"));
    // Midnight is still summer time, two hours ahead of UTC, so the instant falls on the day
    // before at 22:00. The reading of 1 prints as 0.010.
    EXPECT_NE(out.find(";;;;;UTC\n26.10.2025;0:00;0.010;0.0;;;;;2025-10-25T22:00:00Z\n"),
              std::string::npos)
        << out;
    // The logger's time steps back from 2:45 to 2:00 while UTC goes on by a quarter of an hour:
    // the first pass is at UTC+2 (0:45), the second at UTC+1 (1:00).
    EXPECT_NE(out.find("26.10.2025;2:45;0.010;0.0;;;;;2025-10-26T00:45:00Z\n"
                       "26.10.2025;2:00;0.010;0.0;;;;;2025-10-26T01:00:00Z\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("26.10.2025;23:45;0.010;0.0;;;;;2025-10-26T22:45:00Z\n")) << out;
}

TEST(CliTimeBasis, SummaryAndJoinNameTheBasis) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    const auto recs = autumnDay();
    // The files share the records 50 to 59, 11:30 to 13:45, and a.log holds both passes through
    // the repeated hour.
    fx::writeFile(dir / "a.log", fx::logFile({}, {recs.begin(), recs.begin() + 60}));
    fx::writeFile(dir / "b.log", fx::logFile({}, {recs.begin() + 50, recs.end()}));
    // A fixed offset is also a basis and is named in the output as it was given.
    const CliRun summary = run(dir, {"--summary", "--time-basis", "UTC+01:00", "a.log"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_TRUE(lf(summary.out).starts_with("basis: UTC+01:00\nfile: a.log\n")) << summary.out;

    const CliRun check =
        run(dir, {"--join", "--check", "--time-basis", "Europe/Berlin", "a.log", "b.log"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(lf(check.out).starts_with("basis: Europe/Berlin\nfiles: a.log, b.log\n"))
        << check.out;
    // 60 and 50 records less the ten in common: the overlap is counted once, and the second pass
    // through 2:00 is not taken for a duplicate of the first.
    EXPECT_NE(lf(check.out).find("records: 100\n"), std::string::npos) << check.out;
    EXPECT_NE(lf(check.out).find("back: 0\n"), std::string::npos) << check.out;

    const CliRun joined = run(
        dir, {"--join", "-q", "-o", "j.csv", "--time-basis", "Europe/Berlin", "a.log", "b.log"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    // Read as raw bytes and not passed through lf(): a table written to a file ends its lines in
    // CR LF on every platform.
    const std::string table = fx::readFile(dir / "j.csv");
    EXPECT_NE(table.find(";;;;;Europe/Berlin\r\n"), std::string::npos);
    EXPECT_NE(table.find("26.10.2025;2:00;0.010;0.0;;;;;2025-10-26T01:00:00Z\r\n"),
              std::string::npos);
}

// A word that names no basis and a clock check that cannot be are usage mistakes that
// name them; nothing is written.
TEST(CliTimeBasis, MistakesAreUsageErrors) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, autumnDay()));
    struct Case {
        // The options under test, without the log file, which the loop adds.
        std::vector<std::string> args;
        // The message alone; the loop puts the program's name before it and the hint at --help
        // after it.
        const char* message;
    };
    // The cases cover names, offsets and clock checks. 2025-03-30 02:30 falls in the hour that
    // Berlin skips, and 604801 seconds is one more than the seven days of 86400 seconds allowed.
    const std::vector<Case> cases = {
        {{"--time-basis", "Europe/Berln"}, "--time-basis: unknown time zone \"Europe/Berln\""},
        {{"--time-basis", "UTC+1:00"},
         "--time-basis: malformed offset \"UTC+1:00\" (UTC+HH:MM or UTC-HH:MM)"},
        {{"--time-basis", "UTC", "--clock-off", "2025-10-26 02:00"},
         "--clock-off: malformed clock check \"2025-10-26 02:00\" (YYYY-MM-DD HH:MM=SECONDS)"},
        {{"--clock-off", "2025-10-26 02:00=5"},
         "--clock-off needs a --time-basis other than local"},
        {{"--time-basis", "Europe/Berlin", "--clock-off", "2025-03-30 02:30=5"},
         "--clock-off: the clock check \"2025-03-30 02:30=5\" names a time that Europe/Berlin "
         "skips"},
        {{"--time-basis", "UTC", "--clock-off", "2025-10-26 02:00=5", "--clock-off",
          "2025-10-26 02:00=7"},
         "--clock-off: two clock checks at one time: \"2025-10-26 02:00=5\" and "
         "\"2025-10-26 02:00=7\""},
        {{"--time-basis", "UTC", "--clock-off", "2025-10-26 02:00=604801"},
         "--clock-off: the clock check \"2025-10-26 02:00=604801\" is more than a week off (at "
         "most 604800 seconds either way)"},
        {{"--time-basis", "+01:00"},
         "--time-basis: malformed time basis \"+01:00\": write UTC+01:00"},
        {{"--time-basis", "UTC+15:00"},
         "--time-basis: offset \"UTC+15:00\" beyond any zone's (at most UTC-14:00 to UTC+14:00)"},
        {{"--time-basis", "localtime"},
         "--time-basis: \"localtime\" is a file of the zone folder, not a time zone (name the "
         "zone, such as Europe/Berlin)"},
        {{"--time-basis", "posix/Europe/Berlin"},
         "--time-basis: \"posix/Europe/Berlin\" is a file of the zone folder, not a time zone "
         "(name the zone, such as Europe/Berlin)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The log is a valid one, so that the option is the only thing to complain about.
        args.push_back("a.log");
        const CliRun r = run(dir, args);
        // Usage mistakes end with 2, unlike the status 1 that unreadable zone rules give in the
        // next test.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(lf(r.err), std::string("quillognt-convert: ") + c.message +
                                 "\nRun with --help for more information.\n");
    }
    // No output name was given, so the whole folder is listed: a table under any name would show
    // up.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log"}));
}

// Where the zones' rules ship beside the program (Windows), rules that cannot be read are
// an error naming the file and why, not an unknown zone, and nothing is written; a basis
// that needs no rules is read all the same.
TEST(CliTimeBasis, ZoneRulesThatCannotBeReadAreNamed) {
    const fs::path program = platform::os::pathFromUtf8(QUILLOGNT_CONVERT_BIN);
    const fs::path rules = program.parent_path() / "tzdata";
    // Without a tzdata folder beside the program there is nothing to damage, so the test is
    // skipped.
    if (!fs::is_directory(rules)) {
        GTEST_SKIP() << "this build reads the system's zone rules";
    }
    struct Case {
        const char* what;
        const char* named;                                   // below the copy's folder
        std::function<void(const fs::path& tzdata)> damage;  // done to the copy's rules
    };
    const std::vector<Case> cases = {
        {"no rules", "tzdata/version", [](const fs::path& t) { fs::remove_all(t); }},
        {"a file missing", "tzdata/europe", [](const fs::path& t) { fs::remove(t / "europe"); }},
        // A link without its name, which the library cannot read.
        {"a damaged file", "tzdata",
         [](const fs::path& t) {
             // A Link line needs a target and a name; this one has the target alone. The error
             // then names the folder and not the file.
             fx::writeFile(t / "europe", fx::readFile(t / "europe") + "Link Europe/Berlin\n");
         }},
        // A rule the library would stop the program on, inside its own code.
        {"a rule of another type", "tzdata/europe",
         [](const fs::path& t) {
             // The fifth field, after the years, is the rule's type, here "x" where the rule
             // further down has "-". The line is put before the file's own content.
             fx::writeFile(t / "europe", "Rule\tEU\t1981\tmax\tx\tMar\tlastSun\t1:00u\t1:00\tS\n" +
                                             fx::readFile(t / "europe"));
         }},
        {"a saving of three hours", "tzdata/europe",
         [](const fs::path& t) {
             // The 3:00 near the end is the saving. No zone is added that uses the rule XX, yet
             // the file must be refused.
             fx::writeFile(t / "europe",
                           fx::readFile(t / "europe") +
                               "Rule\tXX\t1981\tmax\t-\tMar\tlastSun\t1:00u\t3:00\tS\n");
         }},
    };
    for (const Case& c : cases) {
        fx::TempDir dir;
        const fs::path bin = dir / "bin";
        // The program looks for its rules beside itself, so a copy with its own tzdata can be
        // damaged without touching the build that other tests use.
        fs::create_directory(bin);
        fs::copy_file(program, bin / program.filename());
        // Without options, fs::copy takes the files directly in the folder and leaves out its
        // subfolders.
        fs::copy(rules, bin / "tzdata");
        c.damage(bin / "tzdata");
        fx::writeFile(dir / "a.log", fx::logFile({}, autumnDay()));
        const std::string copy = platform::pathText(bin / program.filename());

        // runProgram is given the copy's path, so that the damaged rules are the ones read.
        const CliRun r =
            runProgram(copy, dir, {"-q", "-o", "a.csv", "--time-basis", "Europe/Berlin", "a.log"});
        EXPECT_EQ(r.status, 1) << c.what;
        const std::string named = "quillognt-convert: Cannot read the zone rules \"" +
                                  platform::pathText(bin / c.named) + "\": ";
        EXPECT_TRUE(lf(r.err).starts_with(named)) << c.what << ": " << r.err;
        // More must follow the prefix than the line end, which is one character: "+ 1" allows for
        // that LF, so a message without a cause fails here.
        EXPECT_GT(lf(r.err).size(), named.size() + 1) << c.what << ": no cause";
        EXPECT_FALSE(fs::exists(dir / "a.csv")) << c.what;

        // UTC needs no rules, so the same damaged copy must still convert.
        const CliRun utc = runProgram(copy, dir, {"-q", "-o", "-", "--time-basis", "UTC", "a.log"});
        EXPECT_EQ(utc.status, 0) << c.what << ": " << utc.err;
    }
}

// Clock checks that contradict the series are converted all the same, with a warning that
// names where; the check lists each place.
TEST(CliTimeBasis, ClockChecksThatRunTheTimesBackAreWarnedOf) {
    fx::TempDir dir;
    // Four records, 0:00 to 0:45. The basis is UTC throughout, so no zone rules are needed and the
    // test does not skip.
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-11-01 00:00", 15, 4)));
    // At 0:15 the logger is 3600 seconds ahead, which puts that record at 23:15 UTC the day
    // before, earlier than the corrected first record. That is the step back at record 2.
    const std::vector<std::string> time = {"--time-basis", "UTC", "--clock-off",
                                           "2025-11-01 00:15=3600"};
    const std::string warning =
        "quillognt-convert: warning: the clock checks make the UTC times run back at record 2 "
        "(1.11.2025 0:15), between the series' first record and the check "
        "\"2025-11-01 00:15=3600\"\n";
    std::vector<std::string> args = {"-q", "-o", "a.csv"};
    // The same time options go into each of the three runs, between the mode and the file name.
    args.insert(args.end(), time.begin(), time.end());
    args.push_back("a.log");
    const CliRun converted = run(dir, args);
    // A warning leaves the status at 0 and the table is written, with the corrected instant in it.
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(lf(converted.err), warning);
    EXPECT_NE(fx::readFile(dir / "a.csv").find("0:15;0.010;0.0;;;;;2025-10-31T23:15:00Z\r\n"),
              std::string::npos);

    args = {"--check"};
    args.insert(args.end(), time.begin(), time.end());
    args.push_back("a.log");
    const CliRun checked = run(dir, args);
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(lf(checked.err), warning);
    // "back" counts steps in the logger's own times, which only go forward here; steps that arise
    // from the correction get lines of their own.
    EXPECT_TRUE(
        lf(checked.out)
            .ends_with("back: 0\ninvalid: 0\ncorrected back: 1.11.2025 0:00 -> 1.11.2025 0:15\n\n"))
        << checked.out;

    args = {"--join", "-o", "j.csv"};
    args.insert(args.end(), time.begin(), time.end());
    args.push_back("a.log");
    const CliRun joined = run(dir, args);
    EXPECT_EQ(joined.status, 0) << joined.err;
    // This run has no -q, so other messages may follow; just the beginning is compared.
    EXPECT_TRUE(lf(joined.err).starts_with(warning)) << joined.err;

    // A check years before the series.
    const CliRun far = run(dir, {"-q", "-o", "b.csv", "--time-basis", "UTC", "--clock-off",
                                 "2019-06-01 12:00=1", "a.log"});
    EXPECT_EQ(far.status, 0) << far.err;
    // The series is 45 minutes long and the check lies six years before it. That is worth a
    // warning and not an error.
    EXPECT_EQ(lf(far.err),
              "quillognt-convert: warning: the clock check \"2019-06-01 12:00=1\" lies more than "
              "the series' length before its first record (1.11.2025 0:00)\n");
}

// Friendlier spellings of a basis are taken as the one they mean, and the table names that
// one; the check names each record at a time the zone skips.
TEST(CliTimeBasis, BasesAsTheyAreSpelledAndTimesTheZoneSkips) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // The records are at 1:30, 2:00, 2:30 and 3:00; Berlin skips from 2:00 to 3:00, so the two in
    // the middle have no instant.
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-03-30 01:30", 30, 4)));
    struct Case {
        const char* given;
        const char* named;
    };
    // Letter case, short offsets and a Windows zone name all lead to one standard spelling, which
    // the table must show in place of what was typed.
    for (const Case& c : std::vector<Case>{{"utc", "UTC"},
                                           {"UTC+1", "UTC+01:00"},
                                           {"UTC+0100", "UTC+01:00"},
                                           {"europe/berlin", "Europe/Berlin"},
                                           {"W. Europe Standard Time", "Europe/Berlin"}}) {
        const CliRun r = run(dir, {"-q", "-o", "-", "--time-basis", c.given, "a.log"});
        // The records without an instant do not stop a conversion, not even under the Berlin
        // spellings.
        ASSERT_EQ(r.status, 0) << c.given << ": " << r.err;
        EXPECT_TRUE(lf(r.out).starts_with(";;BaseNr.;12345-67;;;;;" + std::string(c.named) + "\n"))
            << c.given << ": " << r.out;
    }
    const CliRun checked = run(dir, {"--check", "--time-basis", "Europe/Berlin", "a.log"});
    ASSERT_EQ(checked.status, 0) << checked.err;
    // Both records count as invalid and each is listed with its reason.
    EXPECT_TRUE(lf(checked.out)
                    .ends_with("invalid: 2\nno instant: 30.3.2025 2:00 (the zone skips it)\n"
                               "no instant: 30.3.2025 2:30 (the zone skips it)\n\n"))
        << checked.out;
}

// The join compares the logger's times: two downloads that both hold the repeated hour,
// the first ending in its first pass, the second holding its second pass with other
// readings, meet as conflicts, and the check says where they lie.
TEST(CliTimeBasis, JoinedConflictsInTheRepeatedHourSaySo) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    const auto recs = autumnDay();
    // The cut at 12 falls between the two passes: a.log ends with the first 2:45 and b.log begins
    // with the second 2:00.
    fx::writeFile(dir / "a.log", fx::logFile({}, {recs.begin(), recs.begin() + 12}));
    std::vector<fx::Rec> later(recs.begin() + 12, recs.end());
    for (fx::Rec& r : later) {
        // The records of a.log keep a reading of 1. Equal times with different readings make a
        // conflict, where equal readings would pass as the same record.
        r.baseValue = 2;
    }
    fx::writeFile(dir / "b.log", fx::logFile({}, later));
    const CliRun r =
        run(dir, {"--join", "--check", "--time-basis", "Europe/Berlin", "a.log", "b.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = lf(r.out);
    // Just the four quarter hours from 2:00 to 2:45 occur in both files.
    EXPECT_NE(out.find("conflicts: 4\n"), std::string::npos) << out;
    for (const char* time : {"2:00", "2:15", "2:30", "2:45"}) {
        EXPECT_NE(out.find("conflict: 26.10.2025 " + std::string(time) +
                           " in b.log against a.log (in the hour Europe/Berlin repeats)\n"),
                  std::string::npos)
            << out;
    }
    // Read as they stand, the lines are today's.
    const CliRun plain = run(dir, {"--join", "--check", "a.log", "b.log"});
    // The line end directly after a.log shows that the remark about the repeated hour is absent
    // without a basis.
    EXPECT_NE(lf(plain.out).find("conflict: 26.10.2025 2:00 in b.log against a.log\n"),
              std::string::npos)
        << plain.out;
}
