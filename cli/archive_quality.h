#pragma once

// What judges the values of an archive series: the quality settings (the ones the series
// keeps, or --qc FILE's instead) and the flags of its log book's active entries, laid over
// the tests' flags. For `check`, `export --flags` and the period table's fails.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli/qualityrun.h"
#include "logger/layout.h"
#include "logger/timecheck.h"
#include "quality/flags.h"
#include "quality/manual.h"

namespace cli {

struct SeriesJudgement {
    std::optional<QualitySettings> settings;    // its name as the check's "qc:" line gives it
    std::vector<quality::ManualEntry> entries;  // the active ones with a flag, as written

    bool any() const { return settings.has_value() || !entries.empty(); }
};

// `qcFile`: --qc FILE as given, read instead of the series' own settings; empty for those.
// Throws quality::SettingsError (a usage error) for a settings file the quality floor
// refuses, platform::IoError for one it cannot read.
SeriesJudgement seriesJudgement(archive::Archive& a, const archive::SeriesInfo& s,
                                const std::string& qcFile);

// The flags of the series whose header is `header`, over passes opened by `open`: the
// tests of its settings (none without), then its entries. `interval`, when given, is the
// check's. Warnings of tests on quantities the series lacks go to `err`.
std::unique_ptr<quality::FlagPass> judgementPass(
    const SeriesJudgement& j, const logger::LogHeader& header, const quality::PassOpener& open,
    const quality::SeriesTiming& timing, std::ostream& err,
    std::optional<std::optional<logger::Minutes>> interval = std::nullopt);

}  // namespace cli
