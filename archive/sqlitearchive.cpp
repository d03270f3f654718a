#include "archive/sqlitearchive.h"

#include <algorithm>
#include <system_error>

#include "archive/digest.h"
#include "archive/groupverdict.h"
#include "archive/importfacts.h"
#include "archive/schema.h"
#include "archive/sqlite.h"
#include "archive/store.h"
#include "archive/stored.h"
#include "archive/storerows.h"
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

// Copies the bytes out, so the record stays good after the statement moves on. A blob longer than
// a record is cut, and a shorter one fills only the first bytes.
logger::LogRecord recordOf(std::span<const std::uint8_t> bytes) {
    logger::LogRecord r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

// Every row a statement gives, each as `map` makes it.
template <typename Map>
auto allRows(Statement& q, Map map) {
    std::vector<decltype(map(q))> out;
    while (q.step()) {
        out.push_back(map(q));
    }
    return out;
}

class SqliteRecords final : public StoredRecords {
  public:
    // `pass`: the records are read in a read transaction of their own, so an import
    // committed meanwhile is not seen halfway; inside an import, none.
    SqliteRecords(Database& db, bool pass)
        : db_(db),
          // A savepoint outside a transaction begins one, and passes may nest.
          pass_(pass && (db.exec("SAVEPOINT pass"), true)),
          scan_(db,
                "SELECT position, bytes, state, earlier_download, earlier_position FROM record "
                "WHERE download = ? ORDER BY position"),
          one_(db, "SELECT bytes FROM record WHERE download = ? AND position = ?") {}
    ~SqliteRecords() override {
        if (pass_) {
            scan_.reset();
            one_.reset();
            // A read transaction has nothing to keep: its end cannot lose anything.
            db_.execUnchecked("RELEASE pass");
        }
    }

    void openDownload(std::int64_t download) override {
        // SQLite refuses new values for a statement in the middle of its rows, so a download left
        // half read has to be reset before the next is bound.
        scan_.reset();
        scan_.bind(1, download);
    }
    bool next(StoredRecord& out) override {
        // Once this has returned false, openDownload() comes before the next call: stepping a
        // finished statement again would start it over from its first row.
        if (!scan_.step()) {
            return false;
        }
        out.position = scan_.integer(0);
        out.record = recordOf(scan_.blob(1));
        // The enum's numeric value is what the file holds, so renumbering State would change the
        // meaning of records already stored.
        out.state = static_cast<State>(scan_.integer(2));
        // The two columns of the earlier place are written together, both set or both NULL, so the
        // download alone tells whether there is one.
        const auto d = scan_.optionalInteger(3);
        out.earlier =
            d ? std::optional<RecordPlace>(RecordPlace{*d, scan_.integer(4)}) : std::nullopt;
        return true;
    }
    logger::LogRecord recordAt(const RecordPlace& place) override {
        one_.reset();
        one_.bind(1, place.download).bind(2, place.position);
        // If no record is stored at the place, this one is returned as it was constructed.
        logger::LogRecord r;
        if (one_.step()) {
            r = recordOf(one_.blob(0));
        }
        // Ends the lookup at once, so that it does not stay open as a read until the next
        // conflict.
        one_.reset();
        return r;
    }

  private:
    Database& db_;
    bool pass_;
    Statement scan_;
    Statement one_;
};

// What an archive is opened for: reading only, writing, or writing one made if missing.
enum class Use { Read, Write, Create };

class SqliteStore final : public Store {
  public:
    SqliteStore(const std::filesystem::path& path, Use use);

    std::string location() const override { return platform::pathText(path_); }
    std::filesystem::path file() const override { return path_; }
    bool created() const override { return created_; }
    void beginImport() override;
    void commit() override { db_.exec("COMMIT"); }
    void rollback() noexcept override { db_.execUnchecked("ROLLBACK"); }
    std::int64_t seriesFor(const logger::LogHeader& h) override;
    std::optional<KnownDownload> downloadWithDigest(const std::string& sha256) override;
    std::vector<StoredDownload> downloadsOf(std::int64_t series) override;
    std::int64_t addDownload(std::int64_t series, const NewDownload& d) override;
    void addRecords(std::int64_t download,
                    const std::function<void(const Records&)>& each) override;
    void setVerdicts(const std::vector<GroupMember>& changed) override;
    void setDigest(std::int64_t download, const std::string& digest) override {
        Statement q(db_, rows::kSetDigest);
        q.bind(1, digest).bind(2, download);
        q.run();
    }
    void setSeriesDigest(std::int64_t series, const std::string& digest) override {
        Statement q(db_, rows::kSetSeriesDigest);
        q.bind(1, digest).bind(2, series);
        q.run();
    }
    std::vector<std::string> integrityCheck() override;
    void addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) override;
    void logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) override;
    std::unique_ptr<StoredRecords> records(Reading reading) override {
        return std::make_unique<SqliteRecords>(db_, reading == Reading::OwnPass);
    }
    std::vector<SeriesInfo> series() override;
    void setTimeBasis(std::int64_t series, const std::string& basis) override;
    void addClockCheck(std::int64_t series, const std::string& check) override;
    void removeClockCheck(std::int64_t series, const std::string& check) override;
    void logClockChange(std::int64_t series, const ClockChange& change) override;
    void logQualityChange(std::int64_t series, const QualityChange& change) override;
    std::vector<QualityChange> qualityHistory(std::int64_t series) override;
    std::int64_t addLogEntry(const LogEntry& entry) override;
    std::vector<LogEntry> logBook(std::int64_t series) override;
    std::optional<LogEntry> logEntry(std::int64_t number) override;
    void addWithdrawal(std::int64_t number, const Withdrawal& w) override;
    void removeDownload(std::int64_t download) override;
    std::string user() override { return platform::os::userName(); }
    std::vector<ImportEntry> importLog(std::int64_t series) override;
    std::optional<logger::LogHeader> headerOf(std::int64_t series) override;
    void backup(const std::filesystem::path& target) override;

  private:
    void prepare(bool create);

    std::filesystem::path path_;
    Database::Open mode_;
    Database db_;
    bool created_ = false;
};

