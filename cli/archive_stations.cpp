// quillognt-archive `stations`: the archive's series, a block each.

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

// Opens the archive for reading only. An empty archive gets a line saying so and still counts as
// success.
int listStations(const ArchiveOptions& o) {
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    const std::vector<archive::SeriesInfo> all = a->series();
    if (all.empty()) {
        std::cout << "The archive \"" << a->location() << "\" holds no station yet.\n";
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A series' number is its place among those of the same station, in the order series()
        // gives: stations A, B, A are numbered 1, 1, 2. pickSeries in cli/archiveoptions.cpp
        // counts in that order too, so a change of order here would make the printed numbers pick
        // other series.
        std::int64_t number = 1;
        for (std::size_t j = 0; j < i; ++j) {
            number += all[j].station == all[i].station ? 1 : 0;
        }
        printSeries(all[i], number, o.calendar);
        std::cout << '\n';
    }
    return finish(0);
}

}  // namespace

const ArchiveCommand kStationsCommand{
    "stations", "list the archive's series",
    [](CLI::App& c, ArchiveOptions& o) { options::addCalendarOption(c, o.calendar); },
    listStations};

}  // namespace cli
