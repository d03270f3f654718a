#include "app/chartwindow.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "app/chartview.h"
#include "app/filepath.h"
#include "app/logbookbands.h"
#include "app/logbookdialog.h"
#include "app/qualitydialog.h"
#include "app/qualityfile.h"
#include "app/report.h"
#include "app/seriescaption.h"
#include "app/svgexport.h"
#include "app/windowservices.h"
#include "convert/job.h"
#include "convert/outputtarget.h"
#include "lang/language.h"
#include "logger/join.h"
#include "logger/timebasis.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

ChartWindow::ChartWindow(QWidget* parent, std::function<logger::CalendarFormat()> calendar,
                         WindowServices& services)
    : QWidget(parent, Qt::Window), calendar_(std::move(calendar)), services_(services) {
    setObjectName(QStringLiteral("ChartWindow"));
    resize(900, 640);
    makeViews();
    makeButtons();
    makeTimeChoices();
    layOut();
    connectCommands();
    setLanguage(0);
}

void ChartWindow::makeViews() {
    view_ = new ChartView(this);
    view_->setObjectName(QStringLiteral("Chart"));
    view_->setFormats(calendar_,
                      [] { return QString::fromStdString(platform::os::userDecimalSeparator()); });
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    usage_ = new QLabel(this);
    checkTitle_ = new QLabel(this);
    report_ = new QPlainTextEdit(this);
    report_->setObjectName(QStringLiteral("Report"));
    report_->setReadOnly(true);
    // The check lines up in columns; the system's own fixed-width font exists on every
    // system, where a family name such as "monospace" may not.
    report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void ChartWindow::makeButtons() {
    reset_ = new QPushButton(this);
    reset_->setObjectName(QStringLiteral("ResetZoom"));
    png_ = new QPushButton(this);
    png_->setObjectName(QStringLiteral("SavePng"));
    svg_ = new QPushButton(this);
    svg_->setObjectName(QStringLiteral("SaveSvg"));
    reportButton_ = new QPushButton(this);
    reportButton_->setObjectName(QStringLiteral("SaveReport"));
    pdfButton_ = new QPushButton(this);
    pdfButton_->setObjectName(QStringLiteral("SavePdfReport"));
    // The quality settings belong to the series like its time basis, and are chosen here
    // for the same reason: their flags show at once in the chart.
    qualityButton_ = new QPushButton(this);
    qualityButton_->setObjectName(QStringLiteral("QualityControl"));
    qualityMenu_ = new QMenu(qualityButton_);
    qualityMenu_->setObjectName(QStringLiteral("QualityMenu"));
    qualityMenu_->addAction(QString(), this, &ChartWindow::openQuality)
        ->setObjectName(QStringLiteral("OpenQuality"));
    qualityMenu_->addAction(QString(), this, &ChartWindow::editQuality)
        ->setObjectName(QStringLiteral("EditQuality"));
    qualityMenu_->addAction(QString(), this, &ChartWindow::clearQuality)
        ->setObjectName(QStringLiteral("ClearQuality"));
    qualityButton_->setMenu(qualityMenu_);
}

void ChartWindow::makeTimeChoices() {
    // The time basis belongs to the series, which the main window keeps; it is chosen here
    // because its effect shows at once in the chart and the check (the summer time changes
    // stop being gaps and steps back).
    basisLabel_ = new QLabel(this);
    basisChoice_ = new QComboBox(this);
    basisChoice_->setObjectName(QStringLiteral("TimeBasis"));
    basisChoice_->setEditable(true);
    basisChoice_->setInsertPolicy(QComboBox::NoInsert);
    basisChoice_->addItems({QStringLiteral("local"), QStringLiteral("UTC"),
                            QStringLiteral("UTC+01:00"), QStringLiteral("Europe/Berlin"),
                            QStringLiteral("Europe/Paris"), QStringLiteral("Europe/Madrid"),
                            QStringLiteral("Europe/London")});
    basisChoice_->setMinimumContentsLength(14);
    basisLabel_->setBuddy(basisChoice_);
    axisChoice_ = new QComboBox(this);
    axisChoice_->setObjectName(QStringLiteral("TimeAxis"));
    axisChoice_->addItems({QString(), QString()});
    axisChoice_->setEnabled(false);
}

void ChartWindow::layOut() {
    // The commands in two toolbars, the view's and the exports', so that the window fits a
    // screen 1024 pixels wide in every language; the mouse's hint wraps under the chart.
    viewBar_ = new QToolBar(this);
    viewBar_->setObjectName(QStringLiteral("ViewCommands"));
    viewBar_->addWidget(reset_);
    viewBar_->addSeparator();
    viewBar_->addWidget(basisLabel_);
    viewBar_->addWidget(basisChoice_);
    viewBar_->addWidget(axisChoice_);
    exportBar_ = new QToolBar(this);
    exportBar_->setObjectName(QStringLiteral("ExportCommands"));
    for (QPushButton* b : {png_, svg_, reportButton_, pdfButton_}) {
        exportBar_->addWidget(b)->setVisible(b != svg_ || svgExportAvailable());
    }
    // What judges the values in a bar of its own: beside the view's choices or the exports
    // it would run past a screen 1024 pixels wide in French and Spanish on Windows.
    auto* judgeBar = new QToolBar(this);
    judgeBar->setObjectName(QStringLiteral("JudgeCommands"));
    judgeBar->addWidget(qualityButton_);
    // An action of the bar, not a button beside the others: it is there for an archive
    // series only.
    noteAction_ = judgeBar->addAction(QString());
    auto* noteButton = qobject_cast<QToolButton*>(judgeBar->widgetForAction(noteAction_));
    noteButton->setObjectName(QStringLiteral("LogBookNote"));
    noteButton->setAutoRaise(false);  // framed, as the buttons beside it
    noteAction_->setVisible(false);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(viewBar_);
    buttons->addWidget(exportBar_);
    buttons->addWidget(judgeBar);
    usage_->setWordWrap(true);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(checkTitle_);
    lowerLayout->addWidget(report_);
    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(view_, 1);
    upperLayout->addWidget(readout_);
    upperLayout->addWidget(usage_);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
}

void ChartWindow::connectCommands() {
    connect(reset_, &QPushButton::clicked, view_, &ChartView::resetZoom);
    connect(png_, &QPushButton::clicked, this, &ChartWindow::exportPng);
    connect(svg_, &QPushButton::clicked, this, &ChartWindow::exportSvg);
    connect(reportButton_, &QPushButton::clicked, this, &ChartWindow::exportReport);
    connect(pdfButton_, &QPushButton::clicked, this, &ChartWindow::exportPdf);
    connect(view_, &ChartView::readout, readout_, &QLabel::setText);
    connect(basisChoice_, &QComboBox::activated, this,
            [this](int index) { chooseBasis(basisChoice_->itemText(index)); });
    connect(basisChoice_->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { chooseBasis(basisChoice_->currentText()); });
    connect(axisChoice_, &QComboBox::activated, this, &ChartWindow::chooseAxis);
    connect(noteAction_, &QAction::triggered, this, &ChartWindow::noteStretch);
}

ChartWindow::~ChartWindow() = default;

QString ChartWindow::text(const char* key) const {
    // The text is a view with its own length, so the size is passed along instead of relying on a
    // terminating zero.
    const std::string_view t = language::chartText(key, lang_);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

void ChartWindow::setLanguage(int langIndex) {
    lang_ = langIndex;
    reset_->setText(text("reset"));
    png_->setText(text("png"));
    svg_->setText(text("svg"));
    reportButton_->setText(text("report"));
    pdfButton_->setText(text("pdf"));
    usage_->setText(text("usage"));
    basisLabel_->setText(text("timeBasis") + QLatin1Char(' '));
    basisChoice_->setItemText(0, text("localBasis"));
    basisChoice_->setEditText(basisText());
    axisChoice_->setItemText(0, text("axisLogger"));
    axisChoice_->setItemText(1, text("axisUtc"));
    checkTitle_->setText(text("check"));
    qualityButton_->setText(text("qualityControl"));
    const QList<QAction*> qualityActions = qualityMenu_->actions();
    qualityActions[0]->setText(text("qualityOpen"));
    qualityActions[1]->setText(text("qualityEdit"));
    qualityActions[2]->setText(text("qualityOff"));
    qualityActions[2]->setEnabled(time_->quality.has_value());
    noteAction_->setText(logBookText("noteCommand", lang_));
    noteAction_->setToolTip(logBookText("noteHint", lang_));
    view_->setTexts(text("gap"), text("back"), text("empty"), text("baseDevice"),
                    text("extensionDevice"), text("boundary"), text("conflict"));
    view_->setFlagTexts(text("flagSuspect"), text("flagFail"));
    setWindowTitle(series_.empty() ? text("chart")
                                   : text("chart") + QStringLiteral(" [") +
                                         seriesCaption(series_, calendar_()) + QLatin1Char(']'));
}

void ChartWindow::setSeries(archive::SeriesRef series, std::shared_ptr<SeriesTime> time) {
    series_ = std::move(series);
    stale_ = true;
    time_ = std::move(time);
    basisChoice_->setEditText(basisText());
    axisChoice_->setEnabled(!time_->basis.local());
    if (time_->basis.local()) {
        axisChoice_->setCurrentIndex(0);
    }
    setLanguage(lang_);
    noteAction_->setVisible(series_.archived() != nullptr);  // a file has no log book
    if (isVisible()) {
        load();
    }
}

void ChartWindow::showAndRaise() {
    // A window that was hidden gets its showEvent within this call, so a stale series is already
    // loaded when the check is renewed below.
    show();
    raise();
    activateWindow();
    // The calendar format may have changed since the report was made.
    refreshReport();
}

void ChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events also arrive when a minimised window is restored; the flag keeps those from
    // reading the files again.
    if (stale_) {
        load();
    }
}

QString ChartWindow::basisText() const {
    return time_->basis.local() ? text("localBasis") : QString::fromStdString(time_->basis.text());
}

bool ChartWindow::chooseBasis(const QString& typed) {
    // "local" is a word of the window's language too.
    const QString chosen = typed.trimmed() == text("localBasis") ? QStringLiteral("local") : typed;
    if (chosen.toStdString() == time_->basis.text()) {
        basisChoice_->setEditText(basisText());
        return true;
    }
    std::string refusal;
    try {
        time_->basis = logger::TimeBasis::parse(chosen.toStdString());
    } catch (const logger::TimeBasisError& e) {
        refusal = messageOf(e, lang_).toStdString();
    } catch (const platform::IoError& e) {
        refusal = messageOf(e, lang_).toStdString();  // the zones' rules could not be read
    }
    if (!refusal.empty()) {
        // Back to the basis in force, so the box never shows one that is not.
        basisChoice_->setEditText(basisText());
        services_.showError(this, QString::fromStdString(refusal));
        return false;
    }
    basisChoice_->setEditText(basisText());
    axisChoice_->setEnabled(!time_->basis.local());
    if (time_->basis.local()) {
        axisChoice_->setCurrentIndex(0);
    }
    emit timeBasisChosen(time_->basis);
    reloadIfShown();
    return true;
}

void ChartWindow::chooseAxis(int axis) {
    axisChoice_->setCurrentIndex(time_->basis.local() ? 0 : axis);
    reloadIfShown();
}

logger::ColumnPlan ChartWindow::seriesPlan() {
    const auto source = archive::openPass(series_);
    const logger::ColumnPlan plan = quality::planOf(source->header());
    // A settings file saved from here is never written over a file of the series, also
    // before the chart was first loaded.
    protected_ = convert::sourcePaths(*source);
    source->close();
    return plan;
}

void ChartWindow::takeQuality(std::optional<SeriesQuality> quality,
                              const std::vector<std::string>& warnings) {
    time_->quality = std::move(quality);
    setLanguage(lang_);
    emit qualityChosen();
    // A table for a quantity the series lacks is left out: said, not refused.
    if (!warnings.empty()) {
        QStringList lines;
        for (const std::string& w : warnings) {
            lines.append(QString::fromStdString(language::say(w, lang_)));
        }
        services_.showError(this, lines.join(QLatin1Char('\n')));
    }
    reloadIfShown();
}

void ChartWindow::openQuality() {
    if (series_.empty()) {
        return;
    }
    const QString name = services_.askOpenName(this, text("qualityFilter"));
    if (!name.isEmpty()) {
        chooseQualityFile(name);
    }
}

bool ChartWindow::chooseQualityFile(const QString& file) {
    std::vector<std::string> warnings;
    std::optional<SeriesQuality> taken;
    try {
        taken = qualityOfFile(toPath(file), QDir::toNativeSeparators(file).toStdString(),
                              seriesPlan(), warnings);
    } catch (const std::exception& e) {
        // The settings in force stay: a refused file changes nothing.
        services_.showError(this, messageOf(e, lang_));
        return false;
    }
    takeQuality(std::move(taken), warnings);
    return true;
}

void ChartWindow::editQuality() {
    if (series_.empty()) {
        return;
    }
    std::optional<logger::ColumnPlan> plan;
    try {
        plan = seriesPlan();
    } catch (const std::exception& e) {
        services_.showError(this, messageOf(e, lang_));
        return;
    }
    std::optional<quality::Settings> current;
    if (time_->quality) {
        current = time_->quality->settings;
    }
    // Proposed beside the first file read, named after it (an archive series after its
    // station).
    const QFileInfo log(protected_.empty() ? QString() : fromPath(protected_.front()));
    const auto* archived = series_.archived();
    const QString proposed = log.dir().filePath(
        (archived != nullptr ? QString::fromStdString(archived->station) : log.completeBaseName()) +
        QStringLiteral("_qc.toml"));
    const QString unnamed =
        time_->quality ? QString::fromStdString(time_->quality->name) : proposed;
    QualityDialog* dialog = nullptr;
    const auto save = [this, &dialog, &plan, proposed](const std::string& settings) {
        const QString name = services_.askSaveName(dialog, proposed, text("qualityFilter"));
        if (name.isEmpty()) {
            return false;
        }
        std::vector<std::string> warnings;
        std::optional<SeriesQuality> taken;
        try {
            // Never over a file of the series.
            convert::saveBytes(toPath(name), protected_, settings);
            taken = qualityOfText(settings, QDir::toNativeSeparators(name).toStdString(), *plan,
                                  warnings);
        } catch (const std::exception& e) {
            services_.showError(dialog, messageOf(e, lang_));
            return false;
        }
        takeQuality(std::move(taken), warnings);
        return true;
    };
    QualityDialog d(this, *plan, current, lang_, QDir::toNativeSeparators(unnamed).toStdString(),
                    save,
                    [this, &dialog](const QString& error) { services_.showError(dialog, error); });
    dialog = &d;
    d.exec();
}

void ChartWindow::clearQuality() {
    if (time_->quality) {
        takeQuality(std::nullopt, {});
    }
}

void ChartWindow::reloadIfShown() {
    stale_ = true;
    if (isVisible() && !series_.empty()) {
        load();
    }
}

void ChartWindow::load() {
    stale_ = false;
    try {
        const auto source = archive::openPass(series_);
        logger::ChartTimes times;
        if (!time_->basis.local()) {
            times.basis = time_->basis;
            times.clockChecks = time_->clockChecks;
            times.utc = axisChoice_->currentIndex() == 1;
        }
        // The flags in the same pass as the chart's data, the flags' own passes beside it.
        std::unique_ptr<ChartFlags> flags;
        if (time_->quality) {
            quality::SeriesTiming timing;
            if (!time_->basis.local()) {
                timing.basis = time_->basis;
                timing.clockChecks = time_->clockChecks;
            }
            flags = std::make_unique<ChartFlags>(
                time_->quality->settings, quality::planOf(source->header()),
                [series = series_] { return archive::openPass(series); }, timing,
                logBookFlags(series_));
        }
        auto d =
            std::make_unique<logger::ChartData>(logger::loadChart(*source, times, flags.get()));
        loadLogBook(*d, series_, times);
        // The log book's periods are the logger's times, which the UTC axis does not draw.
        noteAction_->setEnabled(!times.utc);
        protected_ = convert::sourcePaths(*source);
        view_->setData(nullptr);
        data_ = std::move(d);
        tally_.reset();
        if (flags) {
            flags->close();
            tally_ = flags->tally();
        }
    } catch (const std::exception& e) {
        services_.showError(this, messageOf(e, lang_));
        return;
    }
    view_->setData(data_.get());
    readout_->clear();
    refreshReport();
}

QString ChartWindow::reportText() const {
    if (!data_) {
        return {};
    }
    std::string report;
    if (data_->utc) {
        report = utcCheckText();
    } else if (data_->join) {
        report = logger::joinReport(*data_->join, data_->check, calendar_(), true);
    } else {
        report = logger::checkReport(platform::pathText(series_.files()->front().path),
                                     data_->check, calendar_(), true);
    }
    // With quality settings the check ends with their lines, as `--check --qc` writes them.
    if (tally_ && time_->quality) {
        report = quality::withQualityLines(
            report, quality::checkLines(time_->quality->name, *tally_, calendar_()));
    }
    return QString::fromStdString(report);
}

std::string ChartWindow::utcCheckText() const {
    // On the UTC axis the check's times are the axis' (UTC), and so are the conflicts'
    // here, where the join names them in the logger's time; a record without an instant
    // has only the logger's, and says so, so that no line mixes the two unmarked.
    const logger::CalendarFormat calendar = calendar_();
    const logger::ChartData& d = *data_;
    std::string conflicts;
    if (d.join) {
        std::optional<logger::TimeBasis> basis;
        if (!d.check.basis.empty() && !d.join->conflicts.empty()) {
            basis = logger::TimeBasis::parse(d.check.basis);
        }
        const bool placed = d.conflictTimes.size() == d.join->conflicts.size();
        for (std::size_t i = 0; i < d.join->conflicts.size(); ++i) {
            const auto& k = d.join->conflicts[i];
            conflicts += "conflict: " +
                         (placed ? logger::instantText(d.conflictTimes[i], calendar)
                                 : logger::instantText(k.time, calendar) + " logger time") +
                         " in " + k.name + " against " + k.earlierName +
                         logger::conflictNote(basis, k.time) + '\n';
        }
    }
    std::string s = "times: UTC\n" + logger::basisLine(d.check);
    s += d.join ? logger::joinLines(*d.join)
                : "file: " + platform::pathText(series_.files()->front().path) + '\n';
    std::string lines = logger::checkLines(d.check, calendar, false, conflicts);
    lines.pop_back();  // the block's blank line, after the records without an instant
    for (const auto& u : d.check.invalid) {
        lines += "invalid record " + std::to_string(u.record) + ": " +
                 logger::dateText(u.bytes[0], u.bytes[1], u.bytes[2], calendar) + ' ' +
                 logger::timeText(u.bytes[3], u.bytes[4]) + " logger time\n";
    }
    return s + lines + '\n';
}

void ChartWindow::calendarChanged() {
    setLanguage(lang_);  // an archive series' title shows its days in the calendar's form
    refreshReport();
    view_->update();
}

void ChartWindow::refreshReport() {
    report_->setPlainText(reportText());
}

// An archive series gives exactly one entry, its caption, which pdfBytes relies on. Otherwise
// data_ must be loaded: a join lists each of its files, a plain series its first. Folders are
// dropped, so "logs/a.bin" becomes "a.bin".
QStringList ChartWindow::exportFiles() const {
    if (const auto* archived = series_.archived()) {
        return {archiveCaption(*archived, calendar_())};
    }
    if (data_->join) {
        QStringList names;
        for (const auto& name : data_->join->names) {
            names.append(QFileInfo(QString::fromStdString(name)).fileName());
        }
        return names;
    }
    return {QFileInfo(fromPath(series_.files()->front().path)).fileName()};
}

QString ChartWindow::exportTitle() const {
    // The period of the records in view, not of the room left around them, rounded as the
    // report's page of the same range.
    const auto [start, end] =
        shownPeriod(*data_, data_->timeOf(view_->rangeStart()), data_->timeOf(view_->rangeEnd()));
    return reportTitle(*data_, exportFiles(), start, end, calendar_(), lang_);
}

QFont ChartWindow::titleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QRect ChartWindow::titleRect() const {
    // Wrapped rather than cut where the station, the files and the period are wider than
    // the picture, and kept clear of its right edge.
    const QRect room(8, 4, std::max(1, view_->width() - 56), 10000);
    const QRect needed = QFontMetrics(titleFont())
                             .boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, exportTitle());
    return {room.topLeft(), QSize(room.width(), std::max(kTitleBand - 8, needed.height()))};
}

