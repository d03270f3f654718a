#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "convert/conversion.h"
#include "convert/workbook.h"
#include "genlog_lib.h"
#include "logger/decoders.h"
#include "logger/scan.h"

namespace fs = std::filesystem;

namespace bench {

// Generated logs, made once per size for the whole run.
const fs::path& logOf(std::int64_t records) {
    static std::map<std::int64_t, fs::path> made;
    auto& p = made[records];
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
        raw = (raw + 7919) & 0xFFFF;
        benchmark::DoNotOptimize(logger::valueText(raw, types[raw & 3], 1, "."));
    }
}
BENCHMARK(BM_makevalue);

void BM_maketemp(benchmark::State& state) {
    int raw = 0;
    for (auto _ : state) {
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(log)));
}
BENCHMARK(BM_scan)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_convert(benchmark::State& state, convert::OutputFormat format) {
    if (format == convert::OutputFormat::Xlsx && !convert::workbookSupported()) {
        state.SkipWithError("this build writes no workbooks");
        return;
    }
    const fs::path& log = logOf(state.range(0));
    const fs::path out = fs::temp_directory_path() /
                         (std::string("quillognt-bench") + convert::outputExtension(format));
    logger::ScanView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    const convert::ConvertJob job =
        convert::jobAfterScan(scan, log, out, format, logger::CalendarFormat::Standard, ".");
    for (auto _ : state) {
        convert::convertFile(job, view);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
    fs::remove(out);
}
BENCHMARK_CAPTURE(BM_convert, csv, convert::OutputFormat::Csv)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_convert, htm, convert::OutputFormat::Htm)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
// Beside BM_workbookFloor (workbook_bench.cpp): the same cells written with the library
// directly, the least a workbook of this size costs.
BENCHMARK_CAPTURE(BM_convert, xlsx, convert::OutputFormat::Xlsx)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
