#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <string>
#include <vector>

#include "app/archivewindow.h"
#include "app/chartwindow.h"
#include "app/gauge.h"
#include "app/mainwindow.h"
#include "clirun.h"
#include "controls.h"
#include "fakeservices.h"
#include "lang/language.h"
#include "logger/logreader.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "qpath.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

// Two downloads of one station, a record every six hours: a over 1 to 3 January 2024, b
// over 3 to 5 January, repeating a's third day, one of its records with another reading.
void writeDownloads(const fx::TempDir& dir) {
    std::vector<fx::Rec> a;
    std::vector<fx::Rec> b;
    for (int day = 1; day <= 3; ++day) {
        for (int hour = 0; hour < 24; hour += 6) {
            a.push_back(fx::recordAt(day, hour, 0));
            b.push_back(fx::recordAt(day + 2, hour, 0));
        }
    }
    b[2].baseValue = 712;  // 3 January 12:00: a conflict
    fx::writeFile(dir / "a.log", fx::logFile({}, a));
    fx::writeFile(dir / "b.log", fx::logFile({}, b));
}

// The main window with its archive in the test's folder, the one the archive window starts
// with.
struct ArchiveWindowTest : ::testing::Test {
    fx::TempDir dir;
    FakeServices services;
    MainWindow w{services};
    ArchiveWindow* archive = nullptr;

    void SetUp() override {
        qputenv("QUILLOGNT_ARCHIVE", q(dir / "station.sqlite").toUtf8());
        w.archiveClicked();
        archive = w.archiveWindow();
        ASSERT_NE(archive, nullptr);
    }
    void TearDown() override {
        qunsetenv("QUILLOGNT_ARCHIVE");
        if (archive != nullptr) {
            archive->close();
        }
    }
    QTableWidget* table() { return child<QTableWidget>(*archive, "SeriesList"); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = table()->item(row, column);
        return item == nullptr ? QString() : item->text();
    }
    QString log() { return child<QPlainTextEdit>(*archive, "ImportLog")->toPlainText(); }
    std::string errors() { return services.errors.join("\n").toStdString(); }
    // Chooses the first series over the period [from, to); a null day leaves that end open.
    void load(const QDate& from, const QDate& to) {
        table()->selectRow(0);
        child<QDateEdit>(*archive, "From")->setDate(from.isNull() ? QDate(2000, 1, 1) : from);
        child<QDateEdit>(*archive, "To")->setDate(to.isNull() ? QDate(2000, 1, 1) : to);
        child<QCheckBox>(*archive, "FromCheck")->setChecked(!from.isNull());
        child<QCheckBox>(*archive, "ToCheck")->setChecked(!to.isNull());
        child<QPushButton>(*archive, "Load")->click();
        QApplication::processEvents();
    }
    // The chart window of the main window, opened.
    ChartWindow* openChart() {
        w.chartClicked();
        QApplication::processEvents();
        ChartWindow* chart = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            chart = chart != nullptr ? chart : qobject_cast<ChartWindow*>(top);
        }
        return chart;
    }
    Gauge* gauge() { return child<Gauge>(*archive, "ArchiveGauge"); }
    // Types `location` into the archive window and imports a.log there, which succeeds.
    void importFirstInto(const std::string& location) {
        auto* edit = child<QLineEdit>(*archive, "ArchiveLocation");
        edit->setText(QString::fromStdString(location));
        QTest::keyClick(edit, Qt::Key_Return);
        services.pickOpen(q(dir / "a.log"));
        archive->importClicked();
        ASSERT_TRUE(services.errors.isEmpty()) << errors();
        ASSERT_EQ(table()->rowCount(), 1);
        EXPECT_EQ(gauge()->foreColor(), Gauge::kDoneColor);
    }
    // Imports b.log and a.log, which are to fail: the error box's lines, one a file.
    QStringList failedImportLines() {
        services.pickOpenSeveral({q(dir / "b.log"), q(dir / "a.log")});
        archive->importClicked();
        EXPECT_EQ(services.errors.size(), 1) << errors();
        return services.errors.isEmpty() ? QStringList()
                                         : services.errors[0].split(QLatin1Char('\n'));
    }
    void saveAs(const char* format, const fs::path& output) {
        child<QRadioButton>(w, format)->setChecked(true);
        services.pickSave(q(output));
        w.saveClicked();
    }
};

}  // namespace

