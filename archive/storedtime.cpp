#include "archive/storedtime.h"

#include <stdexcept>
#include <string>

#include "archive/digest.h"

namespace archive {

StoredTime storedTime(const SeriesInfo& series) {
    StoredTime t;
    if (series.basis != "local" || !series.clockChecks.empty()) {
        try {
            t.basis = logger::TimeBasis::parse(series.basis);
        } catch (const logger::TimeBasisError& e) {
            // The archive's words, not the user's: no usage error. A basis that no longer
            // reads as one is damage, found before this; a zone's name may be known to
            // another system that reads the archive, so it is not damage here.
            throw std::runtime_error("the series of " + shownStation(series.station) +
                                     " is kept in the time basis \"" + shownText(series.basis) +
                                     "\", which this system cannot read (" + e.what() +
                                     "): read it where the zone is known, or give it "
                                     "another with \"basis " +
                                     shownStation(series.station) + " ZONE\"");
        }
    }
    for (const auto& check : series.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    return t;
}

}  // namespace archive
