#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/workbook.h"
#include "logger/logreader.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "quality/flags.h"
#include "support/fixtures.h"

// Workbooks are read back with openpyxl, a reader the spreadsheet world uses, and compared
// with the CSV table of the same file: the workbook must show what the table says.
using namespace convert;
namespace fs = std::filesystem;

namespace {

struct Sheet {
    std::string name;
    std::string freeze;
    std::string filter;
    std::map<std::string, std::string> widths;
    std::map<std::pair<int, int>, std::pair<char, std::string>> cells;  // (row, column)
    std::map<std::string, std::string> print;  // "orientation", "fit", "rows", "header", ...
    std::map<std::pair<int, int>, std::string> fills;  // "FILL FONT" colours
    std::map<std::pair<int, int>, std::string> notes;
};

struct Book {
    std::string title;
    std::string created;
    std::vector<Sheet> sheets;
};

std::string after(const std::string& line, std::size_t n) {
    return line.size() > n ? line.substr(n) : std::string();
}

// What /usr/bin/python3 with openpyxl reads from the workbook, numbers shown with `dec`.
Book readBook(const fs::path& file, const std::string& dec, const fx::TempDir& dir) {
    const fs::path dump = dir / "dump.txt";
    const std::string cmd = "/usr/bin/python3 '" QUILLOGNT_READ_WORKBOOK "' '" + file.string() +
                            "' '" + dec + "' > '" + dump.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Book book;
    std::istringstream in(fx::readFile(dump));
    fs::remove(dump);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("title ")) {
            book.title = after(line, 6);
        } else if (line.starts_with("created ")) {
            book.created = after(line, 8);
        } else if (line.starts_with("sheet ")) {
            book.sheets.emplace_back();
            book.sheets.back().name = after(line, 6);
        } else if (line.starts_with("freeze ")) {
            book.sheets.back().freeze = after(line, 7);
        } else if (line.starts_with("filter ")) {
            book.sheets.back().filter = after(line, 7);
        } else if (line.starts_with("width ")) {
            std::istringstream w(after(line, 6));
            std::string column, width;
            w >> column >> width;
            book.sheets.back().widths[column] = width;
        } else if (line.starts_with("print ")) {
            const std::string rest = after(line, 6);
            const auto space = rest.find(' ');
            book.sheets.back().print[rest.substr(0, space)] =
                space == std::string::npos ? std::string() : rest.substr(space + 1);
        } else if (line.starts_with("fill ") || line.starts_with("note ")) {
            std::istringstream c(after(line, 5));
            int row = 0, column = 0;
            c >> row >> column;
            c.get();
            std::string text;
            std::getline(c, text);
            auto& to = line[0] == 'f' ? book.sheets.back().fills : book.sheets.back().notes;
            to[{row, column}] = text;
        } else if (line.starts_with("cell ")) {
            std::istringstream c(after(line, 5));
            int row = 0, column = 0;
            char kind = '?';
            c >> row >> column >> kind;
            c.get();
            std::string text;
            std::getline(c, text);
            book.sheets.back().cells[{row, column}] = {kind, text};
        }
    }
    return book;
}

// The data rows of a CSV table (its cells are ASCII), without the two header rows.
std::vector<std::vector<std::string>> csvDataRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (++n <= 2) {
            continue;
        }
        line.pop_back();  // CR
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ';')) {
            cells.push_back(cell);
        }
        cells.resize(8);
        rows.push_back(cells);
    }
    return rows;
}

ConvertJob jobFor(const fs::path& log, const fs::path& out, OutputFormat format,
                  logger::CalendarFormat calendar, const std::string& dec) {
    fx::RecordingView view;
    const auto scan = logger::scanSummary(log, calendar, view);
    return jobAfterScan(scan, log, out, format, calendar, dec);
}

void write(const fs::path& log, const fs::path& out, OutputFormat format,
           logger::CalendarFormat calendar = logger::CalendarFormat::Standard,
           const std::string& dec = ".") {
    fx::RecordingView view;
    convertFile(jobFor(log, out, format, calendar, dec), view);
}

