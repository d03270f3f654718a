#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <span>
#include <system_error>

#include "archive/digest.h"
#include "archive/importfacts.h"
#include "archive/store.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "platform/textfile.h"

namespace archive {

using platform::IoError;

namespace {

constexpr const char* kImportAction = "Cannot import";
// Imports lost to a race are tried again this often before the failure is said.
constexpr int kImportTries = 8;

std::string nowText() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), long(time.hours().count()),
                  long(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return text;
}

// A record of the file whose verdict is not simply taken, kept small: a download that
// repeats one stored before has as many as it has records.
struct OwnVerdict {
    std::int64_t position;
    std::int64_t earlierDownload;
    std::int64_t earlierPosition : 56;
    State state;
    bool hasEarlier;
};

// An import's result as it starts: the download named, its records read, none added yet.
ImportResult startedImport(const logger::SourceFile& file, const FileFacts& facts,
                           const std::optional<DownloadOrigin>& origin) {
    ImportResult result;
    // A download is known by its file's name, from the window and the command line alike;
    // the folder it came from is its origin's.
    const std::string name =
        origin ? origin->name
               : platform::pathText(platform::os::pathFromUtf8(file.name).filename());
    result.entry = {.name = name,
                    .size = facts.size,
                    .sha256 = facts.sha256,
                    .importedAt = nowText(),
                    .read = facts.records,
                    .sameAs = {},
                    .minValid = facts.minValid,
                    .maxValid = facts.maxValid};
    result.station = logger::serialNumber(facts.header.BaseSerialText());
    return result;
}

class StoreArchive final : public Archive {
  public:
    explicit StoreArchive(std::unique_ptr<Store> store) : store_(std::move(store)) {}

    ImportResult importDownload(const logger::SourceFile& file,
                                const std::optional<DownloadOrigin>& origin,
                                bool onlyLoggerFiles) override;
    void copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                  const std::function<void(const CopiedTimes&)>& times) override;
    std::vector<SeriesInfo> series() override;
    void setTimeBasis(std::int64_t series, const std::string& basis) override {
        store_->setTimeBasis(series, basis);
    }
    void addClockCheck(std::int64_t series, const std::string& check) override;
    void removeClockChecks(std::int64_t series, const std::vector<std::string>& checks) override;
    ImportEntry removeDownload(std::int64_t series, std::int64_t download) override;
    std::vector<ImportEntry> removeSeries(std::int64_t series) override;
    std::vector<ImportEntry> importLog(std::int64_t series) override {
        return store_->importLog(series);
    }
    std::unique_ptr<logger::RecordSource> openSeries(std::int64_t series,
                                                     const Period& period) override;
    std::int64_t recordsWithoutTime(std::int64_t series) override;
    VerifyFigures verify(const std::string& station,
                         const std::function<void(const std::string&)>& found) override;
    void backup(const std::filesystem::path& target) override { store_->backup(target); }
    std::string location() const override { return store_->location(); }
    bool created() const override { return store_->created(); }

