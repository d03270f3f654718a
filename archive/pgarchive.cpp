#include "archive/pgarchive.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/importfacts.h"
#include "archive/pgschema.h"
#include "archive/store.h"
#include "logger/decoders.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/sha256.h"

namespace archive {

using platform::IoError;

namespace {

constexpr int kSchemaVersion = 1;
// Taken while the schema is made, so two first imports do not both make it.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(5149284)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(5149284)";
// Rows a pass fetches at a time: memory stays flat with the series' length.
constexpr int kFetchRows = 20000;

using Param = std::optional<std::string>;

// An error naming the server as IoError names a file, its address as written.
IoError serverError(const char* action, const std::string& location, std::string cause) {
    return IoError::at(std::string(action), location, std::move(cause));
}

std::string text(std::int64_t v) {
    return std::to_string(v);
}

Param optionalText(const std::optional<std::int64_t>& v) {
    return v ? Param(text(*v)) : std::nullopt;
}

std::string byteaText(std::span<const std::uint8_t> bytes) {
    return "\\x" + platform::hexText(bytes);
}

int hexDigit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A bytea in the server's hex output into `out`, at most `n` bytes.
void fromByteaText(const char* s, std::uint8_t* out, std::size_t n) {
    if (s[0] != '\\' || s[1] != 'x') {
        return;
    }
    s += 2;
    for (std::size_t i = 0; i < n && s[0] && s[1]; ++i, s += 2) {
        out[i] = static_cast<std::uint8_t>(hexDigit(s[0]) << 4 | hexDigit(s[1]));
    }
}

std::int64_t number(const char* s) {
    std::int64_t v = 0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// The server's location without its password, for messages.
std::string withoutPassword(PGconn* c, const std::string& uri) {
    if (!c) {
        return uri.substr(0, uri.find('?'));
    }
    std::string s = "postgresql://";
    const char* user = PQuser(c);
    if (user && *user) {
        s += std::string(user) + "@";
    }
    const char* host = PQhost(c);
    s += host && *host ? host : "localhost";
    const char* port = PQport(c);
    if (port && *port) {
        s += std::string(":") + port;
    }
    s += std::string("/") + PQdb(c);
    return s;
}

class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r_); }
    bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    const char* at(int row, int col) const { return PQgetvalue(r_, row, col); }
    std::int64_t integer(int row, int col) const { return number(at(row, col)); }
    std::optional<std::int64_t> optionalInteger(int row, int col) const {
        return null(row, col) ? std::nullopt : std::optional(integer(row, col));
    }
    std::string string(int row, int col) const { return at(row, col); }
    PGresult* raw() const { return r_; }

  private:
    PGresult* r_;
};

class Connection {
  public:
    explicit Connection(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
        location_ = withoutPassword(c_, uri);
        if (!c_ || PQstatus(c_) != CONNECTION_OK) {
            const std::string cause = c_ ? trimmed(PQerrorMessage(c_)) : "out of memory";
            PQfinish(c_);
            c_ = nullptr;
            throw serverError("Cannot open the archive", location_, cause);
        }
        // Messages of the server in plain words, no notices on the terminal.
        PQsetNoticeProcessor(
            c_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& location() const { return location_; }
    // Passes open on this connection, and cursors ever named on it.
    int passes = 0;
    int cursors = 0;

    Result exec(const std::string& sql, const std::vector<Param>& params = {}) {
        std::vector<const char*> values;
        for (const Param& p : params) {
            values.push_back(p ? p->c_str() : nullptr);
        }
        Result r(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
        check(r);
        return r;
    }
    // Several statements without parameters, as one string.
    void script(const std::string& sql) {
        Result r(PQexec(c_, sql.c_str()));
        check(r);
    }

    // COPY ... FROM STDIN: `produce` hands text rows to `put`.
    void copyIn(const std::string& sql,
                const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
        {
            Result start(PQexec(c_, sql.c_str()));
            if (PQresultStatus(start.raw()) != PGRES_COPY_IN) {
                check(start);
            }
        }
        std::string buffer;
        const auto flush = [&] {
            if (!buffer.empty() &&
                PQputCopyData(c_, buffer.data(), static_cast<int>(buffer.size())) != 1) {
                fail(nullptr);
            }
            buffer.clear();
        };
        produce([&](std::string_view row) {
            buffer += row;
            if (buffer.size() >= (1 << 16)) {
                flush();
            }
        });
        flush();
        if (PQputCopyEnd(c_, nullptr) != 1) {
            fail(nullptr);
        }
        Result end(PQgetResult(c_));
        check(end);
        while (PGresult* more = PQgetResult(c_)) {
            PQclear(more);
        }
    }

    [[noreturn]] void fail(PGresult* r) const {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string message = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(c_));
        // Lost a race with another import: the caller tries again.
        if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 ||
                      std::strcmp(state, "23505") == 0)) {
            throw ImportRace(message);
        }
        if (PQstatus(c_) != CONNECTION_OK) {
            throw serverError("Lost the archive server", location_, message);
        }
        throw serverError("Cannot use the archive", location_, message);
    }

