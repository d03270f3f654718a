/*
 * Turns the command line's choice of an archive, a station, a series and a period into what the
 * archive calls take, and words the results for the user. The add functions bind options to a
 * SeriesChoice; once parsing has filled it, pickSeries finds the one series meant and periodOf the
 * time limits. The picked series then feeds storedTime and leftOutWarning. Choices that fit
 * nothing, or more than one series, end in exceptions whose text says what to give instead.
 */
#include "cli/archiveoptions.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "archive/pgarchive.h"
#include "logger/decoders.h"
#include "logger/recordtime.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace cli {

namespace {

// CLI11 keeps references to the fields of choice and writes to them while parsing, so choice must
// outlive the parse.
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

// STATION is optional in this form; the option is returned so that the caller can attach its own
// rules to it.
CLI::Option* addStationOptions(CLI::App& app, SeriesChoice& choice) {
    CLI::Option* station =
        app.add_option("--station", choice.station, "the base device's serial number");
    addPeriodOptions(app, choice);
    return station;
}

// A repeated import names the download it equals and gives no counts. Otherwise one line carries
// all four figures, for example "100 read, 90 new, 8 duplicates, 2 conflicts".
std::string importLine(const std::string& name, const archive::ImportResult& result) {
    const archive::ImportEntry& e = result.entry;
    if (result.repeated()) {
        return '"' + name + "\" is already in the archive as \"" + e.sameAs + "\" (" +
               archive::shownStation(result.station) + "): nothing added";
    }
    return "imported \"" + name + "\" into " + archive::shownStation(result.station) + ": " +
           std::to_string(e.read) + " read, " + std::to_string(e.added) + " new, " +
           std::to_string(e.duplicates) + (e.duplicates == 1 ? " duplicate, " : " duplicates, ") +
           std::to_string(e.conflicts) + (e.conflicts == 1 ? " conflict" : " conflicts");
}

// The length decides the form: the 10 characters of "2024-05-01" are read as a date, anything else
// as a date with a time. The result is empty when the text does not parse.
std::optional<logger::Minutes> archiveDate(const std::string& text) {
    // A year beyond 2100 no longer fits the minutes a record's time is counted in.
    return text.size() == 10 ? logger::parseDate(text, 2100) : logger::parseDateTime(text, 2100);
}

// An end that was not given stays unset and leaves the period open on that side.
archive::Period periodOf(const SeriesChoice& choice) {
    archive::Period p;
    // Each round pairs an option's text with its name, for the error, and with the end of the
    // period it fills.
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
    // Equal ends are refused too, because --to is exclusive and the period would hold nothing: the
    // single day 2024-05-01 is --from 2024-05-01 --to 2024-05-02.
    if (p.from && p.to && *p.to <= *p.from) {
        throw CLI::ValidationError("--to", "the period ends before it starts");
    }
    return p;
}

// Returns the one series meant or throws; it never guesses between several. Numbers count from 1
// through the station's series in the order the archive lists them.
archive::SeriesInfo pickSeries(archive::Archive& archive, const SeriesChoice& choice) {
    std::vector<archive::SeriesInfo> found;
    for (auto& s : archive.series()) {
        // Named as it is shown, or by its bytes.
        if (s.station == choice.station || archive::shownStation(s.station) == choice.station) {
            found.push_back(std::move(s));
        }
    }
    if (found.empty()) {
        throw std::runtime_error("the archive \"" + archive.location() + "\" holds no station \"" +
                                 archive::shownStation(choice.station) + "\"");
    }
    // A number above 0 is checked against the count before it is used as an index: with 2 series,
    // 2 picks found[1] and 3 throws.
    if (choice.series > 0) {
        if (static_cast<std::size_t>(choice.series) > found.size()) {
            throw std::runtime_error("station \"" + archive::shownStation(choice.station) +
                                     "\" has " + std::to_string(found.size()) +
                                     " series, no series " + std::to_string(choice.series));
        }
        return found[static_cast<std::size_t>(choice.series - 1)];
    }
    if (found.size() == 1) {
        return found.front();
    }
    // Without a number the choice is open, so the error lists each series with the --series value
    // that picks it and the devices that set it apart.
    std::string list;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& h = found[i].header;
        const std::int64_t n = found[i].downloads;
        list += "\n  --series " + std::to_string(i + 1) + ": base " +
                deviceText(h.BaseType(), h.BaseScale()) + ", extension " +
                (found[i].extension.empty() ? std::string("none")
                                            : archive::shownStation(found[i].extension) + " " +
                                                  deviceText(h.ExtType(), h.ExtScale())) +
                ", " + std::to_string(n) + (n == 1 ? " download" : " downloads");
    }
    throw std::runtime_error("station \"" + archive::shownStation(choice.station) + "\" has " +
                             std::to_string(found.size()) +
                             " series (other devices or scales); pick one:" + list);
}

// Records without a valid time cannot be placed inside any limits, so they matter only when the
// period has some. For the whole series the count is not even asked for.
std::optional<std::string> leftOutWarning(archive::Archive& archive,
                                          const archive::SeriesInfo& series,
                                          const archive::Period& period) {
    if (period.whole()) {
        return std::nullopt;
    }
    const std::int64_t left = archive.recordsWithoutTime(series.id);
    if (left == 0) {
        return std::nullopt;
    }
    return "warning: " + std::to_string(left) +
           " records without a valid date and time are left out of the period";
}

// The basis stays unset only for a "local" series without clock checks. With checks it is set even
// when it is "local", so the checks never stand beside an empty basis.
TimeBasisOptions storedTime(const archive::SeriesInfo& series) {
    TimeBasisOptions t;
    if (series.basis != "local" || !series.clockChecks.empty()) {
        t.basis = logger::TimeBasis::parse(series.basis);
    }
    for (const auto& check : series.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    return t;
}

std::string deviceText(int type, int scale) {
    // The mask keeps the low four bits, so the index stays within 0 to 15 whatever the type holds:
    // 19 gives 3.
    const std::string_view channel = logger::ChannelNames[static_cast<std::size_t>(type & 15)];
    if (channel.empty()) {
        return "none";
    }
    const std::string_view unit = logger::unitName(type, scale);
    return std::string(channel) + (unit.empty() ? "" : " (" + std::string(unit) + ")");
}

// Throws before an output file could overwrite the archive. A server location has no local files
// to protect, and "-" is not treated as a file name.
void refuseArchiveFiles(const std::string& location, const std::string& output) {
    if (archive::isServerLocation(location) || output == "-") {
        return;
    }
    namespace fs = std::filesystem;
    // weakly_canonical resolves links and dots in the part of a path that exists, so an output not
    // yet written can still be compared: in /data, "x/../a.db" becomes /data/a.db.
    std::error_code ec;
    // Absolute first: a relative name whose file is not there stays relative otherwise.
    const fs::path target =
        fs::weakly_canonical(fs::absolute(platform::os::pathFromUtf8(output), ec), ec);
    const fs::path file =
        fs::weakly_canonical(fs::absolute(platform::os::pathFromUtf8(location), ec), ec);
    // The suffixes are those SQLite gives the files beside a database. For a.db, the outputs a.db,
    // a.db-wal, a.db-shm and a.db-journal are all refused; the empty suffix stands for the archive
    // itself and gets its own wording.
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

}  // namespace cli