  private:
    // Runs `change` in one transaction, rolled back when it throws.
    template <typename F>
    auto inTransaction(F&& change) {
        store_->beginImport();
        try {
            auto result = change();
            store_->commit();
            return result;
        } catch (...) {
            store_->rollback();
            throw;
        }
    }
    // Holds the series' row as an import holds it, so no import of it runs meanwhile;
    // throws IoError when the archive holds no such series.
    void holdSeries(std::int64_t series);
    ImportEntry takeOut(std::int64_t series, const StoredDownload& gone,
                        const std::vector<StoredDownload>& others);
    // The records of `others` (in join order) that share a time with one of `keys`
    // (sorted), as stored.
    std::vector<GroupMember> sharingMembers(StoredRecords& stored, const StoredDownload& gone,
                                            const std::vector<StoredDownload>& order,
                                            const std::vector<std::uint64_t>& keys);
    // The digests of those of `downloads` that `changed` names, made again.
    void redigestChanged(const std::vector<StoredDownload>& downloads,
                         const std::vector<GroupMember>& changed);
    ImportResult importOnce(const logger::SourceFile& file, const FileFacts& facts,
                            const std::optional<DownloadOrigin>& origin);
    // The steps of an import, in their order.
    void checkBeforeAdding(std::int64_t series, const logger::LogHeader& header,
                           const std::string& station, const std::vector<StoredDownload>& stored);
    StoredDownload addDownloadRow(std::int64_t series, const logger::SourceFile& file,
                                  const FileFacts& facts,
                                  const std::optional<DownloadOrigin>& origin,
                                  const ImportEntry& entry);
    // The stored records' verdicts the file changes set, slice by slice, and their
    // downloads' digests made again; returns the file's own records not simply taken, in
    // their order.
    std::vector<OwnVerdict> settleStored(ImportPlan& plan, const StoredDownload& added,
                                         const std::string& station);
    void addOwnRecords(const logger::SourceFile& file, const FileFacts& facts,
                       const StoredDownload& added, const std::vector<OwnVerdict>& own);
    // The series' digest as its rows now stand.
    void redigestSeries(std::int64_t series);

    // A series as stored, checked: throws the damage found in its row.
    SeriesInfo checkedSeries(std::int64_t id);
    // Every record of `d` to `visit`, then its digest checked: throws the damage found.
    void readDownload(StoredRecords& records, const std::string& station, const StoredDownload& d,
                      const std::function<void(const StoredRecord&)>& visit);
    // What `verify` finds in one download: its digest, and its bytes' SHA-256 where they
    // can be made again; none when nothing.
    std::optional<std::string> downloadDamage(StoredRecords& records, const SeriesInfo& s,
                                              const StoredDownload& d, bool first,
                                              std::int64_t& read);

    std::unique_ptr<Store> store_;
};

std::vector<SeriesInfo> StoreArchive::series() {
    std::vector<SeriesInfo> all = store_->series();
    for (const SeriesInfo& s : all) {
        if (const auto damage = seriesDamage(s)) {
            throw damaged(store_->location(), *damage);
        }
    }
    return all;
}

SeriesInfo StoreArchive::checkedSeries(std::int64_t id) {
    for (SeriesInfo& s : series()) {
        if (s.id == id) {
            return std::move(s);
        }
    }
    throw IoError::about(platform::os::pathFromUtf8(store_->location()),
                         "holds no series " + std::to_string(id));
}

void StoreArchive::readDownload(StoredRecords& records, const std::string& station,
                                const StoredDownload& d,
                                const std::function<void(const StoredRecord&)>& visit) {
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

ImportResult StoreArchive::importDownload(const logger::SourceFile& file,
                                          const std::optional<DownloadOrigin>& origin,
                                          bool onlyLoggerFiles) {
    std::error_code ec;
    if (!store_->file().empty() && std::filesystem::equivalent(file.path, store_->file(), ec)) {
        throw IoError(kImportAction, file.path, "it is the archive itself");
    }
    // What the file holds, read before the archive is locked.
    FileFacts facts = readFileFacts(file);
    // What the converter would only warn of would here become a station for good.
    if (onlyLoggerFiles && facts.records == 0) {
        throw IoError::about(file.path, "not imported: it holds no records");
    }
    if (onlyLoggerFiles && !facts.validity.looksLikeLoggerFile()) {
        throw IoError::about(file.path, "not imported: it does not look like a logger file (" +
                                            std::to_string(facts.validity.withoutValidTime()) +
                                            " of " + std::to_string(facts.records) +
                                            " records have no valid date and time)");
    }
    if (origin) {
        facts.sha256 = origin->sha256;
        facts.size = origin->size;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            return importOnce(file, facts, origin);
        } catch (const ImportRace& race) {
            store_->rollback();
            if (attempt == kImportTries) {
                throw IoError(kImportAction, file.path,
                              std::string("other imports kept getting in the way: ") + race.what());
            }
        } catch (const IoError& e) {
            store_->rollback();
            // What names the archive is said of the file that was not imported.
            if (e.file() == file.path) {
                throw;
            }
            throw IoError::about(platform::os::pathFromUtf8(file.name),
                                 "not imported: " + importFailureCause(e));
        } catch (...) {
            store_->rollback();
            throw;
        }
    }
}

