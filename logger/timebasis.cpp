#include "logger/timebasis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "logger/zonerules.h"

namespace logger {

namespace chr = std::chrono;

namespace {

constexpr chr::sys_days kEpoch = chr::year{2000} / chr::January / 1;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number of the `n` digits at `s`, or -1 when any is no digit.
int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) {
        return -1;
    }
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!isDigit(s[i])) {
            return -1;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "+HH:MM" or "-HH:MM" as seconds east of UTC.
std::optional<int> offsetOf(std::string_view s) {
    if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') {
        return std::nullopt;
    }
    const int hours = digitsAt(s, 1, 2);
    const int minutes = digitsAt(s, 4, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
        return std::nullopt;
    }
    const int seconds = (hours * 60 + minutes) * 60;
    return s[0] == '-' ? -seconds : seconds;
}

// The number of a packed BCD byte, -1 where a half is no decimal digit: the instants are
// read for every record of a table, in series order on one thread.
constexpr std::array<std::int8_t, 256> kBcdValue = [] {
    std::array<std::int8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(b)] =
            static_cast<std::int8_t>((b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15));
    }
    return table;
}();

// "00" to "99", for the instants' text.
constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> table{};
    for (int v = 0; v < 100; ++v) {
        table[static_cast<std::size_t>(2 * v)] = static_cast<char>('0' + v / 10);
        table[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
    }
    return table;
}();

// Floor division, for instants before 2000 and negative offsets alike.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TimeBasis::TimeBasis() : text_("local") {}

TimeBasis TimeBasis::parse(std::string_view text) {
    TimeBasis b;
    b.text_ = std::string(text);
    if (text == "local") {
        return b;
    }
    if (text == "UTC") {
        b.kind_ = Kind::Utc;
        return b;
    }
    if (text.starts_with("UTC+") || text.starts_with("UTC-")) {
        const auto offset = offsetOf(text.substr(3));
        if (!offset) {
            throw TimeBasisError("malformed offset \"" + b.text_ + "\" (UTC+HH:MM or UTC-HH:MM)");
        }
        b.kind_ = Kind::Offset;
        b.offsetSeconds_ = *offset;
        return b;
    }
    b.zone_ = findZone(text);
    if (b.zone_ == nullptr) {
        throw TimeBasisError("unknown time zone \"" + b.text_ + "\"");
    }
    b.kind_ = Kind::Zone;
    return b;
}

TimeBasis::Instants TimeBasis::instantsOf(Minutes loggerTime) const {
    ZoneSpan none;
    return instantsOf(loggerTime, none);
}

