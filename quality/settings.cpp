/*
 * Turns a TOML settings file into the tests of each quantity, and writes numbers and a commented
 * template back as text. readSettings() loads the bytes and parseSettings() cleans them, parses
 * them and walks the tables through nested lists of key handlers, down to a Reader that converts
 * single numbers. The numbers of ranges, thresholds and tolerances become whole thousandths, taken
 * from the digits in the text and not from the parsed double. Content that does not fit ends in a
 * SettingsError naming the file and the place, so a caller gets complete settings or none.
 * forSeries() afterwards drops the tests of quantities a series lacks.
 */
#include "quality/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <system_error>

#include "logger/decoders.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "platform/platform.h"

// One translation unit holds the TOML library, header-only; its parser reports failures by
// its result rather than by exceptions, so a broken file is a message like any other.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace quality {

namespace {

// The index is the quantity's number. parseSettings() relies on the order, three of the base and
// then three of the extension, and on each key being its device's name, a dot and the rest.
constexpr std::array<std::string_view, kQuantities> kKeys = {
    "base.value",      "base.temperature",      "base.counter",
    "extension.value", "extension.temperature", "extension.counter"};
// In the order of kKeys, as both are indexed by the same quantity number.
constexpr std::array<std::string_view, kQuantities> kNames = {
    "base value",      "base temperature",      "base counter",
    "extension value", "extension temperature", "extension counter"};

// Far beyond any reading, temperature or counter, and far inside what the comparisons can
// multiply without overflowing: a trillion units.
constexpr std::int64_t kMaxThousandths = 1'000'000'000'000'000;

// Owns neither the text nor the name, so both must outlive it. The text must be the very one the
// parser was given, because numberText() finds a literal again by the parser's line and column.
class Reader {
  public:
    Reader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    // Does not return, so callers go on after a failed check without a branch of their own.
    [[noreturn]] void refuse(const std::string& key, const std::string& why) const {
        throw SettingsError("\"" + name_ + "\": " + key + ": " + why);
    }

    // A number of the file in thousandths, exactly as written.
    std::int64_t thousandths(const toml::node& node, const std::string& key) const {
        if (const auto* i = node.as_integer()) {
            const std::int64_t v = i->get();
            // Checked before the multiplication: at most 10^12 units pass, so v * 1000 stays
            // within 10^15 and cannot overflow.
            if (v > kMaxThousandths / 1000 || v < -kMaxThousandths / 1000) {
                refuse(key, "a number out of range");
            }
            return v * 1000;
        }
        const auto* f = node.as_floating_point();
        if (!f) {
            refuse(key, "a number expected");
        }
        const double d = f->get();
        // TOML allows nan and inf as floats, and neither has digits to convert. Only a NaN differs
        // from itself.
        if (d != d || d == std::numeric_limits<double>::infinity() ||
            d == -std::numeric_limits<double>::infinity()) {
            refuse(key, "a number expected");
        }
        // The text the value was read from; the shortest text of the same double where it
        // cannot be found again (it always can: this is a safeguard, not a second rule).
        std::string written = numberText(node);
        double back = 0;
        const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(),
                                               back, std::chars_format::general);
        // The text counts only if it is used up to its last character and gives the same double
        // again; a wrong place in the file would otherwise slip in another number.
        if (written.empty() || ec != std::errc() || end != written.data() + written.size() ||
            back != d) {
            std::array<char, 64> buffer{};
            const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
            written.assign(buffer.data(), r.ptr);
        }
        return decimalThousandths(written, key);
    }

