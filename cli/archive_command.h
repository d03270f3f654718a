#pragma once

// The commands of quillognt-archive: each in a file of its own (archive_<command>.cpp),
// registered in the one table of archive_main.cpp, all reading one set of options.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "logger/recordsource.h"
#include "options/options.h"
#include "options/seriesoptions.h"

namespace cli {

inline constexpr const char* kArchiveProgram = "quillognt-archive";
inline constexpr options::Usage kArchiveUsage{kArchiveProgram,
                                              "Run with --help for more information."};

// What the command line gave, for whichever command it names.
struct ArchiveOptions {
    std::string db;
    logger::CalendarFormat calendar = logger::CalendarFormat::Standard;
    std::string decimal;
    convert::OutputFormat format = convert::OutputFormat::Csv;
    std::string output;
    std::vector<std::string> files;
    options::SeriesChoice choice;
    std::string word;         // the basis or the clock check to keep, the download to remove
    std::string removeCheck;  // clock --remove WHEN
    bool clear = false;       // clock --clear
    bool all = false;         // remove --all
    std::string text;         // note and withdraw --text
    std::string quantity = archive::kAllQuantities;  // note --quantity
    std::string flag;                                // note --flag, as given
    std::int64_t number = 0;                         // withdraw N
    options::PeriodChoice periods;                   // export --every, --complete
    bool flags = false;  // export --flags: the quality flags the series keeps
    std::string qc;      // export and check --qc FILE: these settings instead
};

// A command: its word and help, its own options, and the run that returns the exit status
// (throwing what main reports: a CLI::ValidationError or logger::TimeBasisError as a
// mistake on the command line, anything else as a failure).
struct ArchiveCommand {
    const char* name;
    const char* help;
    void (*addOptions)(CLI::App& command, ArchiveOptions& o);
    int (*run)(const ArchiveOptions& o);
};

extern const ArchiveCommand kImportCommand;
extern const ArchiveCommand kStationsCommand;
extern const ArchiveCommand kDownloadsCommand;
extern const ArchiveCommand kExportCommand;
extern const ArchiveCommand kCheckCommand;
extern const ArchiveCommand kBasisCommand;
extern const ArchiveCommand kClockCommand;
extern const ArchiveCommand kRemoveCommand;
extern const ArchiveCommand kVerifyCommand;
extern const ArchiveCommand kBackupCommand;
extern const ArchiveCommand kCopyCommand;
extern const ArchiveCommand kQcCommand;
extern const ArchiveCommand kNoteCommand;
extern const ArchiveCommand kNotesCommand;
extern const ArchiveCommand kWithdrawCommand;

// What the commands share.

// A failure's line on standard error, after what standard output holds so far.
void fail(const std::exception& e);
// `status`, or a failure when standard output could not be written (outputStatus).
int finish(int status);
std::string timeOrNone(const std::optional<logger::Minutes>& t, logger::CalendarFormat c);
// One series' block, as `stations` lists it; `number` is its --series number.
void printSeries(const archive::SeriesInfo& s, std::int64_t number, logger::CalendarFormat c);
// "1 record", "2 records".
std::string countText(std::int64_t n, const char* one, const char* many);
// --qc FILE of `check` and `export`.
void addQcOption(CLI::App& command, ArchiveOptions& o);
// Opens the chosen series over its period; warns of the records a period leaves out.
// `time` gets the series' time basis and clock checks.
std::unique_ptr<logger::RecordSource> openChosen(archive::Archive& a, const ArchiveOptions& o,
                                                 options::TimeBasisOptions& time);

}  // namespace cli
