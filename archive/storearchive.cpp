/*
 * Carries out an archive's work on top of a Store: listing and reading series, removing downloads
 * or whole series, copying into another archive and verifying what is kept. Records read through
 * readDownload are checked on the way, the row first and then a digest built as they pass.
 * Removals run inside inTransaction and update what depends on them in a fixed order: the
 * neighbours' verdicts, the download's row, the digests of changed downloads, the series' counts
 * and digest, and last the log entry. Copying writes each download out as a file and imports it
 * into the target, so the target settles its own verdicts.
 */
#include "archive/storearchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <span>
#include <system_error>

#include "archive/digest.h"
#include "archive/importfacts.h"
#include "archive/seriessource.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "platform/textfile.h"

namespace archive {

using platform::IoError;

std::string nowText() {
    using namespace std::chrono;
    // Cut to whole seconds first, so that the time of day below has no fraction to print.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    // What is left after midnight UTC, split into fields: 3725 seconds give 01:02:05.
    const hh_mm_ss time(now - day);
    // A four-digit year gives 20 characters and the terminator, so 32 leaves room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), long(time.hours().count()),
                  long(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return text;
}

Archive::Archive(std::unique_ptr<Store> store) : store_(std::move(store)) {}
Archive::~Archive() = default;

void Archive::setTimeBasis(std::int64_t series, const std::string& basis) {
    store_->setTimeBasis(series, basis);
}

std::vector<ImportEntry> Archive::importLog(std::int64_t series) {
    return store_->importLog(series);
}

void Archive::backup(const std::filesystem::path& target) {
    store_->backup(target);
}

std::string Archive::location() const {
    return store_->location();
}

bool Archive::created() const {
    return store_->created();
}

// Checks every row before handing out any, so one damaged series makes the whole call throw. Code
// that must go on past damage, as verify does, asks the store directly.
std::vector<SeriesInfo> Archive::series() {
    std::vector<SeriesInfo> all = store_->series();
    for (const SeriesInfo& s : all) {
        if (const auto damage = seriesDamage(s)) {
            throw damaged(store_->location(), *damage);
        }
    }
    return all;
}

// Goes through series(), so damage in another series of the archive stops this one from being
// found too. The list is a temporary that lives until the loop ends, which is why the match can be
// moved out of it.
SeriesInfo Archive::checkedSeries(std::int64_t id) {
    for (SeriesInfo& s : series()) {
        if (s.id == id) {
            return std::move(s);
        }
    }
    throw IoError::about(platform::os::pathFromUtf8(store_->location()),
                         "holds no series " + std::to_string(id));
}

// Hands each record to visit before the digest can be compared, so whatever a caller gathers
// counts only once this returns without throwing. copyInto relies on that: a mismatch throws
// before the file it wrote is imported.
void Archive::readDownload(StoredRecords& records, const std::string& station,
                           const StoredDownload& d,
                           const std::function<void(const StoredRecord&)>& visit) {
    // The digest starts from this row, so the row is checked before any record is read.
    if (const auto damage = downloadRowDamage(d)) {
        throw damaged(store_->location(), downloadPlace(station, d) + ": " + *damage);
    }
    DownloadDigest digest(d);
    records.openDownload(d.id);
    StoredRecord r;
    while (records.next(r)) {
        digest.add(r);
        visit(r);
    }
    if (digest.finish() != d.digest) {
        throw damaged(store_->location(),
                      downloadPlace(station, d) + ": its records do not match their digest");
    }
}

// Reads the series' row back from the store, so it must run after addToSeries: the digest then
// covers the new counts. An id that matches no series changes nothing.
void Archive::redigestSeries(std::int64_t series) {
    for (const SeriesInfo& s : store_->series()) {
        if (s.id == series) {
            store_->setSeriesDigest(series, seriesDigest(s));
        }
    }
}

void Archive::addClockCheck(std::int64_t series, const std::string& check) {
    // The check and its log entry are kept together or not at all.
    inTransaction([&] {
        store_->addClockCheck(series, check);
        store_->logClockChange(
            series, {.action = "add", .check = check, .at = nowText(), .by = store_->user()});
        // inTransaction stores the result of the change in a variable, so the change has to return
        // some value.
        return 0;
    });
}

// An empty list means all the checks of the series, logged as one "clear"; otherwise each named
// check goes with a "remove" entry of its own.
void Archive::removeClockChecks(std::int64_t series, const std::vector<std::string>& checks) {
    inTransaction([&] {
        // Taken once, so that all entries of one call carry the same time and user.
        const std::string at = nowText();
        const std::string by = store_->user();
        if (checks.empty()) {
            std::string all;
            for (const SeriesInfo& s : store_->series()) {
                if (s.id != series) {
                    continue;
                }
                for (const std::string& check : s.clockChecks) {
                    // Joined for the single log entry: checks A and B become "A, B".
                    all += (all.empty() ? "" : ", ") + check;
                    store_->removeClockCheck(series, check);
                }
            }
            store_->logClockChange(series, {.action = "clear", .check = all, .at = at, .by = by});
        }
        for (const std::string& check : checks) {
            store_->removeClockCheck(series, check);
            store_->logClockChange(series,
                                   {.action = "remove", .check = check, .at = at, .by = by});
        }
        return 0;
    });
}

// The download's records out, and the verdicts of the others' records that shared a time
// with one of them settled again without it: a record's verdict depends on the records of
// its time alone, and join order among the others stays as it was.
ImportEntry Archive::takeOut(std::int64_t series, const StoredDownload& gone,
                             const std::vector<StoredDownload>& others) {
    // A download's index in this sorted copy becomes the order of its records when their groups
    // are settled, so it has to follow join order.
    std::vector<StoredDownload> order = others;
    std::sort(order.begin(), order.end(), joinsBefore);
    const auto stored = store_->records(Store::Reading::InImport);
    std::vector<std::uint64_t> keys;
    std::int64_t lostRecords = 0;
    std::int64_t lostConflicts = 0;
    stored->openDownload(gone.id);
    StoredRecord r;
    while (stored->next(r)) {
        keys.push_back(groupKey(r.record));
        // Only duplicates are left out of the series' record count; a conflict counts as a record
        // and as a conflict. Five records with two duplicates and one conflict lose 3 records and
        // 1 conflict.
        lostRecords += r.state != State::Duplicate ? 1 : 0;
        lostConflicts += r.state == State::Conflict ? 1 : 0;
    }
    // Sorted for the binary search in sharingMembers, and each key kept once however many records
    // share it.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<GroupMember> members = sharingMembers(*stored, gone, order, keys);
    // Download and position together name one stored record, so this order has no ties between
    // different records.
    const auto byPlace = [](const GroupMember& a, const GroupMember& b) {
        return a.place.download != b.place.download ? a.place.download < b.place.download
                                                    : a.place.position < b.place.position;
    };
    // The verdicts as stored, copied before settleGroups overwrites them. Looking them up by place
    // makes the comparison independent of the order in which the members are left.
    std::vector<GroupMember> before = members;
    std::sort(before.begin(), before.end(), byPlace);
    settleGroups(members);
    std::vector<GroupMember> changed;
    std::int64_t gainedRecords = 0;
    std::int64_t gainedConflicts = 0;
    for (const GroupMember& m : members) {
        // Every member's place was copied into before, so the search lands on that same record.
        const auto was = std::lower_bound(before.begin(), before.end(), m, byPlace);
        // Each change counts as +1, 0 or -1: a former duplicate that is now taken gives 1 - 0 = 1,
        // an unchanged verdict gives 0.
        gainedRecords +=
            (m.state != State::Duplicate ? 1 : 0) - (was->state != State::Duplicate ? 1 : 0);
        gainedConflicts +=
            (m.state == State::Conflict ? 1 : 0) - (was->state == State::Conflict ? 1 : 0);
        // The state alone is not enough: a record may stay a duplicate or a conflict while the
        // earlier record it refers to changes, because the old one was in the removed download.
        if (m.state != was->state || m.earlier != was->earlier) {
            changed.push_back(m);
        }
    }
    // Verdicts first, then the removal, so records that referred to the removed download are
    // pointed elsewhere before it goes.
    store_->setVerdicts(changed);
    store_->removeDownload(gone.id);
    // The others' digests follow their new verdicts, the series' its new counts.
    redigestChanged(others, changed);
    // Added and conflicts are net changes and can be negative. If the download loses 6 records and
    // 2 duplicates elsewhere take their place, added is 2 - 6 = -4.
    ImportEntry e{.name = gone.name,
                  .size = gone.size,
                  .sha256 = gone.sha256,
                  .importedAt = nowText(),
                  .read = gone.records,
                  .added = gainedRecords - lostRecords,
                  .duplicates = 0,
                  .conflicts = gainedConflicts - lostConflicts,
                  .sameAs = {},
                  .download = gone.id,
                  .minValid = gone.minValid,
                  .maxValid = gone.maxValid,
                  .removed = true,
                  .by = store_->user()};
    // The same signed figures go to the series and to the log, so the logged changes account for
    // its counts. The digest comes after, as it is made from the updated row.
    store_->addToSeries(series, e.added, e.conflicts);
    redigestSeries(series);
    store_->logImport(series, gone.id, e);
    return e;
}

// Gathers the records of the remaining downloads that share a time key with the removed one, each
// with its stored verdict. The keys must be sorted, and order must not contain the removed
// download.
std::vector<GroupMember> Archive::sharingMembers(StoredRecords& stored, const StoredDownload& gone,
                                                 const std::vector<StoredDownload>& order,
                                                 const std::vector<std::uint64_t>& keys) {
    // Only a download whose valid times reach over the removed one's, or that has records
    // without a valid time as it has, can hold a record of one of its times.
    std::vector<GroupMember> members;
    StoredRecord r;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const StoredDownload& d = order[i];
        // Both ends are inclusive: against a removed range of 100 to 200, a download of 200 to 300
        // is read and one of 201 to 300 is not. A row with an earliest valid time must have a
        // latest one as well, since both are dereferenced.
        const bool overlapping = d.minValid && gone.minValid && *d.minValid <= *gone.maxValid &&
                                 *d.maxValid >= *gone.minValid;
        if (!overlapping && !(d.withoutTime > 0 && gone.withoutTime > 0)) {
            continue;
        }
        stored.openDownload(d.id);
        while (stored.next(r)) {
            if (std::binary_search(keys.begin(), keys.end(), groupKey(r.record))) {
                members.push_back({.order = i,
                                   .place = {d.id, r.position},
                                   .record = r.record,
                                   .state = r.state,
                                   .earlier = r.earlier});
            }
        }
    }
    return members;
}

// Must run after setVerdicts, because it reads the records back with their new verdicts. The rows
// passed in have to include each changed download; an id not among them is passed over.
void Archive::redigestChanged(const std::vector<StoredDownload>& downloads,
                              const std::vector<GroupMember>& changed) {
    // A set, so a download with many changed records is read again only once.
    std::set<std::int64_t> redone;
    for (const GroupMember& m : changed) {
        redone.insert(m.place.download);
    }
    if (redone.empty()) {
        return;
    }
    const auto again = store_->records(Store::Reading::InImport);
    StoredRecord r;
    for (const StoredDownload& d : downloads) {
        if (!redone.contains(d.id)) {
            continue;
        }
        DownloadDigest digest(d);
        again->openDownload(d.id);
        while (again->next(r)) {
            digest.add(r);
        }
        store_->setDigest(d.id, digest.finish());
    }
}

// Takes hold of the series the way an import does, by asking seriesFor with the header it already
// has. Call it inside the transaction and before reading the downloads, so that the list cannot
// change under the removal.
void Archive::holdSeries(std::int64_t series) {
    const auto header = store_->headerOf(series);
    if (!header) {
        throw IoError::aboutPlace(store_->location(), "holds no series " + std::to_string(series));
    }
    store_->seriesFor(*header);
}

ImportEntry Archive::removeDownload(std::int64_t series, std::int64_t download) {
    return inTransaction([&] {
        holdSeries(series);
        std::vector<StoredDownload> downloads = store_->downloadsOf(series);
        const auto gone = std::find_if(downloads.begin(), downloads.end(),
                                       [&](const StoredDownload& d) { return d.id == download; });
        if (gone == downloads.end()) {
            throw IoError::aboutPlace(
                store_->location(),
                "holds no download " + std::to_string(download) + " in that series");
        }
        // Copied out first, because erase shifts the later elements and ends the iterator's
        // validity.
        const StoredDownload removed = *gone;
        downloads.erase(gone);
        return takeOut(series, removed, downloads);
    });
}

// One transaction for the whole series: if any step throws, no download has been removed.
std::vector<ImportEntry> Archive::removeSeries(std::int64_t series) {
    return inTransaction([&] {
        holdSeries(series);
        // Its checks, read while its downloads still list it.
        std::vector<std::string> checks;
        std::vector<SeriesInfo> all = store_->series();
        timesOf(all, series, [&](SeriesInfo& s) { checks = s.clockChecks; });
        std::vector<StoredDownload> downloads = store_->downloadsOf(series);
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto& a, const auto& b) { return a.id > b.id; });
        // The last imported first: the others' verdicts then have the fewest records left to
        // settle again.
        std::vector<ImportEntry> entries;
        while (!downloads.empty()) {
            // Each round settles against the downloads still left. The last one has no others, so
            // nothing is gained and its own counts come off in full.
            const StoredDownload gone = downloads.front();
            downloads.erase(downloads.begin());
            entries.push_back(takeOut(series, gone, downloads));
        }
        const std::string at = nowText();
        const std::string by = store_->user();
        std::string cleared;
        // Done here and not through removeClockChecks, which would begin a transaction of its own
        // inside this one. A series without checks gets no "clear" entry.
        for (const std::string& check : checks) {
            cleared += (cleared.empty() ? "" : ", ") + check;
            store_->removeClockCheck(series, check);
        }
        if (!cleared.empty()) {
            store_->logClockChange(series,
                                   {.action = "clear", .check = cleared, .at = at, .by = by});
        }
        // "local" with no clock checks is what copyTimes takes for a series without times of its
        // own.
        store_->setTimeBasis(series, "local");
        return entries;
    });
}

