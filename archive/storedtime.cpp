#include "archive/storedtime.h"

namespace archive {

StoredTime storedTime(const SeriesInfo& series) {
    StoredTime t;
    if (series.basis != "local" || !series.clockChecks.empty()) {
        t.basis = logger::TimeBasis::parse(series.basis);
    }
    for (const auto& check : series.clockChecks) {
        t.clockChecks.push_back(logger::parseClockCheck(check));
    }
    return t;
}

}  // namespace archive
