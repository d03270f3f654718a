-- The station archive on a PostgreSQL server, version 6: what quillognt-archive makes on
-- first use when its user may create tables, for an administrator who prefers to make it
-- by hand. Run it once in the archive's database:
--
--   psql -v ON_ERROR_STOP=1 -d stations -f pgschema.sql
--
-- then give the technicians their roles (at the end of this file).

BEGIN;

CREATE TABLE archive_meta (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

-- Version 1: the series, their downloads and the import log.
-- A file archive makes the tables of every version from this text too, with its types as
-- SQLite names them (archive/schema.cpp, sqliteDialect), up to a version's line that says
-- what is the server's alone; its own beside them where the engines differ (its records a
-- row each, its import log made anew where the server alters it, its decoding view).
CREATE TABLE series (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    identity BYTEA NOT NULL UNIQUE,   -- serial number fields, device types and scales
    station TEXT NOT NULL,            -- the base device's serial number
    extension TEXT NOT NULL,          -- the extension's, '' without one
    header BYTEA NOT NULL,            -- the 58-byte header of its first download
    base_type INTEGER NOT NULL, base_scale INTEGER NOT NULL,
    base_unit TEXT NOT NULL, base_divider INTEGER NOT NULL,
    ext_type INTEGER NOT NULL, ext_scale INTEGER NOT NULL,
    ext_unit TEXT NOT NULL, ext_divider INTEGER NOT NULL,
    records BIGINT NOT NULL DEFAULT 0,   -- in the series: taken and conflicts
    conflicts BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE download (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series BIGINT NOT NULL REFERENCES series(id),
    name TEXT NOT NULL,               -- the file's name as it was given
    path TEXT NOT NULL,               -- where it was imported from, absolute
    size BIGINT NOT NULL,
    sha256 TEXT NOT NULL UNIQUE,
    imported_at TEXT NOT NULL,        -- UTC, ISO 8601
    records BIGINT NOT NULL,
    first_valid INTEGER,              -- minutes since 2000-01-01 00:00 of its first valid time
    min_valid INTEGER,
    max_valid INTEGER,
    without_time BIGINT NOT NULL      -- records without a valid time
);
CREATE INDEX download_by_series ON download(series, first_valid);

CREATE TABLE import_log (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series BIGINT NOT NULL REFERENCES series(id),
    download BIGINT NOT NULL REFERENCES download(id),
    name TEXT NOT NULL,
    size BIGINT NOT NULL,
    sha256 TEXT NOT NULL,
    imported_at TEXT NOT NULL,
    read BIGINT NOT NULL,
    added BIGINT NOT NULL,
    duplicates BIGINT NOT NULL,
    conflicts BIGINT NOT NULL,
    same_as TEXT                      -- a repeated download: the name it has in the archive
);
CREATE INDEX import_log_by_series ON import_log(series, id);

-- The downloads of each series in join order: by first valid time, those without one
-- last, ties by import.
CREATE VIEW download_order AS
SELECT d.*, row_number() OVER (PARTITION BY d.series
                               ORDER BY d.first_valid IS NULL, d.first_valid, d.id) AS join_order
FROM download d;


-- An archive of an older version is brought up to date step by step (archive/schema.h,
-- kSchemaSteps, the steps a file archive takes too), each the part that its "Version N"
-- line heads, up to the next one; the records, one row each before version 3, are kept
-- aside as record_old while its part runs, then moved into blocks.

-- Version 2: a series' time basis and clock checks.
-- What a series' logger clock showed: local (its times as they stand), UTC, UTC+HH:MM,
-- UTC-HH:MM or an IANA zone name; a series without a row is local.
CREATE TABLE series_time (
    series BIGINT PRIMARY KEY REFERENCES series(id),
    basis TEXT NOT NULL
);
-- Checks of a series' logger clock, "YYYY-MM-DD HH:MM=SECONDS": at that logger time the
-- clock was SECONDS ahead of true time (negative: behind), in the order they were given.
CREATE TABLE clock_check (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series BIGINT NOT NULL REFERENCES series(id),
    check_text TEXT NOT NULL
);

-- Version 3: the records in blocks.
-- Every record of every download, its 21 bytes as the logger wrote them, and the join's
-- verdict on it, kept as blocks of 1024 records of one download in their order: a
-- series of a million records is a thousand rows to read rather than a million, and a
-- block's records are read and written together anyway. `records` holds the 21 bytes of
-- each in turn, `states` a byte for each: 0 taken, 1 duplicate of a record of a download
-- earlier in join order, 2 conflict (taken, but an earlier download had its time; its
-- place in record_earlier). The blocks are not compressed: they are stored beside the row
-- as they are, so a single record is read without the rest of its block.
-- No foreign key to download: a download and its records are written in one transaction.
-- Sixteen partitions by download, so imports of several stations at once write into
-- tables of their own instead of taking turns to make one table longer.
CREATE TABLE record_block (
    download BIGINT NOT NULL,
    first_position INTEGER NOT NULL,  -- its first record's place in the download, from 0
    records BYTEA NOT NULL,
    states BYTEA NOT NULL,
    PRIMARY KEY (download, first_position),
    CHECK (first_position >= 0 AND first_position % 1024 = 0),
    CHECK (length(states) BETWEEN 1 AND 1024 AND length(records) = 21 * length(states))
) PARTITION BY HASH (download);
ALTER TABLE record_block ALTER COLUMN records SET STORAGE EXTERNAL;
DO $$
BEGIN
    FOR i IN 0..15 LOOP
        EXECUTE format('CREATE TABLE record_block_%s PARTITION OF record_block '
                       'FOR VALUES WITH (MODULUS 16, REMAINDER %s)', i, i);
    END LOOP;
END $$;

-- A conflict's record of that time, first in join order.
CREATE TABLE record_earlier (
    download BIGINT NOT NULL,
    position INTEGER NOT NULL,
    earlier_download BIGINT NOT NULL,
    earlier_position INTEGER NOT NULL,
    PRIMARY KEY (download, position)
);

-- Every stored record as a row of its own, as the archive kept them before version 3.
CREATE VIEW record AS
SELECT b.download, b.first_position + i AS position,
       substring(b.records FROM 21 * i + 1 FOR 21) AS bytes,
       get_byte(b.states, i)::SMALLINT AS state,
       e.earlier_download, e.earlier_position
FROM record_block b
CROSS JOIN LATERAL generate_series(0, length(b.states) - 1) AS i
LEFT JOIN record_earlier e ON e.download = b.download AND e.position = b.first_position + i;

-- Version 4: a download may be taken out again, the import log keeping that it was, by
-- whom and when; each series' clock checks keep their history. The import log loses its
-- key to the download, whose row goes; every entry carries the download's number and
-- period itself.
-- Every change of a series' clock checks: 'add' (check_text the check), 'remove' (the check
-- taken out) or 'clear' (every check taken out: check_text lists them), when and by whom.
CREATE TABLE IF NOT EXISTS clock_history (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series BIGINT NOT NULL REFERENCES series(id),
    action TEXT NOT NULL,
    check_text TEXT NOT NULL,
    changed_at TEXT NOT NULL,         -- UTC, ISO 8601
    by_user TEXT NOT NULL
);
-- The server's alone, up to the next version (a file archive makes its import log anew):
ALTER TABLE import_log DROP CONSTRAINT IF EXISTS import_log_download_fkey;
-- 'import' or 'remove'; who removed it; the download's first and last valid time.
ALTER TABLE import_log ADD COLUMN IF NOT EXISTS action TEXT NOT NULL DEFAULT 'import';
ALTER TABLE import_log ADD COLUMN IF NOT EXISTS by_user TEXT;
ALTER TABLE import_log ADD COLUMN IF NOT EXISTS min_valid INTEGER;
ALTER TABLE import_log ADD COLUMN IF NOT EXISTS max_valid INTEGER;
UPDATE import_log l SET min_valid = d.min_valid, max_valid = d.max_valid
FROM download d WHERE d.id = l.download;

