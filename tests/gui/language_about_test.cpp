/*
 * Drives the main window, the About box and the Qt dialogs as a user would, and checks their texts
 * in English, German, French and Spanish. Most tests build a window on FakeServices, which replays
 * scripted answers and records what was asked of it; the RealServices fixture adds
 * QtWindowServices to show real dialogs. A real dialog or error box blocks its caller, so its
 * answer is queued with a zero timer before the call and runs inside the box's own event loop. The
 * environment, URL handlers and Qt's translations are shared by the whole process, so a test that
 * changes them puts them back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/aboutbox.h"
#include "app/clicklabel.h"
#include "app/mainwindow.h"
#include "app/windowservices.h"
#include "controls.h"
#include "fakeservices.h"
#include "lang/language.h"
#include "logger/logreader.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "qpath.h"
#include "support/fixtures.h"

namespace {

// The length goes along with the pointer because a string_view need not end in a null character.
QString qText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The widget must be a button, a group box or a label: the last cast is not checked, so another
// kind, or null, would be read through a null pointer.
QString caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    return qobject_cast<QLabel*>(w)->text();
}

// Every visible text of the window, by control.
std::map<QString, QString> allTexts(QWidget& w) {
    // Keyed by object name, so two snapshots of one window can be compared as a whole with ==.
    std::map<QString, QString> texts;
    for (auto* c : w.findChildren<QWidget*>()) {
        // Lets through just the three kinds that caption can read.
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QGroupBox*>(c) ||
            qobject_cast<QLabel*>(c)) {
            texts[c->objectName()] = caption(c);
        }
    }
    // The window title joins the map, so a language switch that altered it would show up in the
    // comparison too.
    texts["title"] = w.windowTitle();
    return texts;
}

}  // namespace

// Each row holds a language code, the expected index, the Open caption and the number of
// captionsChanged signals. "en" counts one signal although the window is English already; "it" and
// the empty code match no language, so the window stays at index 0 and sends none.
TEST(Languages, StartRuleOnTheSystemLanguage) {
    const std::tuple<const char*, int, const char*, int> cases[] = {
        {"de", 1, "Öffnen", 1}, {"en", 0, "Open", 1}, {"fr", 2, "Ouvrir", 1},
        {"es", 3, "Abrir", 1},  {"it", 0, "Open", 0}, {"", 0, "Open", 0},
    };
    for (const auto& [code, index, open, calls] : cases) {
        FakeServices services;
        MainWindow w(services);  // LC_ALL=C: starts in English, without a switch
        // Attached after the constructor, so the count covers startInSystemLanguage alone.
        QSignalSpy spy(&w, &MainWindow::captionsChanged);
        w.startInSystemLanguage(code);
        EXPECT_EQ(w.languageIndex(), index) << code;
        EXPECT_EQ(w.findChild<QPushButton*>("openButton")->text(), QString::fromUtf8(open));
        EXPECT_EQ(spy.count(), calls) << code;
    }
}

// A control renamed in the design while the caption table keeps its old name would
// silently stay in one language.
TEST(Languages, EveryCaptionNamesATextControlOfTheWindow) {
    FakeServices services;
    MainWindow w(services);
    for (const auto& entry : language::kCaptions) {
        auto* control = w.findChild<QWidget*>(qText(entry.control));
        // ASSERT ends the test at the first name without a control; a control of the wrong kind is
        // only recorded and the loop goes on.
        ASSERT_NE(control, nullptr) << entry.control << " is no control of the window";
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(control) || qobject_cast<QGroupBox*>(control) ||
                    qobject_cast<QLabel*>(control))
            << entry.control << " has no caption to set";
    }
}

// Takes a snapshot of the texts, clicks each flag and compares. The texts the caption table names
// must change to the table's words, and the remaining ones must stay as they were.
TEST(Languages, FlagsChangeTheTenCaptionsAndNothingElse) {
    FakeServices services;
    MainWindow w(services);
    fx::TempDir dir;
    // A log with one record is opened and htm is chosen before the snapshot, so that a switch has
    // state it could lose; the Save button and the format are looked at again after the loop.
    fx::writeFile(dir / "a.log", fx::logFile({}, {fx::Rec{}}));
    services.pickOpen(q(dir / "a.log"));
    w.openClicked();
    w.findChild<QRadioButton*>("htmButton")->setChecked(true);

    const auto before = allTexts(w);
    // English comes last, so the window is back in its starting language when the Save caption is
    // checked below.
    const char* flags[] = {"germanFlag", "frenchFlag", "spanishFlag", "englishFlag"};
    const int index[] = {language::German, language::French, language::Spanish, language::English};
    for (int f = 0; f < 4; ++f) {
        QTest::mouseClick(w.findChild<ClickLabel*>(flags[f]), Qt::LeftButton);
        EXPECT_EQ(w.languageIndex(), index[f]);
        auto after = allTexts(w);
        // Each caption is checked against the table and then set back to its old text in the copy.
        // For German, "Öffnen" is confirmed for openButton and replaced by "Open"; once this is
        // done for each entry, a difference left between after and before lies outside the table.
        for (const auto& entry : language::kCaptions) {
            const QString control = qText(entry.control);
            EXPECT_EQ(after[control], qText(entry.text[static_cast<std::size_t>(index[f])]))
                << entry.control;
            after[control] = before.at(control);
        }
        EXPECT_EQ(after, before) << "a text outside the ten changed";
    }
    EXPECT_TRUE(w.findChild<QPushButton*>("saveButton")->isEnabled());
    EXPECT_TRUE(w.findChild<QRadioButton*>("htmButton")->isChecked());
    EXPECT_EQ(w.findChild<QPushButton*>("saveButton")->text(), "Save");
    // The slot called directly must do what the mouse click on the flag did.
    w.frenchFlagClicked();
    EXPECT_EQ(w.findChild<QPushButton*>("saveButton")->text(), "Enregistrer");
}

// Follows one box through showing, Escape, the link, OK and closing. The main window keeps the
// fake services, while the showings go through a QtWindowServices that knows both windows.
TEST(AboutBox, ShowsHidesAndStaysOne) {
    FakeServices fake;
    MainWindow w(fake);
    QList<QUrl> opened;
    // The second argument takes the place of the browser: a click on the link only adds its
    // address to the list.
    AboutBox about(&w, [&](const QUrl& u) { opened.append(u); });
    QtWindowServices services;
    services.setWindows(&w, &about);
    w.show();

    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(about.windowFlags() & Qt::Tool);
    EXPECT_EQ(about.windowTitle(), "Info");
    EXPECT_EQ(about.size(), QSize(315, 180));
    EXPECT_EQ(about.findChild<QPushButton*>("okButton")->text(), " Jou!");
    EXPECT_EQ(about.findChild<QGroupBox*>("makerGroup")->title(), "Createur");
    auto* link = about.findChild<ClickLabel*>("linkLabel");
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 128, 255));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    // The second call finds the box already up. It must leave it visible and make no second one,
    // which the count of AboutBox children of the main window shows.
    services.showAbout();
    EXPECT_TRUE(about.isVisible());
    services.showAbout();
    EXPECT_EQ(w.findChildren<AboutBox*>().size(), 1);

    // A plain QDialog closes on Escape; this box has to stay.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&about, &escape);
    EXPECT_TRUE(about.isVisible());

    // Two clicks give two openings, so the link still works after its first use, and neither click
    // closes the box.
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], AboutBox::address());
    EXPECT_TRUE(about.isVisible());

    // OK hides the box without destroying it: the next showAbout brings back the same object.
    QTest::mouseClick(about.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    services.showAbout();
    EXPECT_TRUE(about.isVisible());
    about.close();
    EXPECT_FALSE(about.isVisible());

    // Escape in the main window does nothing either.
    QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc2);
    EXPECT_TRUE(w.isVisible());
}

// The button has to reach the services once; the fake counts the request and shows nothing.
TEST(AboutBox, InformationButtonAsksForIt) {
    FakeServices services;
    MainWindow w(services);
    QTest::mouseClick(w.findChild<QAbstractButton*>("aboutButton"), Qt::LeftButton);
    EXPECT_EQ(services.aboutShown, 1);
}

// The flag test takes its expected words from the caption table, so a misspelling there would pass
// it; it fails here. The four columns stand in the order of the language index: for openButton,
// index 3 gives "Abrir".
TEST(Languages, CaptionsReadAsWritten) {
    // The texts as the four languages spell them, held here, not read from the table.
    const std::pair<const char*, std::array<const char*, 4>> expected[] = {
        {"openButton", {"Open", "Öffnen", "Ouvrir", "Abrir"}},
        {"saveButton", {"Save", "Speichern", "Enregistrer", "Guardar"}},
        {"closeButton", {"Close", "Beenden", "Quitter", "Salir"}},
        {"fileGroup", {"File", "Datei", "Fichier", "Fichero"}},
        {"dataGroup", {"Data", "Daten", "Données", "Datos"}},
        {"calendarGroup",
         {"Calendar Format", "Kalender Format", "Format Calendrier", "Formato Calendario"}},
        {"formatGroup", {"Output Format", "Ausgabe Format", "Format", "Formato"}},
        {"startCaption", {"Start Date:", "Start Datum:", "Date début:", "Fecha de inicio:"}},
        {"countCaption", {"Count Data:", "Anzahl Daten:", "Nombre données:", "Suma de Datos:"}},
        {"conversionCaption", {"Conversion", "Konvertierung", "Conversion", "Conversión"}},
    };
    FakeServices services;
    MainWindow w(services);
    const std::pair<const char*, int> flags[] = {
        {"englishFlag", 0}, {"germanFlag", 1}, {"frenchFlag", 2}, {"spanishFlag", 3}};
    // The index beside each flag picks the column, and each listed caption is read after each
    // click.
    for (const auto& [flag, language] : flags) {
        QTest::mouseClick(w.findChild<ClickLabel*>(flag), Qt::LeftButton);
        for (const auto& [control, texts] : expected) {
            EXPECT_EQ(caption(w.findChild<QWidget*>(control)),
                      QString::fromUtf8(texts[static_cast<std::size_t>(language)]))
                << control << " in language " << language;
        }
    }
    // Read after the last click, with the window in Spanish: each hint is in the language of its
    // own flag and does not follow the window.
    const std::pair<const char*, const char*> hints[] = {{"germanFlag", "deutsch"},
                                                         {"englishFlag", "english"},
                                                         {"frenchFlag", "français"},
                                                         {"spanishFlag", "español"}};
    for (const auto& [flag, hint] : hints) {
        EXPECT_EQ(w.findChild<QWidget*>(flag)->toolTip(), QString::fromUtf8(hint)) << flag;
    }
}

// The window must pick German by itself from the locale variable, with no flag clicked.
TEST(Languages, WindowStartsInTheSystemLanguage) {
    if (fx::kWindows) {
        GTEST_SKIP() << "Windows takes the locale of the system, not the locale "
                        "variables: SystemLocale.* runs there in a German and an English Wine";
    }
    // The variable has to hold only while the window is constructed, where the language is chosen.
    // The old value is put back before the checks, so later windows do not start in German because
    // of this test.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    FakeServices services;
    MainWindow w(services);
    qputenv("LC_ALL", saved);
    EXPECT_EQ(w.languageIndex(), 1);
    EXPECT_EQ(w.findChild<QPushButton*>("openButton")->text(), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(w.findChild<QLabel*>("countCaption")->text(), "Anzahl Daten:");
    EXPECT_EQ(w.findChild<QLabel*>("baseSerialCaption")->text(), "OrviQuil Nr.:");
}

namespace {

// Stands where the desktop's browser would be: receives what QDesktopServices opens.
class Browser : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, through Qt's meta-object. It
    // must stay a slot taking one QUrl, and a new name has to be changed in those strings as well;
    // the compiler would not notice a mismatch.
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST(AboutBox, LinkOpensACompleteWebAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"quillognt.example.org", "https://quillognt.example.org"},
        {"www.example.org/about", "https://www.example.org/about"},
        {"http://example.org", "http://example.org"},
        {"https://example.org/x?y=1", "https://example.org/x?y=1"},
    };
    for (const auto& [configured, url] : cases) {
        EXPECT_EQ(AboutBox::linkAddress(QString::fromUtf8(configured)), QUrl(url)) << configured;
    }

    Browser browser;
    // Both schemes are caught, since the configured address may carry either one.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    FakeServices fake;
    MainWindow w(fake);
    AboutBox about(&w);  // the real opener
    about.show();
    auto* link = about.findChild<ClickLabel*>("linkLabel");
    QTest::mouseClick(link, Qt::LeftButton);
    // Removed before the ASSERT below, which can leave the test early: browser is a local object
    // and must not stay registered once it is gone.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");

    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], AboutBox::address());
    EXPECT_FALSE(browser.opened[0].scheme().isEmpty());
    EXPECT_FALSE(browser.opened[0].host().isEmpty());
    // The label shows the address as configured.
    EXPECT_TRUE(browser.opened[0].toString().endsWith(link->text())) << link->text().toStdString();
    // As plain text the label shows the address literally, with no reading of it as markup.
    EXPECT_EQ(link->textFormat(), Qt::PlainText);
}

// The main window with the real dialogs, error box and About box behind it.
struct RealServices : ::testing::Test {
    // The order of the members matters. The window refers to fake and the box has the window as
    // its parent, so each is built after what it needs. Destruction runs backwards: the box goes
    // before its parent, which would otherwise delete a member it did not allocate.
    FakeServices fake;
    MainWindow w{fake};
    // This opener does nothing, so no test on the fixture starts a browser through the box.
    AboutBox about{&w, [](const QUrl&) {}};
    QtWindowServices services;
    RealServices() { services.setWindows(&w, &about); }
};
// The test framework names a suite after its fixture type, so the two empty types give the box
// tests and the dialog tests names to filter by, over one set-up.
struct RealAboutBox : RealServices {};
struct RealDialogs : RealServices {};

// The position must survive a hiding by OK as well as by close().
TEST_F(RealAboutBox, KeepsItsPositionBetweenShowings) {
    w.show();
    services.showAbout();
    QCoreApplication::processEvents();

    // The user drags the box: the window system moves it, the program asks nothing.
    about.windowHandle()->setPosition(QPoint(321, 123));
    QCoreApplication::processEvents();
    // pos() counts the window frame and the handle's position does not, so the test remembers what
    // pos() reports and does not expect 321,123.
    const QPoint moved = about.pos();
    EXPECT_NE(moved, QPoint());

    QTest::mouseClick(about.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_FALSE(about.isVisible());
    services.showAbout();
    EXPECT_EQ(about.pos(), moved);
    // Told to the window system as the program's own position, not left to its placement.
    EXPECT_TRUE(about.testAttribute(Qt::WA_Moved));

    // A second move shows that the latest position is kept, not just the first one.
    about.windowHandle()->setPosition(QPoint(40, 50));
    QCoreApplication::processEvents();
    const QPoint movedAgain = about.pos();
    about.close();  // the close box
    services.showAbout();
    EXPECT_EQ(about.pos(), movedAgain);
}

// The box is still up when the main window closes. It must not keep the event loop alive: exec has
// to return 0, the code of an ordinary quit.
TEST_F(RealAboutBox, ClosingTheMainWindowEndsTheProgramWhileItIsShown) {
    w.show();
    // Queued, because exec blocks: the box is shown and the window closed once the loop is
    // running.
    QTimer::singleShot(0, [&] {
        services.showAbout();
        w.close();
    });
    bool timedOut = false;
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// Reads the set-up of both dialogs, then leads them through a choice, a cancel, several files, a
// missing file and a save. The steps build on each other: the kept name and folder of one showing
// are what the next one starts from.
TEST_F(RealDialogs, TheRealFileDialogsAreSetUpAsDesigned) {
    // These are the dialogs that the exec calls below show, so the timers can act on them through
    // the same pointers.
    QFileDialog* open = services.openDialog();
    QFileDialog* save = services.saveDialog();
    EXPECT_EQ(open->nameFilters(), QStringList{"Logger File (*.log)"});
    EXPECT_EQ(save->nameFilters(), QStringList{"Output File (*.htm *.csv *.xlsx)"});
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    // With this option off, the dialog asks before an existing file is replaced.
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(open->defaultSuffix().isEmpty());
    EXPECT_TRUE(save->defaultSuffix().isEmpty());
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles);  // several are joined

    // Kept name: the chosen file after a confirmation, unchanged after a cancel, offered
    // again at the next showing.
    fx::TempDir dir;
    const QString chosen = q(dir / "station.log");
    fx::writeFile(dir / "station.log", fx::logFile({}, {fx::Rec{}}));
    // Filled by the timers while the dialog is up and compared after it has closed.
    QStringList offered;
    QString firstFolder;
    QTimer::singleShot(0, [&] {
        firstFolder = open->directory().absolutePath();
        open->selectFile(chosen);
        // accept is protected in QFileDialog and public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(open)->accept();
    });
    ASSERT_TRUE(services.execOpenDialog());
    EXPECT_EQ(services.openFileName(), chosen);
    // The first showing of a run starts where the user keeps files, not in the folder the
    // program was started in (from a shortcut or an unpacked zip, its own).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder counts only if it exists; otherwise the home folder is expected.
    EXPECT_EQ(firstFolder,
              QFileInfo(documents).isDir() ? QDir(documents).absolutePath() : QDir::homePath());
    // For this to hold, the tests must be started from a folder other than the one expected above.
    EXPECT_NE(firstFolder, QDir::currentPath());
    // The next showing opens in the file's folder, wherever the program started.
    QString folder;
    QTimer::singleShot(0, [&] {
        // Read before the cancel, to see what the dialog offers by itself: the file confirmed last
        // time.
        offered = open->selectedFiles();
        folder = open->directory().absolutePath();
        open->reject();
    });
    EXPECT_FALSE(services.execOpenDialog());
    EXPECT_EQ(offered, QStringList{chosen});
    EXPECT_EQ(folder, QDir(q(dir.path())).absolutePath());
    EXPECT_EQ(services.openFileName(), chosen);

    // Several files chosen at once are all handed on; one missing name is still taken,
    // for the scan to report.
    fx::writeFile(dir / "second.log", fx::logFile({}, {fx::Rec{}}));
    // Typed into the name field, as a user does: selectFile leaves a focused field alone.
    const auto type = [open](const QString& text) {
        // The object name of the line edit in Qt's own file dialog; a native dialog of the system
        // has no such child.
        auto* field = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
    };
    QTimer::singleShot(0, [&] {
        // Quoted names with a space between are how the file dialog takes several files. They are
        // relative to the folder shown, which is still the temporary one from the earlier choice,
        // so "station.log" comes back as the full path in chosen.
        type(QStringLiteral("\"station.log\" \"second.log\""));
        static_cast<QDialog*>(open)->accept();
    });
    ASSERT_TRUE(services.execOpenDialog());
    EXPECT_EQ(services.openFileNames(), (QStringList{chosen, q(dir / "second.log")}));
    const QString missing = q(dir / "missing.log");
    // In this file mode a stock QFileDialog answers a missing name with a message and stays open.
    // Here it has to close as accepted, or the call below would not return true.
    QTimer::singleShot(0, [&] {
        type(missing);
        static_cast<QDialog*>(open)->accept();
    });
    ASSERT_TRUE(services.execOpenDialog());
    EXPECT_EQ(services.openFileName(), missing);
    // The list is replaced by the new choice; the two files from before are gone from it.
    EXPECT_EQ(services.openFileNames(), QStringList{missing});

    // A name typed without extension is taken as typed.
    const QString typed = q(dir / "table");
    // The proposed name is accepted unchanged. With the default suffix empty, "table" must come
    // back without .htm or another ending.
    services.setSaveFileName(typed);
    QTimer::singleShot(0, [&] { static_cast<QDialog*>(save)->accept(); });
    ASSERT_TRUE(services.execSaveDialog());
    EXPECT_EQ(services.saveFileName(), typed);
}

TEST_F(RealDialogs, TheRealErrorBoxShowsTheMessageAsItIs) {
    w.show();
    // Holds <b> and & on purpose: read as rich text, the tags would vanish from the box and part
    // of the path would turn bold.
    const QString message = QStringLiteral(
        "\"/tmp/<b>a&b</b>.log\" is 3 bytes: too short for a logger file, whose header "
        "alone is 58 bytes");
    QString title, text;
    // Starts as AutoText, so the PlainText expected at the end can only have come from the box.
    Qt::TextFormat format = Qt::AutoText;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        // The texts are copied while the box exists, and closing it is what lets showError return.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            seen = true;
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            box->close();
        }
    });
    services.showError(&w, message);
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "OrviDide");
    EXPECT_EQ(text, message);
    EXPECT_EQ(format, Qt::PlainText);
}

// Qt's own texts of its dialogs and buttons follow the window's language (its translations
// loaded), and so do the main window's filters; English is Qt's own again.
TEST_F(RealDialogs, QtsDialogsAndTheFiltersFollowTheWindowsLanguage) {
    // Translations apply to the whole application. The destructor sets English again even when the
    // test ends early, so the tests after it do not find German or Spanish buttons.
    struct BackToEnglish {
        QtWindowServices& s;
        ~BackToEnglish() { s.setLanguage(language::English); }
    } guard{services};
    QFileDialog* open = services.openDialog();
    QFileDialog* save = services.saveDialog();
    // Finds the cancel button by its word in one of the four languages and returns its whole text
    // without the & that marks the shortcut key. "Cancelar" already matches the search for
    // "Cancel", but the whole word is returned, so Spanish and English stay apart. With no such
    // button the result is empty and the comparison fails.
    const auto cancelText = [](QFileDialog* d) {
        for (auto* b : d->findChildren<QPushButton*>()) {
            if (b->text().remove(QLatin1Char('&')).contains(QStringLiteral("Cancel")) ||
                b->text().remove(QLatin1Char('&')).contains(QStringLiteral("Abbrechen")) ||
                b->text().remove(QLatin1Char('&')).contains(QStringLiteral("Annuler")) ||
                b->text().remove(QLatin1Char('&')).contains(QStringLiteral("Cancelar"))) {
                return b->text().remove(QLatin1Char('&'));
            }
        }
        return QString();
    };
    struct Case {
        int lang;
        const char* title;
        const char* cancel;
        const char* logFilter;
        const char* outputFilter;
    };
    // English comes last and so checks the way back from a translation, not just the untouched
    // start.
    const Case cases[] = {
        {language::German, "Speichern unter", "Abbrechen", "Loggerdatei (*.log)",
         "Ausgabedatei (*.htm *.csv *.xlsx)"},
        {language::French, "Enregistrer sous", "Annuler", "Fichier d'enregistreur (*.log)",
         "Fichier de sortie (*.htm *.csv *.xlsx)"},
        {language::Spanish, "Guardar como", "Cancelar", "Archivo de registrador (*.log)",
         "Archivo de salida (*.htm *.csv *.xlsx)"},
        {language::English, "Save As", "Cancel", "Logger File (*.log)",
         "Output File (*.htm *.csv *.xlsx)"},
    };
    for (const auto& c : cases) {
        // As the main window tells it at a flag's click.
        MainWindow window(services);
        switch (c.lang) {
            case language::German:
                window.germanFlagClicked();
                break;
            case language::French:
                window.frenchFlagClicked();
                break;
            case language::Spanish:
                window.spanishFlagClicked();
                break;
            default:
                window.englishFlagClicked();
                break;
        }
        // Qt tells widgets of a new translation by posted LanguageChange events; they have to be
        // delivered before the dialogs can be read.
        QCoreApplication::processEvents();
        EXPECT_EQ(save->windowTitle().toStdString(), c.title);
        EXPECT_EQ(cancelText(save).toStdString(), c.cancel);
        EXPECT_EQ(open->nameFilters(), QStringList{QString::fromUtf8(c.logFilter)});
        EXPECT_EQ(save->nameFilters(), QStringList{QString::fromUtf8(c.outputFilter)});
        // A dialog made after the change is set up in the language too.
        QFileDialog fresh(nullptr);
        // Save mode gives the dialog its standard title. The services never saw this dialog, so a
        // translated title shows that the language holds for the application, not only for their
        // two dialogs.
        fresh.setAcceptMode(QFileDialog::AcceptSave);
        EXPECT_EQ(fresh.windowTitle().toStdString(), c.title);
    }
}

// A German error box reads German, the system's cause as the system gives it, and its
// button is Qt's German one.
TEST_F(RealDialogs, AGermanErrorBoxReadsGerman) {
    // Puts English back for the tests that follow, also after an early end.
    struct BackToEnglish {
        QtWindowServices& s;
        ~BackToEnglish() { s.setLanguage(language::English); }
    } guard{services};
    // Built on the real services, so that the failing openFile brings up a real message box.
    MainWindow window(services);
    window.germanFlagClicked();
    window.show();
    fx::TempDir dir;
    const QString missing = q(dir / "fehlt.log");
    QString text;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            for (auto* b : box->buttons()) {
                buttons.append(b->text());
            }
            box->close();
        }
    });
    // Returns only after the timer has read and closed the box.
    window.openFile(missing);
    // Run by CTest in a German Windows too, with the words Windows says there.
    if (const char* words = std::getenv("QUILLOGNT_EXPECT_NOT_FOUND")) {
        // The text expected below takes its cause from the same system at run time, so it would
        // agree with a system speaking the wrong language. The fixed words from the environment
        // catch that.
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(words))) << text.toStdString();
    }
    // The cause comes from opening the same missing file directly, so the test holds whatever
    // words the system uses. Both markers are filled in one call of arg, so a "%2" inside the path
    // would not be taken for the second marker.
    const QString expected = QStringLiteral("\"%1\" kann nicht geöffnet werden: %2")
                                 .arg(QString::fromStdString(platform::pathText(dir / "fehlt.log")),
                                      QString::fromStdString(systemCauseOf(
                                          [&] { logger::LogReader r(dir / "fehlt.log"); })));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(buttons, QStringList{"OK"});
}

#include "language_about_test.moc"

// Run by CTest on Windows only, once in a German and once in an English Wine, with the
// expected language, decimal separator and Open caption in the environment.
TEST(SystemLocale, StartLanguageAndDecimalSeparatorFollowTheSystem) {
    // Without this variable the test is skipped, so an ordinary run needs no particular system
    // locale.
    const QByteArray language = qgetenv("QUILLOGNT_EXPECT_LANGUAGE");
    if (language.isEmpty()) {
        GTEST_SKIP() << "run by CTest with the expected values of a Windows locale";
    }
    FakeServices services;
    MainWindow w(services);
    // The variable must hold the index as a number, such as 1 for German: toInt turns other text
    // into 0, which is English.
    EXPECT_EQ(w.languageIndex(), language.toInt());
    EXPECT_EQ(w.findChild<QPushButton*>("openButton")->text(),
              qEnvironmentVariable("QUILLOGNT_EXPECT_OPEN"));
    // The separator comes from the user's system settings and is checked apart from the language,
    // so a right caption cannot hide a wrong separator.
    EXPECT_EQ(platform::os::userDecimalSeparator(),
              qEnvironmentVariable("QUILLOGNT_EXPECT_SEPARATOR").toStdString());
}
