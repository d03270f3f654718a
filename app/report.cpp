#include "app/report.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/chartview.h"
#include "app/seriescaption.h"
#include "lang/language.h"
#include "logger/timecheck.h"

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString text(const char* key, int language) {
    const std::string_view t = language::chartText(key, language);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// A report is read, not parsed: in the ISO calendar its times are ISO 8601's. A time of
// the UTC axis says so wherever it stands, so no reader takes it for the logger's.
QString instant(const logger::ChartData& d, double t, logger::CalendarFormat calendar) {
    const QString text =
        utf8(logger::readableInstantText(static_cast<logger::Minutes>(std::floor(t)), calendar));
    return d.utc ? text + QStringLiteral(" UTC") : text;
}

QString stationText(const logger::ChartData& data, int language) {
    QString station = text("station", language) + QLatin1Char(' ') + text("baseDevice", language) +
                      QLatin1Char(' ') + utf8(data.baseSerial);
    if (!data.extSerial.empty()) {
        station += QStringLiteral(", ") + text("extensionDevice", language) + QLatin1Char(' ') +
                   utf8(data.extSerial);
    }
    return station;
}

// Points on an A4 page at 72 dots per inch: 595 x 842, with margins of 40; the header and
// the footer sit in the margins.
constexpr int kDpi = 72;
constexpr double kMargin = 40;

class Pages {
  public:
    Pages(QPdfWriter& writer, int total, const QString& headerLeft, const QString& headerRight,
          const QString& footerLeft, int language)
        : writer_(writer),
          painter_(&writer),
          total_(total),
          language_(language),
          headerLeft_(headerLeft),
          headerRight_(headerRight),
          footerLeft_(footerLeft) {
        width_ = writer.width() - 2 * kMargin;
        height_ = writer.height() - 2 * kMargin;
        startPage();
    }
    QPainter& painter() { return painter_; }
    double width() const { return width_; }
    double y() const { return y_; }
    double room() const { return kMargin + height_ - y_; }
    void advance(double by) { y_ += by; }
    void newPage() {
        writer_.newPage();
        startPage();
    }
    // One line of text in `font`; a new page first when it does not fit.
    void line(const QString& s, const QFont& font, double indent = 0) {
        const QFontMetricsF fm(font, &writer_);
        if (room() < fm.height()) {
            newPage();
        }
        painter_.setFont(font);
        painter_.drawText(QPointF(kMargin + indent, y_ + fm.ascent()), s);
        y_ += fm.height();
    }
    // Text wrapped to the page's width.
    void paragraph(const QString& s, const QFont& font) {
        const QFontMetricsF fm(font, &writer_);
        const QRectF box = fm.boundingRect(QRectF(kMargin, y_, width_, 1000), Qt::TextWordWrap, s);
        painter_.setFont(font);
        painter_.drawText(QRectF(kMargin, y_, width_, box.height()), Qt::TextWordWrap, s);
        y_ += box.height();
    }
    int page() const { return page_; }
    void finish() { painter_.end(); }

  private:
    void startPage() {
        ++page_;
        y_ = kMargin;
        QFont small(QStringLiteral("DejaVu Sans"), 8);
        painter_.setFont(small);
        painter_.setPen(Qt::black);
        const QFontMetricsF fm(small, &writer_);
        const double top = kMargin - 10 - fm.height();
        painter_.drawText(QRectF(kMargin, top, width_ * 0.6, fm.height()), Qt::AlignLeft,
                          fm.elidedText(headerLeft_, Qt::ElideRight, width_ * 0.6));
        painter_.drawText(QRectF(kMargin + width_ * 0.4, top, width_ * 0.6, fm.height()),
                          Qt::AlignRight, headerRight_);
        painter_.setPen(QPen(QColor(0x80, 0x88, 0x94), 0.5));
        painter_.drawLine(QPointF(kMargin, kMargin - 6), QPointF(kMargin + width_, kMargin - 6));
        painter_.drawLine(QPointF(kMargin, kMargin + height_ + 4),
                          QPointF(kMargin + width_, kMargin + height_ + 4));
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(kMargin, kMargin + height_ + 8, width_, 14), Qt::AlignLeft,
                          footerLeft_);
        painter_.drawText(QRectF(kMargin, kMargin + height_ + 8, width_, 14), Qt::AlignRight,
                          text("page", language_).arg(page_).arg(total_));
    }

    QPdfWriter& writer_;
    QPainter painter_;
    int total_;
    int language_;
    QString headerLeft_;
    QString headerRight_;
    QString footerLeft_;
    int page_ = 0;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
};

