// The archive's quality flags: the settings a series keeps, checked before they are kept,
// judging its check and its export; a log book's flag entries over them; the period table
// leaving out what they fail. Both engines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clirun.h"
#include "convert/workbook.h"
#include "logger/encode.h"
#include "qcfixtures.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

CliRun archiveAt(const fx::TempDir& dir, const std::string& location,
                 std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", location});
    return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
}

const std::string kCheckTop =
    "files: a.log\nread: 8\nduplicates: 0\nconflicts: 0\nrecords: 8\nfirst: 1.1.2024 0:00\nlast: "
    "1.1.2024 1:10\n"
    "interval: 10\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n";

}  // namespace

// Settings are checked by the quality floor before the archive keeps them; those kept judge
// the check and `export --flags` as the converter's --qc judges the same file, and --qc FILE
// judges by another file instead. Without settings nothing changes.
TEST(ArchiveQuality, StoredSettingsJudgeTheCheckAndTheExport) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    fx::writeFile(dir / "s.toml", kSettings);
    fx::writeFile(dir / "other.toml", "[base.value]\nrange.suspect = [6, 8]\n");
    fx::writeFile(dir / "bad.toml", "[base.value]\nspike = { suspect = 0.3, fial = 1 }\n");
    fx::writeFile(dir / "ext.toml",
                  std::string(kSettings) + "[extension.value]\nrange.fail = [0, 1]\n");
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        const CliRun plain = archive({"check", "12345-67"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, run(dir, {"--join", "--check", "a.log"}).out);

        // Refused: a usage error naming the file and the key, and nothing kept.
        const CliRun refused = archive({"qc", "12345-67", "bad.toml"});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find("bad.toml"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("base.value.spike"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(unixLines(archive({"qc", "12345-67"}).out), "station: 12345-67\nqc: none\n");
        // A table for a quantity the series lacks is a warning; the rest is kept.
        const CliRun ext = archive({"qc", "12345-67", "ext.toml"});
        ASSERT_EQ(ext.status, 0) << ext.err;
        EXPECT_NE(ext.err.find("warning: "), std::string::npos) << ext.err;
        EXPECT_NE(ext.err.find("extension.value"), std::string::npos) << ext.err;
        ASSERT_EQ(archive({"qc", "12345-67", "s.toml"}).status, 0);

        const CliRun check = archive({"check", "12345-67"});
        ASSERT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(unixLines(check.out),
                  kCheckTop +
                      "qc: s.toml\n"
                      "qc base value: 3 good, 2 suspect, 3 fail, 0 not evaluated\n"
                      "flagged: 1.1.2024 0:10 -> 1.1.2024 0:30 base value 4 range (3)\n"
                      "flagged: 1.1.2024 0:40 -> 1.1.2024 0:50 base value 3 spike (2)\n"
                      "\n");
        EXPECT_EQ(check.out, run(dir, {"--join", "--check", "--qc", "s.toml", "a.log"}).out);
        const CliRun other = archive({"check", "12345-67", "--qc", "./other.toml"});
        ASSERT_EQ(other.status, 0) << other.err;
        EXPECT_NE(unixLines(other.out).find(
                      "qc: ./other.toml\n"
                      "qc base value: 4 good, 4 suspect, 0 fail, 0 not evaluated\n"),
                  std::string::npos)
            << other.out;

        for (const std::string& format : formats()) {
            SCOPED_TRACE(format);
            ASSERT_EQ(archive({"export", "12345-67", "-f", format, "-o", "plain." + format}).status,
                      0);
            ASSERT_EQ(
                run(dir, {"--join", "-q", "-f", format, "-o", "join." + format, "a.log"}).status,
                0);
            EXPECT_EQ(fx::readFile(dir / ("plain." + format)),
                      fx::readFile(dir / ("join." + format)));
            const CliRun flagged =
                archive({"export", "12345-67", "--flags", "-f", format, "-o", "flags." + format});
            ASSERT_EQ(flagged.status, 0) << flagged.err;
            ASSERT_EQ(run(dir, {"--join", "-q", "--qc", "s.toml", "-f", format, "-o",
                                "qc." + format, "a.log"})
                          .status,
                      0);
            EXPECT_EQ(fx::readFile(dir / ("flags." + format)),
                      fx::readFile(dir / ("qc." + format)));
            ASSERT_EQ(archive({"export", "12345-67", "--qc", "other.toml", "-f", format, "-o",
                               "other." + format})
                          .status,
                      0);
            ASSERT_EQ(run(dir, {"--join", "-q", "--qc", "other.toml", "-f", format, "-o",
                                "qcother." + format, "a.log"})
                          .status,
                      0);
            EXPECT_EQ(fx::readFile(dir / ("other." + format)),
                      fx::readFile(dir / ("qcother." + format)));
        }
        const CliRun table = archive({"export", "12345-67", "--flags", "-o", "-"});
        EXPECT_NE(table.out.find("1.1.2024;0:10;15.000;0.0;;;;;4 range;2;;;;\r\n"),
                  std::string::npos)
            << table.out;

        // A refused --qc file writes nothing.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"export", "12345-67", "--qc", "bad.toml", "-o", "x.csv"},
              std::vector<std::string>{"check", "12345-67", "--qc", "bad.toml"}}) {
            const CliRun bad = archive(args);
            EXPECT_EQ(bad.status, 2) << bad.err;
            EXPECT_EQ(bad.out, "");
            EXPECT_NE(bad.err.find("bad.toml"), std::string::npos) << bad.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
        }
        ASSERT_EQ(archive({"qc", "12345-67", "--clear"}).status, 0);
        EXPECT_EQ(archive({"check", "12345-67"}).out, plain.out);
    }
}

