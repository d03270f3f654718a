// Save with quality flags on: the main window's table is the converter's --qc of the same
// file or join, and an archive series' the archive program's export --flags, its stored
// settings and its log book's flags taken as the archive program takes them. The chart and
// the report of an archive series judge by the same. Byte for byte, on both engines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <regex>
#include <string>
#include <vector>

#include "app/chartwindow.h"
#include "app/mainwindow.h"
#include "app/qualityfile.h"
#include "archive/archive.h"
#include "clirun.h"
#include "controls.h"
#include "convert/workbook.h"
#include "fakeservices.h"
#include "logger/recordtime.h"
#include "qpath.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

// pH every minute of 1.1.2024 from 0:00: a small spike (7.4, record 2), a large one (9,
// record 5), a value out of range (15, record 8).
std::string spikyLog() {
    std::vector<fx::Rec> recs;
    int m = 0;
    for (const std::uint16_t v : {700, 700, 740, 700, 700, 900, 700, 700, 1500, 700}) {
        fx::Rec r = fx::recordAt(1, 0, m++);
        r.baseValue = v;
        r.baseTemp = 231;
        recs.push_back(r);
    }
    return fx::logFile({}, recs);
}

constexpr const char* kSettings =
    "[base.value]\n"
    "range = { fail = [0, 14], suspect = [6, 9.5] }\n"
    "spike = { suspect = 0.3, fail = 1 }\n"
    "[base.temperature]\n"
    "range = { fail = [-5, 45] }\n";

std::vector<std::string> formats() {
    std::vector<std::string> f = {"csv", "htm"};
    if (convert::workbookSupported()) {
        f.push_back("xlsx");
    }
    return f;
}

ChartWindow* chartOf() {
    for (auto* t : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<ChartWindow*>(t)) {
            return c;
        }
    }
    return nullptr;
}

struct QualitySave : ::testing::Test {
    FakeServices services;
    MainWindow w{services};
    fx::TempDir dir;

    void save(const std::string& format, const std::string& name) {
        child<QRadioButton>(w, (format + "Button").c_str())->setChecked(true);
        services.pickSave(q(dir / name));
        w.saveClicked();
        ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    }
    ChartWindow* openChart() {
        child<QToolButton>(w, "chartButton")->click();
        QApplication::processEvents();
        return chartOf();
    }
};

}  // namespace