std::unique_ptr<logger::RecordSource> Archive::openSeries(std::int64_t series,
                                                          const Period& period) {
    // The pass's read transaction first: the series' figures are those of its records.
    auto records = store_->records(Store::Reading::OwnPass);
    const SeriesInfo s = checkedSeries(series);
    ArchiveSeriesSource::Checks checks{.location = store_->location(), .station = s.station};
    // The stored counts cover the whole series, so they can only be held against a pass that reads
    // all of it.
    if (period.whole()) {
        checks.records = s.records;
        checks.conflicts = s.conflicts;
    }
    // The pass moves into the source, so it stays open for as long as the source holds it.
    return std::make_unique<ArchiveSeriesSource>(s.header, store_->downloadsOf(series), period,
                                                 store_->file(), std::move(records),
                                                 std::move(checks));
}

std::int64_t Archive::recordsWithoutTime(std::int64_t series) {
    // The stored figure counts every record of a download; a duplicate without a time is
    // no record of the series, so the records are looked at.
    std::int64_t n = 0;
    const auto records = store_->records(Store::Reading::OwnPass);
    const SeriesInfo s = checkedSeries(series);
    for (const StoredDownload& d : store_->downloadsOf(series)) {
        // Checked before withoutTime is relied on: a download skipped for a count of zero never
        // reaches the check in readDownload.
        if (const auto damage = downloadRowDamage(d)) {
            throw damaged(store_->location(), downloadPlace(s.station, d) + ": " + *damage);
        }
        if (d.withoutTime == 0) {
            continue;
        }
        readDownload(*records, s.station, d, [&](const StoredRecord& r) {
            n += r.state != State::Duplicate && !logger::hasValidInstant(r.record) ? 1 : 0;
        });
    }
    return n;
}

