/*
 * Judging an archive series takes two steps: seriesJudgement gathers its settings and its log
 * book's entries, and judgementPass turns them into one pass of flags. Settings may be absent, and
 * the pass is built all the same.
 */
#include "cli/archive_quality.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <utility>

#include "archive/logbookflags.h"
#include "cli/archive_command.h"
#include "logger/columns.h"
#include "quality/settings.h"

namespace cli {

SeriesJudgement seriesJudgement(archive::Archive& a, const archive::SeriesInfo& s,
                                const std::string& qcFile) {
    SeriesJudgement j;
    // A given file wins outright: the stored settings are then not even read, and the two are
    // never merged.
    if (!qcFile.empty()) {
        j.settings = readQualitySettings(qcFile);
    } else if (const auto stored = a.qualitySettings(s.id)) {
        const std::string name = archive::shownStation(stored->name);
        j.settings = QualitySettings{name, quality::parseSettings(stored->text, name)};
    }
    j.entries = archive::manualEntries(a.logBook(s.id));
    return j;
}

std::unique_ptr<quality::FlagPass> judgementPass(
    const SeriesJudgement& j, const logger::LogHeader& header, const quality::PassOpener& open,
    const quality::SeriesTiming& timing, std::ostream& err,
    std::optional<std::optional<logger::Minutes>> interval) {
    // Without settings no test runs, so no pass is needed for the interval.
    const QualitySettings none{"none", {}};
    // Without settings the outer optional is always filled: an interval left out becomes a given
    // but empty one, while a given one, say 10 minutes, goes through unchanged.
    std::unique_ptr<quality::FlagPass> pass =
        j.settings ? flagPass(*j.settings, header, open, timing, kArchiveProgram, err, interval)
                   : flagPass(none, header, open, timing, kArchiveProgram, err,
                              std::optional<std::optional<logger::Minutes>>(
                                  std::in_place, interval.value_or(std::nullopt)));
    archive::overlayEntries(*pass, j.entries, quality::planOf(header));
    return pass;
}

}  // namespace cli
