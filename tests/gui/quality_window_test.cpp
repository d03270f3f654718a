#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <regex>
#include <tuple>

#include "app/chartview.h"
#include "app/chartwindow.h"
#include "app/mainwindow.h"
#include "app/qualitydialog.h"
#include "app/qualityfile.h"
#include "clirun.h"
#include "controls.h"
#include "fakeservices.h"
#include "lang/language.h"
#include "logger/recordsource.h"
#include "qpath.h"
#include "quality/settings.h"
#include "support/fixtures.h"

namespace {

// Records every minute of 1.1.2024 from 0:00 on, the base reading's numbers as given (a pH
// probe: hundredths), the temperature 23.1 °C; with an extension's reading where asked.
std::string logOf(const std::vector<std::uint16_t>& values, bool ext = false) {
    fx::Header h;
    if (ext) {
        h.extNr = "EXT-9";
        h.extType = 0x32;
        h.extScale = 1;
    }
    std::vector<fx::Rec> recs;
    int m = 0;
    for (const std::uint16_t v : values) {
        fx::Rec r = fx::recordAt(1, m / 60, m % 60);
        r.baseValue = v;
        r.baseTemp = 231;
        r.extValue = 1234;
        recs.push_back(r);
        ++m;
    }
    return fx::logFile(h, recs);
}

quality::Bounds b(std::int64_t low, std::int64_t high) {
    return {low, high};
}

// Runs `step` once the next modal dialog is up (the dialog's exec() waits meanwhile).
void whenDialogShows(const std::function<void(QualityDialog&)>& step) {
    QTimer::singleShot(0, [step] {
        auto* d = qobject_cast<QualityDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "no quality dialog shown";
        step(*d);
        if (d->isVisible()) {
            d->reject();
        }
    });
}

QLineEdit* field(QualityDialog& d, const char* name) {
    return child<QLineEdit>(d, name);
}

QAction* qualityAction(ChartWindow& w, const char* name) {
    for (QAction* a : w.qualityMenu()->actions()) {
        if (a->objectName() == QLatin1String(name)) {
            return a;
        }
    }
    ADD_FAILURE() << "no action " << name;
    return nullptr;
}

}  // namespace

