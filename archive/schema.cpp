#include "archive/schema.h"

#include <initializer_list>
#include <string_view>

#include "archive/pgschema.h"

namespace archive {

namespace {

// Pieces joined by appending: chains of + on short strings trip a false warning of GCC 12.
std::string cat(std::initializer_list<std::string_view> parts) {
    // The parts may view temporaries such as std::to_string(n), which die with the caller's full
    // expression, so the result has to be a copy.
    std::string s;
    for (const auto part : parts) {
        s += part;
    }
    return s;
}

// A record's byte at 1-based position n as a number: SQL has no direct way from a blob's
// byte to its value, but hex() and instr() get there in every SQLite.
std::string byteAt(int n) {
    const std::string h = cat({"hex(substr(r.bytes, ", std::to_string(n), ", 1))"});
    // instr() counts from 1, hence the - 1 on each digit: byte 0x2C has its digits at 3 and 13, so
    // 2 * 16 + 12 = 44.
    return cat({"((instr('0123456789ABCDEF', substr(", h, ", 1, 1)) - 1) * 16 + ",
                "instr('0123456789ABCDEF', substr(", h, ", 2, 1)) - 1)"});
}

// Low byte first: 2C 01 from position n gives 44 + 256 * 1 = 300.
std::string word(int n) {
    return cat({"(", byteAt(n), " + 256 * ", byteAt(n + 1), ")"});
}

// Two's complement: the bytes F6 FF make 65526, which becomes 65526 - 65536 = -10.
std::string signedWord(int n) {
    const std::string w = word(n);
    return cat({"(CASE WHEN ", w, " >= 32768 THEN ", w, " - 65536 ELSE ", w, " END)"});
}

// Eight packed-BCD digits, lowest pair first, from 1-based position n.
std::string counter(int n) {
    const auto digits = [](int at) {
        return cat({"hex(substr(r.bytes, ", std::to_string(at), ", 1))"});
    };
    // Hex text of a packed-BCD byte is already its two decimal digits, so the pairs only need
    // reversing: 78 56 34 12 becomes 12345678. CAST stops at the first character that is no
    // decimal digit.
    return cat({"CAST(", digits(n + 3), " || ", digits(n + 2), " || ", digits(n + 1), " || ",
                digits(n), " AS INTEGER)"});
}

// One device's reading, temperature and counter as numbers, by the series' unit table.
std::string device(const std::string& d, int count, int value, int temp, const std::string& when) {
    // Only the low four bits select the type, so a stored 0x14 counts as 4.
    const std::string type = cat({"(s.", d, "_type & 15)"});
    const std::string w = word(value);
    // Redox readings above 32768 are negative.
    const std::string reading = cat(
        {"(CASE WHEN ", type, " = 4 AND ", w, " > 32768 THEN ", w, " - 65536 ELSE ", w, " END)"});
    // A CASE without ELSE yields NULL, so the device's four columns are NULL where `when` is
    // false; the counter also needs type 6. The * 1.0 forces a real division: 725 with divider 100
    // gives 7.25, not 7.
    return cat({"CASE WHEN ",
                when,
                " THEN ",
                reading,
                " * 1.0 / s.",
                d,
                "_divider END AS ",
                d,
                "_reading,\n  CASE WHEN ",
                when,
                " THEN s.",
                d,
                "_unit END AS ",
                d,
                "_unit,\n  CASE WHEN ",
                when,
                " THEN ",
                signedWord(temp),
                " / 10.0 END AS ",
                d,
                "_temperature,\n  CASE WHEN ",
                when,
                " AND ",
                type,
                " = 6 THEN ",
                counter(count),
                " END AS ",
                d,
                "_counter"});
}

// The server's SQL of a step as SQLite takes it: an identity is the row's id, and every
// whole number is an INTEGER.
std::string sqliteDialect(std::string sql) {
    const auto replaceAll = [&](std::string_view from, std::string_view to) {
        for (std::size_t at = 0; (at = sql.find(from, at)) != std::string::npos; at += to.size()) {
            sql.replace(at, from.size(), to);
        }
    };
    replaceAll("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "INTEGER PRIMARY KEY");
    replaceAll("BIGINT", "INTEGER");
    replaceAll("BYTEA", "BLOB");
    // SQLite has no IF NOT EXISTS for a column: SqliteStore::prepare runs the digests' step
    // only where their column is missing.
    replaceAll("ADD COLUMN IF NOT EXISTS", "ADD COLUMN");
    return sql;
}

// The part of a step both engines take, as the server writes it.
std::string sharedStepSql(int version) {
    const std::string all = serverStepSql(kPgSchemaSql, version);
    return all.substr(0, all.find("-- The server's alone"));
}

}  // namespace

std::string schemaSql() {
    return sqliteDialect(sharedStepSql(1)) + R"sql(
-- Every record of every download, its 21 bytes as the logger wrote them, and the join's
-- verdict: 0 taken, 1 duplicate of a record of a download earlier in join order, 2 conflict
-- (taken, but an earlier download had its time: earlier_* is that time's first record).
CREATE TABLE record (
    download INTEGER NOT NULL REFERENCES download(id),
    position INTEGER NOT NULL,       -- from 0, in the file's order
    bytes BLOB NOT NULL,
    state INTEGER NOT NULL,
    earlier_download INTEGER,
    earlier_position INTEGER,
    PRIMARY KEY (download, position)
) WITHOUT ROWID;
)sql";
}

namespace {

// The import log without its key to the download, built anew: SQLite drops no constraint.
std::string removalSql() {
    return R"sql(
CREATE TABLE import_log_3 (
    id INTEGER PRIMARY KEY,
    series INTEGER NOT NULL REFERENCES series(id),
    download INTEGER NOT NULL,       -- its number; no key: a removed download's row is gone
    name TEXT NOT NULL,
    size INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    imported_at TEXT NOT NULL,       -- UTC, ISO 8601; of a removal, when it was removed
    read INTEGER NOT NULL,           -- of a removal, the download's records
    added INTEGER NOT NULL,          -- of a removal, what the series gained (at most 0)
    duplicates INTEGER NOT NULL,
    conflicts INTEGER NOT NULL,      -- of a removal, what the series' conflicts gained
    same_as TEXT,                    -- a repeated download: the name it has in the archive
    action TEXT NOT NULL DEFAULT 'import',  -- 'import' or 'remove'
    by_user TEXT,                    -- who removed it
    min_valid INTEGER,               -- the download's first and last valid time
    max_valid INTEGER
);
INSERT INTO import_log_3 (id, series, download, name, size, sha256, imported_at, read, added,
                          duplicates, conflicts, same_as, min_valid, max_valid)
SELECT l.id, l.series, l.download, l.name, l.size, l.sha256, l.imported_at, l.read, l.added,
       l.duplicates, l.conflicts, l.same_as, d.min_valid, d.max_valid
FROM import_log l LEFT JOIN download d ON d.id = l.download;
DROP TABLE import_log;
ALTER TABLE import_log_3 RENAME TO import_log;
CREATE INDEX import_log_by_series ON import_log(series, id);
)sql";
}

// Every stored record decoded, made again by version 6: SQLite's datetime() takes a 30
// February or an hour 24 as it stands, julianday() counts it on into the next day.
std::string recordValueSql() {
    // The logger's own date and time, as text that SQLite's date functions read; a record
    // whose bytes are no valid instant shows none.
    const std::string loggerTime =
        "'20' || hex(substr(r.bytes, 3, 1)) || '-' || hex(substr(r.bytes, 2, 1)) || '-' || "
        "hex(substr(r.bytes, 1, 1)) || ' ' || hex(substr(r.bytes, 4, 1)) || ':' || "
        "hex(substr(r.bytes, 5, 1))";
    return cat({R"sql(
DROP VIEW IF EXISTS record_value;
-- Every stored record decoded; the series is the records whose state is not 'duplicate',
-- ordered by join_order, then position.
CREATE VIEW record_value AS
SELECT o.series, s.station, o.join_order, r.download, r.position,
  CASE r.state WHEN 0 THEN 'taken' WHEN 1 THEN 'duplicate' ELSE 'conflict' END AS state,
  CASE WHEN datetime(julianday(r.logger_time)) = r.logger_time || ':00' THEN r.logger_time
  END AS time,
  )sql",
                device("base", 6, 10, 12, "s.base_type & 15 <> 0"), ",\n  ",
                device("ext", 14, 18, 20, "s.extension <> ''"), R"sql(,
  r.bytes
FROM (SELECT r.*, )sql",
                loggerTime, R"sql( AS logger_time FROM record r) r
JOIN download_order o ON o.id = r.download
JOIN series s ON s.id = o.series;
)sql"});
}

}  // namespace

std::span<const SchemaStep> stepsAfter(std::int64_t version) {
    const std::span<const SchemaStep> all(kSchemaSteps);
    std::size_t first = 0;
    while (first < all.size() && all[first].version <= version) {
        ++first;
    }
    return all.subspan(first);
}

std::optional<std::int64_t> fileSchemaVersion(std::int64_t userVersion) {
    if (userVersion <= 1) {
        return userVersion;
    }
    for (const SchemaStep& step : kSchemaSteps) {
        if (step.fileNumber == userVersion) {
            return step.version;
        }
    }
    if (userVersion > kSchemaVersion) {
        return userVersion;
    }
    return std::nullopt;
}

std::int64_t fileUserVersion(int version) {
    for (const SchemaStep& step : kSchemaSteps) {
        if (step.version == version && step.fileNumber != 0) {
            return step.fileNumber;
        }
    }
    return version;
}

std::string fileStepSql(int version) {
    switch (version) {
        case 2:
        case 5:
            return sqliteDialect(sharedStepSql(version));
        case 4:
            return sqliteDialect(sharedStepSql(4)) + removalSql();
        case 6:
            return sqliteDialect(sharedStepSql(6)) + recordValueSql();
        default:
            return {};
    }
}

std::string serverStepSql(std::string_view schema, int version) {
    const std::string heading = "-- Version " + std::to_string(version) + ":";
    const std::size_t from = schema.find(heading);
    if (from == std::string_view::npos) {
        return {};
    }
    std::size_t to = schema.find("-- Version ", from + heading.size());
    if (to == std::string_view::npos) {
        to = schema.find("INSERT INTO archive_meta", from);
    }
    return std::string(schema.substr(from, to - from));
}

}  // namespace archive