  private:
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
            s.pop_back();
        }
        // libpq starts its own lines with "ERROR:  ".
        if (s.rfind("ERROR:  ", 0) == 0) {
            s.erase(0, 8);
        }
        return s;
    }
    void check(const Result& r) const {
        const auto status = PQresultStatus(r.raw());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            fail(r.raw());
        }
    }

    PGconn* c_;
    std::string location_;
};

logger::LogRecord recordOf(const char* bytea) {
    logger::LogRecord r;
    fromByteaText(bytea, r.bytes.data(), r.bytes.size());
    return r;
}

std::optional<logger::Minutes> minutes(std::optional<std::int64_t> v) {
    return v ? std::optional(static_cast<logger::Minutes>(*v)) : std::nullopt;
}

// A download's records through a cursor, a block of rows at a time.
class PgRecords final : public StoredRecords {
  public:
    // Passes may nest (a chart open while a table is written): the first begins the read
    // transaction, the last ends it; each has a cursor of its own.
    PgRecords(Connection& c, bool pass)
        : c_(c), pass_(pass), cursor_("records" + std::to_string(++c.cursors)) {
        if (pass_ && c_.passes++ == 0) {
            c_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        }
    }
    ~PgRecords() override {
        try {
            closeCursor();
            if (pass_ && --c_.passes == 0) {
                c_.exec("COMMIT");
            }
        } catch (const std::exception&) {
            // A read transaction has nothing to keep: a failing end loses nothing.
        }
    }

    void openDownload(std::int64_t download) override {
        closeCursor();
        c_.exec("DECLARE " + cursor_ +
                " NO SCROLL CURSOR FOR SELECT position, bytes, state, earlier_download, "
                "earlier_position FROM record WHERE download = " +
                text(download) + " ORDER BY position");
        open_ = true;
        block_.reset();
        row_ = 0;
    }
    bool next(StoredRecord& out) override {
        if (!open_) {
            return false;
        }
        if (!block_ || row_ >= block_->rows()) {
            block_.emplace(c_.exec("FETCH " + std::to_string(kFetchRows) + " FROM " + cursor_));
            row_ = 0;
            if (block_->rows() == 0) {
                closeCursor();
                return false;
            }
        }
        const Result& b = *block_;
        out.position = b.integer(row_, 0);
        out.record = recordOf(b.at(row_, 1));
        out.state = static_cast<State>(b.integer(row_, 2));
        out.earlier = b.null(row_, 3)
                          ? std::nullopt
                          : std::optional(RecordPlace{b.integer(row_, 3), b.integer(row_, 4)});
        ++row_;
        return true;
    }
    logger::LogRecord recordAt(const RecordPlace& place) override {
        const Result r = c_.exec("SELECT bytes FROM record WHERE download = $1 AND position = $2",
                                 {text(place.download), text(place.position)});
        return r.rows() > 0 ? recordOf(r.at(0, 0)) : logger::LogRecord{};
    }

  private:
    void closeCursor() {
        if (open_) {
            open_ = false;
            block_.reset();
            c_.exec("CLOSE " + cursor_);
        }
    }

    Connection& c_;
    bool pass_;
    std::string cursor_;
    bool open_ = false;
    std::optional<Result> block_;
    int row_ = 0;
};

class PgStore final : public Store {
  public:
    explicit PgStore(const std::string& uri) : c_(uri) { prepare(); }

    std::string location() const override { return c_.location(); }
    std::filesystem::path file() const override { return {}; }
    void beginImport() override { c_.exec("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    void commit() override { c_.exec("COMMIT"); }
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
    void addRecords(std::int64_t download,
                    const std::function<void(const Records&)>& each) override;
    void setVerdicts(const std::vector<GroupMember>& changed) override;
    void addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) override {
        c_.exec(
            "UPDATE series SET records = records + $1, conflicts = conflicts + $2 WHERE id = $3",
            {text(records), text(conflicts), text(series)});
    }
    void logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) override;
    std::unique_ptr<StoredRecords> records(bool pass) override {
        return std::make_unique<PgRecords>(c_, pass);
    }
    std::vector<SeriesInfo> series() override;
    std::vector<ImportEntry> importLog(std::int64_t series) override;
    std::optional<logger::LogHeader> headerOf(std::int64_t series) override;
    void backup(const std::filesystem::path&) override {
        throw serverError("Cannot back up", c_.location(),
                          "a server archive is backed up on the server (pg_dump); copy it "
                          "into a file with \"copy --to FILE\"");
    }

