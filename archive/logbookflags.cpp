/*
 * Turns the log book's entries into manual flags and lays them over the flags a quality pass finds
 * for a series.
 */
#include "archive/logbookflags.h"

#include <array>
#include <cstdint>

#include "quality/settings.h"

namespace archive {

std::vector<quality::ManualEntry> manualEntries(const std::vector<LogEntry>& book) {
    std::vector<quality::ManualEntry> entries;
    for (const LogEntry& e : book) {
        // Tested before the flag is dereferenced below; a withdrawn entry is dropped even when it
        // has a flag.
        if (e.withdrawal || !e.note.flag) {
            continue;
        }
        quality::ManualEntry m{.from = e.note.from,
                               .to = e.note.to,
                               .quantity = std::nullopt,
                               .code = static_cast<std::uint8_t>(*e.note.flag)};
        // A key that matches none of the quantities leaves the entry's quantity empty.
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

void overlayEntries(quality::FlagPass& pass, const std::vector<quality::ManualEntry>& entries,
                    const logger::ColumnPlan& plan) {
    std::array<bool, quality::kQuantities> has{};
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        has[q] = quality::hasQuantity(plan, q);
    }
    // Every entry is handed on, with the array telling which quantities the series has.
    pass.overlay(quality::ManualFlags(entries, has));
}

}  // namespace archive