// A log book's flag entries over the flags, with settings and without: a manual 1 over an
// automatic 4 at the exact bounds of its period, a later entry over an earlier one, one
// quantity (base temperature, which has no test) beside the others; a note without a flag
// and a withdrawn entry change nothing.
TEST(ArchiveLogBook, FlagEntriesReplaceTheFlagsOfTheirPeriod) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    fx::writeFile(dir / "s.toml", kSettings);
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        const auto note = [&](const char* from, const char* to, const char* quantity,
                              const char* flag) {
            std::vector<std::string> args = {"note",       "12345-67",
                                             "--from",     std::string("2024-01-01 ") + from,
                                             "--to",       std::string("2024-01-01 ") + to,
                                             "--quantity", quantity,
                                             "--text",     "x"};
            if (*flag != '\0') {
                args.insert(args.end(), {"--flag", flag});
            }
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return unixLines(r.out).substr(5, unixLines(r.out).find(' ', 5) - 5);
        };
        note("00:10", "00:20", "base.value", "1");
        note("00:00", "01:00", "all", "");
        const std::string withdrawn = note("00:50", "01:10", "all", "4");
        note("00:40", "01:00", "base.value", "3");
        note("00:50", "01:00", "base.value", "4");
        note("01:00", "01:10", "base.temperature", "3");
        ASSERT_EQ(archive({"withdraw", withdrawn, "--text", "wrong station"}).status, 0);

        // Without settings the other values stay 2; the quantities named are counted.
        const CliRun bare = archive({"check", "12345-67"});
        ASSERT_EQ(bare.status, 0) << bare.err;
        EXPECT_EQ(unixLines(bare.out),
                  kCheckTop +
                      "qc: none\n"
                      "qc base value: 1 good, 1 suspect, 1 fail, 5 not evaluated\n"
                      "qc base temperature: 0 good, 1 suspect, 0 fail, 7 not evaluated\n"
                      "flagged: 1.1.2024 0:40 -> 1.1.2024 0:40 base value 3 manual (1)\n"
                      "flagged: 1.1.2024 0:50 -> 1.1.2024 0:50 base value 4 manual (1)\n"
                      "flagged: 1.1.2024 1:00 -> 1.1.2024 1:00 base temperature 3 manual (1)\n"
                      "\n");
        const std::string rows =
            "1.1.2024;0:00;7.000;0.0;;;;;2;2;;;;\r\n"
            "1.1.2024;0:10;15.000;0.0;;;;;1 manual;2;;;;\r\n"
            "1.1.2024;0:20;15.000;0.0;;;;;2;2;;;;\r\n"
            "1.1.2024;0:30;15.000;0.0;;;;;2;2;;;;\r\n"
            "1.1.2024;0:40;7.000;0.0;;;;;3 manual;2;;;;\r\n"
            "1.1.2024;0:50;9.000;0.0;;;;;4 manual;2;;;;\r\n"
            "1.1.2024;1:00;7.000;0.0;;;;;2;3 manual;;;;\r\n"
            "1.1.2024;1:10;7.000;0.0;;;;;2;2;;;;\r\n";
        const CliRun bareTable = archive({"export", "12345-67", "--flags", "-o", "-"});
        ASSERT_EQ(bareTable.status, 0) << bareTable.err;
        EXPECT_NE(bareTable.out.find(rows), std::string::npos) << bareTable.out;

        ASSERT_EQ(archive({"qc", "12345-67", "s.toml"}).status, 0);
        const CliRun judged = archive({"check", "12345-67"});
        ASSERT_EQ(judged.status, 0) << judged.err;
        EXPECT_EQ(unixLines(judged.out),
                  kCheckTop +
                      "qc: s.toml\n"
                      "qc base value: 4 good, 1 suspect, 3 fail, 0 not evaluated\n"
                      "qc base temperature: 0 good, 1 suspect, 0 fail, 7 not evaluated\n"
                      "flagged: 1.1.2024 0:20 -> 1.1.2024 0:30 base value 4 range (2)\n"
                      "flagged: 1.1.2024 0:40 -> 1.1.2024 0:40 base value 3 manual (1)\n"
                      "flagged: 1.1.2024 0:50 -> 1.1.2024 0:50 base value 4 manual (1)\n"
                      "flagged: 1.1.2024 1:00 -> 1.1.2024 1:00 base temperature 3 manual (1)\n"
                      "\n");
        const CliRun table = archive({"export", "12345-67", "--flags", "-o", "-"});
        ASSERT_EQ(table.status, 0) << table.err;
        EXPECT_NE(table.out.find("1.1.2024;0:00;7.000;0.0;;;;;1;2;;;;\r\n"
                                 "1.1.2024;0:10;15.000;0.0;;;;;1 manual;2;;;;\r\n"
                                 "1.1.2024;0:20;15.000;0.0;;;;;4 range;2;;;;\r\n"
                                 "1.1.2024;0:30;15.000;0.0;;;;;4 range;2;;;;\r\n"
                                 "1.1.2024;0:40;7.000;0.0;;;;;3 manual;2;;;;\r\n"
                                 "1.1.2024;0:50;9.000;0.0;;;;;4 manual;2;;;;\r\n"
                                 "1.1.2024;1:00;7.000;0.0;;;;;1;3 manual;;;;\r\n"
                                 "1.1.2024;1:10;7.000;0.0;;;;;1;2;;;;\r\n"),
                  std::string::npos)
            << table.out;
        // The table without --flags is as it was.
        EXPECT_EQ(archive({"export", "12345-67", "-o", "-"}).out,
                  run(dir, {"--join", "-q", "-o", "-", "a.log"}).out);
    }
}

