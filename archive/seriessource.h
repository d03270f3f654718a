#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/groupverdict.h"
#include "archive/stored.h"
#include "logger/recordsource.h"

namespace archive {

class DownloadDigest;

// A series of the archive as a record source: its downloads in join order, each one's
// records in their order, duplicates left out, conflicts marked; over a period only the
// records with a valid time in it, from the downloads that may hold one. The records and
// figures are those a join of the same downloads gives.
class ArchiveSeriesSource final : public logger::RecordSource {
  public:
    // What the pass checks: each download it reads against its digest (archive/digest.h),
    // and a whole series' records and conflicts against what its row counts. Damage is an
    // IoError naming the archive, the station and the download, thrown by the next() that
    // finds it, before the pass ends: no output is then finished.
    struct Checks {
        std::string location;  // the archive, as messages name it
        std::string station;
        std::optional<std::int64_t> records{};  // a whole series: what its row counts
        std::optional<std::int64_t> conflicts{};
    };

    // `downloads` in any order. The files they were imported from and `archivePath` (empty
    // for a server) are protected from every output: files() lists them, the archive last.
    // Throws IoError for a download's row no download can have.
    ArchiveSeriesSource(const logger::LogHeader& header, std::vector<StoredDownload> downloads,
                        const Period& period, const std::filesystem::path& archivePath,
                        std::unique_ptr<StoredRecords> records, Checks checks);
    ~ArchiveSeriesSource() override;

    const logger::LogHeader& header() const noexcept override { return header_; }
    const std::vector<logger::SourceFile>& files() const noexcept override { return files_; }
    bool next() override;
    const logger::LogRecord& record() const noexcept override { return current_.record; }
    std::size_t file() const noexcept override { return download_; }
    bool conflict() const noexcept override { return current_.state == State::Conflict; }
    std::int64_t read() const noexcept override { return read_; }
    std::int64_t sizeBound() const noexcept override { return sizeBound_; }
    std::optional<logger::JoinFigures> joinFigures() const override;
    // Ends the pass: the engine's read transaction with it.
    void close() override { records_.reset(); }

  private:
    // The end of the current download's records: its digest checked.
    void endOfDownload();
    void endOfPass();

    logger::LogHeader header_;
    Checks checks_;
    std::unique_ptr<DownloadDigest> digest_;
    bool ended_ = false;
    std::vector<StoredDownload> downloads_;
    std::vector<logger::SourceFile> files_;
    Period period_;
    std::unique_ptr<StoredRecords> records_;
    std::size_t download_ = 0;
    bool opened_ = false;
    StoredRecord current_;
    std::int64_t read_ = 0;
    std::int64_t duplicates_ = 0;
    std::int64_t sizeBound_ = 0;
    struct Conflict {
        logger::Minutes time;
        std::size_t download;
        RecordPlace earlier;
        logger::LogRecord record;
        logger::LogRecord earlierRecord;  // looked up as met: the figures outlive the pass
    };
    std::vector<Conflict> conflicts_;
};

}  // namespace archive
