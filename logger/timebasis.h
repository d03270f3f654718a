#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logger/layout.h"
#include "logger/recordtime.h"
#include "logger/zonerules.h"

namespace logger {

// An instant as seconds since 1 January 2000, 0:00 UTC.
using UtcSeconds = std::int64_t;

// A word of the command line or the window that names no basis or no clock check; the
// message names it.
class TimeBasisError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// What the logger's clock showed: "local" (its times as they stand, tied to no zone: no
// instants, today's tables), "UTC", a fixed offset ("UTC+01:00") or an IANA zone, summer
// time included ("Europe/Berlin").
class TimeBasis {
  public:
    TimeBasis();  // local
    // Throws TimeBasisError for an unknown zone or a malformed offset, platform::IoError
    // when the zones' rules cannot be read.
    static TimeBasis parse(std::string_view text);

    // The basis as it was given, for the table's number row and the reports.
    const std::string& text() const noexcept { return text_; }
    bool local() const noexcept { return kind_ == Kind::Local; }

    // The instants a logger time (minutes since 1 January 2000 on the logger's clock) can
    // stand for, the earlier first: none where the zone skips it (summer time begins),
    // two where it repeats it (summer time ends), else one.
    struct Instants {
        std::array<UtcSeconds, 2> at{};
        int count = 0;
    };
    Instants instantsOf(Minutes loggerTime) const;
    // The same for a reader in series order, which keeps in `span` the stretch of logger
    // times read alike (a zone asks its rules again only near a change of offset).
    Instants instantsOf(Minutes loggerTime, ZoneSpan& span) const;

  private:
    enum class Kind { Local, Utc, Offset, Zone };

    std::string text_;
    Kind kind_ = Kind::Local;
    int offsetSeconds_ = 0;  // a fixed offset, east of UTC
    std::shared_ptr<const ZoneRules> zone_;
};

// "YYYY-MM-DD HH:MM=SECONDS": at that logger time the clock was SECONDS ahead of true time
// (negative: behind), to the millisecond, at most a week either way.
inline constexpr std::int64_t kMaxClockOffsetMilliseconds = 604'800'000;
struct ClockCheck {
    Minutes loggerTime = 0;
    std::int64_t milliseconds = 0;
    std::string text;  // as given
};
// Throws TimeBasisError naming the text when it is not of that form, no calendar time or
// more than a week off.
ClockCheck parseClockCheck(std::string_view text);
// Throws TimeBasisError naming the first two checks of one logger time: which of them
// stands would be a guess.
void refuseChecksAtOneTime(std::span<const ClockCheck> checks);

// The instants of a series' records, read in series order, and their true instants after
// the clock checks. An ambiguous time takes the earlier of its instants that is later than
// the previous record's, so a series through the repeated autumn hour runs on; when neither
// is later, the clock really stepped back, and the earlier one is taken.
class SeriesClock {
  public:
    // Throws TimeBasisError when a clock check names a time the basis skips.
    SeriesClock(const TimeBasis& basis, std::span<const ClockCheck> checks);

    // The next record's instant before clock correction; none for a record without a valid
    // date and time or at a time the basis skips.
    std::optional<UtcSeconds> instant(const LogRecord& r);
    // The true instant of an instant of this series: the clock's offset at it, run linearly
    // between the checks (from 0 at the series' first instant when that comes before the
    // first check, held beyond the ends), taken off and rounded to the second, halves up.
    UtcSeconds corrected(UtcSeconds instant) const;
    // instant() then corrected().
    std::optional<UtcSeconds> trueInstant(const LogRecord& r) {
        const auto t = instant(r);
        return t ? std::optional<UtcSeconds>(corrected(*t)) : std::nullopt;
    }

    // For a reader that splits the series into runs of records read on several threads:
    // what one reader keeps between records of a run (a day's number, the zone's stretch).
    struct Cursor {
        ZoneSpan span;
        std::uint32_t date = 0xFFFFFFFF;  // the date bytes of the last record, and their day
        std::optional<std::int32_t> day;
    };
    // The instant of `r` where `previous` is that of the last record before it that has one.
    std::optional<UtcSeconds> instantAfter(const LogRecord& r, std::optional<UtcSeconds> previous,
                                           Cursor& cursor) const;
    // The instant of the last record of a run that has one, read after `previous`, or
    // `previous` when none has: the next run's `previous`. Reads the run backwards to its
    // last record of one possible instant, so it costs a few records, not the run.
    std::optional<UtcSeconds> lastInstant(std::span<const LogRecord> run,
                                          std::optional<UtcSeconds> previous, Cursor& cursor) const;
    // Fixes the series' first instant, where the offset starts from 0 when that comes before
    // the first check; instant() does it on its own. Once, before corrected() is used.
    void anchor(UtcSeconds first);
    bool anchored() const noexcept { return anchored_; }

    // The checks on either side of an instant, for a warning: "between the series' first
    // record and the check "…"", "between the checks "…" and "…"", "after the check "…"".
    std::string checksAround(UtcSeconds instant) const;

  private:
    // The instants the record's logger time can stand for; none without a valid one.
    TimeBasis::Instants candidates(const LogRecord& r, Cursor& cursor) const;

    struct Point {
        UtcSeconds at = 0;
        std::int64_t milliseconds = 0;
        std::string text;  // the check as given; empty for the series' first instant
    };

    TimeBasis basis_;
    std::vector<Point> checks_;  // by instant
    std::vector<Point> points_;  // checks_, after the series' first instant where it is earlier
    std::optional<UtcSeconds> previous_;
    bool anchored_ = false;
    Cursor cursor_;
};

// An instant as the table's ninth column writes it, "2025-10-26T00:15:00Z", at p; returns
// the end (20 bytes).
inline constexpr std::size_t kUtcTextSize = 20;
char* putUtcText(char* p, UtcSeconds t);
std::string utcText(UtcSeconds t);

// putUtcText for a writer of many instants in order, which keeps the text of the last
// day: records come by the thousand a day, and the calendar is the costly part.
class UtcTextWriter {
  public:
    char* put(char* p, UtcSeconds t);

  private:
    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
    std::array<char, 11> dayText_{};  // "2025-10-26T"
};

}  // namespace logger
