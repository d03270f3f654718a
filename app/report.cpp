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
#include <vector>

#include "app/chartview.h"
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

QString instant(double t, logger::CalendarFormat calendar) {
    return utf8(logger::instantText(static_cast<logger::Minutes>(std::floor(t)), calendar));
}

// Points on an A4 page at 72 dots per inch: 595 x 842, with margins of 40.
constexpr int kDpi = 72;
constexpr double kMargin = 40;

class Pages {
  public:
    Pages(QPdfWriter& writer, int total, int language)
        : writer_(writer), painter_(&writer), total_(total), language_(language) {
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
    void finish() { painter_.end(); }

  private:
    void startPage() {
        ++page_;
        y_ = kMargin;
        QFont small(QStringLiteral("DejaVu Sans"), 8);
        painter_.setFont(small);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(kMargin, kMargin + height_ + 8, width_, 14), Qt::AlignRight,
                          text("page", language_).arg(page_).arg(total_));
    }

    QPdfWriter& writer_;
    QPainter painter_;
    int total_;
    int language_;
    int page_ = 0;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
};

// The lines of the list of gaps and steps back, in the form of the check.
std::vector<QString> listLines(const logger::ChartData& d, logger::CalendarFormat calendar) {
    const logger::TimeCheck& c = d.check;
    std::vector<QString> lines;
    if (d.join) {
        for (const auto& [time, file] : d.join->conflicts) {
            lines.push_back(QStringLiteral("conflict: ") +
                            utf8(logger::instantText(time, calendar)) + QStringLiteral(" in ") +
                            utf8(file));
        }
    }
    for (const auto& g : c.gaps) {
        lines.push_back(QStringLiteral("gap: ") + utf8(logger::instantText(g.from, calendar)) +
                        QStringLiteral(" -> ") + utf8(logger::instantText(g.to, calendar)) +
                        QStringLiteral(" (%1 missing)").arg(g.missing));
    }
    for (const auto& b : c.backs) {
        lines.push_back(QStringLiteral("back: ") + utf8(logger::instantText(b.from, calendar)) +
                        QStringLiteral(" -> ") + utf8(logger::instantText(b.to, calendar)));
    }
    return lines;
}

void drawChart(QPainter& p, const ReportInput& in, QRectF where,
               std::optional<std::pair<double, double>> range) {
    ChartView view;
    view.setFormats([&in] { return in.calendar; },
                    [&in] { return QString::fromStdString(in.decimalSeparator); });
    view.setTexts(text("gap", in.language), text("back", in.language), text("empty", in.language),
                  text("baseDevice", in.language), text("extensionDevice", in.language),
                  text("boundary", in.language));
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

QString reportTitle(const logger::ChartData& data, const QStringList& files, double start,
                    double end, logger::CalendarFormat calendar, int language) {
    QString station = text("station", language) + QLatin1Char(' ') + text("baseDevice", language) +
                      QLatin1Char(' ') + utf8(data.baseSerial);
    if (!data.extSerial.empty()) {
        station += QStringLiteral(", ") + text("extensionDevice", language) + QLatin1Char(' ') +
                   utf8(data.extSerial);
    }
    return station + QStringLiteral("  \u00B7  ") + files.join(QStringLiteral(", ")) +
           QStringLiteral("  \u00B7  ") + instant(start, calendar) + QStringLiteral(" \u2013 ") +
           instant(end, calendar);
}

QByteArray reportPdf(const ReportInput& in) {
    const logger::ChartData& d = *in.data;
    const int lang = in.language;
    const logger::TimeCheck& c = d.check;
    const std::vector<QString> list = listLines(d, in.calendar);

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
    // Where there is no DejaVu (Windows), the gap list keeps its columns in the system's
    // own fixed-width font.
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 8);
    mono.setStyleHint(QFont::TypeWriter);
    const double lineHeight = QFontMetricsF(mono, &writer).height();
    const double pageBody = writer.height() - 2 * kMargin;
    const int listPerPage = std::max(1, static_cast<int>((pageBody - 40) / lineHeight));
    const int listPages =
        list.empty() ? 1 : static_cast<int>((list.size() + listPerPage - 1) / listPerPage);
    const int total = 1 + (in.zoom ? 1 : 0) + listPages;

    Pages pages(writer, total, lang);
    QPainter& p = pages.painter();
    const double first = c.first ? *c.first : 0;
    const double last = c.last ? *c.last : 0;

    pages.line(text("reportTitle", lang), title);
    pages.advance(4);
    pages.line(reportTitle(d, in.files, first, last, in.calendar, lang), body);
    pages.advance(8);
    const auto figure = [&](const char* key, const QString& value) {
        pages.line(text(key, lang) + QStringLiteral(": ") + value, body);
    };
    figure("files", in.files.join(QStringLiteral(", ")));
    figure("period", c.first ? instant(first, in.calendar) + QStringLiteral(" \u2013 ") +
                                   instant(last, in.calendar)
                             : text("none", lang));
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
    pages.advance(8);

    // One row per numeric column: minimum, mean and maximum as the table writes them, and
    // when each extreme first occurred.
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
        row({name, cell(sum.min), instant(d.times[sum.minAt], in.calendar), cell(sum.max),
             instant(d.times[sum.maxAt], in.calendar)},
            body);
        row({QString(), text("mean", lang) + QStringLiteral(": ") + cell(sum.mean), QString(),
             QString(), QString()},
            body);
    }
    pages.advance(10);

    pages.line(text("wholePeriod", lang), heading);
    pages.advance(4);
    drawChart(p, in, QRectF(kMargin, pages.y(), pages.width(), std::max(200.0, pages.room() - 4)),
              std::nullopt);

    if (in.zoom) {
        pages.newPage();
        pages.line(text("shownRange", lang), heading);
        pages.line(instant(in.zoom->first, in.calendar) + QStringLiteral(" \u2013 ") +
                       instant(in.zoom->second, in.calendar),
                   body);
        pages.advance(4);
        drawChart(p, in, QRectF(kMargin, pages.y(), pages.width(), 420), in.zoom);
    }

    pages.newPage();
    pages.line(text("gapList", lang), heading);
    pages.advance(4);
    if (list.empty()) {
        pages.line(text("none", lang), body);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && i % static_cast<std::size_t>(listPerPage) == 0) {
            pages.newPage();
        }
        pages.line(list[i], mono);
    }
    pages.finish();
    return bytes;
}
