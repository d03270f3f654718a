#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>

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
