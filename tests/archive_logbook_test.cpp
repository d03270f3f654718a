// The archive's schema on both engines, and what a series keeps beside its records: its
// quality settings and its log book, driven from the command line on each engine.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/schema.h"
#include "clirun.h"
#include "support/archives.h"
#include "support/fixtures.h"

namespace {

CliRun archiveAt(const fx::TempDir& dir, const std::string& location,
                 std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", location});
    return runProgram(QUILLOGNT_ARCHIVE_BIN, dir, args);
}

// The rows of a query on a file archive, each its values joined by '|'.
std::vector<std::string> fileRows(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(h));
        sqlite3_close(h);
        return rows;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(h));
    } else {
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(q); ++i) {
                const auto* text = sqlite3_column_text(q, i);
                if (i > 0) {
                    row += '|';
                }
                row += text ? reinterpret_cast<const char*>(text) : "";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(h);
    return rows;
}

std::vector<std::string> rowsOf(fx::Engine engine, const std::string& location,
                                const std::string& sql) {
    return engine == fx::Engine::File ? fileRows(location, sql) : fx::serverRows(location, sql);
}

// A table's or view's columns as both engines name their kinds: "name type notnull" for a
// table's, the name alone for a view's (SQLite gives a view's columns no type).
std::string typeClass(std::string type) {
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (type.find("int") != std::string::npos) {
        return "integer";
    }
    if (type == "blob" || type == "bytea") {
        return "bytes";
    }
    return type;
}

// Every table and view of the archive with its columns in order, from the engine's own
// catalogue: kind|name -> columns.
using Catalogue = std::map<std::string, std::vector<std::string>>;

Catalogue catalogueOf(fx::Engine engine, const std::string& location) {
    const std::string sql =
        engine == fx::Engine::File
            ? "SELECT m.type, m.name, p.name, p.type, p.\"notnull\" OR p.pk > 0 "
              "FROM sqlite_master m, pragma_table_info(m.name) p "
              "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite_%' "
              "ORDER BY m.name, p.cid"
            // Partitions are the server's way of keeping one table, not tables of their own.
            : "SELECT CASE c.relkind WHEN 'v' THEN 'view' ELSE 'table' END, c.relname, "
              "a.attname, format_type(a.atttypid, NULL), CASE WHEN a.attnotnull THEN 1 ELSE 0 "
              "END FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
              "WHERE c.relnamespace = current_schema()::regnamespace "
              "AND c.relkind IN ('r', 'p', 'v') AND NOT c.relispartition "
              "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum";
    Catalogue out;
    for (const std::string& row : rowsOf(engine, location, sql)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) {
            f.push_back(row.substr(at, bar - at));
        }
        f.push_back(row.substr(at));
        if (f.size() != 5) {
            ADD_FAILURE() << row;
            continue;
        }
        out[f[0] + " " + f[1]].push_back(f[0] == "view" ? f[2]
                                                        : f[2] + " " + typeClass(f[3]) + " " +
                                                              (f[4] == "1" ? "not null" : "null"));
    }
    return out;
}

// Both engines' archives hold the same tables and views with the same columns, in the same
// order, as each engine's catalogue says, made new and brought up from the first version
// alike; what differs is the server's own and listed here.
TEST(ArchiveSchema, BothEnginesHoldTheSameTablesViewsAndColumns) {
    const fx::TempDir dir;
    fx::writeFile(dir / "a.log", fx::logFile({}, fx::recordsEvery("2024-01-01 00:00", 5, 3)));
    std::map<fx::Engine, Catalogue> seen;
    for (const fx::Engine engine : fx::kEngines) {
        const auto location = fx::freshArchive(dir, engine);
        if (!location) {
            GTEST_SKIP() << "no test server (tools/with-postgres)";
        }
        ASSERT_EQ(archiveAt(dir, *location, {"import", "a.log"}).status, 0);
        seen[engine] = catalogueOf(engine, *location);
    }
    Catalogue file = seen[fx::Engine::File];
    Catalogue server = seen[fx::Engine::Server];
    // The server's own: its schema's version as a row, its records in blocks (shown a row
    // each by the view `record`, the table of a file archive).
    for (const char* own : {"table archive_meta", "table record_block", "table record_earlier"}) {
        EXPECT_EQ(server.erase(own), 1u) << own;
    }
    ASSERT_TRUE(file.contains("table record"));
    std::vector<std::string> recordColumns;
    for (const std::string& c : file["table record"]) {
        recordColumns.push_back(c.substr(0, c.find(' ')));
    }
    EXPECT_EQ(server["view record"], recordColumns);
    file.erase("table record");
    server.erase("view record");
    // The server made download_order before downloads had digests, and a view there keeps
    // the columns its `d.*` had then.
    ASSERT_TRUE(file.contains("view download_order"));
    auto& order = file["view download_order"];
    order.erase(std::remove(order.begin(), order.end(), "digest"), order.end());
    EXPECT_GE(file.size(), 10u);
    EXPECT_EQ(file, server);
    EXPECT_TRUE(file.contains("table quality_history"));
    EXPECT_TRUE(file.contains("table log_entry"));
    EXPECT_TRUE(file.contains("table log_withdrawal"));
}

// One version number and one list of steps for both engines: each step names the version
// it brings an archive to, in order, up to this program's; a file archive's numbers of
// before read as the versions they meant, and none is read as two.
TEST(ArchiveSchema, OneListOfStepsAndOneVersionNumber) {
    int last = 1;
    for (const archive::SchemaStep& step : archive::kSchemaSteps) {
        EXPECT_EQ(step.version, last + 1) << step.what;
        last = step.version;
        if (step.onFile) {
            EXPECT_NE(step.fileNumber, 0) << step.what;
            EXPECT_EQ(archive::fileSchemaVersion(step.fileNumber), step.version) << step.what;
            EXPECT_FALSE(archive::fileStepSql(step.version).empty()) << step.what;
        }
        const std::string schema = fx::readFile(QUILLOGNT_SOURCE_DIR "/archive/pgschema.sql");
        EXPECT_FALSE(archive::serverStepSql(schema, step.version).empty()) << step.what;
    }
    EXPECT_EQ(last, archive::kSchemaVersion);
    EXPECT_EQ(archive::fileUserVersion(archive::kSchemaVersion), archive::kSchemaVersion);
    EXPECT_EQ(archive::fileSchemaVersion(3), 4);
    EXPECT_EQ(archive::fileSchemaVersion(5), std::nullopt);
    EXPECT_EQ(archive::fileSchemaVersion(7), 7);
    EXPECT_EQ(archive::stepsAfter(archive::kSchemaVersion).size(), 0u);
}

}  // namespace
