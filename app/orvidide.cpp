#include "app/orvidide.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStyle>
#include <exception>

#include "app/windowservices.h"
#include "convert/savedaten.h"
#include "lang/language.h"
#include "ui_torvidide.h"
#include "zktools/platform.h"

namespace {

std::filesystem::path toPath(const QString& name) {
    return zktools::platform::pathFromUtf8(name.toStdString());
}

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, color);
    }
    w->setPalette(p);
}

}  // namespace

TOrviDide::TOrviDide(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TOrviDide>()),
      services_(services) {
    ui_->setupUi(this);
    setFixedSize(354, 297);

    QFont bold = ui_->Label5->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    ui_->Label5->setFont(bold);
    ui_->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    fitTextsToFont();
    ui_->RadioGroup1Items->setId(ui_->RadioGroup1Item0, 0);
    ui_->RadioGroup1Items->setId(ui_->RadioGroup1Item1, 1);
    ui_->RadioGroup2Items->setId(ui_->RadioGroup2Item0, 0);
    ui_->RadioGroup2Items->setId(ui_->RadioGroup2Item1, 1);

    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TOrviDide::BitBtn1Click);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &TOrviDide::BitBtn2Click);
    connect(ui_->BitBtn3, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TOrviDide::SpeedButton1Click);
    connect(ui_->Image2, &ClickLabel::clicked, this, &TOrviDide::Image2Click);
    connect(ui_->Image3, &ClickLabel::clicked, this, &TOrviDide::Image3Click);
    connect(ui_->Image4, &ClickLabel::clicked, this, &TOrviDide::Image4Click);
    connect(ui_->Image5, &ClickLabel::clicked, this, &TOrviDide::Image5Click);

    FormCreate(Language::systemDefaultLangId());
}

TOrviDide::~TOrviDide() = default;

void TOrviDide::fitTextsToFont() {
    // Labels and static texts size themselves to their text, whatever the font's widths.
    for (QLabel* l : std::initializer_list<QLabel*>{
             ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5, ui_->StaticText1,
             ui_->StaticText2, ui_->StaticText3, ui_->StaticText4, ui_->StaticText5}) {
        l->adjustSize();
    }
}

void TOrviDide::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the program, also while the About box is shown.
    QCoreApplication::quit();
}

void TOrviDide::guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        services_.showError(QString::fromUtf8(e.what()));
    }
}

// --- Open, Save, About ---------------------------------------------------------------

void TOrviDide::BitBtn1Click() {
    guarded([this] {
        if (services_.execOpenDialog()) {
            ladedaten(services_.openFileName());
        }
        // Also after a cancel: the dialog's kept name becomes the current file.
        LogFileName = services_.openFileName();
        setWindowTitle(QStringLiteral("QuilLogNT [") + LogFileName + QLatin1Char(']'));
    });
}

void TOrviDide::BitBtn2Click() {
    guarded([this] {
        const QString extension = ui_->RadioGroup2Items->checkedId() == 0 ? QStringLiteral(".csv")
                                                                          : QStringLiteral(".htm");
        services_.setSaveFileName(QStringLiteral("OrviQuilCon_") + BaseNr + QLatin1Char('_') +
                                  ExtNr + extension);
        if (services_.execSaveDialog()) {
            savedaten(services_.saveFileName());
        }
    });
}

void TOrviDide::SpeedButton1Click() {
    services_.showAbout();
}

logger::CalendarFormat TOrviDide::calendar() const {
    return ui_->RadioGroup1Items->checkedId() == 0 ? logger::CalendarFormat::Standard
                                                   : logger::CalendarFormat::Iso;
}

void TOrviDide::ladedaten(const QString& feilname) {
    const logger::ScanResult r = logger::ladedaten(toPath(feilname), calendar(), *this);
    // Only a scan that ran to its end replaces what a later Save converts.
    BaseNr = QString::fromStdString(r.BaseNr);
    ExtNr = QString::fromStdString(r.ExtNr);
    RecordCount = r.RecordCount;
    emit scanCompleted();
}

void TOrviDide::savedaten(const QString& savename) {
    convert::ConvertJob job;
    job.LogFileName = toPath(LogFileName);
    job.savename = toPath(savename);
    job.BaseNr = BaseNr.toStdString();
    job.ExtNr = ExtNr.toStdString();
    job.RecordCount = RecordCount;
    job.format = ui_->RadioGroup2Items->checkedId() == 0 ? convert::OutputFormat::Csv
                                                         : convert::OutputFormat::Htm;
    job.calendar = calendar();
    job.decimalSeparator = zktools::platform::userDecimalSeparator();
    convert::savedaten(job, *this);
}

// --- What the scan and the conversion show --------------------------------------------

void TOrviDide::showValue(QWidget* label, const std::string& text) {
    auto* l = static_cast<QLabel*>(label);
    l->setText(QString::fromStdString(text));
    setTextColor(l, kBlue);
    l->adjustSize();
}

void TOrviDide::showBaseNr(const std::string& text) {
    showValue(ui_->Label1, text);
}
void TOrviDide::showExtNr(const std::string& text) {
    showValue(ui_->Label4, text);
}
void TOrviDide::showStart(const std::string& text) {
    showValue(ui_->Label2, text);
}
void TOrviDide::showCount(const std::string& text) {
    showValue(ui_->Label3, text);
}
void TOrviDide::enableSave() {
    ui_->BitBtn2->setEnabled(true);
}

void TOrviDide::setGaugeColor(logger::GaugeColor color) {
    ui_->Gauge1->setForeColor(color == logger::GaugeColor::Red ? kRed : kGreen);
}

void TOrviDide::setGaugeProgress(int percent) {
    ui_->Gauge1->setProgress(percent);
}

// --- Languages ------------------------------------------------------------------------

void TOrviDide::FormCreate(unsigned systemLangId) {
    switch (Language::startLanguage(systemLangId)) {
        case Language::German:
            Image2Click();
            break;
        case Language::English:
            Image3Click();
            break;
        case Language::French:
            Image4Click();
            break;
        case Language::Spanish:
            Image5Click();
            break;
        default:
            break;  // English as designed, without a switch
    }
}

void TOrviDide::Image2Click() {
    LangIndex = Language::German;
    ChangeLanguage();
}

void TOrviDide::Image3Click() {
    LangIndex = Language::English;
    ChangeLanguage();
}

void TOrviDide::Image4Click() {
    LangIndex = Language::French;
    ChangeLanguage();
}

void TOrviDide::Image5Click() {
    LangIndex = Language::Spanish;
    ChangeLanguage();
}

void TOrviDide::ChangeLanguage() {
    const auto text = [this](std::size_t entry) {
        const std::string_view t =
            Language::kCaptions[entry].text[static_cast<std::size_t>(LangIndex)];
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    ui_->BitBtn1->setText(text(0));
    ui_->BitBtn2->setText(text(1));
    ui_->BitBtn3->setText(text(2));
    ui_->GroupBox1->setTitle(text(3));
    ui_->GroupBox2->setTitle(text(4));
    ui_->RadioGroup1->setTitle(text(5));
    ui_->RadioGroup2->setTitle(text(6));
    ui_->StaticText2->setText(text(7));
    ui_->StaticText3->setText(text(8));
    ui_->StaticText5->setText(text(9));
    fitTextsToFont();
    emit captionsChanged();
}
