#pragma once

// The window's side of a series' quality settings: a settings file written from the tests
// edited in the dialog, and settings taken for the current series, from a file or from the
// text an archive keeps, in the same steps the command line takes them.

#include <filesystem>
#include <string>
#include <vector>

#include "app/seriestime.h"
#include "logger/chartdata.h"
#include "logger/columns.h"
#include "quality/flags.h"
#include "quality/manual.h"
#include "quality/settings.h"

// The settings as a TOML file that quality::parseSettings reads back to the same settings:
// one table per quantity that has one, in column order, each test on a line of its own.
std::string settingsText(const quality::Settings& settings);

// Settings given as a file's text (read from a file, or as an archive keeps it) for the
// series of `plan`: refused with quality::SettingsError naming `name` and the key; tables
// for quantities the series lacks are left out with a warning each in `warnings`.
SeriesQuality qualityOfText(const std::string& text, const std::string& name,
                            const logger::ColumnPlan& plan, std::vector<std::string>& warnings);
// The same for a settings file; throws platform::IoError when it cannot be read.
SeriesQuality qualityOfFile(const std::filesystem::path& path, const std::string& name,
                            const logger::ColumnPlan& plan, std::vector<std::string>& warnings);

// A value's flag as the chart's data holds it (logger::ValueFlags) and back.
constexpr std::uint16_t chartFlag(quality::Flag f) {
    return static_cast<std::uint16_t>(f.code | f.causes << 8);
}
constexpr quality::Flag flagOfChart(std::uint16_t v) {
    return {.code = static_cast<std::uint8_t>(v & 0xFF),
            .causes = static_cast<std::uint8_t>(v >> 8)};
}

// The flags of a chart's values: a quality::FlagPass over the series, asked record by record
// as logger::loadChart reads it, and their counts and flagged stretches for the report.
class ChartFlags : public logger::ValueFlags {
  public:
    // `entries`: an archive series' log-book flags, laid over the tests' flags.
    ChartFlags(const quality::Settings& settings, const logger::ColumnPlan& plan,
               const quality::PassOpener& open, const quality::SeriesTiming& timing,
               const std::vector<quality::ManualEntry>& entries = {});
    std::array<std::uint16_t, 6> next(const logger::LogRecord& r, bool conflict) override;
    bool judges(std::size_t index) const override { return judged_.at(index); }
    // Closes the pass's own passes over the series.
    void close() { pass_.close(); }
    const quality::FlagTally& tally() const { return tally_; }

  private:
    quality::FlagPass pass_;
    std::array<bool, quality::kQuantities> judged_;
    quality::FlagTally tally_;
};
