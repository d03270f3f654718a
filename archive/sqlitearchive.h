#pragma once

#include <filesystem>
#include <memory>

#include "archive/archive.h"

namespace archive {

// The archive in one SQLite file (WAL mode): for one PC, several programs at once.
std::unique_ptr<Archive> openSqliteArchive(const std::filesystem::path& path, bool create);
// The same for commands that only read: nothing is written, no file is left behind, and an
// archive this user may only read (in a read-only folder, on a read-only medium) is read.
std::unique_ptr<Archive> openSqliteArchiveToRead(const std::filesystem::path& path);

}  // namespace archive