// The series' time basis and clock checks into the target's series of the same devices,
// which its downloads have just made or met there, unless that one has its own.
void copyTimes(const SeriesInfo& s, Archive& target,
               const std::function<void(const CopiedTimes&)>& times) {
    // Ids belong to one archive, so the target's series is found by the identity of its devices.
    const std::vector<std::uint8_t> identity = seriesIdentity(s.header);
    for (const SeriesInfo& there : target.series()) {
        if (seriesIdentity(there.header) != identity) {
            continue;
        }
        const bool ownTimes = there.basis != "local" || !there.clockChecks.empty();
        // Nothing to bring, or the same times already there: the caller is not told of anything.
        if ((s.basis == "local" && s.clockChecks.empty()) ||
            (there.basis == s.basis && there.clockChecks == s.clockChecks)) {
            return;
        }
        if (!ownTimes) {
            target.setTimeBasis(there.id, s.basis);
            for (const std::string& check : s.clockChecks) {
                target.addClockCheck(there.id, check);
            }
        }
        // Reported whether or not the times were applied. The basis and checks are the source's;
        // kept says that the target held on to its own.
        times({.station = there.station,
               .basis = s.basis,
               .clockChecks = s.clockChecks,
               .kept = ownTimes});
        return;
    }
}

void Archive::copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                       const std::function<void(const CopiedTimes&)>& times,
                       const std::function<void(const CopiedBook&)>& book) {
    // A random number in the name keeps copies running at the same time apart.
    const auto temporary = std::filesystem::temp_directory_path() /
                           ("quillognt-copy-" + std::to_string(std::random_device{}()) + ".log");
    struct Remove {
        std::filesystem::path p;
        // Runs on every way out, a throw included. The error code form of remove reports failure
        // without throwing, which a destructor must not do.
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } removeAfter{temporary};
    for (const SeriesInfo& s : series()) {
        std::vector<StoredDownload> downloads = store_->downloadsOf(s.id);
        // In the order of their import, since joinsBefore settles equal first times by id and the
        // copies should fall the same way.
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const StoredDownload& d : downloads) {
            // The download as a logger file again: its header and its records, as kept.
            {
                // The inner block ends the read pass and the file's use before the target opens
                // the same file.
                const auto records = store_->records(Store::Reading::OwnPass);
                platform::TextFile out(temporary);
                out.writeBytes(
                    {reinterpret_cast<const char*>(s.header.bytes.data()), s.header.bytes.size()});
                readDownload(*records, s.station, d, [&](const StoredRecord& r) {
                    out.writeBytes({reinterpret_cast<const char*>(r.record.bytes.data()),
                                    r.record.bytes.size()});
                });
                out.close();
            }
            // The origin's name, size and SHA-256 replace those of the temporary file, so a
            // download the target already holds is recognised by its digest and not stored again.
            // The last argument turns off the refusal of files with no records or few valid times,
            // as these were accepted here once.
            done(target.importDownload(
                {temporary, d.name},
                DownloadOrigin{.name = d.name, .path = d.path, .size = d.size, .sha256 = d.sha256},
                false));
        }
        // After the downloads, because importing them is what creates the series in the target.
        copyTimes(s, target, times);
        const CopiedBook brought = copyLogBook(s, target);
        if (book && brought.settingsChanges + brought.entries + brought.withdrawals > 0) {
            book(brought);
        }
    }
}

