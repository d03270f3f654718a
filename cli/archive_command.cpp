/*
 * Holds the steps that the archive commands have in common, from opening a series to ending the
 * run. A command that reads records calls openChosen, which turns the options into a period and a
 * series, hands back the stored time basis and returns the source. Text for the user is built by
 * the small formatting functions, with results on standard output and warnings or failures on
 * standard error. A run ends through finish, so that lost output can still change the exit status.
 */
#include "cli/archive_command.h"

#include <iostream>
#include <string>
#include <vector>

#include "archive/seriespick.h"
#include "cli/batch.h"

namespace cli {

void fail(const std::exception& e) {
    std::cout.flush();
    std::cerr << errorLine(kArchiveProgram, e.what());
}

int finish(int status) {
    return outputStatus(kArchiveProgram, status);
}

// No time gives an empty string, so printSeries still writes its "first:" and "last:" lines, with
// nothing after the label.
std::string timeOrNone(const std::optional<logger::Minutes>& t, logger::CalendarFormat c) {
    return t ? logger::instantText(*t, c) : std::string();
}

// The number comes from the caller because it is the one --series takes, which is not the id that
// openSeries wants.
void printSeries(const archive::SeriesInfo& s, std::int64_t number, logger::CalendarFormat c) {
    std::cout << "station: " << archive::shownStation(s.station) << '\n'
              << "extension: " << archive::shownStation(s.extension) << '\n'
              << "records: " << s.records << '\n'
              << "first: " << timeOrNone(s.first, c) << '\n'
              << "last: " << timeOrNone(s.last, c) << '\n'
              << "series: " << number << '\n'
              << "base channel: " << archive::deviceText(s.header.BaseType(), s.header.BaseScale())
              << '\n';
    // The "extension:" line above is written even when empty; the channel line appears only for a
    // series that has an extension.
    if (!s.extension.empty()) {
        std::cout << "extension channel: "
                  << archive::deviceText(s.header.ExtType(), s.header.ExtScale()) << '\n';
    }
    std::cout << "downloads: " << s.downloads << '\n' << "conflicts: " << s.conflicts << '\n';
    // Only a series read in a basis says so: the others' blocks are as they were.
    if (s.basis != "local") {
        std::cout << "basis: " << s.basis << '\n';
    }
    for (const auto& check : s.clockChecks) {
        std::cout << "clock: " << check << '\n';
    }
    // What was taken back: the checks that stand are listed above.
    for (const archive::ClockChange& change : s.clockHistory) {
        if (change.action == "remove" || change.action == "clear") {
            std::cout << (change.action == "remove" ? "clock removed: " : "clock cleared: ")
                      << change.check << " (" << change.by << ", " << change.at << ")\n";
        }
    }
}

// Only exactly 1 takes the singular: 0 gives "0 records", 1 gives "1 record".
std::string countText(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void addQcOption(CLI::App& command, ArchiveOptions& o) {
    command.add_option("--qc", o.qc,
                       "judge the values by the quality tests of this settings file instead of "
                       "the ones the series keeps");
}

// The period is parsed first, so a malformed one throws before the series is looked up or a
// warning is written. The caller's time is replaced as a whole, whatever it held.
std::unique_ptr<logger::RecordSource> openChosen(archive::Archive& a, const ArchiveOptions& o,
                                                 options::TimeBasisOptions& time) {
    const archive::Period period = options::periodOf(o.choice);
    const archive::SeriesInfo s = options::pickSeries(a, o.choice);
    time = options::storedTime(s);
    // Written at once and not returned, so it comes ahead of everything the caller prints later.
    if (const auto warning = archive::leftOutWarning(a, s, period)) {
        std::cerr << kArchiveProgram << ": " << *warning << '\n';
    }
    return a.openSeries(s.id, period);
}

}  // namespace cli
