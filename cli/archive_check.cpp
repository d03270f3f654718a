// quillognt-archive `check STATION`: the check of a station's record times, as quillognt-convert
// --join
// --check writes it.

#include "cli/archive_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importline.h"
#include "archive/seriespick.h"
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

int checkSeries(const ArchiveOptions& o) {
    // A malformed period is a mistake on the command line, found before any work.
    options::periodOf(o.choice);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    options::TimeBasisOptions time;
    const auto source = openChosen(*a, o, time);
    std::vector<std::string> warnings;
    const logger::TimeCheck c = options::checkSeries(*source, time, &warnings, o.calendar);
    std::cout << logger::joinReport(*source->joinFigures(), c, o.calendar);
    std::cout.flush();
    options::writeWarnings(std::cerr, kArchiveProgram, warnings);
    return finish(0);
}

}  // namespace

const ArchiveCommand kCheckCommand{"check", "check the record times of a station's series",
                                   [](CLI::App& c, ArchiveOptions& o) {
                                       options::addSeriesOptions(c, o.choice);
                                       options::addCalendarOption(c, o.calendar);
                                   },
                                   checkSeries};

}  // namespace cli
