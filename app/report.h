#pragma once

#include <QByteArray>
#include <QDate>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/periods.h"
#include "logger/chartdata.h"
#include "logger/decoders.h"
#include "quality/flags.h"

// What a report is made of: the file's chart data, the names of the files it came from,
// and the user's settings for texts, dates and numbers.
struct ReportInput {
    const logger::ChartData* data = nullptr;
    QStringList files;  // as given, for the title
    // An archive series' name, said instead of the files where set.
    QString series;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimalSeparator = ".";
    int language = 0;
    // The range the chart window shows, when it is narrower than the whole period.
    std::optional<std::pair<double, double>> zoom;
    // The day the report is made, in its footer; today when not set.
    QDate made;
    // Opens the series again, for the daily values of one longer than two days; none:
    // the report has no daily values.
    convert::PassOpener pass;
    // Read with quality settings: their name and the flags' counts and stretches (the
    // chart data then carries the flags its panes mark). None: the report as without.
    const quality::FlagTally* tally = nullptr;
    QString qualityName;
};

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
