#include "archive/sqlitearchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "archive/importfacts.h"
#include "archive/merge.h"
#include "archive/schema.h"
#include "archive/seriessource.h"
#include "archive/sqlite.h"
#include "logger/decoders.h"
#include "logger/logreader.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

namespace archive {

using platform::IoError;
using sqlite::Database;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

constexpr const char* kImportAction = "Cannot import";

std::optional<logger::Minutes> minutes(std::optional<std::int64_t> v) {
    if (!v) {
        return std::nullopt;
    }
    return static_cast<logger::Minutes>(*v);
}

logger::LogRecord recordOf(std::span<const std::uint8_t> bytes) {
    logger::LogRecord r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

std::string nowText() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), long(time.hours().count()),
                  long(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return text;
}

class SqliteRecords final : public StoredRecords {
  public:
    // `pass`: the records are read in a read transaction of their own, so an import
    // committed meanwhile is not seen halfway; inside an import, none.
    SqliteRecords(Database& db, bool pass)
        : db_(db),
          pass_(pass && (db.exec("BEGIN"), true)),
          scan_(db,
                "SELECT position, bytes, state, earlier_download, earlier_position FROM record "
                "WHERE download = ? ORDER BY position"),
          one_(db, "SELECT bytes FROM record WHERE download = ? AND position = ?") {}
    ~SqliteRecords() override {
        if (pass_) {
            scan_.reset();
            one_.reset();
            // A read transaction has nothing to keep: its end cannot lose anything.
            sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr);
        }
    }

    void openDownload(std::int64_t download) override {
        scan_.reset();
        scan_.bind(1, download);
    }
    bool next(StoredRecord& out) override {
        if (!scan_.step()) {
            return false;
        }
        out.position = scan_.integer(0);
        out.record = recordOf(scan_.blob(1));
        out.state = static_cast<State>(scan_.integer(2));
        const auto d = scan_.optionalInteger(3);
        out.earlier =
            d ? std::optional<RecordPlace>(RecordPlace{*d, scan_.integer(4)}) : std::nullopt;
        return true;
    }
    logger::LogRecord recordAt(const RecordPlace& place) override {
        one_.reset();
        one_.bind(1, place.download).bind(2, place.position);
        logger::LogRecord r;
        if (one_.step()) {
            r = recordOf(one_.blob(0));
        }
        one_.reset();
        return r;
    }

  private:
    Database& db_;
    bool pass_;
    Statement scan_;
    Statement one_;
};

class SqliteArchive final : public Archive {
  public:
    SqliteArchive(const std::filesystem::path& path, bool create);

    ImportResult importFile(const logger::SourceFile& file) override;
    std::vector<SeriesInfo> series() override;
    std::vector<ImportEntry> importLog(std::int64_t series) override;
    std::unique_ptr<logger::RecordSource> openSeries(std::int64_t series,
                                                     const Period& period) override;
    std::int64_t recordsWithoutTime(std::int64_t series) override;
    void backup(const std::filesystem::path& target) override;
    std::string location() const override { return platform::pathText(path_); }

  private:
    void prepare(bool create);
    std::int64_t seriesFor(const logger::LogHeader& h);
    std::vector<StoredDownload> downloadsOf(std::int64_t series);

    std::filesystem::path path_;
    Database db_;
};

Database::Open openMode(const std::filesystem::path& path, bool create) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (!create) {
            throw IoError::about(path, "is no archive: there is no such file");
        }
        return Database::Open::CreateIfMissing;
    }
    return Database::Open::Existing;
}

SqliteArchive::SqliteArchive(const std::filesystem::path& path, bool create)
    : path_(path), db_(path, openMode(path, create)) {
    prepare(create);
}

