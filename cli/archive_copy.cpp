// quillognt-archive `copy --to OTHER`: every download into another archive (a server's, to share
// it).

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

// Every download of the archive into another, one line each as an import writes it.
int copyArchive(const ArchiveOptions& o) {
    // Opened before the target, so a source that cannot be read leaves no new, empty archive
    // behind. Only this side goes through archiveLocation; the target is taken as given.
    const auto from = archive::openArchiveToRead(options::archiveLocation(o.db));
    // A server archive is made on first use; a file one as an import makes it.
    const auto to = archive::openArchive(o.output, true);
    if (to->created()) {
        std::cerr << kArchiveProgram << ": created the archive \"" << to->location() << "\"\n";
    }
    // copyInto does the work and reports through the three functions: one for a download, one for
    // a station's time basis and clock checks, one for its log book. They only print and count
    // nothing, so a failure has to arrive as an exception; otherwise the status is 0 unless output
    // was lost.
    from->copyInto(
        *to,
        [](const archive::ImportResult& r) {
            std::cout << archive::importLine(r.entry.name, r) << '\n';
            // Flushed line by line, so that a long copy shows its progress even when the output
            // goes to a file or a pipe.
            std::cout.flush();
        },
        [&](const archive::CopiedTimes& t) {
            // A station whose target keeps its own times gets a warning on standard error in place
            // of the result lines. It joins the basis and the checks: "local" with checks A and B
            // ends in "here: local, A, B".
            if (t.kept) {
                std::string here = t.basis;
                for (const std::string& check : t.clockChecks) {
                    here += ", " + check;
                }
                std::cerr << kArchiveProgram << ": warning: " << archive::shownStation(t.station)
                          << " keeps its own time basis and clock checks in \"" << to->location()
                          << "\"; here: " << here << '\n';
                // Without this return the lines below would also report the basis and checks as
                // copied.
                return;
            }
            std::cout << "basis of " << archive::shownStation(t.station) << ": " << t.basis << '\n';
            for (const std::string& check : t.clockChecks) {
                std::cout << "clock of " << archive::shownStation(t.station) << ": " << check
                          << '\n';
            }
            std::cout.flush();
        },
        [](const archive::CopiedBook& b) {
            // Each count picks its own word: 1, 0 and 2 give "1 entry, 0 withdrawals, 2 changes of
            // its quality settings".
            std::cout << "log book of " << archive::shownStation(b.station) << ": "
                      << countText(b.entries, "entry", "entries") << ", "
                      << countText(b.withdrawals, "withdrawal", "withdrawals") << ", "
                      << countText(b.settingsChanges, "change of its quality settings",
                                   "changes of its quality settings")
                      << '\n';
            std::cout.flush();
        });
    return finish(0);
}

}  // namespace

const ArchiveCommand kCopyCommand{
    "copy", "copy every download into another archive (a server's, to share it)",
    [](CLI::App& c, ArchiveOptions& o) {
        // Required, so copyArchive can rely on a target having been named. It shares its field
        // with the output file of backup and export.
        c.add_option("--to", o.output,
                     "the other archive: postgresql://USER@HOST:PORT/DATABASE or a file")
            ->required();
    },
    copyArchive};

}  // namespace cli
