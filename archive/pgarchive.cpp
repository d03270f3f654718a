#include "archive/pgarchive.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/digest.h"
#include "archive/importfacts.h"
#include "archive/pgschema.h"
#include "archive/pq.h"
#include "archive/store.h"
#include "archive/storerows.h"
#include "logger/decoders.h"
#include "logger/serial.h"
#include "platform/ioerror.h"
#include "platform/platform.h"
#include "platform/sha256.h"

namespace archive {

using platform::IoError;

namespace {

constexpr int kSchemaVersion = 5;
// Taken while the schema is made, so two first imports do not both make it.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(5149284)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(5149284)";
// Records a stored block holds (the last of a download may hold fewer), and blocks a pass
// fetches at a time: memory stays flat with the series' length.
constexpr std::int64_t kBlockRecords = 1024;
constexpr std::int64_t kFetchBlocks = 20;
constexpr auto kRecordBytes = static_cast<std::int64_t>(logger::kRecordSize);

using pq::byteaText;
using pq::Connection;
using pq::decimal;
using pq::fromByteaText;
using pq::getBig;
using pq::numbered;
using pq::optionalDecimal;
using pq::Param;
using pq::Prefetch;
using pq::putBig;
using pq::Result;
using pq::Row;
using pq::serverError;

logger::LogRecord recordOf(const char* bytea) {
    logger::LogRecord r;
    fromByteaText(bytea, r.bytes.data(), r.bytes.size());
    return r;
}

// A download's records, blocks of them at a time: each stored block is one row of its
// records' bytes and their states, with its conflicts' earlier places packed into one
// string beside it. While one fetch is read, the server makes the next.
class PgRecords final : public StoredRecords {
  public:
    // Passes may nest (a chart open while a table is written): the first begins the read
    // transaction, the last ends it; blocks are read by position, so passes need no cursor.
    PgRecords(Connection& c, bool pass) : c_(c), pass_(pass) {
        if (pass_ && c_.passes++ == 0) {
            c_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        }
    }
    ~PgRecords() override {
        try {
            settleAhead();
            if (pass_ && --c_.passes == 0) {
                c_.exec("COMMIT");
            }
        } catch (const std::exception&) {
            // A read transaction has nothing to keep: a failing end loses nothing.
        }
    }

    void openDownload(std::int64_t download) override {
        settleAhead();
        download_ = download;
        const Result end = c_.exec(
            "SELECT coalesce(max(first_position) + 1, 0) FROM record_block WHERE download = $1",
            {decimal(download)});
        end_ = end.integer(0, 0);
        from_ = 0;
        block_.clear();
        row_ = 0;
    }
    bool next(StoredRecord& out) override {
        while (row_ >= block_.size()) {
            if (from_ >= end_) {
                return false;
            }
            readBlocks();
        }
        if (row_ % 2048 == 0) {
            c_.takeIn();
        }
        out = block_[row_++];
        return true;
    }
    logger::LogRecord recordAt(const RecordPlace& place) override {
        const std::int64_t first = place.position - place.position % kBlockRecords;
        const Result r = c_.exec(
            "SELECT substring(records FROM $3 FOR 21) FROM record_block "
            "WHERE download = $1 AND first_position = $2",
            {decimal(place.download), decimal(first),
             decimal((place.position - first) * kRecordBytes + 1)});
        logger::LogRecord record;
        if (r.rows() > 0 && PQgetlength(r.raw(), 0, 0) == 2 + 2 * kRecordBytes) {
            record = recordOf(r.at(0, 0));
        }
        return record;
    }

  private:
    static constexpr std::int64_t kEarlier = 4 + 8 + 4;  // position, download, position
    static constexpr std::int64_t kFetchPositions = kFetchBlocks * kBlockRecords;

