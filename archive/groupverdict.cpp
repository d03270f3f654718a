#include "archive/groupverdict.h"

#include <algorithm>
#include <array>
#include <set>

namespace archive {

void settleGroup(std::span<GroupMember> group) {
    std::sort(group.begin(), group.end(), [](const GroupMember& a, const GroupMember& b) {
        return a.order != b.order ? a.order < b.order : a.place.position < b.place.position;
    });
    if (group.empty()) {
        return;
    }
    const std::size_t firstOrder = group.front().order;
    // The first download's records of this time, least bytes first: the join looks up the
    // earlier record in its index, which is in byte order.
    const GroupMember* earliest = &group.front();
    for (const GroupMember& m : group) {
        if (m.order != firstOrder) {
            break;
        }
        if (m.record.bytes < earliest->record.bytes) {
            earliest = &m;
        }
    }
    const RecordPlace earlierPlace = earliest->place;
    // The bytes of the members of downloads before the current one: a clock stuck on one
    // minute makes a whole download one group, so the look-up must not be a scan.
    std::set<std::array<std::uint8_t, logger::kRecordSize>> earlierBytes;
    std::size_t before = 0;  // members [0, before) are of earlier downloads
    for (GroupMember& m : group) {
        for (; group[before].order < m.order; ++before) {
            earlierBytes.insert(group[before].record.bytes);
        }
        // Every member shares the date and time bytes: an earlier download's member is a
        // record of that time.
        const logger::EarlierHold earlier = earlierBytes.contains(m.record.bytes)
                                                ? logger::EarlierHold::Same
                                            : before > 0 ? logger::EarlierHold::SameTime
                                                         : logger::EarlierHold::Nothing;
        m.state = logger::joinVerdict(earlier, m.record);
        if (m.state == State::Conflict) {
            m.earlier = earlierPlace;
        } else {
            m.earlier.reset();
        }
    }
}

void settleGroups(std::vector<GroupMember>& members) {
    std::sort(members.begin(), members.end(), [](const GroupMember& a, const GroupMember& b) {
        return groupKey(a.record) < groupKey(b.record);
    });
    for (std::size_t g = 0; g < members.size();) {
        std::size_t h = g + 1;
        while (h < members.size() && groupKey(members[h].record) == groupKey(members[g].record)) {
            ++h;
        }
        settleGroup(std::span(members).subspan(g, h - g));
        g = h;
    }
}

}  // namespace archive
