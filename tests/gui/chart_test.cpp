#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/chartview.h"
#include "app/chartwindow.h"
#include "app/mainwindow.h"
#include "app/report.h"
#include "app/svgexport.h"
#include "app/windowservices.h"
#include "clirun.h"
#include "controls.h"
#include "convert/outputtarget.h"
#include "fakeservices.h"
#include "lang/language.h"
#include "logger/timebasis.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "qpath.h"
#include "support/fixtures.h"
#include "svgcheck.h"

namespace {

std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

// Records at the given minutes of 1.1.2024, readings climbing by one per record.
std::string logAt(const std::vector<int>& minutes, bool ext = false) {
    fx::Header h;
    if (ext) {
        h.extNr = "EXT-9";
        h.extType = 0x32;
        h.extScale = 1;
    }
    std::vector<fx::Rec> recs;
    std::uint16_t value = 700;
    for (const int m : minutes) {
        fx::Rec r;
        r.day = 0x01;
        r.month = 0x01;
        r.year = 0x24;
        r.hour = bcd(m / 60);
        r.minute = bcd(m % 60);
        r.baseValue = value++;
        r.baseTemp = 231;
        r.extValue = 1234;
        recs.push_back(r);
    }
    return fx::logFile(h, recs);
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int m = from; m <= to; ++m) {
        v.push_back(m);
    }
    return v;
}

ChartWindow* chartWindow() {
    ChartWindow* found = nullptr;
    for (auto* w : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<ChartWindow*>(w)) {
            EXPECT_EQ(found, nullptr) << "more than one chart window";
            found = c;
        }
    }
    return found;
}

struct Chart : ::testing::Test {
    fx::TempDir dir;
    FakeServices services;
    ChartWindow w{nullptr, [] { return logger::CalendarFormat::Standard; }, services};

    void open(const std::string& bytes) {
        fx::writeFile(dir / "s.log", bytes);
        w.setSeries({{dir / "s.log", "s.log"}});
        w.resize(800, 600);
        w.show();
        w.layout()->activate();
        QApplication::processEvents();
    }
    QStringList titles() const {
        QStringList t;
        for (const auto& s : w.data()->series) {
            t.append(QString::fromStdString(s.title));
        }
        return t;
    }
    QImage picture() const {
        QImage image(w.chart()->size(), QImage::Format_RGB32);
        QPainter p(&image);
        w.chart()->render(p, image.size());
        return image;
    }
};

// Columns of the image in which the line colour shows, within the rows [top, bottom).
std::vector<bool> lineColumns(const QImage& image, int top, int bottom) {
    std::vector<bool> has(static_cast<std::size_t>(image.width()), false);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 120 && c.green() < 150) {
                has[static_cast<std::size_t>(x)] = true;
                break;
            }
        }
    }
    return has;
}

}  // namespace

TEST_F(Chart, OnePanePerNumericColumnTitledAsTheTable) {
    open(logAt(range(0, 9)));
    EXPECT_EQ(titles(), (QStringList{"pH", QString::fromUtf8("°C")}));
    open(logAt(range(0, 9), true));
    EXPECT_EQ(titles(),
              (QStringList{"pH", QString::fromUtf8("°C"), "Conductance", QString::fromUtf8("°C")}));
    EXPECT_TRUE(w.windowTitle().contains("s.log")) << w.windowTitle().toStdString();
}

TEST_F(Chart, AGapBreaksTheLineAndIsShaded) {
    // 0:00 to 0:59, then nothing until 2:00 to 2:59: the middle third is the gap.
    std::vector<int> minutes = range(0, 59);
    const auto after = range(120, 179);
    minutes.insert(minutes.end(), after.begin(), after.end());
    open(logAt(minutes));
    ASSERT_NE(w.data(), nullptr) << services.errors.join(' ').toStdString();
    ASSERT_EQ(w.data()->check.gaps.size(), 1u);
    const double t0 = w.data()->times.front();  // 1.1.2024 0:00
    const QImage image = picture();
    const auto has = lineColumns(image, 10, image.height() / 2);
    const int gapFrom = static_cast<int>(std::ceil(w.chart()->xOfTime(t0 + 59))) + 2;
    const int gapTo = static_cast<int>(w.chart()->xOfTime(t0 + 120)) - 2;
    ASSERT_GT(gapTo - gapFrom, 100);
    for (int x = gapFrom; x < gapTo; ++x) {
        EXPECT_FALSE(has[static_cast<std::size_t>(x)]) << "a line bridges the gap at x " << x;
    }
    EXPECT_TRUE(has[static_cast<std::size_t>(w.chart()->xOfTime(t0 + 30))]);
    EXPECT_TRUE(has[static_cast<std::size_t>(w.chart()->xOfTime(t0 + 150))]);
    // The gap is shaded: orange over white in the middle of the gap, at the pane's middle.
    const QColor shade = image.pixelColor((gapFrom + gapTo) / 2, image.height() / 4);
    EXPECT_GT(shade.red(), shade.blue() + 40) << shade.name().toStdString();
}

// A step back of the clock breaks the line as a gap does: each stretch is its own line, and
// where the two overlap no column is painted solid between them.
TEST_F(Chart, AStepBackBreaksTheLine) {
    // Two days of one-minute records, the clock set back half an hour at noon; the readings
    // before and after differ, and many records fall in each pixel column.
    std::vector<fx::Rec> recs;
    for (int i = 0; i < 2 * 1440; ++i) {
        const int m = i < 720 ? i : i - 30;
        recs.push_back(fx::recordAt(1 + m / 1440, m / 60 % 24, m % 60));
        recs.back().baseValue = i < 720 ? 700 : 900;
    }
    open(fx::logFile({}, recs));
    ASSERT_EQ(w.data()->check.backs.size(), 1u);
    const QImage image = picture();
    // Where both stretches have records: two flat lines, not a bar between them.
    const int x = static_cast<int>(std::lround(w.chart()->xOfTime(w.data()->times[705])));
    int painted = 0;
    for (int y = 0; y < image.height() / 2; ++y) {
        const QColor c = image.pixelColor(x, y);
        painted += c.blue() > 150 && c.red() < 120 && c.green() < 150 ? 1 : 0;
    }
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, 10);
}

// A join's conflicting records are drawn as marks of their own, named in the legend, and
// make no step back.
TEST_F(Chart, ConflictsAreMarksOfTheirOwn) {
    fx::writeFile(dir / "a.log", logAt(range(0, 29)));
    fx::writeFile(dir / "b.log", logAt(range(20, 49)));  // other readings from 0:20 on
    w.setSeries({{dir / "a.log", "a.log"}, {dir / "b.log", "b.log"}});
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    ASSERT_NE(w.data(), nullptr);
    EXPECT_EQ(w.data()->conflictTimes.size(), 10u);
    EXPECT_TRUE(w.data()->check.backs.empty());
    EXPECT_TRUE(w.chart()->legend().conflict);
    EXPECT_FALSE(w.chart()->legend().back);
    const QImage image = picture();
    int marked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            marked += c.red() > 110 && c.blue() > 140 && c.green() < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(marked, 10 * 2 * 4);  // ten marks in each of two panes, and the legend's
    w.chart()->setRange(40, 49);    // none in view: no legend entry
    EXPECT_FALSE(w.chart()->legend().conflict);
}

TEST_F(Chart, ReadoutAsTheTableWritesIt) {
    open(logAt({0, 1, 2, 65}));
    const double t0 = w.data()->times.front();
    const int x = static_cast<int>(w.chart()->xOfTime(t0 + 65));
    EXPECT_EQ(w.chart()->readoutAt(x),
              QString::fromUtf8("1.1.2024 1:05   pH (base): 7.030   °C (base): 23.1"));
    EXPECT_TRUE(w.chart()
                    ->readoutAt(static_cast<int>(w.chart()->xOfTime(t0 + 1)))
                    .startsWith("1.1.2024 0:01"));
}

// Both devices measure a temperature: panes and readout say whose it is.
TEST_F(Chart, PanesAndReadoutNameTheDevice) {
    open(logAt({0, 1, 2}, true));
    QStringList titles;
    for (const auto& s : w.data()->series) {
        titles.append(w.chart()->paneTitle(s));
    }
    EXPECT_EQ(titles.filter(QString::fromUtf8("°C  ·  base 12345-67")).size(), 1)
        << titles.join('|').toStdString();
    EXPECT_EQ(titles.filter(QString::fromUtf8("°C  ·  extension EXT-9")).size(), 1)
        << titles.join('|').toStdString();
    const QString readout =
        w.chart()->readoutAt(static_cast<int>(w.chart()->xOfTime(w.data()->times.front())));
    EXPECT_TRUE(readout.contains(QString::fromUtf8("°C (base): 23.1"))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QString::fromUtf8("°C (extension): "))) << readout.toStdString();
    w.setLanguage(language::German);
    EXPECT_TRUE(w.chart()
                    ->readoutAt(static_cast<int>(w.chart()->xOfTime(w.data()->times.front())))
                    .contains(QString::fromUtf8("°C (Erweiterung): ")));
}

TEST_F(Chart, ZoomPanAndReset) {
    open(logAt(range(0, 600)));
    const double start = w.chart()->rangeStart();
    const double end = w.chart()->rangeEnd();
    w.chart()->zoomAt(w.chart()->plotLeft(), 0.5);
    EXPECT_DOUBLE_EQ(w.chart()->rangeStart(), start);
    EXPECT_NEAR(w.chart()->rangeEnd() - w.chart()->rangeStart(), (end - start) / 2, 1e-9);
    w.chart()->panBy(-100);  // to the right, later times
    EXPECT_GT(w.chart()->rangeStart(), start);
    w.chart()->setRange(-1000, 100000);  // never beyond the file
    EXPECT_DOUBLE_EQ(w.chart()->rangeStart(), start);
    EXPECT_DOUBLE_EQ(w.chart()->rangeEnd(), end);
    w.chart()->setRange(100, 200);
    w.findChild<QPushButton*>("ResetZoom")->click();
    EXPECT_DOUBLE_EQ(w.chart()->rangeStart(), start);
    EXPECT_DOUBLE_EQ(w.chart()->rangeEnd(), end);
}

