#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/periods.h"
#include "convert/rowblocks.h"
#include "convert/workbook.h"
#include "genlog_lib.h"
#include "logger/decoders.h"
#include "logger/join.h"
#include "logger/logreader.h"
#include "logger/scan.h"

namespace fs = std::filesystem;

namespace bench {

// Generated logs, made once per size for the whole run.
const fs::path& logOf(std::int64_t records) {
    // References into a std::map stay valid when other sizes are added, so callers may hold on to
    // the path returned.
    static std::map<std::int64_t, fs::path> made;
    auto& p = made[records];
    // An empty path marks a size not yet made in this run; a file left by an earlier run is not
    // looked for.
    if (p.empty()) {
        p = fs::temp_directory_path() / ("quillognt-bench-" + std::to_string(records) + ".log");
        bench::writeLog(p, {.records = static_cast<std::uint64_t>(records)});
    }
    return p;
}

}  // namespace bench

namespace {

using bench::logOf;

void BM_makevalue(benchmark::State& state) {
    int raw = 0;
    const int types[] = {0x32, 0x33, 0x34, 0x36};
    for (auto _ : state) {
        // 7919 is odd, so the steps pass through all 65,536 raw values before one repeats. It
        // leaves 3 when divided by 4, so the types take turns from the last to the first: 0x36,
        // 0x34, 0x33, 0x32.
        raw = (raw + 7919) & 0xFFFF;
        benchmark::DoNotOptimize(logger::valueText(raw, types[raw & 3], 1, "."));
    }
}
BENCHMARK(BM_makevalue);

void BM_maketemp(benchmark::State& state) {
    int raw = 0;
    for (auto _ : state) {
        // The same walk as in BM_makevalue, so both timings rest on the same raw values.
        raw = (raw + 7919) & 0xFFFF;
        benchmark::DoNotOptimize(logger::temperatureText(raw, "."));
    }
}
BENCHMARK(BM_maketemp);

void BM_scan(benchmark::State& state) {
    const fs::path& log = logOf(state.range(0));
    logger::ScanView view;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            logger::scanSummary(log, logger::CalendarFormat::Standard, view).recordCount);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The bytes here are those of the log read; BM_convert counts the bytes it writes, so the two
    // rates do not compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(log)));
}
BENCHMARK(BM_scan)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_convert(benchmark::State& state, convert::OutputFormat format) {
    // Reported as skipped before any log is made, so a build without workbooks still runs the
    // other benchmarks.
    if (format == convert::OutputFormat::Xlsx && !convert::workbookSupported()) {
        state.SkipWithError("this build writes no workbooks");
        return;
    }
    const fs::path& log = logOf(state.range(0));
    const fs::path out = fs::temp_directory_path() /
                         (std::string("quillognt-bench") + convert::outputExtension(format));
    logger::ScanView view;
    // Scanned once before the loop: only the conversion is timed, and each pass writes the same
    // output file again.
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    const convert::ConvertJob job =
        convert::jobAfterScan(scan, log, out, format, logger::CalendarFormat::Standard, ".");
    for (auto _ : state) {
        convert::convertFile(job, view);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Every pass writes the same table, so the size of the last one times the passes is the total
    // written.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
    fs::remove(out);
}
// Rows are formatted on every core: the time to quote is the wall clock's.
BENCHMARK_CAPTURE(BM_convert, csv, convert::OutputFormat::Csv)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_convert, htm, convert::OutputFormat::Htm)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The CSV job a scan of `log` gives.
convert::ConvertJob csvJob(const fs::path& log, const fs::path& out) {
    logger::ScanView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    return convert::jobAfterScan(scan, log, out, convert::OutputFormat::Csv,
                                 logger::CalendarFormat::Standard, ".");
}

