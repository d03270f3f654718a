/*
 * Draws logger records as line charts, one pane per series on a shared time axis, and turns mouse
 * input into zooming, panning and a readout of the record under the cursor. setData derives what
 * painting needs from the data: the time range, the forward runs, the gaps and marks on the drawn
 * axis, and the flagged records. Each paint goes through render, which has reduce condense the
 * records to one entry per pixel column and then draws layer by layer. Mouse handlers change the
 * range or the hovered record and ask for a repaint. All drawing reads the same range_, so lines,
 * marks, ticks and legend agree.
 */
#include "app/chartview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "app/logbookbands.h"
#include "app/qualityfile.h"

namespace {

const QColor kLine{0x1F, 0x5F, 0xBF};
// The last figure is the alpha value, 0x60 of 0xFF, so the shade is translucent and two fills on
// one spot come out darker than one.
const QColor kGapShade{0xF5, 0xB0, 0x41, 0x60};
const QColor kBoundary{0x2E, 0x8B, 0x57};
const QColor kBack{0xC0, 0x20, 0x20};
const QColor kConflict{0x8E, 0x24, 0xAA};
// The quality flags' marks: a hollow orange circle for suspect, a filled red square for fail.
const QColor kSuspect{0xE6, 0x7E, 0x00};
const QColor kFail{0xD0, 0x10, 0x10};
const QColor kGrid{0xE2, 0xE6, 0xEC};
const QColor kFrame{0x80, 0x88, 0x94};

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Mouse tracking delivers moves without a pressed button, which the hover readout needs.
// WA_OpaquePaintEvent stops Qt from clearing the background, so render has to fill the whole area
// itself. The two default functions let the chart paint before setFormats is called, since calling
// an empty std::function throws.
ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(320, 240);
    setAttribute(Qt::WA_OpaquePaintEvent);
    calendar_ = [] { return logger::CalendarFormat::Standard; };
    decimal_ = [] { return QStringLiteral("."); };
}

// The pointer is kept and read again at each paint and mouse move, so the data must stay alive
// until another pointer or null is set. Data changed in place needs a new call, because the lists
// built here are copies. The hovered record is dropped since its index belongs to the old records,
// and a column count of -1 matches no real width, which makes the next paint reduce afresh.
void ChartView::setData(const logger::ChartData* data) {
    data_ = data;
    reducedColumns_ = -1;
    hover_ = -1;
    flagged_.clear();
    flagMarks_.clear();
    if (data_ == nullptr) {
        range_ = {};
        nearest_ = {};
        runBounds_.clear();
        gaps_.clear();
        backs_.clear();
        boundaries_.clear();
        conflictTimes_.clear();
    } else {
        range_ = logger::TimeRange(data_->drawn(), data_->check.interval);
        nearest_ = logger::NearestRecord(data_->drawn());
        runBounds_ = logger::forwardRuns(data_->drawn());
        // Moves a time of the logger's calendar to its place on the drawn axis, the scale that
        // drawn() and range_ use. Gaps, steps back, boundaries and conflicts all pass through it;
        // one left unconverted would be painted beside the records it belongs to. The copies are
        // converted, not the data's own lists.
        const auto at = [this](logger::Minutes t) {
            return static_cast<logger::Minutes>(data_->axisOf(static_cast<double>(t)));
        };
        gaps_ = data_->check.gaps;
        for (auto& g : gaps_) {
            g.from = at(g.from);
            g.to = at(g.to);
        }
        backs_ = data_->check.backs;
        for (auto& b : backs_) {
            b.from = at(b.from);
            b.to = at(b.to);
        }
        boundaries_.clear();
        for (const logger::Minutes t : data_->boundaries) {
            boundaries_.push_back(at(t));
        }
        conflictTimes_.clear();
        for (const logger::Minutes t : data_->conflictTimes) {
            conflictTimes_.push_back(at(t));
        }
        // One list per series of the record numbers whose flag code is 3 (suspect) or 4 (fail), in
        // record order. Painting and the legend walk these short lists instead of testing each
        // record's flag again.
        flagged_.resize(data_->series.size());
        for (std::size_t i = 0; i < data_->series.size(); ++i) {
            const auto& flags = data_->series[i].flags;
            for (std::size_t k = 0; k < flags.size(); ++k) {
                const std::uint8_t code = flagOfChart(flags[k]).code;
                if (code == 3 || code == 4) {
                    flagged_[i].push_back(k);
                }
            }
        }
    }
    update();
}

void ChartView::setFlagTexts(const QString& suspect, const QString& fail) {
    suspectText_ = suspect;
    failText_ = fail;
    update();
}

void ChartView::setTexts(const QString& gap, const QString& back, const QString& empty,
                         const QString& base, const QString& extension, const QString& boundary,
                         const QString& conflict) {
    conflictText_ = conflict;
    boundaryText_ = boundary;
    gapText_ = gap;
    backText_ = back;
    emptyText_ = empty;
    baseText_ = base;
    extensionText_ = extension;
    update();
}

