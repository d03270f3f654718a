// quillognt-convert: converts logger files from the command line, on the same core and
// with the same bytes as the window.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/check.h"
#include "cli/join.h"
#include "cli/progressline.h"
#include "cli/qualityrun.h"
#include "convert/conversion.h"
#include "convert/periods.h"
#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "options/options.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "quillognt-convert";

// The command line, checked and typed.
struct Options {
    convert::OutputFormat format = convert::OutputFormat::Csv;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;  // one character; empty: the locale's
    std::string output;   // "-": standard output
    std::string outputDir;
    bool summary = false;
    bool check = false;
    bool join = false;
    bool quiet = false;
    unsigned jobs = 0;  // 0: one per core
    options::TimeBasisOptions time;
    options::PeriodChoice periods;
    std::string qc;  // --qc FILE: the quality tests' settings
    bool qcTemplate = false;
    std::vector<std::string> inputs;
    // --qc's settings, read once before anything is written.
    std::optional<cli::QualitySettings> qualitySettings;
};

// Arguments are UTF-8 text; they become paths only here.
fs::path toPath(const std::string& utf8) {
    return platform::os::pathFromUtf8(utf8);
}

fs::path outputFor(const Options& o, const fs::path& input) {
    if (!o.output.empty()) {
        return toPath(o.output);
    }
    fs::path name = input.filename();
    name.replace_extension(convert::outputExtension(o.format));
    if (!o.outputDir.empty()) {
        return toPath(o.outputDir) / name;
    }
    return input.parent_path() / name;
}

// An output must never land on any of the inputs, not only the one being converted.
void refuseInputAsOutput(const fs::path& out, const std::vector<std::string>& inputs) {
    std::error_code ec;
    for (const auto& in : inputs) {
        if (fs::exists(out, ec) && fs::equivalent(out, toPath(in), ec)) {
            throw platform::IoError("Cannot write", out,
                                    "this is one of the logger files being converted");
        }
    }
}

void printSummary(std::ostream& out, const fs::path& input, const logger::ScanResult& r,
                  const options::TimeBasisOptions& time) {
    out << options::basisLine(time) << "file: " << platform::pathText(input) << '\n'
        << "base: " << r.baseSerial << '\n'
        << "extension: " << r.extSerial << '\n'
        << "start: " << r.start << '\n'
        << "records: " << r.recordCount << '\n'
        << '\n';
}

constexpr options::Usage kUsage{kProgram, "Run with --help for more information."};

int usageError(const std::string& message) {
    return options::usageError(kUsage, message);
}

