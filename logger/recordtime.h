#pragma once

// The record's time: which date and time bytes are a calendar instant, the logger's epoch,
// minutes and the calendar, and the "YYYY-MM-DD HH:MM" that names a logger time. Everything
// that reads or writes record times takes its rules from here.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "logger/layout.h"

namespace logger {

// A record's instant as minutes since 1 January 2000, 0:00. Records carry no seconds.
using Minutes = std::int32_t;

// The logger writes two-digit years of this century: its clock starts here.
inline constexpr std::chrono::sys_days kEpoch = std::chrono::year{2000} / std::chrono::January / 1;
// The same as seconds since 1970, for libraries that count from there.
inline constexpr std::int64_t kEpochUnixSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kEpoch.time_since_epoch()).count();

// The number of a packed BCD byte, -1 where a half is no decimal digit: a table, as the
// instants are read for every record of a table.
inline constexpr std::array<std::int8_t, 256> kBcdValue = [] {
    std::array<std::int8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(b)] =
            static_cast<std::int8_t>((b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15));
    }
    return table;
}();

constexpr int decimalBcd(std::uint8_t b) {
    return kBcdValue[b];
}

// 0 to 99 as a packed BCD byte.
constexpr std::uint8_t toBcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

// "00" to "99", for writers of many numbers and instants.
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> table{};
    for (int v = 0; v < 100; ++v) {
        table[static_cast<std::size_t>(2 * v)] = static_cast<char>('0' + v / 10);
        table[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
    }
    return table;
}();

// The two digits of 0 to 99 at p; returns their end.
inline char* putTwoDigits(char* p, int v) {
    std::memcpy(p, &kDigitPairs[static_cast<std::size_t>(2 * v)], 2);
    return p + 2;
}

// Days since the epoch and back; days before it count negative.
constexpr std::int64_t dayNumber(std::chrono::sys_days day) {
    return (day - kEpoch).count();
}
constexpr std::chrono::sys_days dayOfNumber(std::int64_t days) {
    return kEpoch + std::chrono::days{days};
}
// The instant of a minute of a day.
constexpr Minutes minutesAt(std::chrono::sys_days day, int minuteOfDay = 0) {
    return static_cast<Minutes>(dayNumber(day) * 1440 + minuteOfDay);
}

// An instant's calendar day and minute of that day; an instant before the epoch belongs to
// a day before it.
struct CalendarMinute {
    std::chrono::year_month_day date;
    int minuteOfDay = 0;
};
CalendarMinute calendarOf(Minutes t);

// The number of the `n` digits at `at` of `s`, or -1 when any is no digit or missing. Digits
// only where digits stand: a sign or a blank is no part of a field.
int decimalAt(std::string_view s, std::size_t at, std::size_t n);

// "YYYY-MM-DD" as the instant of its midnight, and "YYYY-MM-DD HH:MM", each of the years 2000
// to `lastYear`; none for any other text or no calendar day or time. Each caller names its
// own last year: a logger writes none beyond 2099, a period may end in 2100.
std::optional<Minutes> parseDate(std::string_view text, int lastYear);
std::optional<Minutes> parseDateTime(std::string_view text, int lastYear);

// The instant of a record, or nothing when its five date and time bytes are no valid
// calendar instant: a half that is no decimal digit, month 13, 30 February, hour 24, ...
std::optional<Minutes> recordInstant(const LogRecord& r);
// Whether recordInstant has an instant for the record, without working it out: its date
// and its time bytes are each valid. The one rule every reader of record times uses.
bool hasValidInstant(const LogRecord& r);
bool hasValidDate(const LogRecord& r);
bool hasValidTime(const LogRecord& r);
// A valid date as days since 1 January 2000, a valid time as the minute of its day.
std::optional<std::int32_t> recordDay(const LogRecord& r);
std::optional<std::int32_t> recordMinuteOfDay(const LogRecord& r);

}  // namespace logger