// A file and a join with settings chosen in the chart window: Save writes the converter's
// --qc table, the workbook's flags found beside its writer as the converter finds them.
TEST_F(QualitySave, AFileAndAJoinAreTheConvertersQc) {
    fx::writeFile(dir / "a.log", spikyLog());
    fx::writeFile(dir / "qc.toml", kSettings);
    writeStation(dir);  // b.log, c.log and an a.log of their own
    fx::writeFile(dir / "s.log", spikyLog());
    struct Case {
        QStringList open;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{q(dir / "s.log")}, {"s.log"}},
        {{q(dir / "a.log"), q(dir / "c.log"), q(dir / "b.log")},
         {"--join", "a.log", "c.log", "b.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        w.openFiles(c.open);
        QApplication::processEvents();
        ChartWindow* chart = openChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(chart->chooseQualityFile(q(dir / "qc.toml")));
        services.errors.clear();  // a table for a quantity the series lacks is said
        for (const std::string& f : formats()) {
            SCOPED_TRACE(f);
            save(f, "w." + f);
            std::vector<std::string> args = {"-q", "--qc", "qc.toml", "-d",    ".",
                                             "-f", f,      "-o",      "c." + f};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const CliRun r = run(dir, args);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string table = fx::readFile(dir / ("w." + f));
            EXPECT_EQ(table, fx::readFile(dir / ("c." + f)));
            if (f == "csv") {
                EXPECT_NE(table.find(";QC"), std::string::npos) << table;
            }
        }
        chart->close();
    }
}

// An archive series brings the settings the archive keeps for it, and its log book's
// active flags lay over the tests' in Save's flag columns, the chart's marks and the
// report, as in the archive program's export --flags and check.
class ArchiveQualitySave : public QualitySave, public ::testing::WithParamInterface<fx::Engine> {};

TEST_P(ArchiveQualitySave, AnArchiveSeriesIsTheArchiveProgramsExportFlags) {
    const auto location = fx::freshArchive(dir, GetParam());
    if (!location) {
        GTEST_SKIP() << "no test server (tools/with-postgres)";
    }
    fx::writeFile(dir / "a.log", spikyLog());
    archive::SeriesInfo info;
    {
        const auto a = archive::openArchive(*location, true);
        a->importFile({dir / "a.log", "a.log"});
        info = a->series().front();
        a->setQualitySettings(info.id, "s.toml", kSettings);
        const auto at = [](const char* t) { return *logger::parseDateTime(t, 2099); };
        // Records 0 and 1 failed by hand; the large spike (record 5) good by hand; a
        // withdrawn entry and a note without a flag change nothing.
        a->addLogEntry(info.id, {.from = at("2024-01-01 00:00"),
                                 .to = at("2024-01-01 00:02"),
                                 .quantity = "base.value",
                                 .flag = 4,
                                 .text = "probe out"});
        a->addLogEntry(info.id, {.from = at("2024-01-01 00:05"),
                                 .to = at("2024-01-01 00:06"),
                                 .quantity = "all",
                                 .flag = 1,
                                 .text = "checked"});
        const std::int64_t withdrawn = a->addLogEntry(info.id, {.from = at("2024-01-01 00:08"),
                                                                .to = at("2024-01-01 00:10"),
                                                                .quantity = "all",
                                                                .flag = 1,
                                                                .text = "wrong"});
        a->withdraw(withdrawn, "mistaken");
        a->addLogEntry(info.id, {.from = at("2024-01-01 00:02"),
                                 .to = at("2024-01-01 00:03"),
                                 .quantity = "all",
                                 .text = "just a note"});
    }
    w.loadSeries(archive::ArchivedSeries{.location = *location,
                                         .id = info.id,
                                         .period = {},
                                         .station = info.station,
                                         .first = info.first,
                                         .last = info.last});
    QApplication::processEvents();
    ASSERT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    ASSERT_TRUE(w.quality().has_value());
    EXPECT_EQ(w.quality()->name, "s.toml");
    auto* note = child<QLabel>(w, "basisNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&w));
    EXPECT_TRUE(note->text().contains("Quality flags on")) << note->text().toStdString();

    for (const std::string& f : formats()) {
        SCOPED_TRACE(f);
        save(f, "w." + f);
        const CliRun r = runProgram(QUILLOGNT_ARCHIVE_BIN, dir,
                                    {"--db", *location, "export", "12345-67", "--flags", "-d", ".",
                                     "-f", f, "-o", "c." + f});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string table = fx::readFile(dir / ("w." + f));
        EXPECT_EQ(table, fx::readFile(dir / ("c." + f)));
        if (f == "csv") {
            EXPECT_NE(table.find("manual"), std::string::npos) << table;
        }
    }

    // The chart's flags are the same: the log book's over the tests'.
    ChartWindow* chart = openChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->data(), nullptr);
    const auto& flags = chart->data()->series[0].flags;
    ASSERT_EQ(flags.size(), 10u);
    const std::vector<std::string> expected = {
        "4 manual", "4 manual", "3 spike", "1", "1", "1 manual", "1", "1", "4 range+spike", "1"};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(quality::flagText(flagOfChart(flags[i])), expected[i]) << i;
    }
    chart->close();

    // The report of the series on the command line judges by its stored settings and book.
    if (kPosixShell) {
        const CliRun r =
            runProgram(QUILLOGNT_WINDOW_BIN, dir,
                       {"--report", "r.pdf", "--language", "en", "--archive", *location,
                        "--station", "12345-67"},
                       "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR");
        ASSERT_EQ(r.status, 0) << r.err;
        const CliRun text = runProgram("pdftotext", dir, {"-layout", "r.pdf", "-"});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find("(s.toml)"), std::string::npos) << text.out;
        EXPECT_TRUE(std::regex_search(text.out, std::regex(R"(pH \(base\) +6 +1 +3 +0)")))
            << text.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveQualitySave, ::testing::ValuesIn(fx::kEngines),
                         [](const auto& info) { return fx::engineName(info.param); });