// Any device other than the base is captioned and numbered as the extension.
QString ChartView::paneTitle(const logger::Series& s) const {
    const bool base = s.column.device == logger::Device::Base;
    const std::string& serial = base ? data_->baseSerial : data_->extSerial;
    return utf8(s.title) + QStringLiteral("  \u00B7  ") + (base ? baseText_ : extensionText_) +
           QLatin1Char(' ') + utf8(serial);
}

QString ChartView::readingName(const logger::Series& s) const {
    return utf8(s.title) + QStringLiteral(" (") +
           (s.column.device == logger::Device::Base ? baseText_ : extensionText_) +
           QLatin1Char(')');
}

// Both functions are called without a check, so neither may be empty. Nothing is repainted here:
// the axis takes up the new formats at the next paint, and until then readouts keep the separator
// looked up before.
void ChartView::setFormats(std::function<logger::CalendarFormat()> calendar,
                           std::function<QString()> decimalSeparator) {
    calendar_ = std::move(calendar);
    decimal_ = std::move(decimalSeparator);
}

void ChartView::setRange(double start, double end) {
    range_.set(start, end);
    update();
}

void ChartView::resetZoom() {
    range_.reset();
    update();
}

// At least 1, however narrow the widget, because fractionOf and panBy divide by it.
int ChartView::plotWidth(int widgetWidth) const {
    return std::max(1, widgetWidth - kLeft - kRight);
}

double ChartView::xOfTime(double t) const {
    return kLeft + (t - range_.start()) / range_.span() * plotWidth(width());
}

// 0 at the plot's left edge and 1 at its right. A position in the margins gives a value below 0 or
// above 1; it is not clamped here.
double ChartView::fractionOf(double x) const {
    return (x - kLeft) / plotWidth(width());
}

void ChartView::zoomAt(double x, double factor) {
    range_.zoomAt(fractionOf(x), factor);
    update();
}

// The sign is turned because the content follows the hand: 100 pixels to the right on a plot 500
// wide hands the range -0.2, towards earlier times.
void ChartView::panBy(double pixels) {
    range_.panBy(-pixels / plotWidth(width()));
    update();
}

// The result is kept for as long as the width and both ends of the range stay the same, so a
// repaint for a moved cursor costs no new pass over the records. setData voids it through
// reducedColumns_.
void ChartView::reduce(int columns) {
    if (reducedColumns_ == columns && reducedStart_ == range_.start() &&
        reducedEnd_ == range_.end()) {
        return;
    }
    reducedColumns_ = columns;
    reducedStart_ = range_.start();
    reducedEnd_ = range_.end();
    // The view holds the start, the minutes per column and the number of columns: 1440 minutes
    // over 720 columns make 2 minutes each. The slots it leads to are numbered 1 to columns inside
    // the plot, with 0 for the left neighbour and columns + 1 for the right one.
    const logger::TimeView view{range_.start(), range_.span() / columns, columns};
    // Each stretch that runs forward in time is reduced on its own: after a step back of
    // the clock the records of the two stretches share columns, and one stroke through
    // both would paint a block between two lines.
    runs_.resize(runBounds_.size());
    const std::span<const logger::Minutes> times(data_->drawn());
    for (std::size_t r = 0; r < runBounds_.size(); ++r) {
        const auto [begin, end] = runBounds_[r];
        ReducedRun& run = runs_[r];
        logger::placeRecords(times.subspan(begin, end - begin), view, slots_);
        // With a single run the whole span from slot 0 to columns + 1 is reduced, so an entry's
        // index is its slot number.
        run.firstSlot = 0;
        int last = columns + 1;
        if (runBounds_.size() > 1) {
            // Only the columns a stretch reaches: many short stretches stay cheap.
            run.firstSlot = columns + 2;
            // Starting values beyond either end, so that the first slot found replaces both. A run
            // with no slot in reach keeps last below firstSlot, which is an empty span. Negative
            // slots stand for records that belong to no column.
            last = -1;
            for (const std::int32_t slot : slots_) {
                if (slot >= 0) {
                    run.firstSlot = std::min(run.firstSlot, slot);
                    last = std::max(last, slot);
                }
            }
        }
        run.series.resize(data_->series.size());
        for (std::size_t i = 0; i < data_->series.size(); ++i) {
            const std::span<const std::int32_t> numbers(data_->series[i].numbers);
            logger::reduceSeries(slots_, numbers.subspan(begin, end - begin), run.firstSlot, last,
                                 run.series[i]);
        }
        // The true times of the neighbours outside the plot are kept because drawLines places
        // those two by time, not by column. A line that leaves the view thus keeps its real slope
        // up to the edge.
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] == 0) {
                run.leftTime = times[begin + i];
            } else if (slots_[i] == columns + 1) {
                run.rightTime = times[begin + i];
            }
        }
    }
    // Uses the same view as the records, since drawLines looks the breaks up by slot number.
    logger::gapBreaks(gaps_, view, breaks_);
}

