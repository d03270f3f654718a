#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ioerror.h"

// A thin layer over libpq: a connection and its results as objects that close themselves,
// every failing step an IoError naming the server as the user wrote it (never its
// password), and a lost race an ImportRace for the import to try again.
namespace archive::pq {

// A parameter as the server reads it in text; none is SQL's NULL.
using Param = std::optional<std::string>;

// An error naming the server as IoError names a file, its address as written.
platform::IoError serverError(const char* action, const std::string& location, std::string cause);

// An integer as the server reads it in text, and back.
std::string decimal(std::int64_t v);
Param optionalDecimal(const std::optional<std::int64_t>& v);
std::int64_t decimalValue(const char* s);

// A bytea in the server's hex text, and back into `out`, at most `n` bytes.
std::string byteaText(std::span<const std::uint8_t> bytes);
void fromByteaText(const char* s, std::uint8_t* out, std::size_t n);

// Integers in the server's binary format: big-endian, two's complement.
template <typename T>
void putBig(std::string& out, T v) {
    using U = std::make_unsigned_t<T>;
    for (int shift = 8 * (static_cast<int>(sizeof(T)) - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>(static_cast<U>(v) >> shift & 0xff);
    }
}
template <typename T>
T getBig(const char* p) {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        v = static_cast<std::make_unsigned_t<T>>(v << 8 | static_cast<unsigned char>(p[i]));
    }
    return static_cast<T>(v);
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
    int length(int row, int col) const { return PQgetlength(r_, row, col); }
    std::int64_t integer(int row, int col) const { return decimalValue(at(row, col)); }
    std::optional<std::int64_t> optionalInteger(int row, int col) const {
        return null(row, col) ? std::nullopt : std::optional(integer(row, col));
    }
    std::string string(int row, int col) const { return at(row, col); }
    PGresult* raw() const { return r_; }

  private:
    PGresult* r_;
};

// One row of a result, read as the archive's shared row mappings read (archive/storerows.h).
class Row {
  public:
    Row(const Result& r, int row) : r_(r), row_(row) {}
    std::int64_t integer(int col) const { return r_.integer(row_, col); }
    std::optional<std::int64_t> optionalInteger(int col) const {
        return r_.optionalInteger(row_, col);
    }
    std::string text(int col) const { return r_.string(row_, col); }
    // A bytea copied into `out`, as much of it as fits.
    void bytesInto(int col, std::span<std::uint8_t> out) const {
        fromByteaText(r_.at(row_, col), out.data(), out.size());
    }

  private:
    const Result& r_;
    int row_;
};

// A statement written with `?` placeholders in the server's dialect: `$1`, `$2`, ...
std::string numbered(std::string_view sql);

// A query sent ahead, whose result its owner takes when it needs it; anything else the
// connection is asked meanwhile first collects it into `result`.
struct Prefetch {
    bool pending = false;
    std::optional<Result> result;
};

class Connection {
  public:
    explicit Connection(const std::string& uri);
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& location() const { return location_; }
    // Passes open on this connection.
    int passes = 0;

    // The form of a query's result values.
    enum class Values { Text, Binary };
    Result exec(const std::string& sql, const std::vector<Param>& params = {},
                Values values = Values::Text);
    // Several statements without parameters, as one string.
    void script(const std::string& sql);

    // Sends a query without parameters whose binary result `into` takes later: the server
    // works on it while the caller works on what it has.
    void sendAhead(const std::string& sql, Prefetch& into);
    // Takes in what has come of a query sent ahead, so the server is not held up by a full
    // socket while the caller works. A failed connection shows in that query's result.
    void takeIn();
    // The result of a query sent ahead is collected, unchecked: its owner checks it.
    void settle();
    void check(const Result& r) const;

    // COPY ... FROM STDIN: `produce` hands text rows to `put`.
    void copyIn(const std::string& sql,
                const std::function<void(const std::function<void(std::string_view)>&)>& produce);

    [[noreturn]] void fail(PGresult* r) const;

  private:
    PGconn* c_;
    std::string location_;
    Prefetch* pending_ = nullptr;
};

}  // namespace archive::pq
