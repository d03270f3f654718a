/*
 * Reads several logger files as one series and carries out one of three tasks on it: a check
 * report, a summary block or a converted table. joinFiles builds the file list and the first
 * series, and its catch turns an exception from any task into one error line and a failure status.
 * A task that reads the records more than once gets a new series for each further pass from
 * JoinedFiles, whose list no longer changes once the task starts, so a second thread can read it
 * too.
 */
#include "cli/join.h"

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/batch.h"
#include "cli/check.h"
#include "convert/conversion.h"
#include "convert/periods.h"
#include "logger/join.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace cli {

namespace {

constexpr const char* kProgram = "quillognt-convert";

// The files as a series, for each pass over it.
struct JoinedFiles {
    std::vector<logger::SourceFile> files;
    // Each call builds a separate series owned by the caller, so passes share no reading position
    // and can run side by side.
    std::unique_ptr<logger::JoinedSeries> pass() const {
        return std::make_unique<logger::JoinedSeries>(files);
    }
};

// --check: the join lines, the record-time check and, with --qc, the quality lines.
void checkJoin(const JoinRequest& request, const JoinedFiles& joined, logger::JoinedSeries& series,
               std::ostream& out, std::ostream& err) {
    const quality::PassOpener again = [&joined] { return joined.pass(); };
    // The same time basis and clock checks as checkSeries gets below, so the quality lines and the
    // time check judge the same record times.
    const quality::SeriesTiming timing{request.time.chosen(), request.time.clockChecks};
    std::vector<std::string> warnings;
    const logger::TimeCheck c =
        options::checkSeries(series, request.time, &warnings, request.calendar);
    std::string report = logger::joinReport(*series.joinFigures(), c, request.calendar);
    std::ostringstream qcWarnings;
    if (request.qc) {
        // Takes the join and time lines and gives back the text with the quality lines added; the
        // interval found by the time check is passed on to it.
        report = withQualityLines(report, *request.qc, series.header(), again, timing, c.interval,
                                  request.calendar, kProgram, qcWarnings);
    }
    out << report;
    out.flush();
    // Both kinds of warnings wait until the report is flushed; the quality warnings come first,
    // then those of the time check.
    err << qcWarnings.str();
    options::writeWarnings(err, kProgram, warnings);
}

void summaryOfJoin(const JoinRequest& request, logger::JoinedSeries& series, std::ostream& out) {
    logger::ScanView view;
    const logger::ScanResult r = logger::scanSummary(series, request.calendar, view);
    // The join figures and the record count are put out after scanSummary has gone over the
    // series; the empty line at the end closes the block.
    out << options::basisLine(request.time) << logger::joinLines(*series.joinFigures())
        << "base: " << r.baseSerial << '\n'
        << "extension: " << r.extSerial << '\n'
        << "start: " << r.start << '\n'
        << "records: " << r.recordCount << "\n\n";
}

// The joined table, or the period table, into the request's output.
void convertJoin(const JoinRequest& request, const JoinedFiles& joined,
                 logger::JoinedSeries& series, std::ostream& err) {
    // What the clock checks do to this series is found by a pass of its own, beside the
    // conversion.
    std::future<std::vector<std::string>> clockWarnings;
    if (!request.time.clockChecks.empty()) {
        // Runs at the same time as the conversion, on a series of its own. The captured references
        // stay good even if the conversion throws, because the destructor of a future from
        // std::async waits for the thread to finish.
        clockWarnings = std::async(std::launch::async, [&request, &joined] {
            const std::unique_ptr<logger::JoinedSeries> again = joined.pass();
            std::vector<std::string> warnings;
            options::checkSeries(*again, request.time, &warnings, request.calendar);
            return warnings;
        });
    }
    const logger::ScanResult header = logger::headerSummary(series.header());
    // The input path is left empty, as a joined table has no single input file; the serial numbers
    // come from the series' header, without a scan of the records.
    convert::ConvertJob job =
        convert::jobAfterScan(header, {}, platform::os::pathFromUtf8(request.output),
                              request.format, request.calendar, request.decimal);
    job.recordCount = static_cast<std::int32_t>(series.sizeBound());
    job.basis = request.time.chosen();
    job.clockChecks = request.time.clockChecks;
    // Gives the flags, and the period table's further pass, a series that starts from the
    // beginning, while the series passed in serves the conversion itself.
    const quality::PassOpener again = [&joined] { return joined.pass(); };
    std::unique_ptr<quality::FlagPass> flags;
    if (request.qc) {
        const quality::SeriesTiming timing{request.time.chosen(), request.time.clockChecks};
        flags = flagPass(*request.qc, series.header(), again, timing, kProgram, err, std::nullopt,
                         flagsOnThread(request.format));
    }
    // Takes the progress calls of the conversion; unlike a file-by-file run, a join draws no
    // progress figure.
    logger::Progress silent;
    if (request.periods.every) {
        // The period table leaves out what the flags fail, the flags following its second
        // pass.
        convert::PeriodOptions options = *request.periods.options();
        // Declared outside the if below because options.failed points into it: it must live until
        // convertPeriods returns. Without --qc it stays empty and the pointer is left as options()
        // set it.
        std::optional<convert::FlagFails> fails;
        if (flags) {
            options.failed = &fails.emplace(*flags);
        }
        convert::convertPeriods(job, options, series, again, silent);
        // The period table reaches the flags only through options.failed, so they are closed here,
        // after its last pass; the record table hands them to convertSeries instead.
        if (flags) {
            flags->close();
        }
    } else {
        convert::convertSeries(job, series, silent, flags.get());
    }
    // The future is valid only if the clock checks started a pass. get() waits for that pass and
    // rethrows its exception, so an error there still makes the run fail, though the conversion
    // has already returned.
    if (clockWarnings.valid()) {
        options::writeWarnings(err, kProgram, clockWarnings.get());
    }
    // Dropped and conflicting records are findings, like a file that is no logger file:
    // said even with --quiet.
    const logger::JoinFigures f = *series.joinFigures();
    err << "joined " << f.names.size() << " downloads: " << f.taken() << " records, "
        << f.duplicates << " duplicates dropped, " << f.conflicts.size() << " conflicts"
        << (f.conflicts.empty() ? "" : " (--check lists them)") << '\n';
}

}  // namespace

int joinFiles(const JoinRequest& request, std::ostream& out, std::ostream& err) {
    try {
        JoinedFiles joined;
        for (const auto& name : request.inputs) {
            joined.files.push_back({platform::os::pathFromUtf8(name), name});
        }
        // Built before a task is chosen, so an error raised here ends all three in the same way,
        // before any of them has written output.
        logger::JoinedSeries series(joined.files);
        // Said before the task begins, so these warnings come ahead of its own messages; a
        // repeated file does not change the exit status.
        for (const auto& [again, first] : series.repeats()) {
            err << kProgram << ": warning: \"" << again << "\" is \"" << first
                << "\" given again; it is read once\n";
        }
        // The check wins if both check and summary are set; the output name is used only when
        // neither is.
        if (request.check) {
            checkJoin(request, joined, series, out, err);
        } else if (request.summary) {
            summaryOfJoin(request, series, out);
        } else {
            convertJoin(request, joined, series, err);
        }
        return kExitSuccess;
    } catch (const std::exception& e) {
        // Pushes out what a task had already written, so the error line comes after it.
        out.flush();
        err << errorLine(kProgram, e.what());
        return kExitFailure;
    }
}

}  // namespace cli