// Downloads imported in the window are the series the archive program lists; a series and
// a period loaded into the main window are saved in every format with the bytes of the
// archive program's export, named in the caption, charted, and never written over.
TEST_F(ArchiveWindowTest, ImportLoadAndSaveAsTheArchiveProgramDoes) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the archive program is run from a POSIX shell";
    }
    writeDownloads(dir);
    EXPECT_EQ(child<QLineEdit>(*archive, "ArchiveLocation")->text(), shown(dir / "station.sqlite"));
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_FALSE(fs::exists(dir / "station.sqlite")) << "looking at an archive makes none";

    services.pickOpenSeveral({q(dir / "a.log"), q(dir / "b.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_EQ(child<Gauge>(*archive, "ArchiveGauge")->progress(), 100);
    // The lines the archive program prints for the same imports into an archive of its own.
    const CliRun imported =
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", "cli.sqlite", "import", "a.log", "b.log"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(log() + "\n", QString::fromStdString(imported.out));
    EXPECT_TRUE((log() + "\n").contains(" 1 conflict\n")) << log().toStdString();

    ASSERT_EQ(table()->rowCount(), 1);
    const QStringList row = {cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4)};
    EXPECT_EQ(row, (QStringList{"12345-67", QString::fromUtf8("1.1.2024 0:00 – 5.1.2024 18:00"),
                                "21", "2", "1"}));

    struct Case {
        QDate from;
        QDate to;
        std::vector<std::string> period;  // the archive program's options
        const char* caption;
        const char* isoCaption;
    };
    const Case cases[] = {
        {{2024, 1, 2},
         {2024, 1, 4},
         {"--from", "2024-01-02", "--to", "2024-01-04"},
         "archive: 12345-67, 2.1.2024–4.1.2024",
         "archive: 12345-67, 2024-01-02–2024-01-04"},
        {{},
         {},
         {},
         "archive: 12345-67, 1.1.2024–5.1.2024",
         "archive: 12345-67, 2024-01-01–2024-01-05"},
        {{2024, 1, 3},
         {},
         {"--from", "2024-01-03"},
         "archive: 12345-67, 3.1.2024–5.1.2024",
         "archive: 12345-67, 2024-01-03–2024-01-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        load(c.from, c.to);
        ASSERT_TRUE(services.errors.isEmpty()) << errors();
        EXPECT_EQ(w.windowTitle(),
                  QStringLiteral("QuilLogNT [") + QString::fromUtf8(c.caption) + QLatin1Char(']'));
        // Tables are proposed beside the downloads.
        w.saveClicked();  // no answer scripted: a cancel
        EXPECT_EQ(QFileInfo(services.proposals.last()).absolutePath(), q(dir.path()));
        for (const auto& [radio, format] :
             {std::pair{"csvButton", "csv"}, {"htmButton", "htm"}, {"xlsxButton", "xlsx"}}) {
            const std::string ext = std::string(".") + format;
            saveAs(radio, dir / ("window" + ext));
            ASSERT_TRUE(services.errors.isEmpty()) << errors();
            std::vector<std::string> args = {"--db", "station.sqlite", "export", "12345-67",
                                             "-f",   format,           "-o",     "cli" + ext};
            args.insert(args.end(), c.period.begin(), c.period.end());
            const CliRun exported = runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(fx::readFile(dir / ("window" + ext)), fx::readFile(dir / ("cli" + ext)))
                << format;
        }
        // The caption follows the calendar format.
        child<QRadioButton>(w, "isoCalendarButton")->setChecked(true);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("QuilLogNT [") + QString::fromUtf8(c.isoCaption) +
                                       QLatin1Char(']'));
        child<QRadioButton>(w, "standardCalendarButton")->setChecked(true);
    }

    // The whole series is the join of its downloads.
    load({}, {});
    saveAs("csvButton", dir / "whole.csv");
    const CliRun joined = run(dir, {"-q", "--join", "-o", "joined.csv", "a.log", "b.log"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(fx::readFile(dir / "whole.csv"), fx::readFile(dir / "joined.csv"));
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "21");

    // The chart reads the series the main window shows.
    load({2024, 1, 2}, {2024, 1, 4});
    ChartWindow* chart = openChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "9");  // b's 12:00 of the 3rd kept
    EXPECT_EQ(chart->data()->conflictTimes.size(), 1u);
    EXPECT_TRUE(chart->windowTitle().contains("archive: 12345-67, 2.1.2024–4.1.2024"))
        << chart->windowTitle().toStdString();
    EXPECT_EQ(chart->exportTitle().contains("archive: 12345-67, 2.1.2024–4.1.2024"), true)
        << chart->exportTitle().toStdString();
    chart->close();

    // Neither the archive nor a download it was imported from is ever written over.
    const std::string stored = fx::readFile(dir / "station.sqlite");
    const std::string a = fx::readFile(dir / "a.log");
    for (const char* target : {"station.sqlite", "a.log"}) {
        services.errors.clear();
        saveAs("csvButton", dir / target);
        EXPECT_EQ(services.errors.size(), 1) << target;
    }
    EXPECT_EQ(fx::readFile(dir / "station.sqlite"), stored);
    EXPECT_EQ(fx::readFile(dir / "a.log"), a);
}

// Files that cannot be imported are named in one error box; the rest are imported all
// the same. A period that ends before it starts is refused, the series loaded before kept.
TEST_F(ArchiveWindowTest, FailuresGoToTheErrorBoxAndChangeNothingElse) {
    writeDownloads(dir);
    fx::writeFile(dir / "short.log", "not a logger");
    services.pickOpenSeveral({q(dir / "missing.log"), q(dir / "short.log"), q(dir / "a.log")});
    archive->importClicked();
    ASSERT_EQ(services.errors.size(), 1) << errors();
    EXPECT_TRUE(services.errors[0].contains("missing.log")) << errors();
    EXPECT_TRUE(services.errors[0].contains("short.log")) << errors();
    EXPECT_FALSE(services.errors[0].contains("a.log")) << errors();
    EXPECT_TRUE(log().contains("imported \"a.log\" into 12345-67: 12 read, 12 new"))
        << log().toStdString();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "12");

    services.errors.clear();
    load({2024, 1, 1}, {});
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    const QString loaded = w.windowTitle();
    load({2024, 1, 3}, {2024, 1, 2});
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_EQ(services.errors[0], "The period ends before it starts.");
    EXPECT_EQ(w.windowTitle(), loaded);

    // An archive that is no archive: said, and nothing overwritten.
    services.errors.clear();
    fx::writeFile(dir / "notes.sqlite", std::string(4096, 'x'));
    services.archiveAnswer = q(dir / "notes.sqlite");
    child<QPushButton>(*archive, "ChangeArchive")->click();
    EXPECT_EQ(services.archiveProposals.last(), shown(dir / "station.sqlite"));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("notes.sqlite")) << errors();
    EXPECT_EQ(table()->rowCount(), 0);
    services.errors.clear();
    services.pickOpen(q(dir / "b.log"));
    archive->importClicked();
    ASSERT_EQ(services.errors.size(), 1) << "an import into it fails";
    EXPECT_EQ(fx::readFile(dir / "notes.sqlite"), std::string(4096, 'x'));
}

