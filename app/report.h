#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>

#include "logger/chartdata.h"
#include "logger/decoders.h"

// What a report is made of: the file's chart data, the names of the files it came from,
// and the user's settings for texts, dates and numbers.
struct ReportInput {
    const logger::ChartData* data = nullptr;
    QStringList files;  // as given, for the title
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimalSeparator = ".";
    int language = 0;
    // The range the chart window shows, when it is narrower than the whole period.
    std::optional<std::pair<double, double>> zoom;
};

// The report as an A4 PDF of vector graphics: on page 1 the title, the check's figures,
// minimum, mean and maximum of every numeric column and the chart of the whole period;
// then the zoomed chart, if any; then the list of gaps and steps back over as many pages
// as it needs, every page numbered.
QByteArray reportPdf(const ReportInput& input);

// The title line of an exported picture or a report: the station's serial numbers, the
// files and the period from `start` to `end` (minutes).
QString reportTitle(const logger::ChartData& data, const QStringList& files, double start,
                    double end, logger::CalendarFormat calendar, int language);
