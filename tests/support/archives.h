#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ioerror.h"
#include "support/fixtures.h"

// Empty archives of every engine, for tests that run on each.
namespace fx {

enum class Engine { File, Server };

inline const char* engineName(Engine e) {
    return e == Engine::File ? "SQLite" : "PostgreSQL";
}

inline const std::vector<Engine> kEngines = {Engine::File, Engine::Server};

// The location of a fresh, empty archive: a file in `dir`, or a schema of its own on the
// test server (QUILLOGNT_TEST_PG, which tools/with-postgres sets); none when no server is
// there to use.
std::optional<std::string> freshArchive(const TempDir& dir, Engine engine);

// Runs `sql` on the schema of a server archive made by freshArchive; the error, or empty.
std::string onServer(const std::string& location, const std::string& sql);
// The rows of a query on such a schema, each its values joined by '|' (NULL as empty); the
// error as the one row "error: ..." when it fails.
std::vector<std::string> serverRows(const std::string& location, const std::string& sql);

}  // namespace fx