    std::string blockQuery(std::int64_t from) const {
        return "SELECT b.first_position, b.states, b.records, "
               "(SELECT string_agg(int4send(e.position) || int8send(e.earlier_download) || "
               "int4send(e.earlier_position), ''::bytea) FROM record_earlier e "
               "WHERE e.download = b.download AND e.position >= b.first_position "
               "AND e.position < b.first_position + " +
               decimal(kBlockRecords) +
               ") FROM record_block b WHERE b.download = " + decimal(download_) +
               " AND b.first_position >= " + decimal(from) + " AND b.first_position < " +
               decimal(from + kFetchPositions) + " ORDER BY b.first_position";
    }
    // A fetch sent for ahead is collected before anything else uses the connection.
    void settleAhead() {
        if (ahead_.pending) {
            c_.settle();
        }
        ahead_.result.reset();
    }
    // The blocks of positions [from_, from_ + kFetchPositions), in their order; while they
    // are read, the server makes the next fetch.
    void readBlocks() {
        if (ahead_.pending) {
            c_.settle();
        }
        std::optional<Result> got = std::move(ahead_.result);
        ahead_.result.reset();
        if (!got) {
            got.emplace(c_.exec(blockQuery(from_), {}, Connection::Values::Binary));
        } else {
            c_.check(*got);
        }
        const std::int64_t from = from_;
        from_ += kFetchPositions;
        if (from_ < end_) {
            c_.sendAhead(blockQuery(from_), ahead_);
        }
        unpack(*got, from);
    }
    void unpack(const Result& r, std::int64_t from) {
        block_.clear();
        row_ = 0;
        std::int64_t next = from;  // no block may start before the end of the one before
        for (int row = 0; row < r.rows(); ++row) {
            const std::int64_t first = getBig<std::int32_t>(r.at(row, 0));
            const auto damagedBlock = [&] {
                throw damaged(c_.location(), "download " + decimal(download_) +
                                                 ": its block of records at position " +
                                                 decimal(first) + " is cut or out of place");
            };
            const std::int64_t count = PQgetlength(r.raw(), row, 1);
            if (first < next || first % kBlockRecords != 0 || count < 1 || count > kBlockRecords ||
                PQgetlength(r.raw(), row, 2) != count * kRecordBytes) {
                damagedBlock();
            }
            next = first + count;
            const std::size_t base = block_.size();
            const char* states = r.at(row, 1);
            const char* bytes = r.at(row, 2);
            for (std::int64_t i = 0; i < count; ++i, bytes += kRecordBytes) {
                StoredRecord& s = block_.emplace_back();
                s.position = first + i;
                s.state = static_cast<State>(static_cast<unsigned char>(states[i]));
                std::memcpy(s.record.bytes.data(), bytes, s.record.bytes.size());
            }
            if (r.null(row, 3)) {
                continue;
            }
            const std::int64_t length = PQgetlength(r.raw(), row, 3);
            const char* e = r.at(row, 3);
            for (std::int64_t i = 0; i + kEarlier <= length; i += kEarlier, e += kEarlier) {
                const std::int64_t at = getBig<std::int32_t>(e) - first;
                if (at < 0 || at >= count) {
                    damagedBlock();
                }
                block_[base + static_cast<std::size_t>(at)].earlier =
                    RecordPlace{getBig<std::int64_t>(e + 4), getBig<std::int32_t>(e + 12)};
            }
        }
    }

    Connection& c_;
    bool pass_;
    std::int64_t download_ = 0;
    std::int64_t end_ = 0;   // one past the download's last block's first position
    std::int64_t from_ = 0;  // the first position of the next fetch
    std::vector<StoredRecord> block_;
    std::size_t row_ = 0;
    Prefetch ahead_;
};

class PgStore final : public Store {
  public:
    explicit PgStore(const std::string& uri) : c_(uri) { prepare(); }