TimeBasis::Instants TimeBasis::instantsOf(Minutes loggerTime, ZoneSpan& span) const {
    const std::int64_t local = std::int64_t{loggerTime} * 60;
    Instants in;
    switch (kind_) {
        case Kind::Local:
        case Kind::Utc:
            in.at[0] = local;
            in.count = 1;
            return in;
        case Kind::Offset:
            in.at[0] = local - offsetSeconds_;
            in.count = 1;
            return in;
        case Kind::Zone:
            break;
    }
    if (local >= span.from && local < span.to) {
        in.at[0] = local - span.seconds;
        in.count = 1;
        return in;
    }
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
    if (text.size() < 18 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != '=') {
        throw malformed();
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    if (year < 2000 || year > 2099 || month < 0 || day < 0 || !date.ok() || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59) {
        throw malformed();
    }
    std::string_view number = text.substr(17);
    const bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        number.remove_prefix(1);
    }
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // A clock that is days off is a mistake in the check, not a drift to correct.
    if (whole.empty() || whole.size() > 7 || fraction.size() > 3 ||
        (point != std::string_view::npos && fraction.empty()) ||
        !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
        throw malformed();
    }
    std::int64_t ms = 0;
    for (const char c : whole) {
        ms = ms * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 3; ++i) {
        ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    ClockCheck c;
    c.loggerTime =
        static_cast<Minutes>((chr::sys_days{date} - kEpoch).count() * 1440 + hour * 60 + minute);
    c.milliseconds = negative ? -ms : ms;
    c.text = std::string(text);
    return c;
}

SeriesClock::SeriesClock(const TimeBasis& basis, std::span<const ClockCheck> checks)
    : basis_(basis) {
    for (const ClockCheck& c : checks) {
        const TimeBasis::Instants in = basis.instantsOf(c.loggerTime);
        if (in.count == 0) {
            throw TimeBasisError("the clock check \"" + c.text + "\" names a time that " +
                                 basis.text() + " skips");
        }
        checks_.push_back({in.at[0], c.milliseconds});
    }
    // Two checks of one instant: the one given last stands.
    std::stable_sort(checks_.begin(), checks_.end(),
                     [](const Point& a, const Point& b) { return a.at < b.at; });
    for (std::size_t i = checks_.size(); i-- > 1;) {
        if (checks_[i - 1].at == checks_[i].at) {
            checks_.erase(checks_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
    points_ = checks_;
}

TimeBasis::Instants SeriesClock::candidates(const LogRecord& r, Cursor& cursor) const {
    const std::uint32_t date =
        std::uint32_t{r.Day()} | std::uint32_t{r.Month()} << 8 | std::uint32_t{r.Year()} << 16;
    if (date != cursor.date) {
        cursor.date = date;
        cursor.day = recordDay(r);
    }
    const int hour = kBcdValue[r.Hour()];
    const int minute = kBcdValue[r.Minute()];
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
    for (std::size_t i = run.size(); i-- > 0;) {
        const TimeBasis::Instants in = candidates(run[i], cursor);
        if (in.count == 1) {
            previous = in.at[0];
            from = i + 1;
            break;
        }
    }
    for (std::size_t i = from; i < run.size(); ++i) {
        if (const auto t = instantAfter(run[i], previous, cursor)) {
            previous = t;
        }
    }
    return previous;
}

void SeriesClock::anchor(UtcSeconds first) {
    anchored_ = true;
    if (!checks_.empty() && first < checks_.front().at) {
        points_.insert(points_.begin(), Point{first, 0});
    }
}

std::optional<UtcSeconds> SeriesClock::instant(const LogRecord& r) {
    const auto t = instantAfter(r, previous_, cursor_);
    if (!t) {
        return std::nullopt;
    }
    if (!anchored_) {
        anchor(*t);
    }
    previous_ = t;
    return t;
}

UtcSeconds SeriesClock::corrected(UtcSeconds t) const {
    if (points_.empty()) {
        return t;
    }
    // offset = num / (1000 * den) seconds; t - offset rounded halves up is
    // t + floor((500 * den - num) / (1000 * den)), exact in whole numbers.
    std::int64_t num = 0;
    std::int64_t den = 1;
    if (t <= points_.front().at) {
        num = points_.front().milliseconds;
    } else if (t >= points_.back().at) {
        num = points_.back().milliseconds;
    } else {
        const auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                            [](UtcSeconds v, const Point& p) { return v < p.at; });
        const Point& a = *(after - 1);
        const Point& b = *after;
        den = b.at - a.at;
        num = a.milliseconds * den + (b.milliseconds - a.milliseconds) * (t - a.at);
    }
    return t + floorDiv(500 * den - num, 1000 * den);
}

namespace {

char* putTwo(char* p, int v) {
    std::memcpy(p, &kTwoDigits[static_cast<std::size_t>(2 * v)], 2);
    return p + 2;
}

// "2025-10-26T" of a day since 2000.
char* putDayText(char* p, std::int64_t days) {
    const chr::year_month_day date{kEpoch + chr::days{days}};
    const int year = static_cast<int>(date.year());
    p = putTwo(p, year / 100);
    p = putTwo(p, year % 100);
    *p++ = '-';
    p = putTwo(p, static_cast<int>(static_cast<unsigned>(date.month())));
    *p++ = '-';
    p = putTwo(p, static_cast<int>(static_cast<unsigned>(date.day())));
    *p++ = 'T';
    return p;
}

// "00:15:00Z" of a second of the day.
char* putSecondText(char* p, int second) {
    p = putTwo(p, second / 3600);
    *p++ = ':';
    p = putTwo(p, second / 60 % 60);
    *p++ = ':';
    p = putTwo(p, second % 60);
    *p++ = 'Z';
    return p;
}

}  // namespace

char* putUtcText(char* p, UtcSeconds t) {
    const std::int64_t days = floorDiv(t, 86'400);
    p = putDayText(p, days);
    return putSecondText(p, static_cast<int>(t - days * 86'400));
}

char* UtcTextWriter::put(char* p, UtcSeconds t) {
    const std::int64_t days = floorDiv(t, 86'400);
    if (days != day_) {
        day_ = days;
        putDayText(dayText_.data(), days);
    }
    std::memcpy(p, dayText_.data(), dayText_.size());
    return putSecondText(p + dayText_.size(), static_cast<int>(t - days * 86'400));
}

std::string utcText(UtcSeconds t) {
    std::string s(kUtcTextSize, '\0');
    putUtcText(s.data(), t);
    return s;
}

}  // namespace logger