// When the archive itself fails (here: it is no longer a database, as a server is lost),
// every file is named in the error box with the reason it was not imported, the gauge does
// not turn green, and the list keeps the series it showed.
TEST_F(ArchiveWindowTest, AnArchiveThatFailsNamesEveryFileAndKeepsItsList) {
    writeDownloads(dir);
    services.pickOpen(q(dir / "a.log"));
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    ASSERT_EQ(table()->rowCount(), 1);
    auto* gauge = child<Gauge>(*archive, "ArchiveGauge");
    EXPECT_EQ(gauge->foreColor(), Gauge::kDoneColor);

    fx::writeFile(dir / "station.sqlite", std::string(4096, 'x'));
    services.pickOpenSeveral({q(dir / "b.log"), q(dir / "a.log")});
    archive->importClicked();
    ASSERT_EQ(services.errors.size(), 1) << errors();
    const QStringList lines = services.errors[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << errors();
    EXPECT_TRUE(lines[0].startsWith("\"b.log\" not imported: ")) << errors();
    EXPECT_TRUE(lines[1].startsWith("\"a.log\" not imported: ")) << errors();
    EXPECT_TRUE(lines[1].contains("station.sqlite")) << errors();
    EXPECT_NE(gauge->foreColor(), Gauge::kDoneColor);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "12");
}