ImportResult StoreArchive::importOnce(const logger::SourceFile& file, const FileFacts& facts,
                                      const std::optional<DownloadOrigin>& origin) {
    store_->beginImport();
    ImportResult result = startedImport(file, facts, origin);
    // The series first: holding it, no other import of the same bytes can slip in between
    // the look-up of the digest and the import.
    const std::int64_t series = store_->seriesFor(facts.header);
    if (const auto known = store_->downloadWithDigest(facts.sha256)) {
        result.entry.sameAs = known->name;
        result.entry.duplicates = facts.records;
        result.entry.download = known->id;
        result.station = known->station;
        store_->logImport(known->series, known->id, result.entry);
        store_->commit();
        return result;
    }
    std::vector<StoredDownload> downloads = store_->downloadsOf(series);
    checkBeforeAdding(series, facts.header, result.station, downloads);
    const StoredDownload added = addDownloadRow(series, file, facts, origin, result.entry);

    // The verdicts the file brings, of stored records and of its own, a slice of its times
    // at a time; then its records, each with its verdict (most are taken, and an update of
    // each one that is not would cost more than its insert).
    ImportPlan plan(added, std::move(downloads), facts, file);
    addOwnRecords(file, facts, added, settleStored(plan, added, result.station));

    const ImportPlan::Figures f = plan.figures();
    result.entry.added = f.added;
    result.entry.duplicates = facts.records - f.added;
    result.entry.conflicts = f.conflicts;
    result.entry.download = added.id;
    store_->addToSeries(series, f.added, f.conflicts);
    redigestSeries(series);
    store_->logImport(series, added.id, result.entry);
    store_->commit();
    return result;
}

void StoreArchive::checkBeforeAdding(std::int64_t series, const logger::LogHeader& header,
                                     const std::string& station,
                                     const std::vector<StoredDownload>& stored) {
    // The series' figures are added to: damaged ones would be kept as if sound. The series
    // was found by its identity, which is not in its digest but follows from its header: a
    // damaged one would have made a second series of the same devices.
    const std::vector<std::uint8_t> identity = seriesIdentity(header);
    for (const SeriesInfo& s : store_->series()) {
        if (s.id == series) {
            if (const auto damage = seriesDamage(s)) {
                throw damaged(store_->location(), *damage);
            }
        } else if (seriesIdentity(s.header) == identity) {
            throw damaged(store_->location(),
                          "station " + shownText(s.station) +
                              ": its series' identity does not match its header");
        }
    }
    // The plan picks the downloads it reads by their valid times.
    for (const StoredDownload& d : stored) {
        if (const auto damage = downloadRowDamage(d)) {
            throw damaged(store_->location(), downloadPlace(station, d) + ": " + *damage);
        }
    }
}

StoredDownload StoreArchive::addDownloadRow(std::int64_t series, const logger::SourceFile& file,
                                            const FileFacts& facts,
                                            const std::optional<DownloadOrigin>& origin,
                                            const ImportEntry& entry) {
    std::error_code ec;
    const NewDownload row{
        .name = entry.name,
        .path =
            origin ? origin->path : platform::pathText(std::filesystem::absolute(file.path, ec)),
        .size = facts.size,
        .sha256 = facts.sha256,
        .importedAt = entry.importedAt,
        .records = facts.records,
        .first = facts.first,
        .minValid = facts.minValid,
        .maxValid = facts.maxValid,
        .withoutTime = facts.withoutTime};
    return StoredDownload{.id = store_->addDownload(series, row),
                          .name = row.name,
                          .path = row.path,
                          .size = row.size,
                          .sha256 = row.sha256,
                          .records = row.records,
                          .first = row.first,
                          .minValid = row.minValid,
                          .maxValid = row.maxValid,
                          .withoutTime = row.withoutTime,
                          .series = series,
                          .digest = {}};
}