// Fills `o` from the command line. Returns the exit status when the run ends here
// (help, version, or a mistake, which is reported on stderr).
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App app{
        "Converts data logger files (.log) into a semicolon-separated table (.csv), "
        "an HTML page (.htm) or a workbook (.xlsx).",
        kProgram};
    options::addFormatOption(app, o.format);
    options::addCalendarOption(app, o.calendar);
    options::addDecimalOption(app, o.decimal);
    auto* output = app.add_option("-o,--output", o.output,
                                  "output file, only with a single input; \"-\" writes to "
                                  "standard output");
    app.add_option("-O,--output-dir", o.outputDir,
                   "folder for the outputs (default: beside each input)")
        ->excludes(output);
    app.add_flag(
        "-s,--summary", o.summary,
        "print each file's summary (serial numbers, start, record count) and convert nothing");
    app.add_flag("--check", o.check,
                 "check each file's record times (interval, gaps, steps back, invalid times) "
                 "and convert nothing");
    app.add_flag("--join", o.join,
                 "join the files, downloads of one station, into one series without repeated "
                 "records; with -o, --check or --summary");
    options::addTimeBasisOptions(app, o.time);
    options::addPeriodOptions(app, o.periods);
    auto* qc = app.add_option("--qc", o.qc,
                              "judge every reading by the quality tests of the settings file "
                              "FILE (TOML) and add six flag columns; with --check, end each "
                              "block with the counts and the flagged stretches");
    app.add_flag("--qc-template", o.qcTemplate,
                 "print a settings file of quality tests for the logger file, to fill in, and "
                 "convert nothing")
        ->excludes(qc);
    app.add_flag("-q,--quiet", o.quiet, "no progress on stderr");
    app.add_option("-j,--jobs", o.jobs,
                   "files converted at once, or threads for a single file (default: the "
                   "number of cores)")
        ->check(CLI::Range(1u, 1024u));
    app.set_version_flag("-V,--version", std::string(kProgram) + " " + QUILLOGNT_VERSION);
    options::addFileArguments(app, o.inputs, "logger files");

    const platform::os::Arguments args(argc, argv);
    if (const auto status = options::parseCommandLine(app, args.argc(), args.argv(), kUsage)) {
        return status;
    }
    if (const std::string mistake = options::timeBasisMistake(o.time); !mistake.empty()) {
        return usageError(mistake);
    }
    if (o.qcTemplate && (o.inputs.size() != 1 || o.summary || o.check || o.join)) {
        return usageError("--qc-template takes one logger file and no other task");
    }
    if (!o.qc.empty()) {
        if (o.summary) {
            return usageError("--qc goes with a conversion or --check, not with --summary");
        }
        try {
            o.qualitySettings = cli::readQualitySettings(o.qc);
        } catch (const quality::SettingsError& e) {
            return usageError(e.what());
        } catch (const platform::IoError& e) {
            std::cerr << cli::errorLine(kProgram, e.what());
            return cli::kExitFailure;
        }
    }
    return std::nullopt;
}

void warnIfNoLoggerFile(std::ostream& err, const fs::path& input, bool looksLikeLoggerFile,
                        const std::string& detail) {
    if (!looksLikeLoggerFile) {
        err << kProgram << ": warning: \"" << platform::pathText(input)
            << "\" does not look like a logger file" << detail << '\n';
    }
}

// A folder for the outputs that does not exist yet is made, with its parents.
void makeOutputFolder(const std::string& folder) {
    const fs::path path = toPath(folder);
    if (platform::os::makeFolders(path)) {
        std::cerr << kProgram << ": created the folder \"" << platform::pathText(path) << "\"\n";
    }
}

// A run whose inputs are all missing (a wildcard that matched nothing) writes no table, so
// it leaves no empty folder behind either; each input's own error says why.
bool anyInputExists(const std::vector<std::string>& inputs) {
    std::error_code ec;
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const std::string& in) { return fs::exists(toPath(in), ec); });
}

// The inputs of one run and what every file is converted with.
struct Batch {
    const Options& options;
    const std::vector<std::string>& inputs;
    const std::string& decimal;
    // By input: why it is not converted, or empty.
    const std::vector<std::string>& clashes;
};

