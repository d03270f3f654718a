#pragma once

// The join's verdict on one record of a later download, in one place for every reader of
// joined records: the join of files and the archive's series decide alike.

#include <cstdint>

#include "logger/layout.h"
#include "logger/recordtime.h"

namespace logger {

// What the downloads before a record's own, in join order, hold of it.
enum class EarlierHold {
    Nothing,   // no record of its date and time bytes
    SameTime,  // a record of its date and time bytes, with other bytes
    Same,      // a record of the same 21 bytes
};

// What a record is in its series; the numbers are stored.
enum class JoinVerdict : std::uint8_t {
    Taken = 0,      // in the series
    Duplicate = 1,  // equals a record of a download earlier in join order: left out
    Conflict = 2,   // in the series, but a download earlier in join order had its time
};

// Equal bytes make a duplicate; equal date and time bytes make a conflict only where they
// are a valid time at all.
inline JoinVerdict joinVerdict(EarlierHold earlier, const LogRecord& r) {
    if (earlier == EarlierHold::Same) {
        return JoinVerdict::Duplicate;
    }
    return earlier == EarlierHold::SameTime && hasValidInstant(r) ? JoinVerdict::Conflict
                                                                  : JoinVerdict::Taken;
}

}  // namespace logger