  private:
    void prepare();

    Connection c_;
};

void PgStore::prepare() {
    const auto version = [&]() -> std::optional<std::int64_t> {
        const Result exists = c_.exec("SELECT to_regclass('archive_meta') IS NOT NULL");
        if (exists.string(0, 0) != "t") {
            return std::nullopt;
        }
        const Result v = c_.exec("SELECT value FROM archive_meta WHERE name = 'schema_version'");
        return v.rows() > 0 ? std::optional(v.integer(0, 0)) : std::nullopt;
    };
    auto found = version();
    if (!found) {
        c_.exec(kSchemaLock);
        try {
            if (!version()) {
                c_.script(kPgSchemaSql);
            }
        } catch (...) {
            c_.exec(kSchemaUnlock);
            throw;
        }
        c_.exec(kSchemaUnlock);
        found = version();
    }
    if (found && *found > kSchemaVersion) {
        throw IoError::about(c_.location(), "is an archive of a newer version (" +
                                                std::to_string(*found) +
                                                ") than this program reads (" +
                                                std::to_string(kSchemaVersion) + ")");
    }
}

std::int64_t PgStore::seriesFor(const logger::LogHeader& h) {
    const std::string identity = byteaText(seriesIdentity(h));
    c_.exec(
        "INSERT INTO series (identity, station, extension, header, base_type, base_scale, "
        "base_unit, base_divider, ext_type, ext_scale, ext_unit, ext_divider) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
        "ON CONFLICT (identity) DO NOTHING",
        {identity, logger::serialNumber(h.BaseSerialText()),
         logger::serialNumber(h.ExtSerialText()), byteaText(h.bytes), text(h.BaseType()),
         text(h.BaseScale()), std::string(logger::unitName(h.BaseType(), h.BaseScale())),
         text(logger::readingDivider(h.BaseType(), h.BaseScale())), text(h.ExtType()),
         text(h.ExtScale()), std::string(logger::unitName(h.ExtType(), h.ExtScale())),
         text(logger::readingDivider(h.ExtType(), h.ExtScale()))});
    // The series' row held until the import ends: imports of one station take turns, of
    // other stations run side by side.
    const Result r = c_.exec("SELECT id FROM series WHERE identity = $1 FOR UPDATE", {identity});
    return r.integer(0, 0);
}

std::optional<KnownDownload> PgStore::downloadWithDigest(const std::string& sha256) {
    const Result r = c_.exec(
        "SELECT d.id, d.name, d.series, s.station FROM download d JOIN series s "
        "ON s.id = d.series WHERE d.sha256 = $1",
        {sha256});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    return KnownDownload{.id = r.integer(0, 0),
                         .name = r.string(0, 1),
                         .series = r.integer(0, 2),
                         .station = r.string(0, 3)};
}

std::vector<StoredDownload> PgStore::downloadsOf(std::int64_t series) {
    const Result r = c_.exec(
        "SELECT id, name, path, records, first_valid, min_valid, max_valid, without_time, "
        "size, sha256 FROM download WHERE series = $1",
        {text(series)});
    std::vector<StoredDownload> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back({.id = r.integer(i, 0),
                       .name = r.string(i, 1),
                       .path = r.string(i, 2),
                       .size = r.integer(i, 8),
                       .sha256 = r.string(i, 9),
                       .records = r.integer(i, 3),
                       .first = minutes(r.optionalInteger(i, 4)),
                       .minValid = minutes(r.optionalInteger(i, 5)),
                       .maxValid = minutes(r.optionalInteger(i, 6)),
                       .withoutTime = r.integer(i, 7)});
    }
    return out;
}

std::int64_t PgStore::addDownload(std::int64_t series, const NewDownload& d) {
    const Result r = c_.exec(
        "INSERT INTO download (series, name, path, size, sha256, imported_at, records, "
        "first_valid, min_valid, max_valid, without_time) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
        {text(series), d.name, d.path, text(d.size), d.sha256, d.importedAt, text(d.records),
         optionalText(d.first), optionalText(d.minValid), optionalText(d.maxValid),
         text(d.withoutTime)});
    return r.integer(0, 0);
}

