#pragma once

// What one import did, said alike by quillognt-archive and the archive window.

#include <string>

#include "archive/archive.h"

namespace archive {

// What one import did, in one line: "imported "B.log" into 12345-67: 1440 read, 720 new,
// 720 duplicates, 0 conflicts", or that the download was there already.
std::string importLine(const std::string& name, const ImportResult& result);

}  // namespace archive