// The selection rectangle is laid over the finished chart here and not in render, so a chart
// rendered to another painter does not carry it.
void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    render(p, size());
    if (drag_ == Drag::Range) {
        const int a = std::min(pressAt_.x(), mouseAt_.x());
        const int b = std::max(pressAt_.x(), mouseAt_.x());
        p.fillRect(QRect(a, kTop, b - a, height() - kAxis - kTop), QColor(0x1F, 0x5F, 0xBF, 0x30));
    }
}

void ChartView::render(QPainter& p, QSize size) {
    // Covers the whole area before anything else, also when there is no data and the method ends
    // early: without Qt's own clearing, the previous picture would otherwise stay visible.
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const int panes = data_ == nullptr ? 0 : static_cast<int>(data_->series.size());
    if (panes == 0) {
        return;
    }
    // The separator is looked up once a paint; the readouts until the next paint use it.
    decimalText_ = decimal_();
    decimalStd_ = decimalText_.toStdString();
    // Digits grouped the way that goes with the separator: "1,000.5", "1.000,5", else
    // with a narrow no-break space.
    groupStd_ = decimalStd_ == "." ? "," : decimalStd_ == "," ? "." : "\u202F";
    // drawFlags appends to this list pane by pane, so it is emptied once per paint and afterwards
    // holds the marks of the last picture.
    flagMarks_.clear();
    // The panes share the height between the top margin and the axis equally. The division relies
    // on the return above for a chart without panes.
    const Frame f{.w = std::max(1, size.width() - kLeft - kRight),
                  .plotBottom = size.height() - kAxis,
                  .paneHeight = static_cast<double>(size.height() - kAxis - kTop) / panes,
                  .start = range_.start(),
                  .span = range_.span(),
                  .fm = QFontMetrics(p.font())};
    if (!data_->times.empty()) {
        reduce(f.w);
    }
    // The order decides what covers what: gaps, log book bands and grid lie beneath the panes'
    // lines, while boundaries, steps back and the hover line run over them.
    drawGaps(p, f);
    drawLogBookBands(
        p, *data_,
        [&f](std::size_t i) {
            return QRectF(kLeft, kTop + static_cast<double>(i) * f.paneHeight, f.w,
                          f.paneHeight - 4);
        },
        [&f](double t) { return f.xOf(t); }, kLeft, kLeft + f.w);
    drawTimeAxis(p, f);
    for (int i = 0; i < panes; ++i) {
        drawPane(p, f, static_cast<std::size_t>(i));
    }
    drawBoundaries(p, f);
    drawBacks(p, f);
    drawHoverLine(p, f);
    drawLegend(p, f.fm, f.w, size.height() - f.fm.height() - 1);
    // The time axis in UTC says so, under its first label, as every text of that axis does.
    if (data_->utc) {
        p.setPen(Qt::black);
        p.drawText(QPointF(kLeft, size.height() - 1 - f.fm.descent()), QStringLiteral("UTC"));
    }
}

// Gaps: shaded across every pane, behind the lines. Gaps closer than a pixel are merged
// first: shaded one over the other they would add up to a darker colour than the legend's.
void ChartView::drawGaps(QPainter& p, const Frame& f) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    // An empty run to begin with: its end lies before its start, so the first flush paints
    // nothing.
    double runFrom = 0;
    double runTo = -1;
    const auto flush = [&] {
        if (runTo > runFrom) {
            p.fillRect(QRectF(runFrom, kTop, runTo - runFrom, f.plotBottom - kTop), kGapShade);
        }
    };
    std::vector<std::pair<double, double>> spans;
    for (const auto& g : gaps_) {
        // Both ends are cut to the plot. A gap wholly outside the view ends up with b not above a
        // and is dropped.
        const double a = std::max<double>(f.xOf(g.from), kLeft);
        const double b = std::min<double>(f.xOf(g.to), kLeft + f.w);
        if (b > a) {
            // Widened to whole pixels, so a gap from 100.2 to 100.4 is shaded from 100 to 101 and
            // stays visible.
            spans.emplace_back(std::floor(a), std::max(std::floor(a) + 1, std::ceil(b)));
        }
    }
    // The merge below compares a span with the current run alone, so the spans must come in order
    // of their left ends. Spans 10-12, 12-15 and 20-21 give two fills, 10-15 and 20-21.
    std::sort(spans.begin(), spans.end());
    for (const auto& [a, b] : spans) {
        if (a > runTo) {
            flush();
            runFrom = a;
        }
        runTo = std::max(runTo, b);
    }
    flush();
}

