#pragma once

#include <QByteArray>
#include <QRectF>
#include <QStringList>
#include <utility>
#include <vector>

#include "app/reportinput.h"
#include "logger/chartdata.h"
#include "logger/decoders.h"

// The report as an A4 PDF of vector graphics: on page 1 the title, the check's figures,
// minimum, mean (for a volume counter the consumption) and maximum of every numeric column,
// with quality settings the flags' counts per tested column, and the chart of the whole
// period; then the zoomed chart, if any; then the tables of gaps and steps back (and the
// flagged stretches) over as many pages as they need. Every page has a header (station,
// period) and a footer (page N of M, the day the report was made).
QByteArray reportPdf(const ReportInput& input);

// A text the report drew outside its charts: its page (1, 2, ...) and the box it takes in
// points from the page's top left.
struct DrawnText {
    int page = 0;
    QRectF box;
    QString text;
};
// The same, noting in `drawn` where each text went.
QByteArray reportPdf(const ReportInput& input, std::vector<DrawnText>* drawn);

// The period of the records within the shown range [start, end] (minutes): the first and
// the last whole minute that holds records, so a picture's title and a report's page say
// the same.
std::pair<double, double> shownPeriod(const logger::ChartData& data, double start, double end);

// "first – last" of a period, in ISO 8601 in the ISO calendar; "no record with a valid
// date and time" when the data has none, rather than a made-up period.
QString periodText(const logger::ChartData& data, double start, double end,
                   logger::CalendarFormat calendar, int language);

// The title line of an exported picture or a report: the station's serial numbers, the
// files and the period from `start` to `end` (minutes).
QString reportTitle(const logger::ChartData& data, const QStringList& files, double start,
                    double end, logger::CalendarFormat calendar, int language);
