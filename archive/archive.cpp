/*
 * Picks the engine for an archive from its location text alone: a PostgreSQL URI goes to the
 * server engine, whatever else is taken as a UTF-8 file path for SQLite.
 */
#include "archive/archive.h"

#include "archive/pgarchive.h"
#include "archive/sqlitearchive.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace archive {

bool isServerLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Archive> openArchive(const std::string& location, bool create) {
    if (isServerLocation(location)) {
        return openServerArchive(location);
    }
    const std::filesystem::path path = platform::os::pathFromUtf8(location);
    // A bare name such as "a.sqlite" has an empty parent path, so no folder is made.
    if (create && !path.parent_path().empty()) {
        platform::os::makeFolders(path.parent_path());
    }
    return openSqliteArchive(path, create);
}

std::string defaultArchiveLocation() {
    if (const auto named = platform::os::environment("QUILLOGNT_ARCHIVE")) {
        return *named;
    }
    return platform::pathText(platform::os::userDataFolder() / "archive.sqlite");
}

}  // namespace archive
