#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/groupverdict.h"
#include "archive/stored.h"
#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"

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
    std::array<std::uint8_t, 32> recordsDigest{};
    logger::TimeValidity validity;  // as the converter judges whether it is a logger file
};

// Reads the file once; throws IoError as the reader does.
FileFacts readFileFacts(const logger::SourceFile& file);

// Every record of the file in its order, read again: throws IoError when they are no
// longer those `facts` describes (the file changed meanwhile).
void forEachRecord(const logger::SourceFile& file, const FileFacts& facts,
                   const std::function<void(std::int64_t position, const logger::LogRecord&)>& f);

// What makes downloads one series, as the join compares them: both serial number fields,
// both device types and both scales.
std::vector<std::uint8_t> seriesIdentity(const logger::LogHeader& h);

// One import's work on a series, whatever the engine. The file's records are stored as
// taken first; then only records that share a date and time with one of the file's can
// change their verdict, so the plan settles those, a slice of the file's times at a time:
// its memory is bounded by a slice, never by the file or the series.
class ImportPlan {
  public:
    ImportPlan(StoredDownload added, std::vector<StoredDownload> stored, const FileFacts& facts,
               logger::SourceFile file);

    // The stored downloads that may hold a record of one of the file's times.
    const std::vector<StoredDownload>& related() const noexcept { return related_; }
    std::size_t slices() const noexcept { return slices_.size(); }

    // Hands every record of one stored download, in any order, to the visitor.
    using Scan = std::function<void(std::int64_t download,
                                    const std::function<void(const StoredRecord&)>& visit)>;
    // Settles slice `i`: returns the records, stored or of the file, whose verdict differs
    // from what is stored for them, with their new verdicts.
    std::vector<GroupMember> settleSlice(std::size_t i, const Scan& scan);

    struct Figures {
        std::int64_t added = 0;      // records the series gains
        std::int64_t conflicts = 0;  // conflicts it gains
    };
    Figures figures() const noexcept { return figures_; }

  private:
    std::size_t orderOf(std::int64_t download) const;
    // Whether a record of the file may share its time with a related download's.
    bool mayMeet(const logger::LogRecord& r) const;
    // Whether a group key falls in slice `i`.
    bool inSlice(std::size_t i, std::uint64_t key) const;
    // The file's records of slice `i` that may meet stored ones, as stored: taken.
    std::vector<GroupMember> fileMembers(std::size_t i) const;
    // The stored records of slice `i` that share a time with one of `fileKeys` (sorted).
    std::vector<GroupMember> storedMembers(std::size_t i,
                                           const std::vector<std::uint64_t>& fileKeys,
                                           const Scan& scan) const;
    // The members, settled, whose verdicts differ from `before` (the stored ones' verdicts;
    // the file's were none), counted into the figures.
    std::vector<GroupMember> changesAgainst(const std::vector<GroupMember>& members,
                                            std::vector<GroupMember> before);

    StoredDownload added_;
    const FileFacts& facts_;
    logger::SourceFile file_;
    std::vector<StoredDownload> order_;  // every download in join order
    std::vector<StoredDownload> related_;
    std::vector<std::pair<logger::Minutes, logger::Minutes>> ranges_;  // related valid times
    bool mayMeetTimeless_ = false;
    // Each slice: a range [first, end) of buckets of the group key's upper 16 bits (day and
    // month), cut where the file's records that may meet stored ones are crowded.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slices_;
    Figures figures_;
};

}  // namespace archive
