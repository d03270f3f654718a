/*
 * Works out how the records of one file join a series that already holds downloads, and which
 * stored verdicts this changes. A first read of the file gathers its digests, counts and span of
 * valid times; the plan's constructor uses them to pick the stored downloads that could share a
 * time with it, and cuts the records concerned into slices by key range. Settling a slice reads
 * the file and those downloads again, judges the shared groups together and returns the members
 * that differ from what is stored. The running figures start from the file's record count and are
 * corrected slice by slice, so they are final once every slice has been settled exactly once.
 */
#include "archive/importfacts.h"

#include <algorithm>

#include "logger/logreader.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/sha256.h"

namespace archive {

namespace {

constexpr std::size_t kBuckets = 1 << 16;
// Records of the file a slice takes at most (unless one day and month of every year holds
// more): about 400 bytes each while the slice is settled, theirs and the stored ones
// sharing their times.
constexpr std::uint64_t kSliceRecords = 1 << 16;

// The key has 40 bits, so the shift leaves its first two bytes, below kBuckets: 0x0102030405 gives
// 0x0102, bucket 258. Equal keys share a bucket, so a cut between buckets never splits a group.
std::uint32_t bucketOf(std::uint64_t key) {
    return static_cast<std::uint32_t>(key >> 24);
}

}  // namespace

FileFacts readFileFacts(const logger::SourceFile& file) {
    FileFacts f;
    f.sha256 = platform::fileSha256(file.path);
    logger::LogReader reader(file.path);
    f.header = reader.readHeader();
    platform::Sha256 digest;
    while (reader.next()) {
        const logger::LogRecord& r = reader.record();
        // Over the records alone, apart from the whole file's digest above, so that forEachRecord
        // can compare each later read with this one.
        digest.update(r.bytes);
        ++f.records;
        f.validity.add(r);
        if (const auto t = logger::recordInstant(r)) {
            // The first valid time in file order, which need not be the least. All three are set
            // together, so a minValid implies a maxValid.
            if (!f.first) {
                f.first = t;
                f.minValid = t;
                f.maxValid = t;
            }
            f.minValid = std::min(*f.minValid, *t);
            f.maxValid = std::max(*f.maxValid, *t);
        } else {
            ++f.withoutTime;
        }
    }
    reader.close();
    f.recordsDigest = digest.digest();
    std::error_code ec;
    f.size = static_cast<std::int64_t>(std::filesystem::file_size(file.path, ec));
    return f;
}

// The callback has seen every record before the check at the end, so what it gathered counts only
// if this returns without throwing.
void forEachRecord(const logger::SourceFile& file, const FileFacts& facts,
                   const std::function<void(std::int64_t, const logger::LogRecord&)>& f) {
    logger::LogReader reader(file.path);
    reader.readHeader();
    platform::Sha256 digest;
    std::int64_t position = 0;
    for (; reader.next(); ++position) {
        digest.update(reader.record().bytes);
        f(position, reader.record());
    }
    reader.close();
    // After the loop the position equals the number of records read. The digest also catches a
    // change that leaves the count alike.
    if (position != facts.records || digest.digest() != facts.recordsDigest) {
        throw platform::IoError("Cannot import", file.path, "the file changed while it was read");
    }
}

std::vector<std::uint8_t> seriesIdentity(const logger::LogHeader& h) {
    std::vector<std::uint8_t> id;
    for (const auto field : {h.BaseSerialText(), h.ExtSerialText()}) {
        id.insert(id.end(), field.begin(), field.end());
    }
    for (const std::uint8_t b : {h.BaseType(), h.ExtType(), h.BaseScale(), h.ExtScale()}) {
        id.push_back(b);
    }
    return id;
}

ImportPlan::ImportPlan(StoredDownload added, std::vector<StoredDownload> stored,
                       const FileFacts& facts, logger::SourceFile file)
    : added_(std::move(added)), facts_(facts), file_(std::move(file)) {
    // The file's records are stored as taken before any slice is settled.
    figures_.added = facts.records;
    // A record of the file can only share its bytes or its time with a record of another
    // download whose valid times reach over the file's, or, for a record without a valid
    // time, with one of a download that has such records too.
    for (const StoredDownload& d : stored) {
        // Both ends count: with a file from 100 to 200, a download from 200 to 300 overlaps and
        // one from 201 does not. Leaving out a download that shares a time would give settleGroup
        // an incomplete group, and so wrong verdicts.
        const bool overlapping = d.minValid && added_.minValid && *d.minValid <= *added_.maxValid &&
                                 *d.maxValid >= *added_.minValid;
        if (overlapping || (d.withoutTime > 0 && added_.withoutTime > 0)) {
            related_.push_back(d);
        }
    }
    // Moved only now, as the loop above still reads it. The index in the sorted list becomes a
    // member's order in settleGroup.
    order_ = std::move(stored);
    order_.push_back(added_);
    std::sort(order_.begin(), order_.end(), joinsBefore);
    // Without slices there is nothing to settle, and the figures stand with every record of the
    // file taken.
    if (related_.empty()) {
        return;
    }
    // Only the file's records that may meet a stored one are settled: those with a valid
    // time inside a related download's times, and those without one where a related
    // download has such records too.
    bool timeless = false;
    for (const StoredDownload& d : related_) {
        timeless = timeless || d.withoutTime > 0;
        if (d.minValid) {
            ranges_.emplace_back(*d.minValid, *d.maxValid);
        }
    }
    mayMeetTimeless_ = timeless;
    std::vector<std::uint32_t> histogram(kBuckets, 0);
    forEachRecord(file_, facts_, [&](std::int64_t, const logger::LogRecord& r) {
        if (mayMeet(r)) {
            ++histogram[bucketOf(groupKey(r))];
        }
    });
    std::uint64_t inSlice = 0;
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
        const std::uint32_t n = histogram[b];
        // Closes the slice before the bucket that would overfill it: buckets of 40000, 20000 and
        // 10000 records give one slice of 60000, and the third starts the next. A bucket above the
        // limit on its own still becomes one slice, since an empty slice is never closed.
        if (inSlice > 0 && inSlice + n > kSliceRecords) {
            slices_.emplace_back(start, b);
            start = b;
            inSlice = 0;
        }
        inSlice += n;
    }
    if (inSlice > 0) {
        slices_.emplace_back(start, static_cast<std::uint32_t>(kBuckets));
    }
}

