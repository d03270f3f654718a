// Two downloads of one station cut from arbitrary bytes (cutDownloads). The join's counts
// must add up in either order, and its table must hold one row per taken record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/core.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    const auto cut = cutDownloads(data, size);
    if (!cut) {
        return 0;
    }
    const fs::path& a = cut->a;
    const fs::path& b = cut->b;
    static const fs::path out = workDir() / "joined.csv";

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
