#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "logger/joinverdict.h"
#include "logger/layout.h"

namespace archive {

// What a stored record is in its series: the join's verdict on it.
using State = logger::JoinVerdict;

// A stored record by where it came from.
struct RecordPlace {
    std::int64_t download = 0;
    std::int64_t position = 0;  // from 0, in the download's own order
    friend bool operator==(const RecordPlace&, const RecordPlace&) = default;
};

// One record of a key group: every record of a series whose five date and time bytes are
// the same. The join decides a record's fate by the records of its group alone: equal
// bytes mean equal date and time bytes, and a conflict is a same time.
struct GroupMember {
    std::size_t order = 0;  // its download's place in join order
    RecordPlace place;
    logger::LogRecord record;
    State state = State::Taken;
    std::optional<RecordPlace> earlier;  // a conflict's record of that time, first in join order
};

// Gives every member the state and the earlier record the join gives it: a duplicate
// where a download earlier in join order holds the same 21 bytes; else a conflict where
// the time is valid and a download earlier in join order holds a record of that time, the
// earlier record being the least in byte order of the first such download; else taken.
// Records of one download never decide against each other. Reorders the group.
void settleGroup(std::span<GroupMember> group);

// Sorts `members` by group and settles each group (settleGroup): the members of any number
// of groups in one call.
void settleGroups(std::vector<GroupMember>& members);

// The five date and time bytes of a record as one number, the key of its group.
inline std::uint64_t groupKey(const logger::LogRecord& r) {
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        k = k << 8 | r.bytes[i];
    }
    return k;
}

}  // namespace archive
