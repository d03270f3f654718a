// quillognt-archive: imports logger files into the station archive and writes tables and
// checks of its series, with the same bytes as quillognt-convert --join.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importline.h"
#include "archive/seriespick.h"
#include "cli/archive_verify.h"
#include "cli/batch.h"
#include "convert/conversion.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace {

constexpr const char* kProgram = "quillognt-archive";
constexpr options::Usage kUsage{kProgram, "Run with --help for more information."};

struct Options {
    std::string db;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    convert::OutputFormat format = convert::OutputFormat::Csv;
    std::string output;
    std::vector<std::string> files;
    options::SeriesChoice choice;
    std::string word;         // the basis or the clock check to keep, the download to remove
    std::string removeCheck;  // clock --remove WHEN
    bool clear = false;       // clock --clear
    bool all = false;         // remove --all
};

void fail(const std::exception& e) {
    std::cout.flush();
    std::cerr << cli::errorLine(kProgram, e.what());
}

int finish(int status) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kProgram << ": cannot write to standard output\n";
        return 1;
    }
    return status;
}

std::string timeOrNone(const std::optional<logger::Minutes>& t, logger::CalendarFormat c) {
    return t ? logger::instantText(*t, c) : std::string();
}

int importFiles(const Options& o) {
    int failures = 0;
    std::vector<std::string> inputs;
    for (const auto& name : o.files) {
        try {
            for (auto& file : platform::os::expandFileArguments({name})) {
                inputs.push_back(std::move(file));
            }
        } catch (const std::exception& e) {
            fail(e);
            ++failures;
        }
    }
    std::unique_ptr<archive::Archive> a;
    try {
        a = archive::openArchive(options::archiveLocation(o.db), true);
        // A new archive is said, so that a mistyped name does not start one quietly.
        if (a->created()) {
            std::cerr << kProgram << ": created the archive \"" << a->location() << "\"\n";
        }
    } catch (const std::exception& e) {
        // Every file is told why it was not imported, as when the archive fails later.
        for (const auto& name : inputs) {
            fail(std::runtime_error(archive::notImported(name, e)));
        }
        if (inputs.empty()) {
            fail(e);
        }
        return 1;
    }
    for (const auto& name : inputs) {
        try {
            const archive::ImportResult r =
                a->importLoggerFile({platform::os::pathFromUtf8(name), name});
            std::cout << archive::importLine(name, r) << '\n';
            std::cout.flush();
        } catch (const std::exception& e) {
            fail(e);
            ++failures;
        }
    }
    return finish(cli::exitStatus(failures));
}

// Every download of the archive into another, one line each as an import writes it.
int copyArchive(const Options& o) {
    const auto from = archive::openArchiveToRead(options::archiveLocation(o.db));
    // A server archive is made on first use; a file one as an import makes it.
    const auto to = archive::openArchive(o.output, true);
    if (to->created()) {
        std::cerr << kProgram << ": created the archive \"" << to->location() << "\"\n";
    }
    from->copyInto(
        *to,
        [](const archive::ImportResult& r) {
            std::cout << archive::importLine(r.entry.name, r) << '\n';
            std::cout.flush();
        },
        [&](const archive::CopiedTimes& t) {
            if (t.kept) {
                std::string here = t.basis;
                for (const std::string& check : t.clockChecks) {
                    here += ", " + check;
                }
                std::cerr << kProgram << ": warning: " << archive::shownStation(t.station)
                          << " keeps its own time basis and clock checks in \"" << to->location()
                          << "\"; here: " << here << '\n';
                return;
            }
            std::cout << "basis of " << archive::shownStation(t.station) << ": " << t.basis << '\n';
            for (const std::string& check : t.clockChecks) {
                std::cout << "clock of " << archive::shownStation(t.station) << ": " << check
                          << '\n';
            }
            std::cout.flush();
        });
    return finish(0);
}

