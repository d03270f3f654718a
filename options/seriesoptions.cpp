/*
 * Declares the command-line options that select a station, series and period of an archive, and
 * turns what was typed into values for the archive code. CLI11 writes the parsed text into a
 * SeriesChoice, so periodOf() and pickSeries() have something to read only after the parse. Bad
 * dates surface as CLI::ValidationError, the parser's own error type, while an output name that
 * would hit the archive's files surfaces as platform::IoError.
 */
#include "options/seriesoptions.h"

#include <cstdio>
#include <filesystem>

#include "archive/seriespick.h"
#include "archive/storedtime.h"
#include "logger/recordtime.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace options {

namespace {

// CLI11 keeps references to the fields of `choice`, so it must stay alive and in place until the
// parse is over. The check on --series refuses a typed 0, which leaves 0 free to mean that no
// number was given.
void addPeriodOptions(CLI::App& app, SeriesChoice& choice) {
    app.add_option("--series", choice.series,
                   "which of the station's series, where it has several (see the error that "
                   "lists them)")
        ->check(CLI::PositiveNumber);
    app.add_option("--from", choice.from,
                   "first instant of the period, inclusive: YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", "
                   "years 2000 to 2100");
    app.add_option("--to", choice.to,
                   "end of the period, exclusive: YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", years "
                   "2000 to 2100");
}

}  // namespace

void addSeriesOptions(CLI::App& app, SeriesChoice& choice) {
    app.add_option("STATION", choice.station, "the base device's serial number")->required();
    addPeriodOptions(app, choice);
}

CLI::Option* addStationOptions(CLI::App& app, SeriesChoice& choice) {
    CLI::Option* station =
        app.add_option("--station", choice.station, "the base device's serial number");
    addPeriodOptions(app, choice);
    return station;
}

// The length alone picks the parser: "2024-03-01" has 10 characters and is read as a date, while
// any other length, even of empty text, goes to the date-and-time parser.
std::optional<logger::Minutes> archiveDate(const std::string& text) {
    // A year beyond 2100 no longer fits the minutes a record's time is counted in.
    return text.size() == 10 ? logger::parseDate(text, 2100) : logger::parseDateTime(text, 2100);
}

archive::Period periodOf(const SeriesChoice& choice) {
    archive::Period p;
    // Each tuple ties a text to its option name and the bound it fills, so both ends share one
    // check and the error names the right option. An empty text leaves its bound unset.
    for (const auto& [text, name, end] :
         {std::tuple{&choice.from, "--from", &p.from}, std::tuple{&choice.to, "--to", &p.to}}) {
        if (text->empty()) {
            continue;
        }
        *end = archiveDate(*text);
        if (!*end) {
            throw CLI::ValidationError(name, "\"" + *text +
                                                 "\" is no date: write YYYY-MM-DD or "
                                                 "\"YYYY-MM-DD HH:MM\", years 2000 to 2100");
        }
    }
    // Equal bounds are refused too: the end is exclusive, so --from 2024-03-01 --to 2024-03-01
    // would hold no instant. With only one bound given there is nothing to compare.
    if (p.from && p.to && *p.to <= *p.from) {
        throw CLI::ValidationError("--to", "the period ends before it starts");
    }
    return p;
}

archive::SeriesInfo pickSeries(archive::Archive& archive, const SeriesChoice& choice) {
    return archive::pickSeries(archive, choice.station, choice.series);
}

TimeBasisOptions storedTime(const archive::SeriesInfo& series) {
    archive::StoredTime stored = archive::storedTime(series);
    return TimeBasisOptions{std::move(stored.basis), std::move(stored.clockChecks)};
}

void refuseArchiveFiles(const std::string& location, const std::string& output) {
    if (archive::isServerLocation(location) || output == "-") {
        return;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // Absolute first: a relative name whose file is not there stays relative otherwise.
    const fs::path target =
        fs::weakly_canonical(fs::absolute(platform::os::pathFromUtf8(output), ec), ec);
    const fs::path file =
        fs::weakly_canonical(fs::absolute(platform::os::pathFromUtf8(location), ec), ec);
    // `+=` appends to the file name itself where `/=` would add a folder level, so "a.sqlite"
    // gives "a.sqlite-wal". The empty suffix stands for the archive file and selects the shorter
    // message.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path beside = file;
        beside += suffix;
        if (target == beside) {
            throw platform::IoError("Cannot write", platform::os::pathFromUtf8(output),
                                    *suffix ? "it is a file of the archive \"" + location +
                                                  "\" itself; choose another name"
                                            : std::string("it is the archive itself; choose "
                                                          "another name"));
        }
    }
}

std::string archiveLocation(const std::string& given) {
    return given.empty() ? archive::defaultArchiveLocation() : given;
}

}  // namespace options
