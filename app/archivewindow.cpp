#include "app/archivewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <mutex>

#include "app/backgroundrun.h"
#include "app/dropfiles.h"
#include "app/filepath.h"
#include "app/gauge.h"
#include "app/logbooklist.h"
#include "app/seriescaption.h"
#include "app/windowservices.h"
#include "archive/importline.h"
#include "lang/language.h"

namespace {

// Taken by length, so a zero byte inside the text does not cut it short.
QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Columns comes last so that it counts the others. setLanguage's headers and fillTable's cells are
// listed in this same order, and the columns from Records on are right-aligned, so a new column
// has to fit all three places.
enum Column { Serials, Period, Records, Downloads, Conflicts, Columns };

// What an import on its own thread hands to the window, under `lock`: the lines of the
// files done since the window last showed them, the lines of the files that failed, and
// the file being imported, said beside the gauge (one big file keeps the gauge still for
// a while, and the window must show that it works).
struct ImportLines {
    enum class Outcome { Imported, Failed };

    void add(const QString& line, Outcome outcome) {
        const std::scoped_lock hold(lock);
        lines.append(line);
        if (outcome == Outcome::Failed) {
            failures.append(line);
        }
    }

    std::mutex lock;
    QStringList lines;
    QStringList failures;
    QString current;
};

// Named in its lines by its file name, as the archive keeps it; the whole path stays in
// the download's origin.
std::vector<logger::SourceFile> filesToImport(const QStringList& names) {
    std::vector<logger::SourceFile> files;
    for (const QString& n : names) {
        files.push_back({toPath(n), QFileInfo(n).fileName().toStdString()});
    }
    return files;
}

// Imports the files one after the other into the archive at `location`, on the import's
// thread, each told by a line in the window's language.
void importEach(const std::vector<logger::SourceFile>& files, const std::string& location,
                ImportLines& told, int lang, logger::Progress& progress) {
    using Outcome = ImportLines::Outcome;
    std::unique_ptr<archive::Archive> a;
    try {
        a = archive::openArchive(location, true);
    } catch (const std::exception& e) {
        // Every file is told why it was not imported, as when the archive fails later.
        for (const logger::SourceFile& f : files) {
            told.add(utf8(language::say(archive::notImported(f.name, e), lang)), Outcome::Failed);
        }
        return;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        {
            const std::scoped_lock hold(told.lock);
            told.current = QStringLiteral("\"") + utf8(files[i].name) + QLatin1Char('"');
        }
        try {
            told.add(utf8(language::say(
                         archive::importLine(files[i].name, a->importLoggerFile(files[i])), lang)),
                     Outcome::Imported);
        } catch (const std::exception& e) {
            told.add(messageOf(e, lang), Outcome::Failed);
        }
        progress.setPercent(static_cast<int>((i + 1) * 100 / files.size()));
    }
}

}  // namespace

ArchiveWindow::ArchiveWindow(QWidget* parent, std::function<logger::CalendarFormat()> calendar,
                             WindowServices& services,
                             std::function<void(const archive::SeriesRef&)> load)
    : QWidget(parent, Qt::Window),
      calendar_(std::move(calendar)),
      services_(services),
      load_(std::move(load)),
      location_(archive::defaultArchiveLocation()) {
    setObjectName(QStringLiteral("ArchiveWindow"));
    resize(640, 420);
    setAcceptDrops(true);

    makeArchiveChoice();
    makeSeriesList();
    makeImportControls();
    makePeriodControls();
    layOut();
    connectCommands();

    locationEdit_->setText(shownLocation());
    calendarChanged();
    setLanguage(0);
}

void ArchiveWindow::makeArchiveChoice() {
    locationCaption_ = new QLabel(this);
    locationCaption_->setObjectName(QStringLiteral("ArchiveCaption"));
    locationEdit_ = new QLineEdit(this);
    locationEdit_->setObjectName(QStringLiteral("ArchiveLocation"));
    change_ = new QPushButton(this);
    change_->setObjectName(QStringLiteral("ChangeArchive"));
}

void ArchiveWindow::makeSeriesList() {
    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("SeriesList"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    // The period is the widest text; the figures keep to their own widths.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(Period, QHeaderView::Stretch);
    // Drops reach the window, which imports them, wherever on the list they land.
    table_->setAcceptDrops(false);
    logBook_ = new LogBookList(this);
}

void ArchiveWindow::makeImportControls() {
    import_ = new QPushButton(this);
    import_->setObjectName(QStringLiteral("Import"));
    gauge_ = new Gauge(this);
    gauge_->setObjectName(QStringLiteral("ArchiveGauge"));
    gauge_->setFixedSize(80, 20);
    importState_ = new QLabel(this);
    importState_->setObjectName(QStringLiteral("ImportState"));
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("ImportLog"));
    log_->setReadOnly(true);
    log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log_->setMaximumBlockCount(1000);
}

