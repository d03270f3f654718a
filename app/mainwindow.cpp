#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <exception>
#include <thread>

#include "app/chartwindow.h"
#include "app/filepath.h"
#include "app/windowservices.h"
#include "convert/conversion.h"
#include "lang/language.h"
#include "logger/join.h"
#include "logger/recordsource.h"
#include "platform/platform.h"
#include "ui_mainwindow.h"

namespace {

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, color);
    }
    w->setPalette(p);
}

// The downloads of a join, named in its report as the window shows paths.
// The window's names of files as the core takes them: the name in the system's form, for
// messages and reports.
std::vector<logger::SourceFile> sourceFiles(const QStringList& paths) {
    std::vector<logger::SourceFile> files;
    for (const QString& p : paths) {
        files.push_back({toPath(p), QDir::toNativeSeparators(p).toStdString()});
    }
    return files;
}

}  // namespace

MainWindow::MainWindow(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::MainWindow>()),
      services_(services) {
    ui_->setupUi(this);
    setFixedSize(354, 297);

    QFont bold = ui_->versionLabel->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    ui_->versionLabel->setFont(bold);
    ui_->closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Serial numbers and paths come from outside: they are shown as they are, never
    // taken as markup.
    for (QLabel* l :
         {ui_->baseSerialValue, ui_->startValue, ui_->countValue, ui_->extSerialValue}) {
        l->setTextFormat(Qt::PlainText);
    }
    setAcceptDrops(true);
    fitTextsToFont();
    ui_->calendarButtons->setId(ui_->standardCalendarButton, 0);
    ui_->calendarButtons->setId(ui_->isoCalendarButton, 1);
    ui_->formatButtons->setId(ui_->csvButton, 0);
    ui_->formatButtons->setId(ui_->htmButton, 1);
    ui_->formatButtons->setId(ui_->xlsxButton, 2);  // the ids are convert::OutputFormat's

    connect(ui_->openButton, &QPushButton::clicked, this, &MainWindow::openClicked);
    connect(ui_->saveButton, &QPushButton::clicked, this, &MainWindow::saveClicked);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->aboutButton, &QToolButton::clicked, this, &MainWindow::aboutClicked);
    connect(ui_->germanFlag, &ClickLabel::clicked, this, &MainWindow::germanFlagClicked);
    connect(ui_->englishFlag, &ClickLabel::clicked, this, &MainWindow::englishFlagClicked);
    connect(ui_->frenchFlag, &ClickLabel::clicked, this, &MainWindow::frenchFlagClicked);
    connect(ui_->spanishFlag, &ClickLabel::clicked, this, &MainWindow::spanishFlagClicked);

    // The chart follows every completed scan; queued, so it runs once the Open handler
    // has stored the scanned file's name.
    chart_ = std::make_unique<ChartWindow>(
        nullptr, [this] { return calendar(); }, services_);
    connect(ui_->chartButton, &QToolButton::clicked, this, &MainWindow::chartClicked);
    connect(
        this, &MainWindow::scanCompleted, chart_.get(),
        [this] { chart_->setSeries(sourceFiles(seriesFiles_)); }, Qt::QueuedConnection);

    notLoggerNote_ = new QLabel(ui_->dataGroup);
    notLoggerNote_->setObjectName(QStringLiteral("notLoggerNote"));
    // On the count's row, whose value is short: the start's can reach the group's edge.
    notLoggerNote_->setGeometry(183, 78, 16, 16);
    notLoggerNote_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    notLoggerNote_->setToolTip(text("notLogger"));
    notLoggerNote_->setAccessibleDescription(text("notLogger"));
    notLoggerNote_->hide();
    // Beside it, while the joined series holds conflicting records.
    conflictNote_ = new QLabel(ui_->dataGroup);
    conflictNote_->setObjectName(QStringLiteral("conflictNote"));
    conflictNote_->setGeometry(165, 78, 16, 16);
    conflictNote_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    conflictNote_->hide();

    connect(ui_->calendarButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            chart_->calendarChanged();
        }
    });

    startInSystemLanguage(language::systemLanguageCode());
}

