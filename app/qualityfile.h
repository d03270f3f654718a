#pragma once

// The window's side of a series' quality settings: a settings file written from the tests
// edited in the dialog, and settings taken for the current series, from a file or from the
// text an archive keeps, in the same steps the command line takes them.

#include <filesystem>
#include <string>
#include <vector>

#include "app/seriestime.h"
#include "logger/columns.h"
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
