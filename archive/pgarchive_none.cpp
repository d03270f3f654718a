#include "archive/pgarchive.h"

#include "platform/ioerror.h"

namespace archive {

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    // The server's user and host alone: a password is never shown, and a path's
    // separators would turn the rest into something else on Windows.
    const std::size_t from = uri.find("://") + 3;
    const std::string shown = uri.substr(from, uri.find_first_of(":/?", from) - from);
    throw platform::IoError(std::string("Cannot open the archive"), std::filesystem::path(shown),
                            "this build has no PostgreSQL client library");
}

}  // namespace archive
