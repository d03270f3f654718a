/*
 * Turns a long series into daily tables and bar charts for the report. The DailyValues constructor
 * reads the series twice: a first pass plans the days and columns, and a second collects one row
 * per day as text, plus numbers for the bars. write() then places that stored text page by page,
 * calling drawBars() for counters. Positions depend only on the page's measures and font metrics,
 * so a run without a painter breaks pages where a painted run does.
 */
#include "app/reportperiods.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/reportinput.h"
#include "convert/periods.h"
#include "lang/language.h"
#include "logger/columns.h"
#include "logger/timebasis.h"

namespace {

QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString text(const char* key, int lang) {
    return utf8(language::periodsText(key, lang));
}

QString chartText(const char* key, int lang) {
    return utf8(language::chartText(key, lang));
}

// Longer than two days: a shorter series reads well enough from its chart and figures.
constexpr double kMinutesOverDays = 2 * 1440;

// The job of the converter's --every day for the report's series: its calendar, decimal
// separator, extension and time basis.
convert::ConvertJob jobOf(const ReportInput& in) {
    const logger::ChartData& d = *in.data;
    convert::ConvertJob job;
    job.baseSerial = d.baseSerial;
    job.extSerial = d.extSerial;
    job.calendar = in.calendar;
    job.decimalSeparator = in.decimalSeparator;
    // Without a basis in the data the job keeps its default one. Clock checks are parsed only for
    // a basis that is not local.
    if (d.basis) {
        job.basis = logger::TimeBasis::parse(*d.basis);
        if (!job.basis.local()) {
            for (const auto& check : d.clockChecks) {
                job.clockChecks.push_back(logger::parseClockCheck(check));
            }
        }
    }
    return job;
}

// How complete a day is, as a whole percent of its expected records, rounded down: 100 %
// only when it holds them all.
QString completeText(std::int64_t records, const std::string& expected) {
    // These two texts would make std::stoll throw or the division below fail, so the cell stays
    // blank.
    if (expected.empty() || expected == "0") {
        return QString();
    }
    // Multiplying first keeps the integer division exact enough: 143 of 144 records give 14300 /
    // 144, so "99 %". More records than expected give a figure above 100.
    return QString::number(records * 100 / std::stoll(expected)) + QStringLiteral(" %");
}

// The report's fonts, as its other pages have them.
QFont font(int size, bool bold = false) {
    return QFont(QStringLiteral("DejaVu Sans"), size, bold ? QFont::Bold : QFont::Normal);
}

// Where the table's columns start, as parts of the page's width: date, records, complete,
// then mean, minimum, maximum, or consumption and set back.
constexpr double kValueColumns[] = {0, 0.17, 0.36, 0.52, 0.68, 0.84};
// write() indexes these by cell number, so each array needs an entry for every cell of its rows:
// three for the day, then two for a counter or three for a value.
constexpr double kCounterColumns[] = {0, 0.17, 0.36, 0.52, 0.74};
// Includes the line of dates under the bars, which drawBars() takes off the plot's height.
constexpr double kChartHeight = 190;

}  // namespace

