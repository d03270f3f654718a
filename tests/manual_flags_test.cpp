#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logger/recordsource.h"
#include "logger/recordtime.h"
#include "quality/flags.h"
#include "quality/manual.h"
#include "quality/settings.h"
#include "support/fixtures.h"

namespace {

using quality::ManualEntry;

logger::Minutes at(const char* when) {
    return *logger::parseDateTime(when, 2099);
}

// Records every ten minutes from 1.1.2024 0:00 with the given pH hundredths, one without a
// valid date and time after them; per record the cells of base value and base temperature,
// as "value|temperature", with the settings (TOML, maybe empty) and the entries laid over.
std::vector<std::string> cellsOf(const std::string& toml, const std::vector<int>& ph,
                                 const std::vector<ManualEntry>& entries) {
    const fx::TempDir dir;
    std::vector<fx::Rec> records;
    for (std::size_t i = 0; i < ph.size(); ++i) {
        const int minute = static_cast<int>(i) * 10;
        fx::Rec r = fx::recordAt(1, minute / 60, minute % 60);
        r.baseValue = static_cast<std::uint16_t>(ph[i]);
        records.push_back(r);
    }
    fx::Rec invalid = fx::recordWithTime(0x00, 0x00, 0x24, 0x00, 0x00);
    invalid.baseValue = 2000;  // out of any pH range
    records.push_back(invalid);
    fx::writeFile(dir / "a.log", fx::logFile({}, records));
    const std::vector<logger::SourceFile> files = {{dir / "a.log", "a.log"}};
    const quality::PassOpener open = [&files] { return logger::openSeries(files); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    std::vector<std::string> warnings;
    const quality::Settings settings =
        quality::forSeries(quality::parseSettings(toml, "s.toml"), plan, "s.toml", warnings);
    quality::FlagPass pass(settings, plan, open, {});
    std::array<bool, quality::kQuantities> has{};
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        has[q] = quality::hasQuantity(plan, q);
    }
    pass.overlay(quality::ManualFlags(entries, has));
    std::vector<std::string> cells;
    while (source->next()) {
        const quality::RecordFlags& f = pass.next(source->record(), source->conflict());
        cells.push_back(quality::flagText(f[0]) + '|' + quality::flagText(f[1]));
    }
    source->close();
    pass.close();
    return cells;
}

// A log book's flags over the tests': each value of its quantity (every one for all) whose
// record's own time lies in [from, to) gets the entry's code with the cause manual, a later
// entry winning where two overlap; a record without a valid time keeps its own flag.
TEST(ManualFlags, ReplaceTheCombinedFlagInTheirPeriod) {
    const std::string range = "[base.value]\nrange.fail = [0, 14]\n";
    const std::vector<int> ph = {700, 1500, 1500, 700, 700};  // 0:00 to 0:40
    constexpr std::size_t kValue = 0;
    constexpr std::size_t kTemperature = 1;
    struct Case {
        const char* name;
        std::string toml;
        std::vector<ManualEntry> entries;
        std::vector<std::string> cells;
    };
    const std::vector<Case> cases = {
        {"no entry", range, {}, {"1|2", "4 range|2", "4 range|2", "1|2", "1|2", "4 range|2"}},
        {"a manual 1 over an automatic 4, at the exact bounds: 0:10 in, 0:20 out",
         range,
         {{at("2024-01-01 00:10"), at("2024-01-01 00:20"), kValue, 1}},
         {"1|2", "1 manual|2", "4 range|2", "1|2", "1|2", "4 range|2"}},
        {"all: every quantity, without settings the others stay 2",
         "",
         {{at("2024-01-01 00:20"), at("2024-01-01 00:40"), std::nullopt, 3}},
         {"2|2", "2|2", "3 manual|3 manual", "3 manual|3 manual", "2|2", "2|2"}},
        {"one quantity beside all",
         range,
         {{at("2024-01-01 00:00"), at("2024-01-01 00:30"), std::nullopt, 4},
          {at("2024-01-01 00:10"), at("2024-01-01 00:20"), kTemperature, 1}},
         {"4 manual|4 manual", "4 manual|1 manual", "4 manual|4 manual", "1|2", "1|2",
          "4 range|2"}},
        {"overlapping: the later wins, either way round",
         range,
         {{at("2024-01-01 00:00"), at("2024-01-01 00:30"), kValue, 4},
          {at("2024-01-01 00:20"), at("2024-01-01 01:00"), kValue, 3},
          {at("2024-01-01 00:30"), at("2024-01-01 00:35"), kValue, 1}},
         {"4 manual|2", "4 manual|2", "3 manual|2", "1 manual|2", "3 manual|2", "4 range|2"}},
        {"an earlier entry inside a later one changes nothing",
         range,
         {{at("2024-01-01 00:10"), at("2024-01-01 00:20"), kValue, 1},
          {at("2024-01-01 00:00"), at("2024-01-01 02:00"), kValue, 3}},
         {"3 manual|2", "3 manual|2", "3 manual|2", "3 manual|2", "3 manual|2", "4 range|2"}},
        {"periods apart, with a gap between them",
         range,
         {{at("2024-01-01 00:00"), at("2024-01-01 00:05"), kValue, 3},
          {at("2024-01-01 00:40"), at("2024-01-01 00:41"), kValue, 4}},
         {"3 manual|2", "4 range|2", "4 range|2", "1|2", "4 manual|2", "4 range|2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellsOf(c.toml, ph, c.entries), c.cells);
    }
}

// A quantity the series lacks gets no flag from an entry on all, and is not named.
TEST(ManualFlags, NameOnlyTheQuantitiesTheSeriesHas) {
    const quality::ManualFlags none;
    EXPECT_TRUE(none.empty());
    const std::array<bool, quality::kQuantities> has = {true, true, false, false, false, false};
    const quality::ManualFlags all(
        {{at("2024-01-01 00:00"), at("2024-01-02 00:00"), std::nullopt, 4}}, has);
    EXPECT_EQ(all.named(), has);
    const std::array<std::uint8_t, quality::kQuantities> codes = {4, 4, 0, 0, 0, 0};
    EXPECT_EQ(all.codesAt(at("2024-01-01 12:00")), codes);
    EXPECT_EQ(all.codesAt(at("2024-01-02 00:00")),
              (std::array<std::uint8_t, quality::kQuantities>{}));
    // Times back and forth find their stretch again.
    const quality::ManualFlags two({{at("2024-01-01 00:00"), at("2024-01-01 01:00"), 0, 3},
                                    {at("2024-01-01 02:00"), at("2024-01-01 03:00"), 0, 4}},
                                   has);
    for (const auto& [when, code] :
         std::vector<std::pair<const char*, int>>{{"2024-01-01 02:30", 4},
                                                  {"2024-01-01 00:30", 3},
                                                  {"2024-01-01 01:30", 0},
                                                  {"2023-12-31 23:59", 0},
                                                  {"2024-01-01 02:59", 4},
                                                  {"2024-01-01 03:00", 0}}) {
        EXPECT_EQ(two.codesAt(at(when))[0], code) << when;
    }
}

}  // namespace