// A year of one-minute records by day (1) against the record table of the same file (0):
// the period table reads the file twice, on one core, and writes a row a day.
void BM_periodsByDay(benchmark::State& state) {
    const fs::path& log = logOf(state.range(0));
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-periods.csv";
    const convert::ConvertJob job = csvJob(log, out);
    logger::ScanView view;
    const convert::PeriodOptions day{.every = convert::PeriodKind::Day};
    for (auto _ : state) {
        if (state.range(1) == 0) {
            convert::convertFile(job, view);
            continue;
        }
        logger::LogFileSource first({log, "year.log"});
        convert::convertPeriods(
            job, day, first,
            [&log] {
                return std::make_unique<logger::LogFileSource>(logger::SourceFile{log, "year.log"});
            },
            view);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(out);
}
BENCHMARK(BM_periodsByDay)
    ->ArgsProduct({{525'600}, {0, 1}})
    ->ArgNames({"records", "periods"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table with and without the instants' column, paired: a basis of 0 is none, 1 is
// Europe/Berlin (the generated minutes run through two years of summer time changes).
void BM_convertInBasis(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-basis.csv";
    convert::ConvertJob job = csvJob(logOf(state.range(0)), out);
    logger::ScanView view;
    if (state.range(1) == 1) {
        job.basis = logger::TimeBasis::parse("Europe/Berlin");
    }
    for (auto _ : state) {
        convert::convertFile(job, view);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
    fs::remove(out);
}
BENCHMARK(BM_convertInBasis)
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->ArgNames({"records", "basis"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where formatting on two threads starts to pay: small files on one thread and on two,
// the size threshold set aside (convert::kParallelFromRecords is chosen from this).
void BM_convertOnThreads(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-threads.csv";
    convert::ConvertJob job = csvJob(logOf(state.range(0)), out);
    logger::ScanView view;
    job.threads = static_cast<unsigned>(state.range(1));
    job.recordCount = std::max<std::int32_t>(
        job.recordCount, static_cast<std::int32_t>(convert::kParallelFromRecords));
    for (auto _ : state) {
        convert::convertFile(job, view);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(out);
}
BENCHMARK(BM_convertOnThreads)
    ->ArgsProduct({{2'000, 5'000, 10'000, 20'000, 50'000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// Beside BM_workbookFloor (workbook_bench.cpp): the same cells written with the library
// directly, the least a workbook of this size costs.
BENCHMARK_CAPTURE(BM_convert, xlsx, convert::OutputFormat::Xlsx)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// Ten downloads of 100,000 records, each repeating the second half of the one before, and
// one file of the 550,000 records they join to.
constexpr std::uint64_t kDownloads = 10;
constexpr std::uint64_t kPerDownload = 100'000;
// The first download brings 100,000 records and each of the nine others 50,000 new ones: (10 + 1)
// * 100,000 / 2 = 550,000. The join benchmarks check their result against this.
constexpr std::uint64_t kJoined = (kDownloads + 1) * kPerDownload / 2;

const std::vector<logger::SourceFile>& downloads() {
    static const std::vector<logger::SourceFile> files = [] {
        std::vector<logger::SourceFile> f;
        for (std::uint64_t k = 0; k < kDownloads; ++k) {
            const std::string name = "quillognt-bench-download-" + std::to_string(k) + ".log";
            const fs::path p = fs::temp_directory_path() / name;
            // Download 2 covers records 100,000 to 199,999 and download 3 starts at 150,000, half
            // way through it. BM_archiveImportTen uses files of these names if they exist, so a
            // change of contents here must be made there too.
            bench::writeLog(p, {.records = kPerDownload, .first = k * kPerDownload / 2});
            f.push_back({p, name});
        }
        return f;
    }();
    return files;
}

void BM_joinCsv(benchmark::State& state) {
    const auto& files = downloads();
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-joined.csv";
    logger::ScanView view;
    std::size_t held = 0;
    for (auto _ : state) {
        // Built anew in each pass because the conversion reads a series to its end; opening the
        // ten files is therefore part of the time.
        logger::JoinedSeries series(files);
        convert::ConvertJob job = convert::jobAfterScan(logger::headerSummary(series.header()), {},
                                                        out, convert::OutputFormat::Csv,
                                                        logger::CalendarFormat::Standard, ".");
        // An upper bound, since how many records the join takes is known only after it has run.
        job.recordCount = static_cast<std::int32_t>(series.sizeBound());
        convert::convertSeries(job, series, view);
        // A join that drops or repeats records is reported as an error instead of as a good time.
        if (series.taken() != static_cast<std::int64_t>(kJoined)) {
            state.SkipWithError("wrong count");
        }
        // Read after the conversion, while the series still exists; the counter below shows the
        // figure of the last pass.
        held = series.bytesHeld();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kJoined));
    state.counters["joinBytesPerTakenRecord"] =
        static_cast<double>(held) / static_cast<double>(kJoined);
    fs::remove(out);
}
BENCHMARK(BM_joinCsv)->Unit(benchmark::kMillisecond);

// One file of the records the downloads join to, made once for the whole run.
const fs::path& joinedOneFile() {
    // Shared by both one-file benchmarks, whichever runs first. It must hold exactly kJoined
    // records, or they would no longer measure the same work as the join.
    static const fs::path p = [] {
        fs::path path = fs::temp_directory_path() / "quillognt-bench-joined-one.log";
        bench::writeLog(path, {.records = kJoined});
        return path;
    }();
    return p;
}

// The same CSV from one file of the joined records: what the join is measured against.
void BM_joinedRecordsFromOneFile(benchmark::State& state) {
    const fs::path& log = joinedOneFile();
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-joined-one.csv";
    logger::ScanView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    const convert::ConvertJob job = convert::jobAfterScan(
        scan, log, out, convert::OutputFormat::Csv, logger::CalendarFormat::Standard, ".");
    // The scan is already done here, whereas BM_joinCsv opens its series inside the loop.
    for (auto _ : state) {
        convert::convertFile(job, view);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kJoined));
    fs::remove(out);
}
BENCHMARK(BM_joinedRecordsFromOneFile)->Unit(benchmark::kMillisecond);

// The join's own work without the writer: every download read through the series to its
// end. Set beside BM_readJoinedOneFile, the difference is what joining costs over reading
// the joined records from one file, whatever the table's writer costs.
void BM_joinReadOnly(benchmark::State& state) {
    const auto& files = downloads();
    std::uint32_t sum = 0;
    for (auto _ : state) {
        logger::JoinedSeries series(files);
        while (series.next()) {
            // Touching one byte of each record, and handing the sum to DoNotOptimize after the
            // loop, keeps the compiler from dropping the reads. The sum may wrap; its value is not
            // used.
            sum += series.record().bytes[20];
        }
        series.close();
        if (series.taken() != static_cast<std::int64_t>(kJoined)) {
            state.SkipWithError("wrong count");
        }
    }
    benchmark::DoNotOptimize(sum);
    // Counts the records read, 10 * 100,000 = 1,000,000 a pass, not the 550,000 taken.
    // BM_readJoinedOneFile counts 550,000, so compare the times of the two and not their rates per
    // item.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDownloads) *
                            static_cast<std::int64_t>(kPerDownload));
}
BENCHMARK(BM_joinReadOnly)->Unit(benchmark::kMillisecond);

void BM_readJoinedOneFile(benchmark::State& state) {
    const fs::path& log = joinedOneFile();
    std::uint32_t sum = 0;
    for (auto _ : state) {
        // The reader is opened, read through and closed in each pass, as the series is in
        // BM_joinReadOnly, so both times include opening their files.
        logger::LogReader reader(log);
        reader.readHeader();
        while (reader.next()) {
            sum += reader.record().bytes[20];
        }
        reader.close();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kJoined));
}
BENCHMARK(BM_readJoinedOneFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main for the whole program, including the benchmarks registered in other files linked
// with this one.
BENCHMARK_MAIN();
