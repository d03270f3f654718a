// quillognt-archive: imports logger files into the station archive and writes tables and
// checks of its series, with the same bytes as quillognt-convert --join. Each command is a
// file of its own (archive_<command>.cpp); this is the table that names them.

#include <CLI/CLI.hpp>
#include <exception>
#include <utility>
#include <vector>

#include "cli/archive_command.h"
#include "cli/batch.h"
#include "logger/timebasis.h"
#include "options/options.h"
#include "platform/platform.h"
#include "quality/settings.h"

namespace {

// In the order --help lists them.
const cli::ArchiveCommand* const kCommands[] = {
    &cli::kImportCommand, &cli::kStationsCommand, &cli::kDownloadsCommand, &cli::kExportCommand,
    &cli::kCheckCommand,  &cli::kBasisCommand,    &cli::kClockCommand,     &cli::kRemoveCommand,
    &cli::kVerifyCommand, &cli::kBackupCommand,   &cli::kCopyCommand,      &cli::kQcCommand,
    &cli::kNoteCommand,   &cli::kNotesCommand,    &cli::kWithdrawCommand,
};

}  // namespace

int main(int argc, char** argv) {
    const platform::os::ConsoleSetup console;
    cli::ArchiveOptions o;
    CLI::App app{
        "Keeps every download of every station in one archive, and writes tables and "
        "checks of its series.",
        cli::kArchiveProgram};
    app.require_subcommand(1);
    app.add_option("--db", o.db,
                   "the archive: a file, or a server as postgresql://USER@HOST:PORT/DATABASE "
                   "or \"host=HOST user=USER dbname=DATABASE\" (password from ~/.pgpass or "
                   "PGPASSWORD, never here); default: "
                   "$QUILLOGNT_ARCHIVE, else archive.sqlite in the user's data folder");
    app.set_version_flag("-V,--version",
                         std::string(cli::kArchiveProgram) + " " + QUILLOGNT_VERSION);
    std::vector<std::pair<CLI::App*, const cli::ArchiveCommand*>> commands;
    for (const cli::ArchiveCommand* command : kCommands) {
        CLI::App* sub = app.add_subcommand(command->name, command->help);
        command->addOptions(*sub, o);
        commands.emplace_back(sub, command);
    }

    const platform::os::Arguments args(argc, argv);
    if (const auto status =
            options::parseCommandLine(app, args.argc(), args.argv(), cli::kArchiveUsage)) {
        return *status;
    }
    // A file size limit then fails the import as a full disk does, instead of ending the
    // process on the spot.
    platform::os::fileSizeLimitAsWriteError();
    try {
        for (const auto& [sub, command] : commands) {
            if (sub->parsed()) {
                return command->run(o);
            }
        }
        return cli::kExitFailure;  // parseCommandLine requires a command
    } catch (const CLI::ValidationError& e) {
        return options::usageError(cli::kArchiveUsage, e.what());
    } catch (const logger::TimeBasisError& e) {
        return options::usageError(cli::kArchiveUsage, e.what());
    } catch (const quality::SettingsError& e) {
        return options::usageError(cli::kArchiveUsage, e.what());
    } catch (const std::exception& e) {
        cli::fail(e);
        return cli::kExitFailure;
    }
}
