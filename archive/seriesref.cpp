/*
 * Turns a SeriesRef into a pass over its records, whichever kind of series it names. Files go
 * straight to logger::openSeries, while an archived series gets its archive opened anew and
 * wrapped with its record source in an ArchivePass. That wrapper forwards the calls it overrides
 * to the inner source, so callers read both kinds through the same interface.
 */
#include "archive/seriesref.h"

namespace archive {

namespace {

// An archive series' records are read through the archive's connection: the pass owns
// the archive, so the archive goes only after the records.
class ArchivePass final : public logger::RecordSource {
  public:
    // Members are initialized in the order they are declared, so archive_ already holds the
    // archive when openSeries is called on it.
    ArchivePass(std::unique_ptr<Archive> archive, const ArchivedSeries& series)
        : archive_(std::move(archive)), inner_(archive_->openSeries(series.id, series.period)) {}

    const logger::LogHeader& header() const noexcept override { return inner_->header(); }
    const std::vector<logger::SourceFile>& files() const noexcept override {
        return inner_->files();
    }
    bool next() override { return inner_->next(); }
    const logger::LogRecord& record() const noexcept override { return inner_->record(); }
    std::size_t nextBlock(std::vector<logger::LogRecord>& out, std::size_t n) override {
        return inner_->nextBlock(out, n);
    }
    std::size_t file() const noexcept override { return inner_->file(); }
    bool conflict() const noexcept override { return inner_->conflict(); }
    std::int64_t read() const noexcept override { return inner_->read(); }
    std::int64_t sizeBound() const noexcept override { return inner_->sizeBound(); }
    int scanPercent(std::int64_t taken) const noexcept override {
        return inner_->scanPercent(taken);
    }
    std::optional<logger::LogRecord> incompleteFirst() const override {
        return inner_->incompleteFirst();
    }
    std::optional<logger::JoinFigures> joinFigures() const override {
        return inner_->joinFigures();
    }
    // Ends the inner source only; the archive itself is released when the pass is destroyed.
    void close() override { inner_->close(); }

  private:
    // Must stay declared before inner_: members are destroyed in reverse order, so the records go
    // while their archive still exists.
    std::unique_ptr<Archive> archive_;
    std::unique_ptr<logger::RecordSource> inner_;
};

}  // namespace

std::unique_ptr<logger::RecordSource> openPass(
    const SeriesRef& series, const std::function<void(const logger::LogHeader&)>& serialsRead) {
    if (const auto* files = series.files()) {
        return logger::openSeries(*files, serialsRead);
    }
    const ArchivedSeries& a = *series.archived();
    auto pass = std::make_unique<ArchivePass>(openArchiveToRead(a.location), a);
    // An empty function is allowed, as the default argument is one. For an archive the header is
    // there once the pass is built, so the call comes before any record is read.
    if (serialsRead) {
        serialsRead(pass->header());
    }
    return pass;
}

}  // namespace archive
