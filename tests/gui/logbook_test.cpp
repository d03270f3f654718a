// The log book of an archive series where the user sees it: the chart's bands and readout,
// its dialog, the archive window's list and the report. On both engines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/archivewindow.h"
#include "app/chartview.h"
#include "app/chartwindow.h"
#include "app/logbookbands.h"
#include "app/report.h"
#include "archive/archive.h"
#include "clirun.h"
#include "controls.h"
#include "fakeservices.h"
#include "logger/recordtime.h"
#include "qpath.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

logger::Minutes at(const char* text) {
    return *logger::parseDateTime(text, 2099);
}

const auto kStandard = [] { return logger::CalendarFormat::Standard; };

// One station's two days of hourly records in a fresh archive of the engine.
struct LogBookTest : ::testing::TestWithParam<fx::Engine> {
    fx::TempDir dir;
    FakeServices services;
    std::string location;
    archive::SeriesInfo info;

    void SetUp() override {
        const auto fresh = fx::freshArchive(dir, GetParam());
        if (!fresh) {
            GTEST_SKIP() << "no test server (tools/with-postgres)";
        }
        location = *fresh;
        fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 60, 48)));
        const auto a = archive::openArchive(location, true);
        a->importFile({dir / "a.log", "a.log"});
        info = a->series().front();
    }
    archive::ArchivedSeries archived() const {
        return {.location = location,
                .id = info.id,
                .period = {},
                .station = info.station,
                .first = info.first,
                .last = info.last};
    }
    std::int64_t add(const char* from, const char* to, const char* quantity,
                     std::optional<int> flag, const char* text) {
        return archive::openArchive(location, false)
            ->addLogEntry(
                info.id,
                {.from = at(from), .to = at(to), .quantity = quantity, .flag = flag, .text = text});
    }
    std::vector<archive::LogEntry> book() const {
        return archive::openArchive(location, false)->logBook(info.id);
    }
};

std::size_t paneOf(const logger::ChartData& d, const std::string& quantity) {
    for (std::size_t i = 0; i < d.series.size(); ++i) {
        if (quantityOf(d.series[i].column) == quantity) {
            return i;
        }
    }
    ADD_FAILURE() << "no pane of " << quantity;
    return 0;
}

// How many pixels of the chart's column at time t, in pane i, are tinted red (a flag 4
// band) rather than white, grey or the lines' blue.
int redPixels(ChartView& view, double t, std::size_t pane) {
    QImage image(view.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        view.render(p, view.size());
    }
    // The chart's geometry: 6 pixels above the panes, 48 for the axis under them; the
    // fixture's two panes.
    const double paneHeight = (view.height() - 48 - 6) / 2.0;
    const int x = static_cast<int>(view.xOfTime(t));
    int red = 0;
    for (int y = static_cast<int>(6 + pane * paneHeight + 24);
         y < static_cast<int>(6 + (pane + 1) * paneHeight - 8); ++y) {
        const QColor c = image.pixelColor(x, y);
        red += c.red() > c.green() + 20 && c.red() > c.blue() + 20 ? 1 : 0;
    }
    return red;
}

// Drags the left button across the chart from time a to time b, as a user chooses a
// stretch.
void drag(ChartView& view, double a, double b) {
    const int y = view.height() / 3;
    const QPoint from(static_cast<int>(view.xOfTime(a)), y);
    const QPoint to(static_cast<int>(view.xOfTime(b)), y);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
}

// Fills the log book's dialog once it is up, as the user would, then confirms or cancels.
void answerDialog(const QString& quantity, int flag, const QString& text, bool confirm) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* q = dialog->findChild<QComboBox*>("LogBookQuantity");
        q->setCurrentIndex(q->findData(quantity));
        auto* f = dialog->findChild<QComboBox*>("LogBookFlag");
        f->setCurrentIndex(f->findData(flag));
        QTest::keyClicks(dialog->findChild<QLineEdit*>("LogBookText"), text);
        if (confirm) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("LogBookOk"), Qt::LeftButton);
        } else {
            dialog->reject();
        }
    });
}

}  // namespace

