#pragma once

// How the windows name their current series and show its days: a file or a join by its
// first file, an archive series by its station and period.

#include <QDate>
#include <QString>

#include "archive/seriesref.h"
#include "logger/decoders.h"
#include "logger/timecheck.h"

// The day format of the calendar, for QDate::toString and date edits: "1.3.2024" or
// "2024-03-01".
QString dayFormat(logger::CalendarFormat calendar);
QString dayText(const QDate& day, logger::CalendarFormat calendar);

// The day of an instant, and the instant a day begins.
QDate dayOf(logger::Minutes t);
logger::Minutes startOf(const QDate& day);

// "archive: 12345-67, 1.3.2024–1.4.2024": the station and the period's days, an open end
// shown as the series' first or last day.
QString archiveCaption(const archive::ArchivedSeries& series, logger::CalendarFormat calendar);

// "_2024-03-01_2024-04-01": the days of archiveCaption for a file's name, in ISO form
// whatever the calendar; empty when the series has no period to show.
QString archivePeriodInName(const archive::ArchivedSeries& series);

// The series as the window captions name it: its first file ("+ N" for a join) or
// archiveCaption.
QString seriesCaption(const archive::SeriesRef& series, logger::CalendarFormat calendar);
