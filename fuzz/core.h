// Every call a fuzz target makes into the core's readers, in one place: the names for one
// file and for a joined series are about to change, and a rename should be an edit here
// rather than in each target.
#pragma once

#include <filesystem>

#include "convert/conversion.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timecheck.h"

namespace fz {

inline logger::ScanResult scanOne(const std::filesystem::path& log, logger::CalendarFormat calendar,
                                  logger::ScanView& view) {
    return logger::scanSummary(log, calendar, view);
}

inline void convertOne(const convert::ConvertJob& job, logger::Progress& progress) {
    convert::convertFile(job, progress);
}

inline logger::TimeCheck checkOne(const std::filesystem::path& log) {
    return logger::checkFile(log);
}

inline logger::ChartData chartOne(const std::filesystem::path& log) {
    return logger::loadChart(log);
}

using Joined = logger::JoinedSeries;

// Two downloads joined in the order given, each named by its file name.
inline Joined joinOf(const std::filesystem::path& first, const std::filesystem::path& second) {
    return Joined({{first, first.filename().string()}, {second, second.filename().string()}});
}

inline logger::TimeCheck checkSeries(Joined& series) {
    return logger::checkJoined(series);
}

// The job converts the whole series; the header alone gives its serial numbers.
inline void convertSeries(Joined& series, const std::filesystem::path& out,
                          convert::OutputFormat format, logger::Progress& progress) {
    convert::convertJoined(convert::jobAfterScan(logger::headerSummary(series.header()), {}, out,
                                                 format, logger::CalendarFormat::Standard, "."),
                           series, progress);
}

}  // namespace fz
