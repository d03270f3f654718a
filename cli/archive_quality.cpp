#include "cli/archive_quality.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <utility>

#include "cli/archive_command.h"
#include "logger/columns.h"
#include "quality/settings.h"

namespace cli {

std::vector<quality::ManualEntry> manualEntries(const std::vector<archive::LogEntry>& book) {
    std::vector<quality::ManualEntry> entries;
    for (const archive::LogEntry& e : book) {
        if (e.withdrawal || !e.note.flag) {
            continue;
        }
        quality::ManualEntry m{.from = e.note.from,
                               .to = e.note.to,
                               .quantity = std::nullopt,
                               .code = static_cast<std::uint8_t>(*e.note.flag)};
        for (std::size_t q = 0; q < quality::kQuantities; ++q) {
            if (e.note.quantity == quality::quantityKey(q)) {
                m.quantity = q;
            }
        }
        entries.push_back(m);
    }
    // The book lists its entries by number, the order they were written in; a later one
    // wins where two overlap.
    return entries;
}

SeriesJudgement seriesJudgement(archive::Archive& a, const archive::SeriesInfo& s,
                                const std::string& qcFile) {
    SeriesJudgement j;
    if (!qcFile.empty()) {
        j.settings = readQualitySettings(qcFile);
    } else if (const auto stored = a.qualitySettings(s.id)) {
        const std::string name = archive::shownStation(stored->name);
        j.settings = QualitySettings{name, quality::parseSettings(stored->text, name)};
    }
    j.entries = manualEntries(a.logBook(s.id));
    return j;
}

std::unique_ptr<quality::FlagPass> judgementPass(
    const SeriesJudgement& j, const logger::LogHeader& header, const quality::PassOpener& open,
    const quality::SeriesTiming& timing, std::ostream& err,
    std::optional<std::optional<logger::Minutes>> interval) {
    // Without settings no test runs, so no pass is needed for the interval.
    const QualitySettings none{"none", {}};
    std::unique_ptr<quality::FlagPass> pass =
        j.settings ? flagPass(*j.settings, header, open, timing, kArchiveProgram, err, interval)
                   : flagPass(none, header, open, timing, kArchiveProgram, err,
                              std::optional<std::optional<logger::Minutes>>(
                                  std::in_place, interval.value_or(std::nullopt)));
    const logger::ColumnPlan plan = quality::planOf(header);
    std::array<bool, quality::kQuantities> has{};
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        has[q] = quality::hasQuantity(plan, q);
    }
    pass->overlay(quality::ManualFlags(j.entries, has));
    return pass;
}

}  // namespace cli