// One line of the list pages: a heading, a table's heading row (repeated on each page the
// table runs on), a row of cells, or a line of text as the check writes it.
struct ListItem {
    enum class Kind { Heading, TableHead, Row, Text } kind = Kind::Text;
    QStringList cells;
    int table = -1;  // the index of the TableHead item a row belongs to
};

// How a conflicting record differs from the earlier download's record of its time, in the
// table's cell texts: "pH 7,000 → 7,120; ...", or the note that the table shows no
// difference (the records differ in bytes it does not write, or beyond its decimals).
QString conflictValues(const logger::ChartData& d, const logger::JoinFigures::Conflict& k,
                       const std::string& dec, int lang) {
    QStringList differences;
    for (const logger::Series& s : d.series) {
        const std::string earlier = s.column.numberText(s.column.number(k.earlier), dec);
        const std::string later = s.column.numberText(s.column.number(k.record), dec);
        if (earlier != later) {
            differences.append(utf8(s.title) + QLatin1Char(' ') + utf8(earlier) +
                               QStringLiteral(" \u2192 ") + utf8(later));
        }
    }
    return differences.isEmpty() ? text("beyondPrecision", lang)
                                 : differences.join(QStringLiteral("; "));
}

// When a conflicting record was made, on the chart's axis: the join names it in the
// logger's time, the chart keeps it in UTC on that axis (in the same order, one each while
// every conflict has an instant).
double conflictTime(const logger::ChartData& d, std::size_t i) {
    if (d.utc && d.conflictTimes.size() == d.join->conflicts.size()) {
        return static_cast<double>(d.conflictTimes[i]);
    }
    return static_cast<double>(d.join->conflicts[i].time);
}

std::vector<ListItem> listItems(const logger::ChartData& d, logger::CalendarFormat calendar,
                                const std::string& dec, int lang) {
    const logger::TimeCheck& c = d.check;
    std::vector<ListItem> items;
    items.push_back({ListItem::Kind::Heading, {text("gapList", lang)}});
    if (d.join && !d.join->conflicts.empty()) {
        items.push_back({ListItem::Kind::Heading, {text("conflicts", lang)}});
        const int head = static_cast<int>(items.size());
        items.push_back(
            {ListItem::Kind::TableHead,
             {text("when", lang), text("inAgainst", lang), text("conflictValues", lang)}});
        for (std::size_t i = 0; i < d.join->conflicts.size(); ++i) {
            const auto& k = d.join->conflicts[i];
            items.push_back({ListItem::Kind::Row,
                             {instant(d, conflictTime(d, i), calendar),
                              utf8(k.name) + QStringLiteral(" / ") + utf8(k.earlierName),
                              conflictValues(d, k, dec, lang)},
                             head});
        }
    }
    if (!c.gaps.empty()) {
        items.push_back({ListItem::Kind::Heading, {text("gaps", lang)}});
        const int head = static_cast<int>(items.size());
        items.push_back({ListItem::Kind::TableHead,
                         {text("from", lang), text("to", lang), text("missing", lang)}});
        for (const auto& g : c.gaps) {
            items.push_back({ListItem::Kind::Row,
                             {instant(d, g.from, calendar), instant(d, g.to, calendar),
                              QString::number(g.missing)},
                             head});
        }
    }
    if (!c.backs.empty()) {
        items.push_back({ListItem::Kind::Heading, {text("backs", lang)}});
        const int head = static_cast<int>(items.size());
        items.push_back({ListItem::Kind::TableHead, {text("from", lang), text("to", lang)}});
        for (const auto& b : c.backs) {
            items.push_back({ListItem::Kind::Row,
                             {instant(d, b.from, calendar), instant(d, b.to, calendar)},
                             head});
        }
    }
    return items;
}