TEST_F(Chart, ExportsAValidPngSvgAndTheCheck) {
    std::vector<int> minutes = range(0, 30);
    minutes.push_back(28);
    open(logAt(minutes));
    services.exportAnswer = q(dir / "out.png");
    w.exportPng();
    EXPECT_EQ(services.exportProposals.value(0), q(dir / "s.png"));
    QImage png;
    ASSERT_TRUE(png.load(services.exportAnswer, "PNG"));
    // The chart under a title line that names the station, the file and the period.
    ASSERT_GT(png.height(), w.chart()->height());
    EXPECT_EQ(png.width(), w.chart()->width());
    const int band = png.height() - w.chart()->height();
    const auto darkIn = [&png](int top, int bottom, int left, int right) {
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                dark += png.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(0, band, 0, png.width() / 2), 100) << "no title text";
    EXPECT_EQ(darkIn(0, band, png.width() - 40, png.width()), 0) << "the title runs to the edge";
    const QString title = w.exportTitle();
    EXPECT_TRUE(title.contains("12345-67")) << title.toStdString();
    EXPECT_TRUE(title.contains("s.log")) << title.toStdString();
    EXPECT_TRUE(title.contains(QString::fromUtf8("1.1.2024 0:00 – 1.1.2024 0:30")))
        << title.toStdString();

    services.exportAnswer = q(dir / "out.svg");
    w.exportSvg();
    if (svgExportAvailable()) {
        EXPECT_TRUE(validSvg(services.exportAnswer));
        EXPECT_NE(fx::readFile(dir / "out.svg").find("12345-67"), std::string::npos);
    } else {
        // A build without Qt's SVG module offers no SVG export at all.
        EXPECT_FALSE(w.findChild<QPushButton*>("SaveSvg")->isVisibleTo(&w));
        fx::writeFile(dir / "out.svg", "");
    }

    services.exportAnswer = q(dir / "check.txt");
    w.exportReport();
    EXPECT_EQ(services.exportProposals.last(), q(dir / "s_check.txt"));
    // A text file as the system writes them: CR LF on Windows, and the path with the
    // system's separators.
    const std::string report = fx::readFile(dir / "check.txt");
    EXPECT_NE(report.find(std::string("back: 1.1.2024 0:30 -> 1.1.2024 0:28") + fx::kEol),
              std::string::npos)
        << report;
    const auto lf = std::count(report.begin(), report.end(), '\n');
    EXPECT_EQ(std::count(report.begin(), report.end(), '\r'), fx::kWindows ? lf : 0);
    const QString shown = w.findChild<QPlainTextEdit*>("Report")->toPlainText();
    EXPECT_EQ(QString::fromStdString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              shown);
    const QString native = QDir::toNativeSeparators(q(dir / "s.log"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("file: ") + native)) << shown.toStdString();
    EXPECT_TRUE(w.windowTitle().contains(native)) << w.windowTitle().toStdString();
    EXPECT_TRUE(services.errors.isEmpty());
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"check.txt", "out.png", "out.svg", "s.log"}));
}

namespace {

// The text of a PDF as a reader sees it, and its page count, through poppler's tools.
struct PdfText {
    std::string text;
    int pages = 0;
};

// The pattern of a gap or step-back table row for a check line "gap: A -> B (N missing)" or
// "back: A -> B": the cells in order, apart.
std::string tableRowOf(const std::string& checkLine) {
    const auto colon = checkLine.find(": ");
    const auto arrow = checkLine.find(" -> ");
    const auto paren = checkLine.find(" (");
    const auto escaped = [](std::string s) {
        return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    std::string row = escaped(checkLine.substr(colon + 2, arrow - colon - 2)) + " +" +
                      escaped(checkLine.substr(arrow + 4, paren - arrow - 4));
    if (paren != std::string::npos) {
        row += " +" + checkLine.substr(paren + 2, checkLine.find(' ', paren + 2) - paren - 2);
    }
    return row;
}

PdfText readPdf(const fx::TempDir& dir, const std::string& name) {
    PdfText r;
    const CliRun text = runProgram("pdftotext", dir, {"-layout", name, "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    r.text = text.out;
    const CliRun info = runProgram("pdfinfo", dir, {name});
    const auto at = info.out.find("Pages:");
    if (at != std::string::npos) {
        r.pages = std::atoi(info.out.c_str() + at + 6);
    }
    return r;
}

}  // namespace

// Each conflict of a join is listed in the report with both records' values as the table
// writes them, or with the note that the table shows no difference; no gap or step back is
// made of them.
TEST_F(Chart, TheReportListsEachConflictWithBothValues) {
    std::vector<fx::Rec> a;
    std::vector<fx::Rec> b;
    for (int m = 0; m < 30; ++m) {
        a.push_back(fx::recordAt(1, 8, m));
        b.push_back(fx::recordAt(1, 8, m + 10));
    }
    b[5].baseValue = 712;           // 8:15, another pH
    b[7].baseCount = {1, 2, 3, 4};  // 8:17, bytes a pH table does not write
    fx::writeFile(dir / "a.log", fx::logFile({}, a));
    fx::writeFile(dir / "b.log", fx::logFile({}, b));
    w.setSeries({{dir / "a.log", "a.log"}, {dir / "b.log", "b.log"}});
    w.show();
    QApplication::processEvents();
    ASSERT_NE(w.data(), nullptr);
    ASSERT_EQ(w.data()->join->conflicts.size(), 2u);
    services.exportAnswer = q(dir / "conflicts.pdf");
    w.exportPdf();
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    EXPECT_EQ(w.data()->check.gaps.size(), 0u);
    EXPECT_EQ(w.data()->check.backs.size(), 0u);
    if (!kPosixShell) {
        GTEST_SKIP() << "written on Windows too; poppler's tools read the report on Linux";
    }
    const PdfText pdf = readPdf(dir, "conflicts.pdf");
    const std::string dec = platform::os::userDecimalSeparator();
    EXPECT_TRUE(
        std::regex_search(pdf.text, std::regex("1\\.1\\.2024 8:15 +b\\.log / a\\.log +pH 7" + dec +
                                               "000 \u2192 7" + dec + "120")))
        << pdf.text;
    EXPECT_TRUE(std::regex_search(
        pdf.text,
        // pdftotext may give the "ff" as its ligature.
        std::regex(
            "1\\.1\\.2024 8:17 +b\\.log / a\\.log +They di(ff|\uFB00)er only beyond the table")))
        << pdf.text;
}

TEST_F(Chart, TheReportHoldsTitleFiguresAndEveryGap) {
    // Three gaps and a step back, then the same with 200 gaps.
    std::vector<int> minutes = range(0, 20);
    for (int g = 0; g < 3; ++g) {
        for (const int m : range(0, 9)) {
            minutes.push_back(100 + g * 100 + m);
        }
    }
    minutes.push_back(290);
    open(logAt(minutes));
    services.exportAnswer = q(dir / "few.pdf");
    w.exportPdf();
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    EXPECT_EQ(services.exportProposals.last(), q(dir / "s.pdf"));
    EXPECT_TRUE(fx::readFile(dir / "few.pdf").starts_with("%PDF-"));
    if (!kPosixShell) {
        GTEST_SKIP() << "written on Windows too; poppler's tools read the report on Linux";
    }
    const PdfText few = readPdf(dir, "few.pdf");
    for (const char* expected : {"Logger report", "12345-67", "s.log", "Records: 52", "Gaps: 3",
                                 "Steps back in time: 1", "Minimum", "Mean", "Maximum"}) {
        EXPECT_NE(few.text.find(expected), std::string::npos) << expected << "\n" << few.text;
    }
    // Every gap and step back of the check, a row of from, to (and records missing).
    std::istringstream check(w.reportText().toStdString());
    int listed = 0;
    for (std::string line; std::getline(check, line);) {
        if (line.find(" -> ") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(few.text, std::regex(tableRowOf(line)))) << line << "\n"
                                                                                   << few.text;
            ++listed;
        }
    }
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(few.text.find("gap: "), std::string::npos) << "rows, not the check's lines";
    EXPECT_EQ(few.pages, 2);
    EXPECT_NE(few.text.find("Page 2 of 2"), std::string::npos);

    std::vector<int> many;  // pairs a minute apart, 6 minutes between pairs, within a day
    for (int g = 0; g < 200; ++g) {
        many.push_back(g * 7);
        many.push_back(g * 7 + 1);
    }
    open(logAt(many));
    w.chart()->setRange(0, 500);  // a zoom of its own: one more page
    services.exportAnswer = q(dir / "many.pdf");
    w.exportPdf();
    const PdfText more = readPdf(dir, "many.pdf");
    const std::regex gapRow(R"(\d+\.\d+\.\d+ \d+:\d\d +\d+\.\d+\.\d+ \d+:\d\d +5\b)");
    const auto gapLines = std::distance(
        std::sregex_iterator(more.text.begin(), more.text.end(), gapRow), std::sregex_iterator());
    EXPECT_EQ(gapLines, 199);
    EXPECT_GE(more.pages, 5);
    EXPECT_NE(
        more.text.find("Page " + std::to_string(more.pages) + " of " + std::to_string(more.pages)),
        std::string::npos);
    EXPECT_NE(more.text.find("The range shown in the chart window"), std::string::npos);
}

TEST(ReportCommand, WritesTheReportWithoutADisplay) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 30)));
    const std::string noDisplay =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR";
    CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "a.pdf", "-c", "iso", "a.log"},
                          noDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "a scheduled job mails whatever comes on standard error";
    const PdfText pdf = readPdf(dir, "a.pdf");
    // A report is read, not parsed: the ISO calendar's times are ISO 8601's.
    EXPECT_NE(pdf.text.find("Period: 2024-01-01 00:00 – 2024-01-01 00:30"), std::string::npos)
        << pdf.text;
    // Its time axis too: the day under the first time, no table text "2024-1-1".
    EXPECT_NE(pdf.text.find("00:15"), std::string::npos) << pdf.text;
    EXPECT_EQ(pdf.text.find("2024-1-1"), std::string::npos) << pdf.text;

    // Two downloads of one station are joined: the second repeats the first whole.
    fx::writeFile(dir / "b.log", logAt(range(0, 30)));
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "ab.pdf", "b.log", "a.log"}, noDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const PdfText joined = readPdf(dir, "ab.pdf");
    for (const char* expected : {"Files: b.log, a.log", "Records: 31", "Duplicates: 31"}) {
        EXPECT_NE(joined.text.find(expected), std::string::npos) << expected << "\n" << joined.text;
    }

    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "b.pdf", "missing.log"}, noDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quillognt: Cannot open \"missing.log\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "b.pdf"));
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "a.log", "a.log"}, noDisplay);
    EXPECT_EQ(r.status, 1) << "never over the logger file";
    EXPECT_EQ(fx::readFile(dir / "a.log"), logAt(range(0, 30)));
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "c.pdf"}, noDisplay);
    EXPECT_EQ(r.status, 2);

    // The window without a display says what to do instead, in one line.
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"a.log"}, noDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "quillognt: the window needs a display; without one, write a report with quillognt "
              "--report OUT.pdf FILE.log, convert with quillognt-convert, or start the window on a "
              "virtual display with xvfb-run");
}