// What the dialog writes is a settings file the program reads back to the same settings.
TEST(QualityFile, WrittenSettingsReadBackExactly) {
    quality::Settings all;
    auto& ph = all.quantities[0].emplace();
    ph.range = quality::RangeTest{.fail = b(0, 14'000), .suspect = b(6'000, 9'500)};
    ph.spike = quality::ThresholdTest{.fail = 1'000, .suspect = 300};
    ph.rate = quality::ThresholdTest{.fail = std::nullopt, .suspect = 50};
    ph.flat = quality::FlatTest{.fail = 30, .suspect = 10, .tolerance = 0};
    all.quantities[1].emplace().range =
        quality::RangeTest{.fail = b(-5'000, 45'000), .suspect = std::nullopt};
    all.quantities[2].emplace().back = quality::BackTest{.fail = false, .suspect = true};
    quality::Settings edges;
    auto& ext = edges.quantities[3].emplace();
    ext.range = quality::RangeTest{.fail = std::nullopt, .suspect = b(-1, 1)};
    ext.spike = quality::ThresholdTest{.fail = 999'999'999'999'999, .suspect = std::nullopt};
    ext.flat = quality::FlatTest{.fail = std::nullopt, .suspect = 10'000, .tolerance = 1};
    edges.quantities[5].emplace().back = quality::BackTest{.fail = true, .suspect = true};
    quality::Settings emptyTable;  // a table without tests is kept as a table
    emptyTable.quantities[4].emplace();
    for (const quality::Settings& s : {all, edges, emptyTable, quality::Settings{}}) {
        const std::string text = settingsText(s);
        EXPECT_EQ(quality::parseSettings(text, "x.toml"), s) << text;
    }
    EXPECT_EQ(settingsText(all),
              "[base.value]\n"
              "range = { suspect = [6, 9.5], fail = [0, 14] }\n"
              "spike = { suspect = 0.3, fail = 1 }\n"
              "rate = { suspect = 0.05 }\n"
              "flat = { suspect = 10, fail = 30, tolerance = 0 }\n"
              "\n"
              "[base.temperature]\n"
              "range = { fail = [-5, 45] }\n"
              "\n"
              "[base.counter]\n"
              "back = { suspect = true }\n");
}

struct QualityWindow : ::testing::Test {
    fx::TempDir dir;
    FakeServices services;
    ChartWindow w{nullptr, [] { return logger::CalendarFormat::Standard; }, services};

    void open(const std::string& bytes) {
        fx::writeFile(dir / "s.log", bytes);
        w.setSeries({{dir / "s.log", "s.log"}});
        w.resize(900, 600);
        w.show();
        QApplication::processEvents();
    }
};

TEST_F(QualityWindow, ASettingsFileIsCheckedAgainstTheSeriesAndKept) {
    open(logOf({700, 701, 702}));
    fx::writeFile(dir / "good.toml",
                  "[base.value]\nrange = { fail = [0, 14] }\n"
                  "[extension.value]\nrange.fail = [0, 1]\n");
    services.openAnswer = q(dir / "good.toml");
    qualityAction(w, "OpenQuality")->trigger();
    EXPECT_EQ(services.openFilters, QStringList{"Quality settings (*.toml)"});
    ASSERT_TRUE(w.quality().has_value());
    EXPECT_EQ(w.quality()->name, shown(dir / "good.toml").toStdString());
    // The extension's table is for a quantity this series lacks: left out, and said.
    EXPECT_FALSE(w.quality()->settings.quantities[3].has_value());
    ASSERT_TRUE(w.quality()->settings.quantities[0].has_value());
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("extension.value")) << services.errors[0].toStdString();
    services.errors.clear();

    // Refused files: the error box names the file and the key; the settings stay.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"[base.value]\nspike = { warn = 1 }\n", "base.value.spike.warn"},
        {"[base.value]\nrange = { fail = [0, 14], suspect = [-1, 9] }\n", "base.value.range"},
        {"[base.value]\nrate = { suspect = 0.0001 }\n", "base.value.rate.suspect"},
        {"[base.value\n", "line 1"},
    };
    for (const auto& [text, key] : refused) {
        fx::writeFile(dir / "bad.toml", text);
        EXPECT_FALSE(w.chooseQualityFile(q(dir / "bad.toml")));
        ASSERT_EQ(services.errors.size(), 1) << text;
        EXPECT_TRUE(services.errors[0].contains(shown(dir / "bad.toml")))
            << services.errors[0].toStdString();
        EXPECT_TRUE(services.errors[0].contains(QString::fromStdString(key)))
            << services.errors[0].toStdString();
        services.errors.clear();
        EXPECT_EQ(w.quality()->name, shown(dir / "good.toml").toStdString());
    }
    EXPECT_FALSE(w.chooseQualityFile(q(dir / "missing.toml")));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains(shown(dir / "missing.toml")));
    services.errors.clear();

    // A cancel changes nothing; "No quality control" ends them.
    services.openAnswer.clear();
    qualityAction(w, "OpenQuality")->trigger();
    EXPECT_TRUE(w.quality().has_value());
    qualityAction(w, "ClearQuality")->trigger();
    EXPECT_FALSE(w.quality().has_value());
    EXPECT_FALSE(qualityAction(w, "ClearQuality")->isEnabled());
    EXPECT_TRUE(services.errors.isEmpty());
}

TEST_F(QualityWindow, TheDialogEditsTheTestsOfEachQuantityAndSavesThemAsAFile) {
    open(logOf({700, 701, 702}, true));
    services.exportAnswer = q(dir / "tests.toml");
    whenDialogShows([&](QualityDialog& d) {
        // One tab per quantity the series has: base and extension reading and temperature.
        auto* tabs = child<QTabWidget>(d, "Quantities");
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->count(), 4);
        EXPECT_EQ(d.findChild<QCheckBox*>("base.counter.back.suspect"), nullptr);
        // A suspect range outside the fail range is refused, naming the key; the dialog stays.
        field(d, "base.value.range.fail.low")->setText("0");
        field(d, "base.value.range.fail.high")->setText("14");
        field(d, "base.value.range.suspect.low")->setText("-1");
        field(d, "base.value.range.suspect.high")->setText("9,5");
        child<QPushButton>(d, "SaveQuality")->click();
        ASSERT_EQ(services.errors.size(), 1);
        EXPECT_TRUE(services.errors[0].contains("base.value.range"))
            << services.errors[0].toStdString();
        EXPECT_TRUE(d.isVisible());
        // A fourth decimal and half a pair likewise.
        field(d, "base.value.range.suspect.low")->setText("6");
        field(d, "base.value.spike.suspect")->setText("0.0005");
        child<QPushButton>(d, "SaveQuality")->click();
        ASSERT_EQ(services.errors.size(), 2);
        EXPECT_TRUE(
            services.errors[1].contains("base.value.spike.suspect: a number with more "
                                        "than three decimals"))
            << services.errors[1].toStdString();
        field(d, "base.value.spike.suspect")->setText("0.3");
        field(d, "base.value.spike.fail")->setText("1");
        field(d, "extension.temperature.range.fail.low")->setText("-5");
        child<QPushButton>(d, "SaveQuality")->click();
        ASSERT_EQ(services.errors.size(), 3);
        EXPECT_TRUE(services.errors[2].contains("extension.temperature.range.fail"));
        field(d, "extension.temperature.range.fail.high")->setText("45");
        field(d, "base.value.flat.suspect")->setText("10");
        field(d, "base.value.flat.tolerance")->setText("0.01");
        child<QPushButton>(d, "SaveQuality")->click();
        EXPECT_FALSE(d.isVisible());
    });
    qualityAction(w, "EditQuality")->trigger();
    ASSERT_EQ(services.errors.size(), 3);
    // Proposed beside the logger file, as a settings file.
    EXPECT_EQ(services.exportProposals.back(), q(dir / "s_qc.toml"));
    EXPECT_EQ(services.exportFilters.back(), "Quality settings (*.toml)");

    quality::Settings expected;
    auto& ph = expected.quantities[0].emplace();
    ph.range = quality::RangeTest{.fail = b(0, 14'000), .suspect = b(6'000, 9'500)};
    ph.spike = quality::ThresholdTest{.fail = 1'000, .suspect = 300};
    ph.flat = quality::FlatTest{.fail = std::nullopt, .suspect = 10, .tolerance = 10};
    expected.quantities[4].emplace().range =
        quality::RangeTest{.fail = b(-5'000, 45'000), .suspect = std::nullopt};
    // The file written reads back as the settings in force, which are the series' now.
    EXPECT_EQ(quality::readSettings(dir / "tests.toml", "tests.toml"), expected);
    ASSERT_TRUE(w.quality().has_value());
    EXPECT_EQ(w.quality()->settings, expected);
    EXPECT_EQ(w.quality()->name, shown(dir / "tests.toml").toStdString());

    // Shown again, the dialog starts from them; a cancel of the name keeps it open and
    // changes nothing.
    services.exportAnswer.clear();
    whenDialogShows([&](QualityDialog& d) {
        EXPECT_EQ(field(d, "base.value.range.suspect.high")->text(), "9.5");
        EXPECT_EQ(field(d, "base.value.flat.tolerance")->text(), "0.01");
        EXPECT_EQ(field(d, "extension.temperature.range.fail.low")->text(), "-5");
        EXPECT_EQ(d.settings(), expected);
        field(d, "base.value.spike.fail")->clear();
        child<QPushButton>(d, "SaveQuality")->click();
        EXPECT_TRUE(d.isVisible());
    });
    qualityAction(w, "EditQuality")->trigger();
    EXPECT_EQ(w.quality()->settings, expected);
}

TEST_F(QualityWindow, NoSettingsFileIsWrittenOverAFileOfTheSeries) {
    open(logOf({700, 701}));
    const std::string before = logOf({700, 701});
    services.exportAnswer = q(dir / "s.log");
    whenDialogShows([&](QualityDialog& d) {
        field(d, "base.value.spike.fail")->setText("1");
        child<QPushButton>(d, "SaveQuality")->click();
        EXPECT_TRUE(d.isVisible());
    });
    qualityAction(w, "EditQuality")->trigger();
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_FALSE(w.quality().has_value());
    EXPECT_EQ(fx::readFile(dir / "s.log"), before);
}

TEST_F(QualityWindow, TheCommandAndTheDialogSpeakTheWindowsLanguage) {
    open(logOf({700, 701}));
    w.setLanguage(language::German);
    EXPECT_EQ(child<QPushButton>(w, "QualityControl")->text(), "Qualitätskontrolle…");
    EXPECT_EQ(qualityAction(w, "EditQuality")->text(), "Prüfungen bearbeiten…");
    whenDialogShows([&](QualityDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Qualitätsprüfungen");
        EXPECT_EQ(child<QPushButton>(d, "SaveQuality")->text(), "Speichern…");
    });
    qualityAction(w, "EditQuality")->trigger();
    // A refusal in the window's language, the file and the key as given.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"[base.value]\nspike = { warn = 1 }\n", ": base.value.spike.warn: unbekannter Schlüssel"},
        {"[base.value]\nflat = { suspect = 0 }\n",
         ": base.value.flat.suspect: eine ganze Zahl von Datensätzen von 1 bis 10000 erwartet"},
        {"[base.value]\nrange = { fail = [2, 1] }\n", ": base.value.range.fail: unten über oben"},
    };
    for (const auto& [settings, said] : refusals) {
        fx::writeFile(dir / "bad.toml", settings);
        services.errors.clear();
        EXPECT_FALSE(w.chooseQualityFile(q(dir / "bad.toml")));
        ASSERT_EQ(services.errors.size(), 1);
        EXPECT_EQ(services.errors[0],
                  "\"" + shown(dir / "bad.toml") + "\"" + QString::fromStdString(said));
    }
    w.setLanguage(language::English);
    EXPECT_EQ(child<QPushButton>(w, "QualityControl")->text(), "Quality control…");
}

// The settings are the current series', with its time basis: the main window notes them and
// Save's job carries them; another file opened starts without them.
TEST(QualityMainWindow, TheSettingsBelongToTheCurrentSeries) {
    FakeServices services;
    MainWindow main(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logOf({700, 701, 702}));
    fx::writeFile(dir / "b.log", logOf({700, 701, 702}));
    fx::writeFile(dir / "qc.toml", "[base.value]\nrange = { fail = [0, 14] }\n");
    main.show();
    services.pickOpen(q(dir / "a.log"));
    main.openClicked();
    QApplication::processEvents();
    // The series' state under the version: its time basis, and that flags are on.
    auto* note = child<QLabel>(main, "basisNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(main.saveJob(q(dir / "out.csv")).quality.has_value());

    child<QToolButton>(main, "chartButton")->click();
    ChartWindow* chart = nullptr;
    for (auto* t : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<ChartWindow*>(t)) {
            chart = c;
        }
    }
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->chooseQualityFile(q(dir / "qc.toml")));
    ASSERT_TRUE(main.quality().has_value());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Quality flags on");
    EXPECT_TRUE(note->toolTip().contains(shown(dir / "qc.toml")));
    // No control of the window moved for the note, and it covers none.
    EXPECT_EQ(child<QWidget>(main, "conversionCaption")->geometry().top(), 224);
    for (auto* other : main.findChildren<QWidget*>()) {
        // The bevel is the window's frame, drawn round everything.
        if (other != note && other->isVisible() && other->parentWidget() == &main &&
            other->objectName() != "frameBevel" && other->geometry().intersects(note->geometry())) {
            ADD_FAILURE() << other->objectName().toStdString() << " under the note";
        }
    }
    const convert::ConvertJob job = main.saveJob(q(dir / "out.csv"));
    ASSERT_TRUE(job.quality.has_value());
    EXPECT_EQ(*job.quality, main.quality()->settings);
    // In every language whole in its room.
    for (const auto& [flag, said] : std::vector<std::pair<void (MainWindow::*)(), QString>>{
             {&MainWindow::germanFlagClicked, "Qualitätsflags an"},
             {&MainWindow::frenchFlagClicked, "Contrôle qualité"},
             {&MainWindow::spanishFlagClicked, "Calidad activada"},
             {&MainWindow::englishFlagClicked, "Quality flags on"}}) {
        (main.*flag)();
        EXPECT_EQ(note->text(), said);
        EXPECT_LE(note->fontMetrics().horizontalAdvance(said), note->width()) << said.toStdString();
    }

    // The same series opened again, or another, starts without them.
    services.pickOpen(q(dir / "b.log"));
    main.openClicked();
    QApplication::processEvents();
    EXPECT_FALSE(main.quality().has_value());
    EXPECT_FALSE(chart->quality().has_value());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(main.saveJob(q(dir / "out.csv")).quality.has_value());
    chart->close();
}

// --- The chart's marks and readout -----------------------------------------------------

namespace {

// A pH series with a small spike (7.4, record 2), a large one (9, record 5) and a value out
// of range (15, record 8).
const std::vector<std::uint16_t> kSpiky = {700, 700, 740, 700, 700, 900, 700, 700, 1500, 700};
constexpr const char* kSpikySettings =
    "[base.value]\n"
    "range = { fail = [0, 14], suspect = [6, 9.5] }\n"
    "spike = { suspect = 0.3, fail = 1 }\n";

}  // namespace

TEST_F(QualityWindow, FlaggedValuesAreMarkedInTheirPanesAndNamedInTheReadout) {
    open(logOf(kSpiky, true));
    ASSERT_NE(w.data(), nullptr);
    EXPECT_TRUE(w.chart()->flagMarks().empty());
    EXPECT_FALSE(w.chart()->legend().suspect);
    fx::writeFile(dir / "qc.toml", std::string(kSpikySettings) +
                                       "[extension.value]\nrange = { suspect = [2, 100] }\n");
    ASSERT_TRUE(w.chooseQualityFile(q(dir / "qc.toml")));
    QApplication::processEvents();
    const logger::ChartData& d = *w.data();
    ASSERT_EQ(d.series.size(), 4u);
    // The base reading and the extension's are flagged; the temperatures have no test.
    ASSERT_EQ(d.series[0].flags.size(), kSpiky.size());
    EXPECT_TRUE(d.series[1].flags.empty());
    ASSERT_EQ(d.series[2].flags.size(), kSpiky.size());
    std::vector<std::string> texts;
    for (const std::uint16_t f : d.series[0].flags) {
        texts.push_back(quality::flagText(flagOfChart(f)));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "1", "3 spike", "1", "1", "4 spike", "1", "1",
                                               "4 range+spike", "1"}));
    // 1.234 is outside the extension's suspect range throughout.
    EXPECT_EQ(quality::flagText(flagOfChart(d.series[2].flags[0])), "3 range");

    // The same flags as the check counts over the same series.
    const auto opener = [this] { return logger::openSeries({{dir / "s.log", "s.log"}}); };
    quality::FlagPass direct(w.quality()->settings, quality::planOf(opener()->header()), opener,
                             {});
    const auto source = opener();
    const quality::FlagTally expected = quality::tallySeries(*source, direct);
    ASSERT_TRUE(w.tally().has_value());
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        EXPECT_EQ(w.tally()->counts(q).suspect, expected.counts(q).suspect) << q;
        EXPECT_EQ(w.tally()->counts(q).fail, expected.counts(q).fail) << q;
        EXPECT_EQ(w.tally()->stretches(q).size(), expected.stretches(q).size()) << q;
    }

    // Drawn: one mark per flagged value, suspect and fail each their own, in their panes.
    w.chart()->repaint();
    std::vector<std::tuple<std::size_t, std::size_t, int>> marks;
    for (const auto& m : w.chart()->flagMarks()) {
        marks.emplace_back(m.series, m.record, m.code);
    }
    std::vector<std::tuple<std::size_t, std::size_t, int>> want = {{0, 2, 3}, {0, 5, 4}, {0, 8, 4}};
    for (std::size_t k = 0; k < kSpiky.size(); ++k) {
        want.emplace_back(2, k, 3);
    }
    EXPECT_EQ(marks, want);
    EXPECT_TRUE(w.chart()->legend().suspect);
    EXPECT_TRUE(w.chart()->legend().fail);
    // The marks sit on the values: the fail mark of record 8 is the highest point of its pane.
    double top = 1e9;
    for (const auto& m : w.chart()->flagMarks()) {
        if (m.series == 0) {
            top = std::min(top, m.at.y());
        }
    }
    EXPECT_EQ(top, w.chart()->flagMarks()[2].at.y());

    // The readout names the flag and its cause of the value under the cursor.
    const int x8 = static_cast<int>(std::lround(w.chart()->xOfTime(d.drawn()[8])));
    const QString readout = w.chart()->readoutAt(x8);
    EXPECT_TRUE(readout.contains("pH (base): 15.000 [4 range+spike]")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("[3 range]")) << readout.toStdString();
    // Hovered, the failed value still shows its own mark over the readout's dot.
    QMouseEvent move(QEvent::MouseMove, QPointF(x8, 50), w.chart()->mapToGlobal(QPointF(x8, 50)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.chart(), &move);
    QImage image(w.chart()->size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        w.chart()->render(p, image.size());
    }
    const auto& fail = w.chart()->flagMarks()[2];
    ASSERT_EQ(fail.record, 8u);
    // The fail mark's red (0xD0, 0x10, 0x10), not the dot's colour; Windows smooths the
    // mark's edge into its middle pixel, so the red is asked for, not its exact value.
    const QColor middle = image.pixelColor(fail.at.toPoint());
    EXPECT_TRUE(middle.red() >= 0xA0 && middle.green() <= 0x40 && middle.blue() <= 0x40)
        << middle.name().toStdString();
    const int x0 = static_cast<int>(std::lround(w.chart()->xOfTime(d.drawn()[0])));
    EXPECT_TRUE(w.chart()->readoutAt(x0).contains("pH (base): 7.000 [1]"));

    // Zoomed in, only the values in view are marked.
    w.chart()->setRange(d.drawn()[4], d.drawn()[6]);
    w.chart()->repaint();
    bool five = false;
    for (const auto& m : w.chart()->flagMarks()) {
        EXPECT_GE(d.drawn()[m.record], w.chart()->rangeStart()) << m.record;
        EXPECT_LE(d.drawn()[m.record], w.chart()->rangeEnd()) << m.record;
        five = five || (m.series == 0 && m.record == 5);
    }
    EXPECT_TRUE(five);
    EXPECT_LT(w.chart()->flagMarks().size(), want.size());

    // The check under the chart ends with the quality lines, as `--check --qc` writes them.
    const std::string check = w.reportText().toStdString();
    const std::string lines = "qc: " + shown(dir / "qc.toml").toStdString() +
                              "\n"
                              "qc base value: 7 good, 1 suspect, 2 fail, 0 not evaluated\n"
                              "qc extension value: 0 good, 10 suspect, 0 fail, 0 not evaluated\n"
                              "flagged: 1.1.2024 0:02 -> 1.1.2024 0:02 base value 3 spike (1)\n";
    EXPECT_NE(check.find(lines), std::string::npos) << check;
    EXPECT_NE(check.find("flagged: 1.1.2024 0:08 -> 1.1.2024 0:08 base value 4 range+spike (1)\n"
                         "flagged: 1.1.2024 0:00 -> 1.1.2024 0:09 extension value 3 range (10)\n"
                         "\n"),
              std::string::npos)
        << check;

    // Without settings the chart is as before: no flags, no marks.
    w.clearQuality();
    QApplication::processEvents();
    EXPECT_TRUE(w.data()->series[0].flags.empty());
    w.chart()->repaint();
    EXPECT_TRUE(w.chart()->flagMarks().empty());
    EXPECT_FALSE(w.chart()->legend().fail);
    EXPECT_FALSE(w.chart()->readoutAt(x8).contains("["));
    EXPECT_EQ(w.reportText().toStdString().find("qc"), std::string::npos);
}