// One series' block, as `stations` lists it; `number` is its --series number.
void printSeries(const archive::SeriesInfo& s, std::int64_t number, logger::CalendarFormat c) {
    std::cout << "station: " << archive::shownStation(s.station) << '\n'
              << "extension: " << archive::shownStation(s.extension) << '\n'
              << "records: " << s.records << '\n'
              << "first: " << timeOrNone(s.first, c) << '\n'
              << "last: " << timeOrNone(s.last, c) << '\n'
              << "series: " << number << '\n'
              << "base channel: " << archive::deviceText(s.header.BaseType(), s.header.BaseScale())
              << '\n';
    if (!s.extension.empty()) {
        std::cout << "extension channel: "
                  << archive::deviceText(s.header.ExtType(), s.header.ExtScale()) << '\n';
    }
    std::cout << "downloads: " << s.downloads << '\n' << "conflicts: " << s.conflicts << '\n';
    // Only a series read in a basis says so: the others' blocks are as they were.
    if (s.basis != "local") {
        std::cout << "basis: " << s.basis << '\n';
    }
    for (const auto& check : s.clockChecks) {
        std::cout << "clock: " << check << '\n';
    }
    // What was taken back: the checks that stand are listed above.
    for (const archive::ClockChange& change : s.clockHistory) {
        if (change.action == "remove" || change.action == "clear") {
            std::cout << (change.action == "remove" ? "clock removed: " : "clock cleared: ")
                      << change.check << " (" << change.by << ", " << change.at << ")\n";
        }
    }
}

int listStations(const Options& o) {
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    const std::vector<archive::SeriesInfo> all = a->series();
    if (all.empty()) {
        std::cout << "The archive \"" << a->location() << "\" holds no station yet.\n";
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::int64_t number = 1;
        for (std::size_t j = 0; j < i; ++j) {
            number += all[j].station == all[i].station ? 1 : 0;
        }
        printSeries(all[i], number, o.calendar);
        std::cout << '\n';
    }
    return finish(0);
}

// The converter's words for a basis and checks that do not go together, as the archive's
// commands say it.
std::string inArchiveWords(const std::string& mistake, const archive::SeriesInfo& s, bool basis) {
    const std::string station = archive::shownStation(s.station);
    if (mistake.starts_with("--clock-off needs")) {
        return basis ? "the series of " + station +
                           " has clock checks, which need a basis other than local: take them "
                           "out first with \"clock " +
                           station + " --clear\""
                     : "a clock check needs a time basis other than local: set one first with "
                       "\"basis " +
                           station + " BASIS\"";
    }
    if (const std::string prefix = "--clock-off: "; mistake.starts_with(prefix)) {
        return "clock check: " + mistake.substr(prefix.size());
    }
    return mistake;
}

// Takes clock checks back: the one at a logger time (`--remove`), or all (`--clear`).
int takeBackChecks(archive::Archive& a, const Options& o, const archive::SeriesInfo& s) {
    const std::string station = archive::shownStation(s.station);
    if (o.clear) {
        a.removeClockChecks(s.id, {});
        const std::size_t n = s.clockChecks.size();
        std::cout << "clock checks of " << station << " cleared: "
                  << (n == 0 ? std::string("there were none")
                             : std::to_string(n) + (n == 1 ? " check" : " checks"))
                  << '\n';
        return finish(0);
    }
    // WHEN, or the whole check as `clock` kept it.
    const std::string when = o.removeCheck.substr(0, o.removeCheck.find('='));
    const logger::Minutes at = logger::parseClockCheck(when + "=0").loggerTime;
    std::vector<std::string> gone;
    for (const std::string& check : s.clockChecks) {
        if (logger::parseClockCheck(check).loggerTime == at) {
            gone.push_back(check);
        }
    }
    if (gone.empty()) {
        std::string list;
        for (const std::string& check : s.clockChecks) {
            list += (list.empty() ? "" : ", ") + check;
        }
        throw std::runtime_error("the series of " + station + " has no clock check at " + when +
                                 (list.empty() ? "; it has none" : "; its checks: " + list));
    }
    a.removeClockChecks(s.id, gone);
    for (const std::string& check : gone) {
        std::cout << "clock of " << station << " removed: " << check << '\n';
    }
    return finish(0);
}

