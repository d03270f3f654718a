#include "app/seriescaption.h"

#include "app/filepath.h"

namespace {

// Record times count from the logger's epoch.
const QDate kEpoch(2000, 1, 1);

}  // namespace

QString dayFormat(logger::CalendarFormat calendar) {
    return calendar == logger::CalendarFormat::Iso ? QStringLiteral("yyyy-MM-dd")
                                                   : QStringLiteral("d.M.yyyy");
}

QString dayText(const QDate& day, logger::CalendarFormat calendar) {
    return day.toString(dayFormat(calendar));
}

QDate dayOf(logger::Minutes t) {
    // Floor division: an instant before the epoch belongs to the day before.
    const logger::Minutes day = t >= 0 ? t / 1440 : -((-t + 1439) / 1440);
    return kEpoch.addDays(day);
}

logger::Minutes startOf(const QDate& day) {
    return static_cast<logger::Minutes>(kEpoch.daysTo(day) * 1440);
}

QString archiveCaption(const archive::ArchivedSeries& series, logger::CalendarFormat calendar) {
    QString caption = QStringLiteral("archive: ") + QString::fromStdString(series.station);
    const auto from = series.shownFrom();
    const auto to = series.shownTo();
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
    if (const auto* files = series.files()) {
        return files->empty() ? QString()
                              : seriesCaption(fromPath(files->front().path),
                                              static_cast<qsizetype>(files->size()));
    }
    QString caption = archiveCaption(*series.archived(), calendar);
    // As for a path: "[*]" would be taken as the modified mark.
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return caption;
}