// An early return leaves quantities_ empty, which is what empty() tests and what makes write()
// take no pages. A span of exactly 2880 minutes still returns here; 2881 goes on.
DailyValues::DailyValues(const ReportInput& in) : language_(in.language) {
    const logger::ChartData& d = *in.data;
    if (!in.pass || !d.check.first || !d.check.last ||
        *d.check.last - *d.check.first <= kMinutesOverDays) {
        return;
    }
    const convert::ConvertJob job = jobOf(in);
    utc_ = !job.basis.local();
    convert::PeriodOptions options;
    options.every = convert::PeriodKind::Day;
    // planPeriods() reads through this source, so the rows need another one below; in.pass has to
    // give a source that starts at the beginning each time it is called.
    const std::unique_ptr<logger::RecordSource> first = in.pass();
    const logger::ColumnPlan plan(first->header(), !job.extSerial.empty());
    const convert::PeriodPlan periods = convert::planPeriods(*first, job, options.every);
    const convert::PeriodCells cells(plan, job, options, periods.interval);
    // The quantities in the table's column order, each with its first cell after the four
    // of the period.
    std::vector<std::pair<std::size_t, std::size_t>> at;
    const auto& owner = cells.quantityOfCell();
    // Cells of one quantity lie side by side, so a change of owner marks the next quantity. With
    // owners 0, 0, 0, 0, 1, 1 the quantities start at cells 0 and 4, stored as row positions 4 and
    // 8.
    for (std::size_t i = 0; i < owner.size(); ++i) {
        if (i == 0 || owner[i] != owner[i - 1]) {
            const logger::TableColumn& c = plan[convert::kFirstQuantityColumn + owner[i]];
            Quantity q;
            q.counter = c.kind == logger::TableColumn::Kind::Counter;
            q.title = utf8(c.heading) + QStringLiteral(" (") +
                      chartText(c.device == logger::Device::Base ? "baseDevice" : "extensionDevice",
                                language_) +
                      QLatin1Char(')');
            // Grows in step with `at`, so that index k means the same quantity in both when the
            // rows are read.
            quantities_.push_back(q);
            at.emplace_back(owner[i], 4 + i);
        }
    }
    const std::unique_ptr<logger::RecordSource> again = in.pass();
    // Each call adds one entry to the three day lists and to the cells of each quantity. write()
    // relies on this: one day index reads them all.
    convert::readPeriods(*again, job, options, periods, [&](const convert::PeriodFigures& f) {
        const std::vector<std::string> row = cells.dataRow(f, job.decimalSeparator);
        dates_.append(utf8(row[0]));
        records_.append(utf8(row[2]));
        complete_.append(completeText(f.records, row[3]));
        for (std::size_t k = 0; k < quantities_.size(); ++k) {
            Quantity& q = quantities_[k];
            const std::size_t c = at[k].second;
            if (q.counter) {
                q.cells.push_back(QStringList{utf8(row[c]), utf8(row[c + 1])});
                // The bars need the number itself, not the formatted cell. f.q is indexed by
                // quantity, the row by cell, hence the two halves of `at`.
                q.consumption.push_back(static_cast<double>(f.q[at[k].first].consumption));
            } else {
                // n is the table's; the report gives the completeness of the day instead.
                q.cells.push_back(
                    QStringList{utf8(row[c + 1]), utf8(row[c + 2]), utf8(row[c + 3])});
            }
        }
    });
}

// y is the top of the next free line, and the page count starts at 1 for the page opened here.
// Every later page must come from fresh(), which keeps the count and y in step with newPage().
int DailyValues::write(const Page& page) const {
    if (empty()) {
        return 0;
    }
    const QFont kHeading = font(10, true);
    const QFont kBold = font(9, true);
    const QFont kBody = font(9);
    const double rowHeight = QFontMetricsF(kBody, page.device).height() + 2;
    const double headingHeight = QFontMetricsF(kHeading, page.device).height() + 6;
    const double bottom = page.top + page.height;
    int pages = 1;
    double y = page.top;
    page.newPage();
    const auto fresh = [&] {
        page.newPage();
        ++pages;
        y = page.top;
    };
    const auto line = [&](const QStringList& cells, const double* columns, const QFont& font) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            page.put(page.left + columns[i] * page.width, y, cells[i], font);
        }
        y += rowHeight;
    };
    QString title = text("dailyValues", language_);
    if (utc_) {
        title += QStringLiteral(" (") + text("utcDays", language_) + QLatin1Char(')');
    }
    page.put(page.left, y, title, kHeading);
    y += headingHeight;
    for (const Quantity& q : quantities_) {
        // A quantity's heading does not stay alone at a page's foot: with its chart, or
        // its table's head and first rows.
        const double needs =
            headingHeight + (q.counter ? kChartHeight + headingHeight : 0) + 4 * rowHeight;
        // A counter counts the heading height twice, over its chart and over its table. The four
        // rows are the table's head and three days.
        if (y + needs > bottom) {
            fresh();
        }
        if (q.counter) {
            page.put(page.left, y,
                     text("dailyConsumption", language_) + QStringLiteral(": ") + q.title,
                     kHeading);
            y += headingHeight;
            drawBars(page, q, y, kChartHeight);
            y += kChartHeight + 8;
        }
        page.put(page.left, y, q.title, kHeading);
        y += headingHeight;
        // The choice must agree with the head below and with the cells the constructor stored:
        // five columns for a counter, six for a value.
        const double* columns = q.counter ? kCounterColumns : kValueColumns;
        QStringList head = {text("date", language_), chartText("records", language_),
                            text("complete", language_)};
        if (q.counter) {
            head << text("consumption", language_) << text("setBack", language_);
        } else {
            head << chartText("mean", language_) << chartText("minimum", language_)
                 << chartText("maximum", language_);
        }
        line(head, columns, kBold);
        for (qsizetype day = 0; day < dates_.size(); ++day) {
            // A row may end exactly at the bottom. A table that runs on repeats its column head,
            // but not the quantity's title.
            if (y + rowHeight > bottom) {
                fresh();
                line(head, columns, kBold);
            }
            line(QStringList{dates_[day], records_[day], complete_[day]} +
                     q.cells[static_cast<std::size_t>(day)],
                 columns, kBody);
        }
        y += rowHeight;
    }
    return pages;
}