TEST_F(Chart, ExportErrorsGoToTheErrorBoxAndLeaveNothing) {
    open(logAt(range(0, 5)));
    const std::string before = fx::readFile(dir / "s.log");
    services.exportAnswer = q(dir / "s.log");  // never over the logger file
    w.exportPng();
    services.exportAnswer = q(dir / "no" / "such" / "x.txt");
    w.exportReport();
    ASSERT_EQ(services.errors.size(), 2);
    EXPECT_TRUE(services.errors[1].contains("x.txt")) << services.errors[1].toStdString();
    EXPECT_EQ(fx::readFile(dir / "s.log"), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.log"}));

    services.exportAnswer.clear();  // a cancelled dialog writes nothing
    w.exportReport();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.log"}));
}

// Both windows show errors through the one error box: a file name that looks like markup
// is shown character for character.
TEST(ChartErrorBox, AMarkupLookingFileNameIsShownAsItIs) {
    struct Services : QtWindowServices {
        QString answer;
        QString askSaveName(QWidget*, const QString&, const QString&) override { return answer; }
    } services;
    fx::TempDir dir;
    ChartWindow w{nullptr, [] { return logger::CalendarFormat::Standard; }, services};
    fx::writeFile(dir / "s.log", logAt(range(0, 5)));
    w.setSeries({{dir / "s.log", "s.log"}});
    w.show();
    services.answer = q(dir / "<b>x<" / "b>.png");  // a folder that does not exist
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            format = box->textFormat();
            box->close();
        }
    });
    w.exportPng();
    EXPECT_TRUE(
        text.contains(QStringLiteral("<b>x<") + QDir::separator() + QStringLiteral("b>.png")) ||
        text.contains(QStringLiteral("<b>x</b>.png")))
        << text.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(Chart, AFileThatCannotBeReadIsReported) {
    w.setSeries({{dir / "gone.log", "gone.log"}});
    w.show();
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("gone.log"));
    EXPECT_EQ(w.data(), nullptr);
}

// --- In the main window ---------------------------------------------------------------

TEST(ChartButton, EnabledByACompletedScanAndFollowsScans) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    auto* button = main.findChild<QToolButton*>("chartButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(200, 60, 28, 28));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button->autoRaise());
    EXPECT_FALSE(button->isEnabled());

    // A failed scan enables nothing.
    services.pickOpen(q(dir / "missing.log"));
    main.openClicked();
    EXPECT_FALSE(button->isEnabled());

    fx::writeFile(dir / "a.log", logAt(range(0, 9)));
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    EXPECT_TRUE(button->isEnabled());
    QApplication::processEvents();

    button->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_TRUE(chart->isWindow());
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(chart->data()->series.size(), 2u);

    // The next completed scan is shown at once; a cancelled Open changes nothing.
    fx::writeFile(dir / "b.log", logAt(range(0, 19), true));
    services.pickOpen(q(dir / "b.log"));
    main.openClicked();
    QApplication::processEvents();
    EXPECT_EQ(chart->data()->series.size(), 4u);
    services.cancelOpen();
    main.openClicked();
    QApplication::processEvents();
    EXPECT_TRUE(chart->windowTitle().contains("b.log"));
    button->click();
    EXPECT_EQ(chartWindow(), chart);
    chart->close();
}

TEST(ChartButton, AJoinedSeriesIsChartedWithTheJoinLinesFirst) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 9)));
    fx::writeFile(dir / "b.log", logAt(range(5, 19)));  // from 0:05 on, other readings
    main.openFiles({q(dir / "b.log"), q(dir / "a.log")});
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->data(), nullptr);
    // The five conflicting records stand apart from the time sequence.
    EXPECT_EQ(chart->data()->times.size(), 20u);
    EXPECT_EQ(chart->data()->conflictTimes.size(), 5u);
    EXPECT_EQ(chart->data()->series[0].conflictNumbers.size(), 5u);
    const QString a = QDir::toNativeSeparators(q(dir / "a.log"));
    const QString b = QDir::toNativeSeparators(q(dir / "b.log"));
    EXPECT_TRUE(chart->reportText().startsWith("files: " + a + ", " + b +
                                               "\nread: 25\nduplicates: 0\nconflicts: 5\n"
                                               "records: 25\n"))
        << chart->reportText().toStdString();
    EXPECT_TRUE(
        chart->reportText().contains("conflict: 1.1.2024 0:05 in " + b + " against " + a + "\n"));
    EXPECT_TRUE(chart->reportText().contains("gaps: 0\nmissing: 0\nback: 0\n"))
        << chart->reportText().toStdString();
    // The boundary of the second download sits at its first taken record.
    EXPECT_EQ(chart->data()->boundaries, (std::vector<logger::Minutes>{chart->data()->times[10]}));
    chart->close();
}

// Every download of a joined series is protected from every export, and the window names
// the series as the main window does.
TEST(ChartButton, NoExportOfAJoinedSeriesIsWrittenOverAnyOfItsDownloads) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 9)));
    fx::writeFile(dir / "b.log", logAt(range(10, 19)));
    fx::writeFile(dir / "c.log", logAt(range(20, 29)));
    main.openFiles({q(dir / "c.log"), q(dir / "a.log"), q(dir / "b.log")});
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->windowTitle(),
              "Chart [" + QDir::toNativeSeparators(q(dir / "a.log")) + " + 2]");
    const std::vector<std::string> before = {
        fx::readFile(dir / "a.log"), fx::readFile(dir / "b.log"), fx::readFile(dir / "c.log")};
    const std::vector<std::function<void()>> exports = {
        [chart] { chart->exportPng(); }, [chart] { chart->exportSvg(); },
        [chart] { chart->exportReport(); }, [chart] { chart->exportPdf(); }};
    for (const char* name : {"a.log", "b.log", "c.log"}) {
        for (const auto& save : exports) {
            services.errors.clear();
            services.exportAnswer = q(dir / name);
            const qsizetype asked = services.exportProposals.size();
            save();
            // A build without SVG export shows no dialog for it.
            if (services.exportProposals.size() > asked) {
                ASSERT_EQ(services.errors.size(), 1) << name;
                EXPECT_TRUE(services.errors[0].contains("logger file")) << name;
            }
        }
    }
    EXPECT_EQ((std::vector<std::string>{fx::readFile(dir / "a.log"), fx::readFile(dir / "b.log"),
                                        fx::readFile(dir / "c.log")}),
              before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.log", "b.log", "c.log"}));
    chart->close();
}

TEST(ChartButton, TheCheckTextFollowsTheCalendarChoice) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 9)));
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    auto* report = chart->findChild<QPlainTextEdit*>("Report");
    EXPECT_TRUE(report->toPlainText().contains("first: 1.1.2024 0:00"));

    main.findChild<QRadioButton*>("isoCalendarButton")->click();
    EXPECT_TRUE(report->toPlainText().contains("first: 2024-1-1 0:00"))
        << report->toPlainText().toStdString();
    main.findChild<QRadioButton*>("standardCalendarButton")->click();
    EXPECT_TRUE(report->toPlainText().contains("first: 1.1.2024 0:00"));
    // In the system's fixed-width font, so the check's columns line up.
    EXPECT_EQ(report->font().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    chart->close();
}

TEST(ChartButton, HintAndChartTextsFollowTheLanguage) {
    FakeServices services;
    MainWindow main(services);
    auto* button = main.findChild<QToolButton*>("chartButton");
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    const std::tuple<void (MainWindow::*)(), const char*, const char*> cases[] = {
        {&MainWindow::germanFlagClicked, "Diagramm", "PNG speichern"},
        {&MainWindow::frenchFlagClicked, "Graphique", "Enregistrer PNG"},
        {&MainWindow::spanishFlagClicked, "Gráfico", "Guardar PNG"},
        {&MainWindow::englishFlagClicked, "Chart", "Save PNG"},
    };
    for (const auto& [click, hint, png] : cases) {
        (main.*click)();
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint));
        EXPECT_EQ(chart->findChild<QPushButton*>("SavePng")->text(), QString::fromUtf8(png));
        EXPECT_TRUE(chart->windowTitle().startsWith(QString::fromUtf8(hint)));
    }
}

