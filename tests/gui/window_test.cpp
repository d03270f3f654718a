/*
 * Drives the main window as a user would and checks what it shows, what it writes and what it
 * reports. The fixture joins a window to substitute services, so answers for the Open dialog, the
 * Save dialog and the format question are set before the click that asks for them, while errors,
 * proposals and questions collect in lists for checking. Logger files are made in a temporary
 * folder, and the output is read back from there as bytes. A gauge test counts paints, and event
 * filters play a user who clicks during a run. On Windows the real file dialogs are operated by a
 * timer callback that runs inside their message loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <string>

#include "app/aboutbox.h"
#include "app/gauge.h"
#include "app/mainwindow.h"
#include "app/windowservices.h"
#include "controls.h"
#include "convert/conversion.h"
#include "convert/outputtarget.h"
#include "convert/workbook.h"
#include "fakeservices.h"
#include "logger/logreader.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "qpath.h"
#include "support/fixtures.h"

namespace {

// Asks for the Active colour group by name, so the answer does not depend on whether the window is
// shown or has the focus.
QColor textColor(QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

// Gives the visible text of a button, group box or label, whichever the widget is. The casts are
// tried in turn, and the first one covers push, tool and radio buttons alike, because they share
// QAbstractButton.
QString caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    // Other widgets, such as the gauge, give a null string. QString counts null and empty as
    // equal, so they match the "" in the table of controls.
    return {};
}

// Builds the bytes of a logger file whose records are identical except for what fx::logFile may do
// with them. The count must not be negative: the cast would turn -1 into an enormous vector size.
std::string logWith(const std::string& baseNr, const std::string& extNr, int records) {
    const fx::Header h{
        .baseNr = baseNr,
        .extNr = extNr,
        .extType = 0x32,
        .extScale = 1,
    };
    std::vector<fx::Rec> recs(static_cast<std::size_t>(records));
    for (auto& r : recs) {
        // The stored 700 comes out of the conversion as 7.000, which the test of the decimal
        // separator looks for.
        r.baseValue = 700;
    }
    return fx::logFile(h, recs);
}

struct Window : ::testing::Test {
    // Declared before the window, which is given a reference to it: members are built in this
    // order and destroyed in reverse, so the services outlive the window.
    FakeServices services;
    MainWindow w{services};
    fx::TempDir dir;

    // Checks the button directly instead of clicking it. The window was never told in advance, so
    // a test that selects a format before Save relies on Save looking at the group at that moment.
    void select(const char* radio) { child<QRadioButton>(w, radio)->setChecked(true); }
    bool saveEnabled() { return child<QPushButton>(w, "saveButton")->isEnabled(); }
};

}  // namespace

TEST_F(Window, ControlsAsDesigned) {
    struct Control {
        const char* name;
        const char* parent;
        // Relative to the named parent, not to the window: openButton at (8, 24) in fileGroup at
        // (16, 96) lies at (24, 120) in the window.
        QRect geometry;
        const char* text;
        bool sizesToText;  // texts size themselves to the font, the rest has its designed size
    };
    const Control controls[] = {
        {"frameBevel", "mainWindow", {8, 8, 337, 281}, "", false},
        {"germanFlag", "mainWindow", {24, 64, 21, 15}, "", false},
        {"englishFlag", "mainWindow", {56, 64, 21, 15}, "", false},
        {"frenchFlag", "mainWindow", {88, 64, 21, 15}, "", false},
        {"spanishFlag", "mainWindow", {120, 64, 21, 15}, "", false},
        {"versionLabel", "mainWindow", {197, 16, 116, 16}, "QuilLogNT V3.5", true},
        {"aboutButton", "mainWindow", {168, 60, 28, 28}, "", false},
        {"gauge", "mainWindow", {248, 244, 80, 20}, "", false},
        {"logo", "mainWindow", {24, 16, 132, 36}, "", false},
        {"fileGroup", "mainWindow", {16, 96, 113, 105}, "File", false},
        {"openButton", "fileGroup", {8, 24, 96, 28}, "Open", false},
        {"saveButton", "fileGroup", {8, 64, 96, 28}, "Save", false},
        {"dataGroup", "mainWindow", {136, 96, 201, 105}, "Data", false},
        {"baseSerialValue", "dataGroup", {104, 24, 45, 13}, "00000-00", true},
        {"startValue", "dataGroup", {104, 60, 42, 13}, "0.0.0000", true},
        {"countValue", "dataGroup", {104, 80, 6, 13}, "0", true},
        {"extSerialValue", "dataGroup", {104, 40, 45, 13}, "00000-00", true},
        {"baseSerialCaption", "dataGroup", {12, 24, 75, 17}, "OrviQuil Nr.:", true},
        {"startCaption", "dataGroup", {12, 60, 55, 17}, "Start Date:", true},
        {"countCaption", "dataGroup", {12, 80, 61, 17}, "Count Data:", true},
        {"extSerialCaption", "dataGroup", {12, 40, 72, 17}, "OrviExtn Nr.:", true},
        {"calendarGroup", "mainWindow", {16, 208, 113, 65}, "Calendar Format", false},
        {"conversionCaption", "mainWindow", {256, 224, 57, 17}, "Conversion", true},
        {"formatGroup", "mainWindow", {136, 208, 97, 80}, "Output Format", false},
        {"csvButton", "formatGroup", {8, 18, 84, 18}, "csv", false},
        {"htmButton", "formatGroup", {8, 37, 84, 18}, "htm", false},
        {"xlsxButton", "formatGroup", {8, 56, 84, 18}, "xlsx", false},
        {"closeButton", "mainWindow", {232, 60, 100, 28}, "Close", false},
        {"archiveButton", "mainWindow", {248, 266, 80, 20}, "Archive", false},
    };
    for (const auto& c : controls) {
        QWidget* x = child(w, c.name);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->parentWidget()->objectName(), c.parent) << c.name;
        // A label that fits itself to its text has a size that varies with the installed font, so
        // only its position is fixed. Its width is checked against the measured text, which
        // catches a caption that is cut off.
        if (c.sizesToText) {
            EXPECT_EQ(x->pos(), c.geometry.topLeft()) << c.name;
            EXPECT_GE(x->width(), x->fontMetrics().horizontalAdvance(caption(x))) << c.name;
        } else {
            EXPECT_EQ(x->geometry(), c.geometry) << c.name;
        }
        EXPECT_EQ(caption(x), QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(w.objectName(), "mainWindow");
    EXPECT_EQ(w.windowTitle(), "QuilLogNT");
    // Equal minimum and maximum sizes make the window impossible to resize. The bevel ends at x
    // 344 and y 288, so it fits with a small margin.
    EXPECT_EQ(w.minimumSize(), QSize(354, 297));
    EXPECT_EQ(w.maximumSize(), QSize(354, 297));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(child<QRadioButton>(w, "standardCalendarButton")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, "csvButton")->isChecked());
    EXPECT_EQ(child<QRadioButton>(w, "isoCalendarButton")->text(), "ISO");
    EXPECT_EQ(child<QRadioButton>(w, "htmButton")->text(), "htm");
    for (const char* l : {"baseSerialValue", "startValue", "countValue", "extSerialValue"}) {
        EXPECT_EQ(textColor(child(w, l)), QColor(192, 192, 192)) << l;
    }
    EXPECT_TRUE(child<QLabel>(w, "versionLabel")->font().bold());
    EXPECT_EQ(child<QLabel>(w, "versionLabel")->font().pixelSize(), 13);
    EXPECT_EQ(child(w, "germanFlag")->toolTip(), "deutsch");
    EXPECT_EQ(child(w, "frenchFlag")->toolTip(), QString::fromUtf8("français"));
    EXPECT_EQ(child(w, "spanishFlag")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(child<Gauge>(w, "gauge")->progress(), 0);

    // Keyboard order: Open, Save, the two radio groups, Close.
    EXPECT_EQ(child(w, "openButton")->nextInFocusChain(), child(w, "saveButton"));
    EXPECT_EQ(child(w, "htmButton")->nextInFocusChain(), child(w, "xlsxButton"));
    EXPECT_EQ(child(w, "xlsxButton")->nextInFocusChain(), child(w, "closeButton"));
    EXPECT_EQ(child(w, "aboutButton")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(child(w, "closeButton")->nextInFocusChain(), child(w, "archiveButton"));

    // The Archive button came later: it covers no control and stays inside the bevel.
    const QRect archive = child(w, "archiveButton")->geometry();
    // Only direct children share the window's coordinates with the Archive button; a button inside
    // a group has a position relative to that group, and comparing it would mean nothing.
    for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The window is not shown in this test, so isVisible() would be false for all of them.
        // isVisibleTo() asks whether the widget would appear if the window did. The bevel is left
        // out because it is meant to surround the button.
        if (other->objectName() != "archiveButton" && other->objectName() != "frameBevel" &&
            other->isVisibleTo(&w)) {
            EXPECT_FALSE(other->geometry().intersects(archive))
                << other->objectName().toStdString();
        }
    }
    EXPECT_TRUE(child(w, "frameBevel")->geometry().contains(archive));
}

// The radio buttons of a group are evenly spaced and stand clear of its frame, in every
// language: at least as far from the lower edge as the first one is from the title, and
// the group within the window's panel.
TEST_F(Window, RadioButtonsStandClearOfTheirGroupsEdges) {
    // The texts change with the language, and a style may lay out a group by its title, so the
    // distances are measured again after a switch to each language.
    for (const auto& flag : {&MainWindow::englishFlagClicked, &MainWindow::germanFlagClicked,
                             &MainWindow::frenchFlagClicked, &MainWindow::spanishFlagClicked}) {
        (w.*flag)();
        for (const char* name : {"calendarGroup", "formatGroup"}) {
            auto* group = child<QGroupBox>(w, name);
            // The style needs the title and the frame and label parts in the option. Without them
            // it would work out the contents area as if the group had no title, and the distance
            // from the top would be measured from the wrong place.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect inside = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                QStyle::SC_GroupBoxContents, group);
            auto radios = group->findChildren<QRadioButton*>();
            // findChildren does not promise an order from top to bottom, and the distances below
            // are taken between neighbours.
            std::sort(radios.begin(), radios.end(),
                      [](auto* a, auto* b) { return a->y() < b->y(); });
            // The step is taken from the first two buttons, so fewer than two must end the test
            // before the list is indexed.
            ASSERT_GE(radios.size(), 2);
            // For the format group the tops are 18, 37 and 56, so the step is 19. The first
            // button, 18 high, ends at 35 and leaves the second one clear.
            const int step = radios[1]->y() - radios[0]->y();
            for (qsizetype i = 1; i < radios.size(); ++i) {
                EXPECT_EQ(radios[i]->y() - radios[i - 1]->y(), step)
                    << radios[i]->objectName().toStdString() << " is not evenly spaced";
                EXPECT_GT(radios[i]->y(), radios[i - 1]->geometry().bottom());
            }
            // Both distances are measured from the contents area the style reports, so the title's
            // height is already taken off at the top.
            const int top = radios.front()->y() - inside.top();
            const int bottom = inside.bottom() - radios.back()->geometry().bottom();
            EXPECT_GE(bottom, top)
                << radios.back()->objectName().toStdString() << " is nearer the lower edge of "
                << name << " than the first button the title, in language " << w.languageIndex();
            // The format group comes closest: its top of 208 and height of 80 put its last row at
            // 287, one above the bevel's 288.
            EXPECT_LE(group->geometry().bottom(), child(w, "frameBevel")->geometry().bottom())
                << name << " crosses the window's bevel";
        }
    }
}

TEST_F(Window, CancelledFirstOpenChangesOnlyTheCaption) {
    services.cancelOpen();
    // A cancelled dialog still refreshes the title. With no file loaded the brackets are empty,
    // which differs from the plain "QuilLogNT" of a window where Open was not used.
    w.openClicked();
    EXPECT_EQ(w.windowTitle(), "QuilLogNT []");
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(child<QLabel>(w, "baseSerialValue")->text(), "00000-00");
    EXPECT_TRUE(services.errors.isEmpty());
}

TEST_F(Window, ScanFillsTheSummary) {
    fx::writeFile(dir / "a.log", logWith("12345-67", "23456-78", 2500));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "a.log") + "]");
    EXPECT_EQ(w.logFile(), q(dir / "a.log"));
    EXPECT_EQ(child<QLabel>(w, "baseSerialValue")->text(), "12345-67");
    EXPECT_EQ(child<QLabel>(w, "extSerialValue")->text(), "23456-78");
    EXPECT_EQ(child<QLabel>(w, "startValue")->text(), "5.3.2023 7:05");
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "2500");
    for (const char* l : {"baseSerialValue", "startValue", "countValue", "extSerialValue"}) {
        EXPECT_EQ(textColor(child(w, l)), QColor(0, 0, 255)) << l;
    }
    auto* gauge = child<Gauge>(w, "gauge");
    // A finished run leaves the gauge full and green; it is not set back to 0.
    EXPECT_EQ(gauge->progress(), 100);
    EXPECT_EQ(gauge->foreColor(), QColor(0, 0x80, 0));
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(w.scanned().recordCount, 2500);

    // The calendar is read when a date is made, not afterwards.
    select("isoCalendarButton");
    EXPECT_EQ(child<QLabel>(w, "startValue")->text(), "5.3.2023 7:05");
    // The same file is opened again to have its date made anew. 5.3.2023 turning into 2023-3-5
    // also shows that the standard form puts the day first.
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    EXPECT_EQ(child<QLabel>(w, "startValue")->text(), "2023-3-5 7:05");

    // A cancel keeps the file the dialog holds.
    services.cancelOpen();
    w.openClicked();
    EXPECT_EQ(w.logFile(), q(dir / "a.log"));
}

TEST_F(Window, FailedScanKeepsTheGoodFileForSave) {
    fx::writeFile(dir / "good.log", logWith("GOOD-1", "", 3));
    // The file is cut at 40 bytes, inside the 58-byte header but after both device numbers. The
    // scan can therefore read and show the numbers before it fails, which is the half-finished
    // state this test needs.
    fx::writeFile(dir / "bad.log",
                  fx::header(fx::Header{.baseNr = "BAD-9", .extNr = "BADX"}).substr(0, 40));
    services.pickOpen(q(dir / "good.log"));
    w.openClicked();
    services.pickOpen(q(dir / "bad.log"));
    w.openClicked();

    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("bad.log")) << services.errors[0].toStdString();
    EXPECT_TRUE(services.errors[0].contains("is 40 bytes: too short for a logger file"))
        << services.errors[0].toStdString();
    EXPECT_EQ(w.logFile(), q(dir / "good.log"));
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "good.log") + "]");
    EXPECT_TRUE(saveEnabled());
    // The labels show what was read of the failed file; the state stays on the good one.
    EXPECT_EQ(child<QLabel>(w, "baseSerialValue")->text(), "BAD-9");
    EXPECT_EQ(child<QLabel>(w, "extSerialValue")->text(), "BADX");
    for (const char* l : {"baseSerialValue", "extSerialValue"}) {
        EXPECT_EQ(textColor(child(w, l)), QColor(0, 0, 255)) << l;
    }
    // No record of the failed file was reached, so the start and count labels still hold the
    // values of the good file.
    EXPECT_EQ(child<QLabel>(w, "startValue")->text(), "5.3.2023 7:05");
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "3");
    // The scan result is replaced only by a scan that completes. Save works from it, so the labels
    // may differ from it without harm to the output.
    EXPECT_EQ(w.scanned().baseSerial, "GOOD-1");
    EXPECT_EQ(w.scanned().extSerial, "");
    EXPECT_EQ(w.scanned().recordCount, 3);

    services.pickSave(q(dir / "out.csv"));
    w.saveClicked();
    // The extension number is empty, yet its separator stays in the name, hence the underscore
    // before ".csv".
    EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_GOOD-1_.csv"));
    const std::string out = fx::readFile(dir / "out.csv");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), ";;BaseNr.;GOOD-1;;;;");
    // Three records and two heading lines make five line ends; the first heading line carries the
    // device numbers.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

TEST_F(Window, SaveProposalAndFormatFollowTheFormatGroup) {
    fx::writeFile(dir / "a.log", logWith("111", "222", 2));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();

    services.cancelSave();
    w.saveClicked();
    // The proposal is recorded even though the dialog is then cancelled, so it can be checked
    // without anything being written.
    EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_111_222.csv"));
    // Exactly one entry means that the cancelled save left neither an output file nor a temporary
    // one.
    EXPECT_TRUE(dir.entries() == std::vector<std::string>{"a.log"});

    select("htmButton");
    // The extension .txt belongs to none of the formats, so there is no question to ask and the
    // selected format decides the contents, while the name stays as typed.
    services.pickSave(q(dir / "typed.txt"));
    w.saveClicked();
    EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_111_222.htm"));
    EXPECT_EQ(fx::readFile(dir / "typed.txt").substr(0, 14), "<!doctype html");
    EXPECT_TRUE(services.formatQuestions.isEmpty());
    auto* gauge = child<Gauge>(w, "gauge");
    EXPECT_EQ(gauge->progress(), 100);
    EXPECT_EQ(gauge->foreColor(), QColor(0, 0x80, 0));
    EXPECT_TRUE(services.errors.isEmpty());

    // A build may lack workbook support, so this part runs only where it is present.
    if (convert::workbookSupported()) {
        select("xlsxButton");
        services.pickSave(q(dir / "book"));
        w.saveClicked();
        EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_111_222.xlsx"));
        // A workbook is a zip file, written under the name as typed.
        EXPECT_EQ(fx::readFile(dir / "book").substr(0, 4), std::string("PK\x03\x04"));
        EXPECT_EQ(gauge->progress(), 100);
        EXPECT_TRUE(services.errors.isEmpty());
    }
}

// A typed name whose extension says another format than the selected one: the user says
// which to write; the name's format is the default and the radio button follows it.
TEST_F(Window, ATypedNameOfAnotherFormatIsAskedAbout) {
    using Choice = WindowServices::FormatChoice;
    fx::writeFile(dir / "a.log", logWith("111", "222", 2));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    struct Case {
        const char* selected;
        const char* typed;
        // For the rows that expect no question this is Cancel on purpose: if the window asked
        // after all, nothing would be written and the check of the contents would fail too.
        Choice answer;
        const char* written;  // the start of the file written; nullptr: nothing
        const char* selectedAfter;
        bool asked;
    };
    // The rows cover both directions between the formats and all three answers. "mid.XLSX" shows
    // that the case of the extension does not matter, and "mid.html" that it counts as the htm
    // format just as "mid.htm" does.
    const std::vector<Case> cases = {
        {"csvButton", "mid.xlsx", Choice::NameSays, "PK\x03\x04", "xlsxButton", true},
        {"csvButton", "mid.XLSX", Choice::Selected, ";;BaseNr.", "csvButton", true},
        {"xlsxButton", "mid.csv", Choice::NameSays, ";;BaseNr.", "csvButton", true},
        {"xlsxButton", "mid.csv", Choice::Cancel, nullptr, "xlsxButton", true},
        {"csvButton", "mid.html", Choice::NameSays, "<!doctype html", "htmButton", true},
        {"htmButton", "mid.htm", Choice::Cancel, "<!doctype html", "htmButton", false},
        {"htmButton", "mid.dat", Choice::Cancel, "<!doctype html", "htmButton", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " " + c.typed);
        // Finds the rows that need workbook support, either because that format is selected or
        // because a zip file, starting with 'P', is expected. The row that keeps csv for
        // "mid.XLSX" is not among them and runs in builds without support as well.
        const bool workbook = std::string(c.selected) == "xlsxButton" ||
                              (c.written != nullptr && c.written[0] == 'P');
        if (workbook && !convert::workbookSupported()) {
            continue;
        }
        // Rows share names: the cancelled save to "mid.csv" comes after one that wrote it, and the
        // old file would make the check for no file fail. Removing a file that is not there is no
        // error.
        std::filesystem::remove(dir / c.typed);
        services.formatQuestions.clear();
        services.formatAnswer = c.answer;
        // Needed in each round, because an answer of NameSays has moved the selection in an
        // earlier one.
        select(c.selected);
        services.pickSave(q(dir / c.typed));
        w.saveClicked();
        EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
        EXPECT_EQ(services.formatQuestions.size(), c.asked ? 1 : 0);
        // EXPECT_EQ lets the test go on after a failure, so the list is checked again before its
        // first element is read.
        if (c.asked && !services.formatQuestions.isEmpty()) {
            EXPECT_TRUE(services.formatQuestions[0].contains(QString::fromLatin1(c.typed)));
        }
        if (c.written == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(dir / c.typed));
        } else {
            EXPECT_EQ(fx::readFile(dir / c.typed).substr(0, std::string(c.written).size()),
                      c.written);
        }
        // The selection follows the format only when the user takes the name's one. Keeping the
        // selected format or cancelling leaves it where it was.
        EXPECT_TRUE(child<QRadioButton>(w, c.selectedAfter)->isChecked());
    }
}

TEST_F(Window, MissingLoggerFileAtSaveIsReported) {
    fx::writeFile(dir / "a.log", logWith("1", "", 1));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    // The scan keeps a summary and not the records, so Save has to read the logger file again.
    // Taking the file away in between reaches the failure of that second reading.
    std::filesystem::remove(dir / "a.log");
    services.pickSave(q(dir / "out.csv"));
    w.saveClicked();
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("a.log"));
    // The failure must come without an empty or partial output file being left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
}

namespace {
// Counts the paint events that reach a widget, as an event filter installed on it.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        // False passes the event on, so the widget is still painted as usual.
        return false;
    }
};
}  // namespace

TEST(GaugeWidget, RepaintsWithinTheCallOnlyOnChange) {
    Gauge g;
    g.resize(80, 20);
    g.show();
    // Lets the paints caused by show() happen before the counter is installed. Otherwise they
    // would be counted with those of the calls under test.
    QCoreApplication::processEvents();
    PaintCounter counter;
    g.installEventFilter(&counter);

    // A new gauge stands at 0 already, so this changes nothing and must not paint.
    g.setProgress(0);
    EXPECT_EQ(counter.paints, 0);
    g.setProgress(40);
    // No event loop runs between the call and this check, so the paint must have happened inside
    // setProgress. That is what lets the gauge move during a long run that does not return to the
    // loop.
    EXPECT_EQ(counter.paints, 1);
    g.setProgress(40);
    EXPECT_EQ(counter.paints, 1);
    // 250 is limited to 100, which is a change from 40 and paints. The 101 that follows is limited
    // to 100 as well, and since the comparison is made on the limited value it does not paint.
    g.setProgress(250);
    EXPECT_EQ(g.progress(), 100);
    EXPECT_EQ(counter.paints, 2);
    g.setProgress(101);
    EXPECT_EQ(counter.paints, 2);
    g.setProgress(-5);
    EXPECT_EQ(g.progress(), 0);
    g.setForeColor(QColor(255, 0, 0));
    g.setForeColor(QColor(255, 0, 0));
    // The drop to 0 is the third paint and the new colour the fourth; setting the same colour
    // again adds none.
    EXPECT_EQ(counter.paints, 4);
}

TEST_F(Window, CancelAfterAFailedScanKeepsTheCompletedFile) {
    fx::writeFile(dir / "good.log", logWith("GOOD-1", "EXT-2", 3));
    fx::writeFile(dir / "bad.log", fx::header(fx::Header{.baseNr = "BAD-9", .extNr = "BADX"}));
    // 50 bytes are fewer than the 58 of the header, so the scan of this file fails.
    std::filesystem::resize_file(dir / "bad.log", 50);
    services.pickOpen(q(dir / "good.log"));
    w.openClicked();
    services.pickOpen(q(dir / "bad.log"));
    w.openClicked();
    ASSERT_EQ(services.errors.size(), 1);

    // The dialog now holds the failed file's name; a cancel must not make it the current
    // file while the numbers are still those of the good one.
    services.cancelOpen();
    w.openClicked();
    EXPECT_EQ(w.logFile(), q(dir / "good.log"));
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "good.log") + "]");

    services.pickSave(q(dir / "out.csv"));
    w.saveClicked();
    EXPECT_EQ(services.proposals.last(), q(dir / "OrviQuilCon_GOOD-1_EXT-2.csv"));
    const std::string out = fx::readFile(dir / "out.csv");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), ";;BaseNr.;GOOD-1;;ExtNr.;EXT-2;");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

TEST_F(Window, CancelAfterAFailedFirstScanShowsNoFile) {
    // Five bytes are too few for a logger file, so the window has had a failed scan and still has
    // no good one to fall back on.
    fx::writeFile(dir / "bad.log", "short");
    services.pickOpen(q(dir / "bad.log"));
    w.openClicked();
    services.cancelOpen();
    w.openClicked();
    EXPECT_EQ(w.logFile(), "");
    EXPECT_EQ(w.windowTitle(), "QuilLogNT []");
    EXPECT_FALSE(saveEnabled());
}

TEST_F(Window, TextsFromTheFileAndThePathAreShownAsTheyAre) {
    // Windows allows neither "<" nor "*" in a name; "&" and "[" it does.
    const std::filesystem::path folder = dir / (fx::kWindows ? "a&b [x]" : "a<b>[*]&c");
    std::filesystem::create_directory(folder);
    fx::writeFile(folder / "x.log", logWith("12;34<b>&", "<i>x</i>", 1));
    services.pickOpen(q(folder / "x.log"));
    // The native window has to exist for windowHandle() to give anything, and it is created when
    // the window is shown.
    w.show();
    w.openClicked();
    for (const auto& [label, text] :
         {std::pair{"baseSerialValue", "12;34<b>&"}, {"extSerialValue", "<i>x</i>"}}) {
        auto* l = child<QLabel>(w, label);
        EXPECT_EQ(l->text(), text);
        // By default a QLabel guesses whether its text is rich text, and a number such as
        // "<i>x</i>" would then appear as an italic x with its marks gone.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << label;
    }
    for (const char* label : {"startValue", "countValue"}) {
        EXPECT_EQ(child<QLabel>(w, label)->textFormat(), Qt::PlainText) << label;
    }
    // What the window system is given as the title, not only what was asked for.
    ASSERT_NE(w.windowHandle(), nullptr);
    // Qt treats "[*]" in a window title as the place for its modified mark and removes it before
    // the title reaches the system. A folder named with those characters shows whether the window
    // guards against that; windowTitle() alone would not.
    EXPECT_EQ(w.windowHandle()->title(), "QuilLogNT [" + shown(folder / "x.log") + "]");
}

TEST_F(Window, AFileFromTheCommandLineIsScannedAsIfConfirmed) {
    fx::writeFile(dir / "a.log", logWith("777", "", 4));
    // Takes the path of a confirmed dialog without showing one, as the unchanged counter below
    // proves.
    w.openFile(q(dir / "a.log"));
    EXPECT_EQ(w.logFile(), q(dir / "a.log"));
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "a.log") + "]");
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "4");
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(services.openFileName(), q(dir / "a.log"));  // the dialog holds it now
    EXPECT_EQ(services.openShown, 0);

    // A failure on this route reports the file and keeps the loaded one, just as a failed file
    // from the dialog does.
    w.openFile(q(dir / "missing.log"));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("missing.log"));
    EXPECT_EQ(w.logFile(), q(dir / "a.log"));
}

namespace {

// Two downloads of one station: b repeats the last two records of a and adds two.
void writeDownloads(const fx::TempDir& dir) {
    const auto at = &fx::recordAt;
    // The times end in 0, 5, 10 and 15 here and in 10, 15, 20 and 25 in b. Four and four records
    // with two in common leave six, which are the contents of joined.log.
    fx::writeFile(dir / "a.log",
                  fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)}));
    fx::writeFile(dir / "b.log",
                  fx::logFile({}, {at(1, 0, 10), at(1, 0, 15), at(1, 0, 20), at(1, 0, 25)}));
    fx::writeFile(dir / "joined.log", fx::logFile({}, {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10),
                                                       at(1, 0, 15), at(1, 0, 20), at(1, 0, 25)}));
    // A different base device number is enough for a join with a or b to be refused.
    fx::Header other;
    other.baseNr = "99999-99";
    fx::writeFile(dir / "other.log", fx::logFile(other, {at(2, 0, 0)}));
}

}  // namespace

TEST_F(Window, SeveralFilesFromTheCommandLineAreJoined) {
    writeDownloads(dir);
    // Given in the wrong order on purpose: the series has to come out with a first, so that the
    // start date and the file named in the title are those of the earliest records.
    w.openFiles({q(dir / "b.log"), q(dir / "a.log")});
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    EXPECT_EQ(w.logFile(), q(dir / "a.log"));
    EXPECT_EQ(w.seriesFiles(), (QStringList{q(dir / "a.log"), q(dir / "b.log")}));
    // The number after the plus sign counts the further files, so two files give "+ 1".
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "a.log") + " + 1]");
    EXPECT_EQ(child<QLabel>(w, "baseSerialValue")->text(), "12345-67");
    EXPECT_EQ(child<QLabel>(w, "startValue")->text(), "1.1.2024 0:00");
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "6");
    EXPECT_EQ(child<QLabel>(w, "countValue")->toolTip(),
              "Joined 2 downloads: 6 records, 2 duplicates dropped, 0 conflicts");
    EXPECT_TRUE(child<QLabel>(w, "conflictNote")->isHidden());
    EXPECT_TRUE(saveEnabled());

    // Save writes the joined table: the one table of a file holding the taken records.
    services.pickSave(q(dir / "joined.csv"));
    w.saveClicked();
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    // This answer waits in the services until the next Save, so it may be set before the other
    // file is opened.
    services.pickSave(q(dir / "single.csv"));
    w.openFile(q(dir / "joined.log"));
    EXPECT_EQ(w.seriesFiles().size(), 1);
    w.saveClicked();
    // Compares whole files, so a record that is missing, doubled or out of order in the joined
    // table shows up without its format being spelled out here.
    EXPECT_EQ(fx::readFile(dir / "joined.csv"), fx::readFile(dir / "single.csv"));

    // A failed join says why and leaves what was loaded.
    w.openFiles({q(dir / "a.log"), q(dir / "other.log")});
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("base device 99999-99, not 12345-67 as in"))
        << services.errors[0].toStdString();
    EXPECT_EQ(w.logFile(), q(dir / "joined.log"));
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "joined.log") + "]");
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "6");

    // The services keep adding to this list, and the check below wants exactly the one error of
    // the next call.
    services.errors.clear();
    w.openFiles({q(dir / "a.log"), q(dir / "missing.log")});
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors[0].contains("missing.log"));
    EXPECT_EQ(w.logFile(), q(dir / "joined.log"));

    // One file behaves as it always did.
    services.errors.clear();
    w.openFiles({q(dir / "b.log")});
    EXPECT_EQ(w.logFile(), q(dir / "b.log"));
    EXPECT_EQ(w.seriesFiles().size(), 1);
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "b.log") + "]");
    EXPECT_TRUE(services.errors.isEmpty());
}

// Conflicting records are flagged beside the count, in the window's language; one file
// clears the flag and the figures.
TEST_F(Window, AJoinWithConflictsIsFlaggedBesideTheCount) {
    writeDownloads(dir);
    // Takes the time of a record that a.log also has but gives it another reading. Same time and
    // same contents would be a duplicate; same time and other contents is a conflict.
    fx::Rec changed = fx::recordAt(1, 0, 15);
    changed.baseValue = 4321;
    fx::writeFile(dir / "c.log", fx::logFile({}, {changed, fx::recordAt(1, 0, 30)}));
    w.germanFlagClicked();
    // Both readings of the disputed time are kept: four records of a and two of c make six, with
    // none dropped and one conflict.
    w.openFiles({q(dir / "a.log"), q(dir / "c.log")});
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    auto* note = child<QLabel>(w, "conflictNote");
    // isHidden() tells whether the note itself was hidden, so it works although the window is not
    // shown here.
    EXPECT_FALSE(note->isHidden());
    // Inside its group, beside the count and clear of the other note.
    const QRect inGroup = note->parentWidget()->rect();
    EXPECT_TRUE(inGroup.contains(note->geometry())) << note->x();
    EXPECT_FALSE(note->geometry().intersects(child<QLabel>(w, "notLoggerNote")->geometry()));
    EXPECT_GT(note->x(), child<QLabel>(w, "countValue")->geometry().right());
    EXPECT_EQ(note->toolTip(),
              "2 Downloads verbunden: 6 Datensätze, 0 doppelte verworfen, 1 Konflikte");
    // The tooltip already on display has to be made again from the figures of the join, because no
    // file is opened after this switch.
    w.englishFlagClicked();
    EXPECT_EQ(child<QLabel>(w, "countValue")->toolTip(),
              "Joined 2 downloads: 6 records, 0 duplicates dropped, 1 conflicts");
    // A single file is no join, so both the note and the figures of the earlier one have to go, or
    // they would describe data that is no longer loaded.
    w.openFiles({q(dir / "a.log")});
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(child<QLabel>(w, "countValue")->toolTip().isEmpty());
}

TEST_F(Window, SeveralFilesConfirmedInTheOpenDialogAreJoined) {
    writeDownloads(dir);
    // Confirms two files in one dialog. The result must be the same as for files given on the
    // command line, including the order of the series.
    services.pickOpenSeveral({q(dir / "b.log"), q(dir / "a.log")});
    w.openClicked();
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    EXPECT_EQ(w.seriesFiles(), (QStringList{q(dir / "a.log"), q(dir / "b.log")}));
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "6");
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "a.log") + " + 1]");

    // A cancel keeps the series.
    services.cancelOpen();
    w.openClicked();
    EXPECT_EQ(w.windowTitle(), "QuilLogNT [" + shown(dir / "a.log") + " + 1]");
    EXPECT_EQ(w.seriesFiles().size(), 2);
}

TEST_F(Window, AFileThatIsNoLoggerFileIsFlaggedBesideTheSummary) {
    std::string text;
    // Makes the text longer than the header, or it would be refused as too short and not reach the
    // judgement of its contents. The limit is 478 bytes; the sentence is 52 bytes long, so ten
    // copies give 520.
    while (text.size() < 58 + 21 * 20) {
        text += "Measurements were taken every morning at the plant. ";
    }
    fx::writeFile(dir / "notes.log", text);
    fx::writeFile(dir / "real.log", logWith("777", "", 4));
    auto* note = w.findChild<QLabel*>("notLoggerNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->parentWidget()->objectName(), "dataGroup");

    services.pickOpen(q(dir / "notes.log"));
    w.openClicked();
    // Asks about visibility as if the window were shown, which it is not in this test.
    EXPECT_TRUE(note->isVisibleTo(&w));
    EXPECT_TRUE(note->toolTip().startsWith("This file does not look like a logger file"));
    EXPECT_TRUE(saveEnabled()) << "it is still read and may be converted";
    // The note belongs to the loaded file, so a change of language has to renew its tooltip while
    // it is up.
    w.germanFlagClicked();
    EXPECT_TRUE(note->toolTip().startsWith("Diese Datei sieht nicht wie eine Loggerdatei aus"));

    services.pickOpen(q(dir / "real.log"));
    w.openClicked();
    EXPECT_FALSE(note->isVisibleTo(&w));
}

TEST_F(Window, DroppedLogFilesAreTakenSeveralJoined) {
    fx::writeFile(dir / "a.log", logWith("DROP-1", "", 2));
    fx::writeFile(dir / "b.LOG", logWith("DROP-2", "", 3));
    fx::writeFile(dir / "notes.txt", "text");
    // A folder with the right ending, so that a check of the name alone would let it through.
    std::filesystem::create_directory(dir / "folder.log");
    const auto file = [&](const char* name) { return QUrl::fromLocalFile(q(dir / name)); };

    // One unsuitable entry refuses the whole drop, as the first row shows, where a good log file
    // comes together with a text file. An empty list is refused too.
    const std::pair<const char*, QList<QUrl>> refused[] = {
        {"a log file with another kind of file", {file("a.log"), file("notes.txt")}},
        {"a folder", {file("folder.log")}},
        {"a web address", {QUrl("https://example.org/a.log")}},
        {"another kind of file", {file("notes.txt")}},
        {"a missing file", {file("gone.log")}},
        {"nothing", {}},
    };
    for (const auto& [what, list] : refused) {
        EXPECT_FALSE(drag(w, urls(list))) << what;
    }
    // The path is offered as plain text and not as a file address, which must not count as a
    // dropped file even though the file exists.
    auto* text = new QMimeData;
    text->setText(q(dir / "a.log"));
    EXPECT_FALSE(drag(w, text));
    EXPECT_FALSE(saveEnabled());
    // The title has no brackets, so a refused drop did not even reach the step that a cancelled
    // dialog takes.
    EXPECT_EQ(w.windowTitle(), "QuilLogNT");

    // The ending is compared without regard to case. The file then goes the way of a confirmed
    // one, so the Open dialog holds its name afterwards.
    EXPECT_TRUE(drag(w, urls({file("b.LOG")})));
    EXPECT_EQ(child<QLabel>(w, "baseSerialValue")->text(), "DROP-2");
    EXPECT_EQ(w.logFile(), q(dir / "b.LOG"));
    EXPECT_EQ(services.openFileName(), q(dir / "b.LOG"));
    EXPECT_TRUE(saveEnabled());

    // Has the same base number as b.LOG, because files of different base devices cannot be joined;
    // a.log with its DROP-1 would be refused.
    fx::writeFile(dir / "c.log", logWith("DROP-2", "", 5));
    EXPECT_TRUE(drag(w, urls({file("c.log"), file("b.LOG")})));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join("\n").toStdString();
    EXPECT_EQ(w.seriesFiles(), (QStringList{q(dir / "c.log"), q(dir / "b.LOG")}));
    // The three records of b repeat c's: five records taken.
    EXPECT_EQ(child<QLabel>(w, "countValue")->text(), "5");
}

namespace {

// Watches a widget's paints and, inside the gauge's paints, plays a user who clicks
// during a run.
struct RunWatcher : QObject {
    // The widget whose paints are counted. A paint of another widget under this filter is taken as
    // the gauge's and starts the clicks.
    QWidget* watched = nullptr;
    int paints = 0;
    // Empty until a test sets it, and an empty function counts as false, so paints before the run
    // pass without clicks.
    std::function<void()> duringRun;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            if (o == watched) {
                ++paints;
            } else if (duringRun) {
                duringRun();
            }
        }
        // The events are only watched; returning true would keep the widgets from being drawn.
        return false;
    }
};

}  // namespace

TEST_F(Window, PaintsGoThroughDuringARunButInputWaits) {
    fx::writeFile(dir / "a.log", logWith("1", "2", 3000));
    w.show();
    // Gets the first drawing of the window out of the way before the filters are installed.
    QCoreApplication::processEvents();
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();

    RunWatcher watcher;
    watcher.watched = child(w, "fileGroup");
    watcher.watched->installEventFilter(&watcher);
    child(w, "gauge")->installEventFilter(&watcher);
    int tries = 0;
    // Runs inside a paint of the gauge, which happens in the middle of the conversion because the
    // gauge paints within setProgress.
    watcher.duringRun = [&] {
        // Whatever slips through while the conversion runs must not start anything.
        ++tries;
        services.pickOpen(q(dir / "a.log"));
        w.openClicked();
        w.saveClicked();
        w.germanFlagClicked();
        w.close();
    };
    // Taken after the regular Open, so an increase can only come from the clicks made during the
    // run.
    const int opensBefore = services.openShown;
    services.pickSave(q(dir / "out.csv"));
    // Leaves a paint waiting for the file group. It can be delivered before saveClicked returns
    // only if the run lets paint events through.
    watcher.watched->update();  // as a dialog leaves it: to be drawn again
    w.saveClicked();
    // Stops the clicks before the results are checked, so that a later paint of the gauge cannot
    // start another action.
    watcher.duringRun = nullptr;

    EXPECT_GT(watcher.paints, 0) << "the window was not drawn during the run";
    // Without this the checks below would also pass if the clicks had never been made.
    EXPECT_GT(tries, 0);
    EXPECT_EQ(services.openShown, opensBefore + 0);
    EXPECT_EQ(w.languageIndex(), 0);
    // One proposal comes from the Save of the test itself; a Save that got through during the run
    // would have added a second.
    EXPECT_EQ(services.proposals.size(), 1);
    EXPECT_TRUE(services.errors.isEmpty());
    const std::string out = fx::readFile(dir / "out.csv");
    // 3000 records and two heading lines. The output is complete although a close was asked for
    // halfway.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3002);
    // The close asked for during the run takes effect once the run has ended.
    EXPECT_FALSE(w.isVisible());
}

// Run once more by CTest in a German environment whose locale may not be installed: the
// window writes the separator the command line takes by default, from the same place.
TEST_F(Window, WritesTheDecimalSeparatorOfTheCommandLine) {
    fx::writeFile(dir / "a.log", logWith("1", "2", 2));  // pH 7.000, conductance with decimals
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    services.pickSave(q(dir / "window.csv"));
    w.saveClicked();
    ASSERT_TRUE(services.errors.isEmpty());

    // Asks the platform for the separator directly and runs the conversion without the window,
    // with the same file, format and calendar. Equal bytes then mean that the window chose the
    // same separator.
    const std::string separator = platform::os::userDecimalSeparator();
    fx::RecordingView view;
    const auto scan = logger::scanSummary(dir / "a.log", logger::CalendarFormat::Standard, view);
    convert::convertFile(
        convert::jobAfterScan(scan, dir / "a.log", dir / "core.csv", convert::OutputFormat::Csv,
                              logger::CalendarFormat::Standard, separator),
        view);
    const std::string window = fx::readFile(dir / "window.csv");
    EXPECT_EQ(window, fx::readFile(dir / "core.csv"));
    // Looks for the value in the text as well, because two outputs could be equal and both have
    // the wrong separator. With a comma this is "7,000".
    std::string ph = "7";
    ph.append(separator).append("000");
    EXPECT_NE(window.find(ph), std::string::npos) << window;
}

#ifdef _WIN32
#include <windows.h>

// The real Save dialog of Windows, driven as a user drives it: the name typed into its name
// box, then Save. Needs the windows platform on a display (tools/windows-window-check runs
// it under Wine); elsewhere it skips.
namespace {

// Carries the order to the timer callback and its outcome back. The object lives on the stack of
// typeInto, which stays there until the dialog has closed.
struct Typist {
    std::wstring offered;  // what the name box holds when the dialog is up
    std::wstring typed;
    bool done = false;
};
// Windows passes a timer callback no pointer of the caller's, so the current order is reached
// through this variable. It allows one dialog at a time.
Typist* typist = nullptr;

// Looks for the edit field whose text is the expected one; the text tells the name box from other
// edit fields in the dialog. The LPARAM points to the HWND that receives the result.
BOOL CALLBACK findNameBox(HWND h, LPARAM found) {
    wchar_t cls[16] = {};
    wchar_t text[512] = {};
    GetClassNameW(h, cls, 16);
    GetWindowTextW(h, text, 512);
    if (std::wstring_view(cls) == L"Edit" && typist->offered == text) {
        *reinterpret_cast<HWND*>(found) = h;
        // FALSE ends the enumeration at the first match, TRUE below asks for the next window.
        return FALSE;
    }
    return TRUE;
}

// Called for the top-level windows of the thread and accepts the first that holds a matching name
// box. EnumChildWindows also goes through the children of children, so it finds the box however
// deep it is nested.
BOOL CALLBACK findDialog(HWND h, LPARAM found) {
    HWND box = nullptr;
    EnumChildWindows(h, findNameBox, reinterpret_cast<LPARAM>(&box));
    if (box != nullptr) {
        *reinterpret_cast<std::pair<HWND, HWND>*>(found) = {h, box};
        return FALSE;
    }
    return TRUE;
}

// Runs when the dialog's own message loop delivers the timer, while the call that opened the
// dialog is still waiting. It does nothing until the dialog and its proposed name can both be
// found.
void CALLBACK typeAndSave(HWND, UINT, UINT_PTR timer, DWORD) {
    std::pair<HWND, HWND> dialog{};
    // A file dialog belongs to the thread that opened it, so windows of other threads and programs
    // are not looked at.
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog.first == nullptr) {
        return;  // not up yet: the timer comes again
    }
    // Stops the timer before anything is typed, so that the name is entered and confirmed only
    // once.
    KillTimer(nullptr, timer);
    SetWindowTextW(dialog.second, typist->typed.c_str());
    // Posted and not sent: the dialog handles it after this callback has returned, so it is not
    // closed while the callback is still at work in it. The message is the one a click on Save or
    // Open would cause.
    PostMessageW(dialog.first, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    typist->done = true;
}

// Shows a dialog through `show` and, once it is up with `offered` in its name box, types
// `typed` there and confirms; true when that happened.
bool typeInto(const std::wstring& offered, const std::wstring& typed,
              const std::function<void()>& show) {
    Typist t;
    t.offered = offered;
    t.typed = typed;
    typist = &t;
    // Without a window the timer belongs to the thread, and Windows chooses its id, which the
    // callback receives and uses to stop it. It comes every 200 milliseconds until then.
    SetTimer(nullptr, 0, 200, typeAndSave);
    // Blocks until the dialog is closed, so the timer has to be set beforehand.
    show();
    typist = nullptr;
    return t.done;
}

}  // namespace

TEST(WindowsFileDialogs, TakeTheTypedNameAsItIs) {
    if (QGuiApplication::platformName() != QStringLiteral("windows")) {
        GTEST_SKIP() << "needs the real dialog: the windows platform on a display, not "
                     << QGuiApplication::platformName().toStdString();
    }
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", logWith("1", "2", 3));
    // A name whose extension says the other format is asked about (tested with the
    // substitute services); here the user takes the name's format.
    struct Services : QtWindowServices {
        // Replaces only the format question. The file dialogs stay the real ones of
        // QtWindowServices, which are what is being tested.
        FormatChoice askFormat(QWidget*, const FormatQuestion&) override {
            return FormatChoice::NameSays;
        }
    };
    // The last value says whether HTML is expected. A name with a known extension decides the
    // format, as "out.htm" does with csv selected, while the bare "out" leaves it to the selected
    // button.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"csvButton", "out.csv", false}, {"csvButton", "out", false},
        {"csvButton", "out.htm", true},  {"htmButton", "out.csv", false},
        {"htmButton", "out", true},      {"htmButton", "out.htm", true},
    };
    for (const auto& [format, name, html] : cases) {
        Services services;
        MainWindow window(services);
        AboutBox about(&window, [](const QUrl&) {});
        services.setWindows(&window, &about);
        window.show();
        window.openFile(q(dir / "a.log"));
        window.findChild<QRadioButton*>(format)->setChecked(true);

        // Each case writes to a folder of its own, such as "csvButton-out.csv", so the listing
        // below shows only what this case made.
        const std::filesystem::path sub = dir / (std::string(format) + "-" + name);
        std::filesystem::create_directory(sub);
        // The proposal follows the selected format.
        const bool htmSelected = std::string(format) == "htmButton";
        // The expected proposal depends on the selected format, so a wrong one would keep the name
        // box from being found. The typed path is complete and therefore leads out of the proposed
        // folder.
        ASSERT_TRUE(typeInto(htmSelected ? L"OrviQuilCon_1_2.htm" : L"OrviQuilCon_1_2.csv",
                             (sub / name).wstring(), [&] { window.saveClicked(); }))
            << name;
        // The file is written under exactly the typed name, in the format chosen.
        std::vector<std::string> entries;
        for (const auto& e : std::filesystem::directory_iterator(sub)) {
            entries.push_back(e.path().filename().string());
        }
        // A single entry with exactly this name rules out both an added extension and a leftover
        // temporary file.
        EXPECT_EQ(entries, std::vector<std::string>{name}) << format;
        const std::string bytes = fx::readFile(sub / name);
        EXPECT_EQ(bytes.starts_with("<!doctype html"), html) << format << " " << name;
    }

    // The Open dialog adds nothing either: a logger file named without ".log" is opened.
    fx::writeFile(dir / "station", fx::readFile(dir / "a.log"));
    QtWindowServices services;
    MainWindow window(services);
    AboutBox about(&window, [](const QUrl&) {});
    services.setWindows(&window, &about);
    window.show();
    ASSERT_TRUE(typeInto(L"", (dir / "station").wstring(), [&] { window.openClicked(); }));
    EXPECT_EQ(window.logFile(), q(dir / "station"));
    EXPECT_EQ(window.scanned().recordCount, 3);

    // Shown again, the Open dialog is in the file's folder with its name in the name box:
    // accepted as it stands, it opens the same file.
    ASSERT_TRUE(typeInto(L"station", L"station", [&] { window.openClicked(); }));
    EXPECT_EQ(window.logFile(), q(dir / "station"));

    // The Save dialog proposes its name in the logger file's folder: a bare name lands there.
    ASSERT_TRUE(typeInto(L"OrviQuilCon_1_2.csv", L"beside.csv", [&] { window.saveClicked(); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "beside.csv"));
}
#endif

// Every error box of the main window in the window's language: opening a file that is
// empty, too short, missing or a folder, saving where the table cannot be made or over the
// logger file itself. The file as named, the system's cause as the system gave it.
TEST_F(Window, ErrorBoxesSpeakTheWindowsLanguage) {
    // Two records are enough, since this file only has to load and be the source of the saves that
    // fail.
    fx::writeFile(dir / "good.log", logWith("1", "", 2));
    fx::writeFile(dir / "empty.log", "");
    fx::writeFile(dir / "short.log", std::string(40, '\0'));
    const auto named = [](const std::filesystem::path& p) { return platform::pathText(p); };
    // Provokes the same failure directly and takes the system's wording from it. The wording
    // differs between systems and languages, so it cannot be written into the table.
    const std::string gone =
        systemCauseOf([this] { logger::LogReader reader(dir / "missing.log"); });
    const std::string noFolder = systemCauseOf(
        [this] { convert::saveBytes(dir / "none" / "out.csv", dir / "good.log", "x"); });
    // A target that is no regular file (a folder) is written in place, which the system
    // refuses.
    std::filesystem::create_directory(dir / "sub");
    const std::string isFolder =
        systemCauseOf([this] { convert::saveBytes(dir / "sub", dir / "good.log", "x"); });
    const auto openFails = [this](std::filesystem::path file) {
        // The path is captured by value because the step runs later from the table, when the
        // parameter of this function no longer exists.
        return [this, file] {
            services.pickOpen(q(file));
            w.openClicked();
        };
    };
    const auto saveFails = [this](std::filesystem::path target) {
        return [this, target] {
            // Loads the good file first, so that the step does not depend on what the one before
            // it left behind. This must succeed quietly, as exactly one error is allowed for the
            // whole step.
            services.pickOpen(q(dir / "good.log"));
            w.openClicked();
            services.pickSave(q(target));
            w.saveClicked();
        };
    };
    struct Case {
        std::function<void()> step;
        std::array<std::string, 4> text;  // English, German, French, Spanish
    };
    const std::string empty = named(dir / "empty.log");
    const std::string shortOne = named(dir / "short.log");
    const std::string missing = named(dir / "missing.log");
    const std::string folder = named(dir.path());
    const std::string out = named(dir / "none" / "out.csv");
    const std::string good = named(dir / "good.log");
    // The same seven failures are run in all four languages. The texts are compared as a whole, so
    // quotation marks, spaces before colons and the place of the file name count as well.
    const std::vector<Case> cases = {
        {openFails(dir / "empty.log"),
         {"\"" + empty + "\" is empty", "\"" + empty + "\" ist leer", "\"" + empty + "\" est vide",
          "\"" + empty + "\" está vacío"}},
        {openFails(dir / "short.log"),
         {"\"" + shortOne +
              "\" is 40 bytes: too short for a logger file, whose header alone is 58 bytes",
          "\"" + shortOne +
              "\" hat 40 Bytes: zu kurz für eine Loggerdatei, deren Kopf allein 58 Bytes hat",
          "\"" + shortOne +
              "\" fait 40 octets : trop court pour un fichier d'enregistreur, dont l'en-tête "
              "seul fait 58 octets",
          "\"" + shortOne +
              "\" tiene 40 bytes: demasiado corto para un archivo de registrador, cuya cabecera "
              "sola tiene 58 bytes"}},
        {openFails(dir / "missing.log"),
         {"Cannot open \"" + missing + "\": " + gone,
          "\"" + missing + "\" kann nicht geöffnet werden: " + gone,
          "Impossible d'ouvrir \"" + missing + "\" : " + gone,
          "No se puede abrir \"" + missing + "\": " + gone}},
        {openFails(dir.path()),
         {"\"" + folder + "\" is a folder, not a logger file",
          "\"" + folder + "\" ist ein Ordner, keine Loggerdatei",
          "\"" + folder + "\" est un dossier, pas un fichier d'enregistreur",
          "\"" + folder + "\" es una carpeta, no un archivo de registrador"}},
        {saveFails(dir / "none" / "out.csv"),
         {"Cannot create \"" + out + "\": " + noFolder,
          "\"" + out + "\" kann nicht angelegt werden: " + noFolder,
          "Impossible de créer \"" + out + "\" : " + noFolder,
          "No se puede crear \"" + out + "\": " + noFolder}},
        {saveFails(dir / "sub"),
         {"Cannot open \"" + named(dir / "sub") + "\": " + isFolder,
          "\"" + named(dir / "sub") + "\" kann nicht geöffnet werden: " + isFolder,
          "Impossible d'ouvrir \"" + named(dir / "sub") + "\" : " + isFolder,
          "No se puede abrir \"" + named(dir / "sub") + "\": " + isFolder}},
        {saveFails(dir / "good.log"),
         {"Cannot write \"" + good +
              "\": this is the logger file being converted; choose another name",
          "\"" + good +
              "\" kann nicht geschrieben werden: das ist die Loggerdatei, die konvertiert wird; "
              "wählen Sie einen anderen Namen",
          "Impossible d'écrire \"" + good +
              "\" : c'est le fichier d'enregistreur en cours de conversion ; choisissez un autre "
              "nom",
          "No se puede escribir \"" + good +
              "\": es el archivo de registrador que se convierte; elija otro nombre"}},
    };
    // Has to be in the order of the texts in a case, because one index picks both the flag to
    // click and the text to expect.
    const std::array<void (MainWindow::*)(), 4> flags = {
        &MainWindow::englishFlagClicked, &MainWindow::germanFlagClicked,
        &MainWindow::frenchFlagClicked, &MainWindow::spanishFlagClicked};
    for (std::size_t lang = 0; lang < flags.size(); ++lang) {
        (w.*flags[lang])();
        for (const auto& c : cases) {
            // Done before each step, so that the one error counted afterwards is the one this step
            // caused.
            services.errors.clear();
            c.step();
            ASSERT_EQ(services.errors.size(), 1) << c.text[0];
            EXPECT_EQ(services.errors[0].toStdString(), c.text[lang]) << lang;
        }
    }
    // Saving over the logger file was tried once in each language, and the bytes must still be
    // those it was made with.
    EXPECT_EQ(fx::readFile(dir / "good.log"), logWith("1", "", 2));
}
