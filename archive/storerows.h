/*
 * Pairs each SELECT with the function that reads its rows by column position, so a column added or
 * moved in one must be moved in the other as well. The readers are templates over the row type,
 * which lets each engine pass its own without a common base. Nulls are met in two ways: some text
 * columns become empty strings through coalesce in the statement, while minutes and flags reach
 * the reader as optionals. For the writing statements, the order of the placeholders is the order
 * in which callers must bind their values.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive.h"
#include "archive/stored.h"
#include "logger/layout.h"

// What both engines ask and read alike: the statements, their placeholders written `?` (the
// server's dialect numbers them), and how a row of each becomes the archive's own value. A
// row reads integer(column), optionalInteger(column), text(column) and
// bytesInto(column, span): the engines differ in how they hand out values, not in which.
namespace archive::rows {

// A null stays nullopt and is not mistaken for minute 0. The cast checks no range, so a stored
// value must fit logger::Minutes.
inline std::optional<logger::Minutes> minutes(std::optional<std::int64_t> v) {
    return v ? std::optional(static_cast<logger::Minutes>(*v)) : std::nullopt;
}

// The series is bound but not selected, which is why storedDownload takes it as a parameter. No
// order is asked for, so callers can't count on one.
inline constexpr const char* kDownloadsOf =
    "SELECT id, name, path, records, first_valid, min_valid, max_valid, without_time, "
    "size, sha256, coalesce(digest, '') FROM download WHERE series = ?";

template <typename Row>
StoredDownload storedDownload(const Row& r, std::int64_t series) {
    // The initialisers follow the order of the struct's members, not that of the columns, so the
    // indexes jump: size is column 8, records column 3.
    return {.id = r.integer(0),
            .name = r.text(1),
            .path = r.text(2),
            .size = r.integer(8),
            .sha256 = r.text(9),
            .records = r.integer(3),
            .first = minutes(r.optionalInteger(4)),
            .minValid = minutes(r.optionalInteger(5)),
            .maxValid = minutes(r.optionalInteger(6)),
            .withoutTime = r.integer(7),
            .series = series,
            .digest = r.text(10)};
}

// The inner join leaves out a series that has no download. min and max pass over nulls: downloads
// with min_valid null and 1200 give 1200, and the result is null only if every download's is.
inline constexpr const char* kSeries =
    "SELECT s.id, s.station, s.extension, s.header, s.records, s.conflicts, "
    "min(d.min_valid), max(d.max_valid), count(d.id), min(d.id), coalesce(s.digest, '') "
    "FROM series s JOIN download d ON d.series = s.id "
    "GROUP BY s.id ORDER BY s.station, min(d.id)";

template <typename Row>
SeriesInfo seriesInfo(const Row& r) {
    SeriesInfo s;
    s.id = r.integer(0);
    s.station = r.text(1);
    s.extension = r.text(2);
    r.bytesInto(3, std::span(s.header.bytes));
    s.records = r.integer(4);
    s.conflicts = r.integer(5);
    s.first = minutes(r.optionalInteger(6));
    s.last = minutes(r.optionalInteger(7));
    s.downloads = r.integer(8);
    // Column 9, min(d.id), is selected but not read here; the digest therefore sits at 10.
    s.digest = r.text(10);
    return s;
}

// A series' time basis, clock checks and their history: (series, ...) rows of their own.
inline constexpr const char* kTimeBases = "SELECT series, basis FROM series_time";
inline constexpr const char* kClockChecks =
    "SELECT series, check_text FROM clock_check ORDER BY id";
inline constexpr const char* kClockHistory =
    "SELECT series, action, check_text, changed_at, by_user FROM clock_history ORDER BY id";

// Column 0, the series, has no place in ClockChange; whoever reads the rows must take it from
// there to know whose change it is.
template <typename Row>
ClockChange clockChange(const Row& r) {
    return {.action = r.text(1), .check = r.text(2), .at = r.text(3), .by = r.text(4)};
}

inline constexpr const char* kImportLog =
    "SELECT name, size, sha256, imported_at, read, added, duplicates, conflicts, "
    "coalesce(same_as, ''), download, min_valid, max_valid, action, coalesce(by_user, '') "
    "FROM import_log WHERE series = ? ORDER BY id";

template <typename Row>
ImportEntry importEntry(const Row& r) {
    // Only the exact action "remove" sets removed; a row with another action reads as an import.
    return {.name = r.text(0),
            .size = r.integer(1),
            .sha256 = r.text(2),
            .importedAt = r.text(3),
            .read = r.integer(4),
            .added = r.integer(5),
            .duplicates = r.integer(6),
            .conflicts = r.integer(7),
            .sameAs = r.text(8),
            .download = r.integer(9),
            .minValid = minutes(r.optionalInteger(10)),
            .maxValid = minutes(r.optionalInteger(11)),
            .removed = r.text(12) == "remove",
            .by = r.text(13)};
}

// A series' quality settings' changes, by when, then as kept.
inline constexpr const char* kQualityHistory =
    "SELECT action, name, settings, changed_at, by_user FROM quality_history "
    "WHERE series = ? ORDER BY changed_at, id";

template <typename Row>
QualityChange qualityChange(const Row& r) {
    // Only the exact action "clear" marks a clear, so whoever binds kLogQualityChange must write
    // that word.
    return {.cleared = r.text(0) == "clear",
            .settings = {.name = r.text(1), .text = r.text(2), .at = r.text(3), .by = r.text(4)}};
}

// Log-book entries with their withdrawals: a series' by number, or the one of a number.
inline constexpr const char* kLogBook =
    "SELECT e.id, e.series, e.written_at, e.by_user, e.period_from, e.period_to, e.quantity, "
    "e.flag, e.note, CASE WHEN w.entry IS NULL THEN 0 ELSE 1 END, "
    "coalesce(w.withdrawn_at, ''), coalesce(w.by_user, ''), coalesce(w.reason, '') "
    "FROM log_entry e LEFT JOIN log_withdrawal w ON w.entry = e.id "
    "WHERE e.series = ? ORDER BY e.id";
// Must select the same columns in the same order as kLogBook, since logEntry reads the rows of
// both; only the condition differs.
inline constexpr const char* kLogEntry =
    "SELECT e.id, e.series, e.written_at, e.by_user, e.period_from, e.period_to, e.quantity, "
    "e.flag, e.note, CASE WHEN w.entry IS NULL THEN 0 ELSE 1 END, "
    "coalesce(w.withdrawn_at, ''), coalesce(w.by_user, ''), coalesce(w.reason, '') "
    "FROM log_entry e LEFT JOIN log_withdrawal w ON w.entry = e.id "
    "WHERE e.id = ?";

template <typename Row>
LogEntry logEntry(const Row& r) {
    LogEntry e{.number = r.integer(0),
               .series = r.integer(1),
               .at = r.text(2),
               .by = r.text(3),
               .note = {.from = static_cast<logger::Minutes>(r.integer(4)),
                        .to = static_cast<logger::Minutes>(r.integer(5)),
                        .quantity = r.text(6),
                        .flag = {},
                        .text = r.text(8)}};
    // A null flag leaves the note without one, rather than with flag 0.
    if (const auto flag = r.optionalInteger(7)) {
        e.note.flag = static_cast<int>(*flag);
    }
    // Column 9 tells whether a withdrawal exists. The texts after it can't, because coalesce makes
    // them empty when there is none.
    if (r.integer(9) != 0) {
        e.withdrawal = Withdrawal{.at = r.text(10), .by = r.text(11), .why = r.text(12)};
    }
    return e;
}

// Looks in sha256, not in the column named digest, which is the one kSetDigest writes.
inline constexpr const char* kDownloadWithDigest =
    "SELECT d.id, d.name, d.series, s.station FROM download d "
    "JOIN series s ON s.id = d.series WHERE d.sha256 = ?";
inline constexpr const char* kHeaderOf = "SELECT header FROM series WHERE id = ?";

// Statements that return nothing, with their parameters in this order.
inline constexpr const char* kSetDigest = "UPDATE download SET digest = ? WHERE id = ?";
// The digest is bound first and the id last, as in the statement above.
inline constexpr const char* kSetSeriesDigest = "UPDATE series SET digest = ? WHERE id = ?";
// The first two values are amounts to add, not new totals: 100 records and a bound 50 make 150.
// The database does the sum, so the caller needs no read beforehand.
inline constexpr const char* kAddToSeries =
    "UPDATE series SET records = records + ?, conflicts = conflicts + ? WHERE id = ?";
// Keeps one row per series: a second basis replaces the first. ON CONFLICT needs a unique key on
// series to work.
inline constexpr const char* kSetTimeBasis =
    "INSERT INTO series_time (series, basis) VALUES (?, ?) "
    "ON CONFLICT (series) DO UPDATE SET basis = excluded.basis";
inline constexpr const char* kAddClockCheck =
    "INSERT INTO clock_check (series, check_text) VALUES (?, ?)";
// Matches by text, so a check added twice with the same text goes with both its rows.
inline constexpr const char* kRemoveClockCheck =
    "DELETE FROM clock_check WHERE series = ? AND check_text = ?";
inline constexpr const char* kLogClockChange =
    "INSERT INTO clock_history (series, action, check_text, changed_at, by_user) "
    "VALUES (?, ?, ?, ?, ?)";
// Here the series comes first and the action second, while kQualityHistory selects the action as
// column 0.
inline constexpr const char* kLogQualityChange =
    "INSERT INTO quality_history (series, action, name, settings, changed_at, by_user) "
    "VALUES (?, ?, ?, ?, ?, ?)";
// Returns the entry's number.
inline constexpr const char* kAddLogEntry =
    "INSERT INTO log_entry (series, written_at, by_user, period_from, period_to, quantity, "
    "flag, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id";
// An entry may have one withdrawal: a second row would make the LEFT JOIN in kLogBook return the
// entry twice. Archive::withdraw and copyLogBook look for an earlier one before they add.
inline constexpr const char* kAddWithdrawal =
    "INSERT INTO log_withdrawal (entry, withdrawn_at, by_user, reason) VALUES (?, ?, ?, ?)";
// The order differs from kImportLog's: series and download lead, and min_valid and max_valid come
// last, after by_user.
inline constexpr const char* kLogImport =
    "INSERT INTO import_log (series, download, name, size, sha256, imported_at, read, added, "
    "duplicates, conflicts, same_as, action, by_user, min_valid, max_valid) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace archive::rows