namespace {

// A flow meter's records a minute apart from 1.1.2024 0:00, its counter at the given values.
std::string flowLog(const std::vector<std::uint32_t>& counters) {
    std::vector<fx::Rec> recs;
    int m = 0;
    for (std::uint32_t v : counters) {
        fx::Rec r = fx::recordAt(1, m / 60, m % 60);
        ++m;
        for (auto& b : r.baseCount) {  // eight decimal digits, the lowest pair first
            b = bcd(static_cast<int>(v % 100));
            v /= 100;
        }
        recs.push_back(r);
    }
    return fx::logFile({.baseType = 0x36}, recs);
}

std::vector<std::string> pdfPages(const PdfText& pdf) {
    std::vector<std::string> pages;
    std::istringstream in(pdf.text);
    for (std::string page; std::getline(in, page, '\f');) {
        if (!page.empty()) {
            pages.push_back(page);
        }
    }
    return pages;
}

std::string todayText() {
    return QDate::currentDate().toString(QStringLiteral("d.M.yyyy")).toStdString();
}

}  // namespace

// What a technician files: every page with the station and period above and the page
// number and the day it was made below; the figures of a clean file on one page; a volume
// counter's consumption rather than a running total's mean.
TEST_F(Chart, TheReportCarriesHeaderFooterAndConsumption) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    struct Case {
        const char* name;
        std::vector<std::uint32_t> counters;
        const char* counterLine;
    };
    const Case cases[] = {
        {"a counter that climbs", {1000, 1100, 1250, 1500}, "Consumption over the period: 500"},
        {"a counter that stays", {7, 7, 7}, "Consumption over the period: 0"},
        {"a counter set back",
         {5000, 5100, 20, 40},
         "Consumption over the period: none: the counter goes back at 1.1.2024 0:02"},
        {"a counter past its eight digits",
         {99999900, 99999990, 15, 30},
         "Consumption over the period: none: the counter wraps around at 1.1.2024 0:02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(flowLog(c.counters));
        services.exportAnswer = q(dir / "r.pdf");
        w.exportPdf();
        ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
        const PdfText pdf = readPdf(dir, "r.pdf");
        EXPECT_NE(pdf.text.find(c.counterLine), std::string::npos) << pdf.text;
        EXPECT_EQ(pdf.text.find("Mean: 1"), std::string::npos) << "no mean of a running total";
        EXPECT_NE(pdf.text.find("Mean:"), std::string::npos) << "the readings keep theirs";
        // No gaps: a line on page 1, no page of its own.
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NE(pdf.text.find("No gaps and no steps back"), std::string::npos);
    }

    // A file with gaps and a step back, zoomed: three pages, each with header and footer.
    std::vector<int> minutes = range(0, 20);
    for (const int m : range(60, 80)) {
        minutes.push_back(m);
    }
    minutes.push_back(70);
    open(logAt(minutes));
    const double t0 = w.data()->times.front();
    w.chart()->setRange(t0 + 10.6, t0 + 50.4);
    services.exportAnswer = q(dir / "z.pdf");
    w.exportPdf();
    const PdfText pdf = readPdf(dir, "z.pdf");
    const auto pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u) << pdf.text;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        for (const std::string& expected :
             {std::string("Station base 12345-67"), std::string("1.1.2024 0:00 – 1.1.2024 1:10"),
              "Page " + std::to_string(i + 1) + " of 3", "Report made " + todayText()}) {
            EXPECT_NE(pages[i].find(expected), std::string::npos) << expected << "\n" << pages[i];
        }
    }
    EXPECT_EQ(pdf.text.find("No gaps and no steps back"), std::string::npos);
    // The gap list is a table with its heading row.
    EXPECT_TRUE(std::regex_search(pages[2], std::regex("From +To +Missing records"))) << pages[2];
    EXPECT_TRUE(std::regex_search(pages[2], std::regex(R"(1\.1\.2024 0:20 +1\.1\.2024 1:00 +39)")))
        << pages[2];
    // The zoomed page's period is the one the picture's title gives for the same range.
    const QString title = w.exportTitle();
    const std::string period =
        title.mid(title.lastIndexOf(QStringLiteral("  \u00B7  ")) + 5).toStdString();
    EXPECT_EQ(period, "1.1.2024 0:11 – 1.1.2024 0:50");
    EXPECT_NE(pages[1].find(period), std::string::npos) << pages[1];
}

// The legend names only the marks the chart shows; a dense run of gaps is shaded in the
// legend's one colour, not darker where gaps crowd into a pixel.
TEST_F(Chart, TheLegendListsWhatTheChartShows) {
    struct Case {
        const char* name;
        std::vector<int> minutes;
        std::optional<std::pair<double, double>> range;
        bool gap, back;
    };
    std::vector<int> gapped = range(0, 20);
    for (const int m : range(40, 60)) {
        gapped.push_back(m);
    }
    std::vector<int> backed = range(0, 20);
    backed.push_back(15);
    const Case cases[] = {
        {"no marks", range(0, 30), std::nullopt, false, false},
        {"a gap", gapped, std::nullopt, true, false},
        {"a gap out of view", gapped, std::make_pair(0.0, 15.0), false, false},
        {"a step back", backed, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(logAt(c.minutes));
        if (c.range) {
            w.chart()->setRange(c.range->first, c.range->second);
        }
        const ChartView::Legend l = w.chart()->legend();
        EXPECT_EQ(l.gap, c.gap);
        EXPECT_EQ(l.back, c.back);
        EXPECT_FALSE(l.boundary);
    }

    std::vector<int> dense;  // 400 gaps of 5 minutes over some 800 pixels
    for (int g = 0; g < 400; ++g) {
        dense.push_back(g * 7);
        dense.push_back(g * 7 + 1);
    }
    open(logAt(dense));
    const QImage image = picture();
    // Right under a pane's top edge, where no line runs: white under the legend's shade.
    const QColor shade(0xF5, 0xB0, 0x41, 0x60);
    const auto blend = [&](int channel) { return 255 + (channel - 255) * shade.alpha() / 255; };
    const int y = 8;
    int shaded = 0;
    const QColor grid(0xE2, 0xE6, 0xEC);  // the time axis's grid lines
    for (int x = image.width() / 3; x < image.width() - 20; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c == Qt::white || c == grid) {
            continue;
        }
        ++shaded;
        EXPECT_NEAR(c.blue(), blend(0x41), 3) << "x " << x;
    }
    EXPECT_GT(shaded, image.width() / 3);
}

// The time axis of a printed chart carries at least five labels across the page, for
// spans from minutes to years.
TEST(ChartAxis, APrintedAxisCarriesFiveLabels) {
    if (!kPosixShell) {
        GTEST_SKIP() << "measured with DejaVu's metrics, which a Windows system lacks";
    }
    const int spans[] = {30, 10 * 60, 60 * 60, 3 * 1440, 40 * 1440, 400 * 1440, 1200 * 1440};
    for (const int span : spans) {
        SCOPED_TRACE(span);
        logger::ChartData data;
        data.baseSerial = "1";
        data.times = {100000, 100000 + span};
        data.check.first = data.times.front();
        data.check.last = data.times.back();
        ChartView view;
        view.setMinTimeLabels(5);
        view.resize(515, 300);
        view.setData(&data);
        QFont font(QStringLiteral("DejaVu Sans"), 7);
        const QFontMetrics fm(font);
        const auto ticks = view.timeAxis(view.plotWidth(515), fm);
        EXPECT_GE(ticks.size(), 5u);
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double apart = (ticks[i].t - ticks[i - 1].t) * view.plotWidth(515) /
                                 (view.rangeEnd() - view.rangeStart());
            EXPECT_GE(apart, fm.horizontalAdvance(QString::fromStdString(ticks[i].label)) + 4)
                << "labels overlap: " << ticks[i].label;
        }
    }
}

namespace {

const std::string kNoDisplay =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR";

// The converter's stderr with its name taken off the first line.
std::string firstMessage(const std::string& err, const std::string& program) {
    std::string line = err.substr(0, err.find('\n'));
    return line.starts_with(program + ": ") ? line.substr(program.size() + 2) : "(" + line + ")";
}

}  // namespace

// In a time basis page 1 names it and the clock checks, and the check counts the instants:
// the repeated autumn hour is no step back.
TEST(ReportCommand, NamesTheTimeBasisAndTheClockChecks) {
    FX_SKIP_WITHOUT_ZONES();
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 88);
    recs.insert(recs.end(), again.begin(), again.end());
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    CliRun r =
        runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "plain.pdf", "a.log"}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string plain = readPdf(dir, "plain.pdf").text;
    EXPECT_NE(plain.find("Steps back in time: 1"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Time basis"), std::string::npos) << plain;
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                   {"--report", "b.pdf", "--time-basis", "Europe/Berlin", "--clock-off",
                    "2025-10-27 00:00=90", "a.log"},
                   kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readPdf(dir, "b.pdf").text;
    for (const char* expected : {"Time basis: Europe/Berlin", "2025-10-27 00:00=90", "Records: 100",
                                 "Gaps: 0", "Steps back in time: 0"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // A series of the archive is reported in the basis and with the checks it keeps.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"import", "a.log"},
                                                 {"basis", "12345-67", "Europe/Berlin"},
                                                 {"clock", "12345-67", "2025-10-27 00:00=90"}}) {
        std::vector<std::string> line = {"--db", "st.sqlite"};
        line.insert(line.end(), args.begin(), args.end());
        ASSERT_EQ(runProgram(QUILLOGNT_ARCHIVE_BIN, dir, line).status, 0);
    }
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                   {"--report", "c.pdf", "--archive", "st.sqlite", "--station", "12345-67"},
                   kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string archived = readPdf(dir, "c.pdf").text;
    for (const char* expected :
         {"Time basis: Europe/Berlin", "2025-10-27 00:00=90", "Steps back in time: 0"}) {
        EXPECT_NE(archived.find(expected), std::string::npos) << expected << "\n" << archived;
    }
}

// quillognt --report takes the calendar, the separator and the files as the converter does,
// with the converter's message and exit status 2 for each mistake.
TEST(ReportCommand, TakesItsOptionsAsTheConverterDoes) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 30)));
    const std::vector<std::vector<std::string>> mistakes = {
        {"-d", "ab", "a.log"},
        {"-d", ",,", "a.log"},
        {"-d", "", "a.log"},
        {"-d", "€€", "a.log"},
        {"-c", "julian", "a.log"},
        {"-c", "iso"},
        {"--bogus", "a.log"},
        {"--time-basis", "Mars/Olympus", "a.log"},
        {"--time-basis", "UTC+1:00", "a.log"},
        {"--clock-off", "2025-01-01 00:00=1", "a.log"},
        {"--time-basis", "UTC", "--clock-off", "2025-01-01=1", "a.log"},
    };
    for (const auto& args : mistakes) {
        SCOPED_TRACE(args.front() + " " + args[1 % args.size()]);
        std::vector<std::string> convert = {"-q", "-o", "x.csv"};
        convert.insert(convert.end(), args.begin(), args.end());
        const CliRun c = runProgram(QUILLOGNT_CONVERT_BIN, dir, convert);
        std::vector<std::string> report = {"--report", "x.pdf"};
        report.insert(report.end(), args.begin(), args.end());
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, report, kNoDisplay);
        EXPECT_EQ(c.status, 2) << c.err;
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(firstMessage(r.err, "quillognt"), firstMessage(c.err, "quillognt-convert"));
        EXPECT_NE(r.err.find("--report --help"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "x.pdf"));
    }
    // One character of several bytes is one separator.
    const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                                {"--report", "x.pdf", "-d", "€", "a.log"}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readPdf(dir, "x.pdf").text.find("7€000"), std::string::npos);
}