// Ticks on calendar boundaries; at 0:00 the date, elsewhere the time.
void ChartView::drawTimeAxis(QPainter& p, const Frame& f) const {
    for (const auto& tick : timeAxis(f.w, f.fm)) {
        const double x = f.xOf(tick.t);
        p.setPen(kGrid);
        p.drawLine(QPointF(x, kTop), QPointF(x, f.plotBottom));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, f.plotBottom), QPointF(x, f.plotBottom + 3));
        // A label centred on a tick near either end is moved in, so it is never cut at the
        // widget's edge (a report's last date lost its last digit).
        const auto label = [&](const std::string& s, double y) {
            const QString t = utf8(s);
            const double half = f.fm.horizontalAdvance(t) / 2.0 + 1;
            // A tick at 10 whose label has a half width of 30 gets its label centred at 30. The
            // inner max keeps the upper bound from falling below the lower one in a widget
            // narrower than the label, which std::clamp does not allow.
            const double centre = std::clamp(x, half, std::max(half, width() - half));
            p.drawText(QRectF(centre - 60, y, 120, f.fm.height()), Qt::AlignHCenter, t);
        };
        label(tick.label, f.plotBottom + 3);
        if (!tick.date.empty()) {
            label(tick.date, f.plotBottom + 3 + f.fm.height());
        }
    }
}

// One pane: frame and title, its value axis over what is in view, the lines of each
// stretch, the conflicting records and the hovered record.
void ChartView::drawPane(QPainter& p, const Frame& f, std::size_t i) {
    const logger::Series& s = data_->series[i];
    // Four pixels stay free below each frame: with 200 pixels per pane the frame is 196 tall and
    // the next one starts 200 below.
    const QRectF pane(kLeft, kTop + static_cast<double>(i) * f.paneHeight, f.w, f.paneHeight - 4);
    const QRectF plot = pane.adjusted(0, f.fm.height() + 2, 0, -2);
    p.setPen(kFrame);
    p.drawRect(pane);
    p.setPen(Qt::black);
    p.drawText(pane.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop, paneTitle(s));
    if (data_->times.empty()) {
        // Inside each pane, so that the note never runs across a pane's border.
        p.drawText(plot, Qt::AlignCenter,
                   f.fm.elidedText(emptyText_, Qt::ElideRight, static_cast<int>(plot.width())));
        return;
    }
    // The vertical range of what is in view, conflicting records included.
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    // Slots 0 and f.w + 1 are left out: they hold neighbours outside the view, and an outlier
    // there would stretch the axis for values nobody sees.
    for (const ReducedRun& run : runs_) {
        const auto& cols = run.series[i];
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const int c = run.firstSlot + static_cast<int>(k);
            if (c >= 1 && c <= f.w && cols[k].has) {
                lo = std::min(lo, cols[k].lo);
                hi = std::max(hi, cols[k].hi);
            }
        }
    }
    // conflictNumbers runs parallel to the conflict times, one raw number for each in every
    // series.
    for (std::size_t k = 0; k < conflictTimes_.size(); ++k) {
        if (conflictTimes_[k] >= f.start && conflictTimes_[k] <= range_.end()) {
            lo = std::min(lo, s.conflictNumbers[k]);
            hi = std::max(hi, s.conflictNumbers[k]);
        }
    }
    // Still the starting values, so nothing of this series is in view. The pane keeps its frame
    // and title and gets no axis.
    if (lo > hi) {
        return;
    }
    const logger::ValueRange v = logger::paneRange(lo, hi, s.factor);
    // Higher values lie further up, at smaller y. With the bottom at 200, a height of 100 and a
    // range of 10 to 20, the value 15 lands at 150. yOf does the same for a raw stored number,
    // multiplied by the series' factor first.
    const auto yOfValue = [&](double value) {
        return plot.bottom() - (value - v.lo) / (v.hi - v.lo) * plot.height();
    };
    const auto yOf = [&](std::int32_t n) { return yOfValue(n * s.factor); };
    // Value axis.
    const int room = std::max(1, static_cast<int>(plot.height() / (f.fm.height() + 2)));
    // Asks for no more labels than fit above one another: a plot 50 pixels tall with 14 pixel text
    // has room for 50 / 16, so 3. Six is the limit for tall panes.
    for (const double t : logger::valueTicks(v.lo, v.hi, std::min(6, room))) {
        const double y = yOfValue(t);
        p.setPen(kGrid);
        p.drawLine(QPointF(kLeft + 1, y), QPointF(kLeft + f.w - 1, y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - f.fm.height() / 2.0, kLeft - 4, f.fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   utf8(logger::axisNumberText(t, decimalStd_, groupStd_)));
    }

    // Lines run on to the neighbours outside the view, and the clip cuts them inside the frame.
    // The restore at the end lifts it again, as the next pane and the marks across all panes lie
    // outside it.
    p.save();
    p.setClipRect(pane.adjusted(1, 1, -1, -1));
    const auto xOf = [&f](double t) { return f.xOf(t); };
    for (const ReducedRun& run : runs_) {
        drawLines(p, run, i, f.w, xOf, yOf);
    }
    drawConflicts(p, s, xOf, yOf);
    if (hover_ >= 0) {
        const double hx = f.xOf(data_->drawn()[static_cast<std::size_t>(hover_)]);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(kLine);
        p.drawEllipse(QPointF(hx, yOf(s.numbers[static_cast<std::size_t>(hover_)])), 3, 3);
        p.setBrush(Qt::NoBrush);
    }
    // Over the hovered record's dot, so the value under the cursor still shows its flag.
    drawFlags(p, i, f, yOf);
    p.restore();
}

