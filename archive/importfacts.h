#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/merge.h"
#include "archive/seriessource.h"
#include "logger/layout.h"
#include "logger/recordsource.h"

namespace archive {

// What one forward pass learns of a logger file before it is imported.
struct FileFacts {
    logger::LogHeader header;
    std::int64_t size = 0;
    std::string sha256;  // of the whole file: the same bytes are the same download
    std::int64_t records = 0;
    std::optional<logger::Minutes> first;
    std::optional<logger::Minutes> minValid;
    std::optional<logger::Minutes> maxValid;
    std::int64_t withoutTime = 0;
    std::vector<std::uint64_t> keys;  // its records' group keys, sorted, each once
    std::array<std::uint8_t, 32> recordsDigest{};
};

// Reads the file once; throws IoError as the reader does.
FileFacts readFileFacts(const logger::SourceFile& file);

// What makes downloads one series, as the join compares them: both serial number fields,
// both device types and both scales.
std::vector<std::uint8_t> seriesIdentity(const logger::LogHeader& h);

// One import's work on a series, whatever the engine: which stored records can change
// their verdict (those sharing a date and time with a record of the file), the verdicts of
// those and of the file's records, and the figures of the import line. Its memory grows
// with the file's distinct times and the records that share them, never with the series.
class ImportPlan {
  public:
    ImportPlan(StoredDownload added, std::vector<StoredDownload> stored,
               const std::vector<std::uint64_t>& fileKeys);

    // The stored downloads that may hold a record of one of the file's times.
    const std::vector<StoredDownload>& related() const noexcept { return related_; }
    // A stored record of a related download; kept when it shares a time with the file.
    void offerStored(std::int64_t download, const StoredRecord& r);
    // The file's records that share a time with a kept stored record.
    void readFile(const logger::SourceFile& file);
    void settle();

    // The kept stored records whose verdict the import changes, with their new verdicts.
    std::vector<GroupMember> changed() const;
    // Every record of the file in its order with its verdict. Throws IoError when the
    // file's records are no longer those that were read first.
    using Write = std::function<void(std::int64_t position, const logger::LogRecord&, State,
                                     const std::optional<RecordPlace>&)>;
    void writeFile(const logger::SourceFile& file, const FileFacts& facts, const Write& write);

    struct Figures {
        std::int64_t added = 0;      // records the series gains
        std::int64_t conflicts = 0;  // conflicts it gains
    };
    Figures figures() const;

  private:
    std::size_t orderOf(std::int64_t download) const;

    StoredDownload added_;
    std::vector<StoredDownload> order_;  // every download in join order
    std::vector<StoredDownload> related_;
    const std::vector<std::uint64_t>& fileKeys_;
    std::vector<std::uint64_t> sharedKeys_;
    std::vector<GroupMember> members_;
    struct Before {
        RecordPlace place;
        State state;
        std::optional<RecordPlace> earlier;
    };
    std::vector<Before> before_;  // the stored members' verdicts before, by place
    std::int64_t fileRecords_ = 0;
    mutable std::int64_t lastDownload_ = -1;
    mutable std::size_t lastOrder_ = 0;
};

}  // namespace archive
