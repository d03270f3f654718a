#pragma once

// What the command-line tests of the quality flags and the period table share: a small pH
// station whose readings each test judges, its settings, and the formats a build writes.

#include <string>
#include <vector>

#include "convert/workbook.h"
#include "support/fixtures.h"

namespace {

// pH every ten minutes from 1.1.2024 0:00 (plus `fromMinute`): 7.00, then 15.00 three times
// (out of range), 7.00, a spike of 9.00, 7.00, 7.00.
[[maybe_unused]] std::string phStation(int fromMinute = 0) {
    std::vector<fx::Rec> records;
    int minute = fromMinute;
    for (const int ph : {700, 1500, 1500, 1500, 700, 900, 700, 700}) {
        fx::Rec r = fx::recordAt(1, minute / 60, minute % 60);
        r.baseValue = static_cast<std::uint16_t>(ph);
        records.push_back(r);
        minute += 10;
    }
    return fx::logFile({}, records);
}

// The range's fail and the spike's two levels on the pH.
[[maybe_unused]] constexpr const char* kSettings =
    "[base.value]\nrange = { fail = [0, 14] }\nspike = { suspect = 0.3, fail = 5 }\n";

// The table's formats this build writes: no workbook without its library.
[[maybe_unused]] std::vector<std::string> formats() {
    std::vector<std::string> f = {"csv", "htm"};
    if (convert::workbookSupported()) {
        f.push_back("xlsx");
    }
    return f;
}

}  // namespace