  private:
    // The characters of a float's literal in the text, its underscores left out.
    std::string numberText(const toml::node& node) const {
        const toml::source_position at = node.source().begin;
        if (!at) {
            return {};
        }
        // Walks to the start of the literal's line, then along its columns; both count from 1, so
        // the first line and the first column need no step.
        std::size_t p = 0;
        for (toml::source_index line = 1; line < at.line; ++line) {
            p = text_.find('\n', p);
            if (p == std::string_view::npos) {
                return {};
            }
            ++p;
        }
        // Columns count characters, not bytes.
        for (toml::source_index column = 1; column < at.column; ++column) {
            if (p >= text_.size() || text_[p] == '\n') {
                return {};
            }
            ++p;
            // Bytes of the form 10xxxxxx continue a UTF-8 character and belong to the column just
            // passed.
            while (p < text_.size() && (static_cast<unsigned char>(text_[p]) & 0xC0) == 0x80) {
                ++p;
            }
        }
        std::string s;
        // Ends at the first character no decimal float can hold, such as a comma, a space or a
        // closing bracket: "1_000.5, 2" gives "1000.5".
        for (; p < text_.size(); ++p) {
            const char c = text_[p];
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                c == 'E') {
                s += c;
            } else if (c != '_') {
                break;
            }
        }
        // std::from_chars takes no leading plus sign and would fail on one that TOML allows.
        if (!s.empty() && s.front() == '+') {
            s.erase(0, 1);
        }
        return s;
    }

    // "9.5" -> 9500, "1.5e-3" -> 1.5; a digit below the thousandths that is not 0 is refused.
    std::int64_t decimalThousandths(const std::string& s, const std::string& key) const {
        // Gathers the digits as one whole number and keeps its power of ten apart, so no binary
        // fraction is involved. "9.5" gives digits 95 and exponent 3 - 1 = 2, so 9500; "2.50e-2"
        // gives 250 and 3 - 2 - 2 = -1, drops one zero and ends at 25.
        std::size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            negative = s[i] == '-';
            ++i;
        }
        std::string digits;
        std::int64_t exponent = 3;  // of the last digit, counting to thousandths
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            digits += s[i];
        }
        if (i < s.size() && s[i] == '.') {
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
                digits += s[i];
                --exponent;
            }
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            bool negativeExponent = false;
            if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
                negativeExponent = s[i] == '-';
                ++i;
            }
            std::int64_t e = 0;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
                // The cap keeps a long exponent from overflowing e; a nonzero number with an
                // exponent that large is out of range or too fine in any case.
                e = std::min<std::int64_t>(e * 10 + (s[i] - '0'), 100'000);
            }
            exponent += negativeExponent ? -e : e;
        }
        const std::size_t first = digits.find_first_not_of('0');
        // Zero is zero whatever its exponent or sign. Past this point the digits start with one
        // that is not 0, so the loop below meets that digit at the latest and never empties the
        // string.
        if (first == std::string::npos) {
            return 0;
        }
        digits.erase(0, first);
        while (exponent < 0) {
            if (digits.back() != '0') {
                refuse(key, "a number with more than three decimals");
            }
            digits.pop_back();
            ++exponent;
        }
        // Ends hopeless sizes early: 10^15, the largest value taken, has 16 digits.
        if (static_cast<std::int64_t>(digits.size()) + exponent > 19) {
            refuse(key, "a number out of range");
        }
        std::int64_t v = 0;
        for (const char c : digits) {
            v = v * 10 + (c - '0');
            // Tested after each digit, so v is at most 10^15 before the next multiplication by
            // ten, which then fits easily in 64 bits. The same holds for the zeros added below.
            if (v > kMaxThousandths) {
                refuse(key, "a number out of range");
            }
        }
        for (; exponent > 0; --exponent) {
            v *= 10;
            if (v > kMaxThousandths) {
                refuse(key, "a number out of range");
            }
        }
        return negative ? -v : v;
    }

    std::string_view text_;
    const std::string& name_;
};

// The keys of a table, each to one handler; any other is refused.
using Handlers = std::vector<std::pair<std::string_view, std::function<void(const toml::node&)>>>;

// `key` is the path so far and serves the messages only. The handlers run in the order the table
// yields its keys, not in that of the list, so a check that compares two keys belongs after this
// call.
void readTable(const Reader& reader, const toml::node& node, const std::string& key,
               const Handlers& handlers) {
    const toml::table* table = node.as_table();
    if (!table) {
        reader.refuse(key, "a table expected");
    }
    for (const auto& [k, value] : *table) {
        const std::string_view name = k.str();
        bool known = false;
        for (const auto& [handled, handle] : handlers) {
            if (handled == name) {
                handle(value);
                known = true;
                break;
            }
        }
        if (!known) {
            reader.refuse(key + "." + std::string(name), "unknown key");
        }
    }
}

Bounds readBounds(const Reader& reader, const toml::node& node, const std::string& key) {
    const toml::array* pair = node.as_array();
    if (!pair || pair->size() != 2) {
        reader.refuse(key, "a pair [low, high] expected");
    }
    const Bounds b{reader.thousandths(*pair->get(0), key), reader.thousandths(*pair->get(1), key)};
    // Equal bounds pass and leave a range of one value.
    if (b.low > b.high) {
        reader.refuse(key, "low above high");
    }
    return b;
}

