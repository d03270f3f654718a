/*
 * Tells a server location from a file path, and turns locations, station serials and import errors
 * into text for messages. One scanner of connection strings serves both the recognition of a
 * server and the display that drops its password, so the two agree on where each value ends; URIs
 * are handled by plain text searches instead. Error texts are first joined into one line and then
 * matched against known phrases. No state is kept between calls and no archive is opened, so the
 * functions may be called in any order.
 */
#include "archive/archive.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ioerror.h"
#include "platform/platform.h"

namespace archive {

namespace {

bool isUri(const std::string& location) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test; it is case-sensitive.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

// The words libpq takes in a connection's "keyword = value" form.
constexpr std::string_view kConnectionKeywords[] = {
    "host",
    "hostaddr",
    "port",
    "dbname",
    "user",
    "password",
    "passfile",
    "channel_binding",
    "connect_timeout",
    "client_encoding",
    "options",
    "application_name",
    "fallback_application_name",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
    "replication",
    "gssencmode",
    "sslmode",
    "requiressl",
    "sslcompression",
    "sslcert",
    "sslkey",
    "sslpassword",
    "sslrootcert",
    "sslcrl",
    "sslcrldir",
    "sslsni",
    "requirepeer",
    "ssl_min_protocol_version",
    "ssl_max_protocol_version",
    "krbsrvname",
    "gsslib",
    "service",
    "target_session_attrs",
    "load_balance_hosts",
};

// A fixed set of ASCII characters, so the answer depends on no locale, and a negative char is
// harmless, as it would not be in std::isspace.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One "keyword = value" of a connection string, as libpq reads it: a value in single
// quotes may hold spaces and escapes its quote and backslash with a backslash.
struct Setting {
    std::size_t begin;  // where its keyword starts
    std::size_t end;    // one past its value
    std::string keyword;
};

// The settings of a connection string in libpq's "keyword = value" form into `out`;
// false when the text is not in that form.
bool settingsOf(const std::string& s, std::vector<Setting>& out) {
    // An empty or blank text leaves this list empty and still returns true, so callers that need a
    // setting must check for one.
    out.clear();
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && isSpace(s[i])) {
            ++i;
        }
        if (i == s.size()) {
            break;
        }
        Setting one{i, i, {}};
        while (i < s.size() && !isSpace(s[i]) && s[i] != '=') {
            one.keyword += s[i++];
        }
        while (i < s.size() && isSpace(s[i])) {
            ++i;
        }
        if (i == s.size() || s[i] != '=') {
            return false;
        }
        ++i;
        // Blanks after the equals sign are skipped before the value is read, so "host= dbname=x"
        // is one setting, host, with the value "dbname=x".
        while (i < s.size() && isSpace(s[i])) {
            ++i;
        }
        if (i < s.size() && s[i] == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i) {
                // Stepping over the escaped character keeps \' from ending the value. If the text
                // runs out before a closing quote, the whole string is rejected.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    ++i;
                }
            }
            if (i == s.size()) {
                return false;
            }
            ++i;
        } else {
            while (i < s.size() && !isSpace(s[i])) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    ++i;
                }
                ++i;
            }
        }
        one.end = i;
        out.push_back(std::move(one));
    }
    return true;
}

bool isKeywordForm(const std::string& location) {
    std::vector<Setting> settings;
    if (!settingsOf(location, settings) || settings.empty()) {
        return false;
    }
    // The first keyword decides, which leaves a file name with an equals sign a file:
    // "run=2.sqlite" scans as a setting, but "run" is not in the list.
    const std::string& first = settings.front().keyword;
    return std::find(std::begin(kConnectionKeywords), std::end(kConnectionKeywords), first) !=
           std::end(kConnectionKeywords);
}

}  // namespace

bool isServerLocation(const std::string& location) {
    return isUri(location) || isKeywordForm(location);
}