// A flow base device with a counter and an extension, and records that a table shows as
// no valid date or time.
std::string mixedLog() {
    std::vector<fx::Rec> recs;
    fx::Rec a;  // 5.3.2023 7:05
    a.baseValue = 1234;
    a.baseTemp = -15;
    a.baseCount = {0x78, 0x56, 0x34, 0x12};
    a.extValue = 65000;
    a.extTemp = 231;
    recs.push_back(a);
    recs.push_back(fx::recordWithTime(0x30, 0x02, 0x24, 0x23, 0x59));  // 30 February
    recs.push_back(fx::recordWithTime(0x01, 0x13, 0x24, 0x00, 0x00));  // month 13
    recs.push_back(fx::recordWithTime(0x0A, 0x01, 0x24, 0x12, 0x3A));  // non-decimal digits
    recs.push_back(fx::recordWithTime(0x29, 0x02, 0x24, 0x24, 0x00));  // 29.2.2024 24:00
    recs.push_back(fx::recordWithTime(0x31, 0x12, 0x99, 0x00, 0x00));  // 31.12.2099 0:00
    fx::Rec big;
    big.baseValue = 9999;
    big.extValue = 12345;
    big.baseTemp = 32767;
    recs.push_back(big);
    return fx::logFile({.baseNr = "12345-67",
                        .extNr = "23456-78",
                        .baseType = 0x36,
                        .extType = 0x41,
                        .baseScale = 10},
                       recs);
}

// What the cells of mixedLog's date and time columns are: d a date or time, s text.
#ifdef _WIN32
constexpr bool kCountsOpenFiles = false;
#else
constexpr bool kCountsOpenFiles = true;
#endif

constexpr char kDateKinds[] = {'d', 's', 's', 's', 'd', 'd', 'd'};
constexpr char kTimeKinds[] = {'d', 'd', 'd', 's', 's', 'd', 'd'};

// "2024-1-5" as "2024-01-05", "7:05" as "07:05".
std::string isoPadded(const std::string& text) {
    std::string out;
    std::string digits;
    const auto flush = [&] {
        out += digits.size() == 1 ? "0" + digits : digits;
        digits.clear();
    };
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            flush();
            out += c;
        }
    }
    flush();
    return out;
}

bool readerMissing() {
    // The tests of a Windows build run under Wine, where the Linux reader is not at hand.
    return fx::kWindows || !fs::exists("/usr/bin/python3");
}

}  // namespace

// What needs no reader runs wherever the build writes workbooks, Windows included.
class WorkbookFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!workbookSupported()) {
            GTEST_SKIP() << "this build writes no workbooks";
        }
    }
    fx::TempDir dir;
};

class Workbook : public WorkbookFile {
  protected:
    void SetUp() override {
        WorkbookFile::SetUp();
        if (!IsSkipped() && readerMissing()) {
            GTEST_SKIP() << "needs /usr/bin/python3 with openpyxl";
        }
    }
};

