#include "archive/pgblocks.h"

#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/digest.h"

namespace archive::pgblocks {

using pq::byteaText;
using pq::Connection;
using pq::decimal;
using pq::fromByteaText;
using pq::getBig;
using pq::Prefetch;
using pq::putBig;
using pq::Result;

namespace {

// Blocks a pass fetches at a time: memory stays flat with the series' length.
constexpr std::int64_t kFetchBlocks = 20;
constexpr auto kRecordBytes = static_cast<std::int64_t>(logger::kRecordSize);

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

// The blocks the changed records are in, each with its changes.
using ChangedBlocks =
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<const GroupMember*>>;
// The states of those blocks as stored, with the changes made in them.
struct BlockStates {
    std::vector<std::int64_t> downloads;
    std::vector<std::int64_t> firsts;
    std::vector<std::string> states;
};

BlockStates changedStates(Connection& c, const ChangedBlocks& blocks) {
    // Their states are read, set here and written back; the import holds the series, so no
    // other import changes them meanwhile.
    std::vector<std::int64_t> askedDownloads;
    std::vector<std::int64_t> askedFirsts;
    for (const auto& [key, members] : blocks) {
        askedDownloads.push_back(key.first);
        askedFirsts.push_back(key.second);
    }
    const Result stored = c.exec(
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
                throw damaged(c.location(), "download " + decimal(download) +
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
        throw damaged(c.location(), "it lacks blocks of records whose verdicts an import changes");
    }
    return out;
}

void writeStates(Connection& c, const BlockStates& blocks) {
    c.exec(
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

void writeEarlierPlaces(Connection& c, const std::vector<GroupMember>& changed) {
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
    c.exec(
        "DELETE FROM record_earlier e USING unnest($1::bigint[], $2::int[]) AS k(download, "
        "position) WHERE e.download = k.download AND e.position = k.position",
        {numbers(downloads), numbers(positions)});
    if (!conflictDownloads.empty()) {
        c.exec(
            "INSERT INTO record_earlier (download, position, earlier_download, earlier_position) "
            "SELECT * FROM unnest($1::bigint[], $2::int[], $3::bigint[], $4::int[])",
            {numbers(conflictDownloads), numbers(conflictPositions), numbers(earlierDownloads),
             numbers(earlierPositions)});
    }
}

}  // namespace

std::unique_ptr<StoredRecords> readBlocks(Connection& c, Store::Reading reading) {
    return std::make_unique<PgRecords>(c, reading == Store::Reading::OwnPass);
}

void copyIn(Connection& c, std::int64_t download,
            const std::function<void(const Store::Records&)>& each) {
    // COPY in the server's binary format, a row a block: one stream rather than a round
    // trip per record, and nothing for the server to parse.
    std::vector<std::pair<std::int64_t, RecordPlace>> earlier;
    c.copyIn(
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
    c.copyIn(
        "COPY record_earlier (download, position, earlier_download, earlier_position) "
        "FROM STDIN",
        [&](const std::function<void(std::string_view)>& put) {
            for (const auto& [position, place] : earlier) {
                put(decimal(download) + "\t" + decimal(position) + "\t" + decimal(place.download) +
                    "\t" + decimal(place.position) + "\n");
            }
        });
}

void setVerdicts(Connection& c, const std::vector<GroupMember>& changed) {
    if (changed.empty()) {
        return;
    }
    ChangedBlocks blocks;
    for (const GroupMember& m : changed) {
        const std::int64_t first = m.place.position - m.place.position % kBlockRecords;
        blocks[{m.place.download, first}].push_back(&m);
    }
    writeStates(c, changedStates(c, blocks));
    writeEarlierPlaces(c, changed);
}

}  // namespace archive::pgblocks
