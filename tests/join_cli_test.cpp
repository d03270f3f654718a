/*
 * Runs the converter's command line with --join in temporary folders and judges it from outside:
 * by exit status, by the text on standard output and standard error, and by the files it leaves.
 * writeStation lays down a.log, b.log and c.log, and the tests pass them in varying order, because
 * the join has to put them in order by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clirun.h"
#include "convert/workbook.h"
#include "support/fixtures.h"

namespace {

const auto at = &fx::recordAt;

}  // namespace

TEST(CliJoin, CheckPrintsOneBlockAndWritesNothing) {
    const fx::TempDir dir;
    writeStation(dir);
    // The names go in backwards and the report still lists a, b, c. Its figures hang together: 9
    // read less 3 duplicates leaves 6 records, the conflicting one among them. From 0:15 to 1:00
    // are nine steps of 5 minutes, so 8 records are missing.
    const CliRun r = run(dir, {"--join", "--check", "c.log", "b.log", "a.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unixLines(r.out),
              "files: a.log, b.log, c.log\nread: 9\nduplicates: 3\nconflicts: 1\n"
              "records: 6\nfirst: 1.1.2024 0:00\nlast: 1.1.2024 1:00\ninterval: 5\ngaps: 1\n"
              "missing: 8\nback: 0\ninvalid: 0\nconflict: 1.1.2024 0:15 in c.log against a.log\n"
              "gap: 1.1.2024 0:15 -> 1.1.2024 1:00 (8 missing)\n\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log", "b.log", "c.log"}));

    const CliRun s = run(dir, {"--join", "--summary", "c.log", "b.log", "a.log"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(unixLines(s.out),
              "files: a.log, b.log, c.log\nread: 9\nduplicates: 3\nconflicts: 1\n"
              "base: 12345-67\nextension: \nstart: 1.1.2024 0:00\nrecords: 6\n\n");
}

TEST(CliJoin, OutputIsTheTableOfTheTakenRecords) {
    const fx::TempDir dir;
    writeStation(dir);
    fx::Rec changed = at(1, 0, 15);
    changed.baseValue = 900;
    // The expected join written as one plain file. The changed record shares 0:15 with the record
    // before it but not its value, so both stay, in this order.
    fx::writeFile(dir / "expected.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10),
                                                         at(1, 0, 15), changed, at(1, 1, 0)}));
    std::vector<std::string> formats = {"csv", "htm"};
    if (convert::workbookSupported()) {
        formats.push_back("xlsx");  // the workbook writes the same bytes on every run
    }
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        // Both runs get the same format, calendar and separator, so a difference in the bytes can
        // only come from the join.
        const CliRun j = run(dir, {"--join", "-q", "-f", format, "-c", "iso", "-d", ",", "-o",
                                   "joined." + format, "a.log", "c.log", "b.log"});
        ASSERT_EQ(j.status, 0) << j.err;
        const CliRun one = run(dir, {"-q", "-f", format, "-c", "iso", "-d", ",", "-o",
                                     "one." + format, "expected.log"});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(fx::readFile(dir / ("joined." + format)), fx::readFile(dir / ("one." + format)));
    }
}

TEST(CliJoin, MistakesAndFailures) {
    const fx::TempDir dir;
    writeStation(dir);
    // The station's own files name no extension device, so this serial number alone makes
    // other.log a different station.
    fx::Header other;
    other.extNr = "20345-68";
    fx::writeFile(dir / "other.log", fx::logFile(other, {at(1, 0, 0)}));
    const std::string before = fx::readFile(dir / "b.log");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 2 stands for a call that makes no sense, status 1 for files that cannot be joined,
    // read or written.
    const std::vector<Case> cases = {
        {"nothing asked of the join", {"--join", "a.log", "b.log"}, 2, "--join needs"},
        {"another station",
         {"--join", "-o", "out.csv", "a.log", "other.log"},
         1,
         "other.log\": extension device 20345-68, not none as in a.log"},
        {"an unreadable file", {"--join", "--check", "a.log", "missing.log"}, 1, "missing.log"},
        {"the output is one of the files",
         {"--join", "-q", "-o", "b.log", "a.log", "b.log"},
         1,
         "this is the logger file being converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A refused join must not leave a started out.csv behind.
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"a.log", "b.log", "c.log", "other.log"}));
    }
    EXPECT_EQ(fx::readFile(dir / "b.log"), before);
}

// What the join did is said on standard error, even with -q: the dropped and the
// conflicting records are findings, and a file named twice is read once.
TEST(CliJoin, AJoinedTableSaysWhatTheJoinDid) {
    const fx::TempDir dir;
    writeStation(dir);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    // In the third case a.log is not read again, so the figures equal those of the second; a
    // second reading would have raised the duplicates.
    const std::vector<Case> cases = {
        {"a conflict",
         {"--join", "-q", "-o", "out.csv", "c.log", "b.log", "a.log"},
         "joined 3 downloads: 6 records, 3 duplicates dropped, 1 conflicts (--check lists "
         "them)\n"},
        {"none",
         {"--join", "-o", "out.csv", "a.log", "b.log"},
         "joined 2 downloads: 4 records, 2 duplicates dropped, 0 conflicts\n"},
        {"a file named twice",
         {"--join", "-q", "-o", "out.csv", "a.log", "b.log", "./a.log"},
         "quillognt-convert: warning: \"./a.log\" is \"a.log\" given again; it is read once\n"
         "joined 2 downloads: 4 records, 2 duplicates dropped, 0 conflicts\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(dir, c.args);
        EXPECT_EQ(r.status, 0);
        // The whole of standard error is compared, so one extra line fails the case.
        EXPECT_EQ(unixLines(r.err), c.err);
    }
}