// Every cell as the table has it, for both calendars and both separators: a valid date or
// time a real one, every reading a number, every other cell the table's text.
TEST_F(Workbook, CellsShowTheCsvTable) {
    fx::writeFile(dir / "a.log", mixedLog());
    fx::writeFile(dir / "ph.log", fx::logFile({}, {fx::recordAt(1, 0, 0), fx::recordAt(2, 13, 7)}));
    struct Case {
        const char* log;
        logger::CalendarFormat calendar;
        const char* dec;
    };
    const Case cases[] = {
        {"a.log", logger::CalendarFormat::Standard, "."},
        {"a.log", logger::CalendarFormat::Standard, ","},
        {"a.log", logger::CalendarFormat::Iso, "."},
        {"a.log", logger::CalendarFormat::Iso, ","},
        {"ph.log", logger::CalendarFormat::Standard, ","},  // no extension device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + c.dec);
        write(dir / c.log, dir / "t.csv", OutputFormat::Csv, c.calendar, c.dec);
        write(dir / c.log, dir / "t.xlsx", OutputFormat::Xlsx, c.calendar, c.dec);
        const auto rows = csvDataRows(fx::readFile(dir / "t.csv"));
        const Book book = readBook(dir / "t.xlsx", c.dec, dir);
        ASSERT_EQ(book.sheets.size(), 1u);
        const Sheet& s = book.sheets[0];
        std::size_t cellsSeen = 2;  // the two header rows below
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t col = 0; col < 8; ++col) {
                const std::string& want = rows[r][col];
                const auto at = s.cells.find({static_cast<int>(r) + 3, static_cast<int>(col) + 1});
                if (want.empty()) {
                    EXPECT_EQ(at, s.cells.end()) << "row " << r << " column " << col;
                    continue;
                }
                ASSERT_NE(at, s.cells.end()) << "row " << r << " column " << col;
                ++cellsSeen;
                // Readings are numbers; a date or time is one when the table's text is valid.
                const bool mixed = c.log == std::string("a.log");
                const char kind = col == 0 && mixed   ? kDateKinds[r]
                                  : col == 1 && mixed ? kTimeKinds[r]
                                  : col < 2           ? 'd'
                                                      : 'n';
                // In the ISO calendar a real date or time shows as ISO 8601 does.
                const bool iso = c.calendar == logger::CalendarFormat::Iso;
                EXPECT_EQ(at->second.second, kind == 'd' && iso ? isoPadded(want) : want)
                    << "row " << r << " column " << col;
                EXPECT_EQ(at->second.first, kind)
                    << "row " << r << " column " << col << " " << want;
            }
        }
        std::size_t headerCells = 0;
        for (const auto& [pos, cell] : s.cells) {
            headerCells += pos.first <= 2 ? 1 : 0;
        }
        EXPECT_EQ(s.cells.size(), cellsSeen - 2 + headerCells);
    }
}

TEST_F(Workbook, HeaderRowsSheetAndDocument) {
    fx::writeFile(dir / "a.log", mixedLog());
    write(dir / "a.log", dir / "a.xlsx", OutputFormat::Xlsx);
    const Book book = readBook(dir / "a.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 1u);
    const Sheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "12345-67");
    EXPECT_EQ(s.freeze, "A3");
    EXPECT_EQ(s.filter, "A2:G9");  // the table's seven columns: the extension has no counter
    using Cell = std::pair<char, std::string>;
    const std::map<std::pair<int, int>, Cell> header = {
        {{1, 3}, {'s', "BaseNr."}},  {{1, 4}, {'s', "12345-67"}}, {{1, 6}, {'s', "ExtNr."}},
        {{1, 7}, {'s', "23456-78"}}, {{2, 1}, {'s', "Date"}},     {{2, 2}, {'s', "Time"}},
        {{2, 4}, {'s', "°C"}},       {{2, 5}, {'s', "Volume"}},   {{2, 7}, {'s', "°C"}},
    };
    for (const auto& [pos, cell] : header) {
        EXPECT_EQ(s.cells.at(pos), cell) << pos.first << "," << pos.second;
    }
    // Units in Unicode, whatever the 8-bit code page of the CSV table.
    EXPECT_EQ(s.cells.at({2, 3}).second, "m³/h");
    // Every column with cells gets a width that holds its widest text; the empty one none.
    for (const char* column : {"A", "B", "C", "D", "E", "F", "G"}) {
        EXPECT_TRUE(s.widths.contains(column)) << column;
    }
    EXPECT_FALSE(s.widths.contains("H"));
    EXPECT_GE(std::stod(s.widths.at("A")), 10.0);
    EXPECT_EQ(book.title, "Logger 12345-67 / 23456-78, 5.3.2023 7:05 – 5.3.2023 7:05");
    EXPECT_EQ(book.created.substr(0, 10), "2000-01-01");
}

// The same file gives the same bytes on every run: no clock time anywhere in the file.
TEST_F(WorkbookFile, SameFileSameBytes) {
    fx::writeFile(dir / "a.log", mixedLog());
    write(dir / "a.log", dir / "one.xlsx", OutputFormat::Xlsx);
    fs::last_write_time(dir / "a.log", fs::last_write_time(dir / "a.log") - std::chrono::hours(30));
    write(dir / "a.log", dir / "two.xlsx", OutputFormat::Xlsx);
    EXPECT_EQ(fx::readFile(dir / "one.xlsx"), fx::readFile(dir / "two.xlsx"));
}