// Where a later download of a joined series begins: a dash-dotted line.
void ChartView::drawBoundaries(QPainter& p, const Frame& f) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kBoundary, 1, Qt::DashDotLine));
    for (const logger::Minutes t : boundaries_) {
        const double x = f.xOf(t);
        // No clip is set at this point, so a boundary outside the view has to be skipped, or its
        // line would run through the value labels or the right margin.
        if (x >= kLeft && x <= kLeft + f.w) {
            p.drawLine(QPointF(x, kTop), QPointF(x, f.plotBottom));
        }
    }
}

// Steps back and repeated times: a dashed line through the panes, a mark on the axis.
void ChartView::drawBacks(QPainter& p, const Frame& f) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& b : backs_) {
        // Placed at b.to, the time the clock shows after the step, which is where the following
        // run begins.
        const double x = f.xOf(b.to);
        if (x < kLeft || x > kLeft + f.w) {
            continue;
        }
        p.setPen(QPen(kBack, 1, Qt::DashLine));
        p.drawLine(QPointF(x, kTop), QPointF(x, f.plotBottom));
        p.setPen(Qt::NoPen);
        p.setBrush(kBack);
        const QPointF tri[] = {
            {x, f.plotBottom - 1.0}, {x - 5, f.plotBottom + 7.0}, {x + 5, f.plotBottom + 7.0}};
        p.drawPolygon(tri, 3);
        p.setBrush(Qt::NoBrush);
    }
}

void ChartView::drawHoverLine(QPainter& p, const Frame& f) const {
    if (hover_ >= 0) {
        const double hx = f.xOf(data_->drawn()[static_cast<std::size_t>(hover_)]);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
        p.drawLine(QPointF(hx, kTop), QPointF(hx, f.plotBottom));
    }
}

// Looks at the current range, so an entry comes and goes with its mark as the user zooms or pans.
ChartView::Legend ChartView::legend() const {
    Legend l;
    if (data_ == nullptr || data_->times.empty()) {
        return l;
    }
    const double start = range_.start();
    const double end = range_.end();
    const auto inView = [&](double t) { return t >= start && t <= end; };
    // A gap counts as soon as it overlaps the view: one from 100 to 200 is listed for a view of
    // 150 to 160, though neither of its ends is visible. The other marks are points in time and
    // must lie within the range.
    l.gap = std::any_of(gaps_.begin(), gaps_.end(),
                        [&](const auto& g) { return g.to > start && g.from < end; });
    l.back = std::any_of(backs_.begin(), backs_.end(), [&](const auto& b) { return inView(b.to); });
    l.boundary = std::any_of(boundaries_.begin(), boundaries_.end(), inView);
    l.conflict = std::any_of(conflictTimes_.begin(), conflictTimes_.end(), inView);
    for (std::size_t i = 0; i < flagged_.size(); ++i) {
        const logger::Series& s = data_->series[i];
        for (const std::size_t k : flagged_[i]) {
            if (inView(data_->drawn()[k])) {
                (flagOfChart(s.flags[k]).code == 4 ? l.fail : l.suspect) = true;
            }
        }
        // A series may carry fewer conflict flags than there are conflicts, or none, so both
        // lengths bound the loop, as in drawFlags.
        for (std::size_t k = 0; k < s.conflictFlags.size() && k < conflictTimes_.size(); ++k) {
            const std::uint8_t code = flagOfChart(s.conflictFlags[k]).code;
            if ((code == 3 || code == 4) && inView(conflictTimes_[k])) {
                (code == 4 ? l.fail : l.suspect) = true;
            }
        }
    }
    return l;
}

