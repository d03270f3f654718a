// quillognt-archive `basis STATION BASIS` and `clock STATION WHEN=SECONDS`: what a station's logger
// clock showed, kept for every output of its series. One file for both: they keep one
// pair of basis and checks, checked together.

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

// The converter's words for a basis and checks that do not go together, as the archive's
// commands say it.
std::string inArchiveWords(const std::string& mistake, const archive::SeriesInfo& s, bool basis) {
    const std::string station = archive::shownStation(s.station);
    if (mistake.starts_with("--clock-off needs")) {
        return basis ? "the series of " + station +
                           " has clock checks, which need a basis other than local: take them "
                           "out first with \"clock " +
                           station + " --clear\""
                     : "a clock check needs a time basis other than local: set one first with "
                       "\"basis " +
                           station + " BASIS\"";
    }
    // The clock's own words name the check already.
    if (const std::string prefix = "--clock-off: "; mistake.starts_with(prefix)) {
        return mistake.substr(prefix.size());
    }
    return mistake;
}

// Takes clock checks back: the one at a logger time (`--remove`), or all (`--clear`).
int takeBackChecks(archive::Archive& a, const ArchiveOptions& o, const archive::SeriesInfo& s) {
    const std::string station = archive::shownStation(s.station);
    if (o.clear) {
        a.removeClockChecks(s.id, {});
        const std::size_t n = s.clockChecks.size();
        std::cout << "clock checks of " << station << " cleared: "
                  << (n == 0 ? std::string("there were none")
                             : std::to_string(n) + (n == 1 ? " check" : " checks"))
                  << '\n';
        return finish(0);
    }
    // WHEN, or the whole check as `clock` kept it.
    const std::string when = o.removeCheck.substr(0, o.removeCheck.find('='));
    const logger::Minutes at = logger::parseClockCheck(when + "=0").loggerTime;
    std::vector<std::string> gone;
    for (const std::string& check : s.clockChecks) {
        if (logger::parseClockCheck(check).loggerTime == at) {
            gone.push_back(check);
        }
    }
    if (gone.empty()) {
        std::string list;
        for (const std::string& check : s.clockChecks) {
            list += (list.empty() ? "" : ", ") + check;
        }
        throw std::runtime_error("the series of " + station + " has no clock check at " + when +
                                 (list.empty() ? "; it has none" : "; its checks: " + list));
    }
    a.removeClockChecks(s.id, gone);
    for (const std::string& check : gone) {
        std::cout << "clock of " << station << " removed: " << check << '\n';
    }
    return finish(0);
}

// Keeps a series' time basis, or adds a check of its clock, once they are known to go
// together (no check at a time the basis skips).
int keepTime(const ArchiveOptions& o, bool basis) {
    const auto a = archive::openArchive(options::archiveLocation(o.db), false);
    const archive::SeriesInfo s = options::pickSeries(*a, o.choice);
    if (!basis && (o.clear || !o.removeCheck.empty())) {
        return takeBackChecks(*a, o, s);
    }
    options::TimeBasisOptions t;
    t.basis = logger::TimeBasis::parse(basis ? o.word : s.basis);
    for (const auto& check : s.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    if (!basis) {
        t.clockChecks.push_back(logger::parseClockCheck(o.word));
    }
    if (const std::string mistake = options::timeBasisMistake(t); !mistake.empty()) {
        throw logger::TimeBasisError(inArchiveWords(mistake, s, basis));
    }
    if (basis) {
        // As the basis reads the word ("europe/berlin" is Europe/Berlin), so every output
        // names it alike.
        a->setTimeBasis(s.id, t.basis->text());
        std::cout << "basis of " << archive::shownStation(s.station) << ": " << t.basis->text()
                  << '\n';
    } else {
        a->addClockCheck(s.id, o.word);
        std::cout << "clock of " << archive::shownStation(s.station) << ": " << o.word << '\n';
        std::cout.flush();
        // What the checks now do to the series, as its export will show it.
        std::vector<std::string> warnings;
        options::checkSeries(*a->openSeries(s.id, archive::Period{}), t, &warnings, o.calendar);
        options::writeWarnings(std::cerr, kArchiveProgram, warnings);
    }
    return finish(0);
}

}  // namespace

const ArchiveCommand kBasisCommand{
    "basis", "keep what a station's logger clock showed, for every output of its series",
    [](CLI::App& c, ArchiveOptions& o) {
        c.add_option("STATION", o.choice.station, "the station's serial number")->required();
        c.add_option("BASIS", o.word,
                     "local, UTC, UTC+HH:MM, UTC-HH:MM or a zone such as Europe/Berlin")
            ->required();
        c.add_option("--series", o.choice.series, "which of the station's series, from 1");
    },
    [](const ArchiveOptions& o) { return keepTime(o, true); }};

const ArchiveCommand kClockCommand{
    "clock", "keep a check of a station's logger clock, for every output of its series",
    [](CLI::App& c, ArchiveOptions& o) {
        c.add_option("STATION", o.choice.station, "the station's serial number")->required();
        auto* checkWord = c.add_option(
            "WHEN=SECONDS", o.word,
            "\"YYYY-MM-DD HH:MM=SECONDS\": at that logger time the clock was SECONDS ahead "
            "(negative: behind)");
        auto* removeCheck =
            c.add_option("--remove", o.removeCheck,
                         "\"YYYY-MM-DD HH:MM\": take the check at that logger time out again");
        auto* clearChecks = c.add_flag("--clear", o.clear, "take every check out again");
        checkWord->excludes(removeCheck)->excludes(clearChecks);
        removeCheck->excludes(clearChecks);
        c.add_option("--series", o.choice.series, "which of the station's series, from 1");
    },
    [](const ArchiveOptions& o) {
        if (o.word.empty() && o.removeCheck.empty() && !o.clear) {
            return options::usageError(kArchiveUsage,
                                       "clock: give WHEN=SECONDS, --remove WHEN or --clear");
        }
        return keepTime(o, false);
    }};

}  // namespace cli
