#pragma once

// The options that quillognt-convert and quillognt --report share: the calendar, the
// decimal separator and the files, each checked once, so both programs take and refuse
// the same words with the same message.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/periods.h"
#include "convert/rows.h"
#include "logger/decoders.h"
#include "logger/recordsource.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"

namespace options {

// -f,--format csv|htm|xlsx.
void addFormatOption(CLI::App& app, convert::OutputFormat& format);
// -c,--calendar standard|iso.
void addCalendarOption(CLI::App& app, logger::CalendarFormat& calendar);
// -d,--decimal-separator CHAR: exactly one character; empty after parsing when not given.
void addDecimalOption(CLI::App& app, std::string& decimal);
// --time-basis BASIS and --clock-off "YYYY-MM-DD HH:MM=SECONDS" (repeatable), each word
// checked as it is read, so an unknown zone or a malformed offset is a usage mistake.
struct TimeBasisOptions {
    std::optional<logger::TimeBasis> basis;  // none: not given, the logger's own times
    std::vector<logger::ClockCheck> clockChecks;

    logger::TimeBasis chosen() const { return basis.value_or(logger::TimeBasis()); }
};
// `effect` ends --time-basis' help: what a basis adds to this program's output.
void addTimeBasisOptions(CLI::App& app, TimeBasisOptions& options,
                         const char* effect = "adds each record's UTC time as a ninth column");
// What is wrong with the two together, or empty: a clock needs a basis other than local,
// no check may name a time the basis skips, and no two checks one time.
std::string timeBasisMistake(const TimeBasisOptions& options);

// The check of a series, on its instants when a basis other than local was given (its
// report then names it). `clockWarnings`, when given, gets what is wrong with the clock
// checks over this series (logger::clockWarnings), its times in `calendar`.
logger::TimeCheck checkSeries(logger::RecordSource& source, const TimeBasisOptions& time,
                              std::vector<std::string>* clockWarnings = nullptr,
                              logger::CalendarFormat calendar = logger::CalendarFormat::Standard);
// Writes each warning as "PROGRAM: warning: WARNING" lines on `err`.
void writeWarnings(std::ostream& err, std::string_view program,
                   const std::vector<std::string>& warnings);
// The "basis: BASIS" line that begins a block when a basis other than local was given,
// else nothing: local changes nothing.
std::string basisLine(const TimeBasisOptions& time);

// --every hour|day|month and --complete PCT (a whole number 0 to 100, only with --every):
// the period table instead of the record table. `every` stays none without --every.
struct PeriodChoice {
    std::optional<convert::PeriodKind> every;
    int complete = 75;

    std::optional<convert::PeriodOptions> options() const {
        return every
                   ? std::optional<convert::PeriodOptions>({.every = *every, .complete = complete})
                   : std::nullopt;
    }
};
void addPeriodOptions(CLI::App& app, PeriodChoice& choice);

// The files, at least one.
CLI::Option* addFileArguments(CLI::App& app, std::vector<std::string>& files,
                              const std::string& help);

// How a program names itself in its messages and where it sends the user for help.
struct Usage {
    std::string_view program;   // "quillognt-convert"
    std::string_view helpHint;  // "Run with --help for more information."
};

// Reports a mistake on standard error as both programs do; returns the exit status 2.
int usageError(const Usage& usage, const std::string& message);

// Parses the command line into the options `app` was given. Returns the exit status when
// the run ends here: 0 after the help or the version, 2 after a mistake, which is reported
// on standard error naming the first mistake (an unknown option before the file it then
// seems to lack).
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    const Usage& usage);

}  // namespace options
