#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "archive/importfacts.h"
#include "archive/store.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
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
                                const std::optional<DownloadOrigin>& origin,
                                bool onlyLoggerFiles) override;
    void copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                  const std::function<void(const CopiedTimes&)>& times) override;
    std::vector<SeriesInfo> series() override { return store_->series(); }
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
    void backup(const std::filesystem::path& target) override { store_->backup(target); }
    std::string location() const override { return store_->location(); }

  private:
    ImportResult importOnce(const logger::SourceFile& file, const FileFacts& facts,
                            const std::optional<DownloadOrigin>& origin);

    std::unique_ptr<Store> store_;
};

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
    const StoredDownload added{.id = store_->addDownload(series, row),
                               .name = row.name,
                               .path = row.path,
                               .size = row.size,
                               .sha256 = row.sha256,
                               .records = row.records,
                               .first = row.first,
                               .minValid = row.minValid,
                               .maxValid = row.maxValid,
                               .withoutTime = row.withoutTime};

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
    {
        const auto stored = store_->records(false);
        const auto scan = [&](std::int64_t download,
                              const std::function<void(const StoredRecord&)>& visit) {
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
            store_->setVerdicts(changed);
        }
    }
    std::sort(own.begin(), own.end(),
              [](const Own& a, const Own& b) { return a.position < b.position; });
    store_->addRecords(added.id, [&](const Store::Records& add) {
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

    const ImportPlan::Figures f = plan.figures();
    result.entry.added = f.added;
    result.entry.duplicates = facts.records - f.added;
    result.entry.conflicts = f.conflicts;
    store_->addToSeries(series, f.added, f.conflicts);
    store_->logImport(series, added.id, result.entry);
    store_->commit();
    return result;
}

std::unique_ptr<logger::RecordSource> StoreArchive::openSeries(std::int64_t series,
                                                               const Period& period) {
    const auto header = store_->headerOf(series);
    if (!header) {
        throw IoError::about(platform::os::pathFromUtf8(store_->location()),
                             "holds no series " + std::to_string(series));
    }
    auto records = store_->records(true);
    return std::make_unique<ArchiveSeriesSource>(*header, store_->downloadsOf(series), period,
                                                 store_->file(), std::move(records));
}

std::int64_t StoreArchive::recordsWithoutTime(std::int64_t series) {
    // The stored figure counts every record of a download; a duplicate without a time is
    // no record of the series, so the records are looked at.
    std::int64_t n = 0;
    const auto records = store_->records(true);
    for (const StoredDownload& d : store_->downloadsOf(series)) {
        if (d.withoutTime == 0) {
            continue;
        }
        records->openDownload(d.id);
        StoredRecord r;
        while (records->next(r)) {
            n += r.state != State::Duplicate && !logger::hasValidInstant(r.record) ? 1 : 0;
        }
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
    for (const SeriesInfo& s : store_->series()) {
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
                records->openDownload(d.id);
                StoredRecord r;
                while (records->next(r)) {
                    out.writeBytes({reinterpret_cast<const char*>(r.record.bytes.data()),
                                    r.record.bytes.size()});
                }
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

}  // namespace

std::unique_ptr<Archive> archiveOver(std::unique_ptr<Store> store) {
    return std::make_unique<StoreArchive>(std::move(store));
}

}  // namespace archive
