/*
 * Turns logger times into UTC seconds, corrects them for the drift of the logger's clock and
 * writes them as text. TimeBasis::parse settles how clock readings relate to UTC, and instantsOf
 * gives the instants a reading may stand for: none where a zone skips it, two where a zone repeats
 * it. SeriesClock chooses between two by the record before, so instant() needs the records in
 * series order. Its first valid record may also add a point to the correction line, so corrected()
 * gives settled results only after that.
 */
#include "logger/timebasis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "logger/windowszones.h"
#include "logger/zonerules.h"

namespace logger {

namespace chr = std::chrono;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// No zone's clocks are further from UTC than 14 hours (Kiribati's line islands).
constexpr int kMaxOffsetSeconds = 14 * 3600;

// "+HH:MM", "+HHMM", "+HH" or "+H" (and the same with "-") as seconds east of UTC; not
// well formed when it is none of these or names hour 24 or minute 60. How far a zone may
// be is the caller's to say.
struct Offset {
    bool wellFormed = false;
    int seconds = 0;
};
// Takes "+0530" as two digits of hours and the rest "30": (5 * 60 + 30) * 60 = 19800. "+5:30" is
// refused because minutes need two digits before them, and "+123" because a single digit is left
// for the minutes.
Offset offsetOf(std::string_view s) {
    if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) {
        return {};
    }
    std::string_view rest = s.substr(1);
    std::size_t hourDigits = 0;
    while (hourDigits < rest.size() && hourDigits < 2 && isDigit(rest[hourDigits])) {
        ++hourDigits;
    }
    if (hourDigits == 0) {
        return {};
    }
    // The loop above let only one or two digits through, so this cannot come back as -1.
    const int hours = decimalAt(rest, 0, hourDigits);
    if (hours > 23) {
        return {};
    }
    rest.remove_prefix(hourDigits);
    int minutes = 0;
    if (!rest.empty()) {
        // Minutes follow two digits of hours, with or without the colon.
        if (hourDigits != 2) {
            return {};
        }
        if (rest[0] == ':') {
            rest.remove_prefix(1);
        }
        if (rest.size() != 2 || (minutes = decimalAt(rest, 0, 2)) < 0 || minutes > 59) {
            return {};
        }
    }
    const int seconds = (hours * 60 + minutes) * 60;
    return {true, s[0] == '-' ? -seconds : seconds};
}

// "UTC+01:00" of seconds east of UTC.
std::string offsetText(int seconds) {
    // The digits are taken from the magnitude and the sign is written apart: -19800 becomes
    // "UTC-05:30". Zero gets a plus, so "UTC-00:00" is named "UTC+00:00".
    const int whole = seconds < 0 ? -seconds : seconds;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", seconds < 0 ? '-' : '+', whole / 3600,
                  whole / 60 % 60);
    return text;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool startsIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// Files of a zone folder that are no zone of their own: the machine's current zone
// ("localtime"), the rules for POSIX strings, and the copies with and without leap seconds.
// A basis never means "whatever this machine is set to".
bool zoneFolderFileOnly(std::string_view name) {
    return equalsIgnoringCase(name, "localtime") || equalsIgnoringCase(name, "posixrules") ||
           startsIgnoringCase(name, "posix/") || startsIgnoringCase(name, "right/") ||
           equalsIgnoringCase(name, "posix") || equalsIgnoringCase(name, "right");
}

// Floor division, for instants before 2000 and negative offsets alike.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Division in C++ cuts towards zero, so an inexact quotient of unlike signs is one too high:
    // -1 / 86400 gives 0, and this returns -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TimeBasis::TimeBasis() : text_("local") {}

