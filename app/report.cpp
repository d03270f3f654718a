#include "app/report.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "app/chartview.h"
#include "app/reportlogbook.h"
#include "app/reportperiods.h"
#include "app/seriescaption.h"
#include "lang/language.h"
#include "logger/timecheck.h"

namespace {

// The length is passed along, so the conversion does not depend on a terminating zero and does not
// stop at one inside the string.
QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A string_view need not end in a zero, which is why its size goes into the conversion together
// with its pointer.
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

// The base device's serial number is written in every case; the extension device follows after a
// comma only if the data has a serial number for it.
QString stationText(const logger::ChartData& data, int language) {
    QString station = text("station", language) + QLatin1Char(' ') + text("baseDevice", language) +
                      QLatin1Char(' ') + utf8(data.baseSerial);
    if (!data.extSerial.empty()) {
        station += QStringLiteral(", ") + text("extensionDevice", language) + QLatin1Char(' ') +
                   utf8(data.extSerial);
    }
    return station;
}

// `s` in lines no wider than `width` in `font`: broken between words, and inside a word
// (a long path) only where the word alone is wider than a line.
QStringList wrapped(const QString& s, const QFont& font, QPaintDevice* device, double width) {
    QTextLayout layout(s, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(s.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

// The name of a file as given, without its folders: a table's cells name files so, the
// whole names stand once beside them.
QString fileNameOf(const QString& name) {
    return name.mid(name.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
}

// Points on an A4 page at 72 dots per inch: 595 x 842, with margins of 40; the header and
// the footer sit in the margins.
constexpr int kDpi = 72;
constexpr double kMargin = 40;

class Pages {
  public:
    Pages(QPdfWriter& writer, int total, const QString& headerLeft, const QString& headerRight,
          const QString& footerLeft, int language, std::vector<DrawnText>* drawn)
        : drawn_(drawn),
          writer_(writer),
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
    // Draws `s` with its top left at (x, top) and notes where it went.
    void put(double x, double top, const QString& s, const QFont& font) {
        if (s.isEmpty()) {
            return;
        }
        const QFontMetricsF fm(font, &writer_);
        painter_.setFont(font);
        painter_.drawText(QPointF(x, top + fm.ascent()), s);
        if (drawn_ != nullptr) {
            drawn_->push_back({page_, QRectF(x, top, fm.horizontalAdvance(s), fm.height()), s});
        }
    }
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
        put(kMargin + indent, y_, s, font);
        y_ += fm.height();
    }
    // Text wrapped to the page's width.
    void paragraph(const QString& s, const QFont& font) {
        for (const QString& l : wrapped(s, font, &writer_, width_)) {
            line(l, font);
        }
    }
    int page() const { return page_; }
    void finish() { painter_.end(); }

  private:
    // Where each text went, for a check that none runs off its page; none kept when null.
    std::vector<DrawnText>* drawn_;

    void startPage() {
        ++page_;
        y_ = kMargin;
        QFont small(QStringLiteral("DejaVu Sans"), 8);
        painter_.setFont(small);
        painter_.setPen(Qt::black);
        const QFontMetricsF fm(small, &writer_);
        const double top = kMargin - 10 - fm.height();
        // The period on the right in full; the station gives way to it.
        const double period = std::min(fm.horizontalAdvance(headerRight_), width_);
        put(kMargin + width_ - period, top, fm.elidedText(headerRight_, Qt::ElideRight, width_),
            small);
        put(kMargin, top, fm.elidedText(headerLeft_, Qt::ElideRight, width_ - period - 12), small);
        painter_.setPen(QPen(QColor(0x80, 0x88, 0x94), 0.5));
        painter_.drawLine(QPointF(kMargin, kMargin - 6), QPointF(kMargin + width_, kMargin - 6));
        painter_.drawLine(QPointF(kMargin, kMargin + height_ + 4),
                          QPointF(kMargin + width_, kMargin + height_ + 4));
        painter_.setPen(Qt::black);
        const QString pageText = text("page", language_).arg(page_).arg(total_);
        const double pageWidth = fm.horizontalAdvance(pageText);
        put(kMargin + width_ - pageWidth, kMargin + height_ + 8, pageText, small);
        put(kMargin, kMargin + height_ + 8,
            fm.elidedText(footerLeft_, Qt::ElideRight, width_ - pageWidth - 12), small);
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
    enum class Kind { Heading, TableHead, Row, Text };
    ListItem(Kind k, QStringList c, int t = -1) : kind(k), cells(std::move(c)), table(t) {}
    ListItem(Kind k, QStringList c, std::array<double, 3> at)
        : kind(k), cells(std::move(c)), columns(at) {}

    Kind kind = Kind::Text;
    QStringList cells;
    int table = -1;  // the index of the TableHead item a row belongs to
    // Where a table's columns start, as parts of the page's width; a row takes its head's.
    std::array<double, 3> columns = {0, 0.3, 0.6};
    // Each cell in the lines it takes in its column (fitList); a row is as high as its
    // highest cell.
    std::vector<QStringList> lines;
    int height() const {
        int h = 1;
        for (const auto& l : lines) {
            h = std::max(h, static_cast<int>(l.size()));
        }
        return h;
    }
};

constexpr double kCellGap = 6;

// Breaks each cell into the lines its column holds (a line of text: the page's width).
void fitList(std::vector<ListItem>& items, const QFont& body, const QFont& bold,
             QPaintDevice* device, double width) {
    for (ListItem& item : items) {
        if (item.kind == ListItem::Kind::Row) {
            item.columns = items[static_cast<std::size_t>(item.table)].columns;
        }
        const QFont& font =
            item.kind == ListItem::Kind::Row || item.kind == ListItem::Kind::Text ? body : bold;
        item.lines.clear();
        if (item.kind != ListItem::Kind::Row && item.kind != ListItem::Kind::TableHead) {
            item.lines.push_back(wrapped(item.cells.value(0), font, device, width));
            continue;
        }
        for (qsizetype i = 0; i < item.cells.size() && i < 3; ++i) {
            const double right = i + 1 < 3 && i + 1 < item.cells.size()
                                     ? item.columns[i + 1] * width - kCellGap
                                     : width;
            item.lines.push_back(
                wrapped(item.cells[i], font, device, right - item.columns[i] * width));
        }
    }
}

// How a conflicting record differs from the earlier download's record of its time, in the
// table's cell texts: "pH 7,000 → 7,120; ...", or the note that the table shows no
// difference (the records differ in bytes it does not write, or beyond its decimals).
QString conflictValues(const logger::ChartData& d, const logger::JoinFigures::Conflict& k,
                       const std::string& dec, int lang) {
    QStringList differences;
    for (const logger::Series& s : d.series) {
        // Both values are compared as formatted text, not as numbers, so a difference that
        // disappears in the column's decimals is not listed as two equal-looking values.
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

// A column's name as the report's tables give it: "pH (base)".
QString columnName(const logger::Series& s, int lang) {
    return utf8(s.title) + QStringLiteral(" (") +
           text(s.column.device == logger::Device::Base ? "baseDevice" : "extensionDevice", lang) +
           QLatin1Char(')');
}

// The series of the table's column `place`; none where the chart has no such column.
const logger::Series* seriesAt(const logger::ChartData& d, std::size_t place) {
    for (const logger::Series& s : d.series) {
        if (s.place == place) {
            return &s;
        }
    }
    return nullptr;
}

// The flagged stretches, as the check's "flagged:" lines give them: from, to, the column
// with its flag and cause and the number of records.
void addStretches(std::vector<ListItem>& items, const logger::ChartData& d,
                  const quality::FlagTally& tally, logger::CalendarFormat calendar, int lang) {
    items.push_back({ListItem::Kind::Heading, {text("flaggedStretches", lang)}});
    const int head = static_cast<int>(items.size());
    items.push_back({ListItem::Kind::TableHead,
                     {text("from", lang), text("to", lang),
                      text("flagQuantity", lang) + QStringLiteral(": ") + text("flagCode", lang) +
                          QStringLiteral(" (") + text("flagRecords", lang) + QLatin1Char(')')},
                     std::array<double, 3>{0, 0.3, 0.6}});
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        const logger::Series* s = seriesAt(d, quality::columnOf(q));
        for (const quality::FlagTally::Stretch& st : tally.stretches(q)) {
            const QString name =
                s != nullptr ? columnName(*s, lang) : utf8(std::string(quality::quantityName(q)));
            items.push_back(
                {ListItem::Kind::Row,
                 {utf8(logger::recordTimeText(st.first, calendar)),
                  utf8(logger::recordTimeText(st.last, calendar)),
                  name + QStringLiteral(": ") + utf8(quality::flagText(st.flag)) +
                      QStringLiteral(" (") + QString::number(st.records) + QLatin1Char(')')},
                 head});
        }
    }
}

bool hasStretches(const quality::FlagTally* tally) {
    if (tally == nullptr) {
        return false;
    }
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        if (!tally->stretches(q).empty()) {
            return true;
        }
    }
    return false;
}

std::vector<ListItem> listItems(const logger::ChartData& d, logger::CalendarFormat calendar,
                                const std::string& dec, int lang, const quality::FlagTally* tally) {
    const logger::TimeCheck& c = d.check;
    std::vector<ListItem> items;
    if (!c.gaps.empty() || !c.backs.empty() || (d.join && !d.join->conflicts.empty())) {
        items.push_back({ListItem::Kind::Heading, {text("gapList", lang)}});
    }
    if (d.join && !d.join->conflicts.empty()) {
        items.push_back({ListItem::Kind::Heading, {text("conflicts", lang)}});
        // The table names each download by its file's name; its whole name stands above.
        for (const auto& name : d.join->names) {
            const QString whole = utf8(name);
            if (fileNameOf(whole) != whole) {
                items.push_back(
                    {ListItem::Kind::Text, {fileNameOf(whole) + QStringLiteral(": ") + whole}});
            }
        }
        const int head = static_cast<int>(items.size());
        // The names and the values take more room than the time.
        items.push_back(
            {ListItem::Kind::TableHead,
             {text("when", lang), text("inAgainst", lang), text("conflictValues", lang)},
             std::array<double, 3>{0, 0.22, 0.62}});
        for (std::size_t i = 0; i < d.join->conflicts.size(); ++i) {
            const auto& k = d.join->conflicts[i];
            items.push_back({ListItem::Kind::Row,
                             {instant(d, conflictTime(d, i), calendar),
                              fileNameOf(utf8(k.name)) + QStringLiteral(" / ") +
                                  fileNameOf(utf8(k.earlierName)),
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
    if (hasStretches(tally)) {
        addStretches(items, d, *tally, calendar, lang);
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
        const int needs = item.kind == ListItem::Kind::Row ? item.height() : item.height() + 2;
        if (slot > 0 && slot + needs > perPage) {
            page();
            ++pages;
            slot = 0;
            if (item.kind == ListItem::Kind::Row) {
                const ListItem& head = items[static_cast<std::size_t>(item.table)];
                place(head, slot);
                slot += head.height();
            }
        }
        place(item, slot);
        slot += item.height();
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
    view.setFlagTexts(text("flagSuspect", in.language), text("flagFail", in.language));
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

// The report's fonts, all of one family that every system the program runs on has.
struct ReportFonts {
    QFont title{QStringLiteral("DejaVu Sans"), 14, QFont::Bold};
    QFont heading{QStringLiteral("DejaVu Sans"), 10, QFont::Bold};
    QFont body{QStringLiteral("DejaVu Sans"), 9};
    QFont bold{QStringLiteral("DejaVu Sans"), 9, QFont::Bold};
};

void setUpWriter(QPdfWriter& writer, int lang) {
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(kDpi);
    writer.setTitle(text("reportTitle", lang));
    writer.setCreator(QStringLiteral("QuilLogNT"));
}

// Whether the report has pages that list the gaps, steps back and conflicts.
bool hasFindings(const logger::ChartData& d) {
    const logger::TimeCheck& c = d.check;
    return !c.gaps.empty() || !c.backs.empty() || (d.join && !d.join->conflicts.empty());
}

// What the first page is about: the report's title, the station, files and period, and a
// warning when the file does not look like a logger file.
void writeHeading(Pages& pages, const ReportInput& in, const ReportFonts& fonts, double first,
                  double last) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    pages.line(text("reportTitle", lang), fonts.title);
    pages.advance(4);
    // The title names the files by their names; the figures below give them whole.
    QStringList titled = in.series.isEmpty() ? in.files : QStringList{in.series};
    if (in.series.isEmpty()) {
        for (QString& name : titled) {
            name = fileNameOf(name);
        }
    }
    pages.paragraph(reportTitle(d, titled, first, last, in.calendar, lang), fonts.body);
    pages.advance(8);
    const logger::TimeValidity validity = logger::validityOf(d.check);
    if (!validity.looksLikeLoggerFile()) {
        QPainter& p = pages.painter();
        p.setPen(QColor(0xB0, 0x20, 0x20));
        pages.paragraph(text("notLogger", lang) + QStringLiteral(" (%1 / %2)")
                                                      .arg(validity.withoutValidTime())
                                                      .arg(validity.records()),
                        fonts.bold);
        p.setPen(Qt::black);
        pages.advance(6);
    }
}

// The figures of the check, one "name: value" line each.
void writeFigures(Pages& pages, const ReportInput& in, const ReportFonts& fonts,
                  const QString& period) {
    const logger::ChartData& d = *in.data;
    const logger::TimeCheck& c = d.check;
    const int lang = in.language;
    const auto figure = [&](const char* key, const QString& value) {
        pages.paragraph(text(key, lang) + QStringLiteral(": ") + value, fonts.body);
    };
    // An archive series is named by its station and period, not by the downloads it holds.
    const QStringList named = in.series.isEmpty() ? in.files : QStringList{in.series};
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
        pages.line(text("noGapsNoBacks", lang), fonts.bold);
    }
    pages.advance(8);
}

// Where the cells of the columns' table start, as parts of the page's width.
constexpr std::array<double, 5> kSummaryColumns = {0, 0.24, 0.38, 0.62, 0.76};
using SummaryCells = std::array<QString, 5>;

// One row of the columns' table. Each cell wraps within its column, or up to the next cell
// that holds a text, so a long name ("Conductance (Erweiterung)") never runs into the
// figure beside it.
void summaryRow(Pages& pages, QPdfWriter& writer, const SummaryCells& cells, const QFont& font) {
    const QFontMetricsF fm(font, &writer);
    int lines = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::size_t next = i + 1;
        while (next < cells.size() && cells[next].isEmpty()) {
            ++next;
        }
        const double right =
            next < cells.size() ? kSummaryColumns[next] * pages.width() - kCellGap : pages.width();
        const QStringList parts =
            wrapped(cells[i], font, &writer, right - kSummaryColumns[i] * pages.width());
        for (qsizetype l = 0; l < parts.size(); ++l) {
            pages.put(kMargin + kSummaryColumns[i] * pages.width(), pages.y() + l * fm.height(),
                      parts[l], font);
        }
        lines = std::max(lines, static_cast<int>(parts.size()));
    }
    pages.advance(lines * fm.height() + 2);
}

// What a volume counter used over the period: its consumption, or where it ran back or
// wrapped, which leaves none to tell.
QString counterText(const logger::Series& s, const ReportInput& in) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    const logger::CounterUse use = logger::counterUse(s);
    switch (use.kind) {
        case logger::CounterUse::Kind::Consumption:
            return utf8(s.column.numberText(static_cast<std::int32_t>(use.consumption),
                                            in.decimalSeparator));
        case logger::CounterUse::Kind::Back:
            return text("counterBack", lang).arg(instant(d, d.times[use.at], in.calendar));
        case logger::CounterUse::Kind::Wrap:
            return text("counterWrap", lang).arg(instant(d, d.times[use.at], in.calendar));
        case logger::CounterUse::Kind::None:
            break;
    }
    return text("none", lang);
}

// One row per numeric column: minimum and maximum as the table writes them, and when each
// first occurred; below, the mean, or for a volume counter the consumption over the period
// (a running total's mean means nothing).
void writeColumnTable(Pages& pages, QPdfWriter& writer, const ReportInput& in,
                      const ReportFonts& fonts) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    summaryRow(pages, writer,
               {text("column", lang), text("minimum", lang), text("at", lang),
                text("maximum", lang), text("at", lang)},
               fonts.heading);
    for (const auto& s : d.series) {
        const logger::SeriesSummary sum = logger::summarize(s);
        const QString name =
            utf8(s.title) + QStringLiteral(" (") +
            text(s.column.device == logger::Device::Base ? "baseDevice" : "extensionDevice", lang) +
            QLatin1Char(')');
        if (sum.count == 0) {
            summaryRow(pages, writer, {name, text("none", lang)}, fonts.body);
            continue;
        }
        const auto cell = [&](std::int32_t n) {
            return utf8(s.column.numberText(n, in.decimalSeparator));
        };
        summaryRow(pages, writer,
                   {name, cell(sum.min), instant(d, d.times[sum.minAt], in.calendar), cell(sum.max),
                    instant(d, d.times[sum.maxAt], in.calendar)},
                   fonts.body);
        const QString below =
            s.column.kind == logger::TableColumn::Kind::Counter
                ? text("consumption", lang) + QStringLiteral(": ") + counterText(s, in)
                : text("mean", lang) + QStringLiteral(": ") + cell(sum.mean);
        summaryRow(pages, writer, {QString(), below}, fonts.body);
    }
    pages.advance(10);
}

// With quality settings: per tested column the check's count line's figures, good, suspect,
// fail and not evaluated over all records of the series.
void writeQualityCounts(Pages& pages, QPdfWriter& writer, const ReportInput& in,
                        const ReportFonts& fonts) {
    if (in.tally == nullptr) {
        return;
    }
    const int lang = in.language;
    pages.paragraph(text("qualityCounts", lang).arg(in.qualityName), fonts.heading);
    pages.advance(2);
    summaryRow(pages, writer,
               {text("column", lang), text("flagGood", lang), text("flagSuspect", lang),
                text("flagFail", lang), text("flagNotEvaluated", lang)},
               fonts.bold);
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        if (!in.tally->tested()[q]) {
            continue;
        }
        const logger::Series* s = seriesAt(*in.data, quality::columnOf(q));
        const quality::FlagTally::Counts& c = in.tally->counts(q);
        summaryRow(
            pages, writer,
            {s != nullptr ? columnName(*s, lang) : utf8(std::string(quality::quantityName(q))),
             QString::number(c.good), QString::number(c.suspect), QString::number(c.fail),
             QString::number(c.notEvaluated)},
            fonts.body);
    }
    if (!hasStretches(in.tally)) {
        pages.line(text("noFlagged", lang), fonts.body);
    }
    pages.advance(10);
}

// The chart of the whole period in the first page's room, and of the range shown in the
// window, when it was zoomed, on a page of its own.
void writeCharts(Pages& pages, const ReportInput& in, const ReportFonts& fonts) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    pages.line(text("wholePeriod", lang), fonts.heading);
    pages.advance(4);
    drawChart(pages.painter(), in,
              QRectF(kMargin, pages.y(), pages.width(), std::max(200.0, pages.room() - 4)),
              std::nullopt);
    if (in.zoom) {
        pages.newPage();
        pages.line(text("shownRange", lang), fonts.heading);
        const auto [from, to] = shownPeriod(d, d.timeOf(in.zoom->first), d.timeOf(in.zoom->second));
        pages.line(periodText(d, from, to, in.calendar, lang), fonts.body);
        pages.advance(4);
        drawChart(pages.painter(), in, QRectF(kMargin, pages.y(), pages.width(), 420), in.zoom);
    }
}

// The gaps, steps back and conflicts, from a new page on, `perPage` rows a page.
void writeList(Pages& pages, const std::vector<ListItem>& list, int perPage, double rowHeight,
               const ReportFonts& fonts) {
    pages.newPage();
    const double top = pages.y();
    layList(
        list, perPage,
        [&](const ListItem& item, int slot) {
            const double y = top + slot * rowHeight;
            const QFont& font = item.kind == ListItem::Kind::Heading     ? fonts.heading
                                : item.kind == ListItem::Kind::TableHead ? fonts.bold
                                                                         : fonts.body;
            for (std::size_t i = 0; i < item.lines.size(); ++i) {
                const double x = kMargin + item.columns[i] * pages.width();
                for (qsizetype l = 0; l < item.lines[i].size(); ++l) {
                    pages.put(x, y + l * rowHeight, item.lines[i][l], font);
                }
            }
        },
        [&] { pages.newPage(); });
}

// The daily values' view of the pages: drawn through `pages`, or with none only laid out.
DailyValues::Page dailyPage(QPdfWriter& writer, Pages* pages) {
    DailyValues::Page page;
    page.put = [pages](double x, double top, const QString& s, const QFont& font) {
        if (pages != nullptr) {
            pages->put(x, top, s, font);
        }
    };
    page.newPage = [pages] {
        if (pages != nullptr) {
            pages->newPage();
        }
    };
    page.painter = pages != nullptr ? &pages->painter() : nullptr;
    page.device = &writer;
    page.left = kMargin;
    page.top = kMargin;
    page.width = writer.width() - 2 * kMargin;
    page.height = writer.height() - 2 * kMargin;
    return page;
}

}  // namespace

// Narrows a chart range to whole minutes inside the data. With times from 100 to 200, a range of
// 99.5 to 150.7 becomes 100 to 150. Between two minutes, as in 120.2 to 120.8, the start rounds up
// to 121 and the end is lifted to it, so the end never lies before the start. Without times the
// range comes back unchanged.
std::pair<double, double> shownPeriod(const logger::ChartData& data, double start, double end) {
    if (data.times.empty()) {
        return {start, end};
    }
    // The smallest and largest time are searched for, since records can step back in time and the
    // first and last entries need not be the extremes.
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
    return reportPdf(in, nullptr);
}

QByteArray reportPdf(const ReportInput& in, std::vector<DrawnText>* drawn) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    const logger::TimeCheck& c = d.check;
    std::vector<ListItem> list =
        hasFindings(d) || hasStretches(in.tally)
            ? listItems(d, in.calendar, in.decimalSeparator, lang, in.tally)
            : std::vector<ListItem>{};
    if (const auto book = logBookTable(d, in.calendar, lang)) {
        list.push_back({ListItem::Kind::Heading, {book->heading}});
        const int head = static_cast<int>(list.size());
        list.push_back({ListItem::Kind::TableHead, book->head, book->columns});
        for (const QStringList& row : book->rows) {
            list.push_back({ListItem::Kind::Row, row, head});
        }
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    setUpWriter(writer, lang);

    // The list's pages are counted before the first is drawn: every page's foot says
    // "page n of m".
    const ReportFonts fonts;
    const double rowHeight = QFontMetricsF(fonts.body, &writer).height() + 2;
    const double pageBody = writer.height() - 2 * kMargin;
    const int perPage = std::max(4, static_cast<int>(pageBody / rowHeight));
    fitList(list, fonts.body, fonts.bold, &writer, writer.width() - 2 * kMargin);
    const int listPages = list.empty() ? 0
                                       : layList(
                                             list, perPage, [](auto&, int) {}, [] {});
    const DailyValues daily(in);
    const int total = 1 + (in.zoom ? 1 : 0) + listPages + daily.write(dailyPage(writer, nullptr));

    const double first = c.first ? *c.first : 0;
    const double last = c.last ? *c.last : 0;
    const QString period = periodText(d, first, last, in.calendar, lang);
    const QDate made = in.made.isValid() ? in.made : QDate::currentDate();
    Pages pages(writer, total, stationText(d, lang), period,
                text("made", lang).arg(dayText(made, in.calendar)), lang, drawn);
    writeHeading(pages, in, fonts, first, last);
    writeFigures(pages, in, fonts, period);
    writeColumnTable(pages, writer, in, fonts);
    writeQualityCounts(pages, writer, in, fonts);
    writeCharts(pages, in, fonts);
    if (!list.empty()) {
        writeList(pages, list, perPage, rowHeight, fonts);
    }
    daily.write(dailyPage(writer, &pages));
    pages.finish();
    return bytes;
}
