/*
 * Converts between calendar dates, digit text, BCD record bytes and one count of minutes from the
 * epoch. Text passes through decimalAt and record bytes through decimalBcd; both report an
 * unreadable number as -1. The range checks that follow catch that value, so a bad field ends as
 * an empty result and not as a wrong date.
 */
#include "logger/recordtime.h"

namespace logger {

namespace chr = std::chrono;

CalendarMinute calendarOf(Minutes t) {
    // Floor division, for instants before the epoch.
    const std::int64_t day = t >= 0 ? t / 1440 : -((-std::int64_t{t} + 1439) / 1440);
    // For t = -1 the day is -((1 + 1439) / 1440) = -1 and the minute -1 + 1440 = 1439: 23:59 on 31
    // December 1999.
    return {chr::year_month_day{dayOfNumber(day)}, static_cast<int>(t - day * 1440)};
}

int decimalAt(std::string_view s, std::size_t at, std::size_t n) {
    // A field running past the end is refused whole, so "12" read as four digits is -1 and not 12.
    if (at + n > s.size()) {
        return -1;
    }
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return -1;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<Minutes> parseDate(std::string_view text, int lastYear) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const int year = decimalAt(text, 0, 4);
    const int month = decimalAt(text, 5, 2);
    const int day = decimalAt(text, 8, 2);
    // The -1 of an unreadable month or day must be stopped here, before the casts to unsigned.
    // Month 0 or 13 and 30 February are left to ok() below.
    if (year < 2000 || year > lastYear || month < 0 || day < 0) {
        return std::nullopt;
    }
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return minutesAt(chr::sys_days{date});
}

std::optional<Minutes> parseDateTime(std::string_view text, int lastYear) {
    if (text.size() != 16 || text[10] != ' ' || text[13] != ':') {
        return std::nullopt;
    }
    const auto midnight = parseDate(text.substr(0, 10), lastYear);
    const int hour = decimalAt(text, 11, 2);
    const int minute = decimalAt(text, 14, 2);
    if (!midnight || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return static_cast<Minutes>(*midnight + hour * 60 + minute);
}

bool hasValidDate(const LogRecord& r) {
    const int day = decimalBcd(r.Day());
    const int month = decimalBcd(r.Month());
    const int year = decimalBcd(r.Year());
    // The month must be known to be 1 to 12 before it indexes kDays below.
    if (day < 1 || month < 1 || month > 12 || year < 0) {
        return false;
    }
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The years are 2000 to 2099, where every fourth one is a leap year, 2000 included.
    const bool leapDay = month == 2 && year % 4 == 0;
    return day <= kDays[month - 1] + (leapDay ? 1 : 0);
}

bool hasValidTime(const LogRecord& r) {
    const int hour = decimalBcd(r.Hour());
    const int minute = decimalBcd(r.Minute());
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

bool hasValidInstant(const LogRecord& r) {
    return hasValidTime(r) && hasValidDate(r);
}

std::optional<std::int32_t> recordDay(const LogRecord& r) {
    // The bytes are checked first, so that no -1 reaches the casts to unsigned.
    if (!hasValidDate(r)) {
        return std::nullopt;
    }
    const chr::year_month_day date{chr::year{2000 + decimalBcd(r.Year())},
                                   chr::month{static_cast<unsigned>(decimalBcd(r.Month()))},
                                   chr::day{static_cast<unsigned>(decimalBcd(r.Day()))}};
    return static_cast<std::int32_t>(dayNumber(chr::sys_days{date}));
}

std::optional<std::int32_t> recordMinuteOfDay(const LogRecord& r) {
    if (!hasValidTime(r)) {
        return std::nullopt;
    }
    return decimalBcd(r.Hour()) * 60 + decimalBcd(r.Minute());
}

std::optional<Minutes> recordInstant(const LogRecord& r) {
    const auto day = recordDay(r);
    const auto minute = recordMinuteOfDay(r);
    if (!day || !minute) {
        return std::nullopt;
    }
    // Day 1 at 01:30 is 1 * 1440 + 90 = 1530.
    return static_cast<Minutes>(*day * 1440 + *minute);
}

}  // namespace logger
