#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/seriestime.h"
#include "archive/seriesref.h"
#include "logger/chartdata.h"
#include "logger/recordsource.h"
#include "quality/flags.h"

class ChartView;
class WindowServices;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QComboBox;
class QToolBar;
class QMenu;
class QAction;

// The one chart window: the readings of the file of the last completed scan as panes on
// one time axis, the readout of the point under the mouse, the check of the record times,
// and exports of the picture and the check. It never blocks the main window.
class ChartWindow : public QWidget {
    Q_OBJECT
  public:
    ChartWindow(QWidget* parent, std::function<logger::CalendarFormat()> calendar,
                WindowServices& services);
    ~ChartWindow() override;

    // The series of the last completed scan (one file, the downloads of a join, or a
    // series of the archive), with its time basis and clock checks, the main window's own
    // object; read at once while the window is shown, else when it is next shown.
    void setSeries(archive::SeriesRef series, std::shared_ptr<SeriesTime> time);
    // The same with a time basis and clock checks of the chart's own, for a chart without
    // a main window.
    void setSeries(archive::SeriesRef series, logger::TimeBasis basis = {},
                   std::vector<logger::ClockCheck> clockChecks = {}) {
        setSeries(std::move(series), std::make_shared<SeriesTime>(SeriesTime{
                                         std::move(basis), std::move(clockChecks), std::nullopt}));
    }
    void setSeries(std::vector<logger::SourceFile> files) {
        setSeries(archive::SeriesRef(std::move(files)));
    }
    // The calendar format was switched: the check text and the axis follow it.
    void calendarChanged();
    void showAndRaise();
    void setLanguage(int langIndex);

    void exportPng();
    void exportSvg();
    void exportReport();
    // The report of the file as a PDF.
    void exportPdf();

    const logger::ChartData* data() const { return data_.get(); }
    const std::optional<quality::FlagTally>& tally() const { return tally_; }
    // The basis the chart is read in: the series', or the one chosen here since.
    const logger::TimeBasis& timeBasis() const { return time_->basis; }
    const std::vector<logger::ClockCheck>& clockChecks() const { return time_->clockChecks; }
    // Takes a basis typed or picked ("local" also in the window's language); a word that
    // names none is shown in an error box and the choice stays as it was. A basis taken is
    // told by timeBasisChosen. Returns whether it was taken.
    bool chooseBasis(const QString& text);
    // The time axis and readout: the logger's times (0) or UTC (1), with a basis only.
    void chooseAxis(int axis);
    // Quality control of the current series ("Quality control…"): settings read from a
    // file the user picks, checked against the series (a refusal is shown in the error box
    // and the settings stay as they were); the tests edited in the dialog and saved as a
    // file; or none. Each is the current series' at once, told by qualityChosen, and the
    // chart is flagged by them. Returns whether settings were taken.
    void openQuality();
    bool chooseQualityFile(const QString& file);
    void editQuality();
    void clearQuality();
    const std::optional<SeriesQuality>& quality() const { return time_->quality; }
    QMenu* qualityMenu() const { return qualityMenu_; }
    ChartView* chart() const { return view_; }
    // An archive series' stretch shown (as a drag chooses it) given a log-book entry through
    // its dialog, stored at once and drawn as its band.
    void noteStretch();
    QString reportText() const;

    // The picture and the report as bytes, as the exports write them.
    QByteArray pngBytes() const;
    QByteArray svgBytes() const;
    QByteArray pdfBytes() const;
    // The title line of exported pictures: station, file, the period shown.
    QString exportTitle() const;
    QStringList exportFiles() const;

  signals:
    // The user chose another basis for the series: the main window keeps it.
    void timeBasisChosen(const logger::TimeBasis& basis);
    // The user chose quality settings for the series, or none: the main window notes it.
    void qualityChosen();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The constructor's steps, in the order the controls are made.
    void makeViews();
    void makeButtons();
    void makeTimeChoices();
    void layOut();
    void connectCommands();

    void load();
    // The table's columns of the series, for its quality settings.
    logger::ColumnPlan seriesPlan();
    // Settings taken for the series: kept, noted, the chart flagged again.
    void takeQuality(std::optional<SeriesQuality> quality,
                     const std::vector<std::string>& warnings);
    void reloadIfShown();
    void refreshReport();
    // The basis as the box shows it: "local" in the window's language.
    QString basisText() const;
    // The check as reportText gives it on the UTC axis.
    std::string utcCheckText() const;
    void save(const QString& suffix, const char* filterKey,
              const std::function<QByteArray()>& bytes);
    static constexpr int kTitleBand = 24;
    QSize exportSize() const;
    QFont titleFont() const;
    QRect titleRect() const;
    void drawExport(QPainter& p) const;
    QString text(const char* key) const;

    std::function<logger::CalendarFormat()> calendar_;
    WindowServices& services_;
    archive::SeriesRef series_;
    // The files the series was read from, the archive's included: no export goes over one.
    std::vector<std::filesystem::path> protected_;
    bool stale_ = false;
    std::unique_ptr<logger::ChartData> data_;
    // The flags' counts and stretches of data_, read with it; none without settings.
    std::optional<quality::FlagTally> tally_;
    int lang_ = 0;

    ChartView* view_;
    QLabel* readout_;
    QLabel* usage_;
    QLabel* checkTitle_;
    QPlainTextEdit* report_;
    QPushButton* reset_;
    QPushButton* png_;
    QPushButton* svg_;
    QPushButton* pdfButton_ = nullptr;
    QPushButton* reportButton_;
    QLabel* basisLabel_;
    QComboBox* basisChoice_;
    QComboBox* axisChoice_;
    QPushButton* qualityButton_ = nullptr;
    QMenu* qualityMenu_ = nullptr;
    QToolBar* viewBar_;
    QToolBar* exportBar_;
    QAction* noteAction_ = nullptr;
    std::shared_ptr<SeriesTime> time_ = std::make_shared<SeriesTime>();  // the series'
};