// The legend, right-aligned under the plot: one entry per mark the chart shows.
void ChartView::drawLegend(QPainter& p, const QFontMetrics& fm, int w, int ly) const {
    const Legend l = legend();
    double right = kLeft + w;
    // Places the entries from right to left and returns the x where the symbol starts. With right
    // at 600 and a text 50 wide, the symbol starts at 534, the text at 550, and the next entry
    // ends at 518. The first entry drawn is therefore the rightmost.
    const auto entry = [&](const QString& text) {
        const double x = right - fm.horizontalAdvance(text) - 16;
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 16, ly + fm.ascent()), text);
        right = x - 16;
        return x;
    };
    if (l.back) {
        const double x = entry(backText_) + 6;
        p.setPen(QPen(kBack, 1, Qt::DashLine));
        p.drawLine(QPointF(x, ly + 1), QPointF(x, ly + fm.height() - 1));
    }
    if (l.gap) {
        const double x = entry(gapText_);
        p.fillRect(QRectF(x, ly + 2, 12, fm.height() - 4), kGapShade);
    }
    if (l.conflict) {
        const double x = entry(conflictText_) + 6;
        const QPointF at(x, ly + fm.height() / 2.0);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kConflict, 1.5));
        p.drawLine(at + QPointF(-3, -3), at + QPointF(3, 3));
        p.drawLine(at + QPointF(-3, 3), at + QPointF(3, -3));
    }
    if (l.fail) {
        const double x = entry(failText_) + 6;
        p.setPen(Qt::NoPen);
        p.setBrush(kFail);
        p.drawRect(QRectF(x - 3, ly + fm.height() / 2.0 - 3, 6, 6));
        p.setBrush(Qt::NoBrush);
    }
    if (l.suspect) {
        const double x = entry(suspectText_) + 6;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kSuspect, 1.5));
        p.drawEllipse(QPointF(x, ly + fm.height() / 2.0), 3.5, 3.5);
    }
    if (l.boundary) {
        const double x = entry(boundaryText_) + 6;
        p.setPen(QPen(kBoundary, 1, Qt::DashDotLine));
        p.drawLine(QPointF(x, ly + 1), QPointF(x, ly + fm.height() - 1));
    }
}

std::vector<logger::TimeTick> ChartView::timeAxis(int plotWidth, const QFontMetrics& fm) const {
    if (data_ == nullptr || data_->times.empty()) {
        return {};
    }
    const logger::CalendarFormat calendar = calendar_();
    // Ticks on the logger's calendar, drawn where the chart draws that time.
    const double start = data_->timeOf(range_.start());
    // At least one minute after the start, because the spacing test divides by the difference.
    const double end = std::max(data_->timeOf(range_.end()), start + 1);
    // More ticks are asked for until there are enough, as long as their labels stay apart.
    const auto apart = [&](const std::vector<logger::TimeTick>& ticks) {
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            // Distance in pixels: ticks 360 minutes apart on a 720 pixel plot showing 1440 minutes
            // are 180 pixels apart. They pass if the wider of the two labels plus 4 pixels fits.
            const double gap = (ticks[i].t - ticks[i - 1].t) * plotWidth / (end - start);
            const int widest = std::max(fm.horizontalAdvance(utf8(ticks[i].label)),
                                        fm.horizontalAdvance(utf8(ticks[i - 1].label)));
            if (gap < widest + 4) {
                return false;
            }
        }
        return true;
    };
    int ask = std::max(2, plotWidth / 90);
    std::vector<logger::TimeTick> ticks = logger::timeTicks(start, end, ask, calendar);
    // A plot of 720 pixels starts by asking for 8 ticks and stops short of 90. An answer with no
    // more ticks than before is passed over and the asking goes on; the first larger set whose
    // labels crowd ends the search, and the last accepted set stays.
    while (static_cast<int>(ticks.size()) < minTimeLabels_ && ask < plotWidth / 8) {
        ++ask;
        std::vector<logger::TimeTick> more = logger::timeTicks(start, end, ask, calendar);
        if (more.size() > ticks.size()) {
            if (!apart(more)) {
                break;
            }
            ticks = std::move(more);
        }
    }
    if (readableTimes_ && calendar == logger::CalendarFormat::Iso) {
        // The text is split at its first space into date and time. A day has 1440 minutes, so a
        // tick at 2880 is a midnight and gets the date, while one at 2940 gets the time.
        for (auto& tick : ticks) {
            const std::string iso = logger::isoInstantText(tick.t);
            const std::string date = iso.substr(0, iso.find(' '));
            tick.label = tick.t % 1440 == 0 ? date : iso.substr(iso.find(' ') + 1);
            if (!tick.date.empty()) {
                tick.date = date;
            }
        }
    }
    // Comes last, because the labels and the midnight test need the logger's own time, whereas
    // drawTimeAxis expects positions on the drawn axis.
    for (auto& tick : ticks) {
        tick.t = static_cast<decltype(tick.t)>(data_->axisOf(static_cast<double>(tick.t)));
    }
    return ticks;
}

