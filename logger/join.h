#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"

namespace logger {

class LogReader;

// A taken record whose valid time a record taken from an earlier download already had,
// with other bytes: kept in the table, reported with the later download, and left out of
// the time sequence (the check, the chart's lines).
struct JoinConflict {
    Minutes time = 0;
    std::size_t file = 0;         // index into JoinedSeries::files()
    std::size_t earlierFile = 0;  // the first download in join order with that time
    LogRecord record;             // the conflicting record
    LogRecord earlier;            // that time's record in earlierFile
};

// Several downloads of one station read as one series of records, in one forward pass
// per file.
//  - Every file must be of the station of the first file given: the same serial-number
//    texts and the same device types and scales of base and extension; otherwise the
//    constructor throws IoError naming the first file that differs and what differs.
//  - The files are taken in the order of their first record with a valid time (ties keep
//    the given order; files without one come last).
//  - Every record of the first file is taken; a record of a later file whose 21 bytes
//    equal a record of an earlier file is a duplicate and skipped. Records of one file are
//    never skipped against each other.
//  - A taken record of a later file whose valid time a record of an earlier file had is a
//    conflict: kept, and listed.
//
// Memory: each taken record once, whole, in 23 bytes with the number of its download (the
// last download's not at all), in blocks of 1024 records; no file is read twice. The
// earlier downloads' records are kept in the order of their date and time bytes, and each
// look-up starts where the last one ended: a download running forward in time costs a few
// comparisons a record. A download's taken records are appended as they come and merged in
// when it ends; where they fall among the earlier ones, the smaller side is held aside
// meanwhile, at most half of the records: 23 bytes a record, 35 at the most while a
// download is merged in, plus one block.
class JoinedSeries final : public RecordSource {
  public:
    explicit JoinedSeries(std::vector<SourceFile> files);
    ~JoinedSeries();
    JoinedSeries(const JoinedSeries&) = delete;
    JoinedSeries& operator=(const JoinedSeries&) = delete;

    // The first file's header (all are of one station).
    const LogHeader& header() const noexcept override { return header_; }
    // The files in join order.
    const std::vector<SourceFile>& files() const noexcept override { return files_; }

    // The next taken record; false at the end of the last file.
    bool next() override;
    const LogRecord& record() const noexcept override { return record_; }
    // The file (index into files()) of the current record, and whether it is a conflict.
    std::size_t file() const noexcept override { return file_; }
    bool conflict() const noexcept override { return conflict_; }
    void close() override;

    std::int64_t read() const noexcept override { return read_; }
    std::int64_t duplicates() const noexcept { return duplicates_; }
    std::int64_t taken() const noexcept { return read_ - duplicates_; }
    const std::vector<JoinConflict>& conflicts() const noexcept { return conflicts_; }
    // Files given again (the same file by another name or a link): each is read once,
    // under the name it was first given. Pairs of (the name given again, that first name).
    const std::vector<std::pair<std::string, std::string>>& repeats() const noexcept {
        return repeats_;
    }
    // The records the files can hold by their sizes, for a progress figure.
    std::int64_t sizeBound() const noexcept override { return sizeBound_; }
    std::optional<JoinFigures> joinFigures() const override;

    // Bytes the join holds beside the records it hands out, for the memory figure.
    std::size_t bytesHeld() const;

  private:
    class Index;

    std::vector<SourceFile> withoutRepeats(std::vector<SourceFile> files);
    void openNext();
    void finishFile();

    std::vector<SourceFile> files_;
    std::vector<std::pair<std::string, std::string>> repeats_;
    LogHeader header_{};
    std::int64_t sizeBound_ = 0;
    std::unique_ptr<LogReader> reader_;
    std::size_t file_ = 0;
    bool ended_ = false;
    LogRecord record_{};
    bool conflict_ = false;
    std::int64_t read_ = 0;
    std::int64_t duplicates_ = 0;
    std::vector<JoinConflict> conflicts_;
    std::unique_ptr<Index> index_;
};

// The station check alone: empty when `b` is of the station of `a`, else what differs,
// as "extension device 20345-68, not 20345-67 as in a.log".
std::string stationDifference(const LogHeader& a, const std::string& aName, const LogHeader& b);

// The lines a join adds in front of the record-time check: files, read, duplicates,
// conflicts.
std::string joinLines(const JoinFigures& join);
// What a conflict's line adds after its files: " (in the hour ZONE repeats)" when the
// records lie in an hour the basis repeats, else nothing. The join compares the logger's
// times, so there a later download's second pass meets an earlier one's first.
std::string conflictNote(const std::optional<TimeBasis>& basis, Minutes loggerTime);
// The one block of a joined check: the join lines, then the check as checkReport writes
// it without its file line, one "conflict: TIME in FILE" line per conflict before the
// gap and back lines.
std::string joinReport(const JoinFigures& join, const TimeCheck& c, CalendarFormat calendar,
                       bool listInvalid = false);

}  // namespace logger
