#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/groupverdict.h"
#include "logger/layout.h"

namespace archive {

// A download as the archive keeps it.
struct StoredDownload {
    std::int64_t id = 0;
    std::string name;
    std::string path;  // where it was imported from, absolute: never written over
    std::int64_t size = 0;
    std::string sha256;
    std::int64_t records = 0;
    std::optional<logger::Minutes> first;     // its first valid time: its place in join order
    std::optional<logger::Minutes> minValid;  // its earliest and latest valid times
    std::optional<logger::Minutes> maxValid;
    std::int64_t withoutTime = 0;  // records without a valid time
    std::int64_t series = 0;
    std::string digest;  // of the row and its records (archive/digest.h); empty: none kept

    // Whether it may hold a record with a valid time in the period.
    bool overlaps(const Period& p) const noexcept {
        return minValid && (!p.to || *minValid < *p.to) && (!p.from || *maxValid >= *p.from);
    }
};

// Join order: by first valid time, downloads without one last, ties by import.
bool joinsBefore(const StoredDownload& a, const StoredDownload& b);

// One stored record as an engine reads it back.
struct StoredRecord {
    std::int64_t position = 0;
    logger::LogRecord record;
    State state = State::Taken;
    std::optional<RecordPlace> earlier;
};

// What an engine does for a pass: hands out one download's records in their order, and
// looks up a single record (a conflict's earlier one).
class StoredRecords {
  public:
    virtual ~StoredRecords() = default;
    virtual void openDownload(std::int64_t download) = 0;
    virtual bool next(StoredRecord& out) = 0;
    virtual logger::LogRecord recordAt(const RecordPlace& place) = 0;
};

}  // namespace archive
