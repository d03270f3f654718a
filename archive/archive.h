#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"

namespace archive {

// A stretch of a series by its records' valid times: from inclusive, to exclusive; an
// open end where not given.
struct Period {
    std::optional<logger::Minutes> from;
    std::optional<logger::Minutes> to;
    bool whole() const noexcept { return !from && !to; }
    bool contains(logger::Minutes t) const noexcept {
        return (!from || t >= *from) && (!to || t < *to);
    }
};

// One change of a series' clock checks.
struct ClockChange {
    std::string action;  // "add", "remove" or "clear"
    std::string check;   // the check added or removed; of a clear, those it took out, by ", "
    std::string at;      // UTC, ISO 8601
    std::string by;      // the system's user for a file archive, the server's for a server
};

// One series: the downloads of one station in one configuration (serial numbers, device
// types and scales), which a join accepts together.
struct SeriesInfo {
    std::int64_t id = 0;
    std::string station;    // the base device's serial text
    std::string extension;  // the extension's, empty without one
    logger::LogHeader header;
    std::int64_t records = 0;  // in the series: neither duplicates nor left out
    std::optional<logger::Minutes> first;
    std::optional<logger::Minutes> last;
    std::int64_t downloads = 0;
    std::int64_t conflicts = 0;
    // What the logger's clock showed and where it was checked, as given (see
    // logger/timebasis.h): every output from the archive reads the series' times so.
    std::string basis = "local";
    std::vector<std::string> clockChecks{};
    // The checks' changes (added, removed, cleared), oldest first.
    std::vector<ClockChange> clockHistory{};
    // The engine's digest of the figures above (archive/digest.h), checked as they are read.
    std::string digest{};
};

// One line of the import log.
struct ImportEntry {
    std::string name;  // the file's name, without its folder (the origin has that)
    std::int64_t size = 0;
    std::string sha256;
    std::string importedAt;  // UTC, ISO 8601
    std::int64_t read = 0;
    std::int64_t added = 0;
    std::int64_t duplicates = 0;
    std::int64_t conflicts = 0;
    std::string sameAs;         // for a download imported before: the name it has in the archive
    std::int64_t download = 0;  // the download's number, as `downloads` and `remove` name it
    std::optional<logger::Minutes> minValid{};  // its first and last valid time
    std::optional<logger::Minutes> maxValid{};
    // An entry of a removal: `importedAt` is when, `read` the download's records, `added`
    // and `conflicts` what the series gained by it (at most 0), `duplicates` 0.
    bool removed = false;
    std::string by{};  // who removed it
};

// What one import did.
struct ImportResult {
    std::string station;  // the series' station, as `stations` lists it
    ImportEntry entry;
    bool repeated() const noexcept { return !entry.sameAs.empty(); }
};

// Where a download came from when it is copied from another archive: it keeps its name,
// its origin and its digest, so that the same download met again is still known.
struct DownloadOrigin {
    std::string name;
    std::string path;
    std::int64_t size = 0;
    std::string sha256;
};

// A series' time basis and clock checks in a copy to another archive.
struct CopiedTimes {
    std::string station;
    std::string basis;                     // this archive's
    std::vector<std::string> clockChecks;  // this archive's
    // The other archive's series had a basis or checks of its own, other ones: kept there.
    bool kept = false;
};

// A series' quality settings: the settings file's name and text as they were given (the
// archive keeps them as they are; what they say is the quality floor's), and who set them
// when.
struct QualitySettings {
    std::string name;
    std::string text;
    std::string at;  // UTC, ISO 8601
    std::string by;  // the system's user for a file archive, the server's for a server
};

// One change of a series' quality settings: set, or cleared (then `name` and `text` are
// those it ended, `at` and `by` the clear's).
struct QualityChange {
    bool cleared = false;
    QualitySettings settings;
};

// A log-book entry is on one quantity, as the quality settings name them
// (quality::quantityKey), or on "all", every quantity of the series.
inline constexpr const char* kAllQuantities = "all";

// What a log-book entry says: a period of the logger's own times (from inclusive, to
// exclusive, minutes since 2000-01-01 00:00 as --from and --to take them), a quantity or
// "all", a flag that overrides the automatic one (1, 3 or 4) or none, and its text.
struct LogNote {
    logger::Minutes from = 0;
    logger::Minutes to = 0;
    std::string quantity = kAllQuantities;
    std::optional<int> flag{};
    std::string text;
};

// An entry's withdrawal: it stays in the book and has no further effect.
struct Withdrawal {
    std::string at;  // UTC, ISO 8601
    std::string by;
    std::string why;
};

// One entry of a series' log book, as kept: never changed, never deleted.
struct LogEntry {
    std::int64_t number = 0;  // as notes and withdraw name it
    std::int64_t series = 0;
    std::string at;  // UTC, ISO 8601: when it was written
    std::string by;  // who wrote it, as QualitySettings::by
    LogNote note;
    std::optional<Withdrawal> withdrawal{};
};

// Whether the series has `quantity` (a quality::quantityKey): exactly the table's columns 3
// to 8 that its devices use; "all" it always has.
bool hasQuantity(const SeriesInfo& s, const std::string& quantity);

// A log-book entry or a withdrawal refused for what it says (the period, the quantity, the
// flag, the entry it names): nothing is stored. The command line's mistake, not the
// archive's failure.
class LogBookRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a copy brought of a series' quality settings and log book: the rows the other
// archive did not have.
struct CopiedBook {
    std::string station;
    std::int64_t settingsChanges = 0;
    std::int64_t entries = 0;
    std::int64_t withdrawals = 0;
};

// What `verify` read.
struct VerifyFigures {
    std::int64_t series = 0;
    std::int64_t downloads = 0;
    std::int64_t records = 0;
    std::int64_t findings = 0;
};

// The engine's side and what the archive's rules use of it (store.h, seriessource.h,
// importfacts.h, groupverdict.h).
class Store;
class StoredRecords;
struct StoredRecord;
struct StoredDownload;
struct FileFacts;
class ImportPlan;
struct GroupMember;

// The station archive: every download of every station, kept once, each series handed out
// as a record source whose records are exactly those a join of its downloads takes, in the
// same order. Behind it an engine (SQLite, a server: archive/store.h); the rules are
// the same for every engine.
class Archive {
  public:
    explicit Archive(std::unique_ptr<Store> store);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Imports one logger file in one transaction: all of it or nothing. A file of bytes
    // imported before adds nothing and is noted in the log. Throws IoError naming the file
    // or the archive.
    ImportResult importFile(const logger::SourceFile& file) {
        return importDownload(file, {}, false);
    }
    // The same for a file a user hands over: one that holds no records, or that the
    // converter would warn does not look like a logger file, is refused (IoError naming it)
    // rather than becoming a station for good.
    ImportResult importLoggerFile(const logger::SourceFile& file) {
        return importDownload(file, {}, true);
    }
    // The same for a file written from another archive's download (`origin`).
    ImportResult importDownload(const logger::SourceFile& file,
                                const std::optional<DownloadOrigin>& origin, bool onlyLoggerFiles);
    // Every download of this archive into `target`, in the order they were imported here,
    // by the same rules as an import: what the target has already is not added twice.
    // `done` hears of each download as it is copied. A series' time basis and clock checks
    // go with it where the target's series is in the logger's own times without checks; one
    // with a basis or checks of its own keeps them. `times` hears of each series whose basis
    // or checks came along, or were kept where they differ. Throws IoError at the first
    // failure; what was copied before stays.
    // A series' quality settings' changes and its log book go with it, with their authors
    // and times, those the target has already not again; `book` hears of each series that
    // brought any.
    void copyInto(Archive& target, const std::function<void(const ImportResult&)>& done,
                  const std::function<void(const CopiedTimes&)>& times,
                  const std::function<void(const CopiedBook&)>& book = {});

