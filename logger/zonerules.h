#pragma once

// The seam between the time basis and the library that knows the zones' rules, so that
// a build without that library still reads UTC and fixed offsets.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace logger {

// A stretch of logger times a zone reads with one offset (see ZoneRules::Span).
struct ZoneSpan {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int32_t seconds = 0;
};

// Whether this build reads zones' rules; without them a basis is UTC or a fixed offset.
bool zoneRulesAvailable();

class ZoneRules {
  public:
    virtual ~ZoneRules() = default;
    // The offsets east of UTC, in seconds, a local time (seconds since 1 January 2000 on
    // the zone's clocks) is read with: none when the zone skips it, two (the earlier
    // instant's first) when it repeats it.
    struct Offsets {
        std::array<std::int32_t, 2> seconds{};
        int count = 0;
    };
    // Local times around a unique one that are read with the same single offset, for a
    // reader that keeps them rather than asking again for each record.
    // (from, to: local seconds, `to` not included; seconds: the offset)
    using Span = ZoneSpan;
    // `span`, when given, is set to such a stretch (empty when there is none to tell).
    virtual Offsets offsetsAt(std::int64_t localSeconds, Span* span) const = 0;
};

// The rules of an IANA zone, its name spelled in any case; none for a name the database
// does not hold. `canonical` gets the name as the database spells it. Throws
// platform::IoError, naming the file and the cause, when the database or the zone's file
// cannot be read.
std::shared_ptr<const ZoneRules> findZone(std::string_view name, std::string& canonical);

// Whether `bytes` are a zone file the library can read (the binary form of the system's
// zoneinfo): empty when they are, else what is wrong. The library reads such a file
// trusting every count in it and stops the program on a wrong one.
std::string zoneFileMistake(std::string_view bytes);
// The same for one of the IANA text files (where the library reads those, on Windows):
// empty, or the line and what is wrong with it. Only what would stop the program is
// looked for; the library throws for the rest.
std::string zoneTextMistake(std::string_view text);

}  // namespace logger
