// The main window's choice beside Save of the period table: its table is the converter's
// --every of the same series, in every format, a join and a time basis included.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/archivewindow.h"
#include "app/chartwindow.h"
#include "app/gauge.h"
#include "app/mainwindow.h"
#include "clirun.h"
#include "controls.h"
#include "convert/workbook.h"
#include "fakeservices.h"
#include "qpath.h"
#include "support/fixtures.h"

namespace {

// Days of a reading every 30 minutes with values that move, and a gap over the second
// midnight: the third day holds 36 of its 48, complete from 75 % but not from 90 %.
std::vector<fx::Rec> seriesRecords() {
    std::vector<fx::Rec> recs = fx::recordsEvery("2024-03-01 00:00", 30, 100);
    const auto after = fx::recordsEvery("2024-03-03 08:00", 30, 40);
    recs.insert(recs.end(), after.begin(), after.end());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].baseValue = static_cast<std::uint16_t>(700 + (i * 37) % 91);
        recs[i].baseTemp = static_cast<std::uint16_t>(200 + (i * 13) % 29);
    }
    return recs;
}

std::vector<std::string> formats() {
    std::vector<std::string> f = {"csv", "htm"};
    if (convert::workbookSupported()) {
        f.push_back("xlsx");
    }
    return f;
}

struct PeriodSave : ::testing::Test {
    FakeServices services;
    MainWindow w{services};
    fx::TempDir dir;

    QComboBox* period() { return child<QComboBox>(w, "periodChoice"); }
    QSpinBox* complete() { return child<QSpinBox>(w, "completeChoice"); }

    // As a user: the period chosen with the arrow keys from the record table, the percent
    // typed over the one shown.
    void choose(int downs, const QString& percent) {
        period()->setFocus();
        for (int i = 0; i < downs; ++i) {
            QTest::keyClick(period(), Qt::Key_Down);
        }
        if (!percent.isEmpty()) {
            complete()->setFocus();
            complete()->selectAll();
            QTest::keyClicks(complete(), percent);
            QTest::keyClick(complete(), Qt::Key_Tab);
        }
    }
    void format(const std::string& f) {
        child<QRadioButton>(w, (f + "Button").c_str())->setChecked(true);
    }
    void save(const std::string& name) {
        services.pickSave(q(dir / name));
        w.saveClicked();
    }
};

}  // namespace

TEST_F(PeriodSave, TheChoiceStandsInTheFreeCornerAndStartsAtTheRecordTable) {
    ASSERT_NE(period(), nullptr);
    ASSERT_NE(complete(), nullptr);
    EXPECT_EQ(period()->currentIndex(), 0);
    EXPECT_EQ(period()->count(), 4);
    EXPECT_EQ(complete()->value(), 75);
    EXPECT_FALSE(complete()->isEnabled());
    // Inside the bevel, clear of every control the window had.
    for (QWidget* mine : {static_cast<QWidget*>(period()), static_cast<QWidget*>(complete())}) {
        EXPECT_TRUE(child(w, "frameBevel")->geometry().contains(mine->geometry()));
        for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != period() && other != complete() && other->objectName() != "frameBevel" &&
                other->isVisibleTo(&w)) {
                EXPECT_FALSE(other->geometry().intersects(mine->geometry()))
                    << other->objectName().toStdString();
            }
        }
    }
    // Its entries follow the language.
    const QStringList english = {"Records", "Hourly", "Daily", "Monthly"};
    const QStringList german = {"Einzeln", QString::fromUtf8("Stündlich"),
                                QString::fromUtf8("Täglich"), "Monatlich"};
    for (const auto& [flag, texts] : {std::pair{&MainWindow::germanFlagClicked, german},
                                      std::pair{&MainWindow::englishFlagClicked, english}}) {
        (w.*flag)();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(period()->itemText(i), texts[i]);
        }
    }
    // Each entry is shown whole in the box, in every language, and so is the largest percent.
    w.show();
    QStyleOptionComboBox option;
    option.initFrom(period());
    const int room =
        period()
            ->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, period())
            .width();
    for (const auto flag : {&MainWindow::germanFlagClicked, &MainWindow::frenchFlagClicked,
                            &MainWindow::spanishFlagClicked, &MainWindow::englishFlagClicked}) {
        (w.*flag)();
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(period()->fontMetrics().horizontalAdvance(period()->itemText(i)), room)
                << period()->itemText(i).toStdString();
        }
    }
    auto* percent = complete()->findChild<QLineEdit*>();
    ASSERT_NE(percent, nullptr);
    EXPECT_LE(percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")),
              percent->contentsRect().width());
    choose(2, {});
    EXPECT_EQ(period()->currentText(), "Daily");
    EXPECT_TRUE(complete()->isEnabled());
}