// In a time basis the flags read the instants: the step of a zone's summer time is no gap.
TEST_F(QualityWindow, TheFlagsFollowTheSeriesTimeBasis) {
    open(logOf({700, 700, 900, 700}));
    fx::writeFile(dir / "qc.toml", "[base.value]\nrate = { fail = 1 }\n");
    ASSERT_TRUE(w.chooseQualityFile(q(dir / "qc.toml")));
    QApplication::processEvents();
    const auto texts = [this] {
        std::vector<std::string> t;
        for (const std::uint16_t f : w.data()->series[0].flags) {
            t.push_back(quality::flagText(flagOfChart(f)));
        }
        return t;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "1", "4 rate", "4 rate"}));
    ASSERT_TRUE(w.chooseBasis("UTC"));
    QApplication::processEvents();
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "1", "4 rate", "4 rate"}));
    EXPECT_TRUE(w.quality().has_value());
}

// --- The report ---------------------------------------------------------------------------

namespace {

std::string pdfText(const fx::TempDir& dir, const std::string& name) {
    const CliRun r = runProgram("pdftotext", dir, {"-layout", name, "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // pdftotext may give "fl" as its ligature.
    return std::regex_replace(r.out, std::regex("\xEF\xAC\x82"), "fl");
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

// What a flagged report of the spiky series says, read back by a PDF reader: the counts on
// page 1 (the check's count line's figures), the legend of the marks, the stretches listed.
void expectFlaggedReport(const std::string& text, const std::string& name) {
    EXPECT_NE(text.find("Quality flags (" + name + ")"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(pH \(base\) +7 +1 +2 +0)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Good +Suspect +Fail +Not evaluated)")))
        << text;
    // The legend of the whole period's chart names both marks, beside the table's heading.
    EXPECT_GE(occurrences(text, "Suspect"), 2u) << text;
    EXPECT_GE(occurrences(text, "Fail"), 2u) << text;
    EXPECT_NE(text.find("Flagged stretches"), std::string::npos) << text;
    for (const char* row :
         {R"(1\.1\.2024 0:02 +1\.1\.2024 0:02 +pH \(base\): 3 spike \(1\))",
          R"(1\.1\.2024 0:05 +1\.1\.2024 0:05 +pH \(base\): 4 spike \(1\))",
          R"(1\.1\.2024 0:08 +1\.1\.2024 0:08 +pH \(base\): 4 range\+spike \(1\))"}) {
        EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
    }
}

}  // namespace

TEST_F(QualityWindow, TheReportGivesTheCountsTheMarksAndTheFlaggedStretches) {
    if (!kPosixShell) {
        GTEST_SKIP() << "poppler's tools read the report on Linux";
    }
    open(logOf(kSpiky));
    const auto save = [this](const char* name) {
        const QByteArray pdf = w.pdfBytes();
        fx::writeFile(dir / name,
                      std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())));
        return pdfText(dir, name);
    };
    const std::string plain = save("plain.pdf");
    EXPECT_EQ(plain.find("Quality flags"), std::string::npos);
    EXPECT_EQ(plain.find("Suspect"), std::string::npos);

    fx::writeFile(dir / "qc.toml", kSpikySettings);
    ASSERT_TRUE(w.chooseQualityFile(q(dir / "qc.toml")));
    QApplication::processEvents();
    expectFlaggedReport(save("flagged.pdf"), shown(dir / "qc.toml").toStdString());

    // Nothing flagged: said on page 1, and no list pages for it.
    fx::writeFile(dir / "calm.toml", "[base.value]\nrange.fail = [0, 100]\n");
    ASSERT_TRUE(w.chooseQualityFile(q(dir / "calm.toml")));
    QApplication::processEvents();
    const std::string calm = save("calm.pdf");
    EXPECT_NE(calm.find("No value flagged suspect or fail"), std::string::npos) << calm;
    EXPECT_EQ(calm.find("Flagged stretches"), std::string::npos) << calm;
    EXPECT_TRUE(std::regex_search(calm, std::regex(R"(pH \(base\) +10 +0 +0 +0)"))) << calm;
}

TEST(QualityReportCommand, QcFlagsTheReportAndARefusedFileIsAUsageError) {
    if (!kPosixShell) {
        GTEST_SKIP() << "run without a display on Linux";
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logOf(kSpiky));
    fx::writeFile(dir / "qc.toml", kSpikySettings);
    const std::string noDisplay =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR";
    CliRun r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                          {"--report", "a.pdf", "--qc", "qc.toml", "--language", "en", "a.log"},
                          noDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectFlaggedReport(pdfText(dir, "a.pdf"), "qc.toml");

    // Refused: exit 2, the file and the key named, nothing written.
    fx::writeFile(dir / "bad.toml", "[base.value]\nspike = { suspect = 2, fail = 1 }\n");
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "b.pdf", "--qc", "bad.toml", "a.log"},
                   noDisplay);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"bad.toml\": base.value.spike: suspect above fail"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "b.pdf"));
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                   {"--report", "b.pdf", "--qc", "missing.toml", "a.log"}, noDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.toml"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "b.pdf"));
    // A series of the archive is flagged alike, the flags' passes over the archive's series.
    ASSERT_EQ(
        runProgram(QUILLOGNT_ARCHIVE_BIN, dir, {"--db", "st.sqlite", "import", "a.log"}).status, 0);
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir,
                   {"--report", "archive.pdf", "--qc", "qc.toml", "--language", "en", "--archive",
                    "st.sqlite", "--station", "12345-67"},
                   noDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    expectFlaggedReport(pdfText(dir, "archive.pdf"), "qc.toml");
    // A table for a quantity the file lacks is left out with a warning; the report is made.
    fx::writeFile(dir / "ext.toml",
                  std::string(kSpikySettings) + "[extension.value]\nrange.fail = [0, 1]\n");
    r = runProgram(QUILLOGNT_WINDOW_BIN, dir, {"--report", "c.pdf", "--qc", "ext.toml", "a.log"},
                   noDisplay);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("extension.value"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "c.pdf"));
}

