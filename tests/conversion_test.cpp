#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "convert/conversion.h"
#include "convert/outputtarget.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace convert;
namespace fs = std::filesystem;

namespace {

const std::string kFrame = fx::kHtmlHead +
                           "<h3>OrviQuil Logger Converter V3.5</h3>\r\n"
                           "<table border=2><caption>\r\n"
                           "<tt><b></b></tt></caption>\r\n";
const std::string kClose = "</table>\r\n</body>\r\n</html>\r\n";

// pH base device, no extension, two records.
std::string phLog() {
    fx::Rec a;
    a.baseValue = 700;
    a.baseTemp = 231;
    fx::Rec b;
    b.day = 0x31, b.month = 0x12, b.year = 0x24, b.hour = 0x23, b.minute = 0x59;
    b.baseValue = 1234;
    b.baseTemp = -10;
    return fx::logFile({}, {a, b});
}

// Flow base (0x36) and an extension whose type 0x46 counts as flow by its low bits.
fx::Header flowHeader() {
    return {
        .extNr = "23456-78",
        .baseType = 0x36,
        .extType = 0x46,
        .baseScale = 10,
    };
}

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

struct Converted {
    std::string bytes;
    fx::RecordingView view;
};

// Scans the file as the window does, then converts it.
Converted convertFile(const fs::path& log, const fs::path& out, OutputFormat format,
                      logger::CalendarFormat calendar = logger::CalendarFormat::Standard,
                      std::string dec = ".") {
    Converted c;
    fx::RecordingView scanView;
    const auto scan = logger::scanSummary(log, calendar, scanView);
    convertFile(convert::jobAfterScan(scan, log, out, format, calendar, dec), c.view);
    c.bytes = fx::readFile(out);
    return c;
}

ConvertJob jobFor(const fs::path& log, const fs::path& out,
                  OutputFormat format = OutputFormat::Csv) {
    return ConvertJob{.logFile = log,
                      .output = out,
                      .baseSerial = "12345-67",
                      .recordCount = 2,
                      .format = format,
                      .calendar = logger::CalendarFormat::Standard,
                      .decimalSeparator = "."};
}

}  // namespace

TEST(Conversion, CsvGolden) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    const auto c = convertFile(dir / "ph.log", dir / "out.csv", OutputFormat::Csv);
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
    fx::writeFile(dir / "ph.log", phLog());
    const auto c = convertFile(dir / "ph.log", dir / "out.htm", OutputFormat::Htm);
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
    EXPECT_NE(c.bytes.find("<td><b><font color=\"#333366\">Flow</b></td>"), std::string::npos);
    EXPECT_NE(c.bytes.find("<td><font color=\"#336633\">12345678</font></td>"), std::string::npos);
    EXPECT_NE(c.bytes.find("<td><font color=\"#333366\">1</font></td></tr>\r\n"),
              std::string::npos);
    EXPECT_NE(c.bytes.find("<td><b><font color=\"#336633\">m\xB3/h</b></td>"), std::string::npos);
}

TEST(Conversion, NoRecordsAndAZeroFirstRecord) {
    fx::TempDir dir;
    fx::writeFile(dir / "empty.log", fx::header());
    auto c = convertFile(dir / "empty.log", dir / "out.csv", OutputFormat::Csv);
    EXPECT_EQ(c.bytes,
              ";;BaseNr.;12345-67;;;;\r\nDate;Time;pH;\xB0"
              "C;;;;\r\n");
    EXPECT_EQ(c.view.events, (std::vector<std::string>{"running", "p:0", "finished"}));

    c = convertFile(dir / "empty.log", dir / "out.htm", OutputFormat::Htm);
    EXPECT_EQ(c.bytes.substr(0, kFrame.size()), kFrame);
    EXPECT_EQ(c.bytes.substr(c.bytes.size() - kClose.size()), kClose);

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
    EXPECT_EQ(c.bytes.substr(0, c.bytes.find("\r\n")), ";;BaseNr.;\"12;34\";;ExtNr.;\"a\"\"b\";");

    // A semicolon as decimal separator quotes every number that holds it.
    fx::writeFile(dir / "ph.log", phLog());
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
    EXPECT_NE(c.bytes.find("a&amp;&quot;b"), std::string::npos);
}

