#pragma once

// What quillognt-archive and quillognt --report --archive share: the archive's location,
// a station and its series, a period.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "cli/options.h"

namespace cli {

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

// What one import did, in one line: "imported "B.log" into 12345-67: 1440 read, 720 new,
// 720 duplicates, 0 conflicts", or that the download was there already.
std::string importLine(const std::string& name, const archive::ImportResult& result);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM" as minutes since 2000-01-01 00:00; none when the
// text is not such a date.
std::optional<logger::Minutes> archiveDate(const std::string& text);

// The period of --from and --to. Throws CLI::ValidationError naming a malformed date or a
// period that ends before it starts.
archive::Period periodOf(const SeriesChoice& choice);

// The series the choice names. Throws std::runtime_error when the archive has no such
// station, or has several series of it and no --series picks one (listing them).
archive::SeriesInfo pickSeries(archive::Archive& archive, const SeriesChoice& choice);

// The warning that a period leaves out the series' records without a valid date and time,
// or none when it leaves out none.
std::optional<std::string> leftOutWarning(archive::Archive& archive,
                                          const archive::SeriesInfo& series,
                                          const archive::Period& period);

// The time basis and clock checks a series keeps, as the options would give them: none
// for a series read in the logger's own times. Throws logger::TimeBasisError for a zone
// this system does not know.
TimeBasisOptions storedTime(const archive::SeriesInfo& series);

// A device's channel and unit in words: "pH (pH)", "Conductance (mS/cm)"; "none" for
// an empty channel.
std::string deviceText(int type, int scale);

// Refuses `output` (IoError) when it names the file archive at `location` or one of the
// files SQLite keeps beside it (-wal, -shm, -journal), whether they are there or not: an
// output written there would destroy the archive or be read back as part of it.
void refuseArchiveFiles(const std::string& location, const std::string& output);

// The archive to use: --db as given, else QUILLOGNT_ARCHIVE, else the user's data folder.
std::string archiveLocation(const std::string& given);

}  // namespace cli