// A server that stops while the window has it open (a server of this test's own, so that
// the others' stays up) fails every file with a line of its own, leaves the series list as it
// was and the gauge short of done.
TEST_F(ArchiveWindowTest, ALostServerNamesEveryFileAndKeepsTheList) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the test's server is started from a POSIX shell";
    }
    if (!fx::freshArchive(dir, fx::Engine::Server)) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    writeDownloads(dir);
    const std::string serve =
        quote(std::string(QUILLOGNT_SOURCE_DIR) + "/tools/with-postgres") +
        " sh -c 'echo \"$QUILLOGNT_TEST_PG_CTL\" >ctl; echo \"$QUILLOGNT_TEST_PG\" >uri.new; "
        "mv uri.new uri; while [ -e ctl ] && [ ! -e stop ]; do sleep 0.1; done' >server.log 2>&1 &";
    ASSERT_EQ(runProgram("sh", dir, {"-c", serve}).status, 0);
    struct Stop {
        const fx::TempDir& dir;
        ~Stop() { fx::writeFile(dir / "stop", ""); }
    } stopLater{dir};
    for (int i = 0; i < 600 && !fs::exists(dir / "uri"); ++i) {
        QTest::qWait(50);
    }
    ASSERT_TRUE(fs::exists(dir / "uri")) << fx::readFile(dir / "server.log");
    std::string uri = fx::readFile(dir / "uri");
    uri.erase(uri.find_last_not_of('\n') + 1);

    ASSERT_NO_FATAL_FAILURE(importFirstInto(uri));
    const QString count = cell(0, 2);

    ASSERT_EQ(runProgram("sh", dir, {"-c", "sh -c \"$(cat ctl) stop -m immediate\""}).status, 0);
    const QStringList lines = failedImportLines();
    ASSERT_EQ(lines.size(), 2) << errors();
    EXPECT_TRUE(
        lines[0].startsWith("\"b.log\" not imported: the archive server cannot be "
                            "reached (Cannot open the archive"))
        << errors();
    EXPECT_TRUE(lines[1].startsWith("\"a.log\" not imported: ")) << errors();
    EXPECT_NE(gauge()->foreColor(), Gauge::kDoneColor);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), count);
}

// A server that goes away after an import (here: its role may no longer log in, as a lost
// server refuses every new connection) fails the next import of every file, named each;
// the gauge does not turn green and the list keeps the series it showed.
TEST_F(ArchiveWindowTest, AServerThatGoesAwayKeepsTheListAndTheGaugeRed) {
    const auto server = fx::freshArchive(dir, fx::Engine::Server);
    if (!server) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    writeDownloads(dir);
    const std::string role = "gone_" + server->substr(server->rfind("%3D") + 3);
    ASSERT_EQ(fx::onServer(*server, "CREATE ROLE " + role + " LOGIN SUPERUSER"), "");
    const std::string prefix = "postgresql://quillognt@";
    const std::string location = "postgresql://" + role + "@" + server->substr(prefix.size());
    ASSERT_NO_FATAL_FAILURE(importFirstInto(location));

    ASSERT_EQ(fx::onServer(*server, "ALTER ROLE " + role + " NOLOGIN"), "");
    const QStringList lines = failedImportLines();
    ASSERT_EQ(lines.size(), 2) << errors();
    EXPECT_TRUE(lines[0].startsWith("\"b.log\" not imported: ")) << errors();
    EXPECT_TRUE(lines[0].contains("Cannot open the archive")) << errors();
    EXPECT_TRUE(lines[1].startsWith("\"a.log\" not imported: ")) << errors();
    EXPECT_TRUE(lines[1].contains("Cannot open the archive")) << errors();
    EXPECT_NE(gauge()->foreColor(), Gauge::kDoneColor);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "12");
    EXPECT_EQ(fx::onServer(*server, "ALTER ROLE " + role + " LOGIN"), "");
}

