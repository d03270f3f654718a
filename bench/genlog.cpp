// quillognt-genlog: writes a logger file of plausible records for trials, benchmarks
// and the fuzzer's seeds.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>

#include "genlog_lib.h"
#include "zktools/platform.h"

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
                return s.starts_with('-') ? std::string("looks like an option, not a file name")
                                          : std::string();
            },
            "FILE"));
    app.add_option("RECORDS", o.records, "number of records")->capture_default_str();
    app.add_flag("--no-ext", noExt,
                 "no extension device: a pH base device alone (default: a flow base device "
                 "and a conductance extension device)");
    app.add_option("--interval", o.interval, "minutes between records")
        ->check(CLI::Range(1u, 1440u))
        ->capture_default_str();
    // A clock step on request: after every N records, a step of M minutes.
    const auto clockStep = [&app](const std::string& name, std::uint64_t& every,
                                  std::uint32_t& minutes, const std::string& what,
                                  unsigned fewest) {
        app.add_option("--" + name + "-every", every,
                       "after every N records the clock " + what + " (0: never)")
            ->capture_default_str();
        app.add_option("--" + name + "-minutes", minutes, "minutes of that step")
            ->check(CLI::Range(fewest, 1000000u))
            ->capture_default_str();
    };
    clockStep("gap", o.gapEvery, o.gapMinutes, "jumps --gap-minutes ahead", 1);
    clockStep("back", o.backEvery, o.backMinutes,
              "steps --back-minutes back; 0 minutes repeats a time", 0);
    const zktools::platform::ConsoleSetup console;
    const zktools::platform::Arguments args(argc, argv);
    try {
        app.parse(args.argc(), args.argv());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillognt-genlog: " << e.what()
                  << "\nRun with --help for more information.\n";
        return 2;
    }
    if (noExt) {
        o.extension = false;
        o.baseType = 0x33;
        o.baseScale = 0;
    }
    try {
        bench::writeLog(zktools::platform::pathFromUtf8(out), o);
    } catch (const std::exception& e) {
        std::cerr << "quillognt-genlog: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
