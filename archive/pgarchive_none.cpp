#include "archive/pgarchive.h"

#include "platform/ioerror.h"

namespace archive {

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    // The location without what may follow a user name: a password is never shown.
    const std::string shown = uri.substr(0, uri.find(':', uri.find("://") + 3));
    throw platform::IoError(std::string("Cannot open the archive"), std::filesystem::path(shown),
                            "this build has no PostgreSQL client library");
}

}  // namespace archive