// Gives thousandths, like the numbers of a range; 0 is allowed.
std::int64_t readNonNegative(const Reader& reader, const toml::node& node, const std::string& key) {
    const std::int64_t v = reader.thousandths(node, key);
    if (v < 0) {
        reader.refuse(key, "a number below 0");
    }
    return v;
}

// Gives a plain count, not thousandths. Only a TOML integer will do, so 10.0 is refused although
// it is whole.
std::int64_t readCount(const Reader& reader, const toml::node& node, const std::string& key) {
    const auto* i = node.as_integer();
    if (!i || i->get() < 1 || i->get() > kMaxFlatRecords) {
        reader.refuse(key, "a whole number of records from 1 to " +
                               std::to_string(kMaxFlatRecords) + " expected");
    }
    return i->get();
}

// A written false is refused: a level that is not wanted is left out.
bool readTrue(const Reader& reader, const toml::node& node, const std::string& key) {
    const auto* b = node.as_boolean();
    if (!b || !b->get()) {
        reader.refuse(key, "true expected");
    }
    return true;
}

// Keeps out a test that could never flag anything, such as an empty table or a flat test with only
// a tolerance.
void needLevel(const Reader& reader, bool any, const std::string& key) {
    if (!any) {
        reader.refuse(key, "neither suspect nor fail given");
    }
}

// Fills `t` through handlers that refer to it and to `key`, so they must not outlive this call. A
// test's table is stored only after its own checks, and a test that is not written stays unset.
QuantityTests readQuantity(const Reader& reader, const toml::node& node, const std::string& key,
                           bool counter) {
    QuantityTests t;
    const auto threshold = [&reader, &key](std::optional<ThresholdTest>& test,
                                           std::string_view name) {
        // `test` is a member of `t` and may be held by reference after threshold() returns; `name`
        // is threshold()'s own parameter and has to be copied.
        return [&reader, &key, &test, name](const toml::node& n) {
            const std::string k = key + "." + std::string(name);
            ThresholdTest v;
            readTable(
                reader, n, k,
                {{"fail",
                  [&](const toml::node& l) { v.fail = readNonNegative(reader, l, k + ".fail"); }},
                 {"suspect", [&](const toml::node& l) {
                      v.suspect = readNonNegative(reader, l, k + ".suspect");
                  }}});
            needLevel(reader, v.fail || v.suspect, k);
            // Spike and rate grow worse upwards, so suspect must be reached no later than fail.
            // Equal levels pass, and so does one level alone.
            if (v.fail && v.suspect && *v.suspect > *v.fail) {
                reader.refuse(k, "suspect above fail");
            }
            test = v;
        };
    };
    Handlers handlers = {
        {"range",
         [&](const toml::node& n) {
             const std::string k = key + ".range";
             RangeTest v;
             readTable(reader, n, k,
                       {{"fail",
                         [&](const toml::node& l) { v.fail = readBounds(reader, l, k + ".fail"); }},
                        {"suspect", [&](const toml::node& l) {
                             v.suspect = readBounds(reader, l, k + ".suspect");
                         }}});
             needLevel(reader, v.fail || v.suspect, k);
             // The suspect range may touch the fail range but not leave it: with fail [0, 100],
             // suspect [10, 90] passes and [-5, 90] is refused.
             if (v.fail && v.suspect &&
                 (v.suspect->low < v.fail->low || v.suspect->high > v.fail->high)) {
                 reader.refuse(k, "suspect not inside fail");
             }
             t.range = v;
         }},
        {"spike", threshold(t.spike, "spike")},
        {"rate", threshold(t.rate, "rate")},
        {"flat",
         [&](const toml::node& n) {
             const std::string k = key + ".flat";
             FlatTest v;
             readTable(
                 reader, n, k,
                 {{"fail",
                   [&](const toml::node& l) { v.fail = readCount(reader, l, k + ".fail"); }},
                  {"suspect",
                   [&](const toml::node& l) { v.suspect = readCount(reader, l, k + ".suspect"); }},
                  {"tolerance", [&](const toml::node& l) {
                       v.tolerance = readNonNegative(reader, l, k + ".tolerance");
                   }}});
             needLevel(reader, v.fail || v.suspect, k);
             // Counts a run's length: the longer run is the worse one, so suspect has to come
             // first or together with fail.
             if (v.fail && v.suspect && *v.suspect > *v.fail) {
                 reader.refuse(k, "suspect above fail");
             }
             t.flat = v;
         }},
    };
    // For a value or a temperature the handler is not there, so a `back` table is refused as an
    // unknown key.
    if (counter) {
        handlers.emplace_back("back", [&](const toml::node& n) {
            const std::string k = key + ".back";
            BackTest v;
            readTable(
                reader, n, k,
                {{"fail", [&](const toml::node& l) { v.fail = readTrue(reader, l, k + ".fail"); }},
                 {"suspect",
                  [&](const toml::node& l) { v.suspect = readTrue(reader, l, k + ".suspect"); }}});
            needLevel(reader, v.fail || v.suspect, k);
            t.back = v;
        });
    }
    readTable(reader, node, key, handlers);
    return t;
}

}  // namespace