TEST(Conversion, ProgressWhenTheFileChangedSinceTheScan) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    for (const int count : {0, 1}) {  // 0: no division; 1: the figure passes 100
        ConvertJob job = jobFor(dir / "ph.log", dir / "out.csv");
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
    fx::writeFile(dir / "short.log", fx::header().substr(0, 57));
    fx::writeFile(dir / "keep.csv", "precious\r\n");
    for (const auto* name : {"missing.log", "short.log"}) {
        for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
            fx::RecordingView view;
            try {
                convertFile(jobFor(dir / name, dir / "keep.csv", format), view);
                FAIL() << name;
            } catch (const platform::IoError& e) {
                EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            }
            EXPECT_TRUE(view.events.empty());
            EXPECT_EQ(fx::readFile(dir / "keep.csv"), "precious\r\n");
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keep.csv", "short.log"}));
}

TEST(Conversion, NeverWritesTheLoggerFile) {
    fx::TempDir dir;
    const std::string bytes = phLog();
    fx::writeFile(dir / "ph.log", bytes);
    fs::create_hard_link(dir / "ph.log", dir / "hard.csv");
    fs::create_directory(dir / "sub");
    std::vector<fs::path> outs = {dir / "ph.log", dir / "hard.csv", dir / "sub" / ".." / "ph.log"};
    std::vector<std::string> entries = {"hard.csv", "ph.log", "sub"};
    // Windows grants symbolic links only with a privilege, which Wine does not have.
    if (!fx::kWindows) {
        fs::create_symlink(dir / "ph.log", dir / "soft.csv");
        outs.push_back(dir / "soft.csv");
        entries = {"hard.csv", "ph.log", "soft.csv", "sub"};
    }
    for (const fs::path& out : outs) {
        for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
            fx::RecordingView view;
            try {
                convertFile(jobFor(dir / "ph.log", out, format), view);
                FAIL() << out;
            } catch (const platform::IoError& e) {
                EXPECT_NE(std::string(e.what()).find("logger file"), std::string::npos) << e.what();
            }
            EXPECT_EQ(fx::readFile(dir / "ph.log"), bytes);
        }
    }
    EXPECT_EQ(dir.entries(), entries);
}

TEST(Conversion, ReplacesAnExistingFileWholeAndFollowsLinks) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows grants symbolic links only with a privilege";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    fx::writeFile(dir / "real.csv", std::string(100000, 'x'));
    fs::create_symlink("real.csv", dir / "link.csv");
    fx::RecordingView view;
    convertFile(jobFor(dir / "ph.log", dir / "link.csv"), view);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
    EXPECT_EQ(fx::readFile(dir / "real.csv").substr(0, 9), ";;BaseNr.");
    EXPECT_EQ(fx::readFile(dir / "real.csv").size(), fx::readFile(dir / "link.csv").size());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.csv", "ph.log", "real.csv"}));
}

#ifndef _WIN32
TEST(Conversion, NewFileGetsPlainCreatePermissions) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    const mode_t old = ::umask(022);
    fx::RecordingView view;
    convertFile(jobFor(dir / "ph.log", dir / "out.csv"), view);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

#endif

TEST(Conversion, DeviceIsWrittenDirectly) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    fx::RecordingView view;
    for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
        EXPECT_NO_THROW(convertFile(jobFor(dir / "ph.log", fx::kNullDevice, format), view));
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ph.log"});
    if (fx::kWindows) {
        return;  // under Wine the host's /dev would show through drive Z:
    }
    EXPECT_TRUE(fs::is_character_file(fx::kNullDevice));
    if (fs::exists("/dev/full")) {
        try {
            convertFile(jobFor(dir / "ph.log", "/dev/full"), view);
            FAIL();
        } catch (const platform::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
        }
    }
}

#ifndef _WIN32
TEST(Conversion, WriteFailurePartWayLeavesTheOldFileAndNoTemporary) {
    fx::TempDir dir;
    std::vector<fx::Rec> recs(30000);
    for (auto& r : recs) {
        r.baseValue = 1234;
    }
    fx::writeFile(dir / "big.log", fx::logFile({}, recs));
    fx::writeFile(dir / "out.csv", "the old table\r\n");

    // The system refuses writes past 64 KiB, as a full disk would part-way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
        fx::RecordingView view;
        try {
            convertFile(jobFor(dir / "big.log", dir / "out.csv", format), view);
            ADD_FAILURE() << "no error";
        } catch (const platform::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("out.csv\""), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(".tmp"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
        EXPECT_EQ(view.states.back(), logger::ProgressState::Running);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(fx::readFile(dir / "out.csv"), "the old table\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.log", "out.csv"}));
}

TEST(Conversion, OutputFolderMissingOrNotWritable) {
    fx::TempDir dir;
    fx::writeFile(dir / "ph.log", phLog());
    fx::RecordingView view;
    EXPECT_THROW(convertFile(jobFor(dir / "ph.log", dir / "nowhere" / "out.csv"), view),
                 platform::IoError);
    if (fx::runningAsRoot()) {
        GTEST_SKIP() << "root writes into folders without write permission";
    }
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    try {
        convertFile(jobFor(dir / "ph.log", dir / "ro" / "out.csv"), view);
        FAIL();
    } catch (const platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
}
#endif

TEST(SaveBytes, WritesTheWholeFileAndNeverTheLoggerFile) {
    fx::TempDir dir;
    fx::writeFile(dir / "in.log", fx::logFile({}, {fx::Rec{}}));
    const std::string bytes("\x89PNG\r\n\x1a\n\0\1", 10);
    convert::saveBytes(dir / "out.png", dir / "in.log", bytes);
    EXPECT_EQ(fx::readFile(dir / "out.png"), bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.log", "out.png"}));

    const std::string before = fx::readFile(dir / "in.log");
    EXPECT_THROW(convert::saveBytes(dir / "in.log", dir / "in.log", bytes), platform::IoError);
    EXPECT_EQ(fx::readFile(dir / "in.log"), before);
    EXPECT_THROW(convert::saveBytes(dir / "nofolder" / "x.png", dir / "in.log", bytes),
                 platform::IoError);
}
