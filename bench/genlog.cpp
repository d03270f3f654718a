// quillognt-genlog: writes a logger file of plausible records for trials, benchmarks
// and the fuzzer's seeds.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "genlog_lib.h"
#include "logger/recordtime.h"
#include "platform/platform.h"

namespace {

// "YYYY-MM-DD HH:MM" as minutes since 1 January 2000, none when it is no such time.
std::optional<std::uint64_t> startMinute(const std::string& s) {
    // No value stands for failure because 0 is itself a good answer: 1 January 2000, 0:00.
    const auto t = logger::parseDateTime(s, 2099);
    return t ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*t)) : std::nullopt;
}

}  // namespace

// Most options write straight into `o`, whose initial values are the defaults; the serial numbers
// and header bytes go into locals first and are copied after the parse. Returns 0 when the file is
// written, 1 when writing throws and 2 for a bad command line.
int main(int argc, char** argv) {
    CLI::App app{
        "Writes a logger file (.log) of plausible records: a minute apart, drifting "
        "readings, counters that climb; gaps and steps back on request.",
        "quillognt-genlog"};
    std::string out;
    bench::GenOptions o;
    bool noExt = false;
    app.add_option("OUT.log", out, "the logger file to write")
        ->required()
        // A mistyped option must never become the name of a new file.
        ->check(CLI::Validator(
            [](std::string& s) {
                // An empty text from a CLI11 validator accepts the value; any other text is the
                // error shown.
                return s.starts_with('-') ? std::string("looks like an option, not a file name")
                                          : std::string();
            },
            "FILE"));
    app.add_option("RECORDS", o.records, "number of records")->capture_default_str();
    app.add_flag("--no-ext", noExt,
                 "no extension device: a pH base device alone (default: a flow base device "
                 "and a conductance extension device)");
    // CLI11 runs the check before the callback, so text that is no time ends the parse there and
    // the fallback to 0 never becomes a start.
    app.add_option_function<std::string>(
           "--start",
           [&o](const std::string& s) {
               const auto minute = startMinute(s);
               o.start = minute.value_or(0);
           },
           "the first record's date and time, \"YYYY-MM-DD HH:MM\" (2000 to 2099; default: "
           "\"2024-01-01 00:00\"), for files across a change of summer time")
        ->check(CLI::Validator(
            [](std::string& s) {
                return startMinute(s) ? std::string()
                                      : std::string(
                                            "not a time \"YYYY-MM-DD HH:MM\" of 2000 "
                                            "to 2099: " +
                                            s);
            },
            "WHEN"));
    app.add_option("--interval", o.interval, "minutes between records")
        ->check(CLI::Range(1u, 1440u))
        ->capture_default_str();
    // A clock step on request: after every N records, a step of M minutes.
    const auto clockStep = [&app](const std::string& name, std::uint64_t& every,
                                  std::uint32_t& minutes, const std::string& what,
                                  unsigned fewest) {
        // The options keep references to the caller's two fields, so these must outlive the parse.
        // The name "gap" gives --gap-every and --gap-minutes.
        app.add_option("--" + name + "-every", every,
                       "after every N records the clock " + what + " (0: never)")
            ->capture_default_str();
        app.add_option("--" + name + "-minutes", minutes, "minutes of that step")
            ->check(CLI::Range(fewest, 1000000u))
            ->capture_default_str();
    };
    // A gap of 0 minutes is refused, while a step back of 0 is allowed: it gives two records the
    // same time.
    clockStep("gap", o.gapEvery, o.gapMinutes, "jumps --gap-minutes ahead", 1);
    clockStep("back", o.backEvery, o.backMinutes,
              "steps --back-minutes back; 0 minutes repeats a time", 0);
    // Any header and any tail, for files of unusual shape (the fuzzer's seeds).
    std::string baseNr, extNr;
    app.add_option("--base-nr", baseNr, "serial number of the base device");
    app.add_option("--ext-nr", extNr, "serial number of the extension device");
    // Held as unsigned and limited to 0 to 255 below, so the later cast to a byte loses nothing.
    std::array<unsigned, 4> bytes{};
    const std::array<const char*, 4> byteNames{"--base-type", "--ext-type", "--base-scale",
                                               "--ext-scale"};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        app.add_option(byteNames[i], bytes[i], "header byte, 0 to 255 (0x.. for hex)")
            ->check(CLI::Range(0u, 255u));
    }
    app.add_option("--then", o.after, "bytes after the records, as hex digits")
        ->transform(CLI::Validator(
            [](std::string& s) {
                std::string raw;
                for (std::size_t i = 0; i < s.size(); i += 2) {
                    unsigned v = 0;
                    const char* pair = s.data() + i;
                    const char* end = s.data() + std::min(i + 2, s.size());
                    const auto [at, ec] = std::from_chars(pair, end, v, 16);
                    // Both characters must be used up: "0aff" becomes the two bytes 0A and FF,
                    // while "abc" fails at its lone "c", where parsing stops one character short
                    // of a pair. "0x" fails too, at the "x".
                    if (ec != std::errc() || at != pair + 2) {
                        return std::string("not pairs of hex digits");
                    }
                    raw.push_back(static_cast<char>(v));
                }
                // The option's text is replaced by the decoded bytes, so `o.after` receives raw
                // bytes, zero bytes included.
                s = raw;
                return std::string();
            },
            "HEX"));
    app.add_option("--size", o.size, "cut the file to this many bytes");
    const platform::os::ConsoleSetup console;
    const platform::os::Arguments args(argc, argv);
    try {
        app.parse(args.argc(), args.argv());
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp is itself a ParseError, so it has to be caught first; otherwise --help would
        // be reported as an error with exit code 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillognt-genlog: " << e.what()
                  << "\nRun with --help for more information.\n";
        return 2;
    }
    // These presets come before the single header options, so an explicit one still wins: --no-ext
    // with --base-type 0x36 writes 0x36, not 0x33.
    if (noExt) {
        o.extNr.clear();
        o.baseType = 0x33;
        o.baseScale = 0;
    }
    // The count tells a given option from an absent one. Copying without it would replace the
    // default serial number with the empty local.
    if (app.count("--base-nr") != 0) {
        o.baseNr = baseNr;
    }
    if (app.count("--ext-nr") != 0) {
        o.extNr = extNr;
    }
    // In the same order as `byteNames` and `bytes`, since one index serves all three; a new entry
    // belongs at the same place in each. Options not given leave the default or the --no-ext
    // preset, and a given 0 still counts.
    const std::array<std::uint8_t*, 4> targets{&o.baseType, &o.extType, &o.baseScale, &o.extScale};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (app.count(byteNames[i]) != 0) {
            *targets[i] = static_cast<std::uint8_t>(bytes[i]);
        }
    }
    try {
        bench::writeLog(platform::os::pathFromUtf8(out), o);
    } catch (const std::exception& e) {
        std::cerr << "quillognt-genlog: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
