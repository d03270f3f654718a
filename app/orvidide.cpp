#include "app/orvidide.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <exception>

#include "app/chartwindow.h"
#include "app/filepath.h"
#include "app/windowservices.h"
#include "convert/savedaten.h"
#include "lang/language.h"
#include "ui_torvidide.h"
#include "zktools/platform.h"

namespace {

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
    // Serial numbers and paths come from outside: they are shown as they are, never
    // taken as markup.
    for (QLabel* l : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4}) {
        l->setTextFormat(Qt::PlainText);
    }
    setAcceptDrops(true);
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

    // The chart follows every completed scan; queued, so it runs once the Open handler
    // has stored the scanned file's name.
    chart_ = std::make_unique<ChartWindow>(nullptr, [this] { return calendar(); });
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, &TOrviDide::SpeedButton2Click);
    connect(
        this, &TOrviDide::scanCompleted, chart_.get(),
        [this] { chart_->setFile(toPath(LogFileName)); }, Qt::QueuedConnection);

    FormCreate(language::systemDefaultLangId());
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
    if (busy_) {
        // A run is not cut off half-way; the window closes once it has ended.
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
    // Closing the main window ends the program, also while the About box is shown.
    QCoreApplication::quit();
}

void TOrviDide::guarded(const std::function<void()>& work) {
    if (busy_) {
        return;
    }
    busy_ = true;
    QString error;
    try {
        work();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    busy_ = false;
    if (!error.isNull()) {
        services_.showError(error);
    }
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void TOrviDide::letPaintsThrough() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TOrviDide::redrawAfterDialog() {
    // Where the dialog was, the window is drawn again before a long run starts.
    letPaintsThrough();
    repaint();
}

// --- Open, Save, About ---------------------------------------------------------------

void TOrviDide::BitBtn1Click() {
    guarded([this] {
        const bool confirmed = services_.execOpenDialog();
        redrawAfterDialog();
        if (confirmed) {
            ladedaten(services_.openFileName());
        }
        // A cancel shows the file of the last completed scan again, whatever name the
        // dialog kept.
        showOpenCaption();
    });
}

void TOrviDide::openFile(const QString& name) {
    guarded([this, name] {
        services_.setOpenFileName(name);
        ladedaten(name);
        showOpenCaption();
    });
}

void TOrviDide::showOpenCaption() {
    // "[*]" in a title is Qt's placeholder for the modified mark; doubled it stands for
    // itself, so a path that holds it is shown as it is.
    QString name = QDir::toNativeSeparators(LogFileName);
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("QuilLogNT [") + name + QLatin1Char(']'));
}

QString TOrviDide::droppedLogFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return {};
    }
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) {
        return {};
    }
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile() || file.suffix().compare(QStringLiteral("log"), Qt::CaseInsensitive) != 0) {
        return {};
    }
    return file.absoluteFilePath();
}