    std::string location() const override { return c_.location(); }
    std::filesystem::path file() const override { return {}; }
    bool created() const override { return false; }
    void beginImport() override { c_.exec("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    void commit() override { c_.exec("COMMIT"); }
    void rollback() noexcept override {
        try {
            c_.exec("ROLLBACK");
        } catch (const std::exception&) {
            // A lost connection has rolled back on the server already.
        }
    }
    std::int64_t seriesFor(const logger::LogHeader& h) override;
    std::optional<KnownDownload> downloadWithDigest(const std::string& sha256) override;
    std::vector<StoredDownload> downloadsOf(std::int64_t series) override;
    std::int64_t addDownload(std::int64_t series, const NewDownload& d) override;
    void addRecords(std::int64_t download,
                    const std::function<void(const Records&)>& each) override;
    void setVerdicts(const std::vector<GroupMember>& changed) override;
    void setDigest(std::int64_t download, const std::string& digest) override {
        c_.exec(numbered(rows::kSetDigest), {digest, decimal(download)});
    }
    void setSeriesDigest(std::int64_t series, const std::string& digest) override {
        c_.exec(numbered(rows::kSetSeriesDigest), {digest, decimal(series)});
    }
    // The server keeps its own pages' checksums where it was set up with them; what it
    // finds shows as an error of the statement that read the page.
    std::vector<std::string> integrityCheck() override { return {}; }
    void addToSeries(std::int64_t series, std::int64_t records, std::int64_t conflicts) override {
        c_.exec(numbered(rows::kAddToSeries),
                {decimal(records), decimal(conflicts), decimal(series)});
    }
    void logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) override;
    std::unique_ptr<StoredRecords> records(Reading reading) override {
        return std::make_unique<PgRecords>(c_, reading == Reading::OwnPass);
    }
    std::vector<SeriesInfo> series() override;
    void setTimeBasis(std::int64_t series, const std::string& basis) override;
    void addClockCheck(std::int64_t series, const std::string& check) override;
    void removeClockCheck(std::int64_t series, const std::string& check) override {
        c_.exec(numbered(rows::kRemoveClockCheck), {decimal(series), check});
    }
    void logClockChange(std::int64_t series, const ClockChange& change) override {
        c_.exec(numbered(rows::kLogClockChange),
                {decimal(series), change.action, change.check, change.at, change.by});
    }
    void removeDownload(std::int64_t download) override {
        for (const char* sql : {"DELETE FROM record_earlier WHERE download = $1",
                                "DELETE FROM record_block WHERE download = $1",
                                "DELETE FROM download WHERE id = $1"}) {
            c_.exec(sql, {decimal(download)});
        }
    }
    std::string user() override { return c_.exec("SELECT session_user").string(0, 0); }
    std::vector<ImportEntry> importLog(std::int64_t series) override;
    std::optional<logger::LogHeader> headerOf(std::int64_t series) override;
    void backup(const std::filesystem::path&) override {
        throw serverError("Cannot back up", c_.location(),
                          "a server archive is backed up on the server (pg_dump); copy it "
                          "into a file with \"copy --to FILE\"");
    }

  private:
    void prepare();
    // The blocks the changed records are in, each with its changes.
    using ChangedBlocks =
        std::map<std::pair<std::int64_t, std::int64_t>, std::vector<const GroupMember*>>;
    // The states of those blocks as stored, with the changes made in them.
    struct BlockStates {
        std::vector<std::int64_t> downloads;
        std::vector<std::int64_t> firsts;
        std::vector<std::string> states;
    };
    BlockStates changedStates(const ChangedBlocks& blocks);
    void writeStates(const BlockStates& blocks);
    // A changed record's earlier place is the one it now has, if any.
    void writeEarlierPlaces(const std::vector<GroupMember>& changed);

    Connection c_;
};

namespace {

// What brings an archive of an older version up to date: its records set aside, the part
// of the schema after its own version's up to the version's row, then the records, a row
// each before version 3, moved into blocks.
std::string upgradeFrom(std::int64_t version) {
    const std::string_view all(kPgSchemaSql);
    const std::size_t from = all.find("-- Version " + std::to_string(version + 1));
    const std::size_t to = all.find("INSERT INTO archive_meta");
    // Records are in blocks from version 3 on: nothing to move.
    if (version >= 3) {
        return std::string(all.substr(from, to - from));
    }
    const std::string blockOf = "position / " + decimal(kBlockRecords);
    std::string sql =
        "DROP VIEW IF EXISTS record_value;\n"
        "ALTER TABLE record RENAME TO record_old;\n";
    sql += all.substr(from, to - from);
    sql +=
        "INSERT INTO record_block (download, first_position, records, states) "
        "SELECT download, " +
        blockOf + " * " + decimal(kBlockRecords) +
        ", string_agg(bytes, ''::bytea ORDER BY position), "
        "string_agg(set_byte('\\x00'::bytea, 0, state), ''::bytea ORDER BY position) "
        "FROM record_old GROUP BY download, " +
        blockOf + ";\n";
    sql +=
        "INSERT INTO record_earlier (download, position, earlier_download, earlier_position) "
        "SELECT download, position, earlier_download, earlier_position FROM record_old "
        "WHERE earlier_download IS NOT NULL;\n"
        "DROP TABLE record_old;\n";
    return sql;
}

}  // namespace

void PgStore::prepare() {
    const auto version = [&]() -> std::optional<std::int64_t> {
        const Result exists = c_.exec("SELECT to_regclass('archive_meta') IS NOT NULL");
        if (exists.string(0, 0) != "t") {
            return std::nullopt;
        }
        const Result v = c_.exec("SELECT value FROM archive_meta WHERE name = 'schema_version'");
        return v.rows() > 0 ? std::optional(v.integer(0, 0)) : std::nullopt;
    };
    // After a failure inside the schema's own transaction every further statement would
    // fail with "current transaction is aborted": the transaction goes, then the lock, and
    // the failure that says why is the one the user sees.
    const auto giveUp = [&]() noexcept {
        try {
            c_.script("ROLLBACK");
            c_.exec(kSchemaUnlock);
        } catch (const std::exception&) {
            // A lost connection has let go of both already.
        }
    };
    auto found = version();
    if (!found) {
        c_.exec(kSchemaLock);
        try {
            if (!version()) {
                c_.script(kPgSchemaSql);
            }
        } catch (...) {
            giveUp();
            throw;
        }
        c_.exec(kSchemaUnlock);
        found = version();
    }
    if (found && *found < 1) {
        throw damaged(c_.location(),
                      "its version " + std::to_string(*found) + " is none this program made");
    }
    if (found && *found < kSchemaVersion) {
        // One transaction, and one program at a time: another may be doing the same.
        c_.exec(kSchemaLock);
        try {
            c_.script("BEGIN");
            if (const auto now = version(); now && *now < kSchemaVersion) {
                c_.script(upgradeFrom(*now));
                if (*now < 5) {
                    digestAll(*this);
                }
                c_.exec("UPDATE archive_meta SET value = $1 WHERE name = 'schema_version'",
                        {decimal(kSchemaVersion)});
            }
            c_.script("COMMIT");
        } catch (...) {
            giveUp();
            throw;
        }
        c_.exec(kSchemaUnlock);
        found = version();
    }
    if (found && *found > kSchemaVersion) {
        throw IoError::aboutPlace(c_.location(), "is an archive of a newer version (" +
                                                     std::to_string(*found) +
                                                     ") than this program reads (" +
                                                     std::to_string(kSchemaVersion) + ")");
    }
}

std::int64_t PgStore::seriesFor(const logger::LogHeader& h) {
    const std::string identity = byteaText(seriesIdentity(h));
    c_.exec(
        "INSERT INTO series (identity, station, extension, header, base_type, base_scale, "
        "base_unit, base_divider, ext_type, ext_scale, ext_unit, ext_divider) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
        "ON CONFLICT (identity) DO NOTHING",
        {identity, logger::serialNumber(h.BaseSerialText()),
         logger::serialNumber(h.ExtSerialText()), byteaText(h.bytes), decimal(h.BaseType()),
         decimal(h.BaseScale()), std::string(logger::unitName(h.BaseType(), h.BaseScale())),
         decimal(logger::readingDivider(h.BaseType(), h.BaseScale())), decimal(h.ExtType()),
         decimal(h.ExtScale()), std::string(logger::unitName(h.ExtType(), h.ExtScale())),
         decimal(logger::readingDivider(h.ExtType(), h.ExtScale()))});
    // The series' row held until the import ends: imports of one station take turns, of
    // other stations run side by side.
    const Result r = c_.exec("SELECT id FROM series WHERE identity = $1 FOR UPDATE", {identity});
    return r.integer(0, 0);
}

std::optional<KnownDownload> PgStore::downloadWithDigest(const std::string& sha256) {
    const Result r = c_.exec(numbered(rows::kDownloadWithDigest), {sha256});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    return KnownDownload{.id = r.integer(0, 0),
                         .name = r.string(0, 1),
                         .series = r.integer(0, 2),
                         .station = r.string(0, 3)};
}

std::vector<StoredDownload> PgStore::downloadsOf(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kDownloadsOf), {decimal(series)});
    std::vector<StoredDownload> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::storedDownload(Row(r, i), series));
    }
    return out;
}

