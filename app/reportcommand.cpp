#include "app/reportcommand.h"

#include <CLI/CLI.hpp>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <iostream>

#include "app/report.h"
#include "app/seriescaption.h"
#include "archive/seriesref.h"
#include "cli/archiveoptions.h"
#include "cli/options.h"
#include "convert/job.h"
#include "convert/outputtarget.h"
#include "lang/language.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace {

constexpr const char* kProgram = "quillognt";

}  // namespace

bool isReportCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--report" || args[i].starts_with("--report=")) {
            return true;
        }
    }
    return false;
}

bool isHelpRequest(const std::vector<std::string>& args) {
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
           "[--axis logger|utc]\n"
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
};

// Several files are the downloads of one station, joined into one series. A name with
// wildcards stands for the files it matches, as for the converter.
Drawn fromFiles(const std::vector<std::string>& given, const logger::ChartTimes& times) {
    Drawn d;
    d.inputs = platform::os::expandFileArguments(given);
    std::vector<logger::SourceFile> files;
    for (const auto& name : d.inputs) {
        d.sources.push_back(platform::os::pathFromUtf8(name));
        files.push_back({d.sources.back(), name});
    }
    {
        const auto source = logger::openSeries(files);
        d.data = logger::loadChart(*source, times);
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

Drawn fromArchive(const std::string& given, const cli::SeriesChoice& choice,
                  logger::CalendarFormat calendar, const logger::ChartTimes& times) {
    const archive::Period period = cli::periodOf(choice);
    const std::string location = cli::archiveLocation(given);
    const auto a = archive::openArchiveToRead(location);
    const archive::SeriesInfo s = cli::pickSeries(*a, choice);
    if (const auto warning = cli::leftOutWarning(*a, s, period)) {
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
        const cli::TimeBasisOptions stored = cli::storedTime(s);
        chosen = {.basis = stored.basis, .clockChecks = stored.clockChecks, .utc = times.utc};
    }
    if (chosen.utc && (!chosen.basis || chosen.basis->local())) {
        throw platform::IoError::at(
            "Cannot report in UTC", location,
            "the series \"" + s.station +
                "\" is kept in the logger's own times (basis local): "
                "give --time-basis, or set its basis with quillognt-archive basis");
    }
    d.data = logger::loadChart(*source, chosen);
    d.sources = convert::sourcePaths(*source);
    d.series = archiveCaption(series, calendar);
    return d;
}

}  // namespace

int runReportCommand(const std::vector<std::string>& args) {
    CLI::App app{
        "Writes the PDF report of a logger file's whole period, or of a station's series "
        "in the archive, without a window.",
        kProgram};
    std::string output;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    std::vector<std::string> inputs;
    std::string archiveFile;
    cli::SeriesChoice choice;
    app.add_option("--report", output, "the report to write (PDF)")->required();
    cli::addCalendarOption(app, calendar);
    cli::addDecimalOption(app, decimal);
    CLI::Option* files = cli::addFileArguments(
        app, inputs, "logger file, or several downloads of one station to join");
    // Either files or the archive: the files stop being required here and are checked
    // after parsing.
    files->required(false);
    CLI::Option* archiveOption =
        app.add_option("--archive", archiveFile,
                       "report a station's series from the archive FILE (default: "
                       "$QUILLOGNT_ARCHIVE, else archive.sqlite in the user's data folder)")
            ->expected(0, 1)
            ->excludes(files);
    cli::addStationOptions(app, choice);
    cli::TimeBasisOptions time;
    cli::addTimeBasisOptions(app, time);
    std::string languageCode;
    app.add_option("--language", languageCode,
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
    std::string axis = "logger";
    app.add_option("--axis", axis,
                   "the report's times: the logger's own (default), or UTC, the true instants "
                   "in the time basis, as the chart window's time axis shows them")
        ->check(CLI::IsMember({"logger", "utc"}));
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
    const cli::Usage usage{kProgram, "Run with quillognt --report --help for more information."};
    if (const auto status =
            cli::parseCommandLine(app, static_cast<int>(argv.size()), argv.data(), usage)) {
        return *status;
    }
    const bool archived = archiveOption->count() > 0;
    const bool seriesOptions =
        !choice.station.empty() || choice.series > 0 || !choice.from.empty() || !choice.to.empty();
    if (!archived && inputs.empty()) {
        return cli::usageError(usage, CLI::RequiredError(files->get_name()).what());
    }
    if (!archived && seriesOptions) {
        return cli::usageError(usage, "--station, --series, --from and --to need --archive");
    }
    if (archived && choice.station.empty()) {
        return cli::usageError(usage, "--archive needs --station STATION");
    }
    if (const std::string mistake = cli::timeBasisMistake(time); !mistake.empty()) {
        return cli::usageError(usage, mistake);
    }
    const bool utc = axis == "utc";
    if (utc && !archived && time.chosen().local()) {
        return cli::usageError(usage, "--axis utc needs a --time-basis other than local");
    }
    const logger::ChartTimes times{
        .basis = time.basis, .clockChecks = time.clockChecks, .utc = utc};
    try {
        // A malformed period is a mistake on the command line, found before any work.
        if (archived) {
            cli::periodOf(choice);
        }
    } catch (const CLI::ValidationError& e) {
        return cli::usageError(usage, e.what());
    }
    try {
        if (archived) {
            cli::refuseArchiveFiles(cli::archiveLocation(archiveFile), output);
        }
        const Drawn drawn =
            archived ? fromArchive(archiveFile, choice, calendar, times) : fromFiles(inputs, times);
        ReportInput in;
        in.data = &drawn.data;
        if (archived) {
            in.series = drawn.series;
            in.files = {drawn.series};
        } else if (drawn.data.join) {
            for (const auto& name : drawn.data.join->names) {
                in.files.append(QString::fromStdString(name));
            }
        } else {
            in.files = {QFileInfo(QString::fromStdString(drawn.inputs.front())).fileName()};
        }
        in.calendar = calendar;
        // Written in the system's language, as the window's "Save report" writes it in
        // the window's, which starts in the system's.
        in.language = language::startLanguage(languageCode.empty() ? language::systemLanguageCode()
                                                                   : languageCode);
        if (in.language < 0) {
            in.language = language::English;
        }
        in.decimalSeparator = decimal.empty() ? platform::os::userDecimalSeparator() : decimal;
        const QByteArray pdf = reportPdf(in);
        const auto target = platform::os::pathFromUtf8(output);
        convert::saveBytes(target, drawn.sources,
                           std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
