/*
 * These cases run the converter as a command line would and judge it by exit status, standard
 * output, standard error and the files left behind. Each case writes its logs and settings into a
 * temporary directory first, because the arguments name them relative to it, and then passes that
 * directory to run(). Status 0 stands for a finished run and 2 for refused arguments or settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clirun.h"
#include "qcfixtures.h"
#include "support/fixtures.h"

namespace {

TEST(CliQuality, CheckEndsItsBlockWithTheQualityLines) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    fx::writeFile(dir / "s.toml", kSettings);
    const CliRun r = run(dir, {"--check", "--qc", "s.toml", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole output is compared, so an extra or reordered line fails too. The numbers agree
    // with each other: 3 good, 2 suspect and 3 fail make the 8 records, and the bracketed counts
    // of the flagged stretches repeat the 3 fails and 2 suspects.
    EXPECT_EQ(unixLines(r.out),
              "file: a.log\nrecords: 8\nfirst: 1.1.2024 0:00\nlast: 1.1.2024 1:10\n"
              "interval: 10\ngaps: 0\nmissing: 0\nback: 0\ninvalid: 0\n"
              "qc: s.toml\n"
              "qc base value: 3 good, 2 suspect, 3 fail, 0 not evaluated\n"
              "flagged: 1.1.2024 0:10 -> 1.1.2024 0:30 base value 4 range (3)\n"
              "flagged: 1.1.2024 0:40 -> 1.1.2024 0:50 base value 3 spike (2)\n"
              "\n");
}

TEST(CliQuality, JoinedSeriesInATimeBasis) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    fx::writeFile(dir / "b.log", phStation(40));  // 0:40 to 1:50, its 0:40 to 1:10 a conflict
    fx::writeFile(dir / "s.toml", kSettings);
    const CliRun check =
        run(dir, {"--join", "--check", "--time-basis", "UTC", "--qc", "s.toml", "a.log", "b.log"});
    ASSERT_EQ(check.status, 0) << check.err;
    // The two logs hold 16 records, but the counts below add up to 15 (6 + 3 + 6), as one of the
    // shared times counts once. The range stretches give 3 + 3 fails, the spike stretches 2 + 1
    // suspects.
    const std::string out = unixLines(check.out);
    // The conflicts (b's 0:50 to 1:10) stand after a's records, outside the time sequence:
    // range only, and a's 1:10 and b's 1:20 are neighbours.
    EXPECT_NE(out.find("qc: s.toml\n"
                       "qc base value: 6 good, 3 suspect, 6 fail, 0 not evaluated\n"
                       "flagged: 1.1.2024 0:10 -> 1.1.2024 0:30 base value 4 range (3)\n"
                       "flagged: 1.1.2024 0:40 -> 1.1.2024 0:50 base value 3 spike (2)\n"
                       "flagged: 1.1.2024 0:50 -> 1.1.2024 1:10 base value 4 range (3)\n"
                       "flagged: 1.1.2024 1:30 -> 1.1.2024 1:30 base value 3 spike (1)\n"
                       "\n"),
              std::string::npos)
        << out;
    const CliRun table =
        run(dir, {"--join", "--time-basis", "UTC", "--qc", "s.toml", "-o", "-", "a.log", "b.log"});
    ASSERT_EQ(table.status, 0) << table.err;
    // The table is searched without unixLines, so its \r\n line ends are checked as well.
    EXPECT_NE(table.out.find(";;BaseNr.;12345-67;;;;;UTC;QC;;;;;\r\n"), std::string::npos);
    EXPECT_NE(table.out.find("1.1.2024;0:20;15.000;0.0;;;;;2024-01-01T00:20:00Z;4 range;2;;;;"),
              std::string::npos)
        << table.out;
}

TEST(CliQuality, AQuantityTheFileLacksIsWarnedOnce) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    // The extra section is appended to settings that are valid by themselves, so the warning can
    // only come from the counter.
    fx::writeFile(dir / "s.toml",
                  std::string(kSettings) + "[extension.counter]\nback.fail = true\n");
    const CliRun r = run(dir, {"--qc", "s.toml", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing all of standard error proves that the warning appears once and alone.
    EXPECT_EQ(unixLines(r.err),
              "quillognt-convert: warning: \"s.toml\": extension.counter: the series has no such "
              "quantity; its tests are ignored\n");
    // Without -o the table lands beside the log as a.csv, and it still has its flag columns.
    EXPECT_NE(fx::readFile(dir / "a.csv").find(";;;;;Flag pH;"), std::string::npos);
}

TEST(CliQuality, RefusedSettingsAreAUsageErrorAndWriteNothing) {
    struct Case {
        const char* toml;
        const char* message;
    };
    // The last case lacks its closing bracket: "[base.value" has 11 characters, so the error is at
    // column 12.
    const Case cases[] = {
        {"[base.value]\nspike = { suspect = 0.3, fail = 0.2 }\n",
         "\"s.toml\": base.value.spike: suspect above fail"},
        {"[base.value]\nrange.fail = [0, 14.0001]\n",
         "\"s.toml\": base.value.range.fail: a number with more than three decimals"},
        {"[base.value\n", "\"s.toml\": line 1, column 12:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        fx::TempDir dir;
        fx::writeFile(dir / "a.log", phStation());
        fx::writeFile(dir / "s.toml", c.toml);
        // A table file, standard output, a check and a join must each refuse the settings before
        // any output begins.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--qc", "s.toml", "a.log"},
              std::vector<std::string>{"--qc", "s.toml", "-o", "-", "a.log"},
              std::vector<std::string>{"--check", "--qc", "s.toml", "a.log"},
              std::vector<std::string>{"--join", "--qc", "s.toml", "-o", "j.csv", "a.log"}}) {
            const CliRun r = run(dir, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with(std::string("quillognt-convert: ") + c.message)) << r.err;
            // The list is exact, so neither a.csv, j.csv nor a temporary file may remain.
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log", "s.toml"}));
        }
    }
}

TEST(CliQuality, TemplateForTheFilesQuantities) {
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", phStation());
    const CliRun r = run(dir, {"--qc-template", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = unixLines(r.out);
    EXPECT_NE(out.find("# base value: column 3, \"pH\", in pH\n[base.value]\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[base.temperature]\n"), std::string::npos);
    // The word may not occur anywhere, not even in the template's own comments.
    EXPECT_EQ(out.find("counter"), std::string::npos);
    EXPECT_EQ(out.find("extension"), std::string::npos);
    // What it prints is a settings file the converter takes.
    fx::writeFile(dir / "t.toml", out);
    EXPECT_EQ(run(dir, {"--check", "--qc", "t.toml", "a.log"}).status, 0);
    // A template describes one log, so a second one is a usage error, even if it is the same file.
    EXPECT_EQ(run(dir, {"--qc-template", "a.log", "a.log"}).status, 2);
}

}  // namespace