// Lays the list out from the top of a page on: `place(item, slot)` for each line that
// goes on the page in `slot` (0, 1, ...), `page()` before each further page. Returns the
// pages used.
int layList(const std::vector<ListItem>& items, int perPage,
            const std::function<void(const ListItem&, int)>& place,
            const std::function<void()>& page) {
    int pages = 1;
    int slot = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        // A heading does not stay alone at a page's foot.
        const int needs = item.kind == ListItem::Kind::Row ? 1 : 3;
        if (slot > 0 && slot + needs > perPage) {
            page();
            ++pages;
            slot = 0;
            if (item.kind == ListItem::Kind::Row) {
                place(items[static_cast<std::size_t>(item.table)], slot++);
            }
        }
        place(item, slot++);
    }
    return pages;
}

void drawChart(QPainter& p, const ReportInput& in, QRectF where,
               std::optional<std::pair<double, double>> range) {
    ChartView view;
    view.setFormats([&in] { return in.calendar; },
                    [&in] { return QString::fromStdString(in.decimalSeparator); });
    view.setTexts(text("gap", in.language), text("back", in.language), text("empty", in.language),
                  text("baseDevice", in.language), text("extensionDevice", in.language),
                  text("boundary", in.language), text("conflict", in.language));
    view.setMinTimeLabels(5);
    view.setReadableTimes(true);
    const QSize size(static_cast<int>(where.width()), static_cast<int>(where.height()));
    view.resize(size);
    view.setData(in.data);
    if (range) {
        view.setRange(range->first, range->second);
    }
    p.save();
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    p.translate(where.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), where.size()));
    view.render(p, size);
    p.restore();
}

}  // namespace

std::pair<double, double> shownPeriod(const logger::ChartData& data, double start, double end) {
    if (data.times.empty()) {
        return {start, end};
    }
    const auto [lo, hi] = std::minmax_element(data.times.begin(), data.times.end());
    const double first =
        std::clamp(std::ceil(start), static_cast<double>(*lo), static_cast<double>(*hi));
    return {first, std::clamp(std::floor(end), first, static_cast<double>(*hi))};
}

QString periodText(const logger::ChartData& data, double start, double end,
                   logger::CalendarFormat calendar, int language) {
    if (data.times.empty()) {
        return text("noValidTime", language);
    }
    return instant(data, start, calendar) + QStringLiteral(" \u2013 ") +
           instant(data, end, calendar);
}

QString reportTitle(const logger::ChartData& data, const QStringList& files, double start,
                    double end, logger::CalendarFormat calendar, int language) {
    return stationText(data, language) + QStringLiteral("  \u00B7  ") +
           files.join(QStringLiteral(", ")) + QStringLiteral("  \u00B7  ") +
           periodText(data, start, end, calendar, language);
}

