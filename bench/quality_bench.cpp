// The table with quality flags against the same table without: 1,000,000 records to CSV,
// every test on every quantity, paired (flags 0 and 1). The flags cost a pass for the
// check's interval, a pass running ahead for the spike, and the tests of every record.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "convert/conversion.h"
#include "genlog_lib.h"
#include "logger/recordsource.h"
#include "logger/scan.h"
#include "quality/flags.h"
#include "quality/settings.h"

namespace fs = std::filesystem;

namespace bench {
const fs::path& logOf(std::int64_t records);  // bench.cpp
}  // namespace bench

namespace {

// Every test on each of the six quantities of a generated file (a flow base device and a
// conductance extension device), thresholds the drifting readings cross now and then.
std::string everyTest() {
    std::string s;
    for (const char* q : {"base.value", "base.temperature", "base.counter", "extension.value",
                          "extension.temperature", "extension.counter"}) {
        s += '[';
        s += q;
        s += "]\n";
        s += "range = { fail = [-50, 5000], suspect = [-10, 40] }\n";
        s += "spike = { suspect = 0.05, fail = 2 }\n";
        s += "rate = { suspect = 0.01, fail = 1 }\n";
        s += "flat = { suspect = 10, fail = 10000, tolerance = 0.001 }\n";
        if (std::string(q).ends_with("counter")) {
            s += "back = { fail = true }\n";
        }
    }
    return s;
}

void BM_convertWithFlags(benchmark::State& state) {
    const fs::path& log = bench::logOf(state.range(0));
    const fs::path out = fs::temp_directory_path() / "quillognt-bench-flags.csv";
    logger::ScanView view;
    const auto scan = logger::scanSummary(log, logger::CalendarFormat::Standard, view);
    const convert::ConvertJob job = convert::jobAfterScan(
        scan, log, out, convert::OutputFormat::Csv, logger::CalendarFormat::Standard, ".");
    const quality::Settings settings = quality::parseSettings(everyTest(), "bench.toml");
    const quality::PassOpener open = [&log] {
        return logger::openSeries({{log, log.filename().string()}});
    };
    for (auto _ : state) {
        const auto source = open();
        std::unique_ptr<quality::FlagPass> flags;
        if (state.range(1) == 1) {
            flags = std::make_unique<quality::FlagPass>(settings, quality::planOf(source->header()),
                                                        open, quality::SeriesTiming{});
        }
        convert::convertSeries(job, *source, view, flags.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(out);
}
BENCHMARK(BM_convertWithFlags)
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->ArgNames({"records", "flags"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// The parts apart: the interval's pass, and the flags of every record without the table.
void BM_flagParts(benchmark::State& state) {
    const fs::path& log = bench::logOf(1'000'000);
    const quality::Settings settings = quality::parseSettings(everyTest(), "bench.toml");
    const quality::PassOpener open = [&log] {
        return logger::openSeries({{log, log.filename().string()}});
    };
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(quality::intervalOf(open, {}));
            continue;
        }
        const auto source = open();
        quality::FlagPass flags(settings, quality::planOf(source->header()),
                                std::optional<logger::Minutes>(1),
                                state.range(0) == 2 ? open() : nullptr, {});
        std::uint64_t sum = 0;
        while (source->next()) {
            sum += flags.next(source->record(), false)[0].code;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_flagParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
