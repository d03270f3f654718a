#pragma once

// The quality tests of a series as a settings file (TOML) sets them: which tests run on
// which of the table's six numeric columns, at which thresholds. Every number is held as a
// whole number of thousandths of its unit, read from the file's text, so no rounding of a
// binary fraction ever moves a threshold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logger/columns.h"

namespace quality {

// The six quantities a record can have: the table's columns 3 to 8, in that order.
inline constexpr std::size_t kQuantities = 6;
// The table's column (0-based) of quantity q.
constexpr std::size_t columnOf(std::size_t q) {
    return q + 2;
}
// "base.value", ... "extension.counter": the settings' keys.
std::string_view quantityKey(std::size_t q);
// "base value", ... "extension counter": the check's words.
std::string_view quantityName(std::size_t q);
// Counters (the flow channels' volume) are the only ones with a `back` test.
constexpr bool isCounter(std::size_t q) {
    return q == 2 || q == 5;
}

// The largest window of a `flat` test, in records.
inline constexpr std::int64_t kMaxFlatRecords = 10'000;

// The levels of one test; a level not given is not tried.
struct Bounds {
    std::int64_t low = 0;  // thousandths
    std::int64_t high = 0;
    bool operator==(const Bounds&) const = default;
};
struct RangeTest {
    std::optional<Bounds> fail;
    std::optional<Bounds> suspect;
    bool operator==(const RangeTest&) const = default;
};
// spike: a height; rate: a change per minute.
struct ThresholdTest {
    std::optional<std::int64_t> fail;  // thousandths
    std::optional<std::int64_t> suspect;
    bool operator==(const ThresholdTest&) const = default;
};
struct FlatTest {
    std::optional<std::int64_t> fail;  // records
    std::optional<std::int64_t> suspect;
    std::int64_t tolerance = 0;  // thousandths
    bool operator==(const FlatTest&) const = default;
};
struct BackTest {
    bool fail = false;
    bool suspect = false;
    bool operator==(const BackTest&) const = default;
};

struct QuantityTests {
    std::optional<RangeTest> range;
    std::optional<ThresholdTest> spike;
    std::optional<ThresholdTest> rate;
    std::optional<FlatTest> flat;
    std::optional<BackTest> back;

    bool any() const { return range || spike || rate || flat || back; }
    bool operator==(const QuantityTests&) const = default;
};

struct Settings {
    // By quantity; none where the file has no table for it.
    std::array<std::optional<QuantityTests>, kQuantities> quantities;

    bool operator==(const Settings&) const = default;
};

// A settings file the program refuses: the message names the file and the key (or the
// place of a broken TOML text). A usage error: nothing is written after it.
class SettingsError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Parses and checks a settings file's text; `name` is the file as the user gave it, for the
// messages. Throws SettingsError for anything it does not take.
Settings parseSettings(std::string_view text, const std::string& name);
// Reads the file, then parseSettings. Throws platform::IoError when it cannot be read.
Settings readSettings(const std::filesystem::path& path, const std::string& name);

// Whether the table of `plan` has a column for quantity q: the counters only for flow
// channels, the extension's only when an extension device is recorded.
bool hasQuantity(const logger::ColumnPlan& plan, std::size_t q);
// The settings for a series of this plan: the tables for quantities it does not have left
// out, one warning each in `warnings` (a line without its end, naming the file and key).
Settings forSeries(const Settings& settings, const logger::ColumnPlan& plan,
                   const std::string& name, std::vector<std::string>& warnings);

// A settings file for a series of this plan, to fill in: one table per quantity it has,
// headed by a comment naming its column, every test as a commented-out example.
std::string templateText(const logger::ColumnPlan& plan);

// The plan of a series' table, as the converter draws it from the header: the extension's
// columns where its serial number is recorded.
logger::ColumnPlan planOf(const logger::LogHeader& header);

// A number of thousandths as the settings write it: "9.5", "-0.05", "14".
std::string thousandthsText(std::int64_t v);

}  // namespace quality
