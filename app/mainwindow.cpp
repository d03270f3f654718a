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
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "app/archivewindow.h"
#include "app/backgroundrun.h"
#include "app/chartwindow.h"
#include "app/dropfiles.h"
#include "app/filepath.h"
#include "app/gauge.h"
#include "app/logbookbands.h"
#include "app/qualityfile.h"
#include "app/seriescaption.h"
#include "app/windowservices.h"
#include "archive/logbookflags.h"
#include "convert/conversion.h"
#include "lang/language.h"
#include "logger/join.h"
#include "logger/recordsource.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "ui_mainwindow.h"

namespace {

// The colour of the figures a scan shows beside their captions.
constexpr QColor kValueColor{0x00, 0x00, 0xFF};

// Sets the colour for all three palette groups; with only the active one changed, the text would
// fall back to another colour when the window loses focus or the widget is disabled.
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
        // The second member is also the key by which scan() finds the window's own path again, so
        // both places must form it in the same way.
        files.push_back({toPath(p), QDir::toNativeSeparators(p).toStdString()});
    }
    return files;
}

// The quality settings an archive keeps for a series: the settings file's name and text.
struct StoredQuality {
    std::string name;
    std::string text;
};

// The settings the archive keeps for the series, named as the archive program's check
// names them.
std::optional<StoredQuality> storedQualityOf(const archive::ArchivedSeries& series) {
    const auto stored = archive::openArchiveToRead(series.location)->qualitySettings(series.id);
    if (!stored) {
        return std::nullopt;
    }
    return StoredQuality{archive::shownStation(stored->name), stored->text};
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

    setUpControls();
    connectButtons();
    makeChartWindow();
    makeNotes();
    connectCalendar();
    makePeriodChoice();
    startInSystemLanguage(language::systemLanguageCode());
}

void MainWindow::setUpControls() {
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
}

void MainWindow::connectButtons() {
    connect(ui_->openButton, &QPushButton::clicked, this, &MainWindow::openClicked);
    connect(ui_->saveButton, &QPushButton::clicked, this, &MainWindow::saveClicked);
    connect(ui_->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->aboutButton, &QToolButton::clicked, this, &MainWindow::aboutClicked);
    connect(ui_->germanFlag, &ClickLabel::clicked, this, &MainWindow::germanFlagClicked);
    connect(ui_->englishFlag, &ClickLabel::clicked, this, &MainWindow::englishFlagClicked);
    connect(ui_->frenchFlag, &ClickLabel::clicked, this, &MainWindow::frenchFlagClicked);
    connect(ui_->spanishFlag, &ClickLabel::clicked, this, &MainWindow::spanishFlagClicked);
    connect(ui_->archiveButton, &QPushButton::clicked, this, &MainWindow::archiveClicked);
}

void MainWindow::makeChartWindow() {
    // The chart follows every completed scan; queued, so it runs once the Open handler
    // has stored the scanned file's name.
    chart_ = std::make_unique<ChartWindow>(
        nullptr, [this] { return calendar(); }, services_);
    connect(ui_->chartButton, &QToolButton::clicked, this, &MainWindow::chartClicked);
    connect(
        this, &MainWindow::scanCompleted, chart_.get(),
        [this] { chart_->setSeries(series_, time_); }, Qt::QueuedConnection);
    connect(chart_.get(), &ChartWindow::timeBasisChosen, this,
            // The chart set it in the series' own time_.
            [this](const logger::TimeBasis&) { showTimeBasis(); });
    connect(chart_.get(), &ChartWindow::qualityChosen, this, [this] { showQuality(); });
}

// The notes beside the summary, each where no control of the window has to move for it.
void MainWindow::makeNotes() {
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
    // In the free band between the version and the buttons below it, so no control of the
    // window moves.
    basisNote_ = new QLabel(this);
    basisNote_->setObjectName(QStringLiteral("basisNote"));
    basisNote_->setTextFormat(Qt::PlainText);
    basisNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = basisNote_->font();
    small.setPixelSize(10);
    basisNote_->setFont(small);
    basisNote_->setGeometry(160, 38, 173, 16);
}

