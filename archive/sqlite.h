#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A thin layer over SQLite's C API: a connection and its prepared statements as objects
// that close themselves, every failing step an IoError naming the archive file and
// SQLite's own words.
namespace archive::sqlite {

class Database;

// SQLite's words for the last failure on the connection, with the system's reason where a
// file step failed.
std::string causeOf(sqlite3* db);

class Statement {
  public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by position, from 1.
    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, std::string_view text);
    Statement& bind(int i, std::span<const std::uint8_t> blob);
    Statement& bind(int i, std::nullopt_t);
    template <typename T>
    Statement& bind(int i, const std::optional<T>& v) {
        return v ? bind(i, static_cast<std::int64_t>(*v)) : bind(i, std::nullopt);
    }

    // The next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::span<const std::uint8_t> blob(int column) const;
    // A blob copied into `out`, as much of it as fits.
    void bytesInto(int column, std::span<std::uint8_t> out) const;

  private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
  public:
    // ReadOnly: nothing is written, but SQLite makes the write-ahead log's files beside an
    // archive when they are not there. Unchanging: the file read as it stands, with no
    // lock and no other file, for an archive that no connection is writing.
    enum class Open { Existing, CreateIfMissing, ReadOnly, Unchanging };
    Database(const std::filesystem::path& path, Open mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(std::string_view sql);
    // For an end whose failure loses nothing (a rollback, a read's release): no error.
    void execUnchecked(const char* sql) noexcept;
    // One value of a one-row query.
    std::int64_t integer(std::string_view sql);
    std::int64_t lastInsertId() const;
    // Puts the file in write-ahead-log mode. That needs the file to itself for a moment, and
    // SQLite does not wait for it as it waits for a lock: programs that open a new archive
    // together take turns here, each for at most as long as it would wait for a lock.
    void useWriteAheadLog();

    sqlite3* handle() const noexcept { return db_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // Throws the IoError of the last failing call on this connection.
    [[noreturn]] void fail(const char* action) const;

  private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

// A transaction that is rolled back unless committed: an exception anywhere inside leaves
// the archive as it was. BEGIN IMMEDIATE takes the write lock at once, so two writers
// queue at the start rather than one failing at its first write.
class Transaction {
  public:
    explicit Transaction(Database& db, bool write = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& db_;
    bool open_ = true;
};

}  // namespace archive::sqlite
