#pragma once

// The seam between the time basis and the library that knows the zones' rules, so that
// a build without that library still reads UTC and fixed offsets.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "logger/timebasis.h"

namespace logger {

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

// The rules of an IANA zone; none for a name the database does not hold. Throws
// platform::IoError, naming the file and the cause, when the database cannot be read.
std::shared_ptr<const ZoneRules> findZone(std::string_view name);

}  // namespace logger
