// Two downloads of one station cut from arbitrary bytes: the first `cut` bytes, and the
// same header followed by the bytes after the cut, so the second download overlaps,
// repeats or contradicts the first as the fuzzer likes. The join's counts must add up in
// either order, and its table must hold one row per taken record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/core.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    if (size < 60) {
        return 0;
    }
    static const fs::path a = workDir() / "a.log";
    static const fs::path b = workDir() / "b.log";
    static const fs::path out = workDir() / "joined.csv";
    // The last byte places the cut, so the fuzzer moves it without rewriting the records.
    const std::size_t cut = 58 + data[size - 1] % (size - 58);
    writeFile(a, data, cut);
    std::vector<std::uint8_t> second(data, data + 58);
    second.insert(second.end(), data + cut, data + size);
    writeFile(b, second.data(), second.size());

    {
        Joined series = joinOf(a, b);
        const logger::TimeCheck c = checkSeries(series);
        check(series.taken() == series.read() - series.duplicates(),
              "taken is not read - duplicates");
        check(c.records == series.taken(), "the joined check counts other records");
        check(static_cast<std::int64_t>(series.conflicts().size()) <= series.taken(),
              "more conflicts than records");
    }
    Joined again = joinOf(b, a);
    CheckedView view;
    convertSeries(again, out, convert::OutputFormat::Csv, view);
    check(csvRows(slurp(out)) == static_cast<std::size_t>(again.taken()) + 2,
          "joined CSV rows differ from the taken count");
    return 0;
}
