// The report's daily values: for a series longer than two days, a table of its days for
// each value and counter, read back with pdftotext against the converter's --every day,
// and for a counter a bar chart of its daily consumption that fits the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/chartwindow.h"
#include "app/report.h"
#include "archive/seriesref.h"
#include "clirun.h"
#include "fakeservices.h"
#include "logger/chartdata.h"
#include "logger/encode.h"
#include "qpath.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

const std::string kNoDisplay =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR";

// A flow base device (m³/h) and its counter: `days` days of a record every 30 minutes, a
// gap late on the second day, and the counter set back once on the fourth.
std::string flowLog(int days) {
    std::vector<fx::Rec> recs = fx::recordsEvery("2024-03-01 00:00", 30, 90);
    const auto after = fx::recordsEvery("2024-03-02 23:00", 30, days * 48 - 94);
    recs.insert(recs.end(), after.begin(), after.end());
    std::uint64_t count = 5000;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].baseValue = static_cast<std::uint16_t>(1200 + (i * 37) % 450);
        recs[i].baseTemp = static_cast<std::int16_t>(95 + (i * 13) % 40);
        count = i == 150 ? 12 : count + 3 + (i * 7) % 11;
        recs[i].baseCount = logger::countToBcd(count);
    }
    return fx::logFile({.baseType = 0x36}, recs);
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    return parts;
}

// The words of each line of the text.
std::vector<std::vector<std::string>> lineWords(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : split(text, '\n')) {
        std::istringstream in(line);
        std::vector<std::string> words;
        // "6 %" may come back as "6%": a percent is one word either way.
        for (std::string w; in >> w;) {
            if (w == "%" && !words.empty()) {
                words.back() += w;
            } else {
                words.push_back(w);
            }
        }
        lines.push_back(words);
    }
    return lines;
}

// The report's table rows of one quantity as pdftotext reads them: per day of the
// converter's CSV (Date;Time;Records;Expected;value n;mean;min;max;temperature n;mean;min;
// max;consumption;set back), the words date, records, percent, then the quantity's cells.
std::vector<std::vector<std::string>> expectedRows(const std::string& csv, std::size_t first,
                                                   std::size_t cells) {
    std::vector<std::vector<std::string>> rows;
    const auto lines = split(csv, '\n');
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> c = split(line, ';');
        c.resize(14);
        std::vector<std::string> row = {c[0], c[2]};
        if (!c[3].empty()) {
            row.push_back(std::to_string(std::stoll(c[2]) * 100 / std::stoll(c[3])) + "%");
        }
        for (std::size_t k = first; k < first + cells; ++k) {
            if (!c[k].empty()) {
                row.push_back(c[k]);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Finds, in order, the report's rows of the value, the temperature and the counter, each a
// table of its own, as the converter's CSV has them.
void expectDays(const std::string& text, const std::string& csv) {
    const auto lines = lineWords(text);
    auto from = lines.begin();
    for (const auto& [first, cells] :
         {std::pair<std::size_t, std::size_t>{5, 3}, {9, 3}, {12, 2}}) {
        const auto rows = expectedRows(csv, first, cells);
        ASSERT_GE(rows.size(), 4u);
        for (const auto& row : rows) {
            const auto found = std::find(from, lines.end(), row);
            ASSERT_NE(found, lines.end()) << "no row " << row[0] << " " << row[1] << " ... "
                                          << row.back() << " of the column at " << first;
            from = found;
        }
    }
}

}  // namespace

// The daily table of each quantity holds the converter's figures of each day, in the
// calendar, separator and time basis of the report; a counter has its bar chart.
TEST(ReportDays, TheDailyValuesAreTheConvertersDays) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", flowLog(5));
    struct Case {
        std::vector<std::string> options;
        std::string heading;
    };
    const Case cases[] = {
        {{"-d", "."}, "Daily values"},
        {{"-d", ",", "-c", "iso"}, "Daily values"},
        {{"-d", ".", "--time-basis", "UTC+01:00", "--clock-off", "2024-03-03 10:00=120"},
         "Daily values (days in UTC)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> report = {"--report", "r.pdf", "--language", "en"};
        report.insert(report.end(), c.options.begin(), c.options.end());
        report.push_back("a.log");
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, report, kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> convert = {"-q", "--every", "day", "-o", "d.csv"};
        convert.insert(convert.end(), c.options.begin(), c.options.end());
        convert.push_back("a.log");
        ASSERT_EQ(runProgram(QUILLOGNT_CONVERT_BIN, dir, convert).status, 0);
        const std::string csv = fx::readFile(dir / "d.csv");
        const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(c.heading + "\n"), std::string::npos);
        EXPECT_NE(text.out.find("Daily consumption: Volume (base)"), std::string::npos);
        const auto lines = lineWords(text.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::vector<std::string>{"Date", "Records", "Complete", "Mean",
                                                     "Minimum", "Maximum"}),
                  lines.end());
        expectDays(text.out, csv);
    }
    // A day of the gap is incomplete: no mean, and the set back is counted on its day.
    const std::string csv = fx::readFile(dir / "d.csv");
    EXPECT_NE(csv.find(";1\r\n"), std::string::npos) << csv;
}

