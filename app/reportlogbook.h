#pragma once

// The report's table of the log book: the active entries of the series' period, on its list
// pages.

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "logger/chartdata.h"
#include "logger/decoders.h"

struct LogBookTable {
    QString heading;
    QStringList head;                 // three cells, as the report's tables have
    std::vector<QStringList> rows;    // one an entry
    std::array<double, 3> columns{};  // where each cell starts, as a share of the width
};

// None when the data holds no entry.
std::optional<LogBookTable> logBookTable(const logger::ChartData& d,
                                         logger::CalendarFormat calendar, int lang);
