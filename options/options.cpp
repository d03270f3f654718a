/*
 * Registers command-line options with CLI11, parses them and applies the chosen time basis to a
 * series' check. Each add function captures the caller's variable by reference, and the option's
 * callback fills it during parseCommandLine, so those variables must outlive the parse. Rules for
 * a single word are checked while parsing; timeBasisMistake judges the basis and the clock checks
 * together and belongs after the parse and before checkSeries. Usage mistakes end in status 2, a
 * failed read in status 1.
 */
#include "options/options.h"

#include "platform/codepage.h"
#include "platform/ioerror.h"

#include <iostream>
#include <string>

namespace options {

// default_str only gives the help its text: without -f the callback does not run and `format`
// keeps the caller's initial value.
void addFormatOption(CLI::App& app, convert::OutputFormat& format) {
    app.add_option_function<std::string>(
           "-f,--format",
           [&format](const std::string& s) {
               // Whatever is neither htm nor xlsx becomes Csv, which is right only because the
               // IsMember list lets nothing but csv through besides them. A new format has to be
               // added in both places.
               format = s == "htm"    ? convert::OutputFormat::Htm
                        : s == "xlsx" ? convert::OutputFormat::Xlsx
                                      : convert::OutputFormat::Csv;
           },
           "output format")
        ->check(CLI::IsMember({"csv", "htm", "xlsx"}))
        ->default_str("csv");
}

void addCalendarOption(CLI::App& app, logger::CalendarFormat& calendar) {
    app.add_option_function<std::string>(
           "-c,--calendar",
           [&calendar](const std::string& s) {
               calendar =
                   s == "iso" ? logger::CalendarFormat::Iso : logger::CalendarFormat::Standard;
           },
           "calendar format: day.month.year or year-month-day")
        ->check(CLI::IsMember({"standard", "iso"}))
        ->default_str("standard");
}

void addDecimalOption(CLI::App& app, std::string& decimal) {
    app.add_option("-d,--decimal-separator", decimal, "one character (default: the locale's)")
        ->check(CLI::Validator(
            [](std::string& s) {
                // To CLI11 an empty string from a validator means accepted; other text is the
                // refusal shown to the user.
                return platform::utf8Length(s) == 1 ? std::string()
                                                    : std::string("must be one character");
            },
            "CHAR"));
}

void addTimeBasisOptions(CLI::App& app, TimeBasisOptions& options, const char* effect) {
    // CLI11 names the option before the message, which names the word.
    const auto refusal = [](const char* name, const auto& read) {
        // `name` and `read` are captured by value because they are parameters of a call that has
        // returned when CLI11 runs the callback. The generic `s` serves both the single word and
        // the vector of words.
        return [name, read](const auto& s) {
            try {
                read(s);
            } catch (const logger::TimeBasisError& e) {
                // As a ValidationError the refusal reaches the ParseError branch of
                // parseCommandLine and gives status 2, while a platform::IoError passes through
                // here and gives 1.
                throw CLI::ValidationError(name, e.what());
            }
        };
    };
    app.add_option_function<std::string>(
           "--time-basis",
           refusal(
               "--time-basis",
               [&options](const std::string& s) { options.basis = logger::TimeBasis::parse(s); }),
           std::string("what the logger's clock showed: local (its times as they stand), UTC, "
                       "UTC+HH:MM, UTC-HH:MM or a zone such as Europe/Berlin (in any case, or "
                       "Windows' name of it); ") +
               effect)
        ->type_name("BASIS");
    // allow_extra_args(false) makes each --clock-off take one word; otherwise the vector option
    // could swallow the file names that follow it.
    app.add_option_function<std::vector<std::string>>(
           "--clock-off",
           refusal("--clock-off",
                   [&options](const std::vector<std::string>& v) {
                       for (const auto& s : v) {
                           options.clockChecks.push_back(logger::parseClockCheck(s));
                       }
                   }),
           "\"YYYY-MM-DD HH:MM=SECONDS\": at that logger time the clock was SECONDS ahead "
           "(negative: behind), at most a week; repeatable, one per time, corrected linearly "
           "between checks")
        ->type_name("WHEN=SECONDS")
        ->allow_extra_args(false);
}

std::string timeBasisMistake(const TimeBasisOptions& options) {
    if (options.clockChecks.empty()) {
        return {};
    }
    // A basis not given is judged as a default TimeBasis. That one has to be local, since the
    // dereference of `basis` below relies on this return for an empty optional.
    if (options.chosen().local()) {
        return "--clock-off needs a --time-basis other than local";
    }
    try {
        logger::refuseChecksAtOneTime(options.clockChecks);
        // The clock is built only for the errors its constructor throws and is dropped at once;
        // checkSeries builds its own.
        logger::SeriesClock(*options.basis, options.clockChecks);
    } catch (const logger::TimeBasisError& e) {
        return std::string("--clock-off: ") + e.what();
    }
    return {};
}

logger::TimeCheck checkSeries(logger::RecordSource& source, const TimeBasisOptions& time,
                              std::vector<std::string>* clockWarnings,
                              logger::CalendarFormat calendar) {
    // On this path the clock checks are not looked at and `clockWarnings` stays as the caller
    // passed it.
    if (!time.basis || time.basis->local()) {
        return logger::checkRecords(source);
    }
    logger::SeriesClock clock(*time.basis, time.clockChecks);
    logger::TimeCheck c = logger::checkRecords(source, clock, time.basis->text());
    if (clockWarnings != nullptr) {
        *clockWarnings = logger::clockWarnings(c, clock, time.clockChecks, calendar);
    }
    return c;
}

void writeWarnings(std::ostream& err, std::string_view program,
                   const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
        err << program << ": warning: " << w << '\n';
    }
}