// One stroke per column, joined to the previous column unless a gap lies between. Plain
// one-pixel lines without antialiasing: the strokes sit on pixel columns.
void ChartView::drawLines(QPainter& p, const ReducedRun& run, std::size_t series, int w,
                          const std::function<double(double)>& xOf,
                          const std::function<double(std::int32_t)>& yOf) {
    const auto& cols = run.series[series];
    p.setPen(QPen(kLine, 0));
    p.setRenderHint(QPainter::Antialiasing, false);
    lines_.clear();
    dots_.clear();
    bool have = false;
    bool broken = false;
    QPointF prev;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const int c = run.firstSlot + static_cast<int>(k);
        // Stays set across empty columns until a stroke is drawn: with records in columns 5 and 9
        // and a break at 7, the two are not joined.
        broken = broken || breaks_[static_cast<std::size_t>(c)] != 0;
        const logger::Column& col = cols[k];
        if (!col.has) {
            continue;
        }
        // The middle of the pixel column: slot 1 lies half a pixel right of the plot's edge. The
        // two outer slots are placed by their records' times instead.
        double x = kLeft + (static_cast<double>(c) - 0.5);
        if (c == 0) {
            x = xOf(run.leftTime);
        } else if (c == w + 1) {
            x = xOf(run.rightTime);
        }
        const QPointF first(x, yOf(col.first));
        // The join runs from the last value of the previous column to the first of this one, so it
        // follows the order of the records; the upright stroke then covers the column's lowest to
        // highest value.
        if (have && !broken) {
            lines_.emplace_back(prev, first);
        }
        if (col.lo != col.hi) {
            lines_.emplace_back(x, yOf(col.lo), x, yOf(col.hi));
        } else if (!have || broken) {
            // A column with a single value has no upright stroke, and with nothing to join on its
            // left it might not show at all, so it gets a dot of 3 by 3 pixels.
            dots_.emplace_back(x - 1, first.y() - 1, 3, 3);  // a point that starts a line
        }
        prev = QPointF(x, yOf(col.last));
        have = true;
        broken = false;
    }
    p.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    p.setBrush(kLine);
    p.drawRects(dots_.data(), static_cast<int>(dots_.size()));
    p.setBrush(Qt::NoBrush);
}

// Flagged values: a mark on the value, suspect and fail each their own, drawn over the line.
// One mark of a kind per pixel column: a column holds a million records of a long series,
// and one mark says what a thousand on top of each other would.
void ChartView::drawFlags(QPainter& p, std::size_t i, const Frame& f,
                          const std::function<double(std::int32_t)>& yOf) {
    if (i >= flagged_.size()) {
        return;
    }
    const logger::Series& s = data_->series[i];
    const auto mark = [&](const QPointF& at, std::uint8_t code) {
        if (code == 4) {
            p.setPen(Qt::NoPen);
            p.setBrush(kFail);
            p.drawRect(QRectF(at - QPointF(3, 3), QSizeF(6, 6)));
        } else {
            p.setPen(QPen(kSuspect, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(at, 3.5, 3.5);
        }
    };
    const std::vector<logger::Minutes>& drawn = data_->drawn();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The last column given a mark of each kind and the value it marked.
    std::array<int, 2> lastColumn = {-1, -1};
    std::array<int, 2> lastRow = {0, 0};
    for (const std::size_t k : flagged_[i]) {
        const double t = drawn[k];
        if (t < range_.start() || t > range_.end()) {
            continue;
        }
        const std::uint8_t code = flagOfChart(s.flags[k]).code;
        // The two kinds are tracked apart, so a suspect mark never keeps a fail mark on the same
        // spot from being drawn.
        const std::size_t kind = code == 4 ? 1 : 0;
        const double x = f.xOf(t);
        const int column = static_cast<int>(std::floor(x));
        const QPointF at(x, yOf(s.numbers[k]));
        const int row = static_cast<int>(std::lround(at.y()));
        // Skipped when the last mark of this kind fell on the same column and the same rounded
        // height. Values at clearly different heights in one column each keep their mark.
        if (column == lastColumn[kind] && row == lastRow[kind]) {
            continue;
        }
        lastColumn[kind] = column;
        lastRow[kind] = row;
        mark(at, code);
        // The last field tells how to read the second: false for a record number, true for an
        // index into the conflicting records, as in the loop below.
        flagMarks_.push_back({i, k, code, at, false});
    }
    // A join's conflicting records have the range test only; flagged, their × gets a mark.
    for (std::size_t k = 0; k < s.conflictFlags.size() && k < conflictTimes_.size(); ++k) {
        const double t = conflictTimes_[k];
        const std::uint8_t code = flagOfChart(s.conflictFlags[k]).code;
        if ((code == 3 || code == 4) && t >= range_.start() && t <= range_.end()) {
            const QPointF at(f.xOf(t), yOf(s.conflictNumbers[k]));
            mark(at, code);
            flagMarks_.push_back({i, k, code, at, true});
        }
    }
    p.restore();
}

// A join's conflicting records: marks of their own, joined to nothing.
void ChartView::drawConflicts(QPainter& p, const logger::Series& s,
                              const std::function<double(double)>& xOf,
                              const std::function<double(std::int32_t)>& yOf) const {
    if (conflictTimes_.empty()) {
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kConflict, 1.5));
    for (std::size_t k = 0; k < conflictTimes_.size(); ++k) {
        const double t = conflictTimes_[k];
        if (t < range_.start() || t > range_.end()) {
            continue;
        }
        const QPointF at(xOf(t), yOf(s.conflictNumbers[k]));
        p.drawLine(at + QPointF(-3, -3), at + QPointF(3, 3));
        p.drawLine(at + QPointF(-3, 3), at + QPointF(3, -3));
    }
}

// Goes from pixel to fraction of the plot to time, and then to the nearest record on the drawn
// axis. A negative result means no record, which readoutOf and the hover drawing check for.
std::ptrdiff_t ChartView::recordAtX(double x) const {
    return nearest_.at(range_.timeAt(fractionOf(x)));
}

QString ChartView::readoutAt(int x) const {
    return readoutOf(recordAtX(x));
}

QString ChartView::readoutOf(std::ptrdiff_t record) const {
    if (record < 0 || data_ == nullptr) {
        return {};
    }
    const auto at = static_cast<std::size_t>(record);
    // The text takes the logger's time from times, while positions come from drawn(); the two may
    // differ for the same record.
    QString text = utf8(logger::instantText(data_->times[at], calendar_()));
    if (data_->utc) {
        text += QStringLiteral(" UTC");
    }
    // A readout asked for before the first paint finds no separator yet and looks it up itself.
    if (decimalText_.isEmpty()) {
        decimalText_ = decimal_();
    }
    const std::string dec = decimalText_.toStdString();
    for (const auto& s : data_->series) {
        text +=
            QStringLiteral("   ") + readingName(s) + QStringLiteral(": ") + utf8(s.text(at, dec));
        // The value's flag as the table's flag column writes it: "4 range+spike".
        if (at < s.flags.size()) {
            text += QStringLiteral(" [") + utf8(quality::flagText(flagOfChart(s.flags[at]))) +
                    QLatin1Char(']');
        }
    }
    // The log book part depends on the pane under the last known mouse position, also when the
    // record was chosen by x alone through readoutAt.
    return text +
           logBookReadout(*data_, static_cast<double>(data_->drawn()[at]), paneAt(mouseAt_.y()));
}

void ChartView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel, and finer devices send fractions of it. One
    // notch up gives a factor of 0.8 and one down 1.25, so the two cancel out; a purely sideways
    // scroll gives 0 and changes nothing.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        zoomAt(event->position().x(), std::pow(0.8, notches));
    }
    event->accept();
}