std::int64_t PgStore::addDownload(std::int64_t series, const NewDownload& d) {
    const Result r = c_.exec(
        "INSERT INTO download (series, name, path, size, sha256, imported_at, records, "
        "first_valid, min_valid, max_valid, without_time) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
        {decimal(series), d.name, d.path, decimal(d.size), d.sha256, d.importedAt,
         decimal(d.records), optionalDecimal(d.first), optionalDecimal(d.minValid),
         optionalDecimal(d.maxValid), decimal(d.withoutTime)});
    return r.integer(0, 0);
}

void PgStore::addRecords(std::int64_t download, const std::function<void(const Records&)>& each) {
    // COPY in the server's binary format, a row a block: one stream rather than a round
    // trip per record, and nothing for the server to parse.
    std::vector<std::pair<std::int64_t, RecordPlace>> earlier;
    c_.copyIn(
        "COPY record_block (download, first_position, records, states) FROM STDIN (FORMAT binary)",
        [&](const std::function<void(std::string_view)>& put) {
            std::string row("PGCOPY\n\xff\r\n\0", 11);
            putBig<std::int32_t>(row, 0);  // flags
            putBig<std::int32_t>(row, 0);  // header extension's length
            put(row);
            std::string records;
            std::string states;
            std::int64_t first = 0;
            const auto putBlock = [&] {
                row.clear();
                putBig<std::int16_t>(row, 4);
                putBig<std::int32_t>(row, 8);
                putBig<std::int64_t>(row, download);
                putBig<std::int32_t>(row, 4);
                putBig<std::int32_t>(row, static_cast<std::int32_t>(first));
                putBig<std::int32_t>(row, static_cast<std::int32_t>(records.size()));
                row += records;
                putBig<std::int32_t>(row, static_cast<std::int32_t>(states.size()));
                row += states;
                put(row);
                first += static_cast<std::int64_t>(states.size());
                records.clear();
                states.clear();
            };
            each([&](std::int64_t position, const logger::LogRecord& r, State state,
                     const std::optional<RecordPlace>& place) {
                if (position != first + static_cast<std::int64_t>(states.size())) {
                    throw std::logic_error("a download's records are stored in their order");
                }
                records.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
                states += static_cast<char>(state);
                if (place) {
                    earlier.emplace_back(position, *place);
                }
                if (static_cast<std::int64_t>(states.size()) == kBlockRecords) {
                    putBlock();
                }
            });
            if (!states.empty()) {
                putBlock();
            }
            row.clear();
            putBig<std::int16_t>(row, -1);  // the end of the rows
            put(row);
        });
    if (earlier.empty()) {
        return;
    }
    c_.copyIn(
        "COPY record_earlier (download, position, earlier_download, earlier_position) "
        "FROM STDIN",
        [&](const std::function<void(std::string_view)>& put) {
            for (const auto& [position, place] : earlier) {
                put(decimal(download) + "\t" + decimal(position) + "\t" + decimal(place.download) +
                    "\t" + decimal(place.position) + "\n");
            }
        });
}