// The condition mirrors that of checkSeries, so the line appears just when the series is checked
// on its instants.
std::string basisLine(const TimeBasisOptions& time) {
    return time.basis && !time.basis->local() ? "basis: " + time.basis->text() + '\n'
                                              : std::string();
}

void addPeriodOptions(CLI::App& app, PeriodChoice& choice) {
    // The option is kept so that --complete can name it in needs(): --complete without --every is
    // then a usage mistake.
    CLI::Option* every =
        app.add_option_function<std::string>(
               "--every",
               [&choice](const std::string& s) { choice.every = convert::periodKindOf(s); },
               "write one row per hour, day or month (counts, completeness, mean, minimum, "
               "maximum, counter consumption) instead of one per record")
            ->check(CLI::IsMember({"hour", "day", "month"}))
            ->type_name("hour|day|month");
    // CLI11 runs the validator before the callback, so the dereference meets only words
    // completePercentOf has already accepted.
    app.add_option_function<std::string>(
           "--complete",
           [&choice](const std::string& s) { choice.complete = *convert::completePercentOf(s); },
           "with --every: a period's mean, minimum and maximum need this percent of its "
           "expected records (a whole number 0 to 100, default 75)")
        ->check(CLI::Validator(
            [](std::string& s) {
                return convert::completePercentOf(s)
                           ? std::string()
                           : std::string("must be a whole number 0 to 100");
            },
            "PCT"))
        ->needs(every);
}

CLI::Option* addFileArguments(CLI::App& app, std::vector<std::string>& files,
                              const std::string& help) {
    return app.add_option("FILE.log", files, help)->required();
}

int usageError(const Usage& usage, const std::string& message) {
    std::cerr << usage.program << ": " << message << '\n' << usage.helpHint << '\n';
    return 2;
}

// An empty result means the program goes on. The order of the handlers matters: help, version and
// RequiredError all derive from ParseError, and placed after it they would be reported as ordinary
// mistakes.
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    const Usage& usage) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        // An unknown option is the mistake to name, not the file that is then missing.
        const auto unknown = app.remaining();
        // With "--foo" and no file, CLI11 throws RequiredError before it complains of extra words;
        // remaining() then holds "--foo", and the message names that.
        return usageError(
            usage, unknown.empty() ? std::string(e.what()) : CLI::ExtrasError(unknown).what());
    } catch (const CLI::ParseError& e) {
        return usageError(usage, e.what());
    } catch (const platform::IoError& e) {
        // Not a mistake of the command line: what an option needs could not be read (the
        // zones' rules of --time-basis).
        std::cerr << usage.program << ": " << e.what() << '\n';
        return 1;  // a failure, as for a file that cannot be read
    }
    return std::nullopt;
}

}  // namespace options