bool ImportPlan::mayMeet(const logger::LogRecord& r) const {
    const auto t = logger::recordInstant(r);
    if (!t) {
        return mayMeetTimeless_;
    }
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const auto& range) { return *t >= range.first && *t <= range.second; });
}

// An unknown id would give the size of the list; the callers pass the added download or a related
// one, and both are in it.
std::size_t ImportPlan::orderOf(std::int64_t download) const {
    const auto it = std::find_if(order_.begin(), order_.end(),
                                 [&](const StoredDownload& d) { return d.id == download; });
    return static_cast<std::size_t>(it - order_.begin());
}

namespace {

// Sorted, each once.
std::vector<std::uint64_t> keysOf(const std::vector<GroupMember>& members) {
    std::vector<std::uint64_t> keys;
    for (const GroupMember& m : members) {
        keys.push_back(groupKey(m.record));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool keyIn(const std::vector<std::uint64_t>& keys, std::uint64_t k) {
    return std::binary_search(keys.begin(), keys.end(), k);
}

bool byPlace(const GroupMember& a, const GroupMember& b) {
    return a.place.download != b.place.download ? a.place.download < b.place.download
                                                : a.place.position < b.place.position;
}

}  // namespace

bool ImportPlan::inSlice(std::size_t i, std::uint64_t key) const {
    const std::uint32_t b = bucketOf(key);
    return b >= slices_[i].first && b < slices_[i].second;
}

// Reads the whole file again for each slice, trading time for memory: no more than one slice's
// records are held.
std::vector<GroupMember> ImportPlan::fileMembers(std::size_t i) const {
    const std::size_t fileOrder = orderOf(added_.id);
    std::vector<GroupMember> members;
    forEachRecord(file_, facts_, [&](std::int64_t position, const logger::LogRecord& r) {
        if (inSlice(i, groupKey(r)) && mayMeet(r)) {
            members.push_back({.order = fileOrder,
                               .place = {added_.id, position},
                               .record = r,
                               .state = State::Taken,
                               .earlier = {}});
        }
    });
    return members;
}

std::vector<GroupMember> ImportPlan::storedMembers(std::size_t i,
                                                   const std::vector<std::uint64_t>& fileKeys,
                                                   const Scan& scan) const {
    std::vector<GroupMember> members;
    for (const StoredDownload& d : related_) {
        const std::size_t order = orderOf(d.id);
        scan(d.id, [&](const StoredRecord& r) {
            const std::uint64_t key = groupKey(r.record);
            // The keys looked for all lie in this slice, so the range test merely spares most
            // other records the binary search.
            if (inSlice(i, key) && keyIn(fileKeys, key)) {
                members.push_back({.order = order,
                                   .place = {d.id, r.position},
                                   .record = r.record,
                                   .state = r.state,
                                   .earlier = r.earlier});
            }
        });
    }
    return members;
}

// Expects `members` sorted by byPlace, and `before` to hold every stored one among them with its
// old verdict.
std::vector<GroupMember> ImportPlan::changesAgainst(const std::vector<GroupMember>& members,
                                                    std::vector<GroupMember> before) {
    std::vector<GroupMember> changed;
    std::sort(before.begin(), before.end(), byPlace);
    auto was = before.begin();
    for (const GroupMember& m : members) {
        State old = State::Taken;
        std::optional<RecordPlace> oldEarlier;
        if (m.place.download != added_.id) {
            // Both lists run in the same order, so one forward walk finds each match; it has no
            // end test because each stored member has its entry in `before`.
            while (was->place != m.place) {
                ++was;
            }
            old = was->state;
            oldEarlier = was->earlier;
        }
        // A file's record was counted as taken at the start, so one found a duplicate gives 0 - 1
        // and takes it back. A stored conflict that becomes a duplicate lowers both figures by
        // one.
        figures_.added += (m.state != State::Duplicate ? 1 : 0) - (old != State::Duplicate ? 1 : 0);
        figures_.conflicts +=
            (m.state == State::Conflict ? 1 : 0) - (old == State::Conflict ? 1 : 0);
        // A conflict may stay one and yet be returned, when its earlier record is now another.
        if (m.state != old || m.earlier != oldEarlier) {
            changed.push_back(m);
        }
    }
    return changed;
}

std::vector<GroupMember> ImportPlan::settleSlice(std::size_t i, const Scan& scan) {
    std::vector<GroupMember> fromFile = fileMembers(i);
    // The stored records that share a time with the file's, and their verdicts before.
    std::vector<GroupMember> members = storedMembers(i, keysOf(fromFile), scan);
    // Copied before settling, which overwrites the states and reorders the members.
    std::vector<GroupMember> before = members;
    const std::vector<std::uint64_t> shared = keysOf(members);
    for (GroupMember& m : fromFile) {
        // A file's record whose time no stored record shares stays taken, as records of one
        // download never decide against each other; it is already counted so and needs no
        // settling.
        if (keyIn(shared, groupKey(m.record))) {
            members.push_back(m);
        }
    }
    fromFile.clear();
    fromFile.shrink_to_fit();

    settleGroups(members);
    std::sort(members.begin(), members.end(), byPlace);
    // What changed against what is stored, and what the series gains by it.
    return changesAgainst(members, std::move(before));
}

}  // namespace archive
