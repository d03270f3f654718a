/*
 * Cuts the time a log book's entries cover at every start and end, and keeps a code per quantity
 * for each piece. The constructor does this once; apply() then finds a record's piece through
 * codesAt() and overwrites the flags whose code there is not 0. codesAt() remembers the piece it
 * found last, so records in time order seldom need a search.
 */
#include "quality/manual.h"

#include <algorithm>

#include "quality/flag.h"

namespace quality {

ManualFlags::ManualFlags(const std::vector<ManualEntry>& entries,
                         const std::array<bool, kQuantities>& has) {
    for (const ManualEntry& e : entries) {
        if (e.to > e.from) {
            bounds_.push_back(e.from);
            bounds_.push_back(e.to);
        }
    }
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    if (bounds_.empty()) {
        return;
    }
    codes_.assign(bounds_.size() - 1, {});
    for (const ManualEntry& e : entries) {
        if (e.to <= e.from) {
            continue;
        }
        // Both ends are among the bounds, so the searches hit them exactly. Entries [0, 10) and
        // [5, 20) give bounds 0, 5, 10, 20: the first fills stretches 0 and 1, the second 1 and 2,
        // so stretch 1 keeps the second's code.
        const auto first = std::lower_bound(bounds_.begin(), bounds_.end(), e.from);
        const auto end = std::lower_bound(first, bounds_.end(), e.to);
        for (auto i = first; i != end; ++i) {
            auto& codes = codes_[static_cast<std::size_t>(i - bounds_.begin())];
            for (std::size_t q = 0; q < kQuantities; ++q) {
                if (has[q] && (!e.quantity || *e.quantity == q)) {
                    codes[q] = e.code;
                    named_[q] = true;
                }
            }
        }
    }
}

std::array<std::uint8_t, kQuantities> ManualFlags::codesAt(logger::Minutes t) const {
    if (bounds_.empty() || t < bounds_.front() || t >= bounds_.back()) {
        return {};
    }
    // Records mostly follow each other in time: the last stretch, or the next, first.
    if (!(bounds_[last_] <= t && t < bounds_[last_ + 1])) {
        if (last_ + 2 < bounds_.size() && bounds_[last_ + 1] <= t && t < bounds_[last_ + 2]) {
            ++last_;
        } else {
            // t lies inside the bounds here, so one is at or before it: with 0, 5, 10, 20 and t =
            // 5 the search stops at index 2, giving stretch 1.
            last_ = static_cast<std::size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), t) -
                                             bounds_.begin() - 1);
        }
    }
    return codes_[last_];
}

void ManualFlags::apply(const logger::LogRecord& r, RecordFlags& flags) const {
    if (bounds_.empty()) {
        return;
    }
    const std::optional<logger::Minutes> t = logger::recordInstant(r);
    if (!t) {
        return;
    }
    const std::array<std::uint8_t, kQuantities> codes = codesAt(*t);
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (codes[q] != 0) {
            flags[q] = {.code = codes[q], .causes = causeBit(Test::Manual)};
        }
    }
}

}  // namespace quality
