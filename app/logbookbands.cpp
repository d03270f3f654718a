/*
 * Puts an archive series' log-book entries on the chart's axis, draws them as coloured bands and
 * says them in the readout. loadLogBook reads the book and hands it to setLogBookNotes, which
 * fills d.notes; the drawing and the readout work from those notes alone, so they show nothing
 * until it has run. Both ask coversPane which panes an entry belongs to. The functions at the end
 * turn an entry's parts into text.
 */
#include "app/logbookbands.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "archive/logbookflags.h"
#include "lang/language.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A band's colour says what the entry does: a note, or the flag it sets.
QColor bandColour(const std::optional<int>& flag, int alpha) {
    QColor c = !flag        ? QColor(0x00, 0x7C, 0x91)
               : *flag == 1 ? QColor(0x2E, 0x8B, 0x57)
               : *flag == 3 ? QColor(0xD0, 0x8A, 0x00)
                            : QColor(0xC0, 0x20, 0x20);
    c.setAlpha(alpha);
    return c;
}

// Integer division cuts towards zero, so negative seconds are negated, rounded up and negated
// back: -1 gives -((1 + 59) / 60) = -1 and -61 gives -2, where plain division would give 0 and -1.
std::int64_t floorMinutes(logger::UtcSeconds t) {
    return t >= 0 ? t / 60 : -((-t + 59) / 60);
}

}  // namespace

std::string quantityOf(const logger::TableColumn& c) {
    const std::string device = c.device == logger::Device::Base ? "base." : "extension.";
    switch (c.kind) {
        case logger::TableColumn::Kind::Reading:
            return device + "value";
        case logger::TableColumn::Kind::Temperature:
            return device + "temperature";
        case logger::TableColumn::Kind::Counter:
            return device + "counter";
        default:
            // A column of another kind has no name in the log book: entries for all quantities
            // still cover its pane, those naming a reading, a temperature or a counter do not.
            return {};
    }
}

bool coversPane(const logger::ChartNote& n, const logger::Series& s) {
    return n.quantity == archive::kAllQuantities || n.quantity == quantityOf(s.column);
}

// The drawn times are set on the logger's axis here; setLogBookNotes overwrites them with its own
// placing, which also knows the UTC axis.
logger::ChartNote chartNoteOf(const archive::LogEntry& e, const logger::ChartData& d) {
    return {.number = e.number,
            .from = e.note.from,
            .to = e.note.to,
            .drawnFrom = d.axisOf(static_cast<double>(e.note.from)),
            .drawnTo = d.axisOf(static_cast<double>(e.note.to)),
            .quantity = e.note.quantity,
            .flag = e.note.flag,
            .text = e.note.text,
            .by = e.by};
}

void setLogBookNotes(logger::ChartData& d, const std::vector<archive::LogEntry>& book,
                     const logger::ChartTimes& times, std::optional<logger::Minutes> seriesFirst) {
    // Cleared first, so that a second call replaces the bands instead of adding to them. Without
    // records there is no range to compare the entries with, and the search for the extremes below
    // would have nothing to point at.
    d.notes.clear();
    if (d.times.empty()) {
        return;
    }
    std::optional<logger::SeriesClock> clock;
    if (d.utc && times.basis) {
        // The UTC axis draws true instants: an entry's logger times are read in the basis
        // and corrected by the clock checks as the records are.
        clock.emplace(*times.basis, times.clockChecks);
        // The anchor has to be set before the first call of corrected() below. A first time that
        // the zone skips has no instant, and the clock then stays without an anchor.
        if (seriesFirst) {
            const auto first = times.basis->instantsOf(*seriesFirst);
            if (first.count > 0) {
                clock->anchor(first.at[0]);
            }
        }
    }
    const auto place = [&](logger::Minutes t) {
        if (!clock) {
            return d.axisOf(static_cast<double>(t));
        }
        auto instants = times.basis->instantsOf(t);
        logger::UtcSeconds shift = 0;
        if (instants.count == 0) {
            // A time the zone skips: the hour after it, an hour back.
            instants = times.basis->instantsOf(t + 60);
            shift = -3600;
        }
        if (instants.count == 0) {
            // With no instant an hour later either, the logger's own minutes stand in, without
            // basis or correction.
            return static_cast<double>(t);
        }
        // Adding 30 seconds before rounding down gives the nearest minute: 89 s becomes 119 / 60 =
        // 1, 90 s becomes 120 / 60 = 2.
        return static_cast<double>(floorMinutes(clock->corrected(instants.at[0] + shift) + 30));
    };
    // The extremes are searched for, not taken from the two ends, so this does not rely on the
    // order of the drawn times.
    const auto [lo, hi] = std::minmax_element(d.drawn().begin(), d.drawn().end());
    for (const archive::LogEntry& e : book) {
        if (e.withdrawal) {
            continue;
        }
        logger::ChartNote n = chartNoteOf(e, d);
        n.drawnFrom = place(e.note.from);
        n.drawnTo = place(e.note.to);
        // An entry's end is exclusive, its start inclusive. With records from 100 to 200, an entry
        // over [40, 100) is dropped, since it ends before the first record, while one over [200,
        // 260) still holds the last and is kept.
        if (n.drawnTo > static_cast<double>(*lo) && n.drawnFrom <= static_cast<double>(*hi)) {
            d.notes.push_back(std::move(n));
        }
    }
}

