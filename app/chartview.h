#pragma once

#include <QFontMetrics>
#include <QLineF>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "logger/chartaxis.h"
#include "logger/chartdata.h"

// Draws a logger file's series as panes stacked on one time axis. Each repaint reduces
// the records to one stroke per pixel column (its minimum to its maximum), so a repaint
// costs the same at every zoom and no spike is lost. A gap breaks the lines and is
// shaded; a step back or a repeated time gets a marker and breaks the line; a join's
// conflicting records are marks of their own, off the line.
class ChartView : public QWidget {
    Q_OBJECT
  public:
    explicit ChartView(QWidget* parent = nullptr);

    // The data stays owned by the caller and must outlive its use here.
    void setData(const logger::ChartData* data);
    // The legend's and the empty chart's texts, and the names of the two devices, which
    // tell the panes and readings of equal headings ("°C") apart.
    void setTexts(const QString& gap, const QString& back, const QString& empty,
                  const QString& base, const QString& extension, const QString& boundary,
                  const QString& conflict);
    // The legend's texts of the quality flags' marks.
    void setFlagTexts(const QString& suspect, const QString& fail);
    // A pane's title: the table's heading, then the device and its serial number.
    QString paneTitle(const logger::Series& s) const;
    // A reading's name in the readout: the heading and the device.
    QString readingName(const logger::Series& s) const;
    // What the readout and the axis need at the moment they are drawn.
    void setFormats(std::function<logger::CalendarFormat()> calendar,
                    std::function<QString()> decimalSeparator);

    // The shown time range in minutes; the view never leaves the data's extent.
    void setRange(double start, double end);
    double rangeStart() const { return range_.start(); }
    double rangeEnd() const { return range_.end(); }
    // Whether the shown range is narrower than the whole file.
    bool zoomed() const {
        return range_.start() > range_.fullStart() || range_.end() < range_.fullEnd();
    }
    void resetZoom();
    // Zooms by `factor` (< 1 closer) keeping the time under x fixed.
    void zoomAt(double x, double factor);
    void panBy(double pixels);

    // Draws the whole chart at `size` (also for the picture exports).
    void render(QPainter& p, QSize size);

    // The time axis carries at least this many labels where they fit (a printed page wants
    // more than a window's 90 pixels a label give).
    void setMinTimeLabels(int n) { minTimeLabels_ = n; }
    // The time axis in ISO 8601 when the calendar is ISO ("2024-01-01", "08:00"), as a
    // printed report shows its times, instead of the table's text.
    void setReadableTimes(bool on) { readableTimes_ = on; }
    // The time axis's ticks at a plot width of `plotWidth` pixels; none without a placed
    // record, whose times would be made up.
    std::vector<logger::TimeTick> timeAxis(int plotWidth, const QFontMetrics& fm) const;
    // What the legend lists: only the marks drawn in the shown range.
    struct Legend {
        bool gap = false;
        bool back = false;
        bool boundary = false;
        bool conflict = false;
        bool suspect = false;  // a value flagged 3, 4
        bool fail = false;
    };
    // The marks of flagged values the last rendering drew: pane (series), record (a placed
    // record's index, or a conflict's), flag code and the mark's centre. At most one mark of
    // each code per pixel column and pane for the placed records.
    struct FlagMark {
        std::size_t series = 0;
        std::size_t record = 0;
        std::uint8_t code = 0;
        QPointF at;
        bool conflict = false;
    };
    const std::vector<FlagMark>& flagMarks() const { return flagMarks_; }
    Legend legend() const;

    // The plot area's left edge and width at the current size.
    int plotLeft() const { return kLeft; }
    int plotWidth(int widgetWidth) const;
    double xOfTime(double t) const;

    // The readout of the record nearest to x, as the table writes it; empty without data.
    QString readoutAt(int x) const;
    // The record nearest to the time under x; -1 without data.
    std::ptrdiff_t recordAtX(double x) const;

