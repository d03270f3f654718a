#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "archive/archive.h"
#include "archive/pgarchive.h"
#include "archive/sqlitearchive.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

// openArchive and openArchiveToRead (archive.h) choose an engine, so they stand above both
// engines, apart from the rules every engine shares.
namespace archive {

namespace {

void refuseFolder(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw platform::IoError::about(
            path, "is a folder, not an archive: name a file in it, such as \"" +
                      platform::pathText(path / "archive.sqlite") + "\"");
    }
}

}  // namespace

std::unique_ptr<Archive> openArchive(const std::string& location, bool create) {
    if (isServerLocation(location)) {
        return openServerArchive(location);
    }
    const std::filesystem::path path = platform::os::pathFromUtf8(location);
    refuseFolder(path);
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    if (create && !folder.empty() && !std::filesystem::exists(folder, ec)) {
        // Only the user's own data folder is made: elsewhere a missing folder is far more
        // often a mistyped location than a wish for a new archive there.
        if (path != platform::os::userDataFolder() / "archive.sqlite") {
            throw platform::IoError("Cannot create the archive", path,
                                    "there is no folder \"" + platform::pathText(folder) + "\"");
        }
        platform::os::makeFolders(folder);
    }
    return openSqliteArchive(path, create);
}

std::unique_ptr<Archive> openArchiveToRead(const std::string& location) {
    if (isServerLocation(location)) {
        return openServerArchive(location);
    }
    const std::filesystem::path path = platform::os::pathFromUtf8(location);
    refuseFolder(path);
    return openSqliteArchiveToRead(path);
}

}  // namespace archive