// A connection that failed (a wrong password) is not tried again: the address typed again,
// with the password file mended, is read.
TEST_F(ArchiveWindowTest, AFailedConnectionIsNeverReused) {
    const auto server = fx::freshArchive(dir, fx::Engine::Server);
    if (!server) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    const QByteArray password = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", q(dir / "pgpass.conf").toUtf8());
    const std::string rest = server->substr(std::string("postgresql://quillognt@").size());
    const std::string wrong = "postgresql://quillognt_pw:wrong@" + rest;
    const std::string shownAddress = "postgresql://quillognt_pw@" + rest;
    auto* location = child<QLineEdit>(*archive, "ArchiveLocation");
    location->setText(QString::fromStdString(wrong));
    QTest::keyClick(location, Qt::Key_Return);
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("password authentication failed")) << errors();
    EXPECT_FALSE(services.errors[0].contains("wrong")) << errors();
    EXPECT_EQ(location->text().toStdString(), shownAddress);

    fx::writeFile(dir / "pgpass.conf", "127.0.0.1:*:*:quillognt_pw:the-right-one\n");
    fs::permissions(dir / "pgpass.conf", fs::perms::owner_read | fs::perms::owner_write);
    services.errors.clear();
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_EQ(archive->location(), shownAddress);
    qunsetenv("PGPASSFILE");
    if (!password.isNull()) {
        qputenv("PGPASSWORD", password);
    }
}

// The Import dialog is shown over the archive window, modal to it: while it is up, neither
// another Import nor a drop starts a second import.
TEST_F(ArchiveWindowTest, TheImportDialogIsModalToTheArchiveWindow) {
    writeDownloads(dir);
    services.whileOpen = [&] {
        services.whileOpen = nullptr;
        archive->importClicked();
        EXPECT_FALSE(drag(*archive, urls({QUrl::fromLocalFile(q(dir / "b.log"))})));
    };
    services.pickOpen(q(dir / "a.log"));
    archive->importClicked();
    ASSERT_EQ(services.openOwners.size(), 1);
    EXPECT_EQ(services.openOwners[0], archive);
    EXPECT_EQ(services.openShown, 1);
    QApplication::processEvents();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 3), "1");
}

// While one big file is imported, the window says which file it is at beside the gauge;
// when it is done, that goes.
TEST_F(ArchiveWindowTest, TheWindowShowsWhichFileAnImportIsAt) {
    fx::writeFile(dir / "big.log",
                  fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 1, 300000)));
    auto* state = child<QLabel>(*archive, "ImportState");
    QStringList seen;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!state->text().isEmpty() && !seen.contains(state->text())) {
            seen.append(state->text());
        }
    });
    look.start();
    services.pickOpen(q(dir / "big.log"));
    archive->importClicked();
    look.stop();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_EQ(seen, QStringList{QString::fromUtf8("Importing \"big.log\"…")});
    EXPECT_TRUE(state->text().isEmpty());
}

// Save of an archive's series proposes a name with the period's days, as the caption
// shows them, whatever the calendar.
TEST_F(ArchiveWindowTest, SaveProposesANameWithThePeriod) {
    writeDownloads(dir);
    services.pickOpenSeveral({q(dir / "a.log"), q(dir / "b.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    const std::pair<std::pair<QDate, QDate>, const char*> cases[] = {
        {{{2024, 1, 2}, {2024, 1, 4}}, "OrviQuilCon_12345-67__2024-01-02_2024-01-04.csv"},
        {{{}, {}}, "OrviQuilCon_12345-67__2024-01-01_2024-01-05.csv"},
        {{{2024, 1, 3}, {}}, "OrviQuilCon_12345-67__2024-01-03_2024-01-05.csv"},
    };
    for (const auto& [period, name] : cases) {
        load(period.first, period.second);
        ASSERT_TRUE(services.errors.isEmpty()) << errors();
        w.saveClicked();  // no answer scripted: a cancel
        EXPECT_EQ(QFileInfo(services.proposals.last()).fileName(), QString::fromUtf8(name));
    }
    // A download's own series keeps its name.
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    QApplication::processEvents();
    w.saveClicked();
    EXPECT_EQ(QFileInfo(services.proposals.last()).fileName(), "OrviQuilCon_12345-67_.csv");
}

// Logger files dropped on the list are imported; anything else is refused. Another archive
// chosen is looked at, not made, until something is imported into it.
TEST_F(ArchiveWindowTest, DroppedFilesAreImportedIntoTheArchiveShown) {
    writeDownloads(dir);
    fx::writeFile(dir / "notes.txt", "text");
    services.archiveAnswer = q(dir / "other.sqlite");
    archive->changeClicked();
    EXPECT_EQ(archive->location(), q(dir / "other.sqlite").toStdString());
    EXPECT_FALSE(fs::exists(dir / "other.sqlite"));
    const auto file = [&](const char* name) { return QUrl::fromLocalFile(q(dir / name)); };
    EXPECT_FALSE(drag(*archive, urls({file("notes.txt")})));
    EXPECT_FALSE(drag(*archive, urls({file("a.log"), file("notes.txt")})));
    EXPECT_TRUE(drag(*archive, urls({file("b.log"), file("a.log")})));
    EXPECT_TRUE(services.errors.isEmpty()) << errors();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 3), "2");
    EXPECT_TRUE(fs::exists(dir / "other.sqlite"));
    EXPECT_FALSE(fs::exists(dir / "station.sqlite"));
    // Cancelling the choice keeps the archive.
    services.archiveAnswer.clear();
    archive->changeClicked();
    EXPECT_EQ(archive->location(), q(dir / "other.sqlite").toStdString());
}

