#include "archive/pgarchive.h"

#include "platform/ioerror.h"

namespace archive {

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    // Named as a place, not a path: a path's separators would turn an address into
    // something else on Windows. Never with its password.
    throw platform::IoError::at("Cannot open the archive", shownLocation(uri),
                                "this build has no PostgreSQL client library");
}

}  // namespace archive