QByteArray reportPdf(const ReportInput& in) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    const logger::TimeCheck& c = d.check;
    const bool findings =
        !c.gaps.empty() || !c.backs.empty() || (d.join && !d.join->conflicts.empty());
    const std::vector<ListItem> list =
        findings ? listItems(d, in.calendar, in.decimalSeparator, lang) : std::vector<ListItem>{};

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(kDpi);
    writer.setTitle(text("reportTitle", lang));
    writer.setCreator(QStringLiteral("QuilLogNT"));

    const QFont title(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    const QFont heading(QStringLiteral("DejaVu Sans"), 10, QFont::Bold);
    const QFont body(QStringLiteral("DejaVu Sans"), 9);
    const QFont bold(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
    const double rowHeight = QFontMetricsF(body, &writer).height() + 2;
    const double pageBody = writer.height() - 2 * kMargin;
    const int perPage = std::max(4, static_cast<int>(pageBody / rowHeight));
    const int listPages = list.empty() ? 0
                                       : layList(
                                             list, perPage, [](auto&, int) {}, [] {});
    const int total = 1 + (in.zoom ? 1 : 0) + listPages;

    const double first = c.first ? *c.first : 0;
    const double last = c.last ? *c.last : 0;
    const QString period = periodText(d, first, last, in.calendar, lang);
    const QDate made = in.made.isValid() ? in.made : QDate::currentDate();
    Pages pages(writer, total, stationText(d, lang), period,
                text("made", lang).arg(dayText(made, in.calendar)), lang);
    QPainter& p = pages.painter();

    pages.line(text("reportTitle", lang), title);
    pages.advance(4);
    // An archive series is named by its station and period, not by the downloads it holds.
    const QStringList named = in.series.isEmpty() ? in.files : QStringList{in.series};
    pages.line(reportTitle(d, named, first, last, in.calendar, lang), body);
    pages.advance(8);
    const logger::TimeValidity validity = logger::validityOf(c);
    if (!validity.looksLikeLoggerFile()) {
        p.setPen(QColor(0xB0, 0x20, 0x20));
        pages.paragraph(text("notLogger", lang) + QStringLiteral(" (%1 / %2)")
                                                      .arg(validity.withoutValidTime())
                                                      .arg(validity.records()),
                        bold);
        p.setPen(Qt::black);
        pages.advance(6);
    }
    const auto figure = [&](const char* key, const QString& value) {
        pages.line(text(key, lang) + QStringLiteral(": ") + value, body);
    };
    figure(in.series.isEmpty() ? "files" : "series", named.join(QStringLiteral(", ")));
    figure("period", c.first ? period : text("noValidTime", lang));
    // Whose time the period and the lists are in, and how the clock was corrected.
    if (d.basis) {
        figure("timeBasis",
               QString::fromStdString(*d.basis) +
                   (d.utc ? QStringLiteral(" (") + text("axisTimes", lang) + QLatin1Char(')')
                          : QString()));
        if (!d.clockChecks.empty()) {
            QStringList checks;
            for (const auto& check : d.clockChecks) {
                checks.append(QString::fromStdString(check));
            }
            figure("clockChecks", checks.join(QStringLiteral(", ")));
        }
    }
    figure("records", QString::number(c.records));
    figure("interval", c.interval ? QString::number(*c.interval) : text("none", lang));
    figure("gaps", QString::number(c.gaps.size()));
    figure("missing", QString::number(c.missing));
    figure("backs", QString::number(c.backs.size()));
    figure("invalid", QString::number(c.invalid.size()));
    if (d.join) {
        figure("duplicates", QString::number(d.join->duplicates));
        figure("conflicts", QString::number(d.join->conflicts.size()));
    }
    if (c.gaps.empty() && c.backs.empty() && c.first) {
        pages.advance(4);
        pages.line(text("noGapsNoBacks", lang), bold);
    }
    pages.advance(8);

    // One row per numeric column: minimum and maximum as the table writes them, and when
    // each first occurred; below, the mean, or for a volume counter the consumption over
    // the period (a running total's mean means nothing).
    const double cols[] = {0, 0.24, 0.38, 0.62, 0.76};
    const auto row = [&](const QString(&cells)[5], const QFont& font) {
        p.setFont(font);
        const QFontMetricsF fm(font, &writer);
        for (int i = 0; i < 5; ++i) {
            p.drawText(QPointF(kMargin + cols[i] * pages.width(), pages.y() + fm.ascent()),
                       cells[i]);
        }
        pages.advance(fm.height() + 2);
    };
    row({text("column", lang), text("minimum", lang), text("at", lang), text("maximum", lang),
         text("at", lang)},
        heading);
    for (const auto& s : d.series) {
        const logger::SeriesSummary sum = logger::summarize(s);
        const QString name =
            utf8(s.title) + QStringLiteral(" (") +
            text(s.column.device == logger::Device::Base ? "baseDevice" : "extensionDevice", lang) +
            QLatin1Char(')');
        if (sum.count == 0) {
            row({name, text("none", lang), QString(), QString(), QString()}, body);
            continue;
        }
        const auto cell = [&](std::int32_t n) {
            return utf8(s.column.numberText(n, in.decimalSeparator));
        };
        row({name, cell(sum.min), instant(d, d.times[sum.minAt], in.calendar), cell(sum.max),
             instant(d, d.times[sum.maxAt], in.calendar)},
            body);
        QString below = text("mean", lang) + QStringLiteral(": ") + cell(sum.mean);
        if (s.column.kind == logger::TableColumn::Kind::Counter) {
            const logger::CounterUse use = logger::counterUse(s);
            QString what;
            switch (use.kind) {
                case logger::CounterUse::Kind::Consumption:
                    what = utf8(s.column.numberText(static_cast<std::int32_t>(use.consumption),
                                                    in.decimalSeparator));
                    break;
                case logger::CounterUse::Kind::Back:
                    what = text("counterBack", lang).arg(instant(d, d.times[use.at], in.calendar));
                    break;
                case logger::CounterUse::Kind::Wrap:
                    what = text("counterWrap", lang).arg(instant(d, d.times[use.at], in.calendar));
                    break;
                case logger::CounterUse::Kind::None:
                    what = text("none", lang);
                    break;
            }
            below = text("consumption", lang) + QStringLiteral(": ") + what;
        }
        row({QString(), below, QString(), QString(), QString()}, body);
    }
    pages.advance(10);

    pages.line(text("wholePeriod", lang), heading);
    pages.advance(4);
    drawChart(p, in, QRectF(kMargin, pages.y(), pages.width(), std::max(200.0, pages.room() - 4)),
              std::nullopt);

    if (in.zoom) {
        pages.newPage();
        pages.line(text("shownRange", lang), heading);
        const auto [from, to] = shownPeriod(d, in.zoom->first, in.zoom->second);
        pages.line(periodText(d, from, to, in.calendar, lang), body);
        pages.advance(4);
        drawChart(p, in, QRectF(kMargin, pages.y(), pages.width(), 420), in.zoom);
    }

    if (!list.empty()) {
        pages.newPage();
        const double top = pages.y();
        const double colX[] = {0, 0.3, 0.6};
        layList(
            list, perPage,
            [&](const ListItem& item, int slot) {
                const double y = top + slot * rowHeight;
                const QFontMetricsF fm(body, &writer);
                switch (item.kind) {
                    case ListItem::Kind::Heading:
                        p.setFont(heading);
                        p.drawText(QPointF(kMargin, y + fm.ascent()), item.cells.value(0));
                        return;
                    case ListItem::Kind::Text:
                        p.setFont(body);
                        p.drawText(QPointF(kMargin, y + fm.ascent()), item.cells.value(0));
                        return;
                    case ListItem::Kind::TableHead:
                    case ListItem::Kind::Row:
                        p.setFont(item.kind == ListItem::Kind::Row ? body : bold);
                        for (qsizetype i = 0; i < item.cells.size() && i < 3; ++i) {
                            p.drawText(QPointF(kMargin + colX[i] * pages.width(), y + fm.ascent()),
                                       item.cells[i]);
                        }
                        return;
                }
            },
            [&] { pages.newPage(); });
    }
    pages.finish();
    return bytes;
}
