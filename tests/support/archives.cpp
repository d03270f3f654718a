/*
 * Makes empty archives for tests and runs SQL on the PostgreSQL ones through libpq. freshArchive
 * gives back a location: a file path, or a connection URI whose search_path names a schema it has
 * just created. onServer and serverRows connect with that URI, so unqualified table names resolve
 * in that schema. Each call opens its own connection and closes it before returning, so temporary
 * tables and session settings do not last from one call to the next.
 */
#include "support/archives.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace fx {

std::optional<std::string> freshArchive(const TempDir& dir, Engine engine) {
    // Both engines draw on this one counter, so two calls in a process never share a number,
    // whatever engines they ask for.
    static std::atomic<int> made{0};
    const int n = ++made;
    if (engine == Engine::File) {
        std::string name = "archive";
        name += std::to_string(n);
        name += ".sqlite";
        // Only the path is made here, not the file.
        return platform::pathText(dir / name);
    }
    const char* server = std::getenv("QUILLOGNT_TEST_PG");
    // Unset and empty both mean that there is no server, which is no failure; a server that is
    // named but refuses is reported through ADD_FAILURE below.
    if (!server || !*server) {
        return std::nullopt;
    }
    // Test programs run side by side on one server: the clock tells their schemas apart.
    static const auto run = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string schema = "t";
    schema += std::to_string(run);
    schema += '_';
    schema += std::to_string(n);
    PGconn* c = PQconnectdb(server);
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        // The text belongs to the connection, so it is copied before PQfinish frees it.
        error = PQerrorMessage(c);
    } else {
        const std::string create = "CREATE SCHEMA " + schema;
        PGresult* r = PQexec(c, create.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            error = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    PQfinish(c);
    if (!error.empty()) {
        ADD_FAILURE() << "the test server: " << error;
        return std::nullopt;
    }
    std::string location = server;
    // %3D is an encoded '=': the server receives "-csearch_path=t81_2" for run 81, archive 2. The
    // variable must therefore hold a URI that has no query part yet.
    location += "?options=-csearch_path%3D";
    location += schema;
    return location;
}

std::string onServer(const std::string& location, const std::string& sql) {
    PGconn* c = PQconnectdb(location.c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        // Statements without rows end in PGRES_COMMAND_OK, queries in PGRES_TUPLES_OK; both count
        // as success.
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            error = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

std::vector<std::string> serverRows(const std::string& location, const std::string& sql) {
    PGconn* c = PQconnectdb(location.c_str());
    std::vector<std::string> rows;
    if (PQstatus(c) != CONNECTION_OK) {
        rows.push_back(std::string("error: ") + PQerrorMessage(c));
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        // Stricter than onServer: a statement that returns no row set is an error here.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            rows.push_back(std::string("error: ") + PQresultErrorMessage(r));
        } else {
            for (int i = 0; i < PQntuples(r); ++i) {
                std::string row;
                for (int j = 0; j < PQnfields(r); ++j) {
                    if (j > 0) {
                        row += '|';
                    }
                    row += PQgetvalue(r, i, j);
                }
                rows.push_back(row);
            }
        }
        PQclear(r);
    }
    PQfinish(c);
    return rows;
}

}  // namespace fx