void SqliteArchive::prepare(bool create) {
    // A commit is on disk before the import says it is done, power cut or not.
    db_.exec("PRAGMA synchronous = FULL");
    // Reading the header is the first read of the file: one that is no SQLite database
    // fails here, before anything is written to it.
    // One statement, one snapshot: another program may be making the archive meanwhile.
    Statement q(db_,
                "SELECT (SELECT user_version FROM pragma_user_version), "
                "(SELECT application_id FROM pragma_application_id), "
                "(SELECT count(*) FROM sqlite_master)");
    q.step();
    const std::int64_t version = q.integer(0);
    const std::int64_t application = q.integer(1);
    const std::int64_t objects = q.integer(2);
    q.reset();
    if (version > kSchemaVersion) {
        throw IoError::about(path_, "is an archive of a newer version (" + std::to_string(version) +
                                        ") than this program reads (" +
                                        std::to_string(kSchemaVersion) + ")");
    }
    if (objects > 0 && application != kApplicationId) {
        throw IoError::about(path_, "is a database, but no archive of this program");
    }
    if (version == kSchemaVersion) {
        db_.exec("PRAGMA foreign_keys = ON");
        return;
    }
    if (objects == 0 && !create) {
        throw IoError::about(path_, "is an empty archive");
    }
    // WAL: readers never wait for a writer, and a killed writer leaves the archive as its
    // last commit left it.
    db_.exec("PRAGMA journal_mode = WAL");
    Transaction tx(db_);
    // Another program may have made it meanwhile.
    if (db_.integer("PRAGMA user_version") == 0) {
        db_.exec(schemaSql());
        db_.exec("PRAGMA application_id = " + std::to_string(kApplicationId));
        db_.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    }
    tx.commit();
    db_.exec("PRAGMA foreign_keys = ON");
}

std::vector<StoredDownload> SqliteArchive::downloadsOf(std::int64_t series) {
    Statement q(db_,
                "SELECT id, name, path, records, first_valid, min_valid, max_valid, "
                "without_time FROM download WHERE series = ?");
    q.bind(1, series);
    std::vector<StoredDownload> out;
    while (q.step()) {
        out.push_back({.id = q.integer(0),
                       .name = q.text(1),
                       .path = q.text(2),
                       .records = q.integer(3),
                       .first = minutes(q.optionalInteger(4)),
                       .minValid = minutes(q.optionalInteger(5)),
                       .maxValid = minutes(q.optionalInteger(6)),
                       .withoutTime = q.integer(7)});
    }
    return out;
}