// Each active entry is a band over its quantity's pane, every pane for "all", with its
// text in the readout inside it; a withdrawn one is neither.
TEST_P(LogBookTest, TheChartDrawsEachActiveEntryAsABandOverItsPanes) {
    add("2024-01-01 06:00", "2024-01-01 12:00", "base.value", 4, "probe out");
    add("2024-01-02 00:00", "2024-01-02 03:00", "all", std::nullopt, "calibration");
    const std::int64_t gone = add("2024-01-01 14:00", "2024-01-01 16:00", "all", 3, "mistaken");
    archive::openArchive(location, false)->withdraw(gone, "wrong day");

    ChartWindow w(nullptr, kStandard, services);
    w.setSeries(archived());
    w.show();
    ASSERT_NE(w.data(), nullptr);
    const logger::ChartData& d = *w.data();
    ASSERT_EQ(d.notes.size(), 2U);
    EXPECT_EQ(d.notes[0].number, 1);
    EXPECT_EQ(d.notes[0].drawnFrom, at("2024-01-01 06:00"));
    EXPECT_EQ(d.notes[0].drawnTo, at("2024-01-01 12:00"));
    EXPECT_EQ(d.notes[0].flag, 4);
    EXPECT_EQ(d.notes[1].quantity, "all");
    EXPECT_FALSE(d.notes[1].by.empty());

    ChartView& view = *w.chart();
    const auto readout = [&](const char* when) {
        return view.readoutAt(static_cast<int>(std::lround(view.xOfTime(at(when))))).toStdString();
    };
    EXPECT_NE(readout("2024-01-01 08:00").find("#1: probe out"), std::string::npos);
    EXPECT_NE(readout("2024-01-02 01:00").find("#2: calibration"), std::string::npos);
    EXPECT_EQ(readout("2024-01-01 12:00").find('#'), std::string::npos);  // its end is out
    EXPECT_EQ(readout("2024-01-01 15:00").find('#'), std::string::npos);  // withdrawn

    ASSERT_EQ(d.series.size(), 2U) << "the fixture's panes";
    const std::size_t value = paneOf(d, "base.value");
    // Under the pointer the readout names the entries over the pane it is in.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QString shown;
    QObject::connect(&view, &ChartView::readout, [&](const QString& t) { shown = t; });
    const int x = static_cast<int>(std::lround(view.xOfTime(at("2024-01-01 08:00"))));
    const double paneHeight = (view.height() - 48 - 6) / 2.0;
    const auto paneMiddle = [&](std::size_t pane) {
        return static_cast<int>(6 + (static_cast<double>(pane) + 0.5) * paneHeight);
    };
    QTest::mouseMove(&view, QPoint(x, paneMiddle(value)));
    EXPECT_TRUE(shown.contains("#1: probe out")) << shown.toStdString();
    QTest::mouseMove(&view, QPoint(x, paneMiddle(1 - value)));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains('#')) << shown.toStdString();
    EXPECT_GT(redPixels(view, at("2024-01-01 09:20"), value), 10);
    EXPECT_EQ(redPixels(view, at("2024-01-01 09:20"), 1 - value), 0);
    EXPECT_EQ(redPixels(view, at("2024-01-01 20:20"), value), 0);
}

// On the UTC axis a band starts and ends where the records of its logger times are drawn:
// read in the basis and corrected by the clock checks as they are. Its periods being the
// logger's times, no stretch of that axis is given a new entry.
TEST_P(LogBookTest, OnTheUtcAxisABandStandsWhereItsRecordsAre) {
    add("2024-01-01 06:00", "2024-01-02 12:00", "all", std::nullopt, "long service");
    ChartWindow w(nullptr, kStandard, services);
    w.setSeries(archived(), logger::TimeBasis::parse("UTC+01:00"),
                {logger::parseClockCheck("2024-01-02 12:00=600")});
    w.show();
    w.chooseAxis(1);
    ASSERT_NE(w.data(), nullptr);
    const logger::ChartData& d = *w.data();
    ASSERT_TRUE(d.utc);
    ASSERT_EQ(d.notes.size(), 1U);
    ASSERT_EQ(d.times.size(), 48U);
    EXPECT_EQ(d.notes[0].drawnFrom, d.times[6]);     // 2024-01-01 06:00 logger time
    EXPECT_EQ(d.notes[0].drawnTo, d.times[36]);      // 2024-01-02 12:00
    EXPECT_EQ(d.times[36], at("2024-01-02 10:50"));  // an hour and ten minutes off
    EXPECT_FALSE(child<QToolButton>(w, "LogBookNote")->isEnabled());
}

