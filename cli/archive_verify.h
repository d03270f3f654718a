#pragma once

#include <iosfwd>
#include <string>

#include "archive/archive.h"

namespace cli {

// `quillognt-archive verify [STATION]`: every download of the station (of every station)
// read against its digest and, where its bytes can be made again, its SHA-256, and the
// engine's own check; a line on `out` for each finding, then one that sums up. Returns the
// exit status: 1 when anything was found, else 0.
int verifyArchive(archive::Archive& archive, const std::string& station, std::ostream& out);

}  // namespace cli
