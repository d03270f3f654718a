#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/zonerules.h"

namespace logger {

namespace {

// The reader of a zone file's bytes, big-endian as the format has them; every read past the
// end is a mistake, not a read.
class Bytes {
  public:
    explicit Bytes(std::string_view s) : s_(s) {}

    bool has(std::uint64_t n) const { return n <= s_.size() - at_; }
    std::size_t at() const { return at_; }
    void skip(std::uint64_t n) { at_ += static_cast<std::size_t>(n); }
    std::int64_t number(int width) {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            v = v << 8 | static_cast<unsigned char>(s_[at_++]);
        }
        if (width < 8 && (v >> (8 * width - 1)) != 0) {
            v |= ~std::uint64_t{0} << (8 * width);  // the sign of a 32-bit number
        }
        return static_cast<std::int64_t>(v);
    }
    unsigned char byte() { return static_cast<unsigned char>(s_[at_++]); }
    std::string_view view(std::size_t n) const { return s_.substr(at_, n); }

  private:
    std::string_view s_;
    std::size_t at_ = 0;
};

struct Counts {
    std::int64_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

// "TZif", the version, 15 reserved bytes and the six counts.
std::string readHeader(Bytes& in, unsigned char& version, Counts& c) {
    if (!in.has(44) || in.view(4) != "TZif") {
        return "it does not begin with \"TZif\"";
    }
    in.skip(4);
    version = in.byte();
    if (version != 0 && (version < '2' || version > '4')) {
        return "unknown version byte " + std::to_string(version);
    }
    in.skip(15);
    c.isut = in.number(4);
    c.isstd = in.number(4);
    c.leap = in.number(4);
    c.time = in.number(4);
    c.type = in.number(4);
    c.chars = in.number(4);
    // No zone has near a million changes; a larger count is a damaged file.
    constexpr std::int64_t kMost = 1'000'000;
    for (const std::int64_t n : {c.isut, c.isstd, c.leap, c.time, c.type, c.chars}) {
        if (n < 0 || n > kMost) {
            return "a count of " + std::to_string(n);
        }
    }
    if (c.type == 0) {
        return "no local time types";
    }
    if ((c.isut != 0 && c.isut != c.type) || (c.isstd != 0 && c.isstd != c.type)) {
        return "indicator counts that do not match its local time types";
    }
    return {};
}

// One data block, with times of `width` bytes: what is wrong with it, or empty.
std::string readBlock(Bytes& in, const Counts& c, int width) {
    const auto size = static_cast<std::uint64_t>(c.time * (width + 1) + c.type * 6 + c.chars +
                                                 c.leap * (width + 4) + c.isstd + c.isut);
    if (!in.has(size)) {
        return "it ends inside its data";
    }
    std::int64_t previous = 0;
    for (std::int64_t i = 0; i < c.time; ++i) {
        const std::int64_t t = in.number(width);
        if (i > 0 && t <= previous) {
            return "its changes are not in time order";
        }
        previous = t;
    }
    for (std::int64_t i = 0; i < c.time; ++i) {
        if (in.byte() >= c.type) {
            return "a change to a local time type it does not have";
        }
    }
    for (std::int64_t i = 0; i < c.type; ++i) {
        const std::int64_t offset = in.number(4);
        in.skip(1);
        const unsigned char abbreviation = in.byte();
        if (offset <= -86'400 || offset >= 86'400) {
            return "an offset of " + std::to_string(offset) + " seconds";
        }
        if (abbreviation >= c.chars) {
            return "an abbreviation beyond its text";
        }
    }
    in.skip(static_cast<std::uint64_t>(c.chars + c.leap * (width + 4) + c.isstd + c.isut));
    return {};
}

}  // namespace

std::string zoneFileMistake(std::string_view bytes) {
    Bytes in(bytes);
    unsigned char version = 0;
    Counts counts;
    if (std::string m = readHeader(in, version, counts); !m.empty()) {
        return m;
    }
    if (std::string m = readBlock(in, counts, 4); !m.empty()) {
        return m;
    }
    if (version == 0) {
        return {};
    }
    // From version 2 on the library reads the second header and its block of 64-bit times.
    unsigned char again = 0;
    if (std::string m = readHeader(in, again, counts); !m.empty()) {
        return "second header: " + m;
    }
    if (again != version) {
        return "its second header names another version";
    }
    return readBlock(in, counts, 8);
}

namespace {

// The signed time of a rule's SAVE field ("1:00", "-0:30", "2", "1:00d") in seconds; none
// when it is no time.
std::optional<std::int64_t> signedTime(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) {
        s.remove_prefix(1);
    }
    std::int64_t seconds = 0;
    int parts = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9' && parts < 3) {
        std::int64_t v = 0;
        std::size_t digits = 0;
        while (!s.empty() && s[0] >= '0' && s[0] <= '9' && digits < 9) {
            v = v * 10 + (s[0] - '0');
            s.remove_prefix(1);
            ++digits;
        }
        seconds += v * (parts == 0 ? 3600 : parts == 1 ? 60 : 1);
        ++parts;
        if (s.empty() || s[0] != ':') {
            break;
        }
        s.remove_prefix(1);
    }
    if (parts == 0) {
        return std::nullopt;
    }
    return negative ? -seconds : seconds;
}

}  // namespace

std::string zoneTextMistake(std::string_view text) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t from = line.find_first_not_of(" \t\r", at);
            if (from == std::string_view::npos) {
                break;
            }
            const std::size_t to = std::min(line.find_first_of(" \t\r", from), line.size());
            fields.push_back(line.substr(from, to - from));
            at = to;
        }
        if (fields.empty() || fields[0] != "Rule") {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Rule NAME FROM TO - IN ON AT SAVE LETTER: the library takes the fifth word to be
        // "-" and the saving to be -1 to 2 hours, and stops the program when they are not.
        if (fields.size() != 10) {
            return where + "a rule of " + std::to_string(fields.size()) + " words, not 10";
        }
        if (fields[4] != "-") {
            return where + "a rule's type \"" + std::string(fields[4]) + "\", not \"-\"";
        }
        const auto save = signedTime(fields[8]);
        if (!save || *save < -3600 || *save > 7200) {
            return where + "a rule's saving \"" + std::string(fields[8]) + "\", not -1:00 to 2:00";
        }
    }
    return {};
}

}  // namespace logger
