#pragma once

// What every command-line program does with quality settings: read them once before any
// output (a refusal is a usage error), flag a series for its table, and end a check's block
// with the quality lines.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "convert/rows.h"
#include "logger/decoders.h"
#include "logger/layout.h"
#include "logger/recordtime.h"
#include "quality/flags.h"
#include "quality/settings.h"

namespace cli {

// --qc FILE: the settings, read and checked, and the file's name as given.
struct QualitySettings {
    std::string name;
    quality::Settings settings;
};

// Reads --qc's file. Throws quality::SettingsError (a usage error) or platform::IoError.
QualitySettings readQualitySettings(const std::string& name);

// The flags of a series opened by `open`, whose header is `header`: the tests of quantities
// the series lacks are left out with a warning each on `err` (as "PROGRAM: warning: ...").
// `interval`, when given, is the check's, which then needs no pass of its own. `onThread`:
// the flags are found on a thread of their own, over passes `open` opens there; only for
// passes that share nothing with the caller's (files: an archive's passes share its
// connection, which one thread at a time may use).
std::unique_ptr<quality::FlagPass> flagPass(
    const QualitySettings& qc, const logger::LogHeader& header, const quality::PassOpener& open,
    const quality::SeriesTiming& timing, std::string_view program, std::ostream& err,
    std::optional<std::optional<logger::Minutes>> interval = std::nullopt, bool onThread = false);
// Whether a table in this format takes its flags from a thread of their own (the workbook,
// written record by record), rather than finding them with its rows (the text tables).
inline bool flagsOnThread(convert::OutputFormat format) {
    return format == convert::OutputFormat::Xlsx;
}

// A check's report with the quality lines at the end of its block, the series flagged over
// passes of files opened by `open` (the flags found on a thread of their own).
std::string withQualityLines(const std::string& report, const QualitySettings& qc,
                             const logger::LogHeader& header, const quality::PassOpener& open,
                             const quality::SeriesTiming& timing,
                             std::optional<logger::Minutes> interval,
                             logger::CalendarFormat calendar, std::string_view program,
                             std::ostream& err);

}  // namespace cli