    // Every series, by station, then by the first import of each.
    std::vector<SeriesInfo> series();
    // A series' import log, oldest first.
    std::vector<ImportEntry> importLog(std::int64_t series);
    // A pass over a series, or over the records of a period with a valid time in it.
    std::unique_ptr<logger::RecordSource> openSeries(std::int64_t series, const Period& period);
    // Sets the time basis of a series, or adds a clock check to it, as
    // `quillognt-archive basis` and `clock` do; the words are checked by the caller.
    void setTimeBasis(std::int64_t series, const std::string& basis);
    void addClockCheck(std::int64_t series, const std::string& check);
    // Takes clock checks out of a series (each named by its text as kept), or all of them
    // when `checks` is empty; the history keeps who and when.
    void removeClockChecks(std::int64_t series, const std::vector<std::string>& checks);
    // Takes one download out of a series in one transaction: the series is then exactly the
    // join of its other downloads, and the import log keeps the removal's entry, which this
    // returns. Throws IoError when the series holds no such download.
    ImportEntry removeDownload(std::int64_t series, std::int64_t download);
    // Takes every download of a series out, its time basis and clock checks with them, in
    // one transaction; returns the removals' entries.
    std::vector<ImportEntry> removeSeries(std::int64_t series);
    // A series' quality settings, kept as their file's name and text: set (the ones in
    // force from now on), cleared (none in force; returns those it ended, or none and
    // stores nothing when none were), and read back, every change with who and when,
    // oldest first. Throws IoError when the archive holds no such series.
    void setQualitySettings(std::int64_t series, const std::string& name, const std::string& text);
    std::optional<QualitySettings> clearQualitySettings(std::int64_t series);
    std::optional<QualitySettings> qualitySettings(std::int64_t series);
    std::vector<QualityChange> qualityHistory(std::int64_t series);