// A join's conflicting record stands out of the time sequence and gets the range test only:
// flagged, its mark goes on its ×.
TEST_F(QualityWindow, AFlaggedConflictOfAJoinIsMarked) {
    fx::writeFile(dir / "a.log", logOf({700, 700, 700, 700, 700}));
    fx::writeFile(dir / "b.log", logOf({700, 700, 1500, 700, 700}));
    w.setSeries(
        std::vector<logger::SourceFile>{{dir / "a.log", "a.log"}, {dir / "b.log", "b.log"}});
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    fx::writeFile(dir / "qc.toml", "[base.value]\nrange.fail = [0, 14]\nspike.fail = 0.1\n");
    ASSERT_TRUE(w.chooseQualityFile(q(dir / "qc.toml")));
    QApplication::processEvents();
    const logger::ChartData& d = *w.data();
    ASSERT_EQ(d.conflictTimes.size(), 1u);
    ASSERT_EQ(d.series[0].conflictFlags.size(), 1u);
    EXPECT_EQ(quality::flagText(flagOfChart(d.series[0].conflictFlags[0])), "4 range");
    // The placed records are flat: no spike, nothing flagged among them.
    for (const std::uint16_t f : d.series[0].flags) {
        EXPECT_NE(flagOfChart(f).code, 4);
    }
    w.chart()->repaint();
    ASSERT_EQ(w.chart()->flagMarks().size(), 1u);
    EXPECT_TRUE(w.chart()->flagMarks()[0].conflict);
    EXPECT_EQ(w.chart()->flagMarks()[0].code, 4);
    EXPECT_TRUE(w.chart()->legend().fail);
    EXPECT_TRUE(w.chart()->legend().conflict);
}
