// quillognt-archive `backup OUT.sqlite`: a consistent copy of the archive.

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

// Reads only from the source archive and leaves the copying to Archive::backup. No failure is
// caught here: an exception passes to main, which prints it and picks the exit status.
int backupArchive(const ArchiveOptions& o) {
    // Comes before the open, so an output name that is refused stops the command before the
    // archive is touched.
    options::refuseArchiveFiles(options::archiveLocation(o.db), o.output);
    const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
    a->backup(platform::os::pathFromUtf8(o.output));
    return finish(0);
}

}  // namespace

const ArchiveCommand kBackupCommand{
    "backup", "write a consistent copy of the archive",
    [](CLI::App& c, ArchiveOptions& o) {
        // The same field holds export's -o and copy's --to. Because it is required, a command line
        // without it ends in parsing and backupArchive does not run.
        c.add_option("OUT.sqlite", o.output, "the copy, a new file")->required();
    },
    backupArchive};

}  // namespace cli