// The left button selects a range, any other one pans. mouseAt_ is set as well, so the selection
// starts with no width and not at an older cursor position.
void ChartView::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position().toPoint();
    mouseAt_ = pressAt_;
    pressRange_ = range_;
    drag_ = event->button() == Qt::LeftButton ? Drag::Range : Drag::Pan;
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    mouseAt_ = event->position().toPoint();
    if (drag_ == Drag::Pan) {
        // Each move starts again from the range at the press and applies the whole distance, so
        // the steps of a long drag do not add up rounding errors.
        range_ = pressRange_;
        range_.panBy(-(mouseAt_.x() - pressAt_.x()) / static_cast<double>(plotWidth(width())));
        update();
    }
    const std::ptrdiff_t i = recordAtX(mouseAt_.x());
    const int pane = paneAt(mouseAt_.y());
    // A new pane matters even over the same record, since the readout's log book part depends on
    // it. A range drag repaints at each move because its rectangle follows the cursor.
    if (i != hover_ || drag_ == Drag::Range || pane != hoverPane_) {
        hover_ = i;
        hoverPane_ = pane;
        emit readout(readoutOf(i));
        update();
    }
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    // A movement of 3 pixels or less counts as a click and leaves the range alone. Taking the
    // smaller and the larger x lets the user drag in either direction.
    if (drag_ == Drag::Range && std::abs(x - pressAt_.x()) > 3) {
        const double a = range_.timeAt(fractionOf(std::min(x, pressAt_.x())));
        const double b = range_.timeAt(fractionOf(std::max(x, pressAt_.x())));
        setRange(a, b);
    }
    drag_ = Drag::None;
    update();
}

int ChartView::paneAt(int y) const {
    const int panes = data_ == nullptr ? 0 : static_cast<int>(data_->series.size());
    const double paneHeight = static_cast<double>(height() - kAxis - kTop) / std::max(1, panes);
    // Rounded down, not cut off: a point just above the first pane gives -0.1, which floor turns
    // into -1, while a plain cast would make it pane 0. Margins above and below thus report -1, as
    // does a chart without series.
    const int pane = static_cast<int>(std::floor((y - kTop) / paneHeight));
    return pane >= 0 && pane < panes ? pane : -1;
}

void ChartView::leaveEvent(QEvent*) {
    // No readout is emitted here. When the cursor returns over a record, the index differs from -1
    // and the readout is sent again.
    hover_ = -1;
    update();
}