namespace {

// Values as one array parameter: `{1,2,3}`.
template <typename T, typename Text>
std::string arrayText(const std::vector<T>& values, Text&& textOf) {
    std::string out = "{";
    for (const T& v : values) {
        if (out.size() > 1) {
            out += ',';
        }
        out += textOf(v);
    }
    return out + "}";
}

std::string numbers(const std::vector<std::int64_t>& values) {
    return arrayText(values, [](std::int64_t v) { return decimal(v); });
}

}  // namespace

void PgStore::setVerdicts(const std::vector<GroupMember>& changed) {
    if (changed.empty()) {
        return;
    }
    ChangedBlocks blocks;
    for (const GroupMember& m : changed) {
        const std::int64_t first = m.place.position - m.place.position % kBlockRecords;
        blocks[{m.place.download, first}].push_back(&m);
    }
    writeStates(changedStates(blocks));
    writeEarlierPlaces(changed);
}

PgStore::BlockStates PgStore::changedStates(const ChangedBlocks& blocks) {
    // Their states are read, set here and written back; the import holds the series, so no
    // other import changes them meanwhile.
    std::vector<std::int64_t> askedDownloads;
    std::vector<std::int64_t> askedFirsts;
    for (const auto& [key, members] : blocks) {
        askedDownloads.push_back(key.first);
        askedFirsts.push_back(key.second);
    }
    const Result stored = c_.exec(
        "SELECT b.download, b.first_position, b.states FROM unnest($1::bigint[], $2::int[]) "
        "AS k(download, first_position) JOIN record_block b "
        "ON b.download = k.download AND b.first_position = k.first_position",
        {numbers(askedDownloads), numbers(askedFirsts)}, Connection::Values::Binary);
    // The blocks as they come back, in their order, with their new states.
    BlockStates out;
    for (int row = 0; row < stored.rows(); ++row) {
        const std::int64_t download = getBig<std::int64_t>(stored.at(row, 0));
        const std::int64_t first = getBig<std::int32_t>(stored.at(row, 1));
        std::string s(stored.at(row, 2), static_cast<std::size_t>(stored.length(row, 2)));
        const auto found = blocks.find({download, first});
        if (found == blocks.end()) {
            continue;
        }
        for (const GroupMember* m : found->second) {
            const auto at = static_cast<std::size_t>(m->place.position - first);
            if (at >= s.size()) {
                throw damaged(c_.location(), "download " + decimal(download) +
                                                 ": its block of records at position " +
                                                 decimal(first) + " is cut");
            }
            s[at] = static_cast<char>(m->state);
        }
        out.downloads.push_back(download);
        out.firsts.push_back(first);
        out.states.push_back(std::move(s));
    }
    // A changed verdict is one of a record the archive holds: a block it lacks is damage.
    if (out.states.size() != blocks.size()) {
        throw damaged(c_.location(), "it lacks blocks of records whose verdicts an import changes");
    }
    return out;
}