void PgStore::addRecords(std::int64_t download, const std::function<void(const Records&)>& each) {
    // COPY: one stream of rows rather than a round trip per record.
    const std::string prefix = text(download) + "\t";
    c_.copyIn(
        "COPY record (download, position, bytes, state, earlier_download, earlier_position) "
        "FROM STDIN",
        [&](const std::function<void(std::string_view)>& put) {
            std::string row;
            each([&](std::int64_t position, const logger::LogRecord& r, State state,
                     const std::optional<RecordPlace>& earlier) {
                // In COPY's text a backslash is written twice: \\x then hex digits.
                row = prefix + text(position) + "\t\\" + byteaText(r.bytes) + "\t" +
                      text(static_cast<int>(state)) + "\t" +
                      (earlier ? text(earlier->download) + "\t" + text(earlier->position)
                               : std::string("\\N\t\\N")) +
                      "\n";
                put(row);
            });
        });
}

void PgStore::setVerdicts(const std::vector<GroupMember>& changed) {
    if (changed.empty()) {
        return;
    }
    c_.exec(
        "CREATE TEMP TABLE IF NOT EXISTS verdict (download BIGINT, position INTEGER, "
        "state SMALLINT, earlier_download BIGINT, earlier_position INTEGER) "
        "ON COMMIT DELETE ROWS");
    c_.copyIn("COPY verdict FROM STDIN", [&](const std::function<void(std::string_view)>& put) {
        for (const GroupMember& m : changed) {
            put(text(m.place.download) + "\t" + text(m.place.position) + "\t" +
                text(static_cast<int>(m.state)) + "\t" +
                (m.earlier ? text(m.earlier->download) + "\t" + text(m.earlier->position)
                           : std::string("\\N\t\\N")) +
                "\n");
        }
    });
    c_.exec(
        "UPDATE record r SET state = v.state, earlier_download = v.earlier_download, "
        "earlier_position = v.earlier_position FROM verdict v "
        "WHERE r.download = v.download AND r.position = v.position");
    c_.exec("DELETE FROM verdict");
}

void PgStore::logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) {
    c_.exec(
        "INSERT INTO import_log (series, download, name, size, sha256, imported_at, read, "
        "added, duplicates, conflicts, same_as) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
        {text(series), text(download), e.name, text(e.size), e.sha256, e.importedAt, text(e.read),
         text(e.added), text(e.duplicates), text(e.conflicts),
         e.sameAs.empty() ? Param() : Param(e.sameAs)});
}

std::vector<SeriesInfo> PgStore::series() {
    const Result r = c_.exec(
        "SELECT s.id, s.station, s.extension, s.header, s.records, s.conflicts, "
        "min(d.min_valid), max(d.max_valid), count(d.id), min(d.id) "
        "FROM series s JOIN download d ON d.series = s.id "
        "GROUP BY s.id ORDER BY s.station, min(d.id)");
    std::vector<SeriesInfo> out;
    for (int i = 0; i < r.rows(); ++i) {
        SeriesInfo s;
        s.id = r.integer(i, 0);
        s.station = r.string(i, 1);
        s.extension = r.string(i, 2);
        fromByteaText(r.at(i, 3), s.header.bytes.data(), s.header.bytes.size());
        s.records = r.integer(i, 4);
        s.conflicts = r.integer(i, 5);
        s.first = minutes(r.optionalInteger(i, 6));
        s.last = minutes(r.optionalInteger(i, 7));
        s.downloads = r.integer(i, 8);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ImportEntry> PgStore::importLog(std::int64_t series) {
    const Result r = c_.exec(
        "SELECT name, size, sha256, imported_at, read, added, duplicates, conflicts, "
        "coalesce(same_as, '') FROM import_log WHERE series = $1 ORDER BY id",
        {text(series)});
    std::vector<ImportEntry> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back({.name = r.string(i, 0),
                       .size = r.integer(i, 1),
                       .sha256 = r.string(i, 2),
                       .importedAt = r.string(i, 3),
                       .read = r.integer(i, 4),
                       .added = r.integer(i, 5),
                       .duplicates = r.integer(i, 6),
                       .conflicts = r.integer(i, 7),
                       .sameAs = r.string(i, 8)});
    }
    return out;
}

std::optional<logger::LogHeader> PgStore::headerOf(std::int64_t series) {
    const Result r = c_.exec("SELECT header FROM series WHERE id = $1", {text(series)});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    logger::LogHeader h;
    fromByteaText(r.at(0, 0), h.bytes.data(), h.bytes.size());
    return h;
}

}  // namespace

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    return archiveOver(std::make_unique<PgStore>(uri));
}

}  // namespace archive
