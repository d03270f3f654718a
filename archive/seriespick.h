#pragma once

// Which of an archive's series a station's name picks, and what a period of it leaves out:
// the rules every program that reads an archive's series by its station follows.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"

namespace archive {

// The series of `station` (as shown, or by its bytes); `series` from 1 picks one of
// several, 0 the station's only one. Throws std::runtime_error when the archive has no
// such station, or has several series of it and none is picked (listing them).
SeriesInfo pickSeries(Archive& archive, const std::string& station, std::int64_t series);

// The warning that a period leaves out the series' records without a valid date and time,
// or none when it leaves out none.
std::optional<std::string> leftOutWarning(Archive& archive, const SeriesInfo& series,
                                          const Period& period);

// A device's channel and unit in words: "pH (pH)", "Conductance (mS/cm)"; "none" for
// an empty channel.
std::string deviceText(int type, int scale);

}  // namespace archive