// A dragged stretch given a flag through the dialog: stored at once with who and when,
// its band there without a reload; a stretch without a record is refused in the error
// box and nothing stored; a cancelled dialog stores nothing.
TEST_P(LogBookTest, TheDialogStoresAnEntryOverTheDraggedStretch) {
    ChartWindow w(nullptr, kStandard, services);
    w.resize(900, 640);
    w.setSeries(archived());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* note = child<QToolButton>(w, "LogBookNote");
    ASSERT_TRUE(note->isVisible());
    for (int lang = 3; lang >= 0; --lang) {
        w.setLanguage(lang);
        EXPECT_LE(w.minimumSizeHint().width(), 1000) << "the command fits a 1024 screen";
    }
    ChartView& view = *w.chart();

    drag(view, at("2024-01-01 05:30"), at("2024-01-01 09:30"));
    answerDialog("base.value", 4, "probe cleaned", true);
    QTest::mouseClick(note, Qt::LeftButton);
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    std::vector<archive::LogEntry> entries = book();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].note.from, at("2024-01-01 06:00"));
    EXPECT_EQ(entries[0].note.to, at("2024-01-01 09:01"));  // the last record's minute in
    EXPECT_EQ(entries[0].note.quantity, "base.value");
    EXPECT_EQ(entries[0].note.flag, 4);
    EXPECT_EQ(entries[0].note.text, "probe cleaned");
    EXPECT_FALSE(entries[0].by.empty());
    EXPECT_FALSE(entries[0].at.empty());
    ASSERT_EQ(w.data()->notes.size(), 1U);
    EXPECT_EQ(w.data()->notes[0].number, entries[0].number);
    EXPECT_GT(redPixels(view, at("2024-01-01 07:20"), paneOf(*w.data(), "base.value")), 10);

    // Between two records: nothing to stand on; said in the window's language.
    view.resetZoom();
    w.setLanguage(1);
    drag(view, at("2024-01-01 20:10"), at("2024-01-01 20:50"));
    answerDialog("all", 0, "nothing here", true);
    QTest::mouseClick(note, Qt::LeftButton);
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_EQ(services.errors[0].toStdString(),
              "die Reihe von " + info.station + " hat in diesem Zeitraum keinen Datensatz");
    EXPECT_EQ(book().size(), 1U);
    EXPECT_EQ(w.data()->notes.size(), 1U);

    view.resetZoom();
    drag(view, at("2024-01-02 01:30"), at("2024-01-02 04:30"));
    answerDialog("all", 1, "not meant", false);
    QTest::mouseClick(note, Qt::LeftButton);
    EXPECT_EQ(book().size(), 1U);
    EXPECT_EQ(services.errors.size(), 1);
}

// The archive window lists every entry of the chosen series, withdrawn ones too.
TEST_P(LogBookTest, TheArchiveWindowListsTheSeriesEntries) {
    add("2024-01-01 06:00", "2024-01-01 12:00", "base.value", 4, "probe out");
    const std::int64_t gone = add("2024-01-01 14:00", "2024-01-01 16:00", "all", 3, "mistaken");
    archive::openArchive(location, false)->withdraw(gone, "wrong day");

    ArchiveWindow window(nullptr, kStandard, services, [](const archive::SeriesRef&) {});
    window.setLocation(location);
    auto* list = child<QTableWidget>(window, "LogBookList");
    EXPECT_EQ(list->rowCount(), 0);
    child<QTableWidget>(window, "SeriesList")->selectRow(0);
    ASSERT_EQ(list->rowCount(), 2);
    const auto cell = [&](int row, int column) { return list->item(row, column)->text(); };
    const std::vector<archive::LogEntry> entries = book();
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 1).toStdString(),
              logger::instantText(at("2024-01-01 06:00"), logger::CalendarFormat::Standard) +
                  " \u2013 " +
                  logger::instantText(at("2024-01-01 12:00"), logger::CalendarFormat::Standard));
    EXPECT_EQ(cell(0, 2), "base.value");
    EXPECT_EQ(cell(0, 3), "4");
    EXPECT_EQ(cell(0, 4), "probe out");
    EXPECT_EQ(cell(0, 5).toStdString(), entries[0].by);
    EXPECT_EQ(cell(0, 6).toStdString(), entries[0].at);
    EXPECT_EQ(cell(0, 7), "no");
    EXPECT_EQ(cell(1, 2), "all");
    EXPECT_EQ(cell(1, 7).toStdString(),
              entries[1].withdrawal->at + " by " + entries[1].withdrawal->by + ": wrong day");
    EXPECT_TRUE(services.errors.isEmpty());
}