void ArchiveWindow::makePeriodControls() {
    fromCheck_ = new QCheckBox(this);
    fromCheck_->setObjectName(QStringLiteral("FromCheck"));
    fromEdit_ = new QDateEdit(this);
    fromEdit_->setObjectName(QStringLiteral("From"));
    toCheck_ = new QCheckBox(this);
    toCheck_->setObjectName(QStringLiteral("ToCheck"));
    toEdit_ = new QDateEdit(this);
    toEdit_->setObjectName(QStringLiteral("To"));
    for (QDateEdit* e : {fromEdit_, toEdit_}) {
        e->setCalendarPopup(true);
        e->setDate(QDate::currentDate());
        // Room for the longest day of either calendar beside the popup's arrow.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("28.12.20000")) +
                           e->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16);
    }
    loadButton_ = new QPushButton(this);
    loadButton_->setObjectName(QStringLiteral("Load"));
    loadButton_->setEnabled(false);
}

void ArchiveWindow::layOut() {
    auto* top = new QHBoxLayout;
    top->addWidget(locationCaption_);
    top->addWidget(locationEdit_, 1);
    top->addWidget(change_);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(import_);
    importRow->addWidget(gauge_);
    importRow->addWidget(importState_, 1);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(fromCheck_);
    periodRow->addWidget(fromEdit_);
    periodRow->addSpacing(12);
    periodRow->addWidget(toCheck_);
    periodRow->addWidget(toEdit_);
    periodRow->addStretch(1);
    periodRow->addWidget(loadButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 3);
    layout->addWidget(logBook_, 2);
    layout->addLayout(periodRow);
    layout->addLayout(importRow);
    layout->addWidget(log_, 1);
}

void ArchiveWindow::connectCommands() {
    connect(change_, &QPushButton::clicked, this, &ArchiveWindow::changeClicked);
    connect(locationEdit_, &QLineEdit::returnPressed, this, &ArchiveWindow::locationTyped);
    connect(import_, &QPushButton::clicked, this, &ArchiveWindow::importClicked);
    connect(loadButton_, &QPushButton::clicked, this, &ArchiveWindow::loadClicked);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ArchiveWindow::seriesChosen);
    // A day chosen is a day meant: the end is ticked as soon as its day is edited.
    connect(fromEdit_, &QDateEdit::dateChanged, this, [this] { fromCheck_->setChecked(true); });
    connect(toEdit_, &QDateEdit::dateChanged, this, [this] { toCheck_->setChecked(true); });
}

ArchiveWindow::~ArchiveWindow() = default;

QString ArchiveWindow::text(const char* key) const {
    const std::string_view t = language::chartText(key, lang_);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

void ArchiveWindow::setLanguage(int langIndex) {
    lang_ = langIndex;
    setWindowTitle(text("archive"));
    locationCaption_->setText(text("archiveLabel"));
    change_->setText(text("change"));
    import_->setText(text("import"));
    loadButton_->setText(text("load"));
    fromCheck_->setText(text("from"));
    toCheck_->setText(text("to"));
    table_->setHorizontalHeaderLabels(
        {text("serials"), text("period"), text("records"), text("downloads"), text("conflicts")});
    import_->setToolTip(text("importHint"));
    table_->setToolTip(text("importHint"));
    logBook_->setLanguage(lang_);
}

// The rows are written again from series_ without reading the archive, as just the text of the
// periods depends on the calendar.
void ArchiveWindow::calendarChanged() {
    for (QDateEdit* e : {fromEdit_, toEdit_}) {
        e->setDisplayFormat(dayFormat(calendar_()));
    }
    fillTable();
}

// The archive is read before the window appears, so that it opens on the current series.
void ArchiveWindow::showAndRaise() {
    refresh();
    show();
    raise();
    activateWindow();
}

void ArchiveWindow::setLocation(const std::string& location) {
    location_ = location;
    locationEdit_->setText(shownLocation());
    log_->clear();
    // Another archive's series are not this one's, whether it can be read or not.
    series_.clear();
    fillTable();
    refresh();
}

// A server's address as written, without its password; a file in the system's own way.
QString ArchiveWindow::shownLocation() const {
    const QString shown = utf8(archive::shownLocation(location_));
    return archive::isServerLocation(location_) ? shown : QDir::toNativeSeparators(shown);
}

void ArchiveWindow::refresh() {
    const QString error = readSeries();
    if (!error.isEmpty()) {
        services_.showError(this, error);
    }
}

QString ArchiveWindow::readSeries() {
    std::vector<archive::SeriesInfo> found;
    QString error;
    // A file archive is made by its first import: until then it has no series, and looking
    // at it must not make it. A server is always asked.
    std::error_code absent;
    if (archive::isServerLocation(location_) ||
        std::filesystem::exists(platform::os::pathFromUtf8(location_), absent)) {
        try {
            found = archive::openArchiveToRead(location_)->series();
        } catch (const std::exception& e) {
            // A server lost for a moment leaves the list as it was, not empty.
            unread_ = true;
            return messageOf(e, lang_);
        }
    }
    unread_ = false;
    const int chosen = table_->currentRow();
    const std::int64_t id =
        chosen >= 0 && chosen < static_cast<int>(series_.size()) ? series_[chosen].id : 0;
    series_ = std::move(found);
    fillTable();
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (series_[i].id == id) {
            table_->selectRow(static_cast<int>(i));
        }
    }
    seriesChosen();
    return error;
}