void MainWindow::connectCalendar() {
    connect(ui_->calendarButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            chart_->calendarChanged();
            if (archive_) {
                archive_->calendarChanged();
            }
            // An archive series' caption shows its days in the calendar's form.
            if (series_.archived()) {
                showOpenCaption();
            }
        }
    });
}

// Defined here, where the chart, archive and Ui classes are complete: the header only declares
// them, and unique_ptr needs the full type to delete its object.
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

// A close refused during a run is made up for by guarded(), which calls close() again when the
// work has ended and so comes back here with busy_ false.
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
        error = messageOf(e, languageIndex_);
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
    // Clicks and keys are held back here, not thrown away: they are delivered once events are
    // processed without this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::redrawAfterDialog() {
    // Where the dialog was, the window is drawn again before a long run starts.
    letPaintsThrough();
    // repaint() draws inside the call, whereas update() would only ask for a paint that has to
    // wait until events are handled again.
    repaint();
}

// --- Open, Save, About ---------------------------------------------------------------

void MainWindow::openClicked() {
    guarded([this] {
        const bool confirmed = services_.execOpenDialog();
        redrawAfterDialog();
        if (confirmed) {
            const QStringList names = services_.openFileNames();
            // Only a choice of several files uses the list; otherwise the dialog's single name is
            // taken. If the scan throws, the caption line below is not reached and the title stays
            // as it was.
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

// An empty list does nothing. A single name goes through openFile, so guarded() is entered once on
// either path; nested inside another guarded() the work would be dropped.
void MainWindow::openFiles(const QStringList& names) {
    if (names.size() == 1) {
        openFile(names.constFirst());
    } else if (names.size() > 1) {
        guarded([this, names] {
            scanSeries(names);
            // Set after the scan, unlike in openFile: the first file of a join is known only when
            // the scan has put the files in series order.
            services_.setOpenFileName(logFile());
            showOpenCaption();
        });
    }
}

QString MainWindow::text(const char* key) const {
    const std::string_view t = language::chartText(key, languageIndex_);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Called after a scan and again after a language switch, since the sentence is built in the
// current language. Without join figures the text stays empty, which removes the tooltip, and the
// warning sign is hidden.
void MainWindow::showJoinFigures() {
    QString figures;
    if (joinFigures_) {
        // Each arg() fills the lowest-numbered marker still left, so the order of these calls
        // decides which figure goes where in every translation.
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

// For three joined files of which the first is a.log, the title reads "QuilLogNT [a.log + 2]". An
// archive series is named by the caption function that also takes the calendar, so it has to be
// called again when the calendar changes.
void MainWindow::showOpenCaption() {
    const QString caption = series_.archived() ? seriesCaption(series_, calendar())
                                               : seriesCaption(logFile(), seriesFiles_.size());
    setWindowTitle(QStringLiteral("QuilLogNT [") + caption + QLatin1Char(']'));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted on entering brings no drop event, so the user sees at once that
    // the window will not take it.
    if (!busy_ && !droppedLogFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList names = droppedLogFiles(event->mimeData());
    // Tested again because a run may have started since the drag entered the window.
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
        // An archive's series is named with its period too: several periods of one
        // station are saved side by side.
        const archive::ArchivedSeries* archived = series_.archived();
        services_.setSaveFileName(QFileInfo(logFile()).dir().filePath(
            QStringLiteral("OrviQuilCon_") + QString::fromStdString(scanned_.baseSerial) +
            QLatin1Char('_') + QString::fromStdString(scanned_.extSerial) +
            (archived != nullptr ? archivePeriodInName(*archived) : QString()) + periodNamePart() +
            extension));
        const bool confirmed = services_.execSaveDialog();
        redrawAfterDialog();
        if (confirmed && formatAgreesWithName(services_.saveFileName())) {
            convertFile(services_.saveFileName());
        }
    });
}

// With CSV selected and "table.xlsx" typed, said is the XLSX format and differs from selected, so
// the user is asked. Choosing the name's format checks the XLSX button, and the conversion then
// writes that; keeping the selected one writes CSV under the typed name.
bool MainWindow::formatAgreesWithName(const QString& name) {
    const auto selected = static_cast<convert::OutputFormat>(ui_->formatButtons->checkedId());
    auto said = convert::formatOfName(QFileInfo(name).fileName().toStdString());
    QAbstractButton* saidButton =
        said ? ui_->formatButtons->button(static_cast<int>(*said)) : nullptr;
    // No question arises when the name tells no format, tells the selected one, or tells one for
    // which the window has no button to check.
    if (!said || *said == selected || saidButton == nullptr) {
        return true;
    }
    const auto formatName = [](convert::OutputFormat f) {
        // The first character, the dot, is skipped: ".csv" becomes "CSV".
        return QString::fromLatin1(convert::outputExtension(f) + 1).toUpper();
    };
    // The file name and both formats go into one arg() call, which fills all markers in a single
    // pass. In chained calls a "%2" inside the file name would be taken for a marker.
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
            // Checking the button is how the answer reaches convertFile, which takes the format
            // from the button group and not from this method's result.
            saidButton->setChecked(true);
            return true;
        case WindowServices::FormatChoice::Selected:
            return true;
        case WindowServices::FormatChoice::Cancel:
            return false;
    }
    // Reached only by a value outside the enumeration, and treated like a cancel.
    return false;
}

void MainWindow::aboutClicked() {
    if (busy_) {
        return;
    }
    services_.showAbout();
}

void MainWindow::archiveClicked() {
    if (busy_) {
        return;
    }
    if (!archive_) {
        archive_ = std::make_unique<ArchiveWindow>(
            nullptr, [this] { return calendar(); }, services_,
            [this](const archive::SeriesRef& series) { loadSeries(series); });
        archive_->setLanguage(languageIndex_);
        // Beside the main window where the screen has room, so neither hides the other.
        const QRect frame = frameGeometry();
        const QRect beside(frame.topRight() + QPoint(8, 0), archive_->frameGeometry().size());
        if (screen() != nullptr && screen()->availableGeometry().contains(beside)) {
            archive_->move(beside.topLeft());
        }
    }
    archive_->showAndRaise();
}

void MainWindow::chartClicked() {
    if (busy_) {
        return;
    }
    chart_->showAndRaise();
}

logger::CalendarFormat MainWindow::calendar() const {
    // Only id 0 means the standard calendar. Any other id, also the -1 of a group with nothing
    // checked, gives ISO.
    return ui_->calendarButtons->checkedId() == 0 ? logger::CalendarFormat::Standard
                                                  : logger::CalendarFormat::Iso;
}

void MainWindow::scanSeries(const QStringList& paths) {
    // The paths are handed over twice: as the core opens them, and as the window names them, so
    // that scan() can list the latter in series order.
    scan({sourceFiles(paths)}, paths);
}

void MainWindow::loadSeries(const archive::SeriesRef& series) {
    // The name kept for the Open dialog is left alone here, unlike in openFile, as no file was
    // chosen.
    guarded([this, series] {
        scan(series, {});
        showOpenCaption();
    });
}

// Everything that can fail while reading comes before setCurrentSeries. An exception from openPass
// or scanSummary therefore leaves the stored series, files, summary and join figures untouched.
void MainWindow::scan(const archive::SeriesRef& series, const QStringList& paths) {
    const auto source = archive::openPass(series, logger::serialsShownIn(*this));
    // Runs on the window's own thread and calls back into its show methods and setPercent while it
    // reads; the latter keeps the window painted.
    const logger::ScanResult r = logger::scanSummary(*source, calendar(), *this);
    // The files in series order, in the window's own form of their names; of an archive
    // series the downloads it was imported from, without the archive itself (the last).
    QStringList order;
    archive::SeriesRef opened = series;
    if (series.files() != nullptr) {
        // The source's own list replaces the given one, so a later pass for saving or for the
        // chart opens the files in the order this scan found.
        opened = {source->files()};
        // Puts the window's paths into the source's order: given b.log and a.log, with the source
        // listing a.log first, order becomes a.log, b.log. The break takes just the first match
        // for each source file.
        for (const auto& f : source->files()) {
            for (const QString& p : paths) {
                if (QDir::toNativeSeparators(p).toStdString() == f.name) {
                    order.append(p);
                    break;
                }
            }
        }
    } else {
        const auto& files = source->files();
        // Comparing i + 1 with the size leaves out the last entry and also copes with an empty
        // list, where size() - 1 would wrap round to a huge number. Of three entries the first two
        // are taken.
        for (std::size_t i = 0; i + 1 < files.size(); ++i) {
            order.append(fromPath(files[i].path));
        }
    }
    setCurrentSeries(opened, order, r, source->joinFigures());
}

void MainWindow::setCurrentSeries(const archive::SeriesRef& series, const QStringList& files,
                                  const logger::ScanResult& scanned,
                                  std::optional<logger::JoinFigures> join) {
    // The series, its files, their serial numbers and their count are one unit that only a
    // scan which ran to its end replaces: Save always converts the series whose summary
    // was completed.
    series_ = series;
    seriesFiles_ = files;
    scanned_ = scanned;
    joinFigures_ = std::move(join);
    // Its time basis with it: an archive series brings its own, files start in local. A
    // new object, so a chart still showing the last series keeps that series' until it is
    // handed this one.
    time_ = std::make_shared<SeriesTime>();
    if (const auto* archived = series_.archived()) {
        QString refusal;
        try {
            for (const auto& check : archived->clockChecks) {
                time_->clockChecks.push_back(logger::parseClockCheck(check));
            }
            time_->basis = logger::TimeBasis::parse(archived->basis);
        } catch (const logger::TimeBasisError& e) {
            refusal = messageOf(e, languageIndex_);
        } catch (const platform::IoError& e) {
            refusal = messageOf(e, languageIndex_);  // the zones' rules could not be read
        }
        if (!refusal.isEmpty()) {
            time_->basis = {};
            time_->clockChecks.clear();
            services_.showError(this, refusal);
        }
        time_->quality = archivedQuality(*archived);
    }
    showTimeBasis();
    showQuality();
    notLoggerNote_->setVisible(!scanned_.looksLikeLoggerFile);
    showJoinFigures();
    emit scanCompleted();
}

void MainWindow::showTimeBasis() {
    // In the logger's own times (local) and without quality settings the window reads as it
    // always has: no note. Both are the series' state, said in one line in the band under
    // the version: the room between the data group and the conversion's caption holds the
    // choice of the period table.
    QString note;
    QString tip;
    if (!time_->basis.local()) {
        note = text("basisNote").arg(QString::fromStdString(time_->basis.text()));
        if (!time_->clockChecks.empty()) {
            note += QStringLiteral(", ") + text("clockCheckCount").arg(time_->clockChecks.size());
        }
        tip = note;
    }
    if (time_->quality) {
        note += (note.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) + text("qualityNote");
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
               text("qualityNoteTip").arg(QString::fromStdString(time_->quality->name));
    }
    basisNote_->setToolTip(tip);
    basisNote_->setText(
        basisNote_->fontMetrics().elidedText(note, Qt::ElideMiddle, basisNote_->width()));
    basisNote_->setVisible(!note.isEmpty());
}

void MainWindow::showQuality() {
    showTimeBasis();
}

std::optional<SeriesQuality> MainWindow::archivedQuality(const archive::ArchivedSeries& series) {
    try {
        const std::optional<StoredQuality> stored = storedQualityOf(series);
        if (!stored) {
            return std::nullopt;
        }
        // Checked against the series as a file chosen in the chart window is.
        std::vector<std::string> warnings;
        const auto source = archive::openPass(series_);
        return qualityOfText(stored->text, stored->name, quality::planOf(source->header()),
                             warnings);
    } catch (const std::exception& e) {
        // Stored settings the program does not take: the series is shown without them.
        services_.showError(this, messageOf(e, languageIndex_));
    }
    return std::nullopt;
}

convert::ConvertJob MainWindow::saveJob(const QString& output) {
    convert::ConvertJob job =
        convert::jobAfterScan(scanned_, toPath(logFile()), toPath(output),
                              static_cast<convert::OutputFormat>(ui_->formatButtons->checkedId()),
                              calendar(), platform::os::userDecimalSeparator());
    job.basis = time_->basis;
    if (!job.basis.local()) {
        job.clockChecks = time_->clockChecks;
    }
    if (time_->quality) {
        job.quality = time_->quality->settings;
    }
    return job;
}

void MainWindow::convertFile(const QString& output) {
    convert::ConvertJob job = saveJob(output);
    const archive::SeriesRef series = series_;
    if (const auto periods = periodChoice()) {
        savePeriods(job, series, *periods);
        return;
    }
    // An archive series' log book lays its flags over the tests'.
    const std::vector<quality::ManualEntry> entries =
        job.quality ? logBookFlags(series) : std::vector<quality::ManualEntry>{};
    runWhilePainting([&job, &series, &entries](logger::Progress& progress) {
        const auto source = archive::openPass(series);
        std::unique_ptr<quality::FlagPass> flags;
        if (job.quality) {
            const quality::PassOpener open = [&series] { return archive::openPass(series); };
            const logger::ColumnPlan plan = quality::planOf(source->header());
            flags = std::make_unique<quality::FlagPass>(
                *job.quality, plan, open, quality::SeriesTiming{job.basis, job.clockChecks});
            if (series.archived() != nullptr) {
                // Its passes share one connection: the flags stay on this thread.
                archive::overlayEntries(*flags, entries, plan);
            } else if (job.format == convert::OutputFormat::Xlsx) {
                // The tests run beside the workbook's writer, which then only takes their flags.
                flags->findOnThread(open);
            }
        }
        convert::convertSeries(job, *source, progress, flags.get());
    });
}

void MainWindow::runWhilePainting(const std::function<void(logger::Progress&)>& work) {
    ::runWhilePainting(this, work, [this](const ProgressFigures& figures) {
        // A negative value stands for no state, and the gauge then keeps its colour. The
        // percentage is passed on each time, since the gauge itself ignores an unchanged one.
        if (const int state = figures.state(); state >= 0) {
            setState(static_cast<logger::ProgressState>(state));
        }
        ui_->gauge->setProgress(figures.percent());
    });
}

// --- What the scan and the conversion show --------------------------------------------

void MainWindow::showValue(QWidget* label, const std::string& text) {
    auto* l = static_cast<QLabel*>(label);
    l->setText(QString::fromStdString(text));
    setTextColor(l, kValueColor);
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
// Neither button is disabled again by a later scan: if that one fails, the series loaded before is
// still there to be saved and charted.
void MainWindow::showCompleted() {
    ui_->saveButton->setEnabled(true);
    ui_->chartButton->setEnabled(true);
}

// The gauge fills red while a scan or a conversion runs and turns green when it is done.
void MainWindow::setState(logger::ProgressState state) {
    ui_->gauge->setForeColor(state == logger::ProgressState::Running ? Gauge::kRunningColor
                                                                     : Gauge::kDoneColor);
}

// The gauge's figure is compared before and after, not the argument, because the gauge clamps it:
// 120 after 100 changes nothing. Events are handled only on a visible change, so a climb from 0 to
// 100 does so at most 100 times, however often the scan reports.
void MainWindow::setPercent(int percent) {
    const int before = ui_->gauge->progress();
    ui_->gauge->setProgress(percent);
    if (ui_->gauge->progress() != before) {
        letPaintsThrough();
    }
}

// --- Languages ------------------------------------------------------------------------

void MainWindow::startInSystemLanguage(std::string_view languageCode) {
    // Starting takes the same way as a click on a flag. In the default case neither languageIndex
    // nor any caption is touched.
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
    languageIndex_ = index;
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
        const std::string_view t = entry.text[static_cast<std::size_t>(languageIndex_)];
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
    services_.setLanguage(languageIndex_);
    showTimeBasis();
    showQuality();
    chart_->setLanguage(languageIndex_);
    if (archive_) {
        archive_->setLanguage(languageIndex_);
        // Beside the main window where the screen has room, so neither hides the other.
        const QRect frame = frameGeometry();
        const QRect beside(frame.topRight() + QPoint(8, 0), archive_->frameGeometry().size());
        if (screen() != nullptr && screen()->availableGeometry().contains(beside)) {
            archive_->move(beside.topLeft());
        }
    }
    fitTextsToFont();
    emit captionsChanged();
}