namespace {

// A flow station every ten minutes from 1.1.2024 0:00 to 1:50: values in thousandths of
// m³/h, temperatures in tenths, the counter. 0:20's value is out of range, 0:40's counter
// runs back.
std::string flowStation() {
    struct Point {
        int value, tenths, count;
    };
    const std::vector<Point> points = {{1000, 10, 100}, {1000, 10, 110}, {9000, 10, 120},
                                       {1000, 10, 130}, {2000, 10, 125}, {1000, 10, 140},
                                       {1000, 20, 150}, {1000, 20, 160}, {1000, 20, 170},
                                       {1000, 20, 180}, {1000, 20, 190}, {1000, 20, 200}};
    std::vector<fx::Rec> records;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int minute = static_cast<int>(i) * 10;
        fx::Rec r = fx::recordAt(1, minute / 60, minute % 60);
        r.baseValue = static_cast<std::uint16_t>(points[i].value);
        r.baseTemp = static_cast<std::int16_t>(points[i].tenths);
        r.baseCount = logger::countToBcd(static_cast<std::uint64_t>(points[i].count));
        records.push_back(r);
    }
    return fx::logFile({.baseType = 0x36}, records);
}

constexpr const char* kFlowSettings =
    "[base.value]\nrange.fail = [0, 5]\n[base.counter]\nback.fail = true\n";

const std::string kFlowHourTop =
    "BaseNr.;12345-67;;;Every;hour;Times;logger;Complete from;50 %\r\n"
    "Date;Time;Records;Expected;base value n;base value mean;base value min;base value max;"
    "base temperature n;base temperature mean;base temperature min;base temperature max;"
    "base counter consumption;base counter set back\r\n";

}  // namespace