-- Version 5: digests.
-- A digest of what decides the figures (archive/digest.h). Of a download: 64 hex digits,
-- the first 32 of its row alone, the rest of its row and its records with their verdicts
-- and earlier places in their order. Of a series: 32, of its header and its counts. Every
-- pass checks those it reads; a verdict changed by a later import changes them. The
-- upgrade computes them for what the archive holds.
ALTER TABLE download ADD COLUMN IF NOT EXISTS digest TEXT;
ALTER TABLE series ADD COLUMN IF NOT EXISTS digest TEXT;

-- Version 6: quality settings and the log book.
-- Every change of a series' quality settings, never changed itself: 'set' (the settings
-- file's name and text as they were given) or 'clear' (name and text of those it ended);
-- the settings in force are those of the latest change, unless that one is a clear.
CREATE TABLE IF NOT EXISTS quality_history (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    series BIGINT NOT NULL REFERENCES series(id),
    action TEXT NOT NULL CHECK (action IN ('set', 'clear')),
    name TEXT NOT NULL,
    settings TEXT NOT NULL,
    changed_at TEXT NOT NULL,         -- UTC, ISO 8601
    by_user TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS quality_history_by_series ON quality_history(series, id);
-- The station's log book: an entry on a period of a series, in the logger's own minutes
-- since 2000-01-01 00:00 (from inclusive, to exclusive), on one quantity or 'all', with a
-- flag (1, 3 or 4) that overrides the automatic one, or none. Never changed or deleted: a
-- withdrawal is a row of log_withdrawal.
CREATE TABLE IF NOT EXISTS log_entry (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,  -- its number, as notes and withdraw name it
    series BIGINT NOT NULL REFERENCES series(id),
    written_at TEXT NOT NULL,         -- UTC, ISO 8601
    by_user TEXT NOT NULL,
    period_from INTEGER NOT NULL,
    period_to INTEGER NOT NULL,
    quantity TEXT NOT NULL,
    flag INTEGER CHECK (flag IN (1, 3, 4)),
    note TEXT NOT NULL,
    CHECK (period_to > period_from)
);
CREATE INDEX IF NOT EXISTS log_entry_by_series ON log_entry(series, id);
-- An entry withdrawn, once: it stays in the book and has no further effect.
CREATE TABLE IF NOT EXISTS log_withdrawal (
    entry BIGINT PRIMARY KEY REFERENCES log_entry(id),
    withdrawn_at TEXT NOT NULL,       -- UTC, ISO 8601
    by_user TEXT NOT NULL,
    reason TEXT NOT NULL
);
-- The server's alone, up to the next version:
-- A record's own date and time as a timestamp; none where its bytes are no valid instant.
-- Made again by version 6: make_timestamp takes an hour 24 as the next day's midnight.
CREATE OR REPLACE FUNCTION logger_time(b BYTEA) RETURNS TIMESTAMP
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF encode(substring(b FROM 4 FOR 1), 'hex')::INTEGER > 23 THEN
        RETURN NULL;
    END IF;
    RETURN make_timestamp(2000 + encode(substring(b FROM 3 FOR 1), 'hex')::INTEGER,
                          encode(substring(b FROM 2 FOR 1), 'hex')::INTEGER,
                          encode(substring(b FROM 1 FOR 1), 'hex')::INTEGER,
                          encode(substring(b FROM 4 FOR 1), 'hex')::INTEGER,
                          encode(substring(b FROM 5 FOR 1), 'hex')::INTEGER, 0);
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END $$;

-- Every stored record decoded; the series is the records whose state is not 'duplicate',
-- ordered by join_order, then position. Made again by version 6: before it, a temperature
-- below zero showed as its 16 bits unsigned (# binds looser than -). Replaced, not dropped:
-- the roles keep what they were granted on it.
CREATE OR REPLACE VIEW record_value AS
SELECT o.series, s.station, o.join_order, r.download, r.position,
  CASE r.state WHEN 0 THEN 'taken' WHEN 1 THEN 'duplicate' ELSE 'conflict' END AS state,
  logger_time(r.bytes) AS time,
  CASE WHEN s.base_type & 15 <> 0 THEN
    (CASE WHEN s.base_type & 15 = 4 AND get_byte(r.bytes, 9) + 256 * get_byte(r.bytes, 10) > 32768
          THEN get_byte(r.bytes, 9) + 256 * get_byte(r.bytes, 10) - 65536
          ELSE get_byte(r.bytes, 9) + 256 * get_byte(r.bytes, 10) END)::DOUBLE PRECISION
    / s.base_divider END AS base_reading,
  CASE WHEN s.base_type & 15 <> 0 THEN s.base_unit END AS base_unit,
  CASE WHEN s.base_type & 15 <> 0 THEN
    (((get_byte(r.bytes, 11) + 256 * get_byte(r.bytes, 12)) # 32768) - 32768) / 10.0 END
    AS base_temperature,
  CASE WHEN s.base_type & 15 = 6 THEN
    (encode(substring(r.bytes FROM 9 FOR 1), 'hex') || encode(substring(r.bytes FROM 8 FOR 1), 'hex')
     || encode(substring(r.bytes FROM 7 FOR 1), 'hex') || encode(substring(r.bytes FROM 6 FOR 1), 'hex'))::BIGINT
    END AS base_counter,
  CASE WHEN s.extension <> '' THEN
    (CASE WHEN s.ext_type & 15 = 4 AND get_byte(r.bytes, 17) + 256 * get_byte(r.bytes, 18) > 32768
          THEN get_byte(r.bytes, 17) + 256 * get_byte(r.bytes, 18) - 65536
          ELSE get_byte(r.bytes, 17) + 256 * get_byte(r.bytes, 18) END)::DOUBLE PRECISION
    / s.ext_divider END AS ext_reading,
  CASE WHEN s.extension <> '' THEN s.ext_unit END AS ext_unit,
  CASE WHEN s.extension <> '' THEN
    (((get_byte(r.bytes, 19) + 256 * get_byte(r.bytes, 20)) # 32768) - 32768) / 10.0 END
    AS ext_temperature,
  CASE WHEN s.extension <> '' AND s.ext_type & 15 = 6 THEN
    (encode(substring(r.bytes FROM 17 FOR 1), 'hex') || encode(substring(r.bytes FROM 16 FOR 1), 'hex')
     || encode(substring(r.bytes FROM 15 FOR 1), 'hex') || encode(substring(r.bytes FROM 14 FOR 1), 'hex'))::BIGINT
    END AS ext_counter,
  r.bytes
FROM record r
JOIN download_order o ON o.id = r.download
JOIN series s ON s.id = o.series;

INSERT INTO archive_meta (name, value) VALUES ('schema_version', '6');

COMMIT;

-- Roles, made by an administrator (uncomment and adapt):
--
-- CREATE ROLE quillognt_import;  -- imports and reads
-- GRANT SELECT, INSERT, UPDATE ON series, download, record_block, import_log TO quillognt_import;
-- GRANT SELECT, INSERT, DELETE ON record_earlier TO quillognt_import;
-- GRANT SELECT, INSERT, UPDATE ON series_time, clock_check TO quillognt_import;
-- GRANT DELETE ON download, record_block, clock_check TO quillognt_import;  -- removals
-- GRANT SELECT, INSERT ON clock_history TO quillognt_import;
-- GRANT SELECT, INSERT ON quality_history, log_entry, log_withdrawal TO quillognt_import;
-- GRANT SELECT ON archive_meta, download_order, record, record_value TO quillognt_import;
-- CREATE ROLE quillognt_read;    -- reads only: exports, checks, reports
-- GRANT SELECT ON series, download, record_block, record_earlier, import_log, archive_meta,
--                 download_order, record, record_value, series_time, clock_check,
--                 clock_history, quality_history, log_entry, log_withdrawal TO quillognt_read;
-- CREATE ROLE anna LOGIN IN ROLE quillognt_import;  -- her password: ~/.pgpass, never a command line