// A server archive, typed into the location field, is listed, imported into, loaded and
// saved from as a file archive is; its address is shown without its password.
TEST_F(ArchiveWindowTest, AServerArchiveTypedInWorksAsAFileArchiveDoes) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the archive program is run from a POSIX shell";
    }
    const auto server = fx::freshArchive(dir, fx::Engine::Server);
    if (!server) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    writeDownloads(dir);
    // Another technician's program has imported the first download.
    const CliRun first =
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", *server, "import", "a.log"});
    ASSERT_EQ(first.status, 0) << first.err;

    // A password in the address is used, never shown.
    const std::string withPassword = "postgresql://quillognt:not-needed@" +
                                     server->substr(std::string("postgresql://quillognt@").size());
    ASSERT_EQ(withPassword.substr(0, 13), "postgresql://");
    auto* location = child<QLineEdit>(*archive, "ArchiveLocation");
    location->setText(QString::fromStdString(withPassword));
    QTest::keyClick(location, Qt::Key_Return);
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_EQ(archive->location(), withPassword);
    EXPECT_EQ(location->text().toStdString(), *server);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 3), "1");
    // Return on the address as shown reads the same archive again.
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_EQ(archive->location(), withPassword);

    services.pickOpenSeveral({q(dir / "b.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ((QStringList{cell(0, 0), cell(0, 2), cell(0, 3), cell(0, 4)}),
              (QStringList{"12345-67", "21", "2", "1"}));
    load({}, {});
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    saveAs("csvButton", dir / "window.csv");
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    const CliRun exported = runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                                       {"--db", *server, "export", "12345-67", "-o", "cli.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(fx::readFile(dir / "window.csv"), fx::readFile(dir / "cli.csv"));
    EXPECT_FALSE(fs::exists(dir / "station.sqlite"));

    // A file typed in is a file archive again, looked at and not made.
    location->setText(shown(dir / "other.sqlite"));
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_EQ(archive->location(), q(dir / "other.sqlite").toStdString());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_FALSE(fs::exists(dir / "other.sqlite"));
}

// Records without a date and time belong to no period: a series narrowed to one says how
// many it leaves out, the whole series says nothing.
TEST_F(ArchiveWindowTest, ANarrowedPeriodSaysWhatItLeavesOut) {
    std::vector<fx::Rec> records = {fx::recordAt(1, 0, 0), fx::recordAt(1, 6, 0),
                                    fx::recordWithTime(0x00, 0x13, 0x24, 0x07, 0x00),
                                    fx::recordAt(2, 0, 0)};
    fx::writeFile(dir / "gappy.log", fx::logFile({}, records));
    services.pickOpenSeveral({q(dir / "gappy.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    const QString told = "1 records without a valid date and time are left out of the period";
    load({}, {});
    EXPECT_FALSE(log().contains(told)) << log().toStdString();
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "4");
    load({2024, 1, 1}, {});
    EXPECT_TRUE(log().endsWith(told)) << log().toStdString();
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "3");
    EXPECT_TRUE(services.errors.isEmpty()) << errors();
}

// The Archive button and the archive window speak the main window's language.
TEST_F(ArchiveWindowTest, TheArchiveButtonAndWindowInEveryLanguage) {
    struct Case {
        void (MainWindow::*flag)();
        const char* button;
        const char* import;
        const char* load;
        const char* location;  // the same for a file and a server
    };
    const Case cases[] = {
        {&MainWindow::germanFlagClicked, "Archiv", "Importieren…", "Laden", "Archiv:"},
        {&MainWindow::frenchFlagClicked, "Archives", "Importer…", "Charger", "Archives :"},
        {&MainWindow::spanishFlagClicked, "Archivo", "Importar…", "Cargar", "Archivo:"},
        {&MainWindow::englishFlagClicked, "Archive", "Import…", "Load", "Archive:"},
    };
    auto* button = child<QPushButton>(w, "archiveButton");
    for (const Case& c : cases) {
        (w.*c.flag)();
        EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
#ifndef _WIN32
        // Offscreen under Wine, Qt measures with a stand-in font about twice the window's
        // 11 pixels, so only the real fonts of the Linux run say whether a caption fits.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8)
            << c.button << " is cut";
#endif
        EXPECT_EQ(archive->windowTitle(), QString::fromUtf8(c.button));
        EXPECT_EQ(child<QPushButton>(*archive, "Import")->text(), QString::fromUtf8(c.import));
        EXPECT_EQ(child<QPushButton>(*archive, "Load")->text(), QString::fromUtf8(c.load));
        EXPECT_EQ(child<QLabel>(*archive, "ArchiveCaption")->text(), QString::fromUtf8(c.location));
    }
}

// A series loaded from the archive comes with the time basis and clock checks it keeps:
// the chart window shows its basis, and Save writes the archive program's export.
TEST_F(ArchiveWindowTest, ASeriesComesWithItsTimeBasis) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the archive program is run from a POSIX shell";
    }
    writeDownloads(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "a.log", "b.log"},
          {"basis", "12345-67", "UTC-03:00"},
          {"clock", "12345-67", "2024-01-05 18:00=-120"}}) {
        std::vector<std::string> line = {"--db", "station.sqlite"};
        line.insert(line.end(), args.begin(), args.end());
        const CliRun r = runProgram(QUILLOGNT_ARCHIVE_BIN, dir, line);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    archive->refresh();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(archive->series().front().basis, "UTC-03:00");
    load({}, {});
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    ChartWindow* chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->timeBasis().text(), "UTC-03:00");
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(chart->data()->clockChecks, std::vector<std::string>{"2024-01-05 18:00=-120"});
    chart->close();
    saveAs("csvButton", dir / "window.csv");
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    const CliRun exported =
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                   {"--db", "station.sqlite", "export", "12345-67", "-o", "cli.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string table = fx::readFile(dir / "window.csv");
    EXPECT_EQ(table, fx::readFile(dir / "cli.csv"));
    EXPECT_NE(table.find(";;;;;UTC-03:00\r\n"), std::string::npos);
    // 5 January 18:00 at UTC-3 is 21:00 UTC, the clock two minutes behind.
    EXPECT_NE(table.find("5.1.2024;18:00;7.000;0.0;;;;;2024-01-05T21:02:00Z\r\n"),
              std::string::npos)
        << table;
}