std::vector<OwnVerdict> StoreArchive::settleStored(ImportPlan& plan, const StoredDownload& added,
                                                   const std::string& station) {
    std::vector<OwnVerdict> own;
    // The stored downloads whose verdicts change: their digests are made again at the end.
    // Each is read whole, and checked, before its first change: an import never builds on
    // damage, nor hides it under a new digest.
    std::set<std::int64_t> checked;
    std::set<std::int64_t> changedDownloads;
    const auto relatedRow = [&](std::int64_t download) -> const StoredDownload& {
        for (const StoredDownload& d : plan.related()) {
            if (d.id == download) {
                return d;
            }
        }
        throw std::logic_error("a download the plan reads is one it relates");
    };
    {
        const auto stored = store_->records(Store::Reading::InImport);
        const auto scan = [&](std::int64_t download,
                              const std::function<void(const StoredRecord&)>& visit) {
            if (checked.insert(download).second) {
                readDownload(*stored, station, relatedRow(download), visit);
                return;
            }
            stored->openDownload(download);
            StoredRecord r;
            while (stored->next(r)) {
                visit(r);
            }
        };
        for (std::size_t slice = 0; slice < plan.slices(); ++slice) {
            std::vector<GroupMember> changed = plan.settleSlice(slice, scan);
            const auto firstOwn = std::stable_partition(
                changed.begin(), changed.end(),
                [&](const GroupMember& m) { return m.place.download != added.id; });
            for (auto m = firstOwn; m != changed.end(); ++m) {
                own.push_back({.position = m->place.position,
                               .earlierDownload = m->earlier ? m->earlier->download : 0,
                               .earlierPosition = m->earlier ? m->earlier->position : 0,
                               .state = m->state,
                               .hasEarlier = m->earlier.has_value()});
            }
            changed.erase(firstOwn, changed.end());
            for (const GroupMember& m : changed) {
                changedDownloads.insert(m.place.download);
            }
            store_->setVerdicts(changed);
        }
    }
    if (!changedDownloads.empty()) {
        const auto again = store_->records(Store::Reading::InImport);
        for (const std::int64_t id : changedDownloads) {
            const StoredDownload& d = relatedRow(id);
            DownloadDigest digest(d);
            again->openDownload(id);
            StoredRecord r;
            while (again->next(r)) {
                digest.add(r);
            }
            store_->setDigest(id, digest.finish());
        }
    }
    std::sort(own.begin(), own.end(),
              [](const OwnVerdict& a, const OwnVerdict& b) { return a.position < b.position; });
    return own;
}

void StoreArchive::addOwnRecords(const logger::SourceFile& file, const FileFacts& facts,
                                 const StoredDownload& added, const std::vector<OwnVerdict>& own) {
    DownloadDigest addedDigest(added);
    store_->addRecords(added.id, [&](const Store::Records& store) {
        StoredRecord kept;
        const auto add = [&](std::int64_t position, const logger::LogRecord& r, State state,
                             const std::optional<RecordPlace>& earlier) {
            kept.position = position;
            kept.record = r;
            kept.state = state;
            kept.earlier = earlier;
            addedDigest.add(kept);
            store(position, r, state, earlier);
        };
        auto next = own.begin();
        forEachRecord(file, facts, [&](std::int64_t position, const logger::LogRecord& r) {
            if (next != own.end() && next->position == position) {
                add(position, r, next->state,
                    next->hasEarlier
                        ? std::optional(RecordPlace{next->earlierDownload, next->earlierPosition})
                        : std::nullopt);
                ++next;
            } else {
                add(position, r, State::Taken, std::nullopt);
            }
        });
    });
    store_->setDigest(added.id, addedDigest.finish());
}

void StoreArchive::redigestSeries(std::int64_t series) {
    for (const SeriesInfo& s : store_->series()) {
        if (s.id == series) {
            store_->setSeriesDigest(series, seriesDigest(s));
        }
    }
}