std::int64_t SqliteArchive::seriesFor(const logger::LogHeader& h) {
    const std::vector<std::uint8_t> identity = seriesIdentity(h);
    Statement find(db_, "SELECT id FROM series WHERE identity = ?");
    find.bind(1, identity);
    if (find.step()) {
        return find.integer(0);
    }
    Statement add(db_,
                  "INSERT INTO series (identity, station, extension, header, base_type, "
                  "base_scale, base_unit, base_divider, ext_type, ext_scale, ext_unit, "
                  "ext_divider) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    add.bind(1, identity)
        .bind(2, logger::serialNumber(h.BaseSerialText()))
        .bind(3, logger::serialNumber(h.ExtSerialText()))
        .bind(4, h.bytes)
        .bind(5, h.BaseType())
        .bind(6, h.BaseScale())
        .bind(7, logger::unitName(h.BaseType(), h.BaseScale()))
        .bind(8, logger::readingDivider(h.BaseType(), h.BaseScale()))
        .bind(9, h.ExtType())
        .bind(10, h.ExtScale())
        .bind(11, logger::unitName(h.ExtType(), h.ExtScale()))
        .bind(12, logger::readingDivider(h.ExtType(), h.ExtScale()));
    add.run();
    return db_.lastInsertId();
}

ImportResult SqliteArchive::importFile(const logger::SourceFile& file) {
    std::error_code ec;
    if (std::filesystem::equivalent(file.path, path_, ec)) {
        throw IoError(kImportAction, file.path, "it is the archive itself");
    }
    // What the file holds, read before the archive is locked.
    const FileFacts facts = readFileFacts(file);

    Transaction tx(db_);
    ImportResult result;
    result.entry = {.name = file.name,
                    .size = facts.size,
                    .sha256 = facts.sha256,
                    .importedAt = nowText(),
                    .read = facts.records,
                    .sameAs = {}};
    const auto logEntry = [&](std::int64_t series, std::int64_t download) {
        Statement log(db_,
                      "INSERT INTO import_log (series, download, name, size, sha256, imported_at, "
                      "read, added, duplicates, conflicts, same_as) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const ImportEntry& e = result.entry;
        log.bind(1, series).bind(2, download).bind(3, e.name).bind(4, e.size).bind(5, e.sha256);
        log.bind(6, e.importedAt).bind(7, e.read).bind(8, e.added).bind(9, e.duplicates);
        log.bind(10, e.conflicts);
        if (e.sameAs.empty()) {
            log.bind(11, std::nullopt);
        } else {
            log.bind(11, e.sameAs);
        }
        log.run();
    };

    {
        Statement same(db_,
                       "SELECT d.id, d.name, d.series, s.station FROM download d "
                       "JOIN series s ON s.id = d.series WHERE d.sha256 = ?");
        same.bind(1, facts.sha256);
        if (same.step()) {
            result.entry.sameAs = same.text(1);
            result.entry.duplicates = facts.records;
            result.station = same.text(3);
            logEntry(same.integer(2), same.integer(0));
            tx.commit();
            return result;
        }
    }

    const std::int64_t series = seriesFor(facts.header);
    const std::string absolutePath = platform::pathText(std::filesystem::absolute(file.path, ec));
    std::vector<StoredDownload> downloads = downloadsOf(series);
    {
        Statement add(db_,
                      "INSERT INTO download (series, name, path, size, sha256, imported_at, "
                      "records, first_valid, min_valid, max_valid, without_time) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        add.bind(1, series).bind(2, file.name).bind(3, absolutePath).bind(4, facts.size);
        add.bind(5, facts.sha256).bind(6, result.entry.importedAt).bind(7, facts.records);
        add.bind(8, facts.first).bind(9, facts.minValid).bind(10, facts.maxValid);
        add.bind(11, facts.withoutTime);
        add.run();
    }
    const StoredDownload added{.id = db_.lastInsertId(),
                               .name = file.name,
                               .path = absolutePath,
                               .records = facts.records,
                               .first = facts.first,
                               .minValid = facts.minValid,
                               .maxValid = facts.maxValid,
                               .withoutTime = facts.withoutTime};

    // Every record of the file as taken; then the verdicts that the file changes, of its
    // own records and of those stored before, a slice of its times at a time.
    {
        Statement insert(db_,
                         "INSERT INTO record (download, position, bytes, state) "
                         "VALUES (?, ?, ?, 0)");
        forEachRecord(file, facts, [&](std::int64_t position, const logger::LogRecord& r) {
            insert.bind(1, added.id).bind(2, position).bind(3, r.bytes);
            insert.run();
        });
    }
    ImportPlan plan(added, std::move(downloads), facts, file);
    SqliteRecords stored(db_, false);
    Statement change(db_,
                     "UPDATE record SET state = ?, earlier_download = ?, earlier_position = ? "
                     "WHERE download = ? AND position = ?");
    for (std::size_t slice = 0; slice < plan.slices(); ++slice) {
        const auto scan = [&](std::int64_t download,
                              const std::function<void(const StoredRecord&)>& visit) {
            stored.openDownload(download);
            StoredRecord r;
            while (stored.next(r)) {
                visit(r);
            }
        };
        for (const GroupMember& m : plan.settleSlice(slice, scan)) {
            change.bind(1, static_cast<std::int64_t>(m.state));
            change.bind(2, m.earlier ? std::optional(m.earlier->download) : std::nullopt);
            change.bind(3, m.earlier ? std::optional(m.earlier->position) : std::nullopt);
            change.bind(4, m.place.download).bind(5, m.place.position);
            change.run();
        }
    }
    const ImportPlan::Figures f = plan.figures();
    result.entry.added = f.added;
    result.entry.duplicates = facts.records - f.added;
    result.entry.conflicts = f.conflicts;
    {
        Statement update(db_,
                         "UPDATE series SET records = records + ?, conflicts = conflicts + ? "
                         "WHERE id = ?");
        update.bind(1, f.added).bind(2, f.conflicts).bind(3, series);
        update.run();
    }
    logEntry(series, added.id);
    result.station = logger::serialNumber(facts.header.BaseSerialText());
    tx.commit();
    return result;
}

std::vector<SeriesInfo> SqliteArchive::series() {
    Statement q(db_,
                "SELECT s.id, s.station, s.extension, s.header, s.records, s.conflicts, "
                "min(d.min_valid), max(d.max_valid), count(d.id), min(d.id) "
                "FROM series s JOIN download d ON d.series = s.id "
                "GROUP BY s.id ORDER BY s.station, min(d.id)");
    std::vector<SeriesInfo> out;
    while (q.step()) {
        SeriesInfo s;
        s.id = q.integer(0);
        s.station = q.text(1);
        s.extension = q.text(2);
        const auto header = q.blob(3);
        std::copy_n(header.begin(), std::min(header.size(), s.header.bytes.size()),
                    s.header.bytes.begin());
        s.records = q.integer(4);
        s.conflicts = q.integer(5);
        s.first = minutes(q.optionalInteger(6));
        s.last = minutes(q.optionalInteger(7));
        s.downloads = q.integer(8);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ImportEntry> SqliteArchive::importLog(std::int64_t series) {
    Statement q(db_,
                "SELECT name, size, sha256, imported_at, read, added, duplicates, conflicts, "
                "same_as FROM import_log WHERE series = ? ORDER BY id");
    q.bind(1, series);
    std::vector<ImportEntry> out;
    while (q.step()) {
        out.push_back({.name = q.text(0),
                       .size = q.integer(1),
                       .sha256 = q.text(2),
                       .importedAt = q.text(3),
                       .read = q.integer(4),
                       .added = q.integer(5),
                       .duplicates = q.integer(6),
                       .conflicts = q.integer(7),
                       .sameAs = q.text(8)});
    }
    return out;
}

std::unique_ptr<logger::RecordSource> SqliteArchive::openSeries(std::int64_t series,
                                                                const Period& period) {
    Statement q(db_, "SELECT header FROM series WHERE id = ?");
    q.bind(1, series);
    if (!q.step()) {
        throw IoError::about(path_, "holds no series " + std::to_string(series));
    }
    logger::LogHeader header;
    const auto bytes = q.blob(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), header.bytes.size()), header.bytes.begin());
    auto records = std::make_unique<SqliteRecords>(db_, true);
    return std::make_unique<ArchiveSeriesSource>(header, downloadsOf(series), period, path_,
                                                 std::move(records));
}

std::int64_t SqliteArchive::recordsWithoutTime(std::int64_t series) {
    // The stored figure counts every record of a download; a duplicate without a time is
    // no record of the series, so the records are looked at.
    std::int64_t n = 0;
    SqliteRecords records(db_, true);
    for (const StoredDownload& d : downloadsOf(series)) {
        if (d.withoutTime == 0) {
            continue;
        }
        records.openDownload(d.id);
        StoredRecord r;
        while (records.next(r)) {
            n += r.state != State::Duplicate && !logger::hasValidInstant(r.record) ? 1 : 0;
        }
    }
    return n;
}

void SqliteArchive::backup(const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::equivalent(target, path_, ec)) {
        throw IoError("Cannot back up to", target, "it is the archive itself");
    }
    if (std::filesystem::exists(target, ec)) {
        throw IoError("Cannot back up to", target, "the file exists; name a new one");
    }
    // VACUUM INTO writes a consistent, compact copy from one read transaction.
    Statement q(db_, "VACUUM INTO ?");
    q.bind(1, platform::pathText(target));
    q.run();
}

}  // namespace

std::unique_ptr<Archive> openSqliteArchive(const std::filesystem::path& path, bool create) {
    return std::make_unique<SqliteArchive>(path, create);
}

}  // namespace archive
