// quillognt-archive `downloads STATION`: the import log of one station, a block per download.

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

// The two times are set or missing together: only the first is tested, and both are read after
// that.
std::string periodText(const archive::ImportEntry& e, logger::CalendarFormat c) {
    if (!e.minValid) {
        return "none (no record with a valid date and time)";
    }
    return logger::instantText(*e.minValid, c) + " to " + logger::instantText(*e.maxValid, c);
}

// The log holds imports and removals in one list, and a removal gets a block of its own. There
// importedAt is the time of the removal, and the added and conflicts counts are labelled as the
// series' figures, not as "new" and "conflicts". Who did it is printed for removals only.
void printEntry(const archive::ImportEntry& e, logger::CalendarFormat c) {
    if (e.removed) {
        std::cout << "removed: " << e.importedAt << '\n'
                  << "by: " << e.by << '\n'
                  << "file: " << e.name << '\n'
                  << "download: " << e.download << '\n'
                  << "period: " << periodText(e, c) << '\n'
                  << "sha256: " << e.sha256 << '\n'
                  << "records: " << e.read << '\n'
                  << "series records: " << e.added << '\n'
                  << "series conflicts: " << e.conflicts << '\n';
        return;
    }
    std::cout << "imported: " << e.importedAt << '\n'
              << "file: " << e.name << '\n'
              << "download: " << e.download << '\n'
              << "period: " << periodText(e, c) << '\n'
              << "size: " << e.size << '\n'
              << "sha256: " << e.sha256 << '\n'
              << "read: " << e.read << '\n'
              << "new: " << e.added << '\n'
              << "duplicates: " << e.duplicates << '\n'
              << "conflicts: " << e.conflicts << '\n';
    // Left out when empty, so the line appears only for a download that names another as its
    // equal.
    if (!e.sameAs.empty()) {
        std::cout << "same as: " << e.sameAs << '\n';
    }
}

// Parses the period before opening the archive, so a mistake in it is reported without touching
// the file or server. The period chooses which blocks are listed; it does not change the counts
// inside them.
int listDownloads(const ArchiveOptions& o) {
    const archive::Period period = options::periodOf(o.choice);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    for (const archive::ImportEntry& e : a->importLog(s.id)) {
        // A download reaches into the period when any of its valid times could lie in it.
        if (!period.whole() && (!e.minValid || (period.to && *e.minValid >= *period.to) ||
                                (period.from && *e.maxValid < *period.from))) {
            // The period includes its start and excludes its end. With from 100 and to 200, a
            // download covering 40 to 100 or 199 to 260 is listed, while 40 to 99 and 200 to 260
            // are skipped. One with no valid time is skipped too, but a whole period lists it.
            // Removals pass the same test.
            continue;
        }
        printEntry(e, o.calendar);
        // A blank line closes every block, the last one too, so a reader of the output can split
        // on it.
        std::cout << '\n';
    }
    return finish(0);
}

}  // namespace

const ArchiveCommand kDownloadsCommand{"downloads", "the import log of one station",
                                       [](CLI::App& c, ArchiveOptions& o) {
                                           // Brings the station and the period bounds that
                                           // listDownloads reads back through o.choice.
                                           options::addSeriesOptions(c, o.choice);
                                           options::addCalendarOption(c, o.calendar);
                                       },
                                       listDownloads};

}  // namespace cli
