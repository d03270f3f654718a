/*
 * Checks the record times of each file in turn and writes one report block per file, with quality
 * lines when settings are given. Each file has its own try block, so an unreadable one adds an
 * error line and a failure while the loop goes on. A block is built completely before it is
 * written, so a failure during the checks leaves no partial block.
 */
#include "cli/check.h"

#include <exception>
#include <memory>
#include <sstream>

#include "cli/batch.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace cli {

int checkFiles(const std::vector<std::string>& files, logger::CalendarFormat calendar,
               const options::TimeBasisOptions& time, std::ostream& out, std::ostream& err,
               const std::optional<QualitySettings>& qc) {
    int failures = 0;
    for (const auto& file : files) {
        try {
            const std::filesystem::path path = platform::os::pathFromUtf8(file);
            logger::LogFileSource source({path, file});
            std::vector<std::string> warnings;
            const logger::TimeCheck c = options::checkSeries(source, time, &warnings, calendar);
            std::string report = logger::checkReport(platform::pathText(path), c, calendar, false);
            // Collects the quality warnings until the block is out, since they arise while the
            // block is still being built.
            std::ostringstream qcWarnings;
            if (qc) {
                // The quality tests open sources of their own, because checkSeries has already
                // read from the one above. The references it captures hold for this file's turn of
                // the loop.
                const quality::PassOpener open = [&path, &file] {
                    return std::make_unique<logger::LogFileSource>(logger::SourceFile{path, file});
                };
                report = withQualityLines(report, *qc, source.header(), open,
                                          {time.chosen(), time.clockChecks}, c.interval, calendar,
                                          "quillognt-convert", qcWarnings);
            }
            out << report;
            out.flush();
            err << qcWarnings.str();
            options::writeWarnings(err, "quillognt-convert", warnings);
        } catch (const std::exception& e) {
            // Earlier blocks are pushed out first, so the error line appears after them where both
            // streams share a terminal.
            out.flush();
            err << errorLine("quillognt-convert", e.what());
            ++failures;
        }
    }
    // The count is reduced to a status: 3 unreadable files give 1, not 3.
    return exitStatus(failures);
}

}  // namespace cli
