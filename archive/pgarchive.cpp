/*
 * Keeps an archive's series, downloads, records and logs on a PostgreSQL server, as the store that
 * archiveOver builds an archive on. Opening the store makes or upgrades the schema first, so later
 * calls can count on current tables. Single rows go through parameterised statements, mostly the
 * shared ones in rows, while record bytes and verdicts go through pgblocks. Everything runs over
 * one connection, so the transaction begun for an import covers each statement until its commit or
 * rollback, and the lock seriesFor takes lasts just as long.
 */
#include "archive/pgarchive.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/digest.h"
#include "archive/importfacts.h"
#include "archive/pgblocks.h"
#include "archive/pgschema.h"
#include "archive/pq.h"
#include "archive/schema.h"
#include "archive/store.h"
#include "archive/storerows.h"
#include "logger/decoders.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "platform/sha256.h"

namespace archive {

using platform::IoError;

namespace {

// Taken while the schema is made, so two first imports do not both make it.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(5149284)";
// The lock belongs to the session, not to a transaction: neither COMMIT nor ROLLBACK lets it go,
// so each way out of prepare after taking it has to unlock it, with the same key.
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(5149284)";
using pgblocks::kBlockRecords;

using pq::byteaText;
using pq::Connection;
using pq::decimal;
using pq::fromByteaText;
using pq::getBig;
using pq::numbered;
using pq::optionalDecimal;
using pq::Param;
using pq::Prefetch;
using pq::putBig;
using pq::Result;
using pq::Row;
using pq::serverError;

// Writes here do not begin transactions of their own. Calls that must take effect together, such
// as a download, its records and its log entry, need beginImport before them and commit after.
class PgStore final : public Store {
  public:
    // The connection is made before prepare runs, and a failure in either leaves the constructor
    // as an exception, so no half-opened store is handed out.
    explicit PgStore(const std::string& uri) : c_(uri) { prepare(); }

