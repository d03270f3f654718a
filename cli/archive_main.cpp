// quillognt-archive: imports logger files into the station archive and writes tables and
// checks of its series, with the same bytes as quillognt-convert --join.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli/archive_verify.h"
#include "cli/archiveoptions.h"
#include "cli/batch.h"
#include "cli/options.h"
#include "convert/conversion.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace {

constexpr const char* kProgram = "quillognt-archive";
constexpr cli::Usage kUsage{kProgram, "Run with --help for more information."};

struct Options {
    std::string db;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    convert::OutputFormat format = convert::OutputFormat::Csv;
    std::string output;
    std::vector<std::string> files;
    cli::SeriesChoice choice;
    std::string word;  // the basis or the clock check to keep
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
        a = archive::openArchive(cli::archiveLocation(o.db), true);
    } catch (const std::exception& e) {
        fail(e);
        return 1;
    }
    for (const auto& name : inputs) {
        try {
            const archive::ImportResult r = a->importFile({platform::os::pathFromUtf8(name), name});
            std::cout << cli::importLine(name, r) << '\n';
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
    const auto from = archive::openArchive(cli::archiveLocation(o.db), false);
    // A server archive is made on first use; a file one as an import makes it.
    const auto to = archive::openArchive(o.output, true);
    from->copyInto(
        *to,
        [](const archive::ImportResult& r) {
            std::cout << cli::importLine(r.entry.name, r) << '\n';
            std::cout.flush();
        },
        [&](const archive::CopiedTimes& t) {
            if (t.kept) {
                std::string here = t.basis;
                for (const std::string& check : t.clockChecks) {
                    here += ", " + check;
                }
                std::cerr << kProgram << ": warning: " << t.station
                          << " keeps its own time basis and clock checks in \"" << to->location()
                          << "\"; here: " << here << '\n';
                return;
            }
            std::cout << "basis of " << t.station << ": " << t.basis << '\n';
            for (const std::string& check : t.clockChecks) {
                std::cout << "clock of " << t.station << ": " << check << '\n';
            }
            std::cout.flush();
        });
    return finish(0);
}

int listStations(const Options& o) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
    for (const archive::SeriesInfo& s : a->series()) {
        std::cout << "station: " << s.station << '\n'
                  << "extension: " << s.extension << '\n'
                  << "records: " << s.records << '\n'
                  << "first: " << timeOrNone(s.first, o.calendar) << '\n'
                  << "last: " << timeOrNone(s.last, o.calendar) << '\n'
                  << "downloads: " << s.downloads << '\n'
                  << "conflicts: " << s.conflicts << '\n';
        // Only a series read in a basis says so: the others' blocks are as they were.
        if (s.basis != "local") {
            std::cout << "basis: " << s.basis << '\n';
        }
        for (const auto& check : s.clockChecks) {
            std::cout << "clock: " << check << '\n';
        }
        std::cout << '\n';
    }
    return finish(0);
}

// Keeps a series' time basis, or adds a check of its clock, once they are known to go
// together (no check at a time the basis skips).
int keepTime(const Options& o, bool basis) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
    const archive::SeriesInfo s = cli::pickSeries(*a, o.choice);
    cli::TimeBasisOptions t;
    t.basis = logger::TimeBasis::parse(basis ? o.word : s.basis);
    for (const auto& check : s.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    if (!basis) {
        t.clockChecks.push_back(logger::parseClockCheck(o.word));
    }
    if (const std::string mistake = cli::timeBasisMistake(t); !mistake.empty()) {
        throw logger::TimeBasisError(mistake);
    }
    if (basis) {
        a->setTimeBasis(s.id, o.word);
        std::cout << "basis of " << s.station << ": " << o.word << '\n';
    } else {
        a->addClockCheck(s.id, o.word);
        std::cout << "clock of " << s.station << ": " << o.word << '\n';
    }
    return finish(0);
}

int listDownloads(const Options& o) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
    const archive::SeriesInfo s = cli::pickSeries(*a, o.choice);
    for (const archive::ImportEntry& e : a->importLog(s.id)) {
        std::cout << "imported: " << e.importedAt << '\n'
                  << "file: " << e.name << '\n'
                  << "size: " << e.size << '\n'
                  << "sha256: " << e.sha256 << '\n'
                  << "read: " << e.read << '\n'
                  << "new: " << e.added << '\n'
                  << "duplicates: " << e.duplicates << '\n'
                  << "conflicts: " << e.conflicts << '\n';
        if (!e.sameAs.empty()) {
            std::cout << "same as: " << e.sameAs << '\n';
        }
        std::cout << '\n';
    }
    return finish(0);
}