// A table longer than a sheet goes on in further sheets that repeat the header rows.
TEST_F(Workbook, MoreRowsThanASheetHolds) {
    std::vector<fx::Rec> recs;
    for (int i = 0; i < 7; ++i) {
        recs.push_back(fx::recordAt(i + 1, 10, i));
    }
    fx::writeFile(dir / "a.log", fx::logFile({.baseNr = "S[1]"}, recs));
    write(dir / "a.log", dir / "t.csv", OutputFormat::Csv);
    const auto rows = csvDataRows(fx::readFile(dir / "t.csv"));

    const ConvertJob job = jobFor(dir / "a.log", dir / "t.xlsx", OutputFormat::Xlsx,
                                  logger::CalendarFormat::Standard, ".");
    logger::LogFileSource source({job.logFile, "a.log"});
    fx::RecordingView view;
    writeWorkbook(job, source, view, 5);  // two header rows and three records a sheet

    const Book book = readBook(dir / "t.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 3u);
    const std::vector<std::string> names = {"S_1_", "S_1_ (2)", "S_1_ (3)"};
    // The filter covers the table's four columns (no counter, no extension).
    const std::vector<std::string> filters = {"A2:D5", "A2:D5", "A2:D3"};
    std::size_t next = 0;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const Sheet& s = book.sheets[i];
        EXPECT_EQ(s.name, names[i]);
        EXPECT_EQ(s.freeze, "A3");
        EXPECT_EQ(s.filter, filters[i]);
        EXPECT_EQ(s.cells.at({1, 4}).second, "S[1]");
        EXPECT_EQ(s.cells.at({2, 3}).second, "pH");
        for (int r = 3; s.cells.contains({r, 1}); ++r, ++next) {
            ASSERT_LT(next, rows.size());
            EXPECT_EQ(s.cells.at({r, 1}).second, rows[next][0]);
            EXPECT_EQ(s.cells.at({r, 3}).second, rows[next][2]);
        }
    }
    EXPECT_EQ(next, rows.size());  // nothing dropped, nothing twice
    EXPECT_EQ(view.progress.back(), 100);
}

// Characters a workbook cannot hold come back as they were: control characters, and a
// text that reads like the format's own escape.
TEST_F(Workbook, SerialNumbersOfAnyCharacter) {
    const std::string serial = "A\x01_x0041_:\x7F\xB0";
    fx::writeFile(dir / "a.log", fx::logFile({.baseNr = serial}, {fx::recordAt(1, 0, 0)}));
    write(dir / "a.log", dir / "a.xlsx", OutputFormat::Xlsx);
    const Book book = readBook(dir / "a.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].cells.at({1, 4}).second, "A\x01_x0041_:\x7F°");
    EXPECT_EQ(book.sheets[0].name, "A__x0041___°");
}

// Serial numbers stand in the printed page header too, where "&" starts a code and the
// library takes "&G" and "&[Picture]" for pictures: the workbook is written all the same.
TEST_F(Workbook, SerialNumbersThatLookLikePageHeaderCodes) {
    for (const std::string serial : {"A&G", "&[Picture]", "x&g&&[y", "&"}) {
        SCOPED_TRACE(serial);
        fx::writeFile(dir / "a.log", fx::logFile({.baseNr = serial}, {fx::recordAt(1, 0, 0)}));
        write(dir / "a.log", dir / "a.xlsx", OutputFormat::Xlsx);
        const Book book = readBook(dir / "a.xlsx", ".", dir);
        ASSERT_EQ(book.sheets.size(), 1u);
        EXPECT_EQ(book.sheets[0].cells.at({1, 4}).second, serial);
    }
}

// A window toolkit sets the user's locale, where numbers are written "1,5": the workbook's
// numbers and widths stay as the format demands.
TEST_F(Workbook, UserLocaleDoesNotReachTheFile) {
    fx::writeFile(dir / "a.log", mixedLog());
    write(dir / "a.log", dir / "c.xlsx", OutputFormat::Xlsx);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no German locale installed";
    }
    try {
        write(dir / "a.log", dir / "de.xlsx", OutputFormat::Xlsx);
    } catch (...) {
        std::setlocale(LC_ALL, before.c_str());
        throw;
    }
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(fx::readFile(dir / "de.xlsx"), fx::readFile(dir / "c.xlsx"));
}