void ArchiveWindow::fillTable() {
    const logger::CalendarFormat calendar = calendar_();
    const QSignalBlocker quiet(table_);
    const int chosen = table_->currentRow();
    table_->setRowCount(static_cast<int>(series_.size()));
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const archive::SeriesInfo& s = series_[i];
        QString serials = utf8(archive::shownStation(s.station));
        if (!s.extension.empty()) {
            serials += QStringLiteral(" / ") + utf8(archive::shownStation(s.extension));
        }
        QString period;
        if (s.first && s.last) {
            period = utf8(logger::instantText(*s.first, calendar)) + QStringLiteral(" \u2013 ") +
                     utf8(logger::instantText(*s.last, calendar));
        }
        const QString cells[Columns] = {serials, period, QString::number(s.records),
                                        QString::number(s.downloads), QString::number(s.conflicts)};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= Records) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table_->setItem(static_cast<int>(i), c, item);
        }
    }
    if (chosen >= 0 && chosen < table_->rowCount()) {
        table_->selectRow(chosen);
    }
}

void ArchiveWindow::seriesChosen() {
    const int row = table_->currentRow();
    const bool chosen =
        !table_->selectedItems().isEmpty() && row >= 0 && row < static_cast<int>(series_.size());
    loadButton_->setEnabled(chosen);
    if (chosen) {
        showPeriodEnds();
    }
    const QString unread = logBook_->showSeries(
        location_, chosen ? series_[static_cast<std::size_t>(row)].id : 0, calendar_());
    if (!unread.isEmpty()) {
        services_.showError(this, unread);
    }
}

void ArchiveWindow::showPeriodEnds() {
    // A new series is offered whole: the edits show its first day and the day after its
    // last, unticked, ready to narrow it.
    const archive::SeriesInfo& s = series_[static_cast<std::size_t>(table_->currentRow())];
    // dateChanged stands for an edit by the user and ticks the box; dates set by the program must
    // not count as one.
    const QSignalBlocker quietFrom(fromEdit_);
    const QSignalBlocker quietTo(toEdit_);
    if (s.first && s.last) {
        fromEdit_->setDate(dayOf(*s.first));
        // loadClicked takes an end as the start of its day. With the last record on 14 March at
        // 10:30 the edit shows 15 March; 14 March would leave that day's records out.
        toEdit_->setDate(dayOf(*s.last).addDays(1));
    }
    fromCheck_->setChecked(false);
    toCheck_->setChecked(false);
}

