#pragma once

#include <memory>
#include <string>

#include "archive/archive.h"

namespace archive {

// Whether a location names a server (a libpq connection URI) rather than a file.
bool isServerLocation(const std::string& location);

// The archive on a PostgreSQL server, for many technicians at once. The schema is made on
// first use when the user may; throws IoError naming the server (never its password).
std::unique_ptr<Archive> openServerArchive(const std::string& uri);

}  // namespace archive
