#pragma once

// The time basis and clock checks an archive keeps of a series, read back from their
// stored words.

#include <optional>
#include <vector>

#include "archive/archive.h"
#include "logger/timebasis.h"

namespace archive {

struct StoredTime {
    std::optional<logger::TimeBasis> basis;  // none: the logger's own times
    std::vector<logger::ClockCheck> clockChecks;
};

// The series' basis and checks as the options would give them: no basis for a series
// read in the logger's own times. Throws std::runtime_error for a zone this system does
// not know.
StoredTime storedTime(const SeriesInfo& series);

}  // namespace archive