MainWindow::~MainWindow() = default;

void MainWindow::fitTextsToFont() {
    // Labels and static texts size themselves to their text, whatever the font's widths.
    for (QLabel* l : std::initializer_list<QLabel*>{
             ui_->baseSerialValue, ui_->startValue, ui_->countValue, ui_->extSerialValue,
             ui_->versionLabel, ui_->baseSerialCaption, ui_->startCaption, ui_->countCaption,
             ui_->extSerialCaption, ui_->conversionCaption}) {
        l->adjustSize();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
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

void MainWindow::guarded(const std::function<void()>& work) {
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
        services_.showError(this, error);
    }
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void MainWindow::letPaintsThrough() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::redrawAfterDialog() {
    // Where the dialog was, the window is drawn again before a long run starts.
    letPaintsThrough();
    repaint();
}

// --- Open, Save, About ---------------------------------------------------------------

void MainWindow::openClicked() {
    guarded([this] {
        const bool confirmed = services_.execOpenDialog();
        redrawAfterDialog();
        if (confirmed) {
            const QStringList names = services_.openFileNames();
            scanSeries(names.size() > 1 ? names : QStringList{services_.openFileName()});
        }
        // A cancel shows the file of the last completed scan again, whatever name the
        // dialog kept.
        showOpenCaption();
    });
}

void MainWindow::openFile(const QString& name) {
    guarded([this, name] {
        services_.setOpenFileName(name);
        scanSeries({name});
        showOpenCaption();
    });
}

void MainWindow::openFiles(const QStringList& names) {
    if (names.size() == 1) {
        openFile(names.constFirst());
    } else if (names.size() > 1) {
        guarded([this, names] {
            scanSeries(names);
            services_.setOpenFileName(logFile());
            showOpenCaption();
        });
    }
}

QString MainWindow::text(const char* key) const {
    const std::string_view t = language::chartText(key, languageIndex);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

void MainWindow::showJoinFigures() {
    QString figures;
    if (joinFigures_) {
        figures = text("joinFigures")
                      .arg(joinFigures_->names.size())
                      .arg(joinFigures_->taken())
                      .arg(joinFigures_->duplicates)
                      .arg(joinFigures_->conflicts.size());
    }
    ui_->countValue->setToolTip(figures);
    conflictNote_->setToolTip(figures);
    conflictNote_->setAccessibleDescription(figures);
    conflictNote_->setVisible(joinFigures_ && !joinFigures_->conflicts.empty());
}

void MainWindow::showOpenCaption() {
    setWindowTitle(QStringLiteral("QuilLogNT [") + seriesCaption(logFile(), seriesFiles_.size()) +
                   QLatin1Char(']'));
}

QStringList MainWindow::droppedLogFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return {};
    }
    QStringList names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile() ||
            file.suffix().compare(QStringLiteral("log"), Qt::CaseInsensitive) != 0) {
            return {};
        }
        names.append(file.absoluteFilePath());
    }
    return names;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !droppedLogFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList names = droppedLogFiles(event->mimeData());
    if (busy_ || names.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The scan runs once the drop is finished, so the program it came from is not kept
    // waiting for the answer.
    QMetaObject::invokeMethod(
        this, [this, names] { openFiles(names); }, Qt::QueuedConnection);
}

void MainWindow::saveClicked() {
    guarded([this] {
        const QString extension = QString::fromLatin1(convert::outputExtension(
            static_cast<convert::OutputFormat>(ui_->formatButtons->checkedId())));
        // Tables are kept beside their downloads: the name is proposed in the logger
        // file's folder.
        services_.setSaveFileName(QFileInfo(logFile()).dir().filePath(
            QStringLiteral("OrviQuilCon_") + QString::fromStdString(scanned_.baseSerial) +
            QLatin1Char('_') + QString::fromStdString(scanned_.extSerial) + extension));
        const bool confirmed = services_.execSaveDialog();
        redrawAfterDialog();
        if (confirmed && formatAgreesWithName(services_.saveFileName())) {
            convertFile(services_.saveFileName());
        }
    });
}