// The archive window's log and error box in the window's language: each file named as
// given, the system's cause as the system gave it.
TEST_F(ArchiveWindowTest, ImportsAndFailuresAreSaidInTheWindowsLanguage) {
    writeDownloads(dir);
    fx::writeFile(dir / "short.log", "not a logger");
    w.germanFlagClicked();
    services.pickOpenSeveral({q(dir / "missing.log"), q(dir / "short.log"), q(dir / "a.log")});
    archive->importClicked();
    ASSERT_EQ(services.errors.size(), 1) << errors();
    const QString missing = QString::fromStdString(platform::pathText(dir / "missing.log"));
    const QString shortOne = QString::fromStdString(platform::pathText(dir / "short.log"));
    EXPECT_EQ(services.errors[0],
              QStringLiteral("\"%1\" kann nicht gelesen werden: %2\n\"%3\" hat 12 Bytes: zu kurz "
                             "für eine Loggerdatei, deren Kopf allein 58 Bytes hat")
                  .arg(missing, QString::fromStdString(systemCauseOf([this] {
                           logger::LogReader reader(dir / "missing.log");
                       })),
                       shortOne))
        << errors();
    EXPECT_TRUE(
        log().contains("\"a.log\" in 12345-67 importiert: 12 gelesen, 12 neu, 0 doppelt, "
                       "0 Konflikte"))
        << log().toStdString();

    w.spanishFlagClicked();
    services.errors.clear();
    services.pickOpen(q(dir / "a.log"));
    archive->importClicked();
    EXPECT_TRUE(services.errors.isEmpty()) << errors();
    const QString last = log().split('\n').last();
    EXPECT_TRUE(last.startsWith("\"a.log\" ya está en el archivo como \"")) << last.toStdString();
    EXPECT_TRUE(last.endsWith("\" (12345-67): no se añade nada")) << last.toStdString();

    // An archive that cannot be used: the archive named in French, the engine's words kept.
    w.frenchFlagClicked();
    fx::writeFile(dir / "notes.sqlite", std::string(4096, 'x'));
    services.archiveAnswer = q(dir / "notes.sqlite");
    child<QPushButton>(*archive, "ChangeArchive")->click();
    ASSERT_EQ(services.errors.size(), 1) << errors();
    EXPECT_TRUE(services.errors[0].startsWith(
        QStringLiteral("Impossible d'utiliser les archives \"%1\" : ")
            .arg(QString::fromStdString(platform::pathText(dir / "notes.sqlite")))))
        << errors();
}

