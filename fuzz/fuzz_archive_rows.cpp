// An archive whose rows are changed through SQLite itself, so the file stays a sound
// database and only what it holds is wrong: each twelve bytes of the input pick a table,
// a row, a column and a change (a number, a small step, NULL, one byte of a text or blob
// set). See fuzz/damage.h.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/damage.h"

namespace {

struct Table {
    const char* name;
    const char* key;  // what picks a row
    std::array<const char*, 11> columns;
};

// Every table and column a pass, the figures or the digests read.
const std::array<Table, 4> kTables = {{
    {"series",
     "rowid",
     {"records", "conflicts", "header", "station", "extension", "digest", "identity", "id"}},
    {"download",
     "rowid",
     {"series", "name", "path", "size", "sha256", "records", "first_valid", "min_valid",
      "max_valid", "without_time", "digest"}},
    {"record",
     "(download, position)",
     {"download", "position", "bytes", "state", "earlier_download", "earlier_position"}},
    {"import_log", "rowid", {"name", "read", "added", "duplicates", "conflicts", "download"}},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    if (size < 12 || size > 12 * 16) {
        return 0;
    }
    fz::readDamaged([&](const fs::path& db) {
        sqlite3* h = nullptr;
        check(sqlite3_open(db.string().c_str(), &h) == SQLITE_OK, "the copy cannot be opened");
        for (std::size_t i = 0; i + 12 <= size; i += 12) {
            const Table& t = kTables[data[i] % kTables.size()];
            std::size_t columns = 0;
            while (columns < t.columns.size() && t.columns[columns] != nullptr) {
                ++columns;
            }
            const std::string column = t.columns[data[i + 2] % columns];
            std::int64_t value = 0;
            for (int b = 0; b < 8; ++b) {
                value |= static_cast<std::int64_t>(data[i + 4 + b]) << (8 * b);
            }
            std::string set;
            switch (data[i + 3] % 4) {
                case 0:
                    set = std::to_string(value);
                    break;
                case 1:
                    set = column + " + " + std::to_string(value % 5 - 2);
                    break;
                case 2:
                    set = "NULL";
                    break;
                default: {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    const int at = static_cast<int>(static_cast<std::uint64_t>(value) % 64);
                    const auto by = static_cast<unsigned>(value >> 8 & 0xff);
                    const std::string byte = {'x', '\'', kHex[by >> 4], kHex[by & 15], '\''};
                    set = "CASE WHEN length(" + column + ") > " + std::to_string(at) +
                          " THEN CAST(substr(" + column + ", 1, " + std::to_string(at) + ") || " +
                          byte + " || substr(" + column + ", " + std::to_string(at + 2) +
                          ") AS BLOB) ELSE " + column + " END";
                }
            }
            const std::string sql = "UPDATE " + std::string(t.name) + " SET " + column + " = " +
                                    set + " WHERE " + t.key + " = (SELECT " + t.key + " FROM " +
                                    t.name + " ORDER BY " + t.key + " LIMIT 1 OFFSET " +
                                    std::to_string(data[i + 1]) + " % (SELECT count(*) FROM " +
                                    t.name + "))";
            // A change the database refuses (a key taken, a NOT NULL) is simply not made.
            sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr);
        }
        check(sqlite3_close(h) == SQLITE_OK, "the copy cannot be closed");
    });
    return 0;
}
