#include "app/reportcommand.h"

#include <CLI/CLI.hpp>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "app/logbookbands.h"
#include "app/qualityfile.h"
#include "app/report.h"
#include "app/seriescaption.h"
#include "archive/logbookflags.h"
#include "archive/seriespick.h"
#include "archive/seriesref.h"
#include "convert/job.h"
#include "convert/outputtarget.h"
#include "lang/language.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace {

constexpr const char* kProgram = "quillognt";

}  // namespace

bool isReportCommand(const std::vector<std::string>& args) {
    // Starts at 1 to pass over the program's name. "--report" with its value in the next argument
    // and "--report=out.pdf" both count, while "--reports" does not.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--report" || args[i].starts_with("--report=")) {
            return true;
        }
    }
    return false;
}

bool isHelpRequest(const std::vector<std::string>& args) {
    // The min keeps the start within an empty vector: with no arguments it is begin() + 0, which
    // equals end(), and the answer is false.
    return std::any_of(args.begin() + std::min<std::size_t>(1, args.size()), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

std::string windowUsage() {
    return "Usage: quillognt [FILE.log ...]\n"
           "       quillognt --report OUT.pdf [-c standard|iso] [-d CHAR] [TIMES] FILE.log "
           "[FILE.log ...]\n"
           "       quillognt --report OUT.pdf [-c standard|iso] [-d CHAR] [TIMES] --archive "
           "[FILE]\n"
           "                 --station STATION [--series N] [--from DATE] [--to DATE]\n"
           // The report's choices of time, one line for all of them.
           "TIMES: [--time-basis BASIS] [--clock-off \"YYYY-MM-DD HH:MM=SECONDS\" ...] "
           "[--axis logger|utc] [--qc FILE]\n"
           "\n"
           "Opens the window of QuilLogNT, which converts data logger files (.log) into tables "
           "(.csv, .htm, .xlsx)\nand charts them. Files named here are opened as if chosen in "
           "the Open dialog; several are\njoined into one series.\n"
           "\n"
           "  --report OUT.pdf  write the PDF report of the files' whole period, or of a station's "
           "series in the\n"
           "                    archive, without a window or a display\n"
           "                    (quillognt --report --help lists its options)\n"
           "  --time-basis BASIS\n"
           "                    with --report: what the logger's clock showed (UTC, UTC+01:00, "
           "Europe/Berlin, ...)\n"
           "  --clock-off \"YYYY-MM-DD HH:MM=SECONDS\"\n"
           "                    with --report: the clock was SECONDS ahead then; repeatable\n"
           "  -h, --help        print this help and exit\n"
           "\n"
           "Converting from the command line: quillognt-convert --help\n";
}

namespace {

// What a report is drawn from: its chart data, the files it must never be written over,
// and the name of an archive series.
struct Drawn {
    logger::ChartData data;
    std::vector<std::filesystem::path> sources;
    QString series;
    // The files named, their wildcards expanded.
    std::vector<std::string> inputs;
    // How the series is opened again, for the daily values.
    archive::SeriesRef ref;
    // With quality settings: the flags' counts and stretches (the chart data carries the
    // flags), and the settings' name.
    std::optional<quality::FlagTally> tally;
    std::string qualityName;
    // The basis and clock checks the series was read in: the command line's, or an archive
    // series' own.
    logger::ChartTimes times;
};

// The settings of --qc as the report reads them: checked before any work, a refusal a
// usage error.
struct QualityChoice {
    std::string name;  // as given
    quality::Settings settings;
};

// Loads the chart of `source`, flagged by `quality` where given (a pass over the same series
// through `open` for each of the flags' own passes), an archive series' log-book flags
// `entries` laid over them.
void loadFlagged(Drawn& d, logger::RecordSource& source, const logger::ChartTimes& times,
                 const std::optional<QualityChoice>& quality, const quality::PassOpener& open,
                 const std::vector<quality::ManualEntry>& entries = {}) {
    if (!quality) {
        d.data = logger::loadChart(source, times);
        return;
    }
    std::vector<std::string> warnings;
    const quality::Settings settings = quality::forSeries(
        quality->settings, quality::planOf(source.header()), quality->name, warnings);
    for (const std::string& w : warnings) {
        std::cerr << kProgram << ": warning: " << w << '\n';
    }
    quality::SeriesTiming timing;
    if (times.basis && !times.basis->local()) {
        timing.basis = *times.basis;
        timing.clockChecks = times.clockChecks;
    }
    ChartFlags flags(settings, quality::planOf(source.header()), open, timing, entries);
    d.data = logger::loadChart(source, times, &flags);
    flags.close();
    d.tally = flags.tally();
    d.qualityName = quality->name;
}

// Several files are the downloads of one station, joined into one series. A name with
// wildcards stands for the files it matches, as for the converter.
Drawn fromFiles(const std::vector<std::string>& given, const logger::ChartTimes& times,
                const std::optional<QualityChoice>& quality) {
    Drawn d;
    d.inputs = platform::os::expandFileArguments(given);
    std::vector<logger::SourceFile> files;
    for (const auto& name : d.inputs) {
        d.sources.push_back(platform::os::pathFromUtf8(name));
        files.push_back({d.sources.back(), name});
    }
    d.ref = files;
    d.times = times;
    {
        const auto source = logger::openSeries(files);
        loadFlagged(d, *source, times, quality, [&files] { return logger::openSeries(files); });
    }
    // A file that is no logger file's is reported all the same, with the converter's
    // warning on standard error, and the report says so on its first page.
    for (const auto& path : d.sources) {
        const logger::TimeValidity v = logger::validityOf(
            d.sources.size() == 1
                ? d.data.check
                : logger::checkRecords(*logger::openSeries({{path, platform::pathText(path)}})));
        if (!v.looksLikeLoggerFile()) {
            std::cerr << kProgram << ": warning: \"" << platform::pathText(path)
                      << "\" does not look like a logger file (" << v.withoutValidTime() << " of "
                      << v.records()
                      << " records have no valid date and time); reported all the "
                         "same\n";
        }
    }
    return d;
}

// The quality settings the archive keeps for a series, read as --qc reads a file and named
// as the archive program's check names them.
std::optional<QualityChoice> storedQuality(archive::Archive& a, const archive::SeriesInfo& series) {
    const auto stored = a.qualitySettings(series.id);
    if (!stored) {
        return std::nullopt;
    }
    const std::string name = archive::shownStation(stored->name);
    return QualityChoice{name, quality::parseSettings(stored->text, name)};
}

Drawn fromArchive(const std::string& given, const options::SeriesChoice& choice,
                  logger::CalendarFormat calendar, const logger::ChartTimes& times,
                  const std::optional<QualityChoice>& quality) {
    const archive::Period period = options::periodOf(choice);
    const std::string location = options::archiveLocation(given);
    const auto a = archive::openArchiveToRead(location);
    const archive::SeriesInfo s = options::pickSeries(*a, choice);
    if (const auto warning = archive::leftOutWarning(*a, s, period)) {
        std::cerr << kProgram << ": " << *warning << '\n';
    }
    const archive::ArchivedSeries series{.location = location,
                                         .id = s.id,
                                         .period = period,
                                         .station = s.station,
                                         .first = s.first,
                                         .last = s.last};
    Drawn d;
    const auto source = a->openSeries(s.id, period);
    // The series' own basis and clock checks, unless the command line gives others.
    logger::ChartTimes chosen = times;
    if (!chosen.basis) {
        const options::TimeBasisOptions stored = options::storedTime(s);
        chosen = {.basis = stored.basis, .clockChecks = stored.clockChecks, .utc = times.utc};
    }
    if (chosen.utc && (!chosen.basis || chosen.basis->local())) {
        throw platform::IoError::at(
            "Cannot report in UTC", location,
            "the series \"" + s.station +
                "\" is kept in the logger's own times (basis local): "
                "give --time-basis, or set its basis with quillognt-archive basis");
    }
    d.times = chosen;
    // --qc, else the settings the archive keeps for the series.
    const std::optional<QualityChoice> flagging = quality ? quality : storedQuality(*a, s);
    const std::vector<archive::LogEntry> book = a->logBook(s.id);
    loadFlagged(
        d, *source, chosen, flagging, [&a, &s, &period] { return a->openSeries(s.id, period); },
        archive::manualEntries(book));
    setLogBookNotes(d.data, book, chosen, s.first);
    d.sources = convert::sourcePaths(*source);
    d.series = archiveCaption(series, calendar);
    d.ref = series;
    return d;
}

// What the report's command line gives.
struct ReportOptions {
    std::string output;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    std::vector<std::string> inputs;
    std::string archiveFile;
    options::SeriesChoice choice;
    options::TimeBasisOptions time;
    std::string languageCode;
    std::string axis = "logger";
    std::string qc;  // a settings file of quality tests
    // Set by addReportOptions, for what the parser counted.
    CLI::Option* files = nullptr;
    CLI::Option* archive = nullptr;

    bool archived() const { return archive->count() > 0; }
    bool utc() const { return axis == "utc"; }
};

void addReportOptions(CLI::App& app, ReportOptions& o) {
    app.add_option("--report", o.output, "the report to write (PDF)")->required();
    options::addCalendarOption(app, o.calendar);
    options::addDecimalOption(app, o.decimal);
    o.files = options::addFileArguments(app, o.inputs,
                                        "logger file, or several downloads of one station to join");
    // Either files or the archive: the files stop being required here and are checked
    // after parsing.
    o.files->required(false);
    o.archive = app.add_option("--archive", o.archiveFile,
                               "report a station's series from the archive FILE (default: "
                               "$QUILLOGNT_ARCHIVE, else archive.sqlite in the user's data folder)")
                    ->expected(0, 1)
                    ->excludes(o.files);
    options::addStationOptions(app, o.choice);
    // A report has no table to add a column to: what the basis does to it is below.
    options::addTimeBasisOptions(app, o.time,
                                 "the report's check on the records' instants in it (see below)");
    app.add_option("--language", o.languageCode,
                   "the report's language, as the window's (default: the system's, else en)")
        ->check(CLI::IsMember({"en", "de", "fr", "es"}));
    app.footer(
        "With --time-basis the report's check is made on the records' instants in that basis, "
        "so the change to or from summer time is no gap and no step back, and a record at a "
        "time the zone skips counts as one without a valid time; the clock checks of "
        "--clock-off correct those instants. Page 1 names the basis and the clock checks; the "
        "period, the lists and the chart keep the logger's own times, or with --axis utc give "
        "every time in UTC. Without --time-basis a "
        "station's series from the archive is read in the basis and clock checks it keeps, "
        "files in the logger's own times.");
    app.add_option("--axis", o.axis,
                   "the report's times: the logger's own (default), or UTC, the true instants "
                   "in the time basis, as the chart window's time axis shows them")
        ->check(CLI::IsMember({"logger", "utc"}));
    app.add_option("--qc", o.qc,
                   "flag the values by the quality tests of the settings FILE (TOML): their "
                   "counts on page 1, their marks in the charts, the flagged stretches listed");
}

// The settings of --qc, read and checked before any work: a refused file is a usage error
// (exit 2), one that cannot be read an error (exit 1); nothing is written after either.
std::optional<int> readQuality(const ReportOptions& o, const options::Usage& usage,
                               std::optional<QualityChoice>& quality) {
    if (o.qc.empty()) {
        return std::nullopt;
    }
    try {
        quality =
            QualityChoice{o.qc, quality::readSettings(platform::os::pathFromUtf8(o.qc), o.qc)};
    } catch (const quality::SettingsError& e) {
        return options::usageError(usage, e.what());
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return std::nullopt;
}

// The mistakes of a parsed command line that no single option shows: options that need
// others or exclude them, and a malformed period, all found before any work. Returns the
// exit status of the first, or none.
std::optional<int> optionMistake(const ReportOptions& o, const options::Usage& usage) {
    const bool archived = o.archived();
    const options::SeriesChoice& choice = o.choice;
    const bool seriesOptions =
        !choice.station.empty() || choice.series > 0 || !choice.from.empty() || !choice.to.empty();
    if (!archived && o.inputs.empty()) {
        return options::usageError(usage, CLI::RequiredError(o.files->get_name()).what());
    }
    if (!archived && seriesOptions) {
        return options::usageError(usage, "--station, --series, --from and --to need --archive");
    }
    if (archived && choice.station.empty()) {
        return options::usageError(usage, "--archive needs --station STATION");
    }
    if (const std::string mistake = options::timeBasisMistake(o.time); !mistake.empty()) {
        return options::usageError(usage, mistake);
    }
    if (o.utc() && !archived && o.time.chosen().local()) {
        return options::usageError(usage, "--axis utc needs a --time-basis other than local");
    }
    try {
        if (archived) {
            options::periodOf(choice);
        }
    } catch (const CLI::ValidationError& e) {
        return options::usageError(usage, e.what());
    }
    return std::nullopt;
}

// What the report names and how it writes its figures: the series or the files, in the
// calendar, language and decimal separator chosen.
ReportInput reportInputOf(const Drawn& drawn, const ReportOptions& o) {
    ReportInput in;
    in.data = &drawn.data;
    if (o.archived()) {
        in.series = drawn.series;
        in.files = {drawn.series};
    } else if (drawn.data.join) {
        for (const auto& name : drawn.data.join->names) {
            in.files.append(QString::fromStdString(name));
        }
    } else {
        in.files = {QFileInfo(QString::fromStdString(drawn.inputs.front())).fileName()};
    }
    in.calendar = o.calendar;
    // Written in the system's language, as the window's "Save report" writes it in the
    // window's, which starts in the system's.
    in.language = language::startLanguage(o.languageCode.empty() ? language::systemLanguageCode()
                                                                 : o.languageCode);
    if (in.language < 0) {
        in.language = language::English;
    }
    in.decimalSeparator = o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
    in.pass = [&drawn] { return archive::openPass(drawn.ref); };
    return in;
}

// What the converter and the archive warn of clock checks, for the series as drawn: checks
// that make its UTC times run back, and checks far from it. A pass of its own, as theirs,
// and only where there are checks.
void warnOfClockChecks(const Drawn& drawn, logger::CalendarFormat calendar) {
    const logger::ChartTimes& t = drawn.times;
    if (t.clockChecks.empty() || !t.basis || t.basis->local()) {
        return;
    }
    std::vector<std::string> warnings;
    options::checkSeries(*archive::openPass(drawn.ref),
                         options::TimeBasisOptions{.basis = t.basis, .clockChecks = t.clockChecks},
                         &warnings, calendar);
    options::writeWarnings(std::cerr, kProgram, warnings);
}

// Draws the report and writes it, never over a file it was drawn from; a failure is told
// on standard error.
int writeReport(const ReportOptions& o, const std::optional<QualityChoice>& quality) {
    const logger::ChartTimes times{
        .basis = o.time.basis, .clockChecks = o.time.clockChecks, .utc = o.utc()};
    try {
        if (o.archived()) {
            options::refuseArchiveFiles(options::archiveLocation(o.archiveFile), o.output);
        }
        const Drawn drawn = o.archived()
                                ? fromArchive(o.archiveFile, o.choice, o.calendar, times, quality)
                                : fromFiles(o.inputs, times, quality);
        ReportInput in = reportInputOf(drawn, o);
        if (drawn.tally) {
            in.tally = &*drawn.tally;
            in.qualityName = QString::fromStdString(drawn.qualityName);
        }
        const QByteArray pdf = reportPdf(in);
        const auto target = platform::os::pathFromUtf8(o.output);
        convert::saveBytes(target, drawn.sources,
                           std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
        warnOfClockChecks(drawn, o.calendar);
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int runReportCommand(const std::vector<std::string>& args) {
    CLI::App app{
        "Writes the PDF report of a logger file's whole period, or of a station's series "
        "in the archive, without a window.",
        kProgram};
    ReportOptions options;
    addReportOptions(app, options);
    // The help is the report's, whatever else the line holds: a missing file or report name
    // is no reason to withhold it.
    if (isHelpRequest(args)) {
        std::cout << app.help();
        return 0;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    const options::Usage usage{kProgram,
                               "Run with quillognt --report --help for more information."};
    if (const auto status =
            options::parseCommandLine(app, static_cast<int>(argv.size()), argv.data(), usage)) {
        return *status;
    }
    if (const auto status = optionMistake(options, usage)) {
        return *status;
    }
    std::optional<QualityChoice> quality;
    if (const auto status = readQuality(options, usage, quality)) {
        return *status;
    }
    return writeReport(options, quality);
}