// quillognt --report of an archive series: the log book's table on its list pages, the
// active entries only, as pdftotext reads it.
TEST_P(LogBookTest, TheReportListsTheLogBook) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux; poppler's tools read the report there";
    }
    add("2024-01-01 06:00", "2024-01-01 12:00", "base.value", 4, "probe out");
    const std::int64_t gone = add("2024-01-01 14:00", "2024-01-01 16:00", "all", 3, "mistaken");
    archive::openArchive(location, false)->withdraw(gone, "wrong day");
    add("2024-01-02 00:00", "2024-01-02 03:00", "all", std::nullopt, "calibration");
    const std::string by = book()[0].by;
    const CliRun r = runProgram(
        QUILLOGNT_WINDOW_BIN, dir,
        {"--report", "r.pdf", "-c", "iso", "--archive", location, "--station", info.station},
        "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR");
    ASSERT_EQ(r.status, 0) << r.err;
    const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const std::string& expected :
         {std::string("Log book"), std::string("No. \u00B7 Period"),
          std::string("Quantity \u00B7 Flag"), std::string("Text \u00B7 Who"),
          std::string("1 \u00B7 2024-01-01 06:00 \u2013 2024-01-01 12:00"),
          std::string("base.value \u00B7 4"), "probe out \u00B7 " + by,
          std::string("3 \u00B7 2024-01-02 00:00 \u2013 2024-01-02 03:00"),
          std::string("all \u00B7 none"), "calibration \u00B7 " + by}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }
    EXPECT_EQ(text.out.find("mistaken"), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, LogBookTest, ::testing::ValuesIn(fx::kEngines),
                         [](const auto& info) { return fx::engineName(info.param); });

// A file series has no log book: the command is not offered and nothing is drawn.
TEST(LogBookFiles, AFileSeriesOffersNoNote) {
    fx::TempDir dir;
    FakeServices services;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 60, 4)));
    ChartWindow w(nullptr, kStandard, services);
    w.setSeries(std::vector<logger::SourceFile>{{dir / "a.log", "a.log"}});
    w.show();
    ASSERT_NE(w.data(), nullptr);
    EXPECT_FALSE(child<QToolButton>(w, "LogBookNote")->isVisible());
    EXPECT_TRUE(w.data()->notes.empty());
}

// The report's charts draw the bands with their numbers: an entry over every pane is
// numbered once in each pane of the whole period's chart and once more in the zoomed
// one, besides its row in the table.
TEST(LogBookReport, TheReportsChartsNumberEachBand) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    fx::TempDir dir;
    FakeServices services;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 60, 24)));
    ChartWindow w(nullptr, kStandard, services);
    w.setSeries(std::vector<logger::SourceFile>{{dir / "a.log", "a.log"}});
    w.show();
    ASSERT_NE(w.data(), nullptr);
    logger::ChartData d = *w.data();
    ASSERT_EQ(d.series.size(), 2U);
    const auto count = [&](const std::optional<std::pair<double, double>>& zoom) {
        ReportInput in;
        in.data = &d;
        in.files = {"a.log"};
        in.calendar = logger::CalendarFormat::Iso;
        in.zoom = zoom;
        fx::writeFile(dir / "r.pdf", reportPdf(in).toStdString());
        const CliRun text = runProgram("pdftotext", dir, {"-raw", "r.pdf", "-"});
        EXPECT_EQ(text.status, 0) << text.err;
        int n = 0;
        for (std::size_t at = text.out.find("987"); at != std::string::npos;
             at = text.out.find("987", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(std::nullopt), 0);
    d.notes.push_back({.number = 987,
                       .from = at("2024-01-01 06:00"),
                       .to = at("2024-01-01 12:00"),
                       .drawnFrom = static_cast<double>(at("2024-01-01 06:00")),
                       .drawnTo = static_cast<double>(at("2024-01-01 12:00")),
                       .quantity = "all",
                       .flag = 3,
                       .text = "serviced",
                       .by = "anna"});
    EXPECT_EQ(count(std::nullopt), 3);
    EXPECT_EQ(count(std::make_pair(static_cast<double>(at("2024-01-01 04:00")),
                                   static_cast<double>(at("2024-01-01 14:00")))),
              5);
    d.notes[0].quantity = "base.value";
    EXPECT_EQ(count(std::nullopt), 2);
}
