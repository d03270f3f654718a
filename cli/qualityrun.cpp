/*
 * Loads the quality settings, builds the pass that flags a series from them, and adds the quality
 * lines to a check's report. withQualityLines gets its flags from flagPass, then reads the series
 * through a source of its own and tallies it against those flags.
 */
#include "cli/qualityrun.h"

#include <algorithm>
#include <vector>

#include "logger/recordsource.h"
#include "platform/platform.h"

namespace cli {

QualitySettings readQualitySettings(const std::string& name) {
    return {name, quality::readSettings(platform::os::pathFromUtf8(name), name)};
}

std::unique_ptr<quality::FlagPass> flagPass(
    const QualitySettings& qc, const logger::LogHeader& header, const quality::PassOpener& open,
    const quality::SeriesTiming& timing, std::string_view program, std::ostream& err,
    std::optional<std::optional<logger::Minutes>> interval, bool onThread) {
    const logger::ColumnPlan plan = quality::planOf(header);
    std::vector<std::string> warnings;
    const quality::Settings settings = quality::forSeries(qc.settings, plan, qc.name, warnings);
    for (const std::string& w : warnings) {
        err << program << ": warning: " << w << '\n';
    }
    std::unique_ptr<quality::FlagPass> flags;
    // The outer optional says whether an interval was handed over; the inner one is its value and
    // may be empty. On this branch only a spike test still needs a pass opened here.
    if (interval) {
        const bool spike = std::any_of(
            settings.quantities.begin(), settings.quantities.end(),
            [](const std::optional<quality::QuantityTests>& t) { return t && t->spike; });
        flags = std::make_unique<quality::FlagPass>(settings, plan, *interval,
                                                    spike ? open() : nullptr, timing);
    } else {
        flags = std::make_unique<quality::FlagPass>(settings, plan, open, timing);
    }
    // The tests run beside the table's writer, which then only takes their flags.
    if (onThread) {
        flags->findOnThread(open);
    }
    return flags;
}

std::string withQualityLines(const std::string& report, const QualitySettings& qc,
                             const logger::LogHeader& header, const quality::PassOpener& open,
                             const quality::SeriesTiming& timing,
                             std::optional<logger::Minutes> interval,
                             logger::CalendarFormat calendar, std::string_view program,
                             std::ostream& err) {
    // An empty `interval` still counts as given, because the plain optional is wrapped in the
    // outer one, so flagPass takes its interval branch either way.
    const std::unique_ptr<quality::FlagPass> flags =
        flagPass(qc, header, open, timing, program, err, interval, true);
    // Separate from the passes the flag thread opens, so both can read at the same time.
    const std::unique_ptr<logger::RecordSource> source = open();
    const quality::FlagTally tally = quality::tallySeries(*source, *flags);
    return quality::withQualityLines(report, quality::checkLines(qc.name, tally, calendar));
}

}  // namespace cli