// Two days or less: the report has no daily values.
TEST(ReportDays, ASeriesOfTwoDaysHasNone) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log",
                  fx::logFile({.baseType = 0x36}, fx::recordsEvery("2024-03-01 00:00", 30, 96)));
    const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                                {"--report", "r.pdf", "--language", "en", "a.log"}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
    EXPECT_EQ(text.out.find("Daily values"), std::string::npos);
    EXPECT_EQ(text.out.find("Daily consumption"), std::string::npos);
}

// A long series in every language: the daily pages are counted in "page n of m", and no
// text of theirs (table, chart's figures and dates) leaves the page or runs into another.
TEST(ReportDays, TheDailyPagesFitAndAreCounted) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", flowLog(75));
    const std::vector<logger::SourceFile> files = {{dir / "a.log", "a.log"}};
    const logger::ChartData data = [&] {
        const auto source = logger::openSeries(files);
        return logger::loadChart(*source, {});
    }();
    for (int lang = 0; lang < 4; ++lang) {
        SCOPED_TRACE("language " + std::to_string(lang));
        ReportInput in;
        in.data = &data;
        in.files = {"a.log"};
        in.language = lang;
        in.made = QDate(2025, 12, 31);
        in.pass = [&files] { return archive::openPass(files); };
        std::vector<DrawnText> drawn;
        fx::writeFile(dir / "r.pdf", reportPdf(in, &drawn).toStdString());
        const CliRun info = runProgram("pdfinfo", dir, {"r.pdf"});
        const int pages = std::atoi(info.out.c_str() + info.out.find("Pages:") + 6);
        // Three tables of 75 days, over several pages, and the chart.
        EXPECT_GE(pages, 5);
        int lastPage = 0;
        for (const DrawnText& t : drawn) {
            lastPage = std::max(lastPage, t.page);
        }
        EXPECT_EQ(lastPage, pages);
        int footers = 0;
        const QRegularExpression footer(QStringLiteral("^\\D+ (\\d+)\\D+(\\d+)$"));
        for (const DrawnText& t : drawn) {
            const auto m = footer.match(t.text);
            if (m.hasMatch() && m.captured(1).toInt() == t.page && t.box.top() > 800) {
                EXPECT_EQ(m.captured(2).toInt(), pages) << t.text.toStdString();
                ++footers;
            }
        }
        EXPECT_EQ(footers, pages);
        const QRectF printable(40 - 0.5, 10, 595 - 80 + 1, 842 - 20);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const DrawnText& t = drawn[i];
            EXPECT_TRUE(printable.contains(t.box))
                << "page " << t.page << ": \"" << t.text.toStdString() << "\" leaves the page";
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                const DrawnText& u = drawn[j];
                EXPECT_FALSE(t.page == u.page && t.box.adjusted(0, 1, 1, -1).intersects(u.box))
                    << "page " << t.page << ": \"" << t.text.toStdString() << "\" runs into \""
                    << u.text.toStdString() << "\"";
            }
        }
    }
}

// The chart window's "Save report" has them too, in the time basis chosen there.
TEST(ReportDays, TheChartWindowsReportHasThemInItsBasis) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", flowLog(4));
    FakeServices services;
    ChartWindow w{nullptr, [] { return logger::CalendarFormat::Standard; }, services};
    w.setSeries({{dir / "a.log", "a.log"}});
    w.show();
    QApplication::processEvents();
    ASSERT_NE(w.data(), nullptr);
    for (const auto& [basis, heading] :
         {std::pair<const char*, std::string>{"local", "Daily values\n"},
          {"UTC+01:00", "Daily values (days in UTC)\n"}}) {
        SCOPED_TRACE(basis);
        ASSERT_TRUE(w.chooseBasis(basis));
        services.exportAnswer = q(dir / "r.pdf");
        w.exportPdf();
        ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
        const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
        EXPECT_NE(text.out.find(heading), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Volume (base)"), std::string::npos);
    }
    w.close();
}

// An archive series' report has the daily values of the archive program's export --every
// day, on both engines.
TEST(ReportDays, AnArchiveSeriesHasTheExportsDays) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    for (const fx::Engine engine : fx::kEngines) {
        SCOPED_TRACE(fx::engineName(engine));
        const fx::TempDir dir;
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            continue;  // no server to use
        }
        fx::writeFile(dir / "a.log", flowLog(4));
        ASSERT_EQ(
            runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", *location, "import", "a.log"}).status,
            0);
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                                    {"--report", "r.pdf", "--language", "en", "-d", ".",
                                     "--archive", *location, "--station", "12345-67"},
                                    kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        const CliRun exported = runProgram(
            QUILLOGNT_ARCHIVE_BIN, dir,
            {"--db", *location, "export", "12345-67", "--every", "day", "-d", ".", "-o", "d.csv"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
        EXPECT_NE(text.out.find("Daily values\n"), std::string::npos);
        expectDays(text.out, fx::readFile(dir / "d.csv"));
    }
}
