/*
 * Converts between the logger's minutes and calendar days, and builds from them the texts that
 * name a series. archiveCaption() and archivePeriodInName() take the same two shown ends through
 * dayOf(), one for reading and one for a file name. seriesCaption() chooses between the first
 * file's path and the archive caption.
 */
#include "app/seriescaption.h"

#include <chrono>

#include "app/filepath.h"
#include "logger/recordtime.h"

// Any calendar but Iso gets the dotted form, without leading zeros.
QString dayFormat(logger::CalendarFormat calendar) {
    return calendar == logger::CalendarFormat::Iso ? QStringLiteral("yyyy-MM-dd")
                                                   : QStringLiteral("d.M.yyyy");
}

QString dayText(const QDate& day, logger::CalendarFormat calendar) {
    return day.toString(dayFormat(calendar));
}

// The time of day is dropped, so all minutes of one day give the same date.
QDate dayOf(logger::Minutes t) {
    const std::chrono::year_month_day date = logger::calendarOf(t).date;
    return QDate(static_cast<int>(date.year()),
                 static_cast<int>(static_cast<unsigned>(date.month())),
                 static_cast<int>(static_cast<unsigned>(date.day())));
}

logger::Minutes startOf(const QDate& day) {
    // A date edit left empty counts as the epoch's day.
    if (!day.isValid()) {
        // Qt gives 0 for the year, month and day of an invalid date, which make no calendar date
        // to convert.
        return 0;
    }
    const std::chrono::year_month_day date{std::chrono::year{day.year()},
                                           std::chrono::month{static_cast<unsigned>(day.month())},
                                           std::chrono::day{static_cast<unsigned>(day.day())}};
    return logger::minutesAt(std::chrono::sys_days{date});
}

QString archiveCaption(const archive::ArchivedSeries& series, logger::CalendarFormat calendar) {
    QString caption = QStringLiteral("archive: ") + QString::fromStdString(series.station);
    const auto from = series.shownFrom();
    const auto to = series.shownTo();
    // With either end missing the caption is the station alone, never half a period.
    if (from && to) {
        caption += QStringLiteral(", ") + dayText(dayOf(*from), calendar) +
                   QStringLiteral("\u2013") + dayText(dayOf(*to), calendar);
    }
    return caption;
}

QString archivePeriodInName(const archive::ArchivedSeries& series) {
    const auto from = series.shownFrom();
    const auto to = series.shownTo();
    if (!from || !to) {
        return {};
    }
    const QString iso = QStringLiteral("yyyy-MM-dd");
    return QLatin1Char('_') + dayOf(*from).toString(iso) + QLatin1Char('_') +
           dayOf(*to).toString(iso);
}

QString seriesCaption(const archive::SeriesRef& series, logger::CalendarFormat calendar) {
    // A null pointer means an archive series, so archived() is dereferenced below without a test.
    // An empty file list gives an empty caption.
    if (const auto* files = series.files()) {
        return files->empty() ? QString()
                              : seriesCaption(fromPath(files->front().path),
                                              static_cast<qsizetype>(files->size()));
    }
    // Only this function doubles the mark, which Qt then shows as a plain "[*]" in a window title;
    // archiveCaption() itself returns the station's text unchanged.
    QString caption = archiveCaption(*series.archived(), calendar);
    // As for a path: "[*]" would be taken as the modified mark.
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return caption;
}
