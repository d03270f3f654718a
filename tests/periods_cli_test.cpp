// --every on the command line: the converter's files and joins, the archive's export on
// both engines, and the mistakes that write nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clirun.h"
#include "convert/workbook.h"
#include "qcfixtures.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

// Called as day, hour and minute; day 1 comes out as 1.1.2024 in the tables below.
const auto at = &fx::recordAt;

// Both heading lines of an hourly table on the logger's clock at 0 %, for a device without
// extension: the two cells after the base number stay empty, and having no counter it gets no
// consumption columns.
const std::string kPhTop =
    "BaseNr.;12345-67;;;Every;hour;Times;logger;Complete from;0 %\r\n"
    "Date;Time;Records;Expected;base value n;base value mean;base value min;base value max;"
    "base temperature n;base temperature mean;base temperature min;base temperature max\r\n";

}  // namespace

// The directory holds nothing but a.log, so a changed listing after a run means that a refused
// command line still left a file behind.
TEST(CliPeriods, MistakesWriteNothing) {
    const fx::TempDir dir;
    // A readable log with two records, so that the refusal can come from the options alone.
    fx::writeFile(dir / "a.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5)}));
    struct Mistake {
        std::vector<std::string> args;
        std::string said;
    };
    // "Day" fails because the words are matched in lower case, 101 lies just past the range, and
    // 7.5 and the empty text are no whole numbers. The last two show that --complete needs --every
    // with or without an output named.
    const std::vector<Mistake> mistakes = {
        {{"--every", "week"}, "--every: week not in {hour,day,month}"},
        {{"--every", "Day"}, "--every"},
        {{"--every", "day", "--complete", "101"}, "--complete: must be a whole number 0 to 100"},
        {{"--every", "day", "--complete", "7.5"}, "--complete: must be a whole number 0 to 100"},
        {{"--every", "day", "--complete", "-1"}, "--complete"},
        {{"--every", "day", "--complete", ""}, "--complete: must be a whole number 0 to 100"},
        {{"--complete", "50"}, "--complete requires --every"},
        {{"--complete", "50", "-o", "-"}, "--complete requires --every"},
    };
    for (const Mistake& m : mistakes) {
        std::vector<std::string> args = m.args;
        args.push_back("a.log");
        // Taken from the case's own arguments, as the last of args is a.log in every run.
        SCOPED_TRACE(m.args.back());
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(m.said), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.log"});
    }
}

// A join's conflict is no record of the time sequence: 0:15 counts once, at a.log's 7.000.
TEST(CliPeriods, JoinLeavesConflictsOut) {
    const fx::TempDir dir;
    writeStation(dir);
    // With --complete 0 the means appear although the hours hold 4 and 1 of 12 expected records,
    // 33 % and 8 %; the default of 75 % would leave those cells empty.
    const CliRun j = run(dir, {"--join", "-q", "--every", "hour", "--complete", "0", "-o", "-",
                               "a.log", "c.log", "b.log"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out, kPhTop +
                         "1.1.2024;0:00;4;12;4;7.000;7.000;7.000;4;0.00;0.0;0.0\r\n"
                         "1.1.2024;1:00;1;12;1;7.000;7.000;7.000;1;0.00;0.0;0.0\r\n");
    // The conflict is missing from the counts but must still be reported on the error stream,
    // which -q does not silence.
    EXPECT_NE(j.err.find("1 conflicts"), std::string::npos) << j.err;

    // The join's table is that of one file of the same series, in every format.
    fx::writeFile(dir / "one.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10),
                                                    at(1, 0, 15), at(1, 1, 0)}));
    for (const std::string& format : formats()) {
        SCOPED_TRACE(format);
        // The join names its output, while the single file's run below takes its name from
        // one.log; the two tables therefore lie side by side for the comparison.
        const CliRun joined = run(dir, {"--join", "-q", "--every", "day", "-f", format, "-o",
                                        "joined." + format, "a.log", "c.log", "b.log"});
        ASSERT_EQ(joined.status, 0) << joined.err;
        const CliRun one = run(dir, {"-q", "--every", "day", "-f", format, "one.log"});
        ASSERT_EQ(one.status, 0) << one.err;
        // Five records of the 288 a day expects at five minutes stay under 75 %, so this compares
        // the headings, counts and empty cells of the two tables rather than their means.
        EXPECT_EQ(fx::readFile(dir / ("joined." + format)), fx::readFile(dir / ("one." + format)));
    }
}

