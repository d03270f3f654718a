// The options a user types, as the converter and the archive program read them: the input
// is a command line, its words apart at each NUL byte. --from/--to, --series, a time basis
// and clock checks, --every and --complete are parsed and, where they pass, put to use: the
// period, the basis and checks together, the instants of a year of times, the percent. May
// be refused, never crash or hang.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "logger/timebasis.h"
#include "options/options.h"
#include "options/seriesoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    if (size > 512) {
        return 0;
    }
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    CLI::App app{"fuzz", "fuzz"};
    options::TimeBasisOptions time;
    options::SeriesChoice choice;
    convert::OutputFormat format = convert::OutputFormat::Csv;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    options::addTimeBasisOptions(app, time);
    options::addSeriesOptions(app, choice);
    options::addFormatOption(app, format);
    options::addCalendarOption(app, calendar);
    options::addDecimalOption(app, decimal);
    options::PeriodChoice periods;
    options::addPeriodOptions(app, periods);
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Error&) {
        return 0;
    } catch (const logger::TimeBasisError&) {
        return 0;
    }
    try {
        const archive::Period p = options::periodOf(choice);
        check(!p.from || !p.to || *p.from <= *p.to, "a period that ends before it starts");
    } catch (const CLI::ValidationError&) {
    }
    check(periods.complete >= 0 && periods.complete <= 100, "a --complete outside 0 to 100");
    (void)options::timeBasisMistake(time);
    const logger::TimeBasis basis = time.chosen();
    logger::ZoneSpan span;
    for (logger::Minutes t = 0; t < 60 * 24 * 366; t += 60 * 7) {
        const auto in = basis.instantsOf(t, span);
        check(in.count >= 0 && in.count <= 2, "more than two instants of one logger time");
    }
    return 0;
}
