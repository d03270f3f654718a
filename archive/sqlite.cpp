/*
 * Wraps SQLite's connection, statements and transactions in objects that release them, and turns
 * failures into IoError with a cause taken from the connection. Since SQLite keeps only the latest
 * error there, the cause is read before another call can replace it. Statement and Transaction
 * hold a reference to their Database, which must outlive them. A Statement is bound, stepped and
 * read column by column, then reset before it is bound again.
 */
#include "archive/sqlite.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace archive::sqlite {

using platform::IoError;

namespace {

// How long a step waits for another writer before it fails with "database is locked".
constexpr int kBusyMilliseconds = 30000;

// A file's name as an SQLite URI, which carries the options of a read-only open: '/' between
// folders on every system, a drive letter after a '/', and the characters a URI reads as
// its own escaped.
std::string uriOf(const std::filesystem::path& path, const char* options) {
    const auto generic = path.generic_u8string();
    std::string uri = "file:";
    if (path.has_root_name() || path.has_root_directory()) {
        uri += "//";
        if (!path.has_root_directory() || generic.front() != u8'/') {
            uri += '/';
        }
    }
    for (const char8_t c8 : generic) {
        const char c = static_cast<char>(c8);
        // Left as they are, '?' would start the options, '#' would end the name and '%' would
        // start an escape. '#' is 0x23, so it is written "%23".
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            uri += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + "?" + options;
}

}  // namespace

std::string causeOf(sqlite3* db) {
    std::string cause = sqlite3_errmsg(db);
    // SQLite's words for a failing file step ("disk I/O error", "unable to open database
    // file") say nothing a user can act on: the system's reason goes with them.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    // The mask reduces an extended code to its primary one: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR.
    if (code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY ||
        code == SQLITE_PERM) {
        if (const int system = sqlite3_system_errno(db); system != 0) {
            cause += " (" + platform::os::systemErrorText(system) + ")";
        }
    }
    return cause;
}

Database::Database(const std::filesystem::path& path, Open mode) : path_(path) {
    // Without SQLite's own mutex on the connection, two threads must not use one Database at the
    // same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
        case Open::Existing:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Open::CreateIfMissing:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case Open::ReadOnly:
        case Open::Unchanging:
            // SQLITE_OPEN_URI makes SQLite read the name as a URI, which is how mode and immutable
            // reach it.
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            break;
    }
    // SQLite takes file names as UTF-8 on every system.
    const std::string name = mode == Open::ReadOnly     ? uriOf(path, "mode=ro")
                             : mode == Open::Unchanging ? uriOf(path, "mode=ro&immutable=1")
                                                        : platform::pathText(path);
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed. The cause is copied first, and db_ can be null only when SQLite could not
        // allocate the handle.
        std::string cause = db_ ? causeOf(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw IoError("Cannot open the archive", path_, cause);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
}

Database::~Database() {
    // The v2 close accepts statements that are not finalized yet: SQLite then frees the connection
    // with the last of them.
    sqlite3_close_v2(db_);
}

void Database::fail(const char* action) const {
    throw IoError(action, path_, causeOf(db_));
}

void Database::execUnchecked(const char* sql) noexcept {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs text that ends in a zero, which a string_view does not promise.
    const std::string s(sql);
    if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("Cannot use the archive");
    }
}

std::int64_t Database::integer(std::string_view sql) {
    Statement q(*this, sql);
    // A query without a row gives 0, and so does a NULL value; a caller cannot tell these from a
    // stored 0.
    return q.step() ? q.integer(0) : 0;
}

// Asks for the mode again and again until SQLite answers "wal", another error comes or the time is
// up. A steady clock keeps the limit unaffected by changes to the system time.
void Database::useWriteAheadLog() {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &q, nullptr) != SQLITE_OK) {
            fail("Cannot use the archive");
        }
        const int rc = sqlite3_step(q);
        const bool wal =
            rc == SQLITE_ROW &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "wal") == 0;
        // Finalized on each round before any return, throw or sleep, so no statement is left open
        // on the connection.
        sqlite3_finalize(q);
        if (wal) {
            return;
        }
        // A row with another mode and a busy result both lead to another try; extended busy codes
        // count as busy through the mask.
        if (rc != SQLITE_ROW && (rc & 0xff) != SQLITE_BUSY) {
            fail("Cannot use the archive");
        }
        if (std::chrono::steady_clock::now() >= until) {
            throw IoError("Cannot use the archive", path_, "database is locked");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
    // Only the first statement in the text is compiled; SQL with several statements belongs in
    // Database::exec.
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        db_.fail("Cannot use the archive");
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int i, std::int64_t v) {
    if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) {
        db_.fail("Cannot use the archive");
    }
    return *this;
}

Statement& Statement::bind(int i, std::string_view text) {
    // An empty view may have no data at all, which SQLite would take for NULL.
    if (sqlite3_bind_text64(stmt_, i, text.empty() ? "" : text.data(), text.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        db_.fail("Cannot use the archive");
    }
    return *this;
}

Statement& Statement::bind(int i, std::span<const std::uint8_t> blob) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer may change or go
    // once bind returns.
    if (sqlite3_bind_blob64(stmt_, i, blob.data(), blob.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        db_.fail("Cannot use the archive");
    }
    return *this;
}

Statement& Statement::bind(int i, std::nullopt_t) {
    if (sqlite3_bind_null(stmt_, i) != SQLITE_OK) {
        db_.fail("Cannot use the archive");
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The step's own error, before a reset could replace it.
    const std::string cause = causeOf(db_.handle());
    // Makes the statement ready for another use after the failure; its bindings stay.
    sqlite3_reset(stmt_);
    throw IoError("Cannot use the archive", db_.path(), cause);
}

// Steps to the end, discarding rows if there are some. When a step throws, the reset below is not
// reached and the bindings remain.
void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset alone keeps the old values. Clearing them means that a parameter not bound
    // again is NULL, not a leftover of the previous run.
    sqlite3_clear_bindings(stmt_);
}

// Columns count from 0, unlike the parameters of bind. NULL reads as 0; optionalInteger keeps the
// two apart.
std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // Asked for after the text, because sqlite3_column_text may convert the value and so change
    // its length. Taking the length also keeps zero bytes inside the text.
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}

// The span points into SQLite's memory and holds only until the statement is stepped, reset or
// destroyed, or the column is read as another type; copy what must last longer.
std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return {p, static_cast<std::size_t>(n)};
}

void Statement::bytesInto(int column, std::span<std::uint8_t> out) const {
    const auto bytes = blob(column);
    // Copies the shorter of the two lengths: 8 bytes into a span of 16 leave its last 8 as they
    // were, and of 20 bytes the first 16 are taken.
    std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
}

Transaction::Transaction(Database& db, bool write) : db_(db) {
    // A plain BEGIN takes no lock yet; SQLite starts the read transaction at the first statement
    // that reads.
    db_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (open_) {
        // Calls SQLite directly and ignores the result, since a destructor that may run during an
        // exception must not throw another.
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Cleared only after COMMIT succeeded: if exec throws, open_ is still true and the destructor
    // rolls back.
    open_ = false;
}

}  // namespace archive::sqlite