bool MainWindow::formatAgreesWithName(const QString& name) {
    const auto selected = static_cast<convert::OutputFormat>(ui_->formatButtons->checkedId());
    auto said = convert::formatOfName(QFileInfo(name).fileName().toStdString());
    QAbstractButton* saidButton =
        said ? ui_->formatButtons->button(static_cast<int>(*said)) : nullptr;
    if (!said || *said == selected || saidButton == nullptr) {
        return true;
    }
    const auto formatName = [](convert::OutputFormat f) {
        return QString::fromLatin1(convert::outputExtension(f) + 1).toUpper();
    };
    const WindowServices::FormatQuestion question{
        .text = text("formatQuestion")
                    .arg(QFileInfo(name).fileName(), formatName(*said), formatName(selected)),
        .nameSays = text("writeFormat").arg(formatName(*said)),
        .selected = text("writeFormat").arg(formatName(selected)),
        .cancel = text("cancel"),
    };
    const WindowServices::FormatChoice choice = services_.askFormat(this, question);
    redrawAfterDialog();
    switch (choice) {
        case WindowServices::FormatChoice::NameSays:
            saidButton->setChecked(true);
            return true;
        case WindowServices::FormatChoice::Selected:
            return true;
        case WindowServices::FormatChoice::Cancel:
            return false;
    }
    return false;
}

void MainWindow::aboutClicked() {
    if (busy_) {
        return;
    }
    services_.showAbout();
}

void MainWindow::chartClicked() {
    if (busy_) {
        return;
    }
    chart_->showAndRaise();
}

logger::CalendarFormat MainWindow::calendar() const {
    return ui_->calendarButtons->checkedId() == 0 ? logger::CalendarFormat::Standard
                                                  : logger::CalendarFormat::Iso;
}

void MainWindow::scanSeries(const QStringList& paths) {
    const auto source = logger::openSeries(sourceFiles(paths), logger::serialsShownIn(*this));
    const logger::ScanResult r = logger::scanSummary(*source, calendar(), *this);
    // The files in series order, in the window's own form of their names.
    QStringList order;
    for (const auto& f : source->files()) {
        for (const QString& p : paths) {
            if (QDir::toNativeSeparators(p).toStdString() == f.name) {
                order.append(p);
                break;
            }
        }
    }
    setCurrentSeries(order, r, source->joinFigures());
}

void MainWindow::setCurrentSeries(const QStringList& files, const logger::ScanResult& scanned,
                                  std::optional<logger::JoinFigures> join) {
    // The files, their serial numbers and their count are one unit that only a scan which
    // ran to its end replaces: Save always converts the series whose summary was completed.
    seriesFiles_ = files;
    scanned_ = scanned;
    joinFigures_ = std::move(join);
    notLoggerNote_->setVisible(!scanned_.looksLikeLoggerFile);
    showJoinFigures();
    emit scanCompleted();
}

void MainWindow::convertFile(const QString& output) {
    const convert::ConvertJob job =
        convert::jobAfterScan(scanned_, toPath(logFile()), toPath(output),
                              static_cast<convert::OutputFormat>(ui_->formatButtons->checkedId()),
                              calendar(), platform::os::userDecimalSeparator());
    const std::vector<logger::SourceFile> files = sourceFiles(seriesFiles_);
    runWhilePainting([&job, &files](logger::Progress& progress) {
        const auto source = logger::openSeries(files);
        convert::convertSeries(job, *source, progress);
    });
}

namespace {

// The figures of a run on another thread, for the window's thread to show.
class ProgressFigures : public logger::Progress {
  public:
    void setState(logger::ProgressState state) override { state_ = static_cast<int>(state); }
    void setPercent(int percent) override { percent_ = percent; }
    // No state yet: -1.
    int state() const { return state_; }
    int percent() const { return percent_; }

