#pragma once

#include <memory>
#include <string>

#include "archive/archive.h"

namespace archive {

// The archive on a PostgreSQL server, for many technicians at once. The schema is made on
// first use when the user may; throws IoError naming the server (never its password).
std::unique_ptr<Archive> openServerArchive(const std::string& uri);

}  // namespace archive
