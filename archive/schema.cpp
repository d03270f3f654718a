#include "archive/schema.h"

#include <initializer_list>
#include <string_view>

#include "archive/pgschema.h"

namespace archive {

namespace {

// Pieces joined by appending: chains of + on short strings trip a false warning of GCC 12.
std::string cat(std::initializer_list<std::string_view> parts) {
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
    return cat({"((instr('0123456789ABCDEF', substr(", h, ", 1, 1)) - 1) * 16 + ",
                "instr('0123456789ABCDEF', substr(", h, ", 2, 1)) - 1)"});
}

std::string word(int n) {
    return cat({"(", byteAt(n), " + 256 * ", byteAt(n + 1), ")"});
}

std::string signedWord(int n) {
    const std::string w = word(n);
    return cat({"(CASE WHEN ", w, " >= 32768 THEN ", w, " - 65536 ELSE ", w, " END)"});
}

// Eight packed-BCD digits, lowest pair first, from 1-based position n.
std::string counter(int n) {
    const auto digits = [](int at) {
        return cat({"hex(substr(r.bytes, ", std::to_string(at), ", 1))"});
    };
    return cat({"CAST(", digits(n + 3), " || ", digits(n + 2), " || ", digits(n + 1), " || ",
                digits(n), " AS INTEGER)"});
}

// One device's reading, temperature and counter as numbers, by the series' unit table.
std::string device(const std::string& d, int count, int value, int temp, const std::string& when) {
    const std::string type = cat({"(s.", d, "_type & 15)"});
    const std::string w = word(value);
    // Redox readings above 32768 are negative.
    const std::string reading = cat(
        {"(CASE WHEN ", type, " = 4 AND ", w, " > 32768 THEN ", w, " - 65536 ELSE ", w, " END)"});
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

}  // namespace

std::string schemaSql() {
    return R"sql(
CREATE TABLE series (
    id INTEGER PRIMARY KEY,
    identity BLOB NOT NULL UNIQUE,   -- serial number fields, device types and scales
    station TEXT NOT NULL,           -- the base device's serial number
    extension TEXT NOT NULL,         -- the extension's, '' without one
    header BLOB NOT NULL,            -- the 58-byte header of its first download
    base_type INTEGER NOT NULL, base_scale INTEGER NOT NULL,
    base_unit TEXT NOT NULL, base_divider INTEGER NOT NULL,
    ext_type INTEGER NOT NULL, ext_scale INTEGER NOT NULL,
    ext_unit TEXT NOT NULL, ext_divider INTEGER NOT NULL,
    records INTEGER NOT NULL DEFAULT 0,    -- in the series: taken and conflicts
    conflicts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE download (
    id INTEGER PRIMARY KEY,
    series INTEGER NOT NULL REFERENCES series(id),
    name TEXT NOT NULL,              -- the file's name as it was given
    path TEXT NOT NULL,              -- where it was imported from, absolute
    size INTEGER NOT NULL,
    sha256 TEXT NOT NULL UNIQUE,
    imported_at TEXT NOT NULL,       -- UTC, ISO 8601
    records INTEGER NOT NULL,
    first_valid INTEGER,             -- minutes since 2000-01-01 00:00 of its first valid time
    min_valid INTEGER,
    max_valid INTEGER,
    without_time INTEGER NOT NULL    -- records without a valid time
);
CREATE INDEX download_by_series ON download(series, first_valid);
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
CREATE TABLE import_log (
    id INTEGER PRIMARY KEY,
    series INTEGER NOT NULL REFERENCES series(id),
    download INTEGER NOT NULL REFERENCES download(id),
    name TEXT NOT NULL,
    size INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    imported_at TEXT NOT NULL,
    read INTEGER NOT NULL,
    added INTEGER NOT NULL,
    duplicates INTEGER NOT NULL,
    conflicts INTEGER NOT NULL,
    same_as TEXT                     -- a repeated download: the name it has in the archive
);
CREATE INDEX import_log_by_series ON import_log(series, id);
-- The downloads of each series in join order: by first valid time, those without one last,
-- ties by import.
CREATE VIEW download_order AS
SELECT d.*, row_number() OVER (PARTITION BY d.series
                               ORDER BY d.first_valid IS NULL, d.first_valid, d.id) AS join_order
FROM download d;
)sql";
}

namespace {

std::string timeBasisSql() {
    return R"sql(
-- What a series' logger clock showed: local (its times as they stand), UTC, UTC+HH:MM,
-- UTC-HH:MM or an IANA zone name; a series without a row is local.
CREATE TABLE series_time (
    series INTEGER PRIMARY KEY REFERENCES series(id),
    basis TEXT NOT NULL
);
-- Checks of a series' logger clock, "YYYY-MM-DD HH:MM=SECONDS": at that logger time the
-- clock was SECONDS ahead of true time (negative: behind), in the order they were given.
CREATE TABLE clock_check (
    id INTEGER PRIMARY KEY,
    series INTEGER NOT NULL REFERENCES series(id),
    check_text TEXT NOT NULL
);
)sql";
}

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
-- Every change of a series' clock checks: 'add' (check_text the check), 'remove' (the check
-- taken out) or 'clear' (every check taken out: check_text lists them), when and by whom.
CREATE TABLE IF NOT EXISTS clock_history (
    id INTEGER PRIMARY KEY,
    series INTEGER NOT NULL REFERENCES series(id),
    action TEXT NOT NULL,
    check_text TEXT NOT NULL,
    changed_at TEXT NOT NULL,        -- UTC, ISO 8601
    by_user TEXT NOT NULL
);
)sql";
}

std::string digestSql() {
    return R"sql(
-- A digest of what decides the figures (archive/digest.h). Of a download: 64 hex digits,
-- the first 32 of its row alone, the rest of its row and its records with their verdicts
-- and earlier places in their order. Of a series: 32, of its header and its counts. Every
-- pass checks those it reads; a verdict changed by a later import changes them. The
-- upgrade computes them for what the archive holds.
ALTER TABLE download ADD COLUMN digest TEXT;
ALTER TABLE series ADD COLUMN digest TEXT;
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

// The server's SQL of a step as SQLite takes it: an identity is the row's id, and every
// whole number is an INTEGER. Only the steps whose part of pgschema.sql says so are read so.
std::string sqliteDialect(std::string sql) {
    const auto replaceAll = [&](std::string_view from, std::string_view to) {
        for (std::size_t at = 0; (at = sql.find(from, at)) != std::string::npos; at += to.size()) {
            sql.replace(at, from.size(), to);
        }
    };
    replaceAll("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "INTEGER PRIMARY KEY");
    replaceAll("BIGINT", "INTEGER");
    replaceAll("BYTEA", "BLOB");
    return sql;
}

// The part of a step both engines take, as the server writes it.
std::string sharedStepSql(int version) {
    const std::string all = serverStepSql(kPgSchemaSql, version);
    return all.substr(0, all.find("-- The server's alone"));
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
            return timeBasisSql();
        case 4:
            return removalSql();
        case 5:
            return digestSql();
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