// Output safety as for the tables: a failure names the file, leaves no temporary file, and
// keeps an existing file; the logger file is never the output.
TEST_F(WorkbookFile, FailuresLeaveNothingBehind) {
    fx::writeFile(dir / "a.log", mixedLog());
    fx::writeFile(dir / "old.xlsx", "old");
    EXPECT_THROW(write(dir / "a.log", dir / "no-folder" / "x.xlsx", OutputFormat::Xlsx),
                 platform::IoError);
    EXPECT_THROW(write(dir / "a.log", dir / "a.log", OutputFormat::Xlsx), platform::IoError);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log", "old.xlsx"}));
    EXPECT_EQ(fx::readFile(dir / "a.log"), mixedLog());

    write(dir / "a.log", dir / "old.xlsx", OutputFormat::Xlsx);
    EXPECT_EQ(fx::readFile(dir / "old.xlsx").substr(0, 2), "PK");
    write(dir / "a.log", fx::kNullDevice, OutputFormat::Xlsx);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log", "old.xlsx"}));
}

// A conversion stopped part-way (here by its progress view) leaves no file behind and no
// file open: the sheets' own temporary files go with it.
TEST_F(WorkbookFile, StoppedPartWayLeavesNothingOpen) {
    struct Stop : logger::Progress {
        void setPercent(int p) override {
            if (p >= 50) {
                throw std::runtime_error("stopped");
            }
        }
    };
    std::vector<fx::Rec> recs(40);
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    // A sheet's temporary file still open would stay in the folder on Windows, where an open
    // file cannot be removed; elsewhere it would be gone from the folder and only the
    // process's open files tell. Under Wine those are Wine's as much as ours, and it opens
    // some of its own meanwhile when the machine is busy.
    const auto openFiles = [] {
        std::size_t n = 0;
        if (kCountsOpenFiles) {
            std::error_code ec;
            for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; ++it) {
                ++n;
            }
        }
        return n;
    };
    const ConvertJob job = jobFor(dir / "a.log", dir / "a.xlsx", OutputFormat::Xlsx,
                                  logger::CalendarFormat::Standard, ".");
    // The system may keep files of its own open from the first use of a call on: one pass
    // over the file before counting.
    logger::LogFileSource({job.logFile, "a.log"}).close();
    const std::size_t before = openFiles();
    {
        logger::LogFileSource source({job.logFile, "a.log"});
        Stop stop;
        EXPECT_THROW(writeWorkbook(job, source, stop, 12), std::runtime_error);
    }
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.log"});
}

TEST(WorkbookNames, SheetNamesKeepTheFormatsRules) {
    struct Case {
        const char* serial;
        int part;
        const char* name;
    };
    const Case cases[] = {
        {"12345-67", 1, "12345-67"},
        {"12345-67", 2, "12345-67 (2)"},
        {"a[b]:c*d?e/f\\g", 1, "a_b__c_d_e_f_g"},
        {"'quoted'", 1, "quoted"},
        {"", 1, "Sheet"},
        {"''", 3, "Sheet (3)"},
        {"History", 1, "History_"},
        {"HISTORY", 1, "HISTORY_"},
        {"\x01\x1F", 1, "__"},
        {"0123456789012345678901234567890123", 1, "0123456789012345678901234567890"},
        {"0123456789012345678901234567890123", 12, "01234567890123456789012345 (12)"},
        // A character is cut whole: 30 ASCII and one two-byte character fit, not two.
        {"012345678901234567890123456789°°", 1, "012345678901234567890123456789°"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sheetName(c.serial, c.part), c.name) << c.serial << " " << c.part;
    }
}

