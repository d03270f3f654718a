// quillognt-archive `remove STATION DOWNLOAD` and `remove STATION --series N --all`: a download
// imported by mistake, or a whole series, out of the archive again.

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

// The downloads a series holds now, by number: the import log's, less those removed.
std::vector<archive::ImportEntry> currentDownloads(archive::Archive& a, std::int64_t series) {
    // The log is replayed in its order, so a removal takes out only what was logged before it:
    // import 1, import 2, remove 1 leaves download 2.
    std::vector<archive::ImportEntry> held;
    for (archive::ImportEntry& e : a.importLog(series)) {
        if (e.removed) {
            std::erase_if(held, [&](const auto& h) { return h.download == e.download; });
        } else if (e.sameAs.empty()) {
            // An entry with sameAs set is a repeated import that added nothing, so there is
            // nothing of it to remove and it is not listed.
            held.push_back(std::move(e));
        }
    }
    return held;
}

// Opens the archive for writing, picks the series, then removes either all of it or the one held
// download that DOWNLOAD names. Both ways report what the archive returns from the removal.
int removeFromArchive(const ArchiveOptions& o) {
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    const std::string station = archive::shownStation(s.station);
    if (o.all) {
        std::cout << "removing the whole series:\n";
        printSeries(s, o.choice.series, o.calendar);
        // Flushed before the removal starts, so the user sees which series was picked even if
        // removeSeries throws.
        std::cout.flush();
        const std::vector<archive::ImportEntry> gone = a->removeSeries(s.id);
        std::cout << "removed series " << o.choice.series << " of " << station << ": "
                  << countText(static_cast<std::int64_t>(gone.size()), "download", "downloads")
                  << ", " << countText(s.records, "record", "records") << '\n';
        return finish(0);
    }
    const std::vector<archive::ImportEntry> held = currentDownloads(*a, s.id);
    std::vector<const archive::ImportEntry*> named;
    // A word of digits alone is taken as a download number, never as a file name: a file named
    // "2024" has to be removed by its number.
    const bool number =
        !o.word.empty() && o.word.find_first_not_of("0123456789") == std::string::npos;
    for (const archive::ImportEntry& e : held) {
        // Numbers are compared as text, so "7" finds download 7 but "07" does not.
        if (number ? std::to_string(e.download) == o.word : e.name == o.word) {
            named.push_back(&e);
        }
    }
    // Nothing is removed unless exactly one download matches. The same file name can be held more
    // than once, so the error lists each held download with the number that tells them apart.
    if (named.size() != 1) {
        std::string list;
        for (const archive::ImportEntry& e : held) {
            list += "\n  " + std::to_string(e.download) + ": " + e.name;
        }
        throw std::runtime_error("station \"" + station + "\" " +
                                 (named.empty() ? "holds no download \"" + o.word + "\""
                                                : "holds several downloads named \"" + o.word +
                                                      "\"; name one by its number") +
                                 "; its downloads:" + list);
    }
    // The returned entry counts the change to the series, so a removal's figures are negated for
    // print: added -120 reads "120 records fewer".
    const archive::ImportEntry e = a->removeDownload(s.id, named.front()->download);
    std::cout << "removed \"" << e.name << "\" (download " << e.download << ") from " << station
              << ": " << countText(-e.added, "record", "records") << " fewer, "
              << countText(-e.conflicts, "conflict", "conflicts") << " fewer\n";
    return finish(0);
}

}  // namespace

const ArchiveCommand kRemoveCommand{
    "remove", "take a download imported by mistake, or a whole series, out of the archive",
    [](CLI::App& c, ArchiveOptions& o) {
        c.add_option("STATION", o.choice.station, "the station's serial number")->required();
        auto* removed = c.add_option("DOWNLOAD", o.word,
                                     "the download's number or file name, as downloads shows them");
        auto* removeSeries =
            c.add_option("--series", o.choice.series, "which of the station's series, from 1")
                ->check(CLI::PositiveNumber);
        // The parser enforces both rules, so --all comes with a series number from 1 and without
        // DOWNLOAD. A whole series has to be named by number even where the station has just one.
        c.add_flag("--all", o.all, "take the whole series --series N out")
            ->excludes(removed)
            ->needs(removeSeries);
    },
    [](const ArchiveOptions& o) {
        // The option rules above still let a bare STATION through; it is refused here, before the
        // archive is opened.
        if (o.word.empty() && !o.all) {
            return options::usageError(
                kArchiveUsage, "remove: give DOWNLOAD, or --series N --all for a whole series");
        }
        return removeFromArchive(o);
    }};

}  // namespace cli