// Returns the first damage found, or nothing if the download is sound. The read count goes up with
// each record as it is read, so records before a failure are included.
std::optional<std::string> Archive::downloadDamage(StoredRecords& records, const SeriesInfo& s,
                                                   const StoredDownload& d, bool first,
                                                   std::int64_t& read) {
    if (const auto damage = downloadRowDamage(d)) {
        return damage;
    }
    DownloadDigest digest(d);
    // The series keeps the header of its first download: that one's bytes are made again
    // where it had nothing after its last whole record.
    std::optional<platform::Sha256> bytes;
    // With 3 records the size must be the header plus exactly 3 record sizes. One byte more and
    // the SHA-256 cannot be made again, as those bytes are not among the records.
    if (first && d.size == static_cast<std::int64_t>(logger::kHeaderSize) +
                               d.records * static_cast<std::int64_t>(logger::kRecordSize)) {
        bytes.emplace();
        bytes->update(s.header.bytes);
    }
    try {
        records.openDownload(d.id);
        StoredRecord r;
        while (records.next(r)) {
            digest.add(r);
            if (bytes) {
                bytes->update(r.record.bytes);
            }
            ++read;
        }
    } catch (const IoError& e) {
        return std::string("its records cannot be read: ") + e.what();
    }
    if (digest.finish() != d.digest) {
        return d.digest.empty() ? "it has no digest" : "its records do not match their digest";
    }
    if (bytes && bytes->hexDigest() != d.sha256) {
        return std::string("its header and records no longer give its SHA-256");
    }
    return std::nullopt;
}