TimeBasis TimeBasis::parse(std::string_view text) {
    TimeBasis b;
    b.text_ = std::string(text);
    // Only this exact lower-case spelling is taken, while UTC below is accepted in any case. The
    // default object is the local basis already.
    if (text == "local") {
        return b;
    }
    const std::string given(text);
    if (equalsIgnoringCase(text, "UTC")) {
        b.kind_ = Kind::Utc;
        b.text_ = "UTC";
        return b;
    }
    if (startsIgnoringCase(text, "UTC+") || startsIgnoringCase(text, "UTC-")) {
        // Cutting off three characters leaves the sign in place, which offsetOf requires.
        const Offset offset = offsetOf(text.substr(3));
        if (!offset.wellFormed) {
            throw TimeBasisError("malformed offset \"" + given + "\" (UTC+HH:MM or UTC-HH:MM)");
        }
        // Both ends are allowed: 14:00 is 50400 seconds and passes either way, while 14:01 throws.
        if (offset.seconds > kMaxOffsetSeconds || offset.seconds < -kMaxOffsetSeconds) {
            throw TimeBasisError("offset \"" + given +
                                 "\" beyond any zone's (at most UTC-14:00 to UTC+14:00)");
        }
        b.kind_ = Kind::Offset;
        b.offsetSeconds_ = offset.seconds;
        // The text is rebuilt from the seconds, so "utc+1", "UTC+01" and "UTC+0100" all become
        // "UTC+01:00".
        b.text_ = offsetText(offset.seconds);
        return b;
    }
    // A bare offset such as "+01:00" is caught before the zone lookup, so that the message can
    // show the spelling that works.
    if (offsetOf(text).wellFormed) {
        throw TimeBasisError("malformed time basis \"" + given + "\": write UTC" + given);
    }
    if (zoneFolderFileOnly(text)) {
        throw TimeBasisError("\"" + given +
                             "\" is a file of the zone folder, not a time zone (name the zone, "
                             "such as Europe/Berlin)");
    }
    const std::string_view windows = ianaZoneOfWindowsName(text);
    std::string name;
    // A Windows zone name is looked up under its IANA name. The basis then takes the name that
    // findZone put in `name`, not the text as it was given.
    b.zone_ = findZone(windows.empty() ? text : windows, name);
    if (b.zone_ == nullptr) {
        throw TimeBasisError("unknown time zone \"" + given + "\"");
    }
    b.kind_ = Kind::Zone;
    b.text_ = name;
    return b;
}

TimeBasis::Instants TimeBasis::instantsOf(Minutes loggerTime) const {
    ZoneSpan none;
    return instantsOf(loggerTime, none);
}

TimeBasis::Instants TimeBasis::instantsOf(Minutes loggerTime, ZoneSpan& span) const {
    // Widened before multiplying: seconds since 2000 no longer fit 32 bits from 2068 on.
    const std::int64_t local = std::int64_t{loggerTime} * 60;
    Instants in;
    switch (kind_) {
        case Kind::Local:
        case Kind::Utc:
            in.at[0] = local;
            in.count = 1;
            return in;
        case Kind::Offset:
            // East of UTC is positive, so it is subtracted: 00:30 at UTC+01:00 is 1800 - 3600 =
            // -1800, which is 23:30 UTC on the day before.
            in.at[0] = local - offsetSeconds_;
            in.count = 1;
            return in;
        case Kind::Zone:
            break;
    }
    // The span is a stretch of logger time with a single offset, kept by the caller between calls.
    // While readings stay inside it, the zone's rules need not be asked again; its end is
    // exclusive.
    if (local >= span.from && local < span.to) {
        in.at[0] = local - span.seconds;
        in.count = 1;
        return in;
    }
    // Cleared first, so that the old stretch cannot outlive a lookup that sets no new one.
    span = {};
    const ZoneRules::Offsets o = zone_->offsetsAt(local, &span);
    for (int i = 0; i < o.count; ++i) {
        in.at[static_cast<std::size_t>(i)] = local - o.seconds[static_cast<std::size_t>(i)];
    }
    in.count = o.count;
    return in;
}