// Converts one file into its table, or its period table, with `progress` following; its
// warnings into `err`.
void convertOne(const Batch& b, std::size_t index, cli::ProgressLine& progress, unsigned rowThreads,
                std::ostream& err) {
    const Options& o = b.options;
    const std::string& inputText = b.inputs[index];
    const fs::path input = toPath(inputText);
    const quality::PassOpener again = [&input, &inputText] {
        return std::make_unique<logger::LogFileSource>(logger::SourceFile{input, inputText});
    };
    // What the clock checks do to this file is found by a pass of its own, beside the
    // conversion.
    std::future<std::vector<std::string>> clockWarnings;
    if (!o.time.clockChecks.empty()) {
        clockWarnings = std::async(std::launch::async, [&o, &again] {
            const std::unique_ptr<logger::RecordSource> first = again();
            std::vector<std::string> warnings;
            options::checkSeries(*first, o.time, &warnings, o.calendar);
            return warnings;
        });
    }
    // One pass: the serial numbers come from the header the conversion reads, the progress
    // figure's count from the file's size.
    logger::LogFileSource source({input, inputText});
    logger::ScanResult summary = logger::headerSummary(source.header());
    summary.recordCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(source.sizeBound(), std::numeric_limits<std::int32_t>::max()));
    convert::ConvertJob job =
        convert::jobAfterScan(summary, input, outputFor(o, input), o.format, o.calendar, b.decimal);
    job.threads = rowThreads;
    job.basis = o.time.chosen();
    job.clockChecks = o.time.clockChecks;
    if (o.output != "-") {
        refuseInputAsOutput(job.output, b.inputs);
    }
    std::unique_ptr<quality::FlagPass> flags;
    if (o.qualitySettings) {
        flags = cli::flagPass(*o.qualitySettings, source.header(), again,
                              {o.time.chosen(), o.time.clockChecks}, kProgram, err, std::nullopt,
                              cli::flagsOnThread(o.format));
    }
    // The period table leaves out what the flags fail, the flags following its second pass.
    std::optional<convert::FlagFails> fails;
    convert::PeriodOptions periodOptions = o.periods.options().value_or(convert::PeriodOptions{});
    if (o.periods.every && flags) {
        periodOptions.failed = &fails.emplace(*flags);
    }
    const logger::TimeValidity validity =
        o.periods.every ? convert::convertPeriods(job, periodOptions, source, again, progress)
                        : convert::convertSeries(job, source, progress, flags.get());
    if (o.periods.every && flags) {
        flags->close();
    }
    if (clockWarnings.valid()) {
        options::writeWarnings(err, kProgram, clockWarnings.get());
    }
    warnIfNoLoggerFile(err, input, validity.looksLikeLoggerFile(),
                       " (" + std::to_string(validity.withoutValidTime()) + " of " +
                           std::to_string(validity.records()) +
                           " records have no valid date and time); converted all the same");
}

// Converts or summarizes one file. `live`: the progress figure is drawn as it goes, as
// only one file at a time may do.
cli::ItemReport processFile(const Batch& b, std::size_t index, bool showProgress, bool live,
                            unsigned rowThreads) {
    const Options& o = b.options;
    const std::string& inputText = b.inputs[index];
    if (!b.clashes[index].empty()) {
        return {.progressLine = {}, .out = {}, .err = b.clashes[index], .failed = true};
    }
    cli::ItemReport report;
    std::ostringstream out;
    std::ostringstream err;
    cli::ProgressLine progress(showProgress && live, inputText, o.summary ? "scan" : "convert");
    try {
        if (o.summary) {
            const fs::path input = toPath(inputText);
            const logger::ScanResult scan = logger::scanSummary(input, o.calendar, progress);
            printSummary(out, input, scan, o.time);
            warnIfNoLoggerFile(err, input, scan.looksLikeLoggerFile, "");
        } else {
            convertOne(b, index, progress, rowThreads, err);
        }
    } catch (const std::exception& e) {
        err << cli::errorLine(kProgram, e.what());
        report.failed = true;
    }
    if (showProgress && !live) {
        report.progressLine = progress.lastLine();
    }
    report.out = std::move(out).str();
    report.err = std::move(err).str();
    return report;
}

// Inputs whose table would replace one the run writes for an earlier input: the message
// for each, by input, empty for the others. The names are compared as the system compares
// file names, so on Windows two that differ only in case are one.
std::vector<std::string> outputClashes(const Options& o, const std::vector<std::string>& inputs) {
    std::vector<std::string> clashes(inputs.size());
    std::map<fs::path, std::size_t> firstWith;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path out = outputFor(o, toPath(inputs[i]));
        const auto [at, added] = firstWith.emplace(platform::os::comparablePath(out), i);
        if (!added) {
            clashes[i] = std::string(kProgram) + ": \"" + inputs[i] +
                         "\" not converted: its table \"" + platform::pathText(out) +
                         "\" would replace the one just written for \"" + inputs[at->second] +
                         "\"\n";
        }
    }
    return clashes;
}

