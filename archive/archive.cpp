#include "archive/archive.h"

#include <algorithm>
#include <system_error>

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
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw platform::IoError::about(
            path, "is a folder, not an archive: name a file in it, such as \"" +
                      platform::pathText(path / "archive.sqlite") + "\"");
    }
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

std::string defaultArchiveLocation() {
    if (const auto named = platform::os::environment("QUILLOGNT_ARCHIVE")) {
        return *named;
    }
    return platform::pathText(platform::os::userDataFolder() / "archive.sqlite");
}

std::string shownStation(const std::string& station) {
    std::string shown;
    for (const char c : station) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr const char* kHex = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string shownLocation(const std::string& location) {
    if (!isServerLocation(location)) {
        return location;
    }
    std::string shown = location;
    const std::size_t user = shown.find("://") + 3;
    const std::size_t hostEnd = std::min(shown.find_first_of("/?", user), shown.size());
    const std::size_t at = shown.rfind('@', hostEnd - 1);
    if (at != std::string::npos && at >= user) {
        const std::size_t colon = shown.find(':', user);
        if (colon < at) {
            shown.erase(colon, at - colon);
        }
    }
    const std::size_t query = shown.find('?');
    if (query == std::string::npos) {
        return shown;
    }
    std::string kept;
    for (std::size_t from = query + 1; from <= shown.size();) {
        const std::size_t end = std::min(shown.find('&', from), shown.size());
        const std::string parameter = shown.substr(from, end - from);
        if (!parameter.empty() && parameter.rfind("password=", 0) != 0) {
            kept += (kept.empty() ? "?" : "&") + parameter;
        }
        from = end + 1;
    }
    return shown.substr(0, query) + kept;
}

}  // namespace archive