    std::string location() const override { return c_.location(); }
    std::filesystem::path file() const override { return {}; }
    bool created() const override { return false; }
    // At this level each statement sees what was committed before it began. An import that waited
    // in seriesFor for another one therefore finds that one's downloads when it goes on; a
    // snapshot fixed for the whole transaction could miss them.
    void beginImport() override { c_.exec("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    void commit() override { c_.exec("COMMIT"); }
    // Must not throw, so that it can be called while another failure is being handled without
    // hiding it.
    void rollback() noexcept override {
        try {
            c_.exec("ROLLBACK");
        } catch (const std::exception&) {
            // A lost connection has rolled back on the server already.
        }
    }
    std::int64_t seriesFor(const logger::LogHeader& h) override;
    std::optional<KnownDownload> downloadWithDigest(const std::string& sha256) override;
    std::vector<StoredDownload> downloadsOf(std::int64_t series) override;
    std::int64_t addDownload(std::int64_t series, const NewDownload& d) override;
    // The records must come with positions 0, 1, 2 and so on without a gap, or the copy throws.
    // The callback runs while the COPY is under way on the connection, so it must not call this
    // store.
    void addRecords(std::int64_t download,
                    const std::function<void(const Records&)>& each) override {
        pgblocks::copyIn(c_, download, each);
    }
    void setVerdicts(const std::vector<GroupMember>& changed) override {
        pgblocks::setVerdicts(c_, changed);
    }
    void setDigest(std::int64_t download, const std::string& digest) override {
        c_.exec(numbered(rows::kSetDigest), {digest, decimal(download)});
    }
    void setSeriesDigest(std::int64_t series, const std::string& digest) override {
        c_.exec(numbered(rows::kSetSeriesDigest), {digest, decimal(series)});
    }
    // The server keeps its own pages' checksums where it was set up with them; what it
    // finds shows as an error of the statement that read the page.
    std::vector<std::string> integrityCheck() override { return {}; }
    void addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) override {
        c_.exec(numbered(rows::kAddToSeries),
                {decimal(records), decimal(conflicts), decimal(series)});
    }
    void logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) override;
    // The reader keeps a reference to the connection and must be gone before the store is. With
    // OwnPass it begins a read transaction itself, which does not fit inside an import, where one
    // is already open.
    std::unique_ptr<StoredRecords> records(Reading reading) override {
        return pgblocks::readBlocks(c_, reading);
    }
    std::vector<SeriesInfo> series() override;
    void setTimeBasis(std::int64_t series, const std::string& basis) override;
    void addClockCheck(std::int64_t series, const std::string& check) override;
    void removeClockCheck(std::int64_t series, const std::string& check) override {
        c_.exec(numbered(rows::kRemoveClockCheck), {decimal(series), check});
    }
    void logClockChange(std::int64_t series, const ClockChange& change) override {
        c_.exec(numbered(rows::kLogClockChange),
                {decimal(series), change.action, change.check, change.at, change.by});
    }
    void logQualityChange(std::int64_t series, const QualityChange& change) override {
        c_.exec(
            numbered(rows::kLogQualityChange),
            {decimal(series), std::string(change.cleared ? "clear" : "set"), change.settings.name,
             change.settings.text, change.settings.at, change.settings.by});
    }
    std::vector<QualityChange> qualityHistory(std::int64_t series) override {
        const Result r = c_.exec(numbered(rows::kQualityHistory), {decimal(series)});
        std::vector<QualityChange> out;
        for (int i = 0; i < r.rows(); ++i) {
            out.push_back(rows::qualityChange(Row(r, i)));
        }
        return out;
    }
    std::int64_t addLogEntry(const LogEntry& e) override {
        // The optional flag is sent as a number only when there is one, so an entry without a flag
        // stays distinct from one whose flag is 0.
        const Result r = c_.exec(
            numbered(rows::kAddLogEntry),
            {decimal(e.series), e.at, e.by, decimal(e.note.from), decimal(e.note.to),
             e.note.quantity, e.note.flag ? Param(decimal(*e.note.flag)) : Param(), e.note.text});
        return r.integer(0, 0);
    }
    std::vector<LogEntry> logBook(std::int64_t series) override {
        const Result r = c_.exec(numbered(rows::kLogBook), {decimal(series)});
        std::vector<LogEntry> out;
        for (int i = 0; i < r.rows(); ++i) {
            out.push_back(rows::logEntry(Row(r, i)));
        }
        return out;
    }
    std::optional<LogEntry> logEntry(std::int64_t number) override {
        const Result r = c_.exec(numbered(rows::kLogEntry), {decimal(number)});
        if (r.rows() == 0) {
            return std::nullopt;
        }
        return rows::logEntry(Row(r, 0));
    }
    void addWithdrawal(std::int64_t number, const Withdrawal& w) override {
        c_.exec(numbered(rows::kAddWithdrawal), {decimal(number), w.at, w.by, w.why});
    }
    // The rows that depend on the download go before its own row. These are three statements, so
    // they need a transaction around them to succeed or fail as one. Rows of other downloads that
    // name this one as their earlier place are not touched here.
    void removeDownload(std::int64_t download) override {
        for (const char* sql : {"DELETE FROM record_earlier WHERE download = $1",
                                "DELETE FROM record_block WHERE download = $1",
                                "DELETE FROM download WHERE id = $1"}) {
            c_.exec(sql, {decimal(download)});
        }
    }
    // The role that logged in, which a later SET ROLE does not change, as it would current_user.
    std::string user() override { return c_.exec("SELECT session_user").string(0, 0); }
    std::vector<ImportEntry> importLog(std::int64_t series) override;
    std::optional<logger::LogHeader> headerOf(std::int64_t series) override;
    void backup(const std::filesystem::path&) override {
        throw serverError("Cannot back up", c_.location(),
                          "a server archive is backed up on the server (pg_dump); copy it "
                          "into a file with \"copy --to FILE\"");
    }