// The folder a file is in, as the system names it ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// How to open the archive for `use`. Reading: a user who may write the file and its folder
// opens it as a writer would, and the last connection to close then folds the write-ahead
// log back into the file and removes it; any other reader must leave no file behind (one
// owned by another user locks the owner out), so it opens the log's files that a writer
// has open, or reads the file as it stands when none has. Writing: a file this user may not
// write is refused with the system's reason, before SQLite takes it for reading only.
Database::Open openMode(const std::filesystem::path& path, Use use) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (use != Use::Create) {
            throw IoError::about(path, "is no archive: there is no such file");
        }
        return Database::Open::CreateIfMissing;
    }
    const std::string file = platform::os::whyNotWritable(path);
    const std::string folder = file.empty() ? platform::os::whyNotWritable(folderOf(path)) : "";
    if (use == Use::Read) {
        if (file.empty() && folder.empty()) {
            return Database::Open::Existing;
        }
        std::filesystem::path wal = path;
        wal += "-wal";
        return std::filesystem::exists(wal, ec) ? Database::Open::ReadOnly
                                                : Database::Open::Unchanging;
    }
    if (!file.empty()) {
        throw IoError("Cannot write to the archive", path, file);
    }
    if (!folder.empty()) {
        // The write-ahead log is made beside the archive.
        throw IoError("Cannot write to the archive", path,
                      "its folder \"" + platform::pathText(folderOf(path)) +
                          "\" may not be written: " + folder);
    }
    return Database::Open::Existing;
}