// at() throws std::out_of_range for a number that is no quantity's.
std::string_view quantityKey(std::size_t q) {
    return kKeys.at(q);
}

std::string_view quantityName(std::size_t q) {
    return kNames.at(q);
}

namespace {

// The text the TOML library is given: without a leading byte order mark, each character
// outside ASCII in a comment made a space. The library's test for whitespace outside
// ASCII reaches code it declares unreachable for most such characters, so none may reach
// it; a comment may hold any, and nothing else a settings file takes holds one: a character
// outside ASCII before a line's comment is refused here.
std::string plainText(std::string_view text, const std::string& name) {
    // Removed before counting starts, so that column 1 is the first visible character.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::string plain(text);
    std::size_t line = 1;
    std::size_t column = 1;
    bool comment = false;
    for (char& c : plain) {
        if (c == '\n') {
            ++line;
            column = 1;
            comment = false;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '#') {
            comment = true;
        } else if (byte >= 0x80) {
            if (!comment) {
                throw SettingsError("\"" + name + "\": line " + std::to_string(line) + ", column " +
                                    std::to_string(column) +
                                    ": a character outside ASCII outside a comment");
            }
            // Each byte becomes its own space, so the text keeps its length. Only comments change,
            // and they run to the end of their line, so the positions of the values hold.
            c = ' ';
        }
        // `byte` still has the original value although c may be a space by now, so a character of
        // several bytes moves the column by one.
        if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return plain;
}

}  // namespace

// `plain` has to live until the end, since the Reader only views it. Parser and Reader get this
// same text, so the positions of one fit the other.
Settings parseSettings(std::string_view original, const std::string& name) {
    const std::string plain = plainText(original, name);
    const std::string_view text = plain;
    const Reader reader(text, name);
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        const toml::source_position at = e.source().begin;
        throw SettingsError("\"" + name + "\": line " + std::to_string(at.line) + ", column " +
                            std::to_string(at.column) + ": " + std::string(e.description()));
    }
    Settings s;
    const toml::table& root = parsed.table();
    // Makes the handler of one device's table, whose quantities are numbered `first` to first + 2.
    // A device that is not in the file leaves its three without tests.
    const auto device = [&](std::string_view deviceKey, std::size_t first) {
        return [&reader, &s, deviceKey, first](const toml::node& n) {
            const std::string k(deviceKey);
            Handlers quantities;
            for (std::size_t q = first; q < first + 3; ++q) {
                const std::string_view full = kKeys[q];
                // Cuts off the device and the dot: "base.value" becomes "value". The view points
                // into kKeys and so stays valid.
                quantities.emplace_back(full.substr(deviceKey.size() + 1),
                                        [&reader, &s, q, full](const toml::node& table) {
                                            s.quantities[q] = readQuantity(
                                                reader, table, std::string(full), isCounter(q));
                                        });
            }
            readTable(reader, n, k, quantities);
        };
    };
    for (const auto& [k, value] : root) {
        const std::string_view key = k.str();
        if (key == "base") {
            device("base", 0)(value);
        } else if (key == "extension") {
            device("extension", 3)(value);
        } else {
            reader.refuse(std::string(key), "unknown key");
        }
    }
    return s;
}