void TOrviDide::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !droppedLogFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TOrviDide::dropEvent(QDropEvent* event) {
    const QString name = droppedLogFile(event->mimeData());
    if (busy_ || name.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The scan runs once the drop is finished, so the program it came from is not kept
    // waiting for the answer.
    QMetaObject::invokeMethod(
        this, [this, name] { openFile(name); }, Qt::QueuedConnection);
}

void TOrviDide::BitBtn2Click() {
    guarded([this] {
        const QString extension = ui_->RadioGroup2Items->checkedId() == 0 ? QStringLiteral(".csv")
                                                                          : QStringLiteral(".htm");
        services_.setSaveFileName(QStringLiteral("OrviQuilCon_") + BaseNr + QLatin1Char('_') +
                                  ExtNr + extension);
        const bool confirmed = services_.execSaveDialog();
        redrawAfterDialog();
        if (confirmed) {
            savedaten(services_.saveFileName());
        }
    });
}

void TOrviDide::SpeedButton1Click() {
    if (busy_) {
        return;
    }
    services_.showAbout();
}

void TOrviDide::SpeedButton2Click() {
    if (busy_) {
        return;
    }
    chart_->showAndRaise();
}

logger::CalendarFormat TOrviDide::calendar() const {
    return ui_->RadioGroup1Items->checkedId() == 0 ? logger::CalendarFormat::Standard
                                                   : logger::CalendarFormat::Iso;
}

void TOrviDide::ladedaten(const QString& feilname) {
    const logger::ScanResult r = logger::ladedaten(toPath(feilname), calendar(), *this);
    // The file, its serial numbers and its count are one unit that only a scan which ran
    // to its end replaces: Save always converts the file whose summary was completed.
    LogFileName = feilname;
    BaseNr = QString::fromStdString(r.BaseNr);
    ExtNr = QString::fromStdString(r.ExtNr);
    RecordCount = r.RecordCount;
    emit scanCompleted();
}

void TOrviDide::savedaten(const QString& savename) {
    const convert::ConvertJob job{
        .LogFileName = toPath(LogFileName),
        .savename = toPath(savename),
        .BaseNr = BaseNr.toStdString(),
        .ExtNr = ExtNr.toStdString(),
        .RecordCount = RecordCount,
        .format = ui_->RadioGroup2Items->checkedId() == 0 ? convert::OutputFormat::Csv
                                                          : convert::OutputFormat::Htm,
        .calendar = calendar(),
        .decimalSeparator = zktools::platform::userDecimalSeparator(),
    };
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
void TOrviDide::showCompleted() {
    ui_->BitBtn2->setEnabled(true);
    ui_->SpeedButton2->setEnabled(true);
}

// The gauge fills red while a scan or a conversion runs and turns green when it is done.
void TOrviDide::setState(logger::ProgressState state) {
    ui_->Gauge1->setForeColor(state == logger::ProgressState::Running ? kRed : kGreen);
}

void TOrviDide::setPercent(int percent) {
    const int before = ui_->Gauge1->progress();
    ui_->Gauge1->setProgress(percent);
    if (ui_->Gauge1->progress() != before) {
        letPaintsThrough();
    }
}

// --- Languages ------------------------------------------------------------------------

void TOrviDide::FormCreate(unsigned systemLangId) {
    switch (language::startLanguage(systemLangId)) {
        case language::German:
            Image2Click();
            break;
        case language::English:
            Image3Click();
            break;
        case language::French:
            Image4Click();
            break;
        case language::Spanish:
            Image5Click();
            break;
        default:
            break;  // English as designed, without a switch
    }
}

void TOrviDide::setLanguage(int index) {
    if (busy_) {
        return;
    }
    LangIndex = index;
    ChangeLanguage();
}

// The flags from left to right: German, English, French, Spanish.
void TOrviDide::Image2Click() {
    setLanguage(language::German);
}

void TOrviDide::Image3Click() {
    setLanguage(language::English);
}

void TOrviDide::Image4Click() {
    setLanguage(language::French);
}

void TOrviDide::Image5Click() {
    setLanguage(language::Spanish);
}

void TOrviDide::ChangeLanguage() {
    for (const auto& entry : language::kCaptions) {
        const std::string_view t = entry.text[static_cast<std::size_t>(LangIndex)];
        const QString text = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        auto* control = findChild<QWidget*>(QString::fromLatin1(
            entry.control.data(), static_cast<qsizetype>(entry.control.size())));
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            group->setTitle(text);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
        } else {
            Q_ASSERT_X(false, "ChangeLanguage", "a caption names no control of the window");
        }
    }
    const std::string_view chart = language::chartText("chart", LangIndex);
    ui_->SpeedButton2->setToolTip(
        QString::fromUtf8(chart.data(), static_cast<qsizetype>(chart.size())));
    chart_->setLanguage(LangIndex);
    fitTextsToFont();
    emit captionsChanged();
}
