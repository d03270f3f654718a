// Arbitrary bytes as a logger file: the record-time check, the chart's data and its
// reduction to pixel columns. Counts must add up between the scan, the check and the
// chart, and the reduction must stay inside its columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/core.h"
#include "fuzz/support.h"
#include "platform/ioerror.h"

namespace {

using namespace fz;

// Holds the record-time check to the scan's count, and its total of missing records to the sum
// over its gaps.
void checkTimes(const logger::TimeCheck& c, std::int32_t records) {
    check(c.records == records, "the check counts other records than the scan");
    std::int64_t missing = 0;
    for (const auto& g : c.gaps) {
        check(g.missing > 0 && g.to > g.from, "a gap that is none");
        missing += g.missing;
    }
    check(missing == c.missing, "the gaps' missing records do not add up");
}

void checkSummary(const logger::Series& s) {
    const logger::SeriesSummary sum = logger::summarize(s);
    check(sum.count == static_cast<std::int64_t>(s.numbers.size()),
          "a summary of other records than the series");
    // Without records there is no element for minAt and maxAt to point at, so the lookups below
    // must not run.
    if (sum.count == 0) {
        return;
    }
    // A NaN among the three makes a comparison false, so it fails here as well.
    check(sum.min <= sum.mean && sum.mean <= sum.max, "a mean outside the series' range");
    check(s.numbers[sum.minAt] == sum.min && s.numbers[sum.maxAt] == sum.max,
          "an extreme not where the summary says");
}

// The stretches that run forward cover every record once, in order, and each starts where
// the clock stepped back.
void checkRuns(const std::vector<logger::Minutes>& times) {
    // The first record not yet covered. Each run has to begin exactly here, which rules out holes
    // and overlaps: times 10, 20, 15, 30 can only pass as the runs [0, 2) and [2, 4).
    std::size_t next = 0;
    for (const auto& [begin, end] : logger::forwardRuns(times)) {
        check(begin == next && begin < end && end <= times.size(), "runs that do not tile");
        check(begin == 0 || times[begin] < times[begin - 1], "a run that starts without a step");
        for (std::size_t i = begin + 1; i < end; ++i) {
            check(times[i] >= times[i - 1], "a run that steps back inside");
        }
        next = end;
    }
    check(next == times.size(), "runs that leave records out");
}

void checkChart(const logger::ChartData& d, std::int32_t records) {
    check(static_cast<std::int64_t>(d.times.size() + d.check.invalid.size()) == records,
          "placed and unplaced records do not add up");
    for (const auto& s : d.series) {
        check(s.numbers.size() == d.times.size(), "a series with other records than the times");
        checkSummary(s);
    }
    checkRuns(d.times);
    // An empty list has no earliest or latest time, and dereferencing the iterators below would be
    // undefined.
    if (d.times.empty()) {
        return;
    }
    const auto [lo, hi] = std::minmax_element(d.times.begin(), d.times.end());
    // A span of 1,000 minutes gives 10 minutes per column; spans below 100 minutes stay at one
    // minute per column, which also keeps the width above zero when all times are equal.
    const logger::TimeView view{.start = static_cast<double>(*lo),
                                .minutesPerColumn = std::max(1.0, (*hi - *lo) / 100.0),
                                .columns = 100};
    std::vector<std::int32_t> slots;
    logger::placeRecords(d.times, view, slots);
    check(slots.size() == d.times.size(), "a record without its slot");
    std::vector<logger::Column> columns;
    for (const auto& s : d.series) {
        logger::reduceSeries(slots, s.numbers, view.columns, columns);
        for (const auto& col : columns) {
            check(!col.has || col.lo <= col.hi, "a column upside down");
        }
    }
}

}  // namespace

// The scan runs first because its record count is the reference for both later passes, each of
// which opens the file anew.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path log = workDir() / "in.log";
    writeFile(log, data, size);
    CheckedView view;
    logger::ScanResult scan;
    try {
        scan = scanOne(log, logger::CalendarFormat::Standard, view);
    } catch (const platform::IoError&) {
        // Only an input shorter than the 58-byte header may be refused: 57 bytes end the run
        // quietly, 58 bytes that throw fail the check.
        check(size < 58, "a scan failed on a complete header");
        return 0;
    }
    checkTimes(checkOne(log), scan.recordCount);
    checkChart(chartOne(log), scan.recordCount);
    return 0;
}
