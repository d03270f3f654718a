// quillognt-archive `check STATION`: the check of a station's record times, as quillognt-convert
// --join
// --check writes it.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importline.h"
#include "archive/seriespick.h"
#include "cli/archive_quality.h"
#include "cli/batch.h"
#include "convert/conversion.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "options/options.h"
#include "options/seriesoptions.h"
#include "platform/platform.h"

namespace cli {

namespace {

// Works in passes over one series: the time check reads the chosen source, and the quality
// judgement, when there is one, opens sources of its own. The report is built up as a string and
// printed last, so an exception on the way leaves no half report on standard output.
int checkSeries(const ArchiveOptions& o) {
    // A malformed period is a mistake on the command line, found before any work.
    options::periodOf(o.choice);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    // Picked here for the settings and the later passes; openChosen picks again from the same
    // choice, so both speak of the same series.
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    // Settings are read before any line is written: a refused file is a usage error.
    const SeriesJudgement judgement = seriesJudgement(*a, s, o.qc);
    // Empty until openChosen fills it with the series' stored basis and clock checks, so it must
    // not be used before that call.
    options::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    std::vector<std::string> warnings;
    const logger::TimeCheck c = options::checkSeries(*source, time, &warnings, o.calendar);
    std::string report = logger::joinReport(*source->joinFigures(), c, o.calendar);
    // Collects what the judgement has to say, so that it is written after the report and not in
    // the middle of the work.
    std::ostringstream qcWarnings;
    if (judgement.any()) {
        const archive::Period period = options::periodOf(o.choice);
        // Each call opens a new source over the same period, needed because the one above has
        // already gone to the time check. It refers to the archive and the series by reference, so
        // it must not outlive this function.
        const quality::PassOpener open = [&a, &s, period] { return a->openSeries(s.id, period); };
        const std::unique_ptr<quality::FlagPass> flags =
            judgementPass(judgement, source->header(), open, {time.chosen(), time.clockChecks},
                          qcWarnings, c.interval);
        const auto pass = open();
        // The records and the flags advance together here, from a pass opened for the tally alone.
        // The lines made of it are worked into the join report, with "none" as the name when the
        // judgement has no settings.
        const quality::FlagTally tally = quality::tallySeries(*pass, *flags);
        report = quality::withQualityLines(
            report, quality::checkLines(judgement.settings ? judgement.settings->name : "none",
                                        tally, o.calendar));
    }
    std::cout << report;
    std::cout.flush();
    std::cerr << qcWarnings.str();
    options::writeWarnings(std::cerr, kArchiveProgram, warnings);
    return finish(0);
}

}  // namespace

const ArchiveCommand kCheckCommand{"check", "check the record times of a station's series",
                                   [](CLI::App& c, ArchiveOptions& o) {
                                       options::addSeriesOptions(c, o.choice);
                                       options::addCalendarOption(c, o.calendar);
                                       addQcOption(c, o);
                                   },
                                   checkSeries};

}  // namespace cli
