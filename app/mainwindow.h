#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <optional>

#include "app/seriestime.h"
#include "archive/seriesref.h"
#include "convert/job.h"
#include "convert/periods.h"
#include "logger/decoders.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "logger/timebasis.h"

namespace Ui {
class MainWindow;
}
class WindowServices;
class ChartWindow;
class ArchiveWindow;
class QLabel;
class QComboBox;
class QSpinBox;

// The main window: open a logger file, show its summary, save its conversion.
class MainWindow : public QWidget, public logger::ScanView {
    Q_OBJECT
  public:
    // Builds the window from its design and runs startInSystemLanguage with the system's language.
    explicit MainWindow(WindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The current series: how it is opened again, its files in series order (one, the
    // downloads of a join, or those an archive series was imported from), the first of
    // them, and its summary.
    const archive::SeriesRef& series() const { return series_; }
    const QStringList& seriesFiles() const { return seriesFiles_; }
    QString logFile() const { return seriesFiles_.value(0); }
    const logger::ScanResult& scanned() const { return scanned_; }
    // What the series' logger clock showed and how it was corrected: an archive series'
    // own, `local` for files opened, or what the chart window chose since. Save converts in
    // it, and the main window notes it.
    const logger::TimeBasis& timeBasis() const { return time_->basis; }
    const std::vector<logger::ClockCheck>& clockChecks() const { return time_->clockChecks; }
    // The series' quality settings: none for files opened, an archive series' own, or
    // what the chart window chose since. Save writes the flag columns with them.
    const std::optional<SeriesQuality>& quality() const { return time_->quality; }
    // The job Save runs for `output`, as the window's choices and the series set it.
    convert::ConvertJob saveJob(const QString& output);
    // The window's language, an index of lang/language.h's tables.
    std::int32_t languageIndex() const { return languageIndex_; }

    void startInSystemLanguage(std::string_view languageCode);
    void openClicked();
    void saveClicked();
    void aboutClicked();
    void chartClicked();
    void archiveClicked();
    ArchiveWindow* archiveWindow() const { return archive_.get(); }
    void germanFlagClicked();
    void englishFlagClicked();
    void frenchFlagClicked();
    void spanishFlagClicked();
    void applyCaptions();

    // Reads the series of the files (one file, or downloads to join) and shows its summary;
    // only a scan that ran to its end makes it the current series, so a failed one leaves
    // the series loaded before.
    void scanSeries(const QStringList& paths);
    // Reads a series of the archive as scanSeries reads files; a failure leaves the series
    // loaded before and is shown in the error box.
    void loadSeries(const archive::SeriesRef& series);
    void convertFile(const QString& output);

    // Scans a file named on the command line or dropped on the window, as if it had been
    // confirmed in the Open dialog.
    void openFile(const QString& name);
    // Files named on the command line or dropped: one is opened, several are joined.
    void openFiles(const QStringList& names);

    // What the scan and the conversion show.
    void setState(logger::ProgressState state) override;
    void setPercent(int percent) override;
    void showBaseSerial(const std::string& text) override;
    void showExtSerial(const std::string& text) override;
    void showStart(const std::string& text) override;
    void showCount(const std::string& text) override;
    void showCompleted() override;

  signals:
    // After applyCaptions has set the captions.
    void captionsChanged();
    // After a scan has run to its end and its file became the one Save converts.
    void scanCompleted();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The constructor's steps, in the order the window is made.
    void setUpControls();
    void connectButtons();
    void makeChartWindow();
    void makeNotes();
    void connectCalendar();

    QString text(const char* key) const;
    logger::CalendarFormat calendar() const;
    void fitTextsToFont();
    void showValue(QWidget* label, const std::string& text);
    void showOpenCaption();
    // The count row's tooltip and warning sign: what the join of the series did.
    void showJoinFigures();
    // Whether to go on with a typed output name: its extension says the selected format,
    // says none, or the user chose which format to write (the radio button follows).
    bool formatAgreesWithName(const QString& name);
    // Runs a handler's work; an error ends it and is shown in the error box. While it
    // runs, no other handler starts: input waits until it has ended.
    void guarded(const std::function<void()>& work);
    // Lets the window repaint during a long run without handling any input, so areas a
    // dialog covered do not stay stale until the run ends.
    void letPaintsThrough();
    // Runs `work` on a thread of its own while the window keeps painting and its gauge
    // follows the work's progress; input waits. What the work throws is thrown here.
    void runWhilePainting(const std::function<void(logger::Progress&)>& work);
    // Reads the series and shows its summary; `paths` are its files as the window names
    // them, none for an archive series.
    void scan(const archive::SeriesRef& series, const QStringList& paths);
    void redrawAfterDialog();
    void setLanguage(int index);

    std::unique_ptr<Ui::MainWindow> ui_;
    WindowServices& services_;
    std::int32_t languageIndex_ = 0;
    bool busy_ = false;
    bool closePending_ = false;
    // The one chart window, shown by chartButton: a window of its own, not a child, so
    // no language switch or search of the main window's controls reaches into it.
    std::unique_ptr<ChartWindow> chart_;
    // The archive window, made when it is first asked for, a window of its own too.
    std::unique_ptr<ArchiveWindow> archive_;
    // Beside the summary while the scanned file does not look like a logger file.
    QLabel* notLoggerNote_ = nullptr;
    QLabel* conflictNote_ = nullptr;
    // The series' time basis, above the version's row.
    QLabel* basisNote_ = nullptr;
    void showTimeBasis();
    // That flags are on, under the summary, beside the conversion's gauge.
    void showQuality();
    // An archive series' own quality settings, checked against it; none where it has none.
    std::optional<SeriesQuality> archivedQuality(const archive::ArchivedSeries& series);

    // The one place the current series is set.
    void setCurrentSeries(const archive::SeriesRef& series, const QStringList& files,
                          const logger::ScanResult& scanned,
                          std::optional<logger::JoinFigures> join);
    archive::SeriesRef series_;
    QStringList seriesFiles_;
    logger::ScanResult scanned_;
    std::optional<logger::JoinFigures> joinFigures_;  // none for one file
    // The current series' time basis and clock checks, handed to the chart with it.
    std::shared_ptr<SeriesTime> time_ = std::make_shared<SeriesTime>();

    // The choice beside Save of the table it writes (savechoice.cpp): every record, the
    // default, or the period table of the current series, complete from a percent.
    void makePeriodChoice();
    void showPeriodCaptions();
    std::optional<convert::PeriodOptions> periodChoice() const;
    // What the proposed name carries for the chosen table: nothing for the record table.
    QString periodNamePart() const;
    void savePeriods(const convert::ConvertJob& job, const archive::SeriesRef& series,
                     const convert::PeriodOptions& options);
    QComboBox* periodChoice_ = nullptr;
    QSpinBox* completeChoice_ = nullptr;
};