// The lines of one conflict or one duplicate, and an archive that cannot be made, are said
// in the window's language too, the archive's words behind the reason as well.
TEST_F(ArchiveWindowTest, OneConflictAndAnArchiveNotMadeAreSaidInTheWindowsLanguage) {
    writeDownloads(dir);
    w.germanFlagClicked();
    services.pickOpenSeveral({q(dir / "a.log"), q(dir / "b.log")});
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_TRUE(log().contains(
        "\"b.log\" in 12345-67 importiert: 12 gelesen, 9 neu, 3 doppelt, 1 Konflikt"))
        << log().toStdString();

    const auto folder = dir / "kein Ordner";
    auto* location = child<QLineEdit>(*archive, "ArchiveLocation");
    location->setText(q(folder / "station.sqlite"));
    QTest::keyClick(location, Qt::Key_Return);
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    services.pickOpen(q(dir / "a.log"));
    archive->importClicked();
    ASSERT_EQ(services.errors.size(), 1) << errors();
    EXPECT_EQ(services.errors[0].toStdString(),
              "\"a.log\" nicht importiert: Das Archiv \"" +
                  platform::pathText(folder / "station.sqlite") +
                  "\" kann nicht angelegt werden: es gibt keinen Ordner \"" +
                  platform::pathText(folder) + "\"");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The basis and clock checks are the current series': the main window keeps them and notes
// them, Save converts in them, and a file opened after starts again in local.
TEST_F(ArchiveWindowTest, TheTimeBasisGoesWithTheSeries) {
    if (!kPosixShell) {
        GTEST_SKIP() << "the archive program is run from a POSIX shell";
    }
    writeDownloads(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "a.log", "b.log"},
          {"basis", "12345-67", "UTC-03:00"},
          {"clock", "12345-67", "2024-01-05 18:00=-120"}}) {
        std::vector<std::string> line = {"--db", "station.sqlite"};
        line.insert(line.end(), args.begin(), args.end());
        ASSERT_EQ(runProgram(QUILLOGNT_ARCHIVE_BIN, dir, line).status, 0);
    }
    archive->refresh();
    load({}, {});
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    EXPECT_EQ(w.timeBasis().text(), "UTC-03:00");
    ASSERT_EQ(w.clockChecks().size(), 1u);
    auto* note = w.findChild<QLabel*>("basisNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&w));
    EXPECT_EQ(note->toolTip(), "Time basis: UTC-03:00, clock checks: 1");

    // A file opened next is read in the logger's own times, whatever the series had.
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    QApplication::processEvents();
    EXPECT_TRUE(w.timeBasis().local());
    EXPECT_TRUE(w.clockChecks().empty());
    EXPECT_FALSE(note->isVisibleTo(&w));
    ChartWindow* chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->timeBasis().local());
    EXPECT_FALSE(chart->data()->basis);
    chart->close();
    saveAs("csvButton", dir / "a.csv");
    EXPECT_EQ(fx::readFile(dir / "a.csv").find("UTC"), std::string::npos);
}

// A serial number's control characters are shown escaped in the list, as the archive
// program shows them, so a row never breaks over two lines.
TEST_F(ArchiveWindowTest, ASerialNumbersControlCharactersAreShownEscaped) {
    fx::writeFile(dir / "broken.log",
                  fx::logFile({.baseNr = "12\n45-67"}, fx::recordsEvery("2024-01-05 12:00", 5, 3)));
    services.pickOpen(q(dir / "broken.log"));
    archive->importClicked();
    ASSERT_TRUE(services.errors.isEmpty()) << errors();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_TRUE(cell(0, 0).startsWith("12\\x0a45-67")) << cell(0, 0).toStdString();
}
