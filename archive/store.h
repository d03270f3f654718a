#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/groupverdict.h"
#include "archive/stored.h"
#include "logger/layout.h"

namespace archive {

// A download about to be stored: where it came from and what its records hold, as it will
// be kept (its number, series and digest not yet), and when it came.
struct NewDownload : StoredDownload {
    std::string importedAt;
};

// A download with these bytes, already kept.
struct KnownDownload {
    std::int64_t id = 0;
    std::string name;
    std::int64_t series = 0;
    std::string station;
};

// An engine's step that lost a race with another program (a serialization failure, a
// deadlock, a key another import took meanwhile): the import is rolled back and tried again.
class ImportRace : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an engine does for the archive: keep and hand out its rows. The rules (what a series
// is, the join's verdicts, the figures) are the archive's, the same for every engine.
class Store {
  public:
    virtual ~Store() = default;

    virtual std::string location() const = 0;
    // The archive's own file, protected from every output; empty for a server.
    virtual std::filesystem::path file() const = 0;
    // Whether this opening made a new file archive.
    virtual bool created() const = 0;

    // One import is one transaction.
    virtual void beginImport() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // The series of these serial numbers, types and scales, made when there is none; no
    // other import of that series runs until this transaction ends.
    virtual std::int64_t seriesFor(const logger::LogHeader& h) = 0;
    virtual std::optional<KnownDownload> downloadWithDigest(const std::string& sha256) = 0;
    virtual std::vector<StoredDownload> downloadsOf(std::int64_t series) = 0;
    virtual std::int64_t addDownload(std::int64_t series, const NewDownload& d) = 0;
    // Stores every record `each` hands out, with its verdict.
    using Records = std::function<void(std::int64_t position, const logger::LogRecord&, State,
                                       const std::optional<RecordPlace>& earlier)>;
    virtual void addRecords(std::int64_t download,
                            const std::function<void(const Records&)>& each) = 0;
    virtual void setVerdicts(const std::vector<GroupMember>& changed) = 0;
    // A download's digest, and a series' (archive/digest.h), as they now stand.
    virtual void setDigest(std::int64_t download, const std::string& digest) = 0;
    virtual void setSeriesDigest(std::int64_t series, const std::string& digest) = 0;
    // The engine's own check of what it keeps, a line a fault; none when it finds none.
    virtual std::vector<std::string> integrityCheck() = 0;
    virtual void addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) = 0;
    virtual void logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) = 0;

    // Where records are read back: in a read transaction of their own (a pass over a series
    // handed out), or inside the import's.
    enum class Reading { OwnPass, InImport };
    virtual std::unique_ptr<StoredRecords> records(Reading reading) = 0;
    // Every series, its time basis and clock checks included.
    virtual std::vector<SeriesInfo> series() = 0;
    virtual void setTimeBasis(std::int64_t series, const std::string& basis) = 0;
    virtual void addClockCheck(std::int64_t series, const std::string& check) = 0;
    virtual void removeClockCheck(std::int64_t series, const std::string& check) = 0;
    virtual void logClockChange(std::int64_t series, const ClockChange& change) = 0;
    // A series' quality settings' changes, and its log book: rows added, never changed.
    virtual void logQualityChange(std::int64_t series, const QualityChange& change) = 0;
    // Oldest first: by when, then as kept.
    virtual std::vector<QualityChange> qualityHistory(std::int64_t series) = 0;
    // Returns the entry's number.
    virtual std::int64_t addLogEntry(const LogEntry& entry) = 0;
    virtual std::vector<LogEntry> logBook(std::int64_t series) = 0;
    virtual std::optional<LogEntry> logEntry(std::int64_t number) = 0;
    virtual void addWithdrawal(std::int64_t number, const Withdrawal& w) = 0;
    // A download's records and its row; its entries in the import log stay.
    virtual void removeDownload(std::int64_t download) = 0;
    // Who changes the archive: the system's user, or the server's.
    virtual std::string user() = 0;
    virtual std::vector<ImportEntry> importLog(std::int64_t series) = 0;
    virtual std::optional<logger::LogHeader> headerOf(std::int64_t series) = 0;
    virtual void backup(const std::filesystem::path& target) = 0;
};

// Hands the series of `id` among `all` to `set`: a series' time basis and clock checks are
// rows of their own, read after the series.
inline void timesOf(std::vector<SeriesInfo>& all, std::int64_t id,
                    const std::function<void(SeriesInfo&)>& set) {
    for (SeriesInfo& s : all) {
        if (s.id == id) {
            set(s);
        }
    }
}

// The archive over any engine.
std::unique_ptr<Archive> archiveOver(std::unique_ptr<Store> store);

}  // namespace archive