SqliteStore::SqliteStore(const std::filesystem::path& path, Use use)
    : path_(path), mode_(openMode(path, use)), db_(path, mode_) {
    prepare(use == Use::Create);
    if (use == Use::Read) {
        // Whatever is asked of it, a reader changes nothing.
        db_.exec("PRAGMA query_only = ON");
    }
}

void SqliteStore::prepare(bool create) {
    const bool readOnly = mode_ == Database::Open::ReadOnly || mode_ == Database::Open::Unchanging;
    if (!readOnly) {
        // A commit is on disk before the import says it is done, power cut or not.
        db_.exec("PRAGMA synchronous = FULL");
    }
    // Reading the header is the first read of the file: one that is no SQLite database
    // fails here, before anything is written to it.
    // One statement, one snapshot: another program may be making the archive meanwhile.
    Statement q(db_,
                "SELECT (SELECT user_version FROM pragma_user_version), "
                "(SELECT application_id FROM pragma_application_id), "
                "(SELECT count(*) FROM sqlite_master)");
    q.step();
    const std::int64_t userVersion = q.integer(0);
    const std::int64_t application = q.integer(1);
    const std::int64_t objects = q.integer(2);
    q.reset();
    const std::optional<std::int64_t> version = fileSchemaVersion(userVersion);
    if (version && *version > kSchemaVersion) {
        throw IoError::about(
            path_, "is an archive of a newer version (" + std::to_string(userVersion) +
                       ") than this program reads (" + std::to_string(kSchemaVersion) + ")");
    }
    if (objects > 0 && application != kApplicationId) {
        throw IoError::about(path_, "is a database, but no archive of this program");
    }
    if (objects > 0 && (!version || *version < 1)) {
        throw damaged(platform::pathText(path_),
                      "its version " + std::to_string(userVersion) + " is none this program made");
    }
    if (version == kSchemaVersion) {
        db_.exec("PRAGMA foreign_keys = ON");
        return;
    }
    if (objects == 0 && !create) {
        throw IoError::about(path_, "is an empty archive");
    }
    if (readOnly) {
        throw IoError::about(path_, "is an archive of an older version (" +
                                        std::to_string(userVersion) +
                                        "), which this user may not bring up to date: an "
                                        "import by a user who may write it does");
    }
    // WAL: readers never wait for a writer, and a killed writer leaves the archive as its
    // last commit left it.
    db_.useWriteAheadLog();
    Transaction tx(db_);
    // Another program may have made it, or brought it up to date, meanwhile.
    std::int64_t now = fileSchemaVersion(db_.integer("PRAGMA user_version")).value_or(0);
    if (now == 0) {
        created_ = create;
        db_.exec(schemaSql());
        db_.exec("PRAGMA application_id = " + std::to_string(kApplicationId));
        now = 1;
    }
    for (const SchemaStep& step : stepsAfter(now)) {
        if (!step.onFile) {
            continue;
        }
        // An archive taken back to before digests by hand may have their columns still.
        const bool done = step.digests && db_.integer(
                                              "SELECT count(*) FROM "
                                              "pragma_table_info('download') "
                                              "WHERE name = 'digest'") > 0;
        if (!done) {
            db_.exec(fileStepSql(step.version));
        }
        if (step.digests) {
            digestAll(*this);
        }
    }
    db_.exec("PRAGMA user_version = " + std::to_string(fileUserVersion(kSchemaVersion)));
    tx.commit();
    db_.exec("PRAGMA foreign_keys = ON");
}

std::vector<StoredDownload> SqliteStore::downloadsOf(std::int64_t series) {
    Statement q(db_, rows::kDownloadsOf);
    q.bind(1, series);
    return allRows(q, [&](const Statement& r) { return rows::storedDownload(r, series); });
}

// Finds the series by its identity, or adds it. The lookup and the insert are separate statements,
// so it takes the write lock of beginImport() to keep another program from adding the same series
// between them. An existing series keeps the header it was created with.
std::int64_t SqliteStore::seriesFor(const logger::LogHeader& h) {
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
    // SQLite remembers only the connection's latest insert, so the id is taken before anything
    // else is inserted.
    return db_.lastInsertId();
}