  private:
    void prepare();
    // Brings an archive of an older version up to date, step by step, in the transaction
    // prepare holds.
    void upgradeFrom(std::int64_t version);

    Connection c_;
};

namespace {

// The records, a row each before the step to blocks, set aside as record_old while it makes
// the blocks' tables.
constexpr const char* kRecordsAside =
    "DROP VIEW IF EXISTS record_value;\n"
    "ALTER TABLE record RENAME TO record_old;\n";

// ... then moved into blocks, in their order.
std::string recordsIntoBlocks() {
    // Integer division groups the positions: if a block held 100 records, position 250 would fall
    // in block 2, whose first position is 2 * 100 = 200.
    const std::string blockOf = "position / " + decimal(kBlockRecords);
    // Bytes and states are joined in the same order, so the state byte at index i belongs to the
    // record at index i of the block. set_byte turns each state number into a single byte. Both
    // inserts read record_old, so it is dropped last.
    return "INSERT INTO record_block (download, first_position, records, states) "
           "SELECT download, " +
           blockOf + " * " + decimal(kBlockRecords) +
           ", string_agg(bytes, ''::bytea ORDER BY position), "
           "string_agg(set_byte('\\x00'::bytea, 0, state), ''::bytea ORDER BY position) "
           "FROM record_old GROUP BY download, " +
           blockOf +
           ";\n"
           "INSERT INTO record_earlier (download, position, earlier_download, earlier_position) "
           "SELECT download, position, earlier_download, earlier_position FROM record_old "
           "WHERE earlier_download IS NOT NULL;\n"
           "DROP TABLE record_old;\n";
}

}  // namespace

// Applies the steps in the order stepsAfter gives them. It does not write the new version number;
// prepare does so once all the steps are through.
void PgStore::upgradeFrom(std::int64_t version) {
    for (const SchemaStep& step : stepsAfter(version)) {
        // This step changes how records are stored, so its SQL is wrapped: the old table is
        // renamed first to free its name, the step then makes the new tables, and the rows are
        // moved over last.
        const bool toBlocks = step.version == 3;
        c_.script((toBlocks ? std::string(kRecordsAside) : std::string()) +
                  serverStepSql(kPgSchemaSql, step.version) +
                  (toBlocks ? recordsIntoBlocks() : std::string()));
        // The digests are computed through this same store, so the step's tables must be in place
        // and filled by now.
        if (step.digests) {
            digestAll(*this);
        }
    }
}

// Looks at the version without the lock first, so opening an archive that is up to date never
// waits for another program. Only when there is work to do is the lock taken, and the version is
// then read again, since it may have changed during the wait.
void PgStore::prepare() {
    const auto version = [&]() -> std::optional<std::int64_t> {
        // to_regclass gives null for a table that does not exist, where selecting from it would be
        // an error. The answer comes back as the text "t" or "f".
        const Result exists = c_.exec("SELECT to_regclass('archive_meta') IS NOT NULL");
        if (exists.string(0, 0) != "t") {
            return std::nullopt;
        }
        const Result v = c_.exec("SELECT value FROM archive_meta WHERE name = 'schema_version'");
        return v.rows() > 0 ? std::optional(v.integer(0, 0)) : std::nullopt;
    };
    // After a failure inside the schema's own transaction every further statement would
    // fail with "current transaction is aborted": the transaction goes, then the lock, and
    // the failure that says why is the one the user sees.
    const auto giveUp = [&]() noexcept {
        try {
            c_.script("ROLLBACK");
            c_.exec(kSchemaUnlock);
        } catch (const std::exception&) {
            // A lost connection has let go of both already.
        }
    };
    auto found = version();
    if (!found) {
        c_.exec(kSchemaLock);
        try {
            // Of two programs that both found no schema, the second gets the lock after the first
            // is done, finds a version here and makes nothing.
            if (!version()) {
                c_.script(kPgSchemaSql);
            }
        } catch (...) {
            giveUp();
            throw;
        }
        c_.exec(kSchemaUnlock);
        // Read afresh, because the schema may be the work of another program and of another
        // version than this one's.
        found = version();
    }
    // Refused ahead of the upgrade, which would otherwise take a version 0 for an old archive and
    // run steps on it.
    if (found && *found < 1) {
        throw damaged(c_.location(),
                      "its version " + std::to_string(*found) + " is none this program made");
    }
    if (found && *found < kSchemaVersion) {
        // One transaction, and one program at a time: another may be doing the same.
        c_.exec(kSchemaLock);
        try {
            // PostgreSQL undoes changes to tables on rollback too, so a step that fails leaves the
            // archive whole at its old version.
            c_.script("BEGIN");
            // If another program upgraded the archive during the wait, nothing is done and the
            // COMMIT ends an empty transaction.
            if (const auto now = version(); now && *now < kSchemaVersion) {
                upgradeFrom(*now);
                c_.exec("UPDATE archive_meta SET value = $1 WHERE name = 'schema_version'",
                        {decimal(kSchemaVersion)});
            }
            c_.script("COMMIT");
        } catch (...) {
            giveUp();
            throw;
        }
        // Unlocked only after the COMMIT, so the next program to get the lock already sees the new
        // version and does not repeat the steps.
        c_.exec(kSchemaUnlock);
        found = version();
    }
    // Checked last, on the version as last read, so it also catches an archive that a newer
    // program upgraded while this one waited for the lock.
    if (found && *found > kSchemaVersion) {
        throw IoError::aboutPlace(c_.location(), "is an archive of a newer version (" +
                                                     std::to_string(*found) +
                                                     ") than this program reads (" +
                                                     std::to_string(kSchemaVersion) + ")");
    }
}

// Finds the series of a header or makes it. When the identity is there already the insert does
// nothing, so the stored header and units stay those of the import that made the series. The
// insert would return no row in that case, which is why the id is selected separately. Call it
// inside beginImport's transaction: outside one, the row's lock would end with the statement.
std::int64_t PgStore::seriesFor(const logger::LogHeader& h) {
    const std::string identity = byteaText(seriesIdentity(h));
    c_.exec(
        "INSERT INTO series (identity, station, extension, header, base_type, base_scale, "
        "base_unit, base_divider, ext_type, ext_scale, ext_unit, ext_divider) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
        "ON CONFLICT (identity) DO NOTHING",
        {identity, logger::serialNumber(h.BaseSerialText()),
         logger::serialNumber(h.ExtSerialText()), byteaText(h.bytes), decimal(h.BaseType()),
         decimal(h.BaseScale()), std::string(logger::unitName(h.BaseType(), h.BaseScale())),
         decimal(logger::readingDivider(h.BaseType(), h.BaseScale())), decimal(h.ExtType()),
         decimal(h.ExtScale()), std::string(logger::unitName(h.ExtType(), h.ExtScale())),
         decimal(logger::readingDivider(h.ExtType(), h.ExtScale()))});
    // The series' row held until the import ends: imports of one station take turns, of
    // other stations run side by side.
    const Result r = c_.exec("SELECT id FROM series WHERE identity = $1 FOR UPDATE", {identity});
    return r.integer(0, 0);
}

// The digest is the only key, without a series, so the result also says which series holds the
// download.
std::optional<KnownDownload> PgStore::downloadWithDigest(const std::string& sha256) {
    const Result r = c_.exec(numbered(rows::kDownloadWithDigest), {sha256});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    return KnownDownload{.id = r.integer(0, 0),
                         .name = r.string(0, 1),
                         .series = r.integer(0, 2),
                         .station = r.string(0, 3)};
}

std::vector<StoredDownload> PgStore::downloadsOf(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kDownloadsOf), {decimal(series)});
    std::vector<StoredDownload> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::storedDownload(Row(r, i), series));
    }
    return out;
}

