#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "archive/digest.h"
#include "archive/importfacts.h"
#include "archive/store.h"
#include "archive/storearchive.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "platform/textfile.h"

// An import: the file's verdicts settled against the stored records of its times, and its
// records stored, in one transaction.
namespace archive {

using platform::IoError;

namespace {

constexpr const char* kImportAction = "Cannot import";
// Imports lost to a race are tried again this often before the failure is said.
constexpr int kImportTries = 8;

}  // namespace

// Kept small: a download that repeats one stored before has as many as it has records.
struct Archive::OwnVerdict {
    std::int64_t position;
    std::int64_t earlierDownload;
    std::int64_t earlierPosition : 56;
    State state;
    bool hasEarlier;
};

namespace {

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

}  // namespace

ImportResult Archive::importDownload(const logger::SourceFile& file,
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

ImportResult Archive::importOnce(const logger::SourceFile& file, const FileFacts& facts,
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

void Archive::checkBeforeAdding(std::int64_t series, const logger::LogHeader& header,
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

StoredDownload Archive::addDownloadRow(std::int64_t series, const logger::SourceFile& file,
                                       const FileFacts& facts,
                                       const std::optional<DownloadOrigin>& origin,
                                       const ImportEntry& entry) {
    std::error_code ec;
    NewDownload row{StoredDownload{.id = 0,
                                   .name = entry.name,
                                   .path = origin ? origin->path
                                                  : platform::pathText(
                                                        std::filesystem::absolute(file.path, ec)),
                                   .size = facts.size,
                                   .sha256 = facts.sha256,
                                   .records = facts.records,
                                   .first = facts.first,
                                   .minValid = facts.minValid,
                                   .maxValid = facts.maxValid,
                                   .withoutTime = facts.withoutTime,
                                   .series = series,
                                   .digest = {}},
                    entry.importedAt};
    StoredDownload added = row;
    added.id = store_->addDownload(series, row);
    return added;
}

std::vector<Archive::OwnVerdict> Archive::settleStored(ImportPlan& plan,
                                                       const StoredDownload& added,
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

void Archive::addOwnRecords(const logger::SourceFile& file, const FileFacts& facts,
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

}  // namespace archive
