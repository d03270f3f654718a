#pragma once

#include <filesystem>
#include <memory>

#include "archive/archive.h"

namespace archive {

// The archive in one SQLite file (WAL mode): for one PC, several programs at once.
std::unique_ptr<Archive> openSqliteArchive(const std::filesystem::path& path, bool create);

}  // namespace archive
