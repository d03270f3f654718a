/*
 * Writes a synthetic logger file in one pass: header, records, then optional trailing bytes, all
 * through one helper that enforces the size limit. Each record's readings follow from its number
 * alone, while its time comes from a running minute count that moves on after the record is
 * written. The same options therefore give the same bytes, and the benchmarks' shared file is
 * built this way on first use.
 */
#include "genlog_lib.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "logger/encode.h"
#include "logger/recordtime.h"
#include "platform/textfile.h"

namespace bench {

void writeLog(const std::filesystem::path& path, const GenOptions& o) {
    platform::TextFile out(path);
    std::uint64_t room = o.size;
    const auto put = [&](const auto& bytes) {
        // Cuts the piece that crosses the limit: with 5 bytes of room, a 12-byte piece writes 5
        // and leaves 0, and later pieces write nothing.
        const auto n = std::min<std::uint64_t>(bytes.size(), room);
        out.writeBytes({reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n)});
        room -= n;
    };
    put(logger::encodeHeader({.baseNr = o.baseNr,
                              .extNr = o.extNr,
                              .baseType = o.baseType,
                              .extType = o.extType,
                              .baseScale = o.baseScale,
                              .extScale = o.extScale,
                              .extPad = ' '})
            .bytes);

    // Starts as if the skipped records had passed at the plain interval: `first` 100 and
    // `interval` 10 begin 1000 minutes after `start`.
    std::uint64_t minute = o.start + o.first * o.interval;
    for (std::uint64_t r = o.first; r < o.first + o.records && room > 0; ++r) {
        // A real calendar, so the clock has no steps but the ones asked for.
        const std::chrono::year_month_day date{
            logger::dayOfNumber(static_cast<std::int64_t>(minute / 1440))};
        using logger::IntToBcd;
        // The values wrap to stay in 16 bits: `baseValue` is 65527 at r = 1771 and 28 at 1772.
        // `baseTemp` runs from 150 to 349, so it is never zero.
        put(logger::encodeRecord(
                {.day = IntToBcd(static_cast<unsigned>(date.day())),
                 .month = IntToBcd(static_cast<unsigned>(date.month())),
                 .year = IntToBcd(static_cast<unsigned>(static_cast<int>(date.year()) % 100)),
                 .hour = IntToBcd(static_cast<unsigned>((minute / 60) % 24)),
                 .minute = IntToBcd(static_cast<unsigned>(minute % 60)),
                 .baseCount = logger::countToBcd(r * 7 + 1),
                 .baseValue = static_cast<std::uint16_t>((r * 37) % 65536),
                 .baseTemp = static_cast<std::int16_t>(150 + (r % 200)),
                 .extCount = logger::countToBcd(r * 3),
                 .extValue = static_cast<std::uint16_t>((r * 101 + 5) % 65536),
                 .extTemp = static_cast<std::int16_t>(-50 + static_cast<int>(r % 400))})
                .bytes);
        // A step replaces the interval, and a step back wins where both fall due: with 5000 and
        // 20000, record 20000 steps back and has no gap. A step that would take the clock before
        // `start` is not made, which also keeps the unsigned minute from wrapping.
        if (o.backEvery != 0 && (r + 1) % o.backEvery == 0 && minute >= o.start + o.backMinutes) {
            minute -= o.backMinutes;
        } else if (o.gapEvery != 0 && (r + 1) % o.gapEvery == 0) {
            minute += o.gapMinutes;
        } else {
            minute += o.interval;
        }
    }
    put(std::string_view(o.after));
    out.close();
}

const std::filesystem::path& gappedLog(const std::string& name) {
    // The first call's `name` fixes the path for the whole process; later calls return it without
    // writing again.
    static const std::filesystem::path p = [&name] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        writeLog(path, {.records = 1'000'000, .gapEvery = 5000, .backEvery = 20000});
        return path;
    }();
    return p;
}

}  // namespace bench