    // The series' log book. An entry is refused (LogBookRefusal, nothing stored) when its
    // period does not end after it starts or holds no record of the series, its flag is
    // other than 1, 3 or 4, or its quantity is unknown or one the series does not have;
    // returns its number. `logBook` lists every entry, withdrawn ones too, by number.
    // `withdraw` withdraws the entry of that number (refused when there is none, or it
    // was withdrawn before) and returns it as it now stands.
    std::int64_t addLogEntry(std::int64_t series, const LogNote& note);
    std::vector<LogEntry> logBook(std::int64_t series);
    LogEntry withdraw(std::int64_t number, const std::string& why);

    // Records of the series without a valid time: a period leaves them out.
    std::int64_t recordsWithoutTime(std::int64_t series);
    // Reads every download of the station (of every station when empty) against its
    // digest, and its bytes against their SHA-256 where they can be made again; the
    // engine's own check besides. `found` hears of each fault, a line each, where it is.
    // Throws IoError when the archive cannot be read at all, or holds no such station.
    VerifyFigures verify(const std::string& station,
                         const std::function<void(const std::string&)>& found);

    // Every read of the archive checks what it reads: damage is an IoError "the archive
    // "…" is damaged: …" naming the station and the download, thrown before a pass ends.

    // A consistent copy of the whole archive, taken while others may write to it.
    void backup(const std::filesystem::path& target);

    // The archive's location as the user gave it, for messages.
    std::string location() const;
    // Whether this opening made the archive: a new file, its tables made by this program.
    bool created() const;

  private:
    // A record of the file whose verdict is not simply taken (storeimport.cpp).
    struct OwnVerdict;

    // Runs `change` in one transaction, rolled back when it throws.
    template <typename F>
    auto inTransaction(F&& change);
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
    // The series' quality settings and log book into the target's series of the same
    // devices: the changes and entries it lacks, with their authors and times
    // (storelogbook.cpp).
    CopiedBook copyLogBook(const SeriesInfo& s, Archive& target);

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

// Opens the archive at `location` (a file: SQLite), creating it when `create` says so and
// it is not there. Throws IoError: no such archive, not an archive, of a newer version.
std::unique_ptr<Archive> openArchive(const std::string& location, bool create);
// The archive for commands that only read it (listings, exports, checks, reports): a file
// is opened read-only and left as it was, no file made beside it, and one this user may
// only read is read. Throws IoError as openArchive does.
std::unique_ptr<Archive> openArchiveToRead(const std::string& location);

// Whether a location names a server (a libpq connection URI) rather than a file.
bool isServerLocation(const std::string& location);

// Why the logger file `name` was not imported, in one line that names it:
// "\"A.log\" not imported: the archive's disk is full (Cannot use the archive …)". For
// what an import, or the archive's opening before it, threw about the archive; every file
// of a command that failed so gets its own line.
std::string notImported(const std::string& name, const std::exception& e);
// The same without the file: why an import failed.
std::string importFailureCause(const std::exception& e);

// Where the archive is when none is named: the QUILLOGNT_ARCHIVE variable, else the user's
// data folder.
std::string defaultArchiveLocation();

// A station's serial number as it may be shown on one line: its control characters as
// \xHH. A header's serial field may hold any byte.
std::string shownStation(const std::string& station);

// A location as it may be shown: a server's without the password its address may carry
// (in its user part or as a `password` parameter); a file's as it is.
std::string shownLocation(const std::string& location);

}  // namespace archive
