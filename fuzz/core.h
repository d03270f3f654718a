// Every call a fuzz target makes into the core's readers, in one place, so that a change of
// the core's names is an edit here rather than in each target.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "convert/conversion.h"
#include "fuzz/support.h"
#include "logger/chartdata.h"
#include "logger/join.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "logger/timecheck.h"
#include "platform/ioerror.h"

namespace fz {

inline logger::ScanResult scanOne(const std::filesystem::path& log, logger::CalendarFormat calendar,
                                  logger::ScanView& view) {
    return logger::scanSummary(log, calendar, view);
}

inline void convertOne(const convert::ConvertJob& job, logger::Progress& progress) {
    convert::convertFile(job, progress);
}

inline logger::TimeCheck checkOne(const std::filesystem::path& log) {
    return logger::checkRecords(*logger::openSeries({{log, log.filename().string()}}));
}

inline logger::ChartData chartOne(const std::filesystem::path& log) {
    return logger::loadChart(*logger::openSeries({{log, log.filename().string()}}));
}

using Joined = logger::JoinedSeries;

// Two downloads joined in the order given, each named by its file name.
inline Joined joinOf(const std::filesystem::path& first, const std::filesystem::path& second) {
    return Joined({{first, first.filename().string()}, {second, second.filename().string()}});
}

inline logger::TimeCheck checkSeries(Joined& series) {
    return logger::checkRecords(series);
}

// The job converts the whole series; the header alone gives its serial numbers.
inline void convertSeries(logger::RecordSource& series, const std::filesystem::path& out,
                          convert::OutputFormat format, logger::Progress& progress) {
    convert::convertSeries(convert::jobAfterScan(logger::headerSummary(series.header()), {}, out,
                                                 format, logger::CalendarFormat::Standard, "."),
                           series, progress);
}

// A fresh archive at `db` holding the downloads, imported in the order given.
inline std::unique_ptr<archive::Archive> archiveOf(const std::filesystem::path& db,
                                                   const std::vector<std::filesystem::path>& logs) {
    for (const char* tail : {"", "-wal", "-shm"}) {
        std::filesystem::remove(db.string() + tail);
    }
    auto a = archive::openArchive(db.string(), true);
    for (const auto& log : logs) {
        a->importFile({log, log.filename().string()});
    }
    return a;
}

inline std::unique_ptr<logger::RecordSource> archivedSeries(archive::Archive& a) {
    const auto series = a.series();
    check(series.size() == 1, "one station's downloads in more than one series");
    return a.openSeries(series.front().id, {});
}

// The input written as the target's logger file and scanned in the variant its length
// picks; none when it is too short for a header, and only then.
struct ScannedInput {
    logger::ScanResult scan;
    Variant variant;
};
inline std::optional<ScannedInput> scanInput(const std::filesystem::path& log,
                                             const std::uint8_t* data, std::size_t size,
                                             CheckedView& view) {
    writeFile(log, data, size);
    const Variant variant = variantOf(size);
    try {
        ScannedInput in{scanOne(log, variant.calendar, view), variant};
        check(size >= 58, "a scan passed on a cut header");
        return in;
    } catch (const platform::IoError&) {
        check(size < 58, "a scan failed on a complete header");
        return std::nullopt;
    }
}

}  // namespace fz