std::vector<SeriesInfo> SqliteStore::series() {
    Statement q(db_, rows::kSeries);
    std::vector<SeriesInfo> out = allRows(q, rows::seriesInfo<Statement>);
    Statement basis(db_, rows::kTimeBases);
    while (basis.step()) {
        timesOf(out, basis.integer(0), [&](SeriesInfo& s) { s.basis = basis.text(1); });
    }
    Statement checks(db_, rows::kClockChecks);
    while (checks.step()) {
        timesOf(out, checks.integer(0),
                [&](SeriesInfo& s) { s.clockChecks.push_back(checks.text(1)); });
    }
    Statement history(db_, rows::kClockHistory);
    while (history.step()) {
        timesOf(out, history.integer(0),
                [&](SeriesInfo& s) { s.clockHistory.push_back(rows::clockChange(history)); });
    }
    return out;
}

void SqliteStore::setTimeBasis(std::int64_t series, const std::string& basis) {
    Statement q(db_, rows::kSetTimeBasis);
    q.bind(1, series);
    q.bind(2, basis);
    q.step();
}

void SqliteStore::addClockCheck(std::int64_t series, const std::string& check) {
    Statement q(db_, rows::kAddClockCheck);
    q.bind(1, series);
    q.bind(2, check);
    q.step();
}

void SqliteStore::removeClockCheck(std::int64_t series, const std::string& check) {
    Statement q(db_, rows::kRemoveClockCheck);
    q.bind(1, series);
    q.bind(2, check);
    q.run();
}

void SqliteStore::logClockChange(std::int64_t series, const ClockChange& change) {
    Statement q(db_, rows::kLogClockChange);
    q.bind(1, series).bind(2, change.action).bind(3, change.check).bind(4, change.at);
    q.bind(5, change.by);
    q.run();
}

void SqliteStore::logQualityChange(std::int64_t series, const QualityChange& change) {
    Statement q(db_, rows::kLogQualityChange);
    q.bind(1, series).bind(2, std::string_view(change.cleared ? "clear" : "set"));
    q.bind(3, change.settings.name).bind(4, change.settings.text).bind(5, change.settings.at);
    q.bind(6, change.settings.by);
    q.run();
}

std::vector<QualityChange> SqliteStore::qualityHistory(std::int64_t series) {
    Statement q(db_, rows::kQualityHistory);
    q.bind(1, series);
    return allRows(q, rows::qualityChange<Statement>);
}

std::int64_t SqliteStore::addLogEntry(const LogEntry& e) {
    Statement q(db_, rows::kAddLogEntry);
    q.bind(1, e.series).bind(2, e.at).bind(3, e.by).bind(4, std::int64_t{e.note.from});
    q.bind(5, std::int64_t{e.note.to}).bind(6, e.note.quantity);
    q.bind(7, e.note.flag ? std::optional<std::int64_t>(*e.note.flag) : std::nullopt);
    q.bind(8, e.note.text);
    q.step();
    const std::int64_t number = q.integer(0);
    q.reset();
    return number;
}

std::vector<LogEntry> SqliteStore::logBook(std::int64_t series) {
    Statement q(db_, rows::kLogBook);
    q.bind(1, series);
    return allRows(q, rows::logEntry<Statement>);
}

std::optional<LogEntry> SqliteStore::logEntry(std::int64_t number) {
    Statement q(db_, rows::kLogEntry);
    q.bind(1, number);
    if (!q.step()) {
        return std::nullopt;
    }
    return rows::logEntry(q);
}

void SqliteStore::addWithdrawal(std::int64_t number, const Withdrawal& w) {
    Statement q(db_, rows::kAddWithdrawal);
    q.bind(1, number).bind(2, w.at).bind(3, w.by).bind(4, w.why);
    q.run();
}