// Opens the chosen series over its period; warns of the records a period leaves out.
// `time` gets the series' time basis and clock checks.
std::unique_ptr<logger::RecordSource> openChosen(archive::Archive& a, const Options& o,
                                                 cli::TimeBasisOptions& time) {
    const archive::Period period = cli::periodOf(o.choice);
    const archive::SeriesInfo s = cli::pickSeries(a, o.choice);
    time = cli::storedTime(s);
    if (const auto warning = cli::leftOutWarning(a, s, period)) {
        std::cerr << kProgram << ": " << *warning << '\n';
    }
    return a.openSeries(s.id, period);
}

int exportSeries(const Options& o) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
    if (o.output == "-") {
        // Standard output cannot be taken back: damage is looked for before the first row.
        const auto look = a->openSeries(cli::pickSeries(*a, o.choice).id, cli::periodOf(o.choice));
        while (look->next()) {
        }
    }
    cli::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    const std::string decimal =
        o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
    convert::ConvertJob job =
        convert::jobAfterScan(logger::headerSummary(source->header()), {},
                              platform::os::pathFromUtf8(o.output), o.format, o.calendar, decimal);
    job.recordCount = static_cast<std::int32_t>(source->sizeBound());
    job.basis = time.chosen();
    job.clockChecks = time.clockChecks;
    logger::Progress silent;
    convert::convertSeries(job, *source, silent);
    const logger::JoinFigures f = *source->joinFigures();
    std::cerr << "exported " << o.choice.station << ": " << f.taken() << " records from "
              << f.names.size() << " downloads, " << f.conflicts.size() << " conflicts"
              << (f.conflicts.empty() ? "" : " (check lists them)") << '\n';
    return finish(0);
}

int checkSeries(const Options& o) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
    cli::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    const logger::TimeCheck c = cli::checkSeries(*source, time);
    std::cout << logger::joinReport(*source->joinFigures(), c, o.calendar);
    return finish(0);
}

int backupArchive(const Options& o) {
    const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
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
                   "(password from ~/.pgpass or PGPASSWORD, never here); default: "
                   "$QUILLOGNT_ARCHIVE, else archive.sqlite in the user's data folder");
    app.set_version_flag("-V,--version", std::string(kProgram) + " " + QUILLOGNT_VERSION);

    auto* import = app.add_subcommand("import", "import logger files into the archive");
    cli::addFileArguments(*import, o.files, "logger files");
    auto* stations = app.add_subcommand("stations", "list the archive's series");
    cli::addCalendarOption(*stations, o.calendar);
    auto* downloads = app.add_subcommand("downloads", "the import log of one station");
    cli::addSeriesOptions(*downloads, o.choice);
    auto* exporting = app.add_subcommand("export", "write a station's series as a table");
    cli::addSeriesOptions(*exporting, o.choice);
    cli::addFormatOption(*exporting, o.format);
    cli::addCalendarOption(*exporting, o.calendar);
    cli::addDecimalOption(*exporting, o.decimal);
    exporting->add_option("-o,--output", o.output, "output file; \"-\" writes to standard output")
        ->required();
    auto* check = app.add_subcommand("check", "check the record times of a station's series");
    cli::addSeriesOptions(*check, o.choice);
    cli::addCalendarOption(*check, o.calendar);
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
    clock
        ->add_option("WHEN=SECONDS", o.word,
                     "\"YYYY-MM-DD HH:MM=SECONDS\": at that logger time the clock was SECONDS "
                     "ahead (negative: behind)")
        ->required();
    clock->add_option("--series", o.choice.series, "which of the station's series, from 1");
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
    if (const auto status = cli::parseCommandLine(app, args.argc(), args.argv(), kUsage)) {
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
        if (exporting->parsed() || check->parsed()) {
            cli::periodOf(o.choice);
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
            return keepTime(o, basis->parsed());
        }
        if (verify->parsed()) {
            const auto a = archive::openArchive(cli::archiveLocation(o.db), false);
            return finish(cli::verifyArchive(*a, o.choice.station, std::cout));
        }
        return backupArchive(o);
    } catch (const CLI::ValidationError& e) {
        return cli::usageError(kUsage, e.what());
    } catch (const logger::TimeBasisError& e) {
        return cli::usageError(kUsage, e.what());
    } catch (const std::exception& e) {
        fail(e);
        return 1;
    }
}