// Texts go through page.put and are placed even without a painter; only lines and bars need one.
void DailyValues::drawBars(const Page& page, const Quantity& q, double top, double height) const {
    const QFont kSmall = font(7);
    const QFontMetricsF small(kSmall, page.device);
    // The largest day sets the scale: its bar fills the plot's height.
    const double most = *std::max_element(q.consumption.begin(), q.consumption.end());
    // The axis's figures at the left, the days' dates below.
    const QString mostText = QString::number(most, 'f', 0);
    const double axis = small.horizontalAdvance(mostText) + 6;
    const QRectF plot(page.left + axis, top, page.width - axis, height - small.height() - 4);
    const double days = static_cast<double>(q.consumption.size());
    const double slot = plot.width() / days;
    page.put(page.left, plot.top(), mostText, kSmall);
    // Ends 6 short of the axis, where the upper figure ends too, so both are right-aligned.
    page.put(page.left + axis - 6 - small.horizontalAdvance(QStringLiteral("0")),
             plot.bottom() - small.height(), QStringLiteral("0"), kSmall);
    // As many dates as fit apart from each other, the first always.
    double widest = 0;
    for (const QString& d : dates_) {
        widest = std::max(widest, small.horizontalAdvance(d));
    }
    // With dates up to 40 wide and slots of 16, (40 + 8) / 16 gives every third day. The loop
    // holds the step to at least 1, as a step of 0 would never end it.
    const auto every = static_cast<qsizetype>(std::ceil((widest + 8) / slot));
    for (qsizetype i = 0; i < dates_.size(); i += std::max<qsizetype>(every, 1)) {
        const double x = plot.left() + static_cast<double>(i) * slot;
        // A date starts at its day's slot and may be wider than it, so one that would pass the
        // right edge is left out.
        if (x + small.horizontalAdvance(dates_[i]) <= plot.right()) {
            page.put(x, plot.bottom() + 2, dates_[i], kSmall);
        }
    }
    if (page.painter == nullptr) {
        return;
    }
    QPainter& p = *page.painter;
    // Pen and brush are put back at the end, so the page's later drawing does not inherit them.
    p.save();
    p.setPen(QPen(QColor(0x80, 0x88, 0x94), 0.5));
    p.drawLine(plot.topLeft(), plot.topRight());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x66, 0x99));
    for (std::size_t i = 0; i < q.consumption.size(); ++i) {
        // Such a day keeps its empty slot, since x comes from the index. Testing `most` also keeps
        // the division below from a zero.
        if (most <= 0 || q.consumption[i] <= 0) {
            continue;
        }
        // In a plot 160 high with a largest day of 400, a day of 100 gets a bar of 40.
        const double h = plot.height() * q.consumption[i] / most;
        // The bar takes the middle 70 % of its slot: in a slot of 16 it starts at 2.4 and is 11.2
        // wide.
        p.drawRect(QRectF(plot.left() + static_cast<double>(i) * slot + slot * 0.15,
                          plot.bottom() - h, slot * 0.7, h));
    }
    p.restore();
}
