/*
 * Collects the times of a series' records, derives from them the usual interval, gaps, steps back
 * and unplaceable records, and writes the result as report lines and warnings. Records pass one by
 * one through RecordTimes, which sorts them into placed and unplaced; checkTimes then works on the
 * finished lists, and the text functions read only its TimeCheck. With a SeriesClock, steps are
 * measured between UTC instants while the report still shows the logger's own times, kept in a
 * parallel list. Records must arrive in file order, since both numbering and steps depend on it.
 */
#include "logger/timecheck.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "logger/recordsource.h"
#include "logger/timebasis.h"

namespace logger {

// The bytes are kept in the order day, month, year, hour, minute; checkLines picks them out again
// by these positions.
UnplacedRecord unplaced(std::int64_t record, const LogRecord& r) {
    return {record, {r.Day(), r.Month(), r.Year(), r.Hour(), r.Minute()}};
}

std::string recordTimeText(const LogRecord& r, CalendarFormat calendar) {
    return dateText(r.Day(), r.Month(), r.Year(), calendar) + ' ' + timeText(r.Hour(), r.Minute());
}

std::string instantText(Minutes t, CalendarFormat calendar) {
    const auto [date, minuteOfDay] = calendarOf(t);
    // Back to the record's bytes, so the text is the table's own.
    std::string s = dateText(toBcd(static_cast<unsigned>(date.day())),
                             toBcd(static_cast<unsigned>(date.month())),
                             toBcd(static_cast<int>(date.year()) - 2000), calendar);
    s += ' ';
    s += timeText(toBcd(minuteOfDay / 60), toBcd(minuteOfDay % 60));
    return s;
}

std::string isoInstantText(Minutes t) {
    // The minute of the day splits into hour and minute: 485 gives 08:05.
    const auto [date, minuteOfDay] = calendarOf(t);
    char text[40];  // wide enough for any year the compiler cannot rule out
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

std::string readableInstantText(Minutes t, CalendarFormat calendar) {
    return calendar == CalendarFormat::Iso ? isoInstantText(t) : instantText(t, calendar);
}

TimeValidity validityOf(const TimeCheck& c) {
    const auto invalid = static_cast<std::int64_t>(c.invalid.size());
    // Relies on `invalid` being in file order with numbers from 1: record 1 had no place only if
    // it is the front entry. A record passed over with skip() is in neither list, so the
    // subtraction below counts it as valid.
    const bool firstValid = c.invalid.empty() || c.invalid.front().record != 1;
    return TimeValidity::counted(c.records, c.records - invalid, firstValid);
}

void RecordTimes::add(const LogRecord& r) {
    // Counted before it is stored, so the number handed to unplaced() starts at 1. This overload
    // leaves `labels` empty, which tells checkTimes to show `valid` itself; one RecordTimes must
    // therefore be filled by one overload only.
    ++records;
    if (const auto t = recordInstant(r)) {
        valid.push_back(*t);
    } else {
        invalid.push_back(unplaced(records, r));
    }
}

void RecordTimes::add(const LogRecord& r, SeriesClock& clock) {
    ++records;
    const auto t = clock.instant(r);
    if (!t) {
        invalid.push_back(unplaced(records, r));
        // No instant has two causes: bytes that are no date and time, or a proper time the zone
        // jumps over. The flag keeps them apart for the report.
        invalid.back().skipped = hasValidInstant(r);
        return;
    }
    // Holds a value here, as the clock gives an instant only for a record with a valid date and
    // time.
    const Minutes label = *recordInstant(r);
    const std::int64_t trueInstant = clock.corrected(*t);
    // Only steps that ran forward before correction count; the others turn up as ordinary steps
    // back. Two records 60 s apart between which the clock's offset grows by 60 s get equal true
    // instants and are noted. `labels` cannot be empty here, because it is filled in the same call
    // that sets `lastInstant`.
    if (lastInstant && *t > *lastInstant && trueInstant <= lastTrue) {
        correctedBacks.push_back({records, labels.back(), label, *t});
    }
    // Updated after a step back too, so each record is compared with its direct predecessor, not
    // with the latest time so far.
    lastInstant = *t;
    lastTrue = trueInstant;
    // Instants before clock correction are whole minutes: every offset of the years a
    // logger can write is.
    valid.push_back(static_cast<Minutes>(*t / 60));
    labels.push_back(label);
}

TimeCheck checkTimes(std::span<const Minutes> valid, std::int64_t records,
                     std::vector<UnplacedRecord> invalid, std::span<const Minutes> labels) {
    TimeCheck c;
    c.records = records;
    // Taken over before the early return, so a series without one placed record still reports its
    // unplaced ones.
    c.invalid = std::move(invalid);
    if (valid.empty()) {
        return c;
    }
    // `label` and `valid` share their indices, so given labels must be as many as the valid times.
    const std::span<const Minutes> label = labels.empty() ? valid : labels;
    c.first = label.front();
    c.last = label.back();

    // Steps are nearly always the same one: a cached slot spares the hash on most records.
    std::unordered_map<Minutes, std::int64_t> frequency;
    Minutes cachedStep = 0;
    std::int64_t* cachedCount = nullptr;
    for (std::size_t i = 1; i < valid.size(); ++i) {
        const Minutes step = valid[i] - valid[i - 1];
        if (step <= 0) {
            c.backs.push_back({label[i - 1], label[i]});
            continue;
        }
        if (cachedCount == nullptr || step != cachedStep) {
            cachedStep = step;
            // The pointer outlives later insertions: an unordered_map may rehash, but its elements
            // stay where they are.
            cachedCount = &frequency[step];
        }
        ++*cachedCount;
    }
    if (frequency.empty()) {
        return c;
    }
    // The order puts the higher count first and, on a tie, the shorter step, so the result does
    // not hang on the map's iteration order. Steps 5, 5, 10, 10 give 5.
    const auto best =
        std::min_element(frequency.begin(), frequency.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
    const Minutes interval = best->first;
    c.interval = interval;
    for (std::size_t i = 1; i < valid.size(); ++i) {
        const Minutes step = valid[i] - valid[i - 1];
        if (step > interval) {
            // Rounds up in whole numbers: with an interval of 10, a step of 20 misses 1 record,
            // and one of 25 gives 34 / 10 - 1 = 2. The interval is positive, so the division is
            // defined and steps back never get here.
            const std::int64_t missing = (step + interval - 1) / interval - 1;
            c.gaps.push_back({label[i - 1], label[i], missing});
            c.missing += missing;
        }
    }
    return c;
}

TimeCheck checkTimes(const RecordTimes& times) {
    TimeCheck c = checkTimes(times.valid, times.records, times.invalid, times.labels);
    // The other overload sees only times and labels, so these are carried over here.
    c.correctedBacks = times.correctedBacks;
    return c;
}

TimeCheck checkRecords(RecordSource& source) {
    RecordTimes times;
    while (source.next()) {
        if (source.conflict()) {
            // Still counted, so the numbers of later records remain their places in the series.
            times.skip();
        } else {
            times.add(source.record());
        }
    }
    source.close();
    return checkTimes(times);
}

TimeCheck checkRecords(RecordSource& source, SeriesClock& clock, const std::string& basis) {
    RecordTimes times;
    while (source.next()) {
        if (source.conflict()) {
            times.skip();
        } else {
            // The clock remembers the previous instant to choose within a repeated hour, so it has
            // to meet the records in series order.
            times.add(source.record(), clock);
        }
    }
    source.close();
    TimeCheck c = checkTimes(times);
    c.basis = basis;
    return c;
}

std::string basisLine(const TimeCheck& c) {
    return c.basis.empty() ? std::string() : "basis: " + c.basis + '\n';
}

std::string checkReport(const std::string& fileText, const TimeCheck& c, CalendarFormat calendar,
                        bool listInvalid) {
    return basisLine(c) + "file: " + fileText + '\n' + checkLines(c, calendar, listInvalid, {});
}

std::string checkLines(const TimeCheck& c, CalendarFormat calendar, bool listInvalid,
                       const std::string& beforeGaps) {
    // A missing value leaves its key with nothing after it, so the block has the same lines for
    // every file.
    const auto text = [calendar](const std::optional<Minutes>& t) {
        return t ? instantText(*t, calendar) : std::string();
    };
    std::string s;
    s += "records: " + std::to_string(c.records) + '\n';
    s += "first: " + text(c.first) + '\n';
    s += "last: " + text(c.last) + '\n';
    s += "interval: " + (c.interval ? std::to_string(*c.interval) : std::string()) + '\n';
    s += "gaps: " + std::to_string(c.gaps.size()) + '\n';
    s += "missing: " + std::to_string(c.missing) + '\n';
    s += "back: " + std::to_string(c.backs.size()) + '\n';
    s += "invalid: " + std::to_string(c.invalid.size()) + '\n';
    s += beforeGaps;
    for (const auto& g : c.gaps) {
        s += "gap: " + instantText(g.from, calendar) + " -> " + instantText(g.to, calendar) + " (" +
             std::to_string(g.missing) + " missing)\n";
    }
    for (const auto& b : c.backs) {
        s += "back: " + instantText(b.from, calendar) + " -> " + instantText(b.to, calendar) + '\n';
    }
    for (const auto& b : c.correctedBacks) {
        s += "corrected back: " + instantText(b.from, calendar) + " -> " +
             instantText(b.to, calendar) + '\n';
    }
    // Without the list of every record lacking a valid time, those the basis skips are
    // named: their bytes are a valid date and time, so "invalid:" alone would not find them.
    if (!listInvalid) {
        for (const auto& u : c.invalid) {
            if (u.skipped) {
                s += "no instant: " + dateText(u.bytes[0], u.bytes[1], u.bytes[2], calendar) + ' ' +
                     timeText(u.bytes[3], u.bytes[4]) + " (the zone skips it)\n";
            }
        }
    }
    if (listInvalid) {
        for (const auto& u : c.invalid) {
            s += "invalid record " + std::to_string(u.record) + ": " +
                 dateText(u.bytes[0], u.bytes[1], u.bytes[2], calendar) + ' ' +
                 timeText(u.bytes[3], u.bytes[4]) + '\n';
        }
    }
    s += '\n';
    return s;
}

std::vector<std::string> clockWarnings(const TimeCheck& c, const SeriesClock& clock,
                                       std::span<const ClockCheck> checks,
                                       CalendarFormat calendar) {
    std::vector<std::string> warnings;
    if (!c.correctedBacks.empty()) {
        const TimeCheck::CorrectedBack& b = c.correctedBacks.front();
        warnings.push_back(
            "the clock checks make the UTC times run back at record " + std::to_string(b.record) +
            " (" + instantText(b.to, calendar) + "), " + clock.checksAround(b.instant) +
            (c.correctedBacks.size() > 1 ? " (" + std::to_string(c.correctedBacks.size()) +
                                               " times in all; the check lists them)"
                                         : std::string()));
    }
    if (c.first && c.last) {
        // The last record can lie before the first in time, so the length is taken without sign
        // and the ends are put in order.
        const Minutes length = *c.last > *c.first ? *c.last - *c.first : *c.first - *c.last;
        const Minutes from = std::min(*c.first, *c.last);
        const Minutes to = std::max(*c.first, *c.last);
        for (const ClockCheck& k : checks) {
            // For records from minute 1000 to 1500, checks before 500 or after 2000 are named;
            // exactly 500 passes. With a single record the length is 0, and a check at any other
            // minute is named. The sums are done in 64 bits to keep them from overflowing.
            if (std::int64_t{k.loggerTime} < std::int64_t{from} - length) {
                warnings.push_back("the clock check \"" + k.text +
                                   "\" lies more than the series' length before its first "
                                   "record (" +
                                   instantText(from, calendar) + ")");
            } else if (std::int64_t{k.loggerTime} > std::int64_t{to} + length) {
                warnings.push_back("the clock check \"" + k.text +
                                   "\" lies more than the series' length after its last "
                                   "record (" +
                                   instantText(to, calendar) + ")");
            }
        }
    }
    return warnings;
}

}  // namespace logger