// Reports damage through found and carries on, where the other readers throw at the first. The
// figures count what was looked at, damaged or not.
VerifyFigures Archive::verify(const std::string& station,
                              const std::function<void(const std::string&)>& found) {
    VerifyFigures f;
    const auto say = [&](const std::string& finding) {
        ++f.findings;
        found(finding);
    };
    for (const std::string& fault : store_->integrityCheck()) {
        say("the engine's own check: " + shownText(fault));
    }
    const auto records = store_->records(Store::Reading::OwnPass);
    bool any = false;
    // Straight from the store, since series() would throw at the first damaged row.
    for (const SeriesInfo& s : store_->series()) {
        // Named as it is shown, or by its bytes, as every command finds a station.
        if (!station.empty() && s.station != station && shownStation(s.station) != station) {
            continue;
        }
        any = true;
        ++f.series;
        if (const auto damage = seriesDamage(s)) {
            say(*damage);
        }
        std::vector<StoredDownload> downloads = store_->downloadsOf(s.id);
        // Oldest import first, so index 0 below is the earliest download left.
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        // The series keeps the header of the first download it was given; once that one was
        // removed, no download left has a header the archive knows.
        bool headerKnown = true;
        for (const ImportEntry& e : store_->importLog(s.id)) {
            // With downloads 4 and 7 left, a logged removal of 2 makes the header unknown, while a
            // removal of 5 does not, as 4 is still the first.
            headerKnown = headerKnown &&
                          !(e.removed && !downloads.empty() && e.download < downloads.front().id);
        }
        for (std::size_t i = 0; i < downloads.size(); ++i) {
            ++f.downloads;
            if (const auto damage =
                    downloadDamage(*records, s, downloads[i], i == 0 && headerKnown, f.records)) {
                say(downloadPlace(s.station, downloads[i]) + ": " + *damage);
            }
        }
    }
    // Only a named station can be missing; without a name, an archive with no series simply gives
    // zero figures.
    if (!station.empty() && !any) {
        throw std::runtime_error("the archive \"" + store_->location() + "\" holds no station \"" +
                                 shownText(station) + "\"");
    }
    return f;
}

std::unique_ptr<Archive> archiveOver(std::unique_ptr<Store> store) {
    return std::make_unique<Archive>(std::move(store));
}

}  // namespace archive
