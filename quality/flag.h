#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "quality/settings.h"

// One value's flag and the tests that may give it: what the flag engine (flags.h) finds and
// a log book's entries (manual.h) set alike.
namespace quality {

// The tests in the order a cause names them; `Manual` is a log book's verdict, which
// replaces the combined flag of the records of a period after the tests have run.
enum class Test : std::uint8_t { Range, Spike, Rate, Flat, Back, Manual };
inline constexpr std::size_t kTests = 6;
constexpr std::uint8_t causeBit(Test t) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(t));
}

// One value's flag: the worst of its tests (4, then 3, then 1, then 2) and, for 3 and 4,
// the tests that gave that code. 2 with no cause where no test ran.
struct Flag {
    std::uint8_t code = 2;
    std::uint8_t causes = 0;  // causeBit()s

    bool operator==(const Flag&) const = default;
};

// A record's flags by quantity (the table's columns 3 to 8); a quantity without tests, or
// that the series does not have, keeps 2 and no cause.
using RecordFlags = std::array<Flag, kQuantities>;

}  // namespace quality