// Keeps a series' time basis, or adds a check of its clock, once they are known to go
// together (no check at a time the basis skips).
int keepTime(const Options& o, bool basis) {
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    if (!basis && (o.clear || !o.removeCheck.empty())) {
        return takeBackChecks(*a, o, s);
    }
    options::TimeBasisOptions t;
    t.basis = logger::TimeBasis::parse(basis ? o.word : s.basis);
    for (const auto& check : s.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    if (!basis) {
        t.clockChecks.push_back(logger::parseClockCheck(o.word));
    }
    if (const std::string mistake = options::timeBasisMistake(t); !mistake.empty()) {
        throw logger::TimeBasisError(inArchiveWords(mistake, s, basis));
    }
    if (basis) {
        // As the basis reads the word ("europe/berlin" is Europe/Berlin), so every output
        // names it alike.
        a->setTimeBasis(s.id, t.basis->text());
        std::cout << "basis of " << archive::shownStation(s.station) << ": " << t.basis->text()
                  << '\n';
    } else {
        a->addClockCheck(s.id, o.word);
        std::cout << "clock of " << archive::shownStation(s.station) << ": " << o.word << '\n';
        std::cout.flush();
        // What the checks now do to the series, as its export will show it.
        std::vector<std::string> warnings;
        options::checkSeries(*a->openSeries(s.id, archive::Period{}), t, &warnings, o.calendar);
        options::writeWarnings(std::cerr, kProgram, warnings);
    }
    return finish(0);
}

std::string periodText(const archive::ImportEntry& e, logger::CalendarFormat c) {
    if (!e.minValid) {
        return "none (no record with a valid date and time)";
    }
    return logger::instantText(*e.minValid, c) + " to " + logger::instantText(*e.maxValid, c);
}

void printEntry(const archive::ImportEntry& e, logger::CalendarFormat c) {
    if (e.removed) {
        std::cout << "removed: " << e.importedAt << '\n'
                  << "by: " << e.by << '\n'
                  << "file: " << e.name << '\n'
                  << "download: " << e.download << '\n'
                  << "period: " << periodText(e, c) << '\n'
                  << "sha256: " << e.sha256 << '\n'
                  << "records: " << e.read << '\n'
                  << "series records: " << e.added << '\n'
                  << "series conflicts: " << e.conflicts << '\n';
        return;
    }
    std::cout << "imported: " << e.importedAt << '\n'
              << "file: " << e.name << '\n'
              << "download: " << e.download << '\n'
              << "period: " << periodText(e, c) << '\n'
              << "size: " << e.size << '\n'
              << "sha256: " << e.sha256 << '\n'
              << "read: " << e.read << '\n'
              << "new: " << e.added << '\n'
              << "duplicates: " << e.duplicates << '\n'
              << "conflicts: " << e.conflicts << '\n';
    if (!e.sameAs.empty()) {
        std::cout << "same as: " << e.sameAs << '\n';
    }
}

int listDownloads(const Options& o) {
    const archive::Period period = options::periodOf(o.choice);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    for (const archive::ImportEntry& e : a->importLog(s.id)) {
        // A download reaches into the period when any of its valid times could lie in it.
        if (!period.whole() && (!e.minValid || (period.to && *e.minValid >= *period.to) ||
                                (period.from && *e.maxValid < *period.from))) {
            continue;
        }
        printEntry(e, o.calendar);
        std::cout << '\n';
    }
    return finish(0);
}

// The downloads a series holds now, by number: the import log's, less those removed.
std::vector<archive::ImportEntry> currentDownloads(archive::Archive& a, std::int64_t series) {
    std::vector<archive::ImportEntry> held;
    for (archive::ImportEntry& e : a.importLog(series)) {
        if (e.removed) {
            std::erase_if(held, [&](const auto& h) { return h.download == e.download; });
        } else if (e.sameAs.empty()) {
            held.push_back(std::move(e));
        }
    }
    return held;
}

std::string countText(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int removeFromArchive(const Options& o) {
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    const std::string station = archive::shownStation(s.station);
    if (o.all) {
        std::cout << "removing the whole series:\n";
        printSeries(s, o.choice.series, o.calendar);
        std::cout.flush();
        const std::vector<archive::ImportEntry> gone = a->removeSeries(s.id);
        std::cout << "removed series " << o.choice.series << " of " << station << ": "
                  << countText(static_cast<std::int64_t>(gone.size()), "download", "downloads")
                  << ", " << countText(s.records, "record", "records") << '\n';
        return finish(0);
    }
    const std::vector<archive::ImportEntry> held = currentDownloads(*a, s.id);
    std::vector<const archive::ImportEntry*> named;
    const bool number =
        !o.word.empty() && o.word.find_first_not_of("0123456789") == std::string::npos;
    for (const archive::ImportEntry& e : held) {
        if (number ? std::to_string(e.download) == o.word : e.name == o.word) {
            named.push_back(&e);
        }
    }
    if (named.size() != 1) {
        std::string list;
        for (const archive::ImportEntry& e : held) {
            list += "\n  " + std::to_string(e.download) + ": " + e.name;
        }
        throw std::runtime_error("station \"" + station + "\" " +
                                 (named.empty() ? "holds no download \"" + o.word + "\""
                                                : "holds several downloads named \"" + o.word +
                                                      "\"; name one by its number") +
                                 "; its downloads:" + list);
    }
    const archive::ImportEntry e = a->removeDownload(s.id, named.front()->download);
    std::cout << "removed \"" << e.name << "\" (download " << e.download << ") from " << station
              << ": " << countText(-e.added, "record", "records") << " fewer, "
              << countText(-e.conflicts, "conflict", "conflicts") << " fewer\n";
    return finish(0);
}

// Opens the chosen series over its period; warns of the records a period leaves out.
// `time` gets the series' time basis and clock checks.
std::unique_ptr<logger::RecordSource> openChosen(archive::Archive& a, const Options& o,
                                                 options::TimeBasisOptions& time) {
    const archive::Period period = options::periodOf(o.choice);
    const archive::SeriesInfo s = options::pickSeries(a, o.choice);
    time = options::storedTime(s);
    if (const auto warning = archive::leftOutWarning(a, s, period)) {
        std::cerr << kProgram << ": " << *warning << '\n';
    }
    return a.openSeries(s.id, period);
}

int exportSeries(const Options& o) {
    options::refuseArchiveFiles(options::archiveLocation(o.db), o.output);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    if (o.output == "-") {
        // Standard output cannot be taken back: damage is looked for before the first row.
        const auto look =
            a->openSeries(options::pickSeries(*a, o.choice).id, options::periodOf(o.choice));
        while (look->next()) {
        }
    }
    options::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    const std::string decimal =
        o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
    convert::ConvertJob job =
        convert::jobAfterScan(logger::headerSummary(source->header()), {},
                              platform::os::pathFromUtf8(o.output), o.format, o.calendar, decimal);
    job.recordCount = static_cast<std::int32_t>(source->sizeBound());
    job.basis = time.chosen();
    job.clockChecks = time.clockChecks;
    if (!time.clockChecks.empty()) {
        // What the stored clock checks do to the series is found by a pass of its own.
        const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
        std::vector<std::string> warnings;
        options::checkSeries(*a->openSeries(s.id, options::periodOf(o.choice)), time, &warnings,
                             o.calendar);
        options::writeWarnings(std::cerr, kProgram, warnings);
    }
    logger::Progress silent;
    convert::convertSeries(job, *source, silent);
    const logger::JoinFigures f = *source->joinFigures();
    std::cerr << "exported " << archive::shownStation(o.choice.station) << ": "
              << countText(static_cast<std::int64_t>(f.taken()), "record", "records") << " from "
              << countText(static_cast<std::int64_t>(f.names.size()), "download", "downloads")
              << ", "
              << countText(static_cast<std::int64_t>(f.conflicts.size()), "conflict", "conflicts")
              << (f.conflicts.empty() ? "" : " (check lists them)") << '\n';
    return finish(0);
}

int checkSeries(const Options& o) {
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    options::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    std::vector<std::string> warnings;
    const logger::TimeCheck c = options::checkSeries(*source, time, &warnings, o.calendar);
    std::cout << logger::joinReport(*source->joinFigures(), c, o.calendar);
    std::cout.flush();
    options::writeWarnings(std::cerr, kProgram, warnings);
    return finish(0);
}

int backupArchive(const Options& o) {
    options::refuseArchiveFiles(options::archiveLocation(o.db), o.output);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    a->backup(platform::os::pathFromUtf8(o.output));
    return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    const platform::os::ConsoleSetup console;
    Options o;
    CLI::App app{
        "Keeps every download of every station in one archive, and writes tables and "
        "checks of its series.",
        kProgram};
    app.require_subcommand(1);
    app.add_option("--db", o.db,
                   "the archive: a file, or a server as postgresql://USER@HOST:PORT/DATABASE "
                   "or \"host=HOST user=USER dbname=DATABASE\" (password from ~/.pgpass or "
                   "PGPASSWORD, never here); default: "
                   "$QUILLOGNT_ARCHIVE, else archive.sqlite in the user's data folder");
    app.set_version_flag("-V,--version", std::string(kProgram) + " " + QUILLOGNT_VERSION);

    auto* import = app.add_subcommand("import", "import logger files into the archive");
    options::addFileArguments(*import, o.files, "logger files");
    auto* stations = app.add_subcommand("stations", "list the archive's series");
    options::addCalendarOption(*stations, o.calendar);
    auto* downloads = app.add_subcommand("downloads", "the import log of one station");
    options::addSeriesOptions(*downloads, o.choice);
    options::addCalendarOption(*downloads, o.calendar);
    auto* exporting = app.add_subcommand("export", "write a station's series as a table");
    options::addSeriesOptions(*exporting, o.choice);
    options::addFormatOption(*exporting, o.format);
    options::addCalendarOption(*exporting, o.calendar);
    options::addDecimalOption(*exporting, o.decimal);
    exporting->add_option("-o,--output", o.output, "output file; \"-\" writes to standard output")
        ->required();
    auto* check = app.add_subcommand("check", "check the record times of a station's series");
    options::addSeriesOptions(*check, o.choice);
    options::addCalendarOption(*check, o.calendar);
    auto* basis = app.add_subcommand(
        "basis", "keep what a station's logger clock showed, for every output of its series");
    basis->add_option("STATION", o.choice.station, "the station's serial number")->required();
    basis
        ->add_option("BASIS", o.word,
                     "local, UTC, UTC+HH:MM, UTC-HH:MM or a zone such as Europe/Berlin")
        ->required();
    basis->add_option("--series", o.choice.series, "which of the station's series, from 1");
    auto* clock = app.add_subcommand(
        "clock", "keep a check of a station's logger clock, for every output of its series");
    clock->add_option("STATION", o.choice.station, "the station's serial number")->required();
    auto* checkWord = clock->add_option(
        "WHEN=SECONDS", o.word,
        "\"YYYY-MM-DD HH:MM=SECONDS\": at that logger time the clock was SECONDS ahead "
        "(negative: behind)");
    auto* removeCheck =
        clock->add_option("--remove", o.removeCheck,
                          "\"YYYY-MM-DD HH:MM\": take the check at that logger time out again");
    auto* clearChecks = clock->add_flag("--clear", o.clear, "take every check out again");
    checkWord->excludes(removeCheck)->excludes(clearChecks);
    removeCheck->excludes(clearChecks);
    clock->add_option("--series", o.choice.series, "which of the station's series, from 1");
    auto* remove = app.add_subcommand(
        "remove", "take a download imported by mistake, or a whole series, out of the archive");
    remove->add_option("STATION", o.choice.station, "the station's serial number")->required();
    auto* removed = remove->add_option(
        "DOWNLOAD", o.word, "the download's number or file name, as downloads shows them");
    auto* removeSeries =
        remove->add_option("--series", o.choice.series, "which of the station's series, from 1")
            ->check(CLI::PositiveNumber);
    remove->add_flag("--all", o.all, "take the whole series --series N out")
        ->excludes(removed)
        ->needs(removeSeries);
    auto* verify = app.add_subcommand(
        "verify", "read every download against its digest and say what is damaged");
    verify->add_option("STATION", o.choice.station,
                       "only this station's series (default: every station's)");
    auto* backup = app.add_subcommand("backup", "write a consistent copy of the archive");
    backup->add_option("OUT.sqlite", o.output, "the copy, a new file")->required();

    auto* copy = app.add_subcommand(
        "copy", "copy every download into another archive (a server's, to share it)");
    copy->add_option("--to", o.output,
                     "the other archive: postgresql://USER@HOST:PORT/DATABASE or a file")
        ->required();

    const platform::os::Arguments args(argc, argv);
    if (const auto status = options::parseCommandLine(app, args.argc(), args.argv(), kUsage)) {
        return *status;
    }
    // A file size limit then fails the import as a full disk does, instead of ending the
    // process on the spot.
    platform::os::fileSizeLimitAsWriteError();
    try {
        if (import->parsed()) {
            return importFiles(o);
        }
        // A malformed period is a mistake on the command line, found before any work.
        if (exporting->parsed() || check->parsed() || downloads->parsed()) {
            options::periodOf(o.choice);
        }
        if (stations->parsed()) {
            return listStations(o);
        }
        if (downloads->parsed()) {
            return listDownloads(o);
        }
        if (exporting->parsed()) {
            return exportSeries(o);
        }
        if (check->parsed()) {
            return checkSeries(o);
        }
        if (copy->parsed()) {
            return copyArchive(o);
        }
        if (basis->parsed() || clock->parsed()) {
            if (clock->parsed() && o.word.empty() && o.removeCheck.empty() && !o.clear) {
                return options::usageError(kUsage,
                                           "clock: give WHEN=SECONDS, --remove WHEN or --clear");
            }
            return keepTime(o, basis->parsed());
        }
        if (remove->parsed()) {
            if (o.word.empty() && !o.all) {
                return options::usageError(
                    kUsage, "remove: give DOWNLOAD, or --series N --all for a whole series");
            }
            return removeFromArchive(o);
        }
        if (verify->parsed()) {
            const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
            return finish(cli::verifyArchive(*a, o.choice.station, std::cout));
        }
        return backupArchive(o);
    } catch (const CLI::ValidationError& e) {
        return options::usageError(kUsage, e.what());
    } catch (const logger::TimeBasisError& e) {
        return options::usageError(kUsage, e.what());
    } catch (const std::exception& e) {
        fail(e);
        return 1;
    }
}
