/*
 * Runs SQL over one libpq connection and turns failures into exceptions. Statements, scripts and
 * COPY pass through check() or fail(), which choose between ImportRace and IoError by the server's
 * SQLSTATE and the connection's state. A query sent ahead leaves a pointer to its owner's Prefetch
 * in the connection, and the next request calls settle() first, since libpq needs a command's
 * results read to the end before it takes another. The helpers at the top convert numbers and
 * bytes to and from the server's text.
 */
#include "archive/pq.h"

#include <charconv>
#include <cstring>

#include "archive/store.h"
#include "platform/platform.h"
#include "platform/sha256.h"

namespace archive::pq {

using platform::IoError;

namespace {

// Expects a hex digit of either case: setting bit 0x20 lowers a letter, so 'B' becomes 'b' and
// gives 11.
int hexDigit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    // libpq starts its own lines with "ERROR:  ".
    if (s.rfind("ERROR:  ", 0) == 0) {
        s.erase(0, 8);
    }
    return s;
}

}  // namespace

IoError serverError(const char* action, const std::string& location, std::string cause) {
    return IoError::at(std::string(action), location, std::move(cause));
}

std::string decimal(std::int64_t v) {
    return std::to_string(v);
}

Param optionalDecimal(const std::optional<std::int64_t>& v) {
    return v ? Param(decimal(*v)) : std::nullopt;
}

std::int64_t decimalValue(const char* s) {
    std::int64_t v = 0;
    // from_chars leaves v alone when it finds no number, so the empty string libpq gives for a
    // NULL yields 0.
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

std::string byteaText(std::span<const std::uint8_t> bytes) {
    return "\\x" + platform::hexText(bytes);
}

// Text without the \x prefix leaves `out` untouched, and short text leaves its tail untouched:
// \x0aff sets two bytes, 10 and 255.
void fromByteaText(const char* s, std::uint8_t* out, std::size_t n) {
    if (s[0] != '\\' || s[1] != 'x') {
        return;
    }
    s += 2;
    for (std::size_t i = 0; i < n && s[0] && s[1]; ++i, s += 2) {
        out[i] = static_cast<std::uint8_t>(hexDigit(s[0]) << 4 | hexDigit(s[1]));
    }
}

std::string numbered(std::string_view sql) {
    std::string out;
    int n = 0;
    for (const char c : sql) {
        // Every ? counts as a placeholder, even inside a quoted literal: "a = ? AND b = ?" becomes
        // "a = $1 AND b = $2".
        if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

Connection::Connection(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
    // As the user gave it, without its password: libpq's own idea of the host would
    // show one of several hosts, an IPv6 address unbracketed, a socket folder as a host.
    location_ = shownLocation(uri);
    if (!c_ || PQstatus(c_) != CONNECTION_OK) {
        std::string cause = c_ ? trimmed(PQerrorMessage(c_)) : "out of memory";
        // libpq's bare words for a server that wants a password it was not given.
        if (cause.find("fe_sendauth: no password supplied") != std::string::npos) {
            cause = "the server asks for a password: put it in " +
                    platform::os::serverPasswordFile() + " (or PGPASSWORD)";
        }
        // The destructor does not run when a constructor throws, so the handle is released here,
        // after its message was copied into `cause`.
        PQfinish(c_);
        c_ = nullptr;
        throw serverError("Cannot open the archive", location_, cause);
    }
    // Messages of the server in plain words, no notices on the terminal.
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params, Values form) {
    settle();
    std::vector<const char*> values;
    for (const Param& p : params) {
        // These pointers borrow the strings in `params`; a null pointer is how libpq is told NULL.
        values.push_back(p ? p->c_str() : nullptr);
    }
    Result r(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, form == Values::Binary ? 1 : 0));
    check(r);
    return r;
}

void Connection::script(const std::string& sql) {
    settle();
    Result r(PQexec(c_, sql.c_str()));
    check(r);
}

void Connection::sendAhead(const std::string& sql, Prefetch& into) {
    settle();
    if (PQsendQueryParams(c_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) != 1) {
        fail(nullptr);
    }
    into.pending = true;
    // Only the address is kept, so `into` must stay alive and in place until settle() has filled
    // it.
    pending_ = &into;
}

void Connection::takeIn() {
    if (pending_ != nullptr) {
        PQconsumeInput(c_);
    }
}

void Connection::settle() {
    if (pending_ == nullptr) {
        return;
    }
    Prefetch& p = *std::exchange(pending_, nullptr);
    p.pending = false;
    p.result.emplace(PQgetResult(c_));
    // Reading on until null is what makes the connection ready for its next command.
    while (PGresult* more = PQgetResult(c_)) {
        PQclear(more);
    }
}

void Connection::check(const Result& r) const {
    const auto status = PQresultStatus(r.raw());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        fail(r.raw());
    }
}

void Connection::copyIn(
    const std::string& sql,
    const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
    settle();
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
    // Rows gather into chunks of at least 65536 bytes before they are sent. `produce` must not run
    // other statements on this connection, which stays in COPY mode until PQputCopyEnd.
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
    // The server reports rows it rejected only here, once the data has ended.
    Result end(PQgetResult(c_));
    check(end);
    while (PGresult* more = PQgetResult(c_)) {
        PQclear(more);
    }
}

// Without a result, the message comes from the connection and there is no SQLSTATE, so no
// ImportRace can arise.
void Connection::fail(PGresult* r) const {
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

}  // namespace archive::pq