ClockCheck parseClockCheck(std::string_view text) {
    const auto malformed = [text] {
        return TimeBasisError("malformed clock check \"" + std::string(text) +
                              "\" (YYYY-MM-DD HH:MM=SECONDS)");
    };
    // "2025-10-26 02:30=" then the seconds: an optional sign, digits, up to three decimals.
    if (text.size() < 18 || text[16] != '=') {
        throw malformed();
    }
    const auto loggerTime = parseDateTime(text.substr(0, 16), 2099);
    if (!loggerTime) {
        throw malformed();
    }
    std::string_view number = text.substr(17);
    // The sign is kept apart from the digits, since in "-0.5" the whole part is 0 and could not
    // carry it.
    const bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        number.remove_prefix(1);
    }
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // A clock that is weeks off is a mistake in the check, not a drift to correct.
    if (whole.empty() || whole.size() > 7 || fraction.size() > 3 ||
        (point != std::string_view::npos && fraction.empty()) ||
        !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
        throw malformed();
    }
    // With at most seven whole digits the value stays below 10,000,000,000 milliseconds, so the
    // limit can be tested after the sum is built.
    std::int64_t ms = 0;
    for (const char c : whole) {
        ms = ms * 10 + (c - '0');
    }
    // Missing decimals count as zeros: "12.5" goes from 12 through 125 and 1250 to 12500
    // milliseconds.
    for (std::size_t i = 0; i < 3; ++i) {
        ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (ms > kMaxClockOffsetMilliseconds) {
        throw TimeBasisError("the clock check \"" + std::string(text) +
                             "\" is more than a week off (at most 604800 seconds either way)");
    }
    ClockCheck c;
    c.loggerTime = *loggerTime;
    c.milliseconds = negative ? -ms : ms;
    c.text = std::string(text);
    return c;
}

void refuseChecksAtOneTime(std::span<const ClockCheck> checks) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        // Each check is compared with those before it, so the message names the earlier one first.
        // What counts is the logger time as written; no time basis is needed yet.
        for (std::size_t j = 0; j < i; ++j) {
            if (checks[j].loggerTime == checks[i].loggerTime) {
                throw TimeBasisError("two clock checks at one time: \"" + checks[j].text +
                                     "\" and \"" + checks[i].text + "\"");
            }
        }
    }
}