  private:
    std::atomic<int> state_{-1};
    std::atomic<int> percent_{0};
};

}  // namespace

void MainWindow::runWhilePainting(const std::function<void(logger::Progress&)>& work) {
    ProgressFigures figures;
    const auto show = [this, &figures] {
        if (const int state = figures.state(); state >= 0) {
            setState(static_cast<logger::ProgressState>(state));
        }
        ui_->gauge->setProgress(figures.percent());
    };
    // The gauge is brought up to date a few times a second: often enough to be seen
    // moving, rarely enough to cost the run nothing.
    QTimer ticks;
    ticks.setInterval(40);
    connect(&ticks, &QTimer::timeout, this, show);
    ticks.start();

    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&work, &figures, &error, &loop] {
        try {
            work(figures);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    ticks.stop();
    show();
    if (error) {
        std::rethrow_exception(error);
    }
}

// --- What the scan and the conversion show --------------------------------------------

void MainWindow::showValue(QWidget* label, const std::string& text) {
    auto* l = static_cast<QLabel*>(label);
    l->setText(QString::fromStdString(text));
    setTextColor(l, kBlue);
    l->adjustSize();
}

void MainWindow::showBaseSerial(const std::string& text) {
    showValue(ui_->baseSerialValue, text);
}
void MainWindow::showExtSerial(const std::string& text) {
    showValue(ui_->extSerialValue, text);
}
void MainWindow::showStart(const std::string& text) {
    showValue(ui_->startValue, text);
}
void MainWindow::showCount(const std::string& text) {
    showValue(ui_->countValue, text);
}
void MainWindow::showCompleted() {
    ui_->saveButton->setEnabled(true);
    ui_->chartButton->setEnabled(true);
}

// The gauge fills red while a scan or a conversion runs and turns green when it is done.
void MainWindow::setState(logger::ProgressState state) {
    ui_->gauge->setForeColor(state == logger::ProgressState::Running ? kRed : kGreen);
}

void MainWindow::setPercent(int percent) {
    const int before = ui_->gauge->progress();
    ui_->gauge->setProgress(percent);
    if (ui_->gauge->progress() != before) {
        letPaintsThrough();
    }
}

// --- Languages ------------------------------------------------------------------------

void MainWindow::startInSystemLanguage(std::string_view languageCode) {
    switch (language::startLanguage(languageCode)) {
        case language::German:
            germanFlagClicked();
            break;
        case language::English:
            englishFlagClicked();
            break;
        case language::French:
            frenchFlagClicked();
            break;
        case language::Spanish:
            spanishFlagClicked();
            break;
        default:
            break;  // English as designed, without a switch
    }
}

void MainWindow::setLanguage(int index) {
    if (busy_) {
        return;
    }
    languageIndex = index;
    applyCaptions();
}

// The flags from left to right: German, English, French, Spanish.
void MainWindow::germanFlagClicked() {
    setLanguage(language::German);
}

void MainWindow::englishFlagClicked() {
    setLanguage(language::English);
}

void MainWindow::frenchFlagClicked() {
    setLanguage(language::French);
}

void MainWindow::spanishFlagClicked() {
    setLanguage(language::Spanish);
}

void MainWindow::applyCaptions() {
    for (const auto& entry : language::kCaptions) {
        const std::string_view t = entry.text[static_cast<std::size_t>(languageIndex)];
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
            Q_ASSERT_X(false, "applyCaptions", "a caption names no control of the window");
        }
    }
    ui_->chartButton->setToolTip(text("chart"));
    notLoggerNote_->setToolTip(text("notLogger"));
    notLoggerNote_->setAccessibleDescription(text("notLogger"));
    showJoinFigures();
    chart_->setLanguage(languageIndex);
    fitTextsToFont();
    emit captionsChanged();
}