void ArchiveWindow::loadClicked() {
    const int row = table_->currentRow();
    if (busy_ || row < 0 || row >= static_cast<int>(series_.size())) {
        return;
    }
    const archive::SeriesInfo& s = series_[static_cast<std::size_t>(row)];
    archive::ArchivedSeries chosen{.location = location_,
                                   .id = s.id,
                                   .period = {},
                                   .station = s.station,
                                   .first = s.first,
                                   .last = s.last,
                                   .basis = s.basis,
                                   .clockChecks = s.clockChecks};
    if (fromCheck_->isChecked()) {
        chosen.period.from = startOf(fromEdit_->date());
    }
    if (toCheck_->isChecked()) {
        chosen.period.to = startOf(toEdit_->date());
    }
    if (chosen.period.from && chosen.period.to && *chosen.period.to <= *chosen.period.from) {
        services_.showError(this, text("periodBackwards"));
        return;
    }
    load_(archive::SeriesRef{chosen});
    // Records without a time belong to no period: a narrowed series is told what it lacks.
    if (!chosen.period.whole()) {
        try {
            const std::int64_t left =
                archive::openArchiveToRead(location_)->recordsWithoutTime(chosen.id);
            if (left > 0) {
                log_->appendPlainText(text("leftOutOfPeriod").arg(left));
            }
        } catch (const std::exception& e) {
            services_.showError(this, messageOf(e, lang_));
        }
    }
}

void ArchiveWindow::importClicked() {
    // One dialog, one import at a time: a click while the dialog is up is none.
    if (busy_) {
        return;
    }
    busy_ = true;
    const bool confirmed = services_.execOpenDialogOver(this);
    busy_ = false;
    if (!confirmed) {
        return;
    }
    const QStringList names = services_.openFileNames();
    importFiles(names.size() > 1 ? names : QStringList{services_.openFileName()});
}

void ArchiveWindow::changeClicked() {
    if (busy_) {
        return;
    }
    const QString name =
        services_.askArchiveName(this, locationEdit_->text(), text("archiveFilter"));
    // An empty name leaves the archive as it is. toStdString gives UTF-8, which is what readSeries
    // expects of location_.
    if (!name.isEmpty()) {
        setLocation(name.toStdString());
    }
}

void ArchiveWindow::locationTyped() {
    const QString typed = locationEdit_->text().trimmed();
    // The same address again after a failure is taken as typed: a password it carried
    // before (a wrong one) is not tried again, and pgpass.conf or PGPASSWORD is read anew.
    if (busy_ || typed.isEmpty() || (typed == shownLocation() && !unread_)) {
        // Nothing new: the location stays as it was given, a password included.
        locationEdit_->setText(shownLocation());
        if (!busy_ && !typed.isEmpty()) {
            refresh();
        }
        return;
    }
    const std::string location = typed.toStdString();
    setLocation(archive::isServerLocation(location)
                    ? location
                    : QDir::fromNativeSeparators(typed).toStdString());
}

void ArchiveWindow::importFiles(const QStringList& names) {
    if (busy_ || names.isEmpty()) {
        return;
    }
    busy_ = true;
    const std::vector<logger::SourceFile> files = filesToImport(names);
    ImportLines told;
    const auto show = [this, &told](const ProgressFigures& f) {
        gauge_->setProgress(f.percent());
        const std::scoped_lock hold(told.lock);
        for (const QString& line : told.lines) {
            log_->appendPlainText(line);
        }
        told.lines.clear();
        importState_->setText(told.current.isEmpty() ? QString()
                                                     : text("importingFile").arg(told.current));
    };
    gauge_->setProgress(0);
    gauge_->setForeColor(Gauge::kRunningColor);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        const std::string location = location_;
        runWhilePainting(
            this,
            [&files, &location, &told, lang = lang_](logger::Progress& progress) {
                importEach(files, location, told, lang, progress);
            },
            show);
    } catch (const std::exception& e) {
        told.failures.append(messageOf(e, lang_));
    }
    QApplication::restoreOverrideCursor();
    importState_->clear();
    for (const QString& line : told.lines) {
        log_->appendPlainText(line);
    }
    // Green says that something went in: a run in which every file failed stays red.
    if (told.failures.size() < static_cast<qsizetype>(files.size())) {
        gauge_->setForeColor(Gauge::kDoneColor);
    }
    busy_ = false;
    // An archive that could not be read after the import keeps its list as it was, and is
    // not reported on top of the files that failed for the same reason.
    if (const QString error = readSeries(); !error.isEmpty() && told.failures.isEmpty()) {
        told.failures.append(error);
    }
    if (!told.failures.isEmpty()) {
        services_.showError(this, told.failures.join(QLatin1Char('\n')));
    }
}

void ArchiveWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !droppedLogFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void ArchiveWindow::dropEvent(QDropEvent* event) {
    const QStringList names = droppedLogFiles(event->mimeData());
    if (busy_ || names.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // As in the main window: the import runs once the drop is finished.
    QMetaObject::invokeMethod(
        this, [this, names] { importFiles(names); }, Qt::QueuedConnection);
}