// The period table leaves out the values flagged 4, by the tests or by hand, and a counter's
// step with a 4 at either end: the converter's --qc, the archive's export with --flags (the
// settings and log book it keeps) or --qc FILE (and the log book). Without either, all count.
TEST(ArchiveQuality, PeriodValuesLeaveOutWhatIsFlaggedFail) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", flowStation());
    fx::writeFile(dir / "s.toml", kFlowSettings);
    // Hour 0 in full: values 1, 1, 9, 1, 2, 1; the counter +10, +10, +10, back 5, +15.
    const std::string all = kFlowHourTop +
                            "1.1.2024;0:00;6;6;6;2.500;1.000;9.000;6;1.00;1.0;1.0;45;1\r\n"
                            "1.1.2024;1:00;6;6;6;1.000;1.000;1.000;6;2.00;2.0;2.0;60;0\r\n";
    // 0:20's value left out; 0:40's counter fails, so both steps at it are left out.
    const std::string tested = kFlowHourTop +
                               "1.1.2024;0:00;6;6;5;1.200;1.000;2.000;6;1.00;1.0;1.0;30;0\r\n"
                               "1.1.2024;1:00;6;6;6;1.000;1.000;1.000;6;2.00;2.0;2.0;60;0\r\n";
    const std::vector<std::string> every = {"--every", "hour", "--complete", "50", "-o", "-"};
    const auto convert = [&](std::vector<std::string> more) {
        more.insert(more.end(), every.begin(), every.end());
        more.push_back("a.log");
        return run(dir, more);
    };
    const CliRun plain = convert({"-q"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, all);
    const CliRun judged = convert({"-q", "--qc", "s.toml"});
    ASSERT_EQ(judged.status, 0) << judged.err;
    EXPECT_EQ(judged.out, tested);
    const CliRun joined = convert({"-q", "--join", "--qc", "s.toml"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, tested);

    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        const auto exported = [&](std::vector<std::string> more) {
            std::vector<std::string> args = {"export", "12345-67"};
            args.insert(args.end(), more.begin(), more.end());
            args.insert(args.end(), every.begin(), every.end());
            const CliRun r = archive(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        ASSERT_EQ(archive({"import", "a.log"}).status, 0);
        ASSERT_EQ(archive({"qc", "12345-67", "s.toml"}).status, 0);
        EXPECT_EQ(exported({}), all);
        EXPECT_EQ(exported({"--flags"}), tested);
        const auto note = [&](const char* from, const char* to, const char* quantity,
                              const char* flag) {
            const CliRun r =
                archive({"note", "12345-67", "--from", std::string("2024-01-01 ") + from, "--to",
                         std::string("2024-01-01 ") + to, "--quantity", quantity, "--flag", flag,
                         "--text", "x"});
            EXPECT_EQ(r.status, 0) << r.err;
        };
        // A manual 1 over 0:20's automatic 4 counts it again; manual 4s on the temperatures
        // of 1:00 and 1:10 and on the counter of 1:30 (both its steps) leave them out.
        note("00:20", "00:30", "base.value", "1");
        note("01:00", "01:20", "base.temperature", "4");
        note("01:30", "01:31", "base.counter", "4");
        const std::string byHand = kFlowHourTop +
                                   "1.1.2024;0:00;6;6;6;2.500;1.000;9.000;6;1.00;1.0;1.0;30;0\r\n"
                                   "1.1.2024;1:00;6;6;6;1.000;1.000;1.000;4;2.00;2.0;2.0;40;0\r\n";
        EXPECT_EQ(exported({"--flags"}), byHand);
        // Another file's tests instead of the series' own, the log book still over them: none.
        fx::writeFile(dir / "none.toml", "");
        EXPECT_EQ(exported({"--qc", "none.toml"}),
                  kFlowHourTop +
                      "1.1.2024;0:00;6;6;6;2.500;1.000;9.000;6;1.00;1.0;1.0;45;1\r\n"
                      "1.1.2024;1:00;6;6;6;1.000;1.000;1.000;4;2.00;2.0;2.0;40;0\r\n");
        EXPECT_EQ(exported({}), all);
    }
}

// A join's conflict and a time basis: the archive's flags are the converter's of the same
// downloads joined.
TEST(ArchiveQuality, AJoinsConflictsUnderATimeBasisAsTheConverterFlagsThem) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::writeFile(dir / "s.toml", "[base.value]\nrange.suspect = [6, 8]\nspike.suspect = 0.5\n");
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;
        }
        SCOPED_TRACE(fx::engineName(engine));
        const auto archive = [&](std::vector<std::string> args) {
            return archiveAt(dir, *location, std::move(args));
        };
        ASSERT_EQ(archive({"import", "c.log", "b.log", "a.log"}).status, 0);
        ASSERT_EQ(archive({"basis", "12345-67", "UTC"}).status, 0);
        ASSERT_EQ(archive({"qc", "12345-67", "s.toml"}).status, 0);
        const CliRun check = archive({"check", "12345-67"});
        ASSERT_EQ(check.status, 0) << check.err;
        const CliRun joined = run(dir, {"--join", "--check", "--time-basis", "UTC", "--qc",
                                        "s.toml", "a.log", "b.log", "c.log"});
        EXPECT_EQ(check.out, joined.out);
        EXPECT_NE(unixLines(check.out).find("qc: s.toml\nqc base value: "), std::string::npos)
            << check.out;
        ASSERT_EQ(archive({"export", "12345-67", "--flags", "-o", "archive.csv"}).status, 0);
        ASSERT_EQ(run(dir, {"--join", "-q", "--time-basis", "UTC", "--qc", "s.toml", "-o",
                            "join.csv", "c.log", "a.log", "b.log"})
                      .status,
                  0);
        EXPECT_EQ(fx::readFile(dir / "archive.csv"), fx::readFile(dir / "join.csv"));
    }
}