  signals:
    void readout(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    static constexpr int kLeft = 64;
    static constexpr int kRight = 12;
    static constexpr int kTop = 6;
    static constexpr int kAxis = 48;  // two lines of ticks, one of legend

    // One stretch of the series that runs forward in time, reduced to the columns it
    // reaches: slots firstSlot, firstSlot + 1, ... per series.
    struct ReducedRun {
        int firstSlot = 0;
        logger::Minutes leftTime = 0;  // the records in the outer slots
        logger::Minutes rightTime = 0;
        std::vector<std::vector<logger::Column>> series;
    };

    // The geometry of one rendering, shared by its steps.
    struct Frame {
        int w = 1;  // plot width
        int plotBottom = 0;
        double paneHeight = 0;
        double start = 0;  // the shown range
        double span = 1;
        QFontMetrics fm;
        double xOf(double t) const { return kLeft + (t - start) / span * w; }
    };

    void reduce(int columns);
    void drawGaps(QPainter& p, const Frame& f) const;
    void drawTimeAxis(QPainter& p, const Frame& f) const;
    void drawPane(QPainter& p, const Frame& f, std::size_t series);
    void drawBoundaries(QPainter& p, const Frame& f) const;
    void drawBacks(QPainter& p, const Frame& f) const;
    void drawHoverLine(QPainter& p, const Frame& f) const;
    void drawLines(QPainter& p, const ReducedRun& run, std::size_t series, int w,
                   const std::function<double(double)>& xOf,
                   const std::function<double(std::int32_t)>& yOf);
    void drawFlags(QPainter& p, std::size_t series, const Frame& f,
                   const std::function<double(std::int32_t)>& yOf);
    void drawConflicts(QPainter& p, const logger::Series& s,
                       const std::function<double(double)>& xOf,
                       const std::function<double(std::int32_t)>& yOf) const;
    double fractionOf(double x) const;
    QString readoutOf(std::ptrdiff_t record) const;
    // The pane under y, -1 outside every pane.
    int paneAt(int y) const;
    void drawLegend(QPainter& p, const QFontMetrics& fm, int w, int ly) const;

    int minTimeLabels_ = 0;
    bool readableTimes_ = false;

    const logger::ChartData* data_ = nullptr;
    logger::TimeRange range_;
    logger::NearestRecord nearest_;
    QString baseText_ = QStringLiteral("base");
    QString extensionText_ = QStringLiteral("extension");
    mutable QString decimalText_;  // as looked up at the last paint
    mutable std::string decimalStd_;
    mutable std::string groupStd_;
    QString gapText_, backText_, emptyText_, boundaryText_, conflictText_;
    QString suspectText_ = QStringLiteral("Suspect");
    QString failText_ = QStringLiteral("Fail");
    // Per series the placed records flagged 3 or 4, in record order.
    std::vector<std::vector<std::size_t>> flagged_;
    std::vector<FlagMark> flagMarks_;
    std::function<logger::CalendarFormat()> calendar_;
    std::function<QString()> decimal_;

    // The last reduction, kept while the range and the width stay.
    double reducedStart_ = 0, reducedEnd_ = 0;
    int reducedColumns_ = -1;
    std::vector<std::int32_t> slots_;
    std::vector<std::pair<std::size_t, std::size_t>> runBounds_;  // logger::forwardRuns
    // The check's gaps and steps back, the downloads' boundaries and the conflicts where the
    // chart draws them (ChartData::axisOf).
    std::vector<logger::TimeCheck::Gap> gaps_;
    std::vector<logger::TimeCheck::Back> backs_;
    std::vector<logger::Minutes> boundaries_;
    std::vector<logger::Minutes> conflictTimes_;
    std::vector<ReducedRun> runs_;
    std::vector<std::uint8_t> breaks_;
    std::vector<QLineF> lines_;  // scratch of one pane's strokes
    std::vector<QRectF> dots_;

    // Mouse: a dragged range (left) or a pan (right, middle); the readout's record.
    enum class Drag { None, Range, Pan } drag_ = Drag::None;
    QPoint pressAt_;
    QPoint mouseAt_;
    logger::TimeRange pressRange_;
    std::ptrdiff_t hover_ = -1;
    int hoverPane_ = -1;
};