// --qc-template: a settings file for the logger file's quantities on standard output.
int printTemplate(const std::vector<std::string>& inputs) {
    if (inputs.size() != 1) {
        return inputs.empty() ? cli::kExitFailure
                              : usageError("--qc-template takes one logger file");
    }
    try {
        const logger::LogFileSource source({toPath(inputs[0]), inputs[0]});
        std::cout << quality::templateText(quality::planOf(source.header()));
    } catch (const std::exception& e) {
        std::cerr << cli::errorLine(kProgram, e.what());
        return cli::kExitFailure;
    }
    return cli::outputStatus(kProgram, cli::kExitSuccess);
}

int run(const Options& o) {
    // A file size limit then shows as a write error naming the file, and the partial
    // temporary file is removed, instead of the process being killed on the spot.
    platform::os::fileSizeLimitAsWriteError();

    int failures = 0;
    std::vector<std::string> inputs;
    for (const auto& name : o.inputs) {
        try {
            for (auto& file : platform::os::expandFileArguments({name})) {
                inputs.push_back(std::move(file));
            }
        } catch (const std::exception& e) {
            std::cerr << cli::errorLine(kProgram, e.what());
            ++failures;
        }
    }
    if (o.join) {
        if (o.output.empty() && !o.check && !o.summary) {
            return usageError("--join needs --output, --check or --summary");
        }
        if (failures > 0) {
            return cli::kExitFailure;
        }
        const std::string decimal =
            o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
        const int status = cli::joinFiles({.inputs = inputs,
                                           .output = o.output,
                                           .check = o.check,
                                           .summary = o.summary,
                                           .format = o.format,
                                           .calendar = o.calendar,
                                           .decimal = decimal,
                                           .time = o.time,
                                           .periods = o.periods,
                                           .qc = o.qualitySettings},
                                          std::cout, std::cerr);
        std::cout.flush();
        return std::cout && status == 0 ? cli::kExitSuccess : cli::kExitFailure;
    }
    if (!o.output.empty() && inputs.size() > 1) {
        return usageError(CLI::ValidationError("--output", "takes a single input file").what());
    }

    if (o.qcTemplate) {
        return printTemplate(inputs);
    }
    if (o.check) {
        const int status =
            cli::checkFiles(inputs, o.calendar, o.time, std::cout, std::cerr, o.qualitySettings);
        std::cout.flush();
        return std::cout && status == 0 && failures == 0 ? cli::kExitSuccess : cli::kExitFailure;
    }
    if (!o.outputDir.empty() && !o.summary && anyInputExists(inputs)) {
        try {
            makeOutputFolder(o.outputDir);
        } catch (const std::exception& e) {
            std::cerr << cli::errorLine(kProgram, e.what());
            return cli::kExitFailure;
        }
    }
    const std::string decimal =
        o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
    const bool showProgress = cli::progressWanted(o.quiet);
    // A table the run wrote is never replaced by the run itself: the later input fails.
    const std::vector<std::string> clashes = o.summary || o.output == "-"
                                                 ? std::vector<std::string>(inputs.size())
                                                 : outputClashes(o, inputs);
    const Batch batch{.options = o, .inputs = inputs, .decimal = decimal, .clashes = clashes};

    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned jobs = o.jobs == 0 ? cores : o.jobs;
    // Files on as many threads as -j says, each on one; a single file's rows on them instead.
    const unsigned rowThreads = inputs.size() < 2 ? jobs : 1;
    failures += cli::runBatch(inputs.size(), std::min<std::size_t>(jobs, inputs.size()),
                              [&](std::size_t i, bool alone) {
                                  return processFile(batch, i, showProgress, alone, rowThreads);
                              });
    return cli::outputStatus(kProgram, cli::exitStatus(failures));
}

}  // namespace

int main(int argc, char** argv) {
    const platform::os::ConsoleSetup console;
    Options o;
    if (const auto status = parseOptions(argc, argv, o)) {
        return *status;
    }
    return run(o);
}
