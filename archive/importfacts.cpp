#include "archive/importfacts.h"

#include <algorithm>

#include "logger/logreader.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"
#include "platform/sha256.h"

namespace archive {

namespace {

bool keyIn(const std::vector<std::uint64_t>& keys, std::uint64_t k) {
    return std::binary_search(keys.begin(), keys.end(), k);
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
        digest.update(r.bytes);
        ++f.records;
        f.keys.push_back(groupKey(r));
        if (const auto t = logger::recordInstant(r)) {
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
    std::sort(f.keys.begin(), f.keys.end());
    f.keys.erase(std::unique(f.keys.begin(), f.keys.end()), f.keys.end());
    f.keys.shrink_to_fit();
    std::error_code ec;
    f.size = static_cast<std::int64_t>(std::filesystem::file_size(file.path, ec));
    return f;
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
                       const std::vector<std::uint64_t>& fileKeys)
    : added_(std::move(added)), fileKeys_(fileKeys) {
    // A record of the file can only share its bytes or its time with a record of another
    // download whose valid times reach over the file's, or, for a record without a valid
    // time, with one of a download that has such records too.
    for (const StoredDownload& d : stored) {
        const bool overlapping = d.minValid && added_.minValid && *d.minValid <= *added_.maxValid &&
                                 *d.maxValid >= *added_.minValid;
        if (overlapping || (d.withoutTime > 0 && added_.withoutTime > 0)) {
            related_.push_back(d);
        }
    }
    order_ = std::move(stored);
    order_.push_back(added_);
    std::sort(order_.begin(), order_.end(), joinsBefore);
}

std::size_t ImportPlan::orderOf(std::int64_t download) const {
    // Asked for record after record of one download.
    if (download == lastDownload_) {
        return lastOrder_;
    }
    const auto it = std::find_if(order_.begin(), order_.end(),
                                 [&](const StoredDownload& d) { return d.id == download; });
    lastDownload_ = download;
    lastOrder_ = static_cast<std::size_t>(it - order_.begin());
    return lastOrder_;
}

void ImportPlan::offerStored(std::int64_t download, const StoredRecord& r) {
    if (!keyIn(fileKeys_, groupKey(r.record))) {
        return;
    }
    const RecordPlace place{download, r.position};
    members_.push_back({.order = orderOf(download),
                        .place = place,
                        .record = r.record,
                        .state = r.state,
                        .earlier = r.earlier});
    before_.push_back({place, r.state, r.earlier});
}

void ImportPlan::readFile(const logger::SourceFile& file) {
    for (const GroupMember& m : members_) {
        sharedKeys_.push_back(groupKey(m.record));
    }
    std::sort(sharedKeys_.begin(), sharedKeys_.end());
    sharedKeys_.erase(std::unique(sharedKeys_.begin(), sharedKeys_.end()), sharedKeys_.end());
    if (sharedKeys_.empty()) {
        return;
    }
    const std::size_t order = orderOf(added_.id);
    logger::LogReader reader(file.path);
    reader.readHeader();
    for (std::int64_t position = 0; reader.next(); ++position) {
        const logger::LogRecord& r = reader.record();
        if (keyIn(sharedKeys_, groupKey(r))) {
            members_.push_back(
                {.order = order, .place = {added_.id, position}, .record = r, .earlier = {}});
        }
    }
    reader.close();
}

void ImportPlan::settle() {
    std::sort(members_.begin(), members_.end(), [](const GroupMember& a, const GroupMember& b) {
        return groupKey(a.record) < groupKey(b.record);
    });
    for (std::size_t i = 0; i < members_.size();) {
        std::size_t j = i + 1;
        while (j < members_.size() &&
               groupKey(members_[j].record) == groupKey(members_[i].record)) {
            ++j;
        }
        settleGroup(std::span(members_).subspan(i, j - i));
        i = j;
    }
    // The file's members by position, for writeFile; the stored ones by place.
    std::sort(members_.begin(), members_.end(), [](const GroupMember& a, const GroupMember& b) {
        return a.place.download != b.place.download ? a.place.download < b.place.download
                                                    : a.place.position < b.place.position;
    });
    std::sort(before_.begin(), before_.end(), [](const Before& a, const Before& b) {
        return a.place.download != b.place.download ? a.place.download < b.place.download
                                                    : a.place.position < b.place.position;
    });
}

std::vector<GroupMember> ImportPlan::changed() const {
    std::vector<GroupMember> out;
    std::size_t b = 0;
    for (const GroupMember& m : members_) {
        if (m.place.download == added_.id) {
            continue;
        }
        while (before_[b].place != m.place) {
            ++b;
        }
        if (before_[b].state != m.state || before_[b].earlier != m.earlier) {
            out.push_back(m);
        }
    }
    return out;
}

void ImportPlan::writeFile(const logger::SourceFile& file, const FileFacts& facts,
                           const Write& write) {
    // The file's members, sorted by place, are the last: its id is the newest.
    auto member = std::find_if(members_.begin(), members_.end(),
                               [&](const GroupMember& m) { return m.place.download == added_.id; });
    logger::LogReader reader(file.path);
    reader.readHeader();
    platform::Sha256 digest;
    std::int64_t position = 0;
    for (; reader.next(); ++position) {
        const logger::LogRecord& r = reader.record();
        digest.update(r.bytes);
        if (member != members_.end() && member->place.position == position) {
            write(position, r, member->state, member->earlier);
            ++member;
        } else {
            write(position, r, State::Taken, std::nullopt);
        }
    }
    reader.close();
    fileRecords_ = position;
    if (position != facts.records || digest.digest() != facts.recordsDigest) {
        throw platform::IoError("Cannot import", file.path, "the file changed while it was read");
    }
}

ImportPlan::Figures ImportPlan::figures() const {
    Figures f;
    f.added = fileRecords_;
    std::size_t b = 0;
    for (const GroupMember& m : members_) {
        if (m.place.download == added_.id) {
            f.added -= m.state == State::Duplicate ? 1 : 0;
            f.conflicts += m.state == State::Conflict ? 1 : 0;
            continue;
        }
        while (before_[b].place != m.place) {
            ++b;
        }
        const State was = before_[b].state;
        f.added += (m.state != State::Duplicate ? 1 : 0) - (was != State::Duplicate ? 1 : 0);
        f.conflicts += (m.state == State::Conflict ? 1 : 0) - (was == State::Conflict ? 1 : 0);
    }
    return f;
}

}  // namespace archive