// Help is printed on the terminal, without a window or a display.
TEST(ReportCommand, HelpForTheWindowAndForTheReport) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"--help"},
         {"Usage: quillognt [FILE.log ...]", "--report OUT.pdf", "quillognt-convert",
          "TIMES: [--time-basis BASIS] [--clock-off \"YYYY-MM-DD HH:MM=SECONDS\" ...] "
          "[--axis logger|utc]",
          "  --time-basis BASIS\n", "  --clock-off \"YYYY-MM-DD HH:MM=SECONDS\"\n"}},
        {{"-h"}, {"Usage: quillognt [FILE.log ...]"}},
        {{"--report", "--help"},
         {"--report", "-c,--calendar", "-d,--decimal-separator", "FILE.log", "--time-basis",
          "--clock-off", "With --time-basis the report's check is made on the records' instants",
          "Page 1 names the basis and the clock checks", "--axis TEXT:{logger,utc}",
          "Windows' name of it); the report's check on the records' instants in it"}},
        {{"--report", "x.pdf", "-h"}, {"-c,--calendar", "-d,--decimal-separator"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, c.args, kNoDisplay);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const auto& e : c.expected) {
            EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
        }
        // The converter's column is no part of a report.
        EXPECT_EQ(r.out.find("ninth column"), std::string::npos) << r.out;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// The report of a station's series in the archive, or of a period of it, names the series
// where a file's report names the file; mistakes are told as for files.
TEST(ReportCommand, WritesTheReportOfAStationFromTheArchive) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logAt(range(0, 30)));
    fx::writeFile(dir / "b.log", logAt(range(0, 50)));  // repeats a whole
    fx::Header other;
    other.baseNr = "99999-99";
    fx::writeFile(dir / "c.log", fx::logFile(other, {fx::recordAt(1, 0, 0)}));
    const CliRun imported = runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                                       {"--db", "st.sqlite", "import", "b.log", "a.log", "c.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const std::string stored = fx::readFile(dir / "st.sqlite");
    const std::string withArchive = kNoDisplay + " QUILLOGNT_ARCHIVE=st.sqlite";

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"--archive", "st.sqlite", "--station", "12345-67"},
         {"Series: archive: 12345-67, 1.1.2024–1.1.2024", "Records: 51", "Duplicates: 31"}},
        // The archive of the environment, a period of the series.
        {{"--archive", "--station", "12345-67", "--from", "2024-01-01 00:10", "--to",
          "2024-01-01 00:40"},
         {"Series: archive: 12345-67, 1.1.2024–1.1.2024", "Records: 30",
          "Period: 1.1.2024 0:10 – 1.1.2024 0:39"}},
        {{"--archive", "--station", "99999-99", "-c", "iso"},
         {"Series: archive: 99999-99, 2024-01-01–2024-01-01", "Records: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--report", "r.pdf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, withArchive);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const PdfText pdf = readPdf(dir, "r.pdf");
        for (const auto& e : c.expected) {
            EXPECT_NE(pdf.text.find(e), std::string::npos) << e << "\n" << pdf.text;
        }
        EXPECT_EQ(pdf.text.find("Files:"), std::string::npos) << pdf.text;
        fs::remove(dir / "r.pdf");
    }

    struct Mistake {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Mistake mistakes[] = {
        {{"--archive", "st.sqlite"}, 2, "--archive needs --station STATION"},
        {{"--station", "12345-67", "a.log"},
         2,
         "--station, --series, --from and --to need --archive"},
        {{"--archive", "--station", "12345-67", "--from", "1.1.2024"}, 2, "1.1.2024"},
        {{"--archive", "--station", "12345-67", "--to", "9999-01-01"}, 2, "--to: \"9999-01-01\""},
        {{"--archive", "--station", "12345-67", "--from", "2024-+1-+1"}, 2, "2024-+1-+1"},
        {{"--archive", "st.sqlite", "--station", "12345-67", "a.log"}, 2, "excludes"},
        {{"--archive", "--station", "00000-01"}, 1, "holds no station \"00000-01\""},
        {{"--archive", "gone.sqlite", "--station", "12345-67"}, 1, "gone.sqlite"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.message);
        std::vector<std::string> args = {"--report", "r.pdf"};
        args.insert(args.end(), m.args.begin(), m.args.end());
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, withArchive);
        EXPECT_EQ(r.status, m.status) << r.err;
        EXPECT_NE(r.err.find(m.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "r.pdf"));
    }
    EXPECT_FALSE(fs::exists(dir / "gone.sqlite")) << "a report makes no archive";

    // Never over the archive or a download it holds.
    for (const char* target : {"st.sqlite", "a.log"}) {
        const std::string before = fx::readFile(dir / target);
        const CliRun r =
            runProgram(QUILLOGNT_WINDOW_BIN, dir,
                       {"--report", target, "--archive", "--station", "12345-67"}, withArchive);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(fx::readFile(dir / target), before) << target;
    }
    // Nor over the files SQLite keeps beside it, there or not.
    for (const char* target : {"st.sqlite-wal", "st.sqlite-shm", "st.sqlite-journal"}) {
        const bool there = fs::exists(dir / target);
        const std::string before = there ? fx::readFile(dir / target) : std::string();
        const CliRun r =
            runProgram(QUILLOGNT_WINDOW_BIN, dir,
                       {"--report", target, "--archive", "--station", "12345-67"}, withArchive);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("it is a file of the archive"), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir / target), there) << target;
        if (there) {
            EXPECT_EQ(fx::readFile(dir / target), before) << target;
        }
    }
    EXPECT_EQ(fx::readFile(dir / "st.sqlite"), stored);
}

// A file that does not look like a logger file is reported with the converter's warning,
// and its first page says so; without any valid date and time no period is made up.
TEST(ReportCommand, AFileThatIsNoLoggerFileIsReportedWithAWarning) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    std::vector<fx::Rec> recs;
    for (int i = 0; i < 6; ++i) {
        recs.push_back(fx::recordWithTime(0x01, 0x13, 0x24, 0x08, static_cast<std::uint8_t>(i)));
    }
    fx::writeFile(dir / "n.log", fx::logFile({}, recs));
    const CliRun c = runProgram(QUILLOGNT_CONVERT_BIN, dir, {"-q", "-o", "n.csv", "n.log"});
    const CliRun r =
        runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "n.pdf", "n.log"}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(r.err,
              "quillognt: warning: \"n.log\" does not look like a logger file (6 of 6 records have "
              "no valid date and time); reported all the same\n");
    const std::string converted = firstMessage(c.err, "quillognt-convert");
    EXPECT_EQ(firstMessage(r.err, "quillognt"),
              converted.substr(0, converted.find("; ")) + "; reported all the same");
    const PdfText pdf = readPdf(dir, "n.pdf");
    const auto pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // (The reader may give "fi" as one ligature.)
    EXPECT_NE(pages[0].find("does not look like a logger"), std::string::npos) << pdf.text;
    EXPECT_NE(pages[0].find("Period: no record with a valid date and time"), std::string::npos);
    EXPECT_TRUE(
        std::regex_search(pages[0], std::regex("n\\.log +· +no record with a valid date and time")))
        << pdf.text;
    EXPECT_EQ(pdf.text.find("2000"), std::string::npos) << "a made-up period\n" << pdf.text;
    // The note stands in each of the two panes, not once across both.
    std::size_t notes = 0;
    for (auto at = pdf.text.find("No record with a valid time"); at != std::string::npos;
         at = pdf.text.find("No record with a valid time", at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 2u);
}

