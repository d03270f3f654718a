// The station archive: imports, exports and a period of a long series, each beside the
// conversion it is measured against (BM_convert/csv, BM_joinCsv in bench.cpp).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "convert/conversion.h"
#include "genlog_lib.h"
#include "logger/scan.h"
#include "platform/ioerror.h"

namespace fs = std::filesystem;

namespace bench {
const fs::path& logOf(std::int64_t records);
}

namespace {

fs::path temp(const std::string& name) {
    return fs::temp_directory_path() / name;
}

void removeArchive(const fs::path& db) {
    for (const char* tail : {"", "-wal", "-shm"}) {
        fs::remove(db.string() + tail);
    }
}

std::unique_ptr<archive::Archive> freshArchive(const fs::path& db) {
    removeArchive(db);
    return archive::openArchive(platform::pathText(db), true);
}

void exportCsv(archive::Archive& a, const archive::Period& period, const fs::path& out) {
    const auto source = a.openSeries(a.series().front().id, period);
    convert::ConvertJob job =
        convert::jobAfterScan(logger::headerSummary(source->header()), {}, out,
                              convert::OutputFormat::Csv, logger::CalendarFormat::Standard, ".");
    job.recordCount = static_cast<std::int32_t>(source->sizeBound());
    logger::Progress silent;
    convert::convertSeries(job, *source, silent);
}

// One download of `records` into an empty archive; the archive's size on disk per record.
void BM_archiveImport(benchmark::State& state) {
    const fs::path& log = bench::logOf(state.range(0));
    const fs::path db = temp("quillognt-bench-import.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        auto a = freshArchive(db);
        state.ResumeTiming();
        a->importFile({log, "in.log"});
    }
    state.counters["bytesPerRecord"] =
        static_cast<double>(fs::file_size(db)) / static_cast<double>(state.range(0));
    removeArchive(db);
}
BENCHMARK(BM_archiveImport)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same download again: found by its digest, nothing added.
void BM_archiveImportAgain(benchmark::State& state) {
    const fs::path& log = bench::logOf(state.range(0));
    const fs::path db = temp("quillognt-bench-again.sqlite");
    auto a = freshArchive(db);
    a->importFile({log, "in.log"});
    for (auto _ : state) {
        if (!a->importFile({log, "again.log"}).repeated()) {
            state.SkipWithError("imported twice");
        }
    }
    removeArchive(db);
}
BENCHMARK(BM_archiveImportAgain)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Ten downloads of 100,000 records, each repeating the second half of the one before,
// imported one by one: set beside BM_joinCsv of the same ten files.
void BM_archiveImportTen(benchmark::State& state) {
    std::vector<fs::path> files;
    for (std::uint64_t k = 0; k < 10; ++k) {
        files.push_back(temp("quillognt-bench-download-" + std::to_string(k) + ".log"));
        if (!fs::exists(files.back())) {
            bench::writeLog(files.back(), {.records = 100'000, .first = k * 50'000});
        }
    }
    const fs::path db = temp("quillognt-bench-ten.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        auto a = freshArchive(db);
        state.ResumeTiming();
        for (const auto& f : files) {
            a->importFile({f, f.filename().string()});
        }
        if (a->series().front().records != 550'000) {
            state.SkipWithError("wrong count");
        }
    }
    removeArchive(db);
}
BENCHMARK(BM_archiveImportTen)->Unit(benchmark::kMillisecond);

// A series of 1,000,000 records to CSV: set beside BM_convert/csv of one file.
void BM_archiveExport(benchmark::State& state) {
    const fs::path db = temp("quillognt-bench-export.sqlite");
    auto a = freshArchive(db);
    a->importFile({bench::logOf(state.range(0)), "in.log"});
    const fs::path out = temp("quillognt-bench-archive.csv");
    for (auto _ : state) {
        exportCsv(*a, {}, out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(out);
    removeArchive(db);
}
BENCHMARK(BM_archiveExport)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One month out of ten years of one record a minute, downloaded month by month: made once
// and kept under the temporary folder, since ten years take a while to import.
void BM_archiveMonthOfTenYears(benchmark::State& state) {
    const fs::path db = temp("quillognt-bench-ten-years.sqlite");
    const fs::path done = temp("quillognt-bench-ten-years.complete");
    constexpr std::uint64_t kMonth = 43'800;  // 365 days / 12, in minutes
    if (!fs::exists(done)) {
        auto a = freshArchive(db);
        const fs::path log = temp("quillognt-bench-month.log");
        for (std::uint64_t m = 0; m < 120; ++m) {
            bench::writeLog(log, {.records = kMonth, .first = m * kMonth});
            a->importFile({log, "month" + std::to_string(m) + ".log"});
        }
        fs::remove(log);
        std::FILE* f = std::fopen(done.string().c_str(), "w");
        if (f) {
            std::fclose(f);
        }
    }
    auto a = archive::openArchive(platform::pathText(db), false);
    const fs::path out = temp("quillognt-bench-month.csv");
    // March of the sixth year.
    const logger::Minutes from = *a->series().front().first + 5 * 525'600 + 59 * 1440;
    for (auto _ : state) {
        exportCsv(*a, {from, from + 31 * 1440}, out);
    }
    fs::remove(out);
}
BENCHMARK(BM_archiveMonthOfTenYears)->Unit(benchmark::kMillisecond);

}  // namespace