// Covers the options for time basis, clock check, calendar and separator together, once on
// standard output and once in a file.
TEST(CliPeriods, TimeBasisAndStandardOutput) {
    const fx::TempDir dir;
    // In UTC these become 22:47 and 23:59 on 1 January and 0:47 on 2 January, hence two records
    // and one. The gaps of 72 and 48 minutes tie, the smaller counts, and 1440 / 48 gives the 30
    // expected.
    fx::writeFile(dir / "a.log", fx::logFile({}, {at(1, 23, 50), at(2, 1, 2), at(2, 1, 50)}));
    // UTC+01:00 and a clock three minutes fast: 1:02 on the logger is 23:59 UTC the day
    // before.
    const CliRun r =
        run(dir, {"-q", "--every", "day", "-c", "iso", "-d", ",", "--time-basis", "UTC+01:00",
                  "--clock-off", "2024-01-01 23:50=180", "-o", "-", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "BaseNr.;12345-67;;;Every;day;Times;UTC;Complete from;75 %\r\n"
              "Date;Time;Records;Expected;base value n;base value mean;base value min;base value "
              "max;base temperature n;base temperature mean;base temperature min;base temperature "
              "max\r\n"
              "2024-1-1;0:00;2;30;2;;;;2;;;\r\n"
              "2024-1-2;0:00;1;30;1;;;;1;;;\r\n");
    // Written beside the input under the format's extension, the same bytes.
    const CliRun file = run(dir, {"-q", "--every", "day", "-c", "iso", "-d", ",", "--time-basis",
                                  "UTC+01:00", "--clock-off", "2024-01-01 23:50=180", "a.log"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(fx::readFile(dir / "a.csv"), r.out);
}

// The archive's export of a series, or of a period of it, is the table of a file holding
// the same records, on both engines.
TEST(CliPeriods, ArchiveExportIsTheFilesTable) {
    for (const fx::Engine engine : fx::kEngines) {
        SCOPED_TRACE(fx::engineName(engine));
        const fx::TempDir dir;
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;  // no server to use
        }
        writeStation(dir);
        // Puts the archive's location before the subcommand, so that the calls below read like a
        // user's command line. It refers to this engine's location and directory and must not
        // outlive the loop's turn.
        const auto archive = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--db", *location});
            return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
        };
        ASSERT_EQ(archive({"import", "a.log", "b.log", "c.log"}).status, 0);
        // The five records the three imported files amount to, with 0:15 held once.
        fx::writeFile(dir / "one.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10),
                                                        at(1, 0, 15), at(1, 1, 0)}));
        // What the period from 0:10 up to 1:00 selects: its start belongs to it, its end does not,
        // so the record at 1:00 stays out.
        fx::writeFile(dir / "part.log", fx::logFile({}, {at(1, 0, 10), at(1, 0, 15)}));
        for (const std::string& format : formats()) {
            SCOPED_TRACE(format);
            // 30 % lies between the two hours: 4 of 12 records are 33 % and show their means, 1 of
            // 12 is 8 % and does not. Both kinds of row are thus compared.
            const CliRun exported = archive({"export", "12345-67", "--every", "hour", "--complete",
                                             "30", "-f", format, "-o", "archive." + format});
            ASSERT_EQ(exported.status, 0) << exported.err;
            ASSERT_EQ(
                run(dir, {"-q", "--every", "hour", "--complete", "30", "-f", format, "one.log"})
                    .status,
                0);
            EXPECT_EQ(fx::readFile(dir / ("archive." + format)),
                      fx::readFile(dir / ("one." + format)));
        }
        const CliRun period = archive({"export", "12345-67", "--every", "hour", "--from",
                                       "2024-01-01 00:10", "--to", "2024-01-01 01:00", "-o", "-"});
        ASSERT_EQ(period.status, 0) << period.err;
        ASSERT_EQ(run(dir, {"-q", "--every", "hour", "part.log"}).status, 0);
        EXPECT_EQ(period.out, fx::readFile(dir / "part.csv"));
        // Pins the row itself, since two tables wrong in the same way would still be equal. The
        // interval comes from the selected records, five minutes apart, which makes 12 expected in
        // the hour.
        EXPECT_NE(period.out.find("1.1.2024;0:00;2;12;2;"), std::string::npos) << period.out;

        // The archive's program holds to the same rule that --complete needs --every, and refuses
        // before x.csv is created.
        const CliRun mistake = archive({"export", "12345-67", "--complete", "5", "-o", "x.csv"});
        EXPECT_EQ(mistake.status, 2) << mistake.err;
        EXPECT_FALSE(fs::exists(dir / "x.csv"));
    }
}
