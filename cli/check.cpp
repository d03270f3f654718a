#include "cli/check.h"

#include <exception>

#include "cli/batch.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace cli {

int checkFiles(const std::vector<std::string>& files, logger::CalendarFormat calendar,
               const options::TimeBasisOptions& time, std::ostream& out, std::ostream& err) {
    int failures = 0;
    for (const auto& file : files) {
        try {
            const std::filesystem::path path = platform::os::pathFromUtf8(file);
            logger::LogFileSource source({path, file});
            std::vector<std::string> warnings;
            const logger::TimeCheck c = options::checkSeries(source, time, &warnings, calendar);
            out << logger::checkReport(platform::pathText(path), c, calendar, false);
            out.flush();
            options::writeWarnings(err, "quillognt-convert", warnings);
        } catch (const std::exception& e) {
            out.flush();
            err << errorLine("quillognt-convert", e.what());
            ++failures;
        }
    }
    return exitStatus(failures);
}

}  // namespace cli
