// quillognt-convert: converts logger files from the command line, on the same core and
// with the same bytes as the window.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/check.h"
#include "cli/join.h"
#include "cli/options.h"
#include "convert/conversion.h"
#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "quillognt-convert";

// Progress on stderr, one line per file, redrawn when the figure changes; silent
// when stderr is no terminal or --quiet was given.
class TerminalProgress : public logger::ScanView {
  public:
    TerminalProgress(bool enabled, std::string label, const char* step)
        : enabled_(enabled), label_(std::move(label)), step_(step) {}
    void setPercent(int percent) override {
        percent_ = percent;
        if (enabled_) {
            std::fprintf(stderr, "\r%s", line().c_str());
            std::fflush(stderr);
            dirty_ = true;
        }
    }
    void setState(logger::ProgressState state) override {
        // The count behind a conversion's figure is the file size's estimate, which a
        // file ending in zero records exceeds.
        if (state == logger::ProgressState::Finished && percent_ != 100) {
            setPercent(100);
        }
    }
    // The line the figure ended on, for a run whose figure was not shown as it went (a
    // file converted beside others): empty when no figure was reached.
    std::string lastLine() const { return percent_ < 0 ? std::string() : line() + "\n"; }
    ~TerminalProgress() override {
        if (dirty_) {
            std::fputc('\n', stderr);
        }
    }

  private:
    std::string line() const {
        char figure[8];
        std::snprintf(figure, sizeof figure, "%3d%%", percent_);
        return label_ + " " + step_ + ": " + figure;
    }

    bool enabled_;
    std::string label_;
    const char* step_;
    int percent_ = -1;
    bool dirty_ = false;
};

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
    std::vector<std::string> inputs;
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

void printSummary(std::ostream& out, const fs::path& input, const logger::ScanResult& r) {
    out << "file: " << platform::pathText(input) << '\n'
        << "base: " << r.baseSerial << '\n'
        << "extension: " << r.extSerial << '\n'
        << "start: " << r.start << '\n'
        << "records: " << r.recordCount << '\n'
        << '\n';
}

constexpr cli::Usage kUsage{kProgram, "Run with --help for more information."};

int usageError(const std::string& message) {
    return cli::usageError(kUsage, message);
}

// Fills `o` from the command line. Returns the exit status when the run ends here
// (help, version, or a mistake, which is reported on stderr).
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App app{
        "Converts data logger files (.log) into a semicolon-separated table (.csv), "
        "an HTML page (.htm) or a workbook (.xlsx).",
        kProgram};
    cli::addFormatOption(app, o.format);
    cli::addCalendarOption(app, o.calendar);
    cli::addDecimalOption(app, o.decimal);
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
    app.add_flag("-q,--quiet", o.quiet, "no progress on stderr");
    app.add_option("-j,--jobs", o.jobs,
                   "files converted at once, or threads for a single file (default: the "
                   "number of cores)")
        ->check(CLI::Range(1u, 1024u));
    app.set_version_flag("-V,--version", std::string(kProgram) + " " + QUILLOGNT_VERSION);
    cli::addFileArguments(app, o.inputs, "logger files");

    const platform::os::Arguments args(argc, argv);
    return cli::parseCommandLine(app, args.argc(), args.argv(), kUsage);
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

// The inputs of one run and what every file is converted with.
struct Batch {
    const Options& options;
    const std::vector<std::string>& inputs;
    const std::string& decimal;
    // By input: why it is not converted, or empty.
    const std::vector<std::string>& clashes;
};

// What converting or summarizing one file prints, held until the files before it have
// printed theirs.
struct FileReport {
    std::string progressLine;  // stderr, first: where the figure ended, when not drawn live
    std::string out;
    std::string err;
    bool failed = false;
};

