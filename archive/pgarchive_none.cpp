#include "archive/pgarchive.h"

#include "platform/ioerror.h"

namespace archive {

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    throw platform::IoError("Cannot open the archive", uri.substr(0, uri.find('@') + 1) + "...",
                            "this build has no PostgreSQL client library");
}

}  // namespace archive