std::string importFailureCause(const std::exception& e) {
    // What went wrong in words a technician acts on; SQLite's and libpq's own words, which
    // are the same on every system, tell which.
    struct Kind {
        std::string_view says;
        const char* phrase;
    };
    static constexpr Kind kKinds[] = {
        {"database or disk is full", "the archive's disk is full"},
        {"could not extend file", "the archive server's disk is full"},
        {"No space left on device", "the archive server's disk is full"},
        {"database is locked", "the archive was locked by another program for too long"},
        {"Lost the archive server", "the connection to the archive server was lost"},
        {"permission denied", "this user may not write to the archive"},
        {"attempt to write a readonly database", "this user may not write to the archive"},
        {"Cannot write to the archive", "this user may not write to the archive"},
        {"Connection refused", "the archive server cannot be reached"},
        {"could not translate host name", "the archive server cannot be reached"},
        {"no pg_hba.conf entry", "the archive server does not let this user in"},
        {"password authentication failed", "the archive server does not let this user in"},
    };
    // libpq says a line for each address it tried: the file's line stays one.
    std::string what;
    for (std::string_view rest = e.what(); !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) {
            line.remove_prefix(1);
        }
        if (!line.empty()) {
            what.append(what.empty() ? "" : "; ").append(line);
        }
    }
    // The table's order decides, not the text's: with both "Connection refused" and "password
    // authentication failed" in it, the answer is that the server cannot be reached. The full text
    // follows in brackets; without a match it is returned alone.
    for (const Kind& k : kKinds) {
        if (what.find(k.says) != std::string::npos) {
            return std::string(k.phrase).append(" (").append(what).append(")");
        }
    }
    return what;
}

std::string notImported(const std::string& name, const std::exception& e) {
    return "\"" + name + "\" not imported: " + importFailureCause(e);
}

std::string defaultArchiveLocation() {
    if (const auto named = platform::os::environment("QUILLOGNT_ARCHIVE")) {
        return *named;
    }
    return platform::pathText(platform::os::userDataFolder() / "archive.sqlite");
}

std::string shownStation(const std::string& station) {
    std::string shown;
    for (const char c : station) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be escaped as control characters. They pass unchanged; 0x1b becomes \x1b.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr const char* kHex = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string shownLocation(const std::string& location) {
    if (!isUri(location)) {
        if (!isKeywordForm(location)) {
            return location;
        }
        // The settings as given, the password's left out.
        std::vector<Setting> settings;
        // The result needs no check, since isKeywordForm has just scanned the same text
        // successfully.
        settingsOf(location, settings);
        std::string shown;
        for (const Setting& one : settings) {
            // The others are copied from the original text, quotes and escapes included: "host=h
            // password='a b' user=u" gives "host=h user=u".
            if (one.keyword != "password") {
                shown.append(shown.empty() ? "" : " ")
                    .append(location, one.begin, one.end - one.begin);
            }
        }
        return shown;
    }
    std::string shown = location;
    const std::size_t user = shown.find("://") + 3;
    const std::size_t hostEnd = std::min(shown.find_first_of("/?", user), shown.size());
    // The last @ before the path or query ends the user part, so a password holding an @ is still
    // cut whole. hostEnd is at least `user`, so the subtraction cannot wrap.
    const std::size_t at = shown.rfind('@', hostEnd - 1);
    if (at != std::string::npos && at >= user) {
        const std::size_t colon = shown.find(':', user);
        // A colon after the @ introduces the port and stays; when there is no colon, npos is
        // larger than `at` and nothing is erased.
        if (colon < at) {
            shown.erase(colon, at - colon);
        }
    }
    // Searched for only after the erasure, which shifts the positions behind it.
    const std::size_t query = shown.find('?');
    if (query == std::string::npos) {
        return shown;
    }
    std::string kept;
    for (std::size_t from = query + 1; from <= shown.size();) {
        const std::size_t end = std::min(shown.find('&', from), shown.size());
        const std::string parameter = shown.substr(from, end - from);
        if (!parameter.empty() && parameter.rfind("password=", 0) != 0) {
            // The question mark comes back only with a parameter that is kept:
            // "?password=x&sslmode=require" becomes "?sslmode=require", and "?password=x" vanishes
            // entirely.
            kept.append(kept.empty() ? "?" : "&").append(parameter);
        }
        // After the last parameter `end` is the text's size, so this goes one past it and ends the
        // loop.
        from = end + 1;
    }
    return shown.substr(0, query) + kept;
}

}  // namespace archive