// Comes before addRecords and setDigest, which need the id returned here. Times the file does not
// have are passed as absent values, not as 0.
std::int64_t PgStore::addDownload(std::int64_t series, const NewDownload& d) {
    const Result r = c_.exec(
        "INSERT INTO download (series, name, path, size, sha256, imported_at, records, "
        "first_valid, min_valid, max_valid, without_time) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
        {decimal(series), d.name, d.path, decimal(d.size), d.sha256, d.importedAt,
         decimal(d.records), optionalDecimal(d.first), optionalDecimal(d.minValid),
         optionalDecimal(d.maxValid), decimal(d.withoutTime)});
    return r.integer(0, 0);
}

// Imports and removals share one log: a removal is marked "remove" and carries who did it, while
// an import leaves that field absent.
void PgStore::logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) {
    c_.exec(numbered(rows::kLogImport),
            {decimal(series), decimal(download), e.name, decimal(e.size), e.sha256, e.importedAt,
             decimal(e.read), decimal(e.added), decimal(e.duplicates), decimal(e.conflicts),
             e.sameAs.empty() ? Param() : Param(e.sameAs),
             std::string(e.removed ? "remove" : "import"), e.removed ? Param(e.by) : Param(),
             optionalDecimal(e.minValid), optionalDecimal(e.maxValid)});
}