void loadLogBook(logger::ChartData& d, const archive::SeriesRef& series,
                 const logger::ChartTimes& times) {
    const archive::ArchivedSeries* s = series.archived();
    if (s == nullptr) {
        // Notes left from a series shown before would otherwise stay in the chart.
        d.notes.clear();
        return;
    }
    const auto a = archive::openArchiveToRead(s->location);
    setLogBookNotes(d, a->logBook(s->id), times, s->first);
}

std::vector<quality::ManualEntry> logBookFlags(const archive::SeriesRef& series) {
    const archive::ArchivedSeries* s = series.archived();
    if (s == nullptr) {
        return {};
    }
    return archive::manualEntries(archive::openArchiveToRead(s->location)->logBook(s->id));
}

void drawLogBookBands(QPainter& p, const logger::ChartData& d,
                      const std::function<QRectF(std::size_t)>& pane,
                      const std::function<double(double)>& xOf, double left, double right) {
    if (d.notes.empty()) {
        return;
    }
    p.save();
    // Without antialiasing the thin edges and the one-pixel bands stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetricsF fm(p.font());
    for (std::size_t i = 0; i < d.series.size(); ++i) {
        const QRectF frame = pane(i);
        // The band leaves out a line of text plus 2 pixels at the top of the frame and one pixel
        // at each other side.
        const QRectF plot = frame.adjusted(1, fm.height() + 2, -1, -1);
        for (const logger::ChartNote& n : d.notes) {
            if (!coversPane(n, d.series[i])) {
                continue;
            }
            const double a = std::max(xOf(n.drawnFrom), left);
            const double b = std::min(xOf(n.drawnTo), right);
            // Cut to the plot, an entry that lies wholly outside it ends before it begins: with
            // left = 50, one drawn from 20 to 40 gives a = 50 and b = 40. Equal ends pass and get
            // the minimum width below.
            if (b < a) {
                continue;
            }
            // At least a pixel wide, so that an entry of one record is still seen.
            const QRectF band(a, plot.top(), std::max(1.0, b - a), plot.height());
            // One colour in three strengths: a faint fill that lets the chart show through,
            // stronger edges and an opaque number.
            p.fillRect(band, bandColour(n.flag, 0x38));
            p.setPen(bandColour(n.flag, 0xC0));
            p.drawLine(QPointF(band.left(), band.top()), QPointF(band.left(), band.bottom()));
            p.drawLine(QPointF(band.right(), band.top()), QPointF(band.right(), band.bottom()));
            const QString number = QString::number(n.number);
            p.setPen(bandColour(n.flag, 0xFF));
            // drawText takes the baseline, so the ascent is added to keep the number inside the
            // band's top.
            p.drawText(QPointF(band.left() + 2, band.top() + fm.ascent()), number);
        }
    }
    p.restore();
}

QString logBookReadout(const logger::ChartData& d, double t, int pane) {
    QString text;
    for (const logger::ChartNote& n : d.notes) {
        // A negative pane is settled before the cast to an unsigned index; a pane past the last
        // one matches no entry.
        const bool over = pane < 0 || (static_cast<std::size_t>(pane) < d.series.size() &&
                                       coversPane(n, d.series[static_cast<std::size_t>(pane)]));
        // The end is exclusive, so where [10, 20) meets [20, 30) the time 20 reads out the second
        // entry only.
        if (over && t >= n.drawnFrom && t < n.drawnTo) {
            text += QStringLiteral("   #") + QString::number(n.number) + QStringLiteral(": ") +
                    utf8(n.text);
        }
    }
    return text;
}

QString logBookText(const char* key, int lang) {
    const std::string_view t = language::logBookText(key, lang);
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QString logBookPeriodText(const archive::LogNote& n, logger::CalendarFormat calendar,
                          bool readable) {
    const auto at = [&](logger::Minutes t) {
        return utf8(readable ? logger::readableInstantText(t, calendar)
                             : logger::instantText(t, calendar));
    };
    return at(n.from) + QStringLiteral(" \u2013 ") + at(n.to);
}

QString logBookFlagText(const std::optional<int>& flag, int lang) {
    return flag ? QString::number(*flag) : logBookText("noFlag", lang);
}

QString logBookQuantityText(const std::string& quantity, int lang) {
    return quantity == archive::kAllQuantities ? logBookText("all", lang) : utf8(quantity);
}