void SqliteStore::removeDownload(std::int64_t download) {
    for (const char* sql :
         {"DELETE FROM record WHERE download = ?", "DELETE FROM download WHERE id = ?"}) {
        Statement q(db_, sql);
        q.bind(1, download);
        q.run();
    }
}

std::vector<ImportEntry> SqliteStore::importLog(std::int64_t series) {
    Statement q(db_, rows::kImportLog);
    q.bind(1, series);
    return allRows(q, rows::importEntry<Statement>);
}

std::optional<KnownDownload> SqliteStore::downloadWithDigest(const std::string& sha256) {
    Statement same(db_, rows::kDownloadWithDigest);
    same.bind(1, sha256);
    if (!same.step()) {
        return std::nullopt;
    }
    return KnownDownload{.id = same.integer(0),
                         .name = same.text(1),
                         .series = same.integer(2),
                         .station = same.text(3)};
}

std::int64_t SqliteStore::addDownload(std::int64_t series, const NewDownload& d) {
    // A removed download's number stays its own: the import log still names it.
    Statement add(db_,
                  "INSERT INTO download (id, series, name, path, size, sha256, imported_at, "
                  "records, first_valid, min_valid, max_valid, without_time) "
                  "VALUES ((SELECT max(coalesce((SELECT max(id) FROM download), 0), "
                  "coalesce((SELECT max(download) FROM import_log), 0)) + 1), "
                  "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    add.bind(1, series).bind(2, d.name).bind(3, d.path).bind(4, d.size).bind(5, d.sha256);
    add.bind(6, d.importedAt).bind(7, d.records).bind(8, d.first).bind(9, d.minValid);
    add.bind(10, d.maxValid).bind(11, d.withoutTime);
    add.run();
    return db_.lastInsertId();
}

// The caller drives the loop: each receives a function and calls it once per record, so the
// records need not be gathered in a list first. One prepared insert serves them all. That function
// refers to locals of this method and must not be kept after each returns.
void SqliteStore::addRecords(std::int64_t download,
                             const std::function<void(const Records&)>& each) {
    Statement insert(db_,
                     "INSERT INTO record (download, position, bytes, state, earlier_download, "
                     "earlier_position) VALUES (?, ?, ?, ?, ?, ?)");
    each([&](std::int64_t position, const logger::LogRecord& r, State state,
             const std::optional<RecordPlace>& earlier) {
        // All six values are bound for every record, because run() clears them after each insert.
        insert.bind(1, download).bind(2, position).bind(3, r.bytes);
        insert.bind(4, static_cast<std::int64_t>(state));
        insert.bind(5, earlier ? std::optional(earlier->download) : std::nullopt);
        insert.bind(6, earlier ? std::optional(earlier->position) : std::nullopt);
        insert.run();
    });
}

// Rewrites the state and the earlier place of records already stored, and leaves their bytes
// alone. A member without an earlier record has both columns set to NULL, which removes an old
// reference. A place that matches no stored record changes nothing and raises no error.
void SqliteStore::setVerdicts(const std::vector<GroupMember>& changed) {
    Statement change(db_,
                     "UPDATE record SET state = ?, earlier_download = ?, earlier_position = ? "
                     "WHERE download = ? AND position = ?");
    for (const GroupMember& m : changed) {
        change.bind(1, static_cast<std::int64_t>(m.state));
        change.bind(2, m.earlier ? std::optional(m.earlier->download) : std::nullopt);
        change.bind(3, m.earlier ? std::optional(m.earlier->position) : std::nullopt);
        change.bind(4, m.place.download).bind(5, m.place.position);
        change.run();
    }
}

void SqliteStore::addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) {
    Statement update(db_, rows::kAddToSeries);
    update.bind(1, records).bind(2, conflicts).bind(3, series);
    update.run();
}