// The time bases, clock checks and clock history are read by statements of their own, with the
// series id in column 0 for timesOf. One join would multiply the rows: a series with 2 checks and
// 3 changes would come back 6 times.
std::vector<SeriesInfo> PgStore::series() {
    const Result r = c_.exec(rows::kSeries);
    std::vector<SeriesInfo> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::seriesInfo(Row(r, i)));
    }
    const Result basis = c_.exec(rows::kTimeBases);
    for (int i = 0; i < basis.rows(); ++i) {
        timesOf(out, basis.integer(i, 0), [&](SeriesInfo& s) { s.basis = basis.string(i, 1); });
    }
    const Result checks = c_.exec(rows::kClockChecks);
    for (int i = 0; i < checks.rows(); ++i) {
        timesOf(out, checks.integer(i, 0),
                [&](SeriesInfo& s) { s.clockChecks.push_back(checks.string(i, 1)); });
    }
    const Result history = c_.exec(rows::kClockHistory);
    for (int i = 0; i < history.rows(); ++i) {
        timesOf(out, history.integer(i, 0), [&](SeriesInfo& s) {
            s.clockHistory.push_back(rows::clockChange(Row(history, i)));
        });
    }
    return out;
}

void PgStore::setTimeBasis(std::int64_t series, const std::string& basis) {
    c_.exec(numbered(rows::kSetTimeBasis), {decimal(series), basis});
}

void PgStore::addClockCheck(std::int64_t series, const std::string& check) {
    c_.exec(numbered(rows::kAddClockCheck), {decimal(series), check});
}

std::vector<ImportEntry> PgStore::importLog(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kImportLog), {decimal(series)});
    std::vector<ImportEntry> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::importEntry(Row(r, i)));
    }
    return out;
}

// Gives the header stored when the series was made, or nothing for an unknown series. The target's
// size is passed along, so the stored bytes are read as one whole header.
std::optional<logger::LogHeader> PgStore::headerOf(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kHeaderOf), {decimal(series)});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    logger::LogHeader h;
    fromByteaText(r.at(0, 0), h.bytes.data(), h.bytes.size());
    return h;
}

}  // namespace

// Connecting and any making or upgrading of the schema happen within this call, so it can take
// long on an old archive and throws when they fail.
std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    return archiveOver(std::make_unique<PgStore>(uri));
}

}  // namespace archive
