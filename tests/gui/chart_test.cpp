#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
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
#include "app/svgexport.h"
#include "app/windowservices.h"
#include "fakeservices.h"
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
        w.setFile(dir / "s.log");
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

TEST_F(Chart, ReadoutAsTheTableWritesIt) {
    open(logAt({0, 1, 2, 65}));
    const double t0 = w.data()->times.front();
    const int x = static_cast<int>(w.chart()->xOfTime(t0 + 65));
    EXPECT_EQ(w.chart()->readoutAt(x), QString::fromUtf8("1.1.2024 1:05   pH: 7.030   °C: 23.1"));
    EXPECT_TRUE(w.chart()
                    ->readoutAt(static_cast<int>(w.chart()->xOfTime(t0 + 1)))
                    .startsWith("1.1.2024 0:01"));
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
    EXPECT_EQ(png.size(), w.chart()->size());

    services.exportAnswer = q(dir / "out.svg");
    w.exportSvg();
    if (svgExportAvailable()) {
        EXPECT_TRUE(validSvg(services.exportAnswer));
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
    w.setFile(dir / "s.log");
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
    w.setFile(dir / "gone.log");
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
    EXPECT_EQ(chart->data()->times.size(), 25u);
    const QString a = QDir::toNativeSeparators(q(dir / "a.log"));
    const QString b = QDir::toNativeSeparators(q(dir / "b.log"));
    EXPECT_TRUE(chart->reportText().startsWith("files: " + a + ", " + b +
                                               "\nread: 25\nduplicates: 0\nconflicts: 5\n"
                                               "records: 25\n"))
        << chart->reportText().toStdString();
    EXPECT_TRUE(chart->reportText().contains("conflict: 1.1.2024 0:05 in " + b + "\n"));
    // The boundary of the second download sits at its first taken record.
    EXPECT_EQ(chart->data()->boundaries, (std::vector<logger::Minutes>{chart->data()->times[10]}));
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