void PgStore::writeStates(const BlockStates& blocks) {
    c_.exec(
        "UPDATE record_block b SET states = k.states FROM unnest($1::bigint[], $2::int[], "
        "$3::bytea[]) AS k(download, first_position, states) "
        "WHERE b.download = k.download AND b.first_position = k.first_position",
        {numbers(blocks.downloads), numbers(blocks.firsts),
         arrayText(blocks.states, [](const std::string& v) {
             // A bytea in hex inside an array: the array's own text takes the backslash as
             // an escape, so it is doubled.
             std::string element = "\\";
             element +=
                 byteaText(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
             return element;
         })});
}

void PgStore::writeEarlierPlaces(const std::vector<GroupMember>& changed) {
    std::vector<std::int64_t> downloads;
    std::vector<std::int64_t> positions;
    // Those that now have an earlier place: theirs, and that place.
    std::vector<std::int64_t> conflictDownloads;
    std::vector<std::int64_t> conflictPositions;
    std::vector<std::int64_t> earlierDownloads;
    std::vector<std::int64_t> earlierPositions;
    for (const GroupMember& m : changed) {
        downloads.push_back(m.place.download);
        positions.push_back(m.place.position);
        if (m.earlier) {
            conflictDownloads.push_back(m.place.download);
            conflictPositions.push_back(m.place.position);
            earlierDownloads.push_back(m.earlier->download);
            earlierPositions.push_back(m.earlier->position);
        }
    }
    c_.exec(
        "DELETE FROM record_earlier e USING unnest($1::bigint[], $2::int[]) AS k(download, "
        "position) WHERE e.download = k.download AND e.position = k.position",
        {numbers(downloads), numbers(positions)});
    if (!conflictDownloads.empty()) {
        c_.exec(
            "INSERT INTO record_earlier (download, position, earlier_download, earlier_position) "
            "SELECT * FROM unnest($1::bigint[], $2::int[], $3::bigint[], $4::int[])",
            {numbers(conflictDownloads), numbers(conflictPositions), numbers(earlierDownloads),
             numbers(earlierPositions)});
    }
}

void PgStore::logImport(std::int64_t series, std::int64_t download, const ImportEntry& e) {
    c_.exec(numbered(rows::kLogImport),
            {decimal(series), decimal(download), e.name, decimal(e.size), e.sha256, e.importedAt,
             decimal(e.read), decimal(e.added), decimal(e.duplicates), decimal(e.conflicts),
             e.sameAs.empty() ? Param() : Param(e.sameAs),
             std::string(e.removed ? "remove" : "import"), e.removed ? Param(e.by) : Param(),
             optionalDecimal(e.minValid), optionalDecimal(e.maxValid)});
}

std::vector<SeriesInfo> PgStore::series() {
    const Result r = c_.exec(rows::kSeries);
    std::vector<SeriesInfo> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::seriesInfo(Row(r, i)));
    }
    const Result basis = c_.exec(rows::kTimeBases);
    for (int i = 0; i < basis.rows(); ++i) {
        timesOf(out, basis.integer(i, 0), [&](SeriesInfo& s) { s.basis = basis.string(i, 1); });
    }
    const Result checks = c_.exec(rows::kClockChecks);
    for (int i = 0; i < checks.rows(); ++i) {
        timesOf(out, checks.integer(i, 0),
                [&](SeriesInfo& s) { s.clockChecks.push_back(checks.string(i, 1)); });
    }
    const Result history = c_.exec(rows::kClockHistory);
    for (int i = 0; i < history.rows(); ++i) {
        timesOf(out, history.integer(i, 0), [&](SeriesInfo& s) {
            s.clockHistory.push_back(rows::clockChange(Row(history, i)));
        });
    }
    return out;
}

void PgStore::setTimeBasis(std::int64_t series, const std::string& basis) {
    c_.exec(numbered(rows::kSetTimeBasis), {decimal(series), basis});
}

void PgStore::addClockCheck(std::int64_t series, const std::string& check) {
    c_.exec(numbered(rows::kAddClockCheck), {decimal(series), check});
}

std::vector<ImportEntry> PgStore::importLog(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kImportLog), {decimal(series)});
    std::vector<ImportEntry> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(rows::importEntry(Row(r, i)));
    }
    return out;
}

std::optional<logger::LogHeader> PgStore::headerOf(std::int64_t series) {
    const Result r = c_.exec(numbered(rows::kHeaderOf), {decimal(series)});
    if (r.rows() == 0) {
        return std::nullopt;
    }
    logger::LogHeader h;
    fromByteaText(r.at(0, 0), h.bytes.data(), h.bytes.size());
    return h;
}

}  // namespace

std::unique_ptr<Archive> openServerArchive(const std::string& uri) {
    return archiveOver(std::make_unique<PgStore>(uri));
}

}  // namespace archive
