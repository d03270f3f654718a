#pragma once

// What the window keeps of its current series so that every pass (the summary, a Save,
// the chart, the report) reads the same records: the files of one download or of a join,
// or a series of an archive over a period. Files can simply be read again; an archive
// series has to be looked up in its archive each time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive.h"
#include "logger/recordsource.h"

namespace archive {

// A series of an archive over a period, and what captions call it.
struct ArchivedSeries {
    std::string location;  // as openArchive takes it
    std::int64_t id = 0;
    Period period;
    // The station, and the whole series' first and last valid times: an open end of the
    // period is shown as the series' own.
    std::string station;
    std::optional<logger::Minutes> first;
    std::optional<logger::Minutes> last;
    // The time basis and clock checks the series keeps (SeriesInfo's).
    std::string basis = "local";
    std::vector<std::string> clockChecks{};

    std::optional<logger::Minutes> shownFrom() const { return period.from ? period.from : first; }
    std::optional<logger::Minutes> shownTo() const { return period.to ? period.to : last; }
};

struct SeriesRef {
    SeriesRef() = default;
    // A series is given as its files or as its place in an archive, wherever one is asked
    // for.
    SeriesRef(std::vector<logger::SourceFile> files) : where(std::move(files)) {}
    SeriesRef(ArchivedSeries series) : where(std::move(series)) {}

    std::variant<std::vector<logger::SourceFile>, ArchivedSeries> where;

    // The files of a download or a join; none for an archive series.
    const std::vector<logger::SourceFile>* files() const {
        return std::get_if<std::vector<logger::SourceFile>>(&where);
    }
    const ArchivedSeries* archived() const { return std::get_if<ArchivedSeries>(&where); }
    // Nothing to open: no series was loaded yet.
    bool empty() const { return files() != nullptr && files()->empty(); }
};

// Opens one pass over the series; `serialsRead` as for logger::openSeries. An archive
// series' pass keeps its archive open until the pass ends. Throws IoError as the readers
// and the archive do.
std::unique_ptr<logger::RecordSource> openPass(
    const SeriesRef& series, const std::function<void(const logger::LogHeader&)>& serialsRead = {});

}  // namespace archive
