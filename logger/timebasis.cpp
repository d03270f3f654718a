#include "logger/timebasis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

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

std::optional<UtcSeconds> SeriesClock::instant(const LogRecord& r) {
    const auto loggerTime = recordInstant(r);
    if (!loggerTime) {
        return std::nullopt;
    }
    const TimeBasis::Instants in = basis_.instantsOf(*loggerTime, span_);
    if (in.count == 0) {
        return std::nullopt;
    }
    UtcSeconds t = in.at[0];
    if (in.count == 2 && previous_ && t <= *previous_ && in.at[1] > *previous_) {
        t = in.at[1];
    }
    if (!anchored_) {
        anchored_ = true;
        if (!checks_.empty() && t < checks_.front().at) {
            points_.insert(points_.begin(), Point{t, 0});
        }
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

char* putUtcText(char* p, UtcSeconds t) {
    const std::int64_t days = floorDiv(t, 86'400);
    const auto second = static_cast<int>(t - days * 86'400);
    const chr::year_month_day date{kEpoch + chr::days{days}};
    const auto two = [&p](int v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    const int year = static_cast<int>(date.year());
    two(year / 100);
    two(year % 100);
    *p++ = '-';
    two(static_cast<int>(static_cast<unsigned>(date.month())));
    *p++ = '-';
    two(static_cast<int>(static_cast<unsigned>(date.day())));
    *p++ = 'T';
    two(second / 3600);
    *p++ = ':';
    two(second / 60 % 60);
    *p++ = ':';
    two(second % 60);
    *p++ = 'Z';
    return p;
}

std::string utcText(UtcSeconds t) {
    std::string s(kUtcTextSize, '\0');
    putUtcText(s.data(), t);
    return s;
}

}  // namespace logger
