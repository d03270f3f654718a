// A quality tests' settings file as the user writes it: parsed and checked, and where it is
// taken, put to use on a small series of drifting readings with a gap, a step back, a record
// without time and a join's conflict, every record flagged. May be refused with the settings'
// own error, never crash, hang or flag outside the codes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "logger/encode.h"
#include "logger/recordsource.h"
#include "quality/flags.h"
#include "quality/settings.h"

namespace {

// Two downloads of a flow base device with a conductance extension, written once.
const std::vector<logger::SourceFile>& series() {
    static const std::vector<logger::SourceFile> files = [] {
        std::vector<logger::SourceFile> f;
        for (int download = 0; download < 2; ++download) {
            std::string bytes;
            const logger::LogHeader h = logger::encodeHeader(
                {.baseNr = "1", .extNr = "2", .baseType = 0x36, .extType = 0x32});
            bytes.append(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size());
            for (int i = 0; i < 40; ++i) {
                const int minute = download * 30 + (i == 20 ? i - 3 : i == 30 ? i + 9 : i);
                logger::RecordFields r{
                    .day = 0x01,
                    .month = 0x01,
                    .year = 0x24,
                    .hour = 0x00,
                    .minute = logger::IntToBcd(static_cast<unsigned>(minute % 60))};
                r.hour = logger::IntToBcd(static_cast<unsigned>(minute / 60));
                if (i == 25) {
                    r.day = 0x00;
                }
                r.baseValue = static_cast<std::uint16_t>(1000 + (i * 37 + download * 5) % 90);
                r.baseTemp = static_cast<std::int16_t>(150 - i % 7);
                r.baseCount = logger::countToBcd(static_cast<std::uint64_t>(i * 3 - i % 5));
                r.extValue = static_cast<std::uint16_t>(i % 4 == 0 ? 900 : 500);
                r.extTemp = static_cast<std::int16_t>(i % 3);
                r.extCount = logger::countToBcd(7);
                const logger::LogRecord rec = logger::encodeRecord(r);
                bytes.append(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size());
            }
            const fz::fs::path p = fz::workDir() / ("quality-" + std::to_string(download) + ".log");
            fz::writeFile(p, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            f.push_back({p, p.filename().string()});
        }
        return f;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quality::Settings settings;
    try {
        settings = quality::parseSettings(text, "fuzz.toml");
    } catch (const quality::SettingsError&) {
        return 0;
    }
    const quality::PassOpener open = [] { return logger::openSeries(series()); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    std::vector<std::string> warnings;
    quality::FlagPass flags(quality::forSeries(settings, plan, "fuzz.toml", warnings), plan, open,
                            {});
    const quality::FlagTally tally = quality::tallySeries(*source, flags);
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        const quality::FlagTally::Counts& c = tally.counts(q);
        fz::check(!tally.tested()[q] || c.good + c.suspect + c.fail + c.notEvaluated == 80,
                  "a record without its flag");
        for (const quality::FlagTally::Stretch& s : tally.stretches(q)) {
            fz::check((s.flag.code == 3 || s.flag.code == 4) && s.flag.causes != 0,
                      "a flagged stretch without its flag or cause");
        }
    }
    return 0;
}
