// quillognt-archive `export STATION -o OUT`: a station's series as a table, with the bytes of
// quillognt-convert --join.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importline.h"
#include "archive/seriespick.h"
#include "cli/archive_quality.h"
#include "cli/batch.h"
#include "convert/conversion.h"
#include "convert/periods.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/platform.h"

namespace cli {

namespace {

int exportSeries(const ArchiveOptions& o) {
    // A malformed period is a mistake on the command line, found before any work.
    options::periodOf(o.choice);
    options::refuseArchiveFiles(options::archiveLocation(o.db), o.output);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    // The settings are read before anything is written: a refused file is a usage error.
    std::optional<SeriesJudgement> judgement;
    if (o.flags || !o.qc.empty()) {
        judgement = seriesJudgement(*a, options::pickSeries(*a, o.choice), o.qc);
    }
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
        options::writeWarnings(std::cerr, kArchiveProgram, warnings);
    }
    logger::Progress silent;
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    const archive::Period period = options::periodOf(o.choice);
    const quality::PassOpener again = [&] { return a->openSeries(s.id, period); };
    std::unique_ptr<quality::FlagPass> flags;
    if (judgement) {
        flags = judgementPass(*judgement, source->header(), again,
                              {time.chosen(), time.clockChecks}, std::cerr);
    }
    if (o.periods.every) {
        // The period table reads the series twice: the check's interval first. The flags
        // follow its second pass, leaving out what they fail.
        convert::PeriodOptions options = *o.periods.options();
        std::optional<convert::FlagFails> fails;
        if (flags) {
            options.failed = &fails.emplace(*flags);
        }
        convert::convertPeriods(job, options, *source, again, silent);
        if (flags) {
            flags->close();
        }
    } else {
        convert::convertSeries(job, *source, silent, flags.get());
    }
    const logger::JoinFigures f = *source->joinFigures();
    std::cerr << "exported " << archive::shownStation(o.choice.station) << ": "
              << countText(static_cast<std::int64_t>(f.taken()), "record", "records") << " from "
              << countText(static_cast<std::int64_t>(f.names.size()), "download", "downloads")
              << ", "
              << countText(static_cast<std::int64_t>(f.conflicts.size()), "conflict", "conflicts")
              << (f.conflicts.empty() ? "" : " (check lists them)") << '\n';
    return finish(0);
}

}  // namespace

const ArchiveCommand kExportCommand{"export", "write a station's series as a table",
                                    [](CLI::App& c, ArchiveOptions& o) {
                                        options::addSeriesOptions(c, o.choice);
                                        options::addFormatOption(c, o.format);
                                        options::addCalendarOption(c, o.calendar);
                                        options::addDecimalOption(c, o.decimal);
                                        options::addPeriodOptions(c, o.periods);
                                        c.add_flag("--flags", o.flags,
                                                   "the quality flags of the series' settings "
                                                   "and log book: flag columns, or with --every "
                                                   "the failed values left out");
                                        addQcOption(c, o);
                                        c.add_option("-o,--output", o.output,
                                                     "output file; \"-\" writes to standard output")
                                            ->required();
                                    },
                                    exportSeries};

}  // namespace cli