// The time basis is chosen in the chart window: the chart and its check follow at once,
// the axis can show UTC, a word that names no basis is refused in an error box, and the
// main window's Save converts in the basis chosen.
TEST(ChartButton, TheTimeBasisIsChosenInTheChartWindow) {
    FX_SKIP_WITHOUT_ZONES();
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 88);
    recs.insert(recs.end(), again.begin(), again.end());
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    auto* basis = chart->findChild<QComboBox*>("TimeBasis");
    auto* axis = chart->findChild<QComboBox*>("TimeAxis");
    ASSERT_NE(basis, nullptr);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(basis->currentText(), "local");
    EXPECT_FALSE(axis->isEnabled());
    EXPECT_EQ(chart->data()->check.backs.size(), 1u);

    EXPECT_TRUE(chart->chooseBasis("Europe/Berlin"));
    EXPECT_TRUE(axis->isEnabled());
    EXPECT_EQ(chart->data()->basis, "Europe/Berlin");
    EXPECT_EQ(chart->data()->check.backs.size(), 0u);
    EXPECT_TRUE(chart->reportText().startsWith("basis: Europe/Berlin\n"));
    EXPECT_FALSE(chart->data()->utc);
    chart->chooseAxis(1);
    EXPECT_TRUE(chart->data()->utc);
    EXPECT_EQ(axis->currentText(), "UTC");
    const auto& times = chart->data()->times;
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(),
                                   [](auto a, auto b) { return b - a != 15; }) == times.end());

    EXPECT_FALSE(chart->chooseBasis("Mars/Olympus"));
    EXPECT_EQ(services.errors.last(), "unknown time zone \"Mars/Olympus\"");
    EXPECT_EQ(basis->currentText(), "Europe/Berlin");
    EXPECT_EQ(chart->timeBasis().text(), "Europe/Berlin");

    services.pickSave(q(dir / "a.csv"));
    main.saveClicked();
    const std::string table = fx::readFile(dir / "a.csv");
    EXPECT_NE(table.find(";;;;;Europe/Berlin\r\n"), std::string::npos) << table;
    EXPECT_NE(table.find("26.10.2025;2:00;0.010;0.0;;;;;2025-10-26T01:00:00Z\r\n"),
              std::string::npos);

    // Back to the logger's own times: the axis choice goes with the basis.
    EXPECT_TRUE(chart->chooseBasis("local"));
    EXPECT_FALSE(axis->isEnabled());
    EXPECT_FALSE(chart->data()->basis);
    chart->close();
}

// The chart window's refusals and failed exports in its language, the system's cause as
// the system gave it.
TEST_F(Chart, RefusalsAndFailedExportsInTheWindowsLanguage) {
    open(logAt(range(0, 9)));
    w.setLanguage(language::French);
    EXPECT_FALSE(w.chooseBasis("UTC+1:7"));
    EXPECT_EQ(services.errors.value(0), "décalage mal formé \"UTC+1:7\" (UTC+HH:MM ou UTC-HH:MM)");
    if (logger::zoneRulesAvailable()) {
        w.setLanguage(language::German);
        EXPECT_FALSE(w.chooseBasis("Mars/Olympus"));
        EXPECT_EQ(services.errors.value(1), "unbekannte Zeitzone \"Mars/Olympus\"");
    }
    w.setLanguage(language::Spanish);
    const auto target = dir / "none" / "out.png";
    services.exportAnswer = q(target);
    w.exportPng();
    EXPECT_EQ(services.errors.last().toStdString(),
              "No se puede crear \"" + platform::pathText(target) +
                  "\": " + systemCauseOf([&] { convert::saveBytes(target, dir / "s.log", "x"); }));
    EXPECT_EQ(services.exportFilters.last(), "Imagen PNG (*.png)");
}

// The report from the command line is written in the system's language, as the window's
// "Save report" in the window's, or in the one --language names; its messages stay English.
TEST(ReportCommand, WritesInTheSystemsLanguageOrTheOneAsked) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-03-01 00:00", 15, 8)));
    struct Case {
        std::vector<std::string> language;
        std::string prefix;  // before the program's LC_ALL=C
        const char* title;
    };
    // A German system: its locale set after runProgram's LC_ALL=C, just before the program.
    const std::string german = kNoDisplay + " sh -c 'shift; LC_ALL=de_DE.UTF-8 exec \"$@\"' sh";
    const std::vector<Case> cases = {
        {{}, kNoDisplay, "Logger report"},
        {{"--language", "de"}, kNoDisplay, "Loggerbericht"},
        {{"--language", "fr"}, kNoDisplay, "Rapport de l'enregistreur"},
        {{"--language=es"}, kNoDisplay, "Informe del registrador"},
        {{}, german, "Loggerbericht"},
        {{"--language", "en"}, german, "Logger report"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--report", "r.pdf"};
        args.insert(args.end(), c.language.begin(), c.language.end());
        args.push_back("a.log");
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, c.prefix);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = readPdf(dir, "r.pdf").text;
        EXPECT_NE(text.find(c.title), std::string::npos) << c.title << "\n" << text;
    }
    // Another language is a mistake on the command line, said in English.
    const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                                {"--report", "x.pdf", "--language", "it", "a.log"}, german);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--language"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--report --help"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
}

// On the UTC axis every time the window and the report write says UTC: the check starts
// with "times: UTC" and marks the logger's own time of a record without an instant, the
// picture's title and every page header and table row of the report carry "UTC".
TEST_F(Chart, TimesOnTheUtcAxisSaySo) {
    FX_SKIP_WITHOUT_ZONES();
    // Berlin, through the end of summer time, with a gap of an hour and a record the zone
    // skips (30.3.2025 2:30) among them.
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 8);
    recs.insert(recs.end(), again.begin(), again.end());
    const auto later = fx::recordsEvery("2025-10-26 05:00", 15, 8);
    recs.insert(recs.end(), later.begin(), later.end());
    recs.push_back(fx::recordsEvery("2025-03-30 02:30", 15, 1).front());
    open(fx::logFile({}, recs));
    ASSERT_TRUE(w.chooseBasis("Europe/Berlin"));
    w.chooseAxis(1);
    ASSERT_TRUE(w.data()->utc);

    const std::string check = w.reportText().toStdString();
    EXPECT_TRUE(check.starts_with("times: UTC\nbasis: Europe/Berlin\nfile: ")) << check;
    EXPECT_NE(check.find("first: 25.10.2025 22:00\n"), std::string::npos) << check;
    EXPECT_NE(check.find("gap: 26.10.2025 2:45 -> 26.10.2025 4:00 (4 missing)\n"),
              std::string::npos)
        << check;
    EXPECT_NE(check.find(": 30.3.2025 2:30 logger time\n"), std::string::npos) << check;
    EXPECT_TRUE(check.ends_with("\n\n")) << check;
    // The logger's axis keeps today's check.
    w.chooseAxis(0);
    EXPECT_FALSE(w.reportText().contains("UTC")) << w.reportText().toStdString();
    w.chooseAxis(1);

    // The chart's time axis says UTC under its first label, where the logger's says nothing.
    const auto axisNote = [this] {
        const QImage image = picture();
        const int h = QFontMetrics(w.chart()->font()).height();
        int dark = 0;
        for (int y = image.height() - h - 1; y < image.height(); ++y) {
            for (int x = w.chart()->plotLeft(); x < w.chart()->plotLeft() + 3 * h; ++x) {
                dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(axisNote(), 10);
    w.chooseAxis(0);
    EXPECT_EQ(axisNote(), 0);
    w.chooseAxis(1);

    const std::regex time(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{1,2}:\d{2}( UTC)?)");
    const auto unmarked = [&time](const std::string& s) {
        std::vector<std::string> bare;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), time); it != std::sregex_iterator();
             ++it) {
            if (!(*it)[1].matched) {
                bare.push_back(it->str());
            }
        }
        return bare;
    };
    const std::string title = w.exportTitle().toStdString();
    EXPECT_NE(title.find("25.10.2025 22:00 UTC"), std::string::npos) << title;
    EXPECT_TRUE(unmarked(title).empty()) << title;

    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    fx::writeFile(dir / "utc.pdf", w.pdfBytes().toStdString());
    const PdfText pdf = readPdf(dir, "utc.pdf");
    ASSERT_GE(pdf.pages, 2) << pdf.text;
    EXPECT_TRUE(unmarked(pdf.text).empty()) << testing::PrintToString(unmarked(pdf.text)) << "\n"
                                            << pdf.text;
    // The gap's row on the list page, and each page's header.
    EXPECT_TRUE(std::regex_search(pdf.text, std::regex("26\\.10\\.2025 2:45 UTC +26\\.10\\.2025 "
                                                       "4:00 UTC +4")))
        << pdf.text;
    const std::string header = "25.10.2025 22:00 UTC \u2013 ";
    std::size_t headers = 0;
    for (auto at = pdf.text.find(header); at != std::string::npos;
         at = pdf.text.find(header, at + 1)) {
        ++headers;
    }
    EXPECT_GE(headers, static_cast<std::size_t>(pdf.pages) + 1) << pdf.text;
}

// Clock checks that make the true instants run back: the window's check lists each place
// as the converter's does, on the UTC axis in UTC, where the run back shows.
TEST_F(Chart, TheCheckListsWhereClockChecksRunTheTimesBack) {
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-11-01 00:00", 15, 4)));
    w.setSeries(archive::SeriesRef(std::vector<logger::SourceFile>{{dir / "a.log", "a.log"}}),
                logger::TimeBasis::parse("UTC"),
                {logger::parseClockCheck("2025-11-01 00:15=3600")});
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    ASSERT_NE(w.data(), nullptr);
    struct Case {
        int axis;
        const char* line;
    };
    for (const Case& c :
         {Case{0, "\ninvalid: 0\ncorrected back: 1.11.2025 0:00 -> 1.11.2025 0:15\n\n"},
          Case{1, "\ninvalid: 0\ncorrected back: 1.11.2025 0:00 -> 31.10.2025 23:15\n\n"}}) {
        w.chooseAxis(c.axis);
        const std::string check = w.reportText().toStdString();
        EXPECT_TRUE(check.ends_with(c.line)) << check;
    }
    // A drift of seconds runs nothing back.
    w.setSeries(archive::SeriesRef(std::vector<logger::SourceFile>{{dir / "a.log", "a.log"}}),
                logger::TimeBasis::parse("UTC"), {logger::parseClockCheck("2025-11-01 00:45=3")});
    QApplication::processEvents();
    EXPECT_EQ(w.reportText().toStdString().find("corrected back"), std::string::npos);
}