// Saved from the window, every format: the bytes of the converter's --every and --complete
// for the same file; the proposed name says the period, so it stands beside the record
// table's.
TEST_F(PeriodSave, TheWindowsTableIsTheConvertersEvery) {
    fx::writeFile(dir / "a.log", fx::logFile({}, seriesRecords()));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    struct Case {
        int downs;
        QString percent;
        std::string every;
        std::string complete;
    };
    const Case cases[] = {
        {1, "", "hour", "75"},
        {1, "90", "day", "90"},
        {1, "0", "month", "0"},
    };
    for (const Case& c : cases) {
        choose(c.downs, c.percent);
        for (const std::string& f : formats()) {
            SCOPED_TRACE(c.every + " " + f);
            format(f);
            save("w_" + c.every + "." + f);
            ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
            EXPECT_EQ(child<Gauge>(w, "gauge")->progress(), 100);
            EXPECT_EQ(services.proposals.last(),
                      q(dir / ("OrviQuilCon_12345-67__" + c.every + "." + f)));
            const CliRun r = run(dir, {"-q", "--every", c.every, "--complete", c.complete, "-d",
                                       ".", "-f", f, "-o", "c_" + c.every + "." + f, "a.log"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(fx::readFile(dir / ("w_" + c.every + "." + f)),
                      fx::readFile(dir / ("c_" + c.every + "." + f)));
            if (f == "csv") {
                EXPECT_TRUE(fx::readFile(dir / ("w_" + c.every + "." + f))
                                .starts_with("BaseNr.;12345-67;;;Every;" + c.every +
                                             ";Times;logger;Complete from;" + c.complete + " %"));
            }
        }
    }
    // Back at the record table, Save writes it as it always did.
    period()->setFocus();
    QTest::keyClick(period(), Qt::Key_Home);
    format("csv");
    save("records.csv");
    EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_12345-67_.csv"));
    ASSERT_EQ(run(dir, {"-q", "-d", ".", "-o", "c_records.csv", "a.log"}).status, 0);
    EXPECT_EQ(fx::readFile(dir / "records.csv"), fx::readFile(dir / "c_records.csv"));
}

// A join's table is the converter's --join; under the time basis the chart window chose,
// the days are UTC's, as the converter's --time-basis gives them.
TEST_F(PeriodSave, AJoinAndATimeBasisAreTheConvertersToo) {
    writeStation(dir);
    services.pickOpenSeveral({q(dir / "a.log"), q(dir / "c.log"), q(dir / "b.log")});
    w.openClicked();
    QApplication::processEvents();
    choose(1, "30");
    save("joined.csv");
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    CliRun r = run(dir, {"--join", "-q", "--every", "hour", "--complete", "30", "-d", ".", "-o",
                         "c_joined.csv", "a.log", "c.log", "b.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fx::readFile(dir / "joined.csv"), fx::readFile(dir / "c_joined.csv"));

    fx::writeFile(dir / "t.log", fx::logFile({}, {fx::recordAt(1, 23, 50), fx::recordAt(2, 0, 30),
                                                  fx::recordAt(2, 1, 50)}));
    services.pickOpen(q(dir / "t.log"));
    w.openClicked();
    QApplication::processEvents();
    w.findChild<QToolButton*>("chartButton")->click();
    ChartWindow* chart = nullptr;
    for (auto* top : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<ChartWindow*>(top)) {
            chart = c;
        }
    }
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->chooseBasis("UTC+01:00"));
    choose(1, "");  // from hours to days
    EXPECT_EQ(period()->currentIndex(), 2);
    save("utc.csv");
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    r = run(dir, {"-q", "--every", "day", "--complete", "30", "-d", ".", "--time-basis",
                  "UTC+01:00", "-o", "c_utc.csv", "t.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fx::readFile(dir / "utc.csv"), fx::readFile(dir / "c_utc.csv"));
    EXPECT_NE(fx::readFile(dir / "utc.csv").find("Times;UTC;"), std::string::npos);
    chart->close();
}

// A table that cannot be written is said in the error box, and nothing is left behind.
TEST_F(PeriodSave, AFailedSaveIsShownInTheBox) {
    fx::writeFile(dir / "a.log", fx::logFile({}, seriesRecords()));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    choose(2, "");
    save("missing/out.csv");
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors.first().startsWith("Cannot create"))
        << services.errors.first().toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // Never over the logger file.
    save("a.log");
    ASSERT_EQ(services.errors.size(), 2);
    EXPECT_EQ(fx::readFile(dir / "a.log"), fx::logFile({}, seriesRecords()));
}

// An archive series loaded into the window: its table is the archive program's export
// --every of the same series.
TEST_F(PeriodSave, AnArchiveSeriesIsTheArchiveProgramsExport) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the archive program is run from a POSIX shell";
    }
    qputenv("QUILLOGNT_ARCHIVE", q(dir / "station.sqlite").toUtf8());
    w.archiveClicked();
    ArchiveWindow* archive = w.archiveWindow();
    ASSERT_NE(archive, nullptr);
    writeStation(dir);
    services.pickOpenSeveral({q(dir / "a.log"), q(dir / "b.log"), q(dir / "c.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    child<QTableWidget>(*archive, "SeriesList")->selectRow(0);
    child<QCheckBox>(*archive, "FromCheck")->setChecked(false);
    child<QCheckBox>(*archive, "ToCheck")->setChecked(false);
    child<QPushButton>(*archive, "Load")->click();
    QApplication::processEvents();
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    choose(1, "40");
    save("archive.csv");
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    const CliRun r = runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                                {"--db", "station.sqlite", "export", "12345-67", "--every", "hour",
                                 "--complete", "40", "-d", ".", "-o", "cli.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fx::readFile(dir / "archive.csv"), fx::readFile(dir / "cli.csv"));
    EXPECT_NE(fx::readFile(dir / "archive.csv").find("Every;hour"), std::string::npos);
    archive->close();
    qunsetenv("QUILLOGNT_ARCHIVE");
}
