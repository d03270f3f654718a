#pragma once

// The options quillognt-archive and quillognt --report --archive share: the archive's
// location, a station and its series, a period.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "options/options.h"

namespace options {

// A station of the archive as the user names it.
struct SeriesChoice {
    std::string station;
    std::int64_t series = 0;  // --series N, from 1; 0: the station's only series
    std::string from;         // --from / --to as given, empty when not
    std::string to;
};

// STATION, --series N, --from DATE, --to DATE.
void addSeriesOptions(CLI::App& app, SeriesChoice& choice);
// The same with --station STATION, for a program whose positional arguments are files;
// returns --station, which the caller requires where an archive is read.
CLI::Option* addStationOptions(CLI::App& app, SeriesChoice& choice);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM" as minutes since 2000-01-01 00:00; none when the
// text is not such a date.
std::optional<logger::Minutes> archiveDate(const std::string& text);

// The period of --from and --to. Throws CLI::ValidationError naming a malformed date or a
// period that ends before it starts.
archive::Period periodOf(const SeriesChoice& choice);

// The series the choice names (archive::pickSeries).
archive::SeriesInfo pickSeries(archive::Archive& archive, const SeriesChoice& choice);

// The time basis and clock checks a series keeps (archive::storedTime), as the options
// would give them.
TimeBasisOptions storedTime(const archive::SeriesInfo& series);

// Refuses `output` (IoError) when it names the file archive at `location` or one of the
// files SQLite keeps beside it (-wal, -shm, -journal), whether they are there or not: an
// output written there would destroy the archive or be read back as part of it.
void refuseArchiveFiles(const std::string& location, const std::string& output);

// The archive to use: --db as given, else QUILLOGNT_ARCHIVE, else the user's data folder.
std::string archiveLocation(const std::string& given);

}  // namespace options