QSize ChartWindow::exportSize() const {
    return view_->size() + QSize(0, titleRect().bottom() + 5);
}

void ChartWindow::drawExport(QPainter& p) const {
    // A picture that stands alone: a title (station, file, period shown) above the chart
    // and its legend.
    const QRect title = titleRect();
    const int band = title.bottom() + 5;
    p.fillRect(QRect(0, 0, view_->width(), band), Qt::white);
    p.setFont(titleFont());
    p.setPen(Qt::black);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, exportTitle());
    p.save();
    p.translate(0, band);
    view_->render(p, view_->size());
    p.restore();
}

QByteArray ChartWindow::pngBytes() const {
    QImage image(exportSize(), QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is encoded; an image should not be
        // saved while a painter is still active on it.
        QPainter p(&image);
        drawExport(p);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ChartWindow::svgBytes() const {
    return renderSvg(exportSize(), exportTitle(), [this](QPainter& p) { drawExport(p); });
}

void ChartWindow::save(const QString& suffix, const char* filterKey,
                       const std::function<QByteArray()>& bytes) {
    if (!data_) {
        return;
    }
    // Beside the first file read; an archive series is named after its station.
    const QFileInfo log(protected_.empty() ? QString() : fromPath(protected_.front()));
    const auto* archived = series_.archived();
    const QString proposed = log.dir().filePath(
        (archived != nullptr ? QString::fromStdString(archived->station) : log.completeBaseName()) +
        suffix);
    const QString name = services_.askSaveName(this, proposed, text(filterKey));
    if (name.isEmpty()) {
        return;
    }
    try {
        const QByteArray b = bytes();
        // No export is ever written over any file of the series.
        convert::saveBytes(toPath(name), protected_,
                           std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    } catch (const std::exception& e) {
        services_.showError(this, messageOf(e, lang_));
    }
}

void ChartWindow::exportPng() {
    save(QStringLiteral(".png"), "pngFilter", [this] { return pngBytes(); });
}

void ChartWindow::exportSvg() {
    // Hiding the button is not enough, as this method is public and can be called without it.
    if (!svgExportAvailable()) {
        return;
    }
    save(QStringLiteral(".svg"), "svgFilter", [this] { return svgBytes(); });
}

QByteArray ChartWindow::pdfBytes() const {
    ReportInput in;
    in.data = data_.get();
    in.files = exportFiles();
    if (series_.archived() != nullptr) {
        in.series = in.files.constFirst();
    }
    in.calendar = calendar_();
    in.decimalSeparator = platform::os::userDecimalSeparator();
    in.language = lang_;
    if (view_->zoomed()) {
        in.zoom = std::make_pair(view_->rangeStart(), view_->rangeEnd());
    }
    in.pass = [this] { return archive::openPass(series_); };
    if (tally_ && time_->quality) {
        in.tally = &*tally_;
        in.qualityName = QString::fromStdString(time_->quality->name);
    }
    return reportPdf(in);
}

void ChartWindow::exportPdf() {
    save(QStringLiteral(".pdf"), "pdfFilter", [this] { return pdfBytes(); });
}

void ChartWindow::exportReport() {
    save(QStringLiteral("_check.txt"), "txtFilter", [this] {
        // The text is the same as in the check pane, with its line ends converted to the system's
        // for the file.
        return QByteArray::fromStdString(
            platform::os::withSystemLineEnds(reportText().toStdString()));
    });
}

void ChartWindow::noteStretch() {
    const archive::ArchivedSeries* archived = series_.archived();
    if (!data_ || archived == nullptr || data_->utc) {
        return;
    }
    if (const auto entry = addLogEntryOver(this, services_, *archived, *data_, view_->rangeStart(),
                                           view_->rangeEnd(), calendar_(), lang_)) {
        data_->notes.push_back(chartNoteOf(*entry, *data_));
        view_->update();
    }
}
