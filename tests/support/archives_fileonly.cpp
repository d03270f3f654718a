/*
 * Implements the archive functions without a database server: file archives get numbered names,
 * and server calls answer with a fixed error.
 */
#include <atomic>

#include "support/archives.h"

namespace fx {

// A build without libpq tests the file engine alone.
std::optional<std::string> freshArchive(const TempDir& dir, Engine engine) {
    static std::atomic<int> made{0};
    // Callers see the same empty result as when no server is configured.
    if (engine != Engine::File) {
        return std::nullopt;
    }
    return platform::pathText(dir / ("archive" + std::to_string(++made) + ".sqlite"));
}

std::string onServer(const std::string&, const std::string&) {
    return "no server in this build";
}

std::vector<std::string> serverRows(const std::string&, const std::string&) {
    return {"error: no server in this build"};
}

}  // namespace fx
