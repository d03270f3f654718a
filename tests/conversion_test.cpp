/*
 * Writes small logger files into a temporary folder, converts them and compares the resulting
 * tables byte for byte, or by telling fragments, in CSV and HTML, with workbooks checked against
 * each other. Most tests go through one of two helpers: the file is scanned first, the scan's
 * result becomes the conversion job, and the output is read back. Tests about a stale record count
 * or an unreadable input build the job directly instead. A recording view collects states and
 * progress, so the order of events can be checked as well as the bytes. Output uses single-byte
 * characters for units and CR LF line ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

using namespace convert;
namespace fs = std::filesystem;

namespace {

// The page up to its first row. The full HTML test puts it before the rows, and the test without
// records expects the page to start with it, so a change of heading or caption is made here once.
const std::string kFrame = fx::kHtmlHead +
                           "<h3>OrviQuil Logger Converter V3.5</h3>\r\n"
                           "<table border=2><caption>\r\n"
                           "<tt><b></b></tt></caption>\r\n";
const std::string kClose = "</table>\r\n</body>\r\n</html>\r\n";

// Flow base (0x36) and an extension whose type 0x46 counts as flow by its low bits.
fx::Header flowHeader() {
    // Designated initialisers leave the fields not named at the fixture's defaults, which is where
    // the base number 12345-67 in the expected tables comes from.
    return {
        .extNr = "23456-78",
        .baseType = 0x36,
        .extType = 0x46,
        .baseScale = 10,
    };
}

// One record that fills all eight columns. The count bytes are stored lowest first and their hex
// digits are read as decimal ones: 78 56 34 12 becomes 12345678. Temperatures are in tenths, so
// 231 is 23.1 and -5 is -0.5. The extension value 65535 is large enough to be written with an
// exponent, 6.554E004.
std::string flowLog() {
    fx::Rec r;
    r.baseCount = {0x78, 0x56, 0x34, 0x12};
    r.baseValue = 12345;
    r.baseTemp = 231;
    r.extCount = {0x01, 0x00, 0x00, 0x00};
    r.extValue = 65535;
    r.extTemp = -5;
    return fx::logFile(flowHeader(), {r});
}

// The output's bytes together with what the conversion reported while writing them.
struct Converted {
    std::string bytes;
    fx::RecordingView view;
};

// Scans the file as the window does, then converts it.
Converted convertFile(const fs::path& log, const fs::path& out, OutputFormat format,
                      logger::CalendarFormat calendar = logger::CalendarFormat::Standard,
                      std::string dec = ".") {
    Converted c;
    // The scan gets a view of its own, so that anything it reports stays out of the events the
    // tests compare.
    fx::RecordingView scanView;
    const auto scan = logger::scanSummary(log, calendar, scanView);
    // This is the library's function, not a recursive call. Inside this namespace the helper of
    // the same name hides it from ordinary lookup, and it is found through the namespace of its
    // job argument. The tests below tell the two apart by the number of arguments: two for the
    // library, at least three for the helper.
    convertFile(convert::jobAfterScan(scan, log, out, format, calendar, dec), c.view);
    c.bytes = fx::readFile(out);
    return c;
}

}  // namespace

TEST(Conversion, CsvGolden) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    const auto c = convertFile(dir / "ph.log", dir / "out.csv", OutputFormat::Csv);
    // The degree sign and the C after it are separate literals because a hex escape takes in every
    // hex digit that follows, and C is one. Each line has seven semicolons, so the eight columns
    // stay in place even when the volume and extension cells are empty.
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\n"
              "Date;Time;pH;\xB0"
              "C;;;;\r\n"
              "5.3.2023;7:05;7.000;23.1;;;;\r\n"
              "31.12.2024;23:59;12.340;-1.0;;;;\r\n");
    // Rows are counted a block at a time: two rows are one block.
    EXPECT_EQ(c.view.events, (std::vector<std::string>{"running", "p:0", "p:100", "finished"}));
}

TEST(Conversion, CsvFlowAndExtensionInBothCalendarsAndSeparators) {
    fx::TempDir dir;
    fx::writeFile(dir / "flow.log", flowLog());
    const std::string head =
        ";;BaseNr.;12345-67;;ExtNr.;23456-78;\r\n"
        "Date;Time;m\xB3/h;\xB0"
        "C;Volume;Flow;\xB0"
        "C;Volume\r\n";
    // The calendar changes only the date, and the separator only the numbers with decimals:
    // 123.500 becomes 123,500 and 6.554E004 becomes 6,554E004, while the volumes 12345678 and 1
    // stay as they are. Both cases write to the same output, so the second also replaces an
    // existing table.
    const std::tuple<logger::CalendarFormat, const char*, const char*> cases[] = {
        {logger::CalendarFormat::Standard, ".",
         "5.3.2023;7:05;123.500;23.1;12345678;6.554E004;-0.5;1\r\n"},
        {logger::CalendarFormat::Iso, ",",
         "2023-3-5;7:05;123,500;23,1;12345678;6,554E004;-0,5;1\r\n"},
    };
    for (const auto& [calendar, dec, row] : cases) {
        const auto c =
            convertFile(dir / "flow.log", dir / "out.csv", OutputFormat::Csv, calendar, dec);
        EXPECT_EQ(c.bytes, head + row);
    }
}

TEST(Conversion, UnitsInTheCodePage) {
    fx::TempDir dir;
    const fx::Header h{
        .baseType = 0x32,  // conductance, scale 1: µS
        .baseScale = 1,
    };
    fx::Rec r;
    // Values carry three decimals at scale 1, so 1234 is expected as 1.234. The volume column
    // stays empty because this base type is not a flow.
    r.baseValue = 1234;
    fx::writeFile(dir / "c.log", fx::logFile(h, {r}));
    const auto c = convertFile(dir / "c.log", dir / "out.csv", OutputFormat::Csv);
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\n"
              "Date;Time;\xB5S;\xB0"
              "C;;;;\r\n"
              "5.3.2023;7:05;1.234;0.0;;;;\r\n");
}

TEST(Conversion, ExtensionTypeWithoutExtensionNumberLeavesColumnsEmpty) {
    fx::TempDir dir;
    fx::Header h = flowHeader();
    // A number of blanks only counts as no extension. The type says flow and the record holds a
    // value and a count, so the empty cells can only come from the missing number. The base is a
    // flow too, and its zero count is written as 0 rather than left empty.
    h.extNr = "    ";
    h.extType = 0x36;
    fx::Rec r;
    r.extValue = 500;
    r.extCount = {0x11, 0, 0, 0};
    fx::writeFile(dir / "e.log", fx::logFile(h, {r}));
    const auto c = convertFile(dir / "e.log", dir / "out.csv", OutputFormat::Csv);
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\n"
              "Date;Time;m\xB3/h;\xB0"
              "C;Volume;;;\r\n"
              "5.3.2023;7:05;0.000;0.0;0;;;\r\n");
}

TEST(Conversion, HtmlGolden) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    const auto c = convertFile(dir / "ph.log", dir / "out.htm", OutputFormat::Htm);
    // The cells are coloured in three groups: two for date and time, three for the base, three for
    // the extension. Empty cells keep their colour markup, so the columns do not depend on what
    // the logger holds.
    const std::string expected =
        kFrame +
        "<tr><td><b><font color=\"#663333\"></b></td><td><b><font color=\"#663333\"></b></td>"
        "<td><b><font color=\"#336633\">BaseNr.</b></td><td><b><font "
        "color=\"#336633\">12345-67</b></td>"
        "<td><b><font color=\"#336633\"></b></td><td><b><font color=\"#333366\"></b></td>"
        "<td><b><font color=\"#333366\"></b></td><td><b><font color=\"#333366\"></b></td></tr>\r\n"
        "<tr><td><b><font color=\"#663333\">Date</b></td><td><b><font "
        "color=\"#663333\">Time</b></td>"
        "<td><b><font color=\"#336633\">pH</b></td><td><b><font color=\"#336633\">\xB0"
        "C</b></td>"
        "<td><b><font color=\"#336633\"></b></td><td><b><font color=\"#333366\"></b></td>"
        "<td><b><font color=\"#333366\"></b></td><td><b><font color=\"#333366\"></b></td>"
        "</font></tr>\r\n"
        "<tr><td><font color=\"#663333\">5.3.2023</font></td><td><font "
        "color=\"#663333\">7:05</font></td>"
        "<td><font color=\"#336633\">7.000</font></td><td><font color=\"#336633\">23.1</font></td>"
        "<td><font color=\"#336633\"></font></td><td><font color=\"#333366\"></font></td>"
        "<td><font color=\"#333366\"></font></td><td><font color=\"#333366\"></font></td></tr>\r\n"
        "<tr><td><font color=\"#663333\">31.12.2024</font></td><td><font "
        "color=\"#663333\">23:59</font></td>"
        "<td><font color=\"#336633\">12.340</font></td><td><font color=\"#336633\">-1.0</font></td>"
        "<td><font color=\"#336633\"></font></td><td><font color=\"#333366\"></font></td>"
        "<td><font color=\"#333366\"></font></td><td><font "
        "color=\"#333366\"></font></td></tr>\r\n" +
        kClose;
    EXPECT_EQ(c.bytes, expected);
}

TEST(Conversion, HtmlWithExtensionFlow) {
    fx::TempDir dir;
    fx::writeFile(dir / "flow.log", flowLog());
    const auto c = convertFile(dir / "flow.log", dir / "out.htm", OutputFormat::Htm);
    // The extension colour on Flow shows that type 0x46 was taken as a flow, and in the right
    // column group. The fragment with the count 1 includes the end of the row, which pins that
    // cell to the eighth column.
    EXPECT_NE(c.bytes.find("<td><b><font color=\"#333366\">Flow</b></td>"), std::string::npos);
    EXPECT_NE(c.bytes.find("<td><font color=\"#336633\">12345678</font></td>"), std::string::npos);
    EXPECT_NE(c.bytes.find("<td><font color=\"#333366\">1</font></td></tr>\r\n"),
              std::string::npos);
    EXPECT_NE(c.bytes.find("<td><b><font color=\"#336633\">m\xB3/h</b></td>"), std::string::npos);
}

TEST(Conversion, NoRecordsAndAZeroFirstRecord) {
    fx::TempDir dir;
    // A header with nothing after it is a valid logger file: the table has its two heading lines
    // and no rows. As no block of rows is written, the events go from p:0 straight to finished,
    // without p:100.
    fx::writeFile(dir / "empty.log", fx::header());
    auto c = convertFile(dir / "empty.log", dir / "out.csv", OutputFormat::Csv);
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\nDate;Time;pH;\xB0"
              "C;;;;\r\n");
    EXPECT_EQ(c.view.events, (std::vector<std::string>{"running", "p:0", "finished"}));

    c = convertFile(dir / "empty.log", dir / "out.htm", OutputFormat::Htm);
    // Only both ends of the page are compared here. A page shorter than the closing text would
    // make the unsigned subtraction wrap, and substr would then throw, which also fails the test.
    EXPECT_EQ(c.bytes.substr(0, kFrame.size()), kFrame);
    EXPECT_EQ(c.bytes.substr(c.bytes.size() - kClose.size()), kClose);

    // 42 zero bytes are one record. Day, month and year 0 are written as 0.0.2000, not skipped or
    // refused.
    fx::writeFile(dir / "zero.log", fx::header() + fx::zeros(42));
    c = convertFile(dir / "zero.log", dir / "out.csv", OutputFormat::Csv);
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\nDate;Time;pH;\xB0"
              "C;;;;\r\n"
              "0.0.2000;0:00;0.000;0.0;;;;\r\n");
}

TEST(Conversion, CsvCellsWithSeparatorsOrQuotesAreQuoted) {
    fx::TempDir dir;
    const fx::Header h{
        .baseNr = "12;34",
        .extNr = "a\"b",
    };
    fx::writeFile(dir / "q.log", fx::logFile(h, {}));
    const auto c = convertFile(dir / "q.log", dir / "out.csv", OutputFormat::Csv);
    // Only the first line matters, and the log has no records. A cell with a semicolon is put in
    // quotes; a quote inside a cell is also doubled, so a"b becomes "a""b".
    EXPECT_EQ(c.bytes.substr(0, c.bytes.find("\r\n")), ";;BaseNr.;\"12;34\";;ExtNr.;\"a\"\"b\";");

    // A semicolon as decimal separator quotes every number that holds it.
    fx::writeFile(dir / "ph.log", fx::phLog());
    const auto d = convertFile(dir / "ph.log", dir / "out.csv", OutputFormat::Csv,
                               logger::CalendarFormat::Standard, ";");
    EXPECT_NE(d.bytes.find("5.3.2023;7:05;\"7;000\";\"23;1\";;;;\r\n"), std::string::npos);
}

TEST(Conversion, HtmlEscapesEveryText) {
    fx::TempDir dir;
    const fx::Header h{
        .baseNr = "<svg/onload=x()>",
        .extNr = "a&\"b",
    };
    fx::writeFile(dir / "x.log", fx::logFile(h, {}));
    const auto c = convertFile(dir / "x.log", dir / "out.htm", OutputFormat::Htm);
    EXPECT_EQ(c.bytes.find("<svg"), std::string::npos);
    EXPECT_NE(c.bytes.find("&lt;svg/onload=x()&gt;"), std::string::npos);
    // The ampersand has to be escaped before the quote, or in the same pass. Done after it, the
    // ampersand of the quote's own entity would be escaped a second time and this text would not
    // be found.
    EXPECT_NE(c.bytes.find("a&amp;&quot;b"), std::string::npos);
}

TEST(Conversion, ProgressWhenTheFileChangedSinceTheScan) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    for (const int count : {0, 1}) {  // 0: no division; 1: the figure passes 100
        ConvertJob job = fx::phJob(dir / "ph.log", dir / "out.csv");
        // The file holds two records, so a count of 1 would put the progress at 200 per cent if it
        // were not capped, and a count of 0 would divide by zero. Both must still end at 100 and
        // in the finished state.
        job.recordCount = count;
        fx::RecordingView view;
        convertFile(job, view);
        EXPECT_EQ(view.progress.back(), 100) << count;
        EXPECT_EQ(*std::max_element(view.progress.begin(), view.progress.end()), 100);
        EXPECT_EQ(view.states.back(), logger::ProgressState::Finished);
    }
}

TEST(Conversion, MissingOrShortLoggerFileIsAnErrorBeforeAnyOutput) {
    fx::TempDir dir;
    // One byte less than the 58 of a header, the longest file that is still too short.
    fx::writeFile(dir / "short.log", fx::header().substr(0, 57));
    fx::writeFile(dir / "keep.csv", "precious\r\n");
    for (const auto* name : {"missing.log", "short.log"}) {
        for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
            fx::RecordingView view;
            try {
                convertFile(fx::phJob(dir / name, dir / "keep.csv", format), view);
                // Reached only if the conversion did not throw. FAIL also leaves the test at once,
                // so the checks below do not run on a wrong result.
                FAIL() << name;
            } catch (const platform::IoError& e) {
                EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            }
            // No event at all, not even running: the input is opened and its header checked before
            // the view hears of the conversion and before the existing output is touched.
            EXPECT_TRUE(view.events.empty());
            EXPECT_EQ(fx::readFile(dir / "keep.csv"), "precious\r\n");
        }
    }
    // The folder holds just what the test put there, so a failed conversion leaves no partial or
    // temporary file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keep.csv", "short.log"}));
}

namespace {

// Converts `log` with the job a scan gives, read in `basis` with `checks`.
std::string convertIn(const fs::path& log, const fs::path& out, OutputFormat format,
                      const std::string& basis, const std::vector<std::string>& checks = {},
                      unsigned threads = 0, const std::string& dec = ".") {
    fx::RecordingView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    ConvertJob job = jobAfterScan(scan, log, out, format, logger::CalendarFormat::Standard, dec);
    // The job from the scan is completed by hand: basis, clock checks and thread count are set on
    // it before the conversion runs.
    job.basis = logger::TimeBasis::parse(basis);
    for (const auto& c : checks) {
        // A check is a logger time and the seconds the clock was ahead then, negative when it was
        // behind.
        job.clockChecks.push_back(logger::parseClockCheck(c));
    }
    job.threads = threads;
    convertFile(job, view);
    return fx::readFile(out);
}

}  // namespace

// A basis adds the instants as a ninth column, in each format's own way; the eight stay.
TEST(Conversion, InstantsInANinthColumn) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // On this day Berlin's clocks go from 2:00 to 3:00, so 2:15 has no instant there and its ninth
    // cell stays empty. A fixed offset has no such gap: in UTC-01:30 the same record is 03:45 UTC.
    fx::writeFile(dir / "a.log",
                  fx::logFile({}, {fx::recordOn("2025-03-30 01:45"),
                                   fx::recordOn("2025-03-30 02:15"),  // skipped: none
                                   fx::recordOn("2025-03-30 03:00")}));
    // 3:00 summer time is 01:00:00 UTC, and a clock 4 seconds ahead makes it 00:59:56. The first
    // record, 1:45 winter time, gets no correction and is 00:45:00 exactly.
    EXPECT_EQ(convertIn(dir / "a.log", dir / "a.csv", OutputFormat::Csv, "Europe/Berlin",
                        {"2025-03-30 03:00=4"}),
              ";;BaseNr.;12345-67;;;;;Europe/Berlin\r\n"
              "Date;Time;pH;\xB0"
              "C;;;;;UTC\r\n"
              "30.3.2025;1:45;0.010;0.0;;;;;2025-03-30T00:45:00Z\r\n"
              "30.3.2025;2:15;0.010;0.0;;;;;\r\n"
              "30.3.2025;3:00;0.010;0.0;;;;;2025-03-30T00:59:56Z\r\n");
    // A separator that takes the general row writer gives the same ninth cell.
    EXPECT_EQ(convertIn(dir / "a.log", dir / "a.csv", OutputFormat::Csv, "UTC-01:30", {}, 0, ";"),
              ";;BaseNr.;12345-67;;;;;UTC-01:30\r\n"
              "Date;Time;pH;\xB0"
              "C;;;;;UTC\r\n"
              "30.3.2025;1:45;\"0;010\";\"0;0\";;;;;2025-03-30T03:15:00Z\r\n"
              "30.3.2025;2:15;\"0;010\";\"0;0\";;;;;2025-03-30T03:45:00Z\r\n"
              "30.3.2025;3:00;\"0;010\";\"0;0\";;;;;2025-03-30T04:30:00Z\r\n");

    const std::string page = convertIn(dir / "a.log", dir / "a.htm", OutputFormat::Htm, "UTC");
    const std::string plain = convertFile(dir / "a.log", dir / "p.htm", OutputFormat::Htm).bytes;
    EXPECT_NE(page.find("<td><b><font color=\"#333366\"></b></td>"
                        "<td><b><font color=\"#663333\">UTC</b></td></tr>\r\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td><b><font color=\"#663333\">UTC</b></td></font></tr>\r\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td><font color=\"#333366\"></font></td>"
                        "<td><font color=\"#663333\">2025-03-30T02:15:00Z</font></td></tr>\r\n"),
              std::string::npos)
        << page;
    // Taking the ninth cells out gives the page without a basis.
    std::string eight = page;
    // The first heading row names the basis and the second always says UTC. With UTC as the basis
    // both cells are the same text, so the inner loop searches again after each removal until none
    // is left.
    for (const std::string ninth :
         {"<td><b><font color=\"#663333\">UTC</b></td>",
          "<td><font color=\"#663333\">2025-03-30T01:45:00Z</font></td>",
          "<td><font color=\"#663333\">2025-03-30T02:15:00Z</font></td>",
          "<td><font color=\"#663333\">2025-03-30T03:00:00Z</font></td>"}) {
        for (std::size_t at; (at = eight.find(ninth)) != std::string::npos;) {
            eight.erase(at, ninth.size());
        }
    }
    EXPECT_EQ(eight, plain);
}

// "local", given or not, is today's table byte for byte, in every format.
TEST(Conversion, LocalBasisChangesNoByte) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", fx::phLog());
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Htm, OutputFormat::Xlsx}) {
        const std::string ext = outputExtension(format);
        // One side sets the basis by parsing the word, the other leaves the job as the scan made
        // it. Comparing bytes also requires that two conversions of one log agree, so a workbook
        // must not hold anything that differs from run to run.
        EXPECT_EQ(convertIn(dir / "ph.log", dir / ("a" + ext), format, "local"),
                  convertFile(dir / "ph.log", dir / ("b" + ext), format).bytes)
            << ext;
    }
}

// Rows are formatted in blocks on several threads, but an ambiguous time depends on the
// record before it: a long series through the repeated hour gives the same table on one
// thread and on many, its instants a minute apart throughout.
TEST(Conversion, InstantsAcrossBlocksAndThreads) {
    FX_SKIP_WITHOUT_ZONES();
    fx::TempDir dir;
    // Minutes up to 2:59 summer time, then the repeated hour again and on, so that the
    // second 2:00 falls a few records before the end of the first block.
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-20 10:40", 1, 8180);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 1, 40'000);
    recs.insert(recs.end(), again.begin(), again.end());
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    // The clock is 30 seconds behind at the check, so instants from there on are 30 seconds later
    // than the logger's times say.
    const std::string one = convertIn(dir / "a.log", dir / "one.csv", OutputFormat::Csv,
                                      "Europe/Berlin", {"2025-11-20 00:00=-30"}, 1);
    const std::string many = convertIn(dir / "a.log", dir / "many.csv", OutputFormat::Csv,
                                       "Europe/Berlin", {"2025-11-20 00:00=-30"}, 4);
    EXPECT_EQ(one, many);
    std::istringstream in(one);
    std::string line;
    // The two heading lines are passed over; they hold no instants.
    std::getline(in, line);
    std::getline(in, line);
    std::string previous;
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        // An instant is 20 characters long, which leaves out the carriage return that getline
        // keeps. Written at fixed width from year to second, instants sort as text in time order.
        // If the second 2:00 were read as summer time, it would be 00:00 UTC after 00:59 and fail
        // here, as would an empty cell.
        const std::string utc = line.substr(line.rfind(';') + 1, 20);
        ASSERT_LT(previous, utc) << line;
        previous = utc;
    }
    EXPECT_EQ(rows, 48'180);
    // The last record is 39,999 minutes after the second 2:00, which is 01:00 UTC: 27 days, 18
    // hours and 39 minutes later is 19:39 on 22 November, plus the 30 seconds of the clock check.
    EXPECT_EQ(previous, "2025-11-22T19:39:30Z");
}