TEST(WorkbookNames, TextEscapes) {
    EXPECT_EQ(workbookText("a\tb\nc"), "a\tb\nc");
    EXPECT_EQ(workbookText(std::string("\x00\x01\r", 3)), "_x0000__x0001__x000D_");
    EXPECT_EQ(workbookText("_x00e9_ _x12_ _xZZZZ_"), "_x005F_x00e9_ _x12_ _xZZZZ_");
    EXPECT_EQ(workbookText("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD"), "_xFFFE__xFFFF_\xEF\xBF\xBD");
}

// A printed sheet is filed: across, one page wide, the header rows on every page, the
// station and period above, the page number below; the filter covers the table's columns
// and no empty one beside them.
TEST_F(Workbook, PrintsOnePageWideWithHeaderRowsAndStation) {
    const std::vector<fx::Rec> two = {fx::recordAt(1, 8, 0), fx::recordAt(2, 9, 30)};
    struct Case {
        const char* name;
        fx::Header header;
        logger::CalendarFormat calendar;
        const char* filter;
        const char* pageHeader;  // left|centre|right
    };
    const Case cases[] = {
        {"no extension, no counter",
         {},
         logger::CalendarFormat::Standard,
         "A2:D4",
         "Logger 12345-67|Page|1.1.2024 8:00 \u2013 2.1.2024 9:30"},
        {"a flow meter",
         {.baseType = 0x36},
         logger::CalendarFormat::Iso,
         "A2:E4",
         "Logger 12345-67|Page|2024-01-01 08:00 \u2013 2024-01-02 09:30"},
        {"an extension without counter",
         {.extNr = "A&B", .extType = 0x41, .extScale = 1},
         logger::CalendarFormat::Standard,
         "A2:G4",
         // "&" starts a code in a page header: "&&" is shown as one "&".
         "Logger 12345-67 / A&&B|Page|1.1.2024 8:00 \u2013 2.1.2024 9:30"},
        {"both with counters",
         {.extNr = "23456-78", .baseType = 0x36, .extType = 0x46, .extScale = 1},
         logger::CalendarFormat::Standard,
         "A2:H4",
         "Logger 12345-67 / 23456-78|Page|1.1.2024 8:00 \u2013 2.1.2024 9:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx::writeFile(dir / "p.log", fx::logFile(c.header, two));
        write(dir / "p.log", dir / "p.xlsx", OutputFormat::Xlsx, c.calendar);
        const Book book = readBook(dir / "p.xlsx", ".", dir);
        ASSERT_EQ(book.sheets.size(), 1u);
        const Sheet& s = book.sheets[0];
        EXPECT_EQ(s.filter, c.filter);
        EXPECT_EQ(s.print.at("orientation"), "landscape");
        EXPECT_EQ(s.print.at("fit"), "1 0");
        EXPECT_EQ(s.print.at("rows"), "$1:$2");
        // The header's left part names the station, its right part the period.
        std::string header = s.print.at("header");
        const std::string want = c.pageHeader;
        EXPECT_EQ(header.substr(0, header.find('|')), want.substr(0, want.find('|')));
        EXPECT_EQ(header.substr(header.rfind('|') + 1), want.substr(want.rfind('|') + 1));
        EXPECT_EQ(s.print.at("footer"), "|Page &P of &N|");
    }

    // Every sheet of a table longer than a sheet prints the same way.
    std::vector<fx::Rec> many;
    for (int m = 0; m < 7; ++m) {
        many.push_back(fx::recordAt(1, 0, m));
    }
    fx::writeFile(dir / "m.log", fx::logFile({}, many));
    fx::RecordingView view;
    const ConvertJob job = jobFor(dir / "m.log", dir / "m.xlsx", OutputFormat::Xlsx,
                                  logger::CalendarFormat::Standard, ".");
    logger::LogFileSource source({dir / "m.log", "m.log"});
    writeWorkbook(job, source, view, 5);
    const Book book = readBook(dir / "m.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 3u);
    for (const Sheet& s : book.sheets) {
        EXPECT_EQ(s.print.at("rows"), "$1:$2") << s.name;
        EXPECT_EQ(s.print.at("fit"), "1 0") << s.name;
        EXPECT_EQ(s.print.at("header").substr(0, 15), "Logger 12345-67") << s.name;
    }
}

// A date or time cell that is no valid one keeps the table's text, in a style of its own
// and with a note holding the record's bytes; valid cells carry neither.
TEST_F(Workbook, CellsWithoutAValidDateOrTimeAreMarked) {
    std::vector<fx::Rec> recs = {fx::recordAt(1, 8, 0)};
    recs.push_back(fx::recordWithTime(0x1A, 0x01, 0x24, 0x08, 0x20));  // reads "20.1.2024"
    recs.push_back(fx::recordWithTime(0x01, 0x02, 0x24, 0x24, 0x00));  // 24:00
    recs.push_back(fx::recordWithTime(0x30, 0x02, 0x24, 0x3A, 0x00));  // both
    fx::writeFile(dir / "x.log", fx::logFile({}, recs));
    struct Case {
        int row;
        int column;
        const char* text;
        const char* note;  // nullptr: a valid cell, unmarked
    };
    const Case cases[] = {
        {3, 1, "1.1.2024", nullptr},
        {3, 2, "8:00", nullptr},
        {4, 1, "20.1.2024",
         "No valid date. Record 2, its 21 bytes (day, month, year, hour, "
         "minute first): 1A 01 24 08 20"},
        {4, 2, "8:20", nullptr},
        {5, 1, "1.2.2024", nullptr},
        {5, 2, "24:00",
         "No valid time. Record 3, its 21 bytes (day, month, year, hour, "
         "minute first): 01 02 24 24 00"},
        {6, 1, "30.2.2024", "No valid date. Record 4"},
        {6, 2, "40:00", "No valid time. Record 4"},
    };
    write(dir / "x.log", dir / "x.xlsx", OutputFormat::Xlsx);
    const Book book = readBook(dir / "x.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 1u);
    const Sheet& s = book.sheets[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        const std::pair<int, int> at{c.row, c.column};
        ASSERT_TRUE(s.cells.contains(at));
        EXPECT_EQ(s.cells.at(at).second, c.text);
        if (c.note == nullptr) {
            EXPECT_EQ(s.cells.at(at).first, 'd');
            EXPECT_FALSE(s.fills.contains(at));
            EXPECT_FALSE(s.notes.contains(at));
            continue;
        }
        EXPECT_EQ(s.cells.at(at).first, 's');
        EXPECT_EQ(s.fills.count(at) ? s.fills.at(at) : "", "FFC7CE 9C0006");
        ASSERT_TRUE(s.notes.contains(at));
        EXPECT_TRUE(s.notes.at(at).starts_with(c.note)) << s.notes.at(at);
    }
    EXPECT_EQ(s.notes.size(), 4u);
}

// In a time basis the records' true instants are a ninth column of real date-times in UTC,
// a record without an instant leaves its cell empty; the eight columns are as without.
TEST_F(Workbook, InstantsAreANinthColumnOfDateTimes) {
    FX_SKIP_WITHOUT_ZONES();
    const std::vector<fx::Rec> recs = {
        fx::recordOn("2025-10-26 02:30"), fx::recordWithTime(0x30, 0x02, 0x25, 0, 0),
        fx::recordOn("2025-10-26 02:45"), fx::recordOn("2025-10-26 02:00"),
        fx::recordOn("2025-10-26 02:15")};
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    write(dir / "a.log", dir / "plain.xlsx", OutputFormat::Xlsx);
    ConvertJob job = jobFor(dir / "a.log", dir / "a.xlsx", OutputFormat::Xlsx,
                            logger::CalendarFormat::Standard, ".");
    job.basis = logger::TimeBasis::parse("Europe/Berlin");
    job.clockChecks = {logger::parseClockCheck("2025-10-26 03:00=-60")};
    fx::RecordingView view;
    convertFile(job, view);
    const Book plain = readBook(dir / "plain.xlsx", ".", dir);
    const Book book = readBook(dir / "a.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 1u);
    const Sheet& s = book.sheets[0];
    using Cell = std::pair<char, std::string>;
    EXPECT_EQ(s.cells.at({1, 9}), Cell('s', "Europe/Berlin"));
    EXPECT_EQ(s.cells.at({2, 9}), Cell('s', "UTC"));
    // 2:30 and 2:45 summer time, 30 February none, 2:00 and 2:15 winter time; the clock
    // fell behind by a minute from the first record to 3:00 winter time, 90 minutes on.
    EXPECT_EQ(s.cells.at({3, 9}), Cell('d', "2025-10-26 00:30:00 UTC"));
    EXPECT_FALSE(s.cells.contains({4, 9}));
    EXPECT_EQ(s.cells.at({5, 9}), Cell('d', "2025-10-26 00:45:10 UTC"));
    EXPECT_EQ(s.cells.at({6, 9}), Cell('d', "2025-10-26 01:00:20 UTC"));
    EXPECT_EQ(s.cells.at({7, 9}), Cell('d', "2025-10-26 01:15:30 UTC"));
    EXPECT_EQ(s.filter, "A2:I7");
    EXPECT_TRUE(s.widths.contains("I"));
    const Sheet& p = plain.sheets[0];
    for (const auto& [pos, cell] : p.cells) {
        EXPECT_EQ(s.cells.at(pos), cell) << pos.first << "," << pos.second;
    }
}

// With quality flags: six text columns after the others, headed "QC" and "Flag ...", and
// each judged value filled by its flag, pale yellow for suspect, pale red for fail.
TEST_F(Workbook, FlagColumnsAndFilledValues) {
    std::vector<fx::Rec> records;
    for (const int ph : {700, 700, 1500, 700, 1000}) {
        fx::Rec r = fx::recordAt(1, 0, static_cast<int>(records.size()) * 10);
        r.baseValue = static_cast<std::uint16_t>(ph);
        records.push_back(r);
    }
    fx::writeFile(dir / "a.log", fx::logFile({}, records));
    const quality::PassOpener open = [this] { return fx::source(dir / "a.log"); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    quality::FlagPass flags(
        quality::parseSettings("[base.value]\nrange = { fail = [0, 14], suspect = [0, 9] }",
                               "s.toml"),
        plan, open, {});
    const convert::ConvertJob job = fx::phJob(dir / "a.log", dir / "t.xlsx", OutputFormat::Xlsx);
    logger::Progress view;
    writeWorkbook(job, *source, view, convert::kSheetRows, &flags);
    const Book book = readBook(dir / "t.xlsx", ".", dir);
    ASSERT_EQ(book.sheets.size(), 1u);
    const Sheet& s = book.sheets[0];
    const auto cell = [&s](int row, int column) {
        const auto at = s.cells.find({row, column});
        return at == s.cells.end() ? std::string("-")
                                   : std::string(1, at->second.first) + " " + at->second.second;
    };
    EXPECT_EQ(cell(1, 9), "s QC");
    EXPECT_EQ(cell(1, 10), "-");
    EXPECT_EQ(cell(2, 9), "s Flag pH");
    EXPECT_EQ(cell(2, 10), "s Flag °C");
    EXPECT_EQ(cell(2, 14), "s Flag");
    EXPECT_EQ(cell(3, 9), "s 1");
    EXPECT_EQ(cell(3, 10), "s 2");
    EXPECT_EQ(cell(3, 11), "-");  // no counter column: its flag column stays empty
    EXPECT_EQ(cell(5, 9), "s 4 range");
    EXPECT_EQ(cell(7, 9), "s 3 range");
    EXPECT_EQ(cell(5, 3), "n 15.000");
    EXPECT_EQ(s.fills, (std::map<std::pair<int, int>, std::string>{{{5, 3}, "FFCCCC -"},
                                                                   {{7, 3}, "FFF2CC -"}}));
    EXPECT_EQ(s.filter, "A2:N7");
}