void SqliteStore::logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) {
    Statement log(db_, rows::kLogImport);
    log.bind(1, series).bind(2, download).bind(3, e.name).bind(4, e.size).bind(5, e.sha256);
    log.bind(6, e.importedAt).bind(7, e.read).bind(8, e.added).bind(9, e.duplicates);
    log.bind(10, e.conflicts);
    if (e.sameAs.empty()) {
        log.bind(11, std::nullopt);
    } else {
        log.bind(11, e.sameAs);
    }
    log.bind(12, std::string_view(e.removed ? "remove" : "import"));
    if (e.removed) {
        log.bind(13, e.by);
    } else {
        log.bind(13, std::nullopt);
    }
    log.bind(14, e.minValid ? std::optional<std::int64_t>(*e.minValid) : std::nullopt);
    log.bind(15, e.maxValid ? std::optional<std::int64_t>(*e.maxValid) : std::nullopt);
    log.run();
}

std::optional<logger::LogHeader> SqliteStore::headerOf(std::int64_t series) {
    Statement q(db_, rows::kHeaderOf);
    q.bind(1, series);
    if (!q.step()) {
        return std::nullopt;
    }
    logger::LogHeader header;
    q.bytesInto(0, std::span(header.bytes));
    return header;
}

void SqliteStore::beginImport() {
    db_.exec("BEGIN IMMEDIATE");
    // An import finds its series and a download met before through these tables' indexes,
    // which no digest covers: a damaged one would make a second series of the same devices
    // or take the same bytes twice. They are a row a series and a download, quickly checked.
    for (const char* table : {"series", "download"}) {
        Statement q(db_, std::string("PRAGMA integrity_check(") + table + ")");
        if (q.step()) {
            if (const std::string line = q.text(0); line != "ok") {
                throw damaged(platform::pathText(path_),
                              "the engine's own check: " + shownText(line));
            }
        }
    }
}

std::vector<std::string> SqliteStore::integrityCheck() {
    Statement q(db_, "PRAGMA integrity_check");
    std::vector<std::string> faults;
    while (q.step()) {
        if (const std::string line = q.text(0); line != "ok") {
            faults.push_back(line);
        }
    }
    return faults;
}

void SqliteStore::backup(const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::equivalent(target, path_, ec)) {
        throw IoError("Cannot back up to", target, "it is the archive itself");
    }
    if (std::filesystem::exists(target, ec)) {
        throw IoError("Cannot back up to", target, "the file exists; name a new one");
    }
    // The copy's folder is made as an output's is; what stands in its way (a drive that is
    // not there, a file, a folder that may not be written) is said of the copy, in the
    // system's words.
    const std::filesystem::path folder = folderOf(target);
    try {
        platform::os::makeFolders(folder);
    } catch (const IoError& e) {
        throw IoError("Cannot back up to", target, e.cause());
    }
    if (const std::string why = platform::os::whyNotWritable(folder); !why.empty()) {
        throw IoError("Cannot back up to", target, why);
    }
    // VACUUM INTO writes a consistent, compact copy from one read transaction; it writes
    // only the copy, but a reader's query_only refuses it all the same.
    const std::int64_t queryOnly = db_.integer("PRAGMA query_only");
    db_.exec("PRAGMA query_only = OFF");
    try {
        Statement q(db_, "VACUUM INTO ?");
        q.bind(1, platform::pathText(target));
        q.run();
    } catch (const IoError& e) {
        db_.exec("PRAGMA query_only = " + std::to_string(queryOnly));
        throw IoError("Cannot back up to", target, e.cause());
    }
    db_.exec("PRAGMA query_only = " + std::to_string(queryOnly));
}

}  // namespace

std::unique_ptr<Archive> openSqliteArchive(const std::filesystem::path& path, bool create) {
    return archiveOver(std::make_unique<SqliteStore>(path, create ? Use::Create : Use::Write));
}

std::unique_ptr<Archive> openSqliteArchiveToRead(const std::filesystem::path& path) {
    return archiveOver(std::make_unique<SqliteStore>(path, Use::Read));
}

}  // namespace archive