void StoreArchive::addClockCheck(std::int64_t series, const std::string& check) {
    inTransaction([&] {
        store_->addClockCheck(series, check);
        store_->logClockChange(
            series, {.action = "add", .check = check, .at = nowText(), .by = store_->user()});
        return 0;
    });
}

void StoreArchive::removeClockChecks(std::int64_t series, const std::vector<std::string>& checks) {
    inTransaction([&] {
        const std::string at = nowText();
        const std::string by = store_->user();
        if (checks.empty()) {
            std::string all;
            for (const SeriesInfo& s : store_->series()) {
                if (s.id != series) {
                    continue;
                }
                for (const std::string& check : s.clockChecks) {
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
ImportEntry StoreArchive::takeOut(std::int64_t series, const StoredDownload& gone,
                                  const std::vector<StoredDownload>& others) {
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
        lostRecords += r.state != State::Duplicate ? 1 : 0;
        lostConflicts += r.state == State::Conflict ? 1 : 0;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<GroupMember> members = sharingMembers(*stored, gone, order, keys);
    const auto byPlace = [](const GroupMember& a, const GroupMember& b) {
        return a.place.download != b.place.download ? a.place.download < b.place.download
                                                    : a.place.position < b.place.position;
    };
    std::vector<GroupMember> before = members;
    std::sort(before.begin(), before.end(), byPlace);
    settleGroups(members);
    std::vector<GroupMember> changed;
    std::int64_t gainedRecords = 0;
    std::int64_t gainedConflicts = 0;
    for (const GroupMember& m : members) {
        const auto was = std::lower_bound(before.begin(), before.end(), m, byPlace);
        gainedRecords +=
            (m.state != State::Duplicate ? 1 : 0) - (was->state != State::Duplicate ? 1 : 0);
        gainedConflicts +=
            (m.state == State::Conflict ? 1 : 0) - (was->state == State::Conflict ? 1 : 0);
        if (m.state != was->state || m.earlier != was->earlier) {
            changed.push_back(m);
        }
    }
    store_->setVerdicts(changed);
    store_->removeDownload(gone.id);
    // The others' digests follow their new verdicts, the series' its new counts.
    redigestChanged(others, changed);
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
    store_->addToSeries(series, e.added, e.conflicts);
    redigestSeries(series);
    store_->logImport(series, gone.id, e);
    return e;
}

std::vector<GroupMember> StoreArchive::sharingMembers(StoredRecords& stored,
                                                      const StoredDownload& gone,
                                                      const std::vector<StoredDownload>& order,
                                                      const std::vector<std::uint64_t>& keys) {
    // Only a download whose valid times reach over the removed one's, or that has records
    // without a valid time as it has, can hold a record of one of its times.
    std::vector<GroupMember> members;
    StoredRecord r;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const StoredDownload& d = order[i];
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

void StoreArchive::redigestChanged(const std::vector<StoredDownload>& downloads,
                                   const std::vector<GroupMember>& changed) {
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

void StoreArchive::holdSeries(std::int64_t series) {
    const auto header = store_->headerOf(series);
    if (!header) {
        throw IoError::aboutPlace(store_->location(), "holds no series " + std::to_string(series));
    }
    store_->seriesFor(*header);
}

ImportEntry StoreArchive::removeDownload(std::int64_t series, std::int64_t download) {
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
        const StoredDownload removed = *gone;
        downloads.erase(gone);
        return takeOut(series, removed, downloads);
    });
}

std::vector<ImportEntry> StoreArchive::removeSeries(std::int64_t series) {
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
            const StoredDownload gone = downloads.front();
            downloads.erase(downloads.begin());
            entries.push_back(takeOut(series, gone, downloads));
        }
        const std::string at = nowText();
        const std::string by = store_->user();
        std::string cleared;
        for (const std::string& check : checks) {
            cleared += (cleared.empty() ? "" : ", ") + check;
            store_->removeClockCheck(series, check);
        }
        if (!cleared.empty()) {
            store_->logClockChange(series,
                                   {.action = "clear", .check = cleared, .at = at, .by = by});
        }
        store_->setTimeBasis(series, "local");
        return entries;
    });
}

std::unique_ptr<logger::RecordSource> StoreArchive::openSeries(std::int64_t series,
                                                               const Period& period) {
    // The pass's read transaction first: the series' figures are those of its records.
    auto records = store_->records(Store::Reading::OwnPass);
    const SeriesInfo s = checkedSeries(series);
    ArchiveSeriesSource::Checks checks{.location = store_->location(), .station = s.station};
    if (period.whole()) {
        checks.records = s.records;
        checks.conflicts = s.conflicts;
    }
    return std::make_unique<ArchiveSeriesSource>(s.header, store_->downloadsOf(series), period,
                                                 store_->file(), std::move(records),
                                                 std::move(checks));
}

std::int64_t StoreArchive::recordsWithoutTime(std::int64_t series) {
    // The stored figure counts every record of a download; a duplicate without a time is
    // no record of the series, so the records are looked at.
    std::int64_t n = 0;
    const auto records = store_->records(Store::Reading::OwnPass);
    const SeriesInfo s = checkedSeries(series);
    for (const StoredDownload& d : store_->downloadsOf(series)) {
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
    const std::vector<std::uint8_t> identity = seriesIdentity(s.header);
    for (const SeriesInfo& there : target.series()) {
        if (seriesIdentity(there.header) != identity) {
            continue;
        }
        const bool ownTimes = there.basis != "local" || !there.clockChecks.empty();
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
        times({.station = there.station,
               .basis = s.basis,
               .clockChecks = s.clockChecks,
               .kept = ownTimes});
        return;
    }
}

void StoreArchive::copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                            const std::function<void(const CopiedTimes&)>& times) {
    const auto temporary = std::filesystem::temp_directory_path() /
                           ("quillognt-copy-" + std::to_string(std::random_device{}()) + ".log");
    struct Remove {
        std::filesystem::path p;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } removeAfter{temporary};
    for (const SeriesInfo& s : series()) {
        std::vector<StoredDownload> downloads = store_->downloadsOf(s.id);
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const StoredDownload& d : downloads) {
            // The download as a logger file again: its header and its records, as kept.
            {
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
            done(target.importDownload(
                {temporary, d.name},
                DownloadOrigin{.name = d.name, .path = d.path, .size = d.size, .sha256 = d.sha256},
                false));
        }
        copyTimes(s, target, times);
    }
}

std::optional<std::string> StoreArchive::downloadDamage(StoredRecords& records, const SeriesInfo& s,
                                                        const StoredDownload& d, bool first,
                                                        std::int64_t& read) {
    if (const auto damage = downloadRowDamage(d)) {
        return damage;
    }
    DownloadDigest digest(d);
    // The series keeps the header of its first download: that one's bytes are made again
    // where it had nothing after its last whole record.
    std::optional<platform::Sha256> bytes;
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

VerifyFigures StoreArchive::verify(const std::string& station,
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
    for (const SeriesInfo& s : store_->series()) {
        if (!station.empty() && s.station != station) {
            continue;
        }
        any = true;
        ++f.series;
        if (const auto damage = seriesDamage(s)) {
            say(*damage);
        }
        std::vector<StoredDownload> downloads = store_->downloadsOf(s.id);
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        // The series keeps the header of the first download it was given; once that one was
        // removed, no download left has a header the archive knows.
        bool headerKnown = true;
        for (const ImportEntry& e : store_->importLog(s.id)) {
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
    if (!station.empty() && !any) {
        throw std::runtime_error("the archive \"" + store_->location() + "\" holds no station \"" +
                                 shownText(station) + "\"");
    }
    return f;
}

}  // namespace

std::unique_ptr<Archive> archiveOver(std::unique_ptr<Store> store) {
    return std::make_unique<StoreArchive>(std::move(store));
}

}  // namespace archive