// Two downloads that both hold the repeated hour meet there as conflicts, since the join
// compares the logger's times: the window's check says so on either axis, as the
// converter's does.
TEST_F(Chart, ConflictsInTheRepeatedHourSaySoOnEitherAxis) {
    FX_SKIP_WITHOUT_ZONES();
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-10-26 00:00", 15, 12)));
    std::vector<fx::Rec> later = fx::recordsEvery("2025-10-26 02:00", 15, 8);
    for (fx::Rec& r : later) {
        r.baseValue = 2;
    }
    fx::writeFile(dir / "b.log", fx::logFile({}, later));
    w.setSeries({{dir / "a.log", "a.log"}, {dir / "b.log", "b.log"}});
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.chooseBasis("Europe/Berlin"));
    struct Case {
        int axis;
        const char* first;  // the first conflict's time as the axis gives it
    };
    for (const Case& c : {Case{0, "26.10.2025 2:00"}, Case{1, "26.10.2025 0:00"}}) {
        w.chooseAxis(c.axis);
        const std::string check = w.reportText().toStdString();
        SCOPED_TRACE(check);
        EXPECT_NE(check.find("conflicts: 4\n"), std::string::npos);
        EXPECT_NE(check.find("conflict: " + std::string(c.first) +
                             " in b.log against a.log (in the hour Europe/Berlin repeats)\n"),
                  std::string::npos);
        std::size_t notes = 0;
        for (auto at = check.find("repeats)\n"); at != std::string::npos;
             at = check.find("repeats)\n", at + 1)) {
            ++notes;
        }
        EXPECT_EQ(notes, 4u);
    }
    // Read as they stand, the lines are today's.
    ASSERT_TRUE(w.chooseBasis("local"));
    EXPECT_EQ(w.reportText().toStdString().find("repeats"), std::string::npos);
}

// quillognt --report --axis utc reports on the chart window's UTC axis; the logger's axis
// is the default, and UTC needs a basis.
TEST(ReportCommand, ChoosesItsTimeAxis) {
    FX_SKIP_WITHOUT_ZONES();
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-10-26 00:00", 15, 12)));
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* expected;  // in the report, or at the start of the message
    };
    const Case cases[] = {
        {{"--time-basis", "Europe/Berlin"}, 0, "Period: 26.10.2025 0:00 \u2013 26.10.2025 2:45"},
        {{"--time-basis", "Europe/Berlin", "--axis", "logger"},
         0,
         "Period: 26.10.2025 0:00 \u2013"},
        {{"--time-basis", "Europe/Berlin", "--axis", "utc"},
         0,
         "Period: 25.10.2025 22:00 UTC \u2013 26.10.2025 0:45 UTC"},
        {{"--axis", "utc"}, 2, "--axis utc needs a --time-basis other than local"},
        {{"--time-basis", "local", "--axis", "utc"}, 2, "--axis utc needs a --time-basis"},
        {{"--time-basis", "UTC", "--axis", "zulu"}, 2, "--axis: zulu not in {logger,utc}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--report", "r.pdf"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.log");
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, kNoDisplay);
        SCOPED_TRACE(testing::PrintToString(c.options));
        ASSERT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            const std::string text = readPdf(dir, "r.pdf").text;
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        } else {
            EXPECT_EQ(firstMessage(r.err, "quillognt").rfind(c.expected, 0), 0u) << r.err;
        }
    }
    // An archive series in the logger's own times has no UTC to report in.
    ASSERT_EQ(
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", "st.sqlite", "import", "a.log"}).status, 0);
    const CliRun r = runProgram(
        QUILLOGNT_WINDOW_BIN, dir,
        {"--report", "s.pdf", "--archive", "st.sqlite", "--station", "12345-67", "--axis", "utc"},
        kNoDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot report in UTC"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "s.pdf"));
}

namespace {

// A word of a PDF page as poppler places it, in points from the page's top left.
struct PlacedWord {
    int page = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
};

std::vector<PlacedWord> placedWords(const fx::TempDir& dir, const std::string& name, double& width,
                                    double& height) {
    const CliRun r = runProgram("pdftotext", dir, {"-bbox", name, "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<PlacedWord> words;
    const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::istringstream in(r.out);
    std::string line;
    int pages = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, page)) {
            ++pages;
            width = std::stod(m[1]);
            height = std::stod(m[2]);
        } else if (std::regex_search(line, m, word)) {
            words.push_back(
                {pages, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
        }
    }
    return words;
}

}  // namespace

// No text of a report leaves its page's printable area or runs over another text, in every
// language (two words closer than a point run together): a title with many clock checks and long
// file names, a long column name beside the next column, the last label of the time axis, the
// conflict table's long names and values. The PDF itself is measured, as a reader's program places
// its words.
TEST(ReportPages, NoTextRunsOffThePageOrOverAnother) {
    FX_SKIP_WITHOUT_ZONES();
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    fx::TempDir dir;
    fx::Header h;
    h.extNr = "EXT-20345-67";
    h.extType = 0x32;
    h.extScale = 2;
    std::vector<fx::Rec> a = fx::recordsEvery("2025-11-01 00:00", 30, 48 * 25);
    std::vector<fx::Rec> b = fx::recordsEvery("2025-11-20 00:00", 30, 48 * 12);
    for (std::size_t i = 0; i < 40; ++i) {
        b[i].baseValue = static_cast<std::uint16_t>(b[i].baseValue + 17);  // conflicts
        b[i].extValue = 4321;
        b[i].baseTemp = 199;
    }
    a.erase(a.begin() + 100, a.begin() + 130);  // a gap
    const std::string folder =
        "Messdaten der Station Berlin Mitte, zweites Halbjahr, nach der Wartung im Oktober";
    std::filesystem::create_directories(dir / folder);
    const auto first = dir / folder / "Station_Berlin_Mitte_erster_Download_vor_der_Wartung.log";
    const auto second =
        dir / folder / "Station_Berlin_Mitte_zweiter_Download_nach_der_Wartung_2025.log";
    fx::writeFile(first, fx::logFile(h, a));
    fx::writeFile(second, fx::logFile(h, b));
    const std::vector<logger::SourceFile> files = {{first, platform::pathText(first)},
                                                   {second, platform::pathText(second)}};
    logger::ChartTimes times;
    times.basis = logger::TimeBasis::parse("Europe/Berlin");
    for (const char* check :
         {"2025-11-03 09:30=47.250", "2025-11-10 09:30=61", "2025-11-17 09:30=75.5",
          "2025-11-24 09:30=-12", "2025-12-01 09:30=3"}) {
        times.clockChecks.push_back(logger::parseClockCheck(check));
    }
    for (const bool utc : {false, true}) {
        times.utc = utc;
        const logger::ChartData data = [&] {
            const auto source = logger::openSeries(files);
            return logger::loadChart(*source, times);
        }();
        ASSERT_FALSE(data.join->conflicts.empty());
        ASSERT_FALSE(data.check.gaps.empty());
        for (int lang = 0; lang < 4; ++lang) {
            SCOPED_TRACE("language " + std::to_string(lang) + (utc ? ", UTC" : ""));
            ReportInput in;
            in.data = &data;
            for (const auto& f : files) {
                in.files.append(QString::fromStdString(f.name));
            }
            in.language = lang;
            in.decimalSeparator = ",";
            in.zoom = std::make_pair(static_cast<double>(data.times[200]),
                                     static_cast<double>(data.times[400]));
            in.made = QDate(2025, 12, 31);
            std::vector<DrawnText> drawn;
            fx::writeFile(dir / "r.pdf", reportPdf(in, &drawn).toStdString());
            // Every text the report placed itself: inside the page, and apart from the next.
            ASSERT_GT(drawn.size(), 50u);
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
            double width = 0;
            double height = 0;
            const std::vector<PlacedWord> words = placedWords(dir, "r.pdf", width, height);
            ASSERT_GT(words.size(), 100u);
            // The margins are 40 points; the header and the footer stand in them.
            constexpr double margin = 40;
            for (const PlacedWord& w : words) {
                EXPECT_TRUE(w.x0 >= margin - 0.5 && w.x1 <= width - margin + 0.5 && w.y0 >= 10 &&
                            w.y1 <= height - 10)
                    << "page " << w.page << ": \"" << w.text << "\" at " << w.x0 << ".." << w.x1
                    << ", " << w.y0 << ".." << w.y1;
            }
            for (std::size_t i = 0; i < words.size(); ++i) {
                for (std::size_t j = i + 1; j < words.size(); ++j) {
                    const PlacedWord& p = words[i];
                    const PlacedWord& q = words[j];
                    const double across = std::min(p.x1, q.x1) - std::max(p.x0, q.x0);
                    const double down = std::min(p.y1, q.y1) - std::max(p.y0, q.y0);
                    EXPECT_FALSE(p.page == q.page && across > -1 && down > 1)
                        << "page " << p.page << ": \"" << p.text << "\" and \"" << q.text
                        << "\" overlap at " << p.x0 << ".." << p.x1 << " / " << q.x0 << ".." << q.x1
                        << ", " << p.y0 << ".." << p.y1;
                }
            }
        }
    }
}

// quillognt --report warns of clock checks as the converter does: checks that make the UTC
// times run back, and a check far from the series; an archive series' own checks too.
TEST(ReportCommand, WarnsOfClockChecksAsTheConverterDoes) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-11-01 00:00", 15, 4)));
    const std::string runBack =
        "quillognt: warning: the clock checks make the UTC times run back at record 2 "
        "(1.11.2025 0:15), between the series' first record and the check "
        "\"2025-11-01 00:15=3600\"\n";
    const std::string far =
        "quillognt: warning: the clock check \"2019-06-01 12:00=1\" lies more than the series' "
        "length before its first record (1.11.2025 0:00)\n";
    struct Case {
        std::vector<std::string> options;
        std::string warnings;
    };
    const Case cases[] = {
        {{"--time-basis", "UTC", "--clock-off", "2025-11-01 00:15=3600"}, runBack},
        {{"--time-basis", "UTC", "--clock-off", "2025-11-01 00:15=3600", "--axis", "utc"}, runBack},
        {{"--time-basis", "UTC", "--clock-off", "2019-06-01 12:00=1"}, far},
        {{"--time-basis", "UTC", "--clock-off", "2025-11-01 00:45=3"}, ""},
        {{"--time-basis", "UTC"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"--report", "r.pdf"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.log");
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warnings);
        EXPECT_TRUE(std::filesystem::exists(dir / "r.pdf"));
        std::filesystem::remove(dir / "r.pdf");
    }
    // The checks an archive series keeps.
    const auto archive = [&dir](std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", "st.sqlite"});
        return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
    };
    ASSERT_EQ(archive({"import", "a.log"}).status, 0);
    ASSERT_EQ(archive({"basis", "12345-67", "UTC"}).status, 0);
    ASSERT_EQ(archive({"clock", "12345-67", "2025-11-01 00:15=3600"}).status, 0);
    const CliRun r = runProgram(
        QUILLOGNT_WINDOW_BIN, dir,
        {"--report", "s.pdf", "--archive", "st.sqlite", "--station", "12345-67"}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, runBack);
}

// quillognt --report on the logger's axis in a zone draws the repeated hour once, as a run
// forward in time: its time axis gives the two hours from 2:00 to 3:00 twice the room of the
// hour before, where the logger's own times draw the second pass over the first.
TEST(ReportCommand, TheRepeatedHourRunsOnInTheReportsChart) {
    FX_SKIP_WITHOUT_ZONES();
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 8);
    recs.insert(recs.end(), again.begin(), again.end());
    fx::writeFile(dir / "a.log", fx::logFile({}, recs));
    struct Case {
        std::vector<std::string> options;
        double hoursFromTwoToThree;  // in hours of the axis from 1:00 to 2:00
    };
    for (const Case& c : {Case{{}, 1.0}, Case{{"--time-basis", "Europe/Berlin"}, 2.0},
                          Case{{"--time-basis", "Europe/Berlin", "--axis", "logger"}, 2.0}}) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"--report", "r.pdf", "--language", "en"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.log");
        const CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir, args, kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        double width = 0;
        double height = 0;
        // The labels of the whole period's time axis: the lowest row of page 1's hours.
        std::map<std::string, double> at;
        double row = 0;
        for (const PlacedWord& w : placedWords(dir, "r.pdf", width, height)) {
            if (w.page == 1 && (w.text == "1:00" || w.text == "2:00" || w.text == "3:00")) {
                if (w.y0 > row + 1) {
                    at.clear();
                    row = w.y0;
                }
                if (std::abs(w.y0 - row) <= 1) {
                    at[w.text] = (w.x0 + w.x1) / 2;
                }
            }
        }
        ASSERT_EQ(at.size(), 3u);
        const double hour = at["2:00"] - at["1:00"];
        ASSERT_GT(hour, 10);
        EXPECT_NEAR((at["3:00"] - at["2:00"]) / hour, c.hoursFromTwoToThree, 0.05);
    }
}

