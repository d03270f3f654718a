#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logger/layout.h"
#include "logger/logreader.h"
#include "logger/recordtime.h"

namespace logger {

// One logger file of a series and its name as the user gave it, for messages and reports.
struct SourceFile {
    std::filesystem::path path;
    std::string name;
};

// What a join found: the names in join order, the counts, and each conflict with the
// names of its download and of the first download with that time.
struct JoinFigures {
    struct Conflict {
        Minutes time = 0;
        std::string name;
        std::string earlierName;
        LogRecord record;
        LogRecord earlier;
    };
    std::vector<std::string> names;
    std::int64_t read = 0;
    std::int64_t duplicates = 0;
    std::vector<Conflict> conflicts;

    std::int64_t taken() const noexcept { return read - duplicates; }
};

// The records of a series, read once from start to end: a single logger file, several
// downloads of one station joined, and whatever holds a series next. The summary, the
// check, the conversion, the chart and the report each take one, so each works alike on
// every kind. A pass is made by openSeries and read by one consumer.
class RecordSource {
  public:
    virtual ~RecordSource() = default;

    // The header the series' table is written under.
    virtual const LogHeader& header() const noexcept = 0;
    // The files it reads, in series order: no output may ever be written over any of them.
    virtual const std::vector<SourceFile>& files() const noexcept = 0;

    // The next record in series order; false at the end.
    virtual bool next() = 0;
    virtual const LogRecord& record() const noexcept = 0;
    // Appends up to `n` next records to `out`; fewer only at the end. One call a block
    // for a reader that takes records by the thousand.
    virtual std::size_t nextBlock(std::vector<LogRecord>& out, std::size_t n);
    // The file of the current record (an index into files()).
    virtual std::size_t file() const noexcept { return 0; }
    // Whether the current record stands out of the time sequence: a record of a later
    // download whose time an earlier one had with other readings. The table keeps it; the
    // check and the chart's lines leave it out.
    virtual bool conflict() const noexcept { return false; }

    // Records read so far, and how many the files can hold by their sizes.
    virtual std::int64_t read() const noexcept = 0;
    virtual std::int64_t sizeBound() const noexcept = 0;
    // The summary's gauge after `taken` records.
    virtual int scanPercent(std::int64_t taken) const noexcept;
    // Where the first next() found no complete record: what the source had of one, for the
    // summary's start text (a file cut inside its first record); none by default.
    virtual std::optional<LogRecord> incompleteFirst() const { return std::nullopt; }
    // What the join found; none where nothing was joined.
    virtual std::optional<JoinFigures> joinFigures() const { return std::nullopt; }

    // Ends the pass; a failing close of a file throws IoError.
    virtual void close() = 0;
};

// A single logger file. Opening reads its header: `serialsRead`, when given, sees the
// serial numbers before the rest of the header is read, so a file cut inside its header
// shows them before it fails.
class LogFileSource final : public RecordSource {
  public:
    explicit LogFileSource(SourceFile file,
                           const std::function<void(const LogHeader&)>& serialsRead = {});
    // For a reader already open (a test hands in one whose reads fail).
    explicit LogFileSource(std::unique_ptr<LogReader> reader,
                           const std::function<void(const LogHeader&)>& serialsRead = {});

    const LogHeader& header() const noexcept override { return header_; }
    const std::vector<SourceFile>& files() const noexcept override { return files_; }
    bool next() override;
    const LogRecord& record() const noexcept override { return reader_->record(); }
    std::size_t nextBlock(std::vector<LogRecord>& out, std::size_t n) override;
    std::int64_t read() const noexcept override { return read_; }
    std::int64_t sizeBound() const noexcept override { return sizeBound_; }
    int scanPercent(std::int64_t taken) const noexcept override;
    // The reader keeps what a short first record delivered, the rest zero.
    std::optional<LogRecord> incompleteFirst() const override {
        return read_ == 0 ? std::optional<LogRecord>(reader_->record()) : std::nullopt;
    }
    void close() override { reader_->close(); }

  private:
    void readHeader(const std::function<void(const LogHeader&)>& serialsRead);

    std::vector<SourceFile> files_;
    std::unique_ptr<LogReader> reader_;
    LogHeader header_{};
    std::int64_t read_ = 0;
    std::int64_t sizeBound_ = 0;
};

// A pass over the files as one series: a single file is read as it is (`serialsRead` as for
// LogFileSource), several are joined (see JoinedSeries). Throws IoError as the readers do.
std::unique_ptr<RecordSource> openSeries(
    std::vector<SourceFile> files, const std::function<void(const LogHeader&)>& serialsRead = {});

// The records a file of this size can hold, for a progress figure: 0 where the size cannot
// be read (the reader then names what is wrong with the file).
std::int64_t recordsBySize(const std::filesystem::path& path);

}  // namespace logger
