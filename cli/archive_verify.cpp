/*
 * Checks an archive's downloads for damage and reports to a stream. The archive does the reading
 * and calls back for each finding; verifyArchive words the findings, sums up the figures and turns
 * them into an exit status, which the command hands to finish.
 */
#include "cli/archive_verify.h"

#include <iostream>
#include <ostream>

#include "cli/archive_command.h"
#include "cli/batch.h"
#include "options/seriesoptions.h"

namespace cli {

int verifyArchive(archive::Archive& archive, const std::string& station, std::ostream& out) {
    const std::string where = "the archive \"" + archive.location() + "\"";
    // Findings are written and flushed as they turn up, so those already made stay visible if a
    // long run is stopped or throws.
    const archive::VerifyFigures f = archive.verify(station, [&](const std::string& finding) {
        out << where << " is damaged: " << finding << '\n';
        out.flush();
    });
    const auto plural = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // The same figures serve both endings, such as "1 series, 3 downloads, 4200 records", so a
    // reader also sees how much was covered when nothing was found.
    const std::string read = plural(f.series, "series", "series") + ", " +
                             plural(f.downloads, "download", "downloads") + ", " +
                             plural(f.records, "record", "records");
    if (f.findings > 0) {
        out << "damage found in " << where << ": " << plural(f.findings, "finding", "findings")
            << " in " << read << '\n';
        return kExitFailure;
    }
    out << "no damage found in " << where << ": " << read << " checked\n";
    return kExitSuccess;
}

const ArchiveCommand kVerifyCommand{
    "verify", "read every download against its digest and say what is damaged",
    [](CLI::App& c, ArchiveOptions& o) {
        c.add_option("STATION", o.choice.station,
                     "only this station's series (default: every station's)");
    },
    [](const ArchiveOptions& o) {
        // Checking needs no write access, so the archive is opened for reading.
        const auto a = archive::openArchiveToRead(options::archiveLocation(o.db));
        return finish(verifyArchive(*a, o.choice.station, std::cout));
    }};

}  // namespace cli
