// The check of the record times and the chart's data, on a generated file of 1,000,000
// records with gaps and steps back: the check alone (in memory and with the file read),
// the chart's load, and the per-repaint reduction to one stroke per pixel column.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "genlog_lib.h"
#include "logger/chartdata.h"
#include "logger/recordsource.h"
#include "logger/timecheck.h"

namespace fs = std::filesystem;

namespace {

const fs::path& gappedLog() {
    return bench::gappedLog("quillognt-bench-gapped.log");
}

const logger::ChartData& chartData() {
    static const logger::ChartData d =
        logger::loadChart(*logger::openSeries({{gappedLog(), "gapped.log"}}));
    return d;
}

void BM_checkTimes(benchmark::State& state) {
    const auto& d = chartData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(logger::checkTimes(d.times, d.check.records, {}).missing);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.times.size()));
}
BENCHMARK(BM_checkTimes)->Unit(benchmark::kMillisecond);

void BM_checkRecords(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            logger::checkRecords(*logger::openSeries({{gappedLog(), "gapped.log"}})).missing);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_checkRecords)->Unit(benchmark::kMillisecond);

void BM_loadChart(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto d = logger::loadChart(*logger::openSeries({{gappedLog(), "gapped.log"}}));
        bytes = d.bytesHeld();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / 1'000'000;
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_loadChart)->Unit(benchmark::kMillisecond);

// One repaint's numbers for all six panes at 1000 pixel columns; the argument is the
// zoom: the share of the file in view, in per mille.
void BM_reduce(benchmark::State& state) {
    const auto& d = chartData();
    const double full = d.times.back() - d.times.front();
    const double span = full * static_cast<double>(state.range(0)) / 1000;
    const logger::TimeView view{d.times.front() + (full - span) / 2, span / 1000, 1000};
    std::vector<std::int32_t> slots;
    std::vector<logger::Column> columns;
    std::vector<std::uint8_t> breaks;
    for (auto _ : state) {
        logger::placeRecords(d.times, view, slots);
        for (const auto& s : d.series) {
            logger::reduceSeries(slots, s.numbers, view.columns, columns);
        }
        logger::gapBreaks(d.check.gaps, view, breaks);
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.times.size()));
}
BENCHMARK(BM_reduce)->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
