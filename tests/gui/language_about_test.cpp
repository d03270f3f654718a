#include <gtest/gtest.h>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "app/aboutbox.h"
#include "app/clicklabel.h"
#include "app/orvidide.h"
#include "app/windowservices.h"
#include "fakeservices.h"
#include "lang/language.h"
#include "support/fixtures.h"

namespace {

const char* kCaptioned[] = {"BitBtn1",     "BitBtn2",     "BitBtn3",     "GroupBox1",
                            "GroupBox2",   "RadioGroup1", "RadioGroup2", "StaticText2",
                            "StaticText3", "StaticText5"};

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
    std::map<QString, QString> texts;
    for (auto* c : w.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QGroupBox*>(c) ||
            qobject_cast<QLabel*>(c)) {
            texts[c->objectName()] = caption(c);
        }
    }
    texts["title"] = w.windowTitle();
    return texts;
}

}  // namespace

TEST(Languages, StartRuleOnTheSystemLanguage) {
    const std::tuple<unsigned, int, const char*, int> cases[] = {
        {0x0807, 1, "Öffnen", 1}, {0x0809, 0, "Open", 1}, {0x0C0C, 2, "Ouvrir", 1},
        {0x080A, 3, "Abrir", 1},  {0x0410, 0, "Open", 0}, {0x0000, 0, "Open", 0},
    };
    for (const auto& [id, index, open, calls] : cases) {
        FakeServices services;
        TOrviDide w(services);  // LC_ALL=C: starts in English, without a switch
        QSignalSpy spy(&w, &TOrviDide::captionsChanged);
        w.FormCreate(id);
        EXPECT_EQ(w.LangIndex, index) << std::hex << id;
        EXPECT_EQ(w.findChild<QPushButton*>("BitBtn1")->text(), QString::fromUtf8(open));
        EXPECT_EQ(spy.count(), calls) << std::hex << id;
    }
}

TEST(Languages, FlagsChangeTheTenCaptionsAndNothingElse) {
    FakeServices services;
    TOrviDide w(services);
    fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, {fx::Rec{}}));
    services.pickOpen(QString::fromStdString((dir / "a.log").string()));
    w.BitBtn1Click();
    w.findChild<QRadioButton*>("RadioGroup2Item1")->setChecked(true);

    const auto before = allTexts(w);
    const char* flags[] = {"Image2", "Image4", "Image5", "Image3"};
    const int index[] = {Language::German, Language::French, Language::Spanish, Language::English};
    for (int f = 0; f < 4; ++f) {
        QTest::mouseClick(w.findChild<ClickLabel*>(flags[f]), Qt::LeftButton);
        EXPECT_EQ(w.LangIndex, index[f]);
        auto after = allTexts(w);
        for (std::size_t i = 0; i < 10; ++i) {
            const auto& entry = Language::kCaptions[i];
            const std::string_view text = entry.text[static_cast<std::size_t>(index[f])];
            const QString want =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            EXPECT_EQ(after[kCaptioned[i]], want) << kCaptioned[i];
            after[kCaptioned[i]] = before.at(kCaptioned[i]);
        }
        EXPECT_EQ(after, before) << "a text outside the ten changed";
    }
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn2")->isEnabled());
    EXPECT_TRUE(w.findChild<QRadioButton*>("RadioGroup2Item1")->isChecked());
    EXPECT_EQ(w.findChild<QPushButton*>("BitBtn2")->text(), "Save");
    w.Image4Click();
    EXPECT_EQ(w.findChild<QPushButton*>("BitBtn2")->text(), "Enregistrer");
}

TEST(AboutBox, ShowsHidesAndStaysOne) {
    FakeServices fake;
    TOrviDide w(fake);
    QList<QUrl> opened;
    TAboutBox about(&w, [&](const QUrl& u) { opened.append(u); });
    QtWindowServices services;
    services.setWindows(&w, &about);
    w.show();

    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(about.windowFlags() & Qt::Tool);
    EXPECT_EQ(about.windowTitle(), "Info");
    EXPECT_EQ(about.size(), QSize(315, 180));
    EXPECT_EQ(about.findChild<QPushButton*>("BitBtn1")->text(), " Jou!");
    EXPECT_EQ(about.findChild<QGroupBox*>("GroupBox2")->title(), "Createur");
    auto* link = about.findChild<ClickLabel*>("Label4");
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 128, 255));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    services.showAbout();
    EXPECT_TRUE(about.isVisible());
    services.showAbout();
    EXPECT_EQ(w.findChildren<TAboutBox*>().size(), 1);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&about, &escape);
    EXPECT_TRUE(about.isVisible());

    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], TAboutBox::address());
    EXPECT_TRUE(about.isVisible());

    QTest::mouseClick(about.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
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

TEST(AboutBox, InformationButtonAsksForIt) {
    FakeServices services;
    TOrviDide w(services);
    QTest::mouseClick(w.findChild<QAbstractButton*>("SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(services.aboutShown, 1);
}
