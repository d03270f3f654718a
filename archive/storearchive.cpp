#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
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

class StoreArchive final : public Archive {
  public:
    explicit StoreArchive(std::unique_ptr<Store> store) : store_(std::move(store)) {}

    ImportResult importDownload(const logger::SourceFile& file,
                                const std::optional<DownloadOrigin>& origin) override;
    void copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                  const std::function<void(const CopiedTimes&)>& times) override;
    std::vector<SeriesInfo> series() override;
    void setTimeBasis(std::int64_t series, const std::string& basis) override {
        store_->setTimeBasis(series, basis);
    }
    void addClockCheck(std::int64_t series, const std::string& check) override {
        store_->addClockCheck(series, check);
    }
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

  private:
    ImportResult importOnce(const logger::SourceFile& file, const FileFacts& facts,
                            const std::optional<DownloadOrigin>& origin);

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
                                          const std::optional<DownloadOrigin>& origin) {
    std::error_code ec;
    if (!store_->file().empty() && std::filesystem::equivalent(file.path, store_->file(), ec)) {
        throw IoError(kImportAction, file.path, "it is the archive itself");
    }
    // What the file holds, read before the archive is locked.
    FileFacts facts = readFileFacts(file);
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
        } catch (...) {
            store_->rollback();
            throw;
        }
    }
}

ImportResult StoreArchive::importOnce(const logger::SourceFile& file, const FileFacts& facts,
                                      const std::optional<DownloadOrigin>& origin) {
    store_->beginImport();
    ImportResult result;
    result.entry = {.name = origin ? origin->name : file.name,
                    .size = facts.size,
                    .sha256 = facts.sha256,
                    .importedAt = nowText(),
                    .read = facts.records,
                    .sameAs = {}};
    result.station = logger::serialNumber(facts.header.BaseSerialText());
    // The series first: holding it, no other import of the same bytes can slip in between
    // the look-up of the digest and the import.
    const std::int64_t series = store_->seriesFor(facts.header);
    if (const auto known = store_->downloadWithDigest(facts.sha256)) {
        result.entry.sameAs = known->name;
        result.entry.duplicates = facts.records;
        result.station = known->station;
        store_->logImport(known->series, known->id, result.entry);
        store_->commit();
        return result;
    }

    // The series' figures are added to: damaged ones would be kept as if sound. The series
    // was found by its identity, which is not in its digest but follows from its header: a
    // damaged one would have made a second series of the same devices.
    const std::vector<std::uint8_t> identity = seriesIdentity(facts.header);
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

    std::error_code ec;
    const NewDownload row{
        .name = origin ? origin->name : file.name,
        .path =
            origin ? origin->path : platform::pathText(std::filesystem::absolute(file.path, ec)),
        .size = facts.size,
        .sha256 = facts.sha256,
        .importedAt = result.entry.importedAt,
        .records = facts.records,
        .first = facts.first,
        .minValid = facts.minValid,
        .maxValid = facts.maxValid,
        .withoutTime = facts.withoutTime};
    std::vector<StoredDownload> downloads = store_->downloadsOf(series);
    // The plan picks the downloads it reads by their valid times.
    for (const StoredDownload& d : downloads) {
        if (const auto damage = downloadRowDamage(d)) {
            throw damaged(store_->location(), downloadPlace(result.station, d) + ": " + *damage);
        }
    }
    const StoredDownload added{.id = store_->addDownload(series, row),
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

    // The verdicts the file brings, of stored records and of its own, a slice of its times
    // at a time; then its records, each with its verdict (most are taken, and an update of
    // each one that is not would cost more than its insert).
    ImportPlan plan(added, std::move(downloads), facts, file);
    // The file's own records that are not simply taken, kept small: a download that
    // repeats one stored before has as many as it has records.
    struct Own {
        std::int64_t position;
        std::int64_t earlierDownload;
        std::int64_t earlierPosition : 56;
        State state;
        bool hasEarlier;
    };
    std::vector<Own> own;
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
        const auto stored = store_->records(false);
        const auto scan = [&](std::int64_t download,
                              const std::function<void(const StoredRecord&)>& visit) {
            if (checked.insert(download).second) {
                readDownload(*stored, result.station, relatedRow(download), visit);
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
        const auto again = store_->records(false);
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
              [](const Own& a, const Own& b) { return a.position < b.position; });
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

    const ImportPlan::Figures f = plan.figures();
    result.entry.added = f.added;
    result.entry.duplicates = facts.records - f.added;
    result.entry.conflicts = f.conflicts;
    store_->addToSeries(series, f.added, f.conflicts);
    for (const SeriesInfo& s : store_->series()) {
        if (s.id == series) {
            store_->setSeriesDigest(series, seriesDigest(s));
        }
    }
    store_->logImport(series, added.id, result.entry);
    store_->commit();
    return result;
}

std::unique_ptr<logger::RecordSource> StoreArchive::openSeries(std::int64_t series,
                                                               const Period& period) {
    // The pass's read transaction first: the series' figures are those of its records.
    auto records = store_->records(true);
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
    const auto records = store_->records(true);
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
                const auto records = store_->records(true);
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
                DownloadOrigin{
                    .name = d.name, .path = d.path, .size = d.size, .sha256 = d.sha256}));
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
    const auto records = store_->records(true);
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
        for (std::size_t i = 0; i < downloads.size(); ++i) {
            ++f.downloads;
            if (const auto damage = downloadDamage(*records, s, downloads[i], i == 0, f.records)) {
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