Settings readSettings(const std::filesystem::path& path, const std::string& name) {
    constexpr const char* kAction = "Cannot read";
    std::FILE* f = platform::os::openFile(path, platform::os::OpenMode::Read);
    if (!f) {
        // An errno of 0 would say nothing of the failure, so EIO stands in for it, here and below.
        throw platform::IoError::fromErrno(kAction, path, errno != 0 ? errno : EIO);
    }
    std::string text;
    std::array<char, 1 << 14> block{};
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), f);
        text.append(block.data(), n);
        // A short read means either the end of the file or an error; ferror() tells them apart
        // after the loop.
        if (n < block.size()) {
            break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose(), which may change errno.
    const int err = errno != 0 ? errno : EIO;
    // fclose() comes first in the condition so that the file is closed after a failed read too.
    // The read's error is then reported ahead of the close's.
    if (std::fclose(f) != 0 || failed) {
        throw platform::IoError::fromErrno(kAction, path,
                                           failed ? err : (errno != 0 ? errno : EIO));
    }
    return parseSettings(text, name);
}

bool hasQuantity(const logger::ColumnPlan& plan, std::size_t q) {
    return plan[columnOf(q)].numeric();
}

// Works on a copy, so the same settings can be fitted to another series. Each quantity dropped
// adds one warning to those already in the list.
Settings forSeries(const Settings& settings, const logger::ColumnPlan& plan,
                   const std::string& name, std::vector<std::string>& warnings) {
    Settings s = settings;
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (s.quantities[q] && !hasQuantity(plan, q)) {
            warnings.push_back("\"" + name + "\": " + std::string(kKeys[q]) +
                               ": the series has no such quantity; its tests are ignored");
            s.quantities[q].reset();
        }
    }
    return s;
}

std::string thousandthsText(std::int64_t v) {
    std::string s = v < 0 ? "-" : "";
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
    const std::uint64_t a =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    s += std::to_string(a / 1000);
    if (const std::uint64_t rest = a % 1000; rest != 0) {
        // Adding 1000 and cutting the leading 1 keeps the zeros after the point: 2050 leaves the
        // rest 50, then 1050, "050" and, without its last zero, "05", so "2.05". The rest is not
        // 0, so a digit always remains.
        std::string decimals = std::to_string(rest + 1000).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        s += '.' + decimals;
    }
    return s;
}

// The table headings are live and the tests commented out, so the text parses as it stands and
// sets no test until a line is uncommented.
std::string templateText(const logger::ColumnPlan& plan) {
    std::string s =
        "# Quality tests of this logger's series: remove the \"# \" before a test to use it.\n"
        "# Numbers are in the column's unit, with at most three decimals; a \"suspect\" range\n"
        "# lies inside the \"fail\" range; rate is per minute; flat counts records.\n";
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (!hasQuantity(plan, q)) {
            continue;
        }
        const logger::TableColumn& c = plan[columnOf(q)];
        std::string unit;
        switch (c.kind) {
            case logger::TableColumn::Kind::Reading:
                unit = std::string(logger::unitName(c.type, c.scale));
                break;
            case logger::TableColumn::Kind::Temperature:
                unit = "°C";
                break;
            default:
                unit = "counts";
                break;
        }
        // Heading and unit stand behind the "#", where parseSettings() accepts characters outside
        // ASCII such as the degree sign. Columns are numbered from 1 here.
        s += "\n# " + std::string(kNames[q]) + ": column " + std::to_string(columnOf(q) + 1) +
             ", \"" + std::string(c.heading) + "\", in " + (unit.empty() ? "no unit" : unit) + "\n";
        s += '[' + std::string(kKeys[q]) + "]\n";
        s += "# range = { fail = [0, 100], suspect = [10, 90] }\n";
        s += "# spike = { suspect = 0.5, fail = 2 }\n";
        s += "# rate = { suspect = 0.1, fail = 1 }\n";
        s += "# flat = { suspect = 10, fail = 30, tolerance = 0 }\n";
        if (isCounter(q)) {
            s += "# back = { fail = true }\n";
        }
    }
    return s;
}

// The plan counts on an extension when the header's summary gives a serial for one.
logger::ColumnPlan planOf(const logger::LogHeader& header) {
    return logger::ColumnPlan(header, !logger::headerSummary(header).extSerial.empty());
}

}  // namespace quality