// A basis chosen in the chart window is the series': the main window keeps and notes it,
// and "local" reads in the window's language, typed or picked.
TEST(ChartButton, TheChosenBasisIsTheSeriesAndLocalIsTranslated) {
    FX_SKIP_WITHOUT_ZONES();
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-10-26 00:00", 15, 20)));
    fx::writeFile(dir / "b.log", fx::logFile({}, fx::recordsEvery("2025-10-27 00:00", 15, 20)));
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    auto* basis = chart->findChild<QComboBox*>("TimeBasis");
    auto* note = main.findChild<QLabel*>("basisNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(&main));

    ASSERT_TRUE(chart->chooseBasis("Europe/Berlin"));
    EXPECT_EQ(main.timeBasis().text(), "Europe/Berlin");
    EXPECT_TRUE(note->isVisibleTo(&main));
    EXPECT_EQ(note->toolTip(), "Time basis: Europe/Berlin");
    main.germanFlagClicked();
    EXPECT_EQ(note->toolTip(), "Zeitbasis: Europe/Berlin");
    EXPECT_EQ(basis->itemText(0), "lokal");
    ASSERT_TRUE(chart->chooseBasis("lokal"));
    EXPECT_TRUE(main.timeBasis().local());
    EXPECT_EQ(basis->currentText(), "lokal");
    EXPECT_FALSE(note->isVisibleTo(&main));

    // Another file starts in local again, in the box too.
    ASSERT_TRUE(chart->chooseBasis("UTC"));
    services.pickOpen(q(dir / "b.log"));
    main.openClicked();
    QApplication::processEvents();
    EXPECT_TRUE(main.timeBasis().local());
    EXPECT_TRUE(chart->timeBasis().local());
    EXPECT_EQ(basis->currentText(), "lokal");
    EXPECT_FALSE(chart->findChild<QComboBox*>("TimeAxis")->isEnabled());
    EXPECT_FALSE(chart->data()->basis);
    main.englishFlagClicked();
    EXPECT_EQ(basis->currentText(), "local");
    chart->close();
}

// The chart window fits a screen 1024 pixels wide in every language, every command shown;
// the device's name and the time basis' caption are different words.
TEST(ChartButton, TheChartWindowFitsA1024PixelScreenInEveryLanguage) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2025-10-26 00:00", 15, 20)));
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    QApplication::processEvents();
    main.findChild<QToolButton*>("chartButton")->click();
    auto* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    void (MainWindow::*const flags[])() = {
        &MainWindow::englishFlagClicked, &MainWindow::germanFlagClicked,
        &MainWindow::frenchFlagClicked, &MainWindow::spanishFlagClicked};
    for (int lang = 0; lang < 4; ++lang) {
        (main.*flags[lang])();
        SCOPED_TRACE("language " + std::to_string(lang));
        const std::string_view device = language::chartText("baseDevice", lang);
        const std::string_view basis = language::chartText("timeBasis", lang);
        EXPECT_EQ(
            QString::fromUtf8(basis.data(), static_cast<qsizetype>(basis.size()))
                .contains(QString::fromUtf8(device.data(), static_cast<qsizetype>(device.size())),
                          Qt::CaseInsensitive),
            false);
        // A frame of a few pixels each side leaves the window 1000 of the screen's 1024.
        EXPECT_LE(chart->minimumSizeHint().width(), 1000);
        chart->resize(1000, 700);
        chart->layout()->activate();
        QApplication::processEvents();
        for (auto* command : chart->findChildren<QWidget*>()) {
            if (!qobject_cast<QPushButton*>(command) && !qobject_cast<QComboBox*>(command)) {
                continue;
            }
            if (command->objectName() == "SaveSvg" && !svgExportAvailable()) {
                continue;
            }
            const QRect at(command->mapTo(chart, QPoint(0, 0)), command->size());
            EXPECT_TRUE(command->isVisibleTo(chart) && chart->rect().contains(at))
                << command->objectName().toStdString() << " at " << at.x() << ".." << at.right()
                << " in a bar " << command->parentWidget()->width() << " wide, a window "
                << chart->width() << " wide";
        }
    }
    chart->close();
}

// A picture's title wider than the picture wraps onto further lines instead of being cut.
TEST_F(Chart, APicturesLongTitleWraps) {
    const std::string name = "Station_Berlin_Mitte_zweiter_Download_nach_der_Wartung_2025.log";
    fx::writeFile(dir / name, logAt(range(0, 30), true));
    w.setSeries({{dir / name, name}});
    w.resize(420, 600);
    w.show();
    w.layout()->activate();
    QApplication::processEvents();
    const QImage png = QImage::fromData(w.pngBytes(), "PNG");
    ASSERT_FALSE(png.isNull());
    const int band = png.height() - w.chart()->height();
    EXPECT_GT(band, 2 * QFontMetrics(w.font()).height()) << "the title is not wrapped";
    int dark = 0;
    int rows = 0;
    for (int y = 0; y < band; ++y) {
        bool inRow = false;
        for (int x = 0; x < png.width(); ++x) {
            const bool ink = png.pixelColor(x, y).lightness() < 100;
            inRow = inRow || ink;
            dark += ink && x >= png.width() - 40 ? 1 : 0;
        }
        rows += inRow ? 1 : 0;
    }
    EXPECT_EQ(dark, 0) << "the title runs to the edge";
    EXPECT_GT(rows, 0);
}

// On the logger's axis in a zone the repeated hour's second pass is drawn after the first,
// each record read out at its own logger time, and the picture's title gives the period
// in the logger's times.
TEST_F(Chart, TheRepeatedHourRunsOnAfterItsFirstPass) {
    FX_SKIP_WITHOUT_ZONES();
    std::vector<fx::Rec> recs = fx::recordsEvery("2025-10-26 00:00", 15, 12);
    const auto again = fx::recordsEvery("2025-10-26 02:00", 15, 8);
    recs.insert(recs.end(), again.begin(), again.end());
    open(fx::logFile({}, recs));
    ASSERT_TRUE(w.chooseBasis("Europe/Berlin"));
    const logger::ChartData& d = *w.data();
    ASSERT_FALSE(d.utc);
    ASSERT_EQ(d.times.size(), 20u);
    const ChartView& view = *w.chart();
    const double firstPass = view.xOfTime(d.drawn()[8]);    // 2:00 summer time
    const double lastOfIt = view.xOfTime(d.drawn()[11]);    // 2:45 summer time
    const double secondPass = view.xOfTime(d.drawn()[12]);  // 2:00 winter time
    EXPECT_LT(firstPass, lastOfIt);
    EXPECT_LT(lastOfIt, secondPass);
    for (const double x : {firstPass, secondPass}) {
        const QString readout = view.readoutAt(static_cast<int>(std::lround(x)));
        EXPECT_TRUE(readout.startsWith("26.10.2025 2:00 ")) << readout.toStdString();
    }
    EXPECT_TRUE(view.readoutAt(static_cast<int>(std::lround(view.xOfTime(d.drawn().back()))))
                    .startsWith("26.10.2025 3:45 "));
    const std::string title = w.exportTitle().toStdString();
    EXPECT_NE(title.find("26.10.2025 0:00 \u2013 26.10.2025 3:45"), std::string::npos) << title;
}
