#pragma once

// A log book's flags over the automatic ones: each entry sets the flag of the values of one
// quantity, or of every quantity, whose record's own date and time lies in its period, with
// the cause `manual`. The entries are few; they are turned once into the stretches between
// their bounds, each with the flag every quantity gets there, so a record finds its stretch
// by a search among the bounds (none while the records stay in one stretch), not by a look
// at every entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "logger/layout.h"
#include "logger/recordtime.h"
#include "quality/flag.h"
#include "quality/settings.h"

namespace quality {

// One entry with a flag: [from, to) in the logger's own minutes since 2000, a quantity (none:
// every one), and its code, 1, 3 or 4.
struct ManualEntry {
    logger::Minutes from = 0;
    logger::Minutes to = 0;
    std::optional<std::size_t> quantity{};
    std::uint8_t code = 4;
};

class ManualFlags {
  public:
    ManualFlags() = default;
    // `entries` in the order they were written: where two overlap, the later one's flag
    // holds. `has`: the quantities the series has; an entry on every quantity names these.
    ManualFlags(const std::vector<ManualEntry>& entries, const std::array<bool, kQuantities>& has);

    bool empty() const noexcept { return bounds_.empty(); }
    // The quantities some entry sets a flag of.
    const std::array<bool, kQuantities>& named() const noexcept { return named_; }
    // The flags of record r after the entries: a record without a valid date and time, or
    // outside every period, keeps its own.
    void apply(const logger::LogRecord& r, RecordFlags& flags) const;
    // The codes the entries give at minute t, 0 for a quantity none sets.
    std::array<std::uint8_t, kQuantities> codesAt(logger::Minutes t) const;

  private:
    // Stretch i runs from bounds_[i] to bounds_[i + 1]; the last bound only ends one.
    std::vector<logger::Minutes> bounds_;
    std::vector<std::array<std::uint8_t, kQuantities>> codes_;
    std::array<bool, kQuantities> named_{};
    mutable std::size_t last_ = 0;  // the stretch the last record fell in
};

}  // namespace quality