SeriesClock::SeriesClock(const TimeBasis& basis, std::span<const ClockCheck> checks)
    : basis_(basis) {
    for (const ClockCheck& c : checks) {
        const TimeBasis::Instants in = basis.instantsOf(c.loggerTime);
        if (in.count == 0) {
            throw TimeBasisError("the clock check \"" + c.text + "\" names a time that " +
                                 basis.text() + " skips");
        }
        // A check at a repeated time stands for the first of its two instants.
        checks_.push_back({in.at[0], c.milliseconds, c.text});
    }
    // Two checks of one instant: the one given last stands.
    std::stable_sort(checks_.begin(), checks_.end(),
                     [](const Point& a, const Point& b) { return a.at < b.at; });
    // Runs from the back and erases the earlier of two equals. The kept one moves down a place and
    // is compared next with the one before it, so three equal checks shrink to the last.
    for (std::size_t i = checks_.size(); i-- > 1;) {
        if (checks_[i - 1].at == checks_[i].at) {
            checks_.erase(checks_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
    // anchor() adds to points_ only, so checks_ stays the list of real checks.
    points_ = checks_;
}

TimeBasis::Instants SeriesClock::candidates(const LogRecord& r, Cursor& cursor) const {
    const std::uint32_t date =
        std::uint32_t{r.Day()} | std::uint32_t{r.Month()} << 8 | std::uint32_t{r.Year()} << 16;
    // Records of one day follow each other, so the day number is worked out once per date. An
    // invalid date is remembered as well, as an empty day.
    if (date != cursor.date) {
        cursor.date = date;
        cursor.day = recordDay(r);
    }
    const int hour = decimalBcd(r.Hour());
    const int minute = decimalBcd(r.Minute());
    if (!cursor.day || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return {};
    }
    return basis_.instantsOf(*cursor.day * 1440 + hour * 60 + minute, cursor.span);
}

std::optional<UtcSeconds> SeriesClock::instantAfter(const LogRecord& r,
                                                    std::optional<UtcSeconds> previous,
                                                    Cursor& cursor) const {
    const TimeBasis::Instants in = candidates(r, cursor);
    if (in.count == 0) {
        return std::nullopt;
    }
    // In a repeated hour the second instant is taken only when the first would not move time
    // forward. If 02:45 was placed in the first pass, a following 02:30 has its first instant 15
    // minutes back and its second 45 minutes ahead, so it gets the second. Without a previous
    // instant, or when neither lies ahead, the first stands.
    if (in.count == 2 && previous && in.at[0] <= *previous && in.at[1] > *previous) {
        return in.at[1];
    }
    return in.at[0];
}

std::optional<UtcSeconds> SeriesClock::lastInstant(std::span<const LogRecord> run,
                                                   std::optional<UtcSeconds> previous,
                                                   Cursor& cursor) const {
    // A record of one possible instant does not depend on those before it.
    std::size_t from = 0;
    // Looks backwards for the last record with just one instant and starts from there, so usually
    // only the few records after it are worked through. If none has one, the whole run is followed
    // from the caller's `previous`.
    for (std::size_t i = run.size(); i-- > 0;) {
        const TimeBasis::Instants in = candidates(run[i], cursor);
        if (in.count == 1) {
            previous = in.at[0];
            from = i + 1;
            break;
        }
    }
    for (std::size_t i = from; i < run.size(); ++i) {
        // A record without an instant is passed over and leaves `previous` as it was.
        if (const auto t = instantAfter(run[i], previous, cursor)) {
            previous = t;
        }
    }
    return previous;
}

void SeriesClock::anchor(UtcSeconds first) {
    anchored_ = true;
    // A series that starts before its first check is taken to start with a correct clock: a point
    // of offset 0 at its first record lets the drift grow evenly up to that check. Otherwise no
    // point is added.
    if (!checks_.empty() && first < checks_.front().at) {
        points_.insert(points_.begin(), Point{first, 0, {}});
    }
}

std::optional<UtcSeconds> SeriesClock::instant(const LogRecord& r) {
    const auto t = instantAfter(r, previous_, cursor_);
    // Leaves before any state changes, so an invalid record neither anchors the series nor
    // disturbs the choice for the next one.
    if (!t) {
        return std::nullopt;
    }
    if (!anchored_) {
        anchor(*t);
    }
    previous_ = t;
    return t;
}

namespace {

// t + floor((500 * den - num) / (1000 * den)) for whole numbers that hold it.
template <typename Whole>
UtcSeconds roundedOff(UtcSeconds t, Whole num, Whole den) {
    // An offset of 1.5 seconds is num = 1500 with den = 1: n = -1000, d = 1000, and the result is
    // t - 1. For 2 seconds n is -1500, the quotient -1 has a remainder and becomes -2.
    const Whole n = 500 * den - num;
    const Whole d = 1000 * den;
    const Whole q = n / d;
    return t + static_cast<UtcSeconds>(n % d != 0 && n < 0 ? q - 1 : q);
}

bool withinAWeek(std::int64_t milliseconds) {
    return milliseconds >= -kMaxClockOffsetMilliseconds &&
           milliseconds <= kMaxClockOffsetMilliseconds;
}

}  // namespace

UtcSeconds SeriesClock::corrected(UtcSeconds t) const {
    if (points_.empty()) {
        return t;
    }
    // offset = num / (1000 * den) seconds; t - offset rounded halves up is
    // t + floor((500 * den - num) / (1000 * den)), exact in whole numbers.
    if (t <= points_.front().at) {
        return roundedOff<std::int64_t>(t, points_.front().milliseconds, 1);
    }
    if (t >= points_.back().at) {
        return roundedOff<std::int64_t>(t, points_.back().milliseconds, 1);
    }
    const auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                        [](UtcSeconds v, const Point& p) { return v < p.at; });
    const Point& a = *(after - 1);
    const Point& b = *after;
    // Offsets of a week at most over the century a logger's dates span keep num within 64
    // bits (below 6e18); larger ones (a series kept before checks were limited, or a
    // program's own) take 128.
    if (withinAWeek(a.milliseconds) && withinAWeek(b.milliseconds)) {
        // The offset runs in a straight line between the points. From 0 ms at 0 to 10000 ms at
        // 1000, t = 500 gives num = 10000 * 500 = 5,000,000 over den = 1000, which is 5 seconds,
        // so 495 is returned. No two points share an instant, so den is above zero.
        const std::int64_t den = b.at - a.at;
        return roundedOff<std::int64_t>(
            t, a.milliseconds * den + (b.milliseconds - a.milliseconds) * (t - a.at), den);
    }
    __extension__ using Wide = __int128;
    const Wide den = b.at - a.at;
    return roundedOff<Wide>(
        t, Wide{a.milliseconds} * den + Wide{b.milliseconds - a.milliseconds} * (t - a.at), den);
}

std::string SeriesClock::checksAround(UtcSeconds t) const {
    const auto name = [](const Point& p) {
        // Only the point added by anchor() has no text; a parsed check carries the text it was
        // read from.
        return p.text.empty() ? std::string("the series' first record")
                              : "the check \"" + p.text + '"';
    };
    if (points_.empty()) {
        return {};
    }
    if (t <= points_.front().at) {
        return "before " + name(points_.front());
    }
    if (t > points_.back().at) {
        return "after " + name(points_.back());
    }
    // An instant exactly on a later point ends the stretch before it: with points at 100, 200 and
    // 300, t = 200 is between the first two.
    const auto after = std::lower_bound(points_.begin(), points_.end(), t,
                                        [](const Point& p, UtcSeconds v) { return p.at < v; });
    return "between " + name(*(after - 1)) + " and " + name(*after);
}

namespace {

// "2025-10-26T" of a day since 2000.
char* putDayText(char* p, std::int64_t days) {
    // Writes 11 characters and no terminator; the year goes out as two pairs, 2025 as 20 and 25.
    const chr::year_month_day date{dayOfNumber(days)};
    const int year = static_cast<int>(date.year());
    p = putTwoDigits(p, year / 100);
    p = putTwoDigits(p, year % 100);
    *p++ = '-';
    p = putTwoDigits(p, static_cast<int>(static_cast<unsigned>(date.month())));
    *p++ = '-';
    p = putTwoDigits(p, static_cast<int>(static_cast<unsigned>(date.day())));
    *p++ = 'T';
    return p;
}

// "00:15:00Z" of a second of the day.
char* putSecondText(char* p, int second) {
    p = putTwoDigits(p, second / 3600);
    *p++ = ':';
    p = putTwoDigits(p, second / 60 % 60);
    *p++ = ':';
    p = putTwoDigits(p, second % 60);
    *p++ = 'Z';
    return p;
}

}  // namespace

char* putUtcText(char* p, UtcSeconds t) {
    // Rounding down keeps the second of the day from going negative: t = -1 is day -1 and second
    // 86399, written as 1999-12-31T23:59:59Z.
    const std::int64_t days = floorDiv(t, 86'400);
    p = putDayText(p, days);
    return putSecondText(p, static_cast<int>(t - days * 86'400));
}

char* UtcTextWriter::put(char* p, UtcSeconds t) {
    const std::int64_t days = floorDiv(t, 86'400);
    // The calendar date is worked out only when the day changes; other calls copy the kept text
    // and write just the time behind it.
    if (days != day_) {
        day_ = days;
        putDayText(dayText_.data(), days);
    }
    std::memcpy(p, dayText_.data(), dayText_.size());
    return putSecondText(p + dayText_.size(), static_cast<int>(t - days * 86'400));
}

std::string utcText(UtcSeconds t) {
    // The string gets its full size first, because putUtcText writes through a bare pointer and
    // cannot make it grow.
    std::string s(kUtcTextSize, '\0');
    putUtcText(s.data(), t);
    return s;
}

}  // namespace logger