// Converts or summarizes one file. `live`: the progress figure is drawn as it goes, as
// only one file at a time may do.
FileReport processFile(const Batch& b, std::size_t index, bool showProgress, bool live,
                       unsigned rowThreads) {
    const Options& o = b.options;
    const std::string& inputText = b.inputs[index];
    if (!b.clashes[index].empty()) {
        return {.progressLine = {}, .out = {}, .err = b.clashes[index], .failed = true};
    }
    const fs::path input = toPath(inputText);
    FileReport report;
    std::ostringstream out;
    std::ostringstream err;
    TerminalProgress progress(showProgress && live, inputText, o.summary ? "scan" : "convert");
    try {
        if (o.summary) {
            const logger::ScanResult scan = logger::scanSummary(input, o.calendar, progress);
            printSummary(out, input, scan);
            warnIfNoLoggerFile(err, input, scan.looksLikeLoggerFile, "");
        } else {
            // One pass: the serial numbers come from the header the conversion reads, the
            // progress figure's count from the file's size.
            logger::LogFileSource source({input, inputText});
            logger::ScanResult summary = logger::headerSummary(source.header());
            summary.recordCount = static_cast<std::int32_t>(std::min<std::int64_t>(
                source.sizeBound(), std::numeric_limits<std::int32_t>::max()));
            convert::ConvertJob job = convert::jobAfterScan(summary, input, outputFor(o, input),
                                                            o.format, o.calendar, b.decimal);
            job.threads = rowThreads;
            if (o.output != "-") {
                refuseInputAsOutput(job.output, b.inputs);
            }
            const logger::TimeValidity validity = convert::convertSeries(job, source, progress);
            warnIfNoLoggerFile(err, input, validity.looksLikeLoggerFile(),
                               " (" + std::to_string(validity.withoutValidTime()) + " of " +
                                   std::to_string(validity.records()) +
                                   " records have no valid date and time); converted all the same");
        }
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
        report.failed = true;
    }
    if (showProgress && !live) {
        report.progressLine = progress.lastLine();
    }
    report.out = std::move(out).str();
    report.err = std::move(err).str();
    return report;
}

// Prints a file's report in the order a run of its own prints it; returns 1 for a failure.
int printReport(const FileReport& r) {
    std::cerr << r.progressLine;
    std::cout << r.out;
    std::cout.flush();
    std::cerr << r.err;
    return r.failed ? 1 : 0;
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

// Converts the inputs on `threads` threads, each file on one; the reports are printed in
// the order of the inputs, each as soon as those before it are. Returns the failures.
int convertAtOnce(const Batch& b, std::size_t threads, bool showProgress) {
    const std::size_t n = b.inputs.size();
    std::vector<std::optional<FileReport>> reports(n);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    int failures = 0;
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < n; i = next++) {
                    FileReport r = processFile(b, i, showProgress, false, 1);
                    {
                        const std::lock_guard lock(mutex);
                        reports[i] = std::move(r);
                    }
                    ready.notify_one();
                }
            });
        }
        for (std::size_t i = 0; i < n; ++i) {
            FileReport r;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return reports[i].has_value(); });
                r = std::move(*reports[i]);
                reports[i].reset();
            }
            failures += printReport(r);
        }
    }
    return failures;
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
            std::cerr << kProgram << ": " << e.what() << '\n';
            ++failures;
        }
    }
    if (o.join) {
        if (o.output.empty() && !o.check && !o.summary) {
            return usageError("--join needs --output, --check or --summary");
        }
        if (failures > 0) {
            return 1;
        }
        const std::string decimal =
            o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
        const int status = cli::joinFiles({.inputs = inputs,
                                           .output = o.output,
                                           .check = o.check,
                                           .summary = o.summary,
                                           .format = o.format,
                                           .calendar = o.calendar,
                                           .decimal = decimal},
                                          std::cout, std::cerr);
        std::cout.flush();
        return std::cout && status == 0 ? 0 : 1;
    }
    if (!o.output.empty() && inputs.size() > 1) {
        return usageError(CLI::ValidationError("--output", "takes a single input file").what());
    }

    if (o.check) {
        const int status = cli::checkFiles(inputs, o.calendar, std::cout, std::cerr);
        std::cout.flush();
        return std::cout && status == 0 && failures == 0 ? 0 : 1;
    }
    if (!o.outputDir.empty() && !o.summary) {
        try {
            makeOutputFolder(o.outputDir);
        } catch (const std::exception& e) {
            std::cerr << kProgram << ": " << e.what() << '\n';
            return 1;
        }
    }
    const std::string decimal =
        o.decimal.empty() ? platform::os::userDecimalSeparator() : o.decimal;
    const bool showProgress = !o.quiet && platform::os::isTerminal(stderr);
    // A table the run wrote is never replaced by the run itself: the later input fails.
    const std::vector<std::string> clashes = o.summary || o.output == "-"
                                                 ? std::vector<std::string>(inputs.size())
                                                 : outputClashes(o, inputs);
    const Batch batch{.options = o, .inputs = inputs, .decimal = decimal, .clashes = clashes};

    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned jobs = o.jobs == 0 ? cores : o.jobs;
    if (jobs == 1 || inputs.size() < 2) {
        // One file at a time; a single file's rows on as many threads as -j says.
        const unsigned rowThreads = inputs.size() < 2 ? jobs : 1;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            failures += printReport(processFile(batch, i, showProgress, true, rowThreads));
        }
    } else {
        failures += convertAtOnce(batch, std::min<std::size_t>(jobs, inputs.size()), showProgress);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kProgram << ": cannot write to standard output\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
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
