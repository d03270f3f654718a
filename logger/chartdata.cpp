#include "logger/chartdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "logger/serial.h"

namespace logger {

double ChartData::axisOf(double t) const {
    if (stretches.empty()) {
        return t;
    }
    // The first stretch that holds it; between two, the later one's offset.
    for (const AxisStretch& s : stretches) {
        if (t <= s.to) {
            return t + static_cast<double>(s.shift);
        }
    }
    return t + static_cast<double>(stretches.back().shift);
}

double ChartData::timeOf(double a) const {
    if (stretches.empty()) {
        return a;
    }
    for (const AxisStretch& s : stretches) {
        if (a <= static_cast<double>(s.to + s.shift)) {
            return std::max(a - static_cast<double>(s.shift), static_cast<double>(s.from));
        }
    }
    return a - static_cast<double>(stretches.back().shift);
}

std::size_t ChartData::bytesHeld() const {
    std::size_t bytes = (times.capacity() + axis.capacity()) * sizeof(Minutes);
    for (const auto& s : series) {
        bytes += s.numbers.capacity() * sizeof(std::int32_t) +
                 s.flags.capacity() * sizeof(std::uint16_t);
    }
    return bytes;
}

SeriesSummary summarize(const Series& s) {
    SeriesSummary r;
    long double sum = 0;
    for (std::size_t i = 0; i < s.numbers.size(); ++i) {
        const std::int32_t n = s.numbers[i];
        // The first record seeds both extremes; after that the strict comparisons keep the
        // earliest of equal numbers: 5, 3, 3 gives minAt 1.
        if (r.count == 0 || n < r.min) {
            r.min = n;
            r.minAt = i;
        }
        if (r.count == 0 || n > r.max) {
            r.max = n;
            r.maxAt = i;
        }
        sum += n;
        ++r.count;
    }
    if (r.count > 0) {
        // llround takes halves away from zero: -1 and -2 average to -1.5 and give -2.
        r.mean = static_cast<std::int32_t>(std::llround(sum / r.count));
    }
    return r;
}

CounterUse counterUse(const Series& s) {
    CounterUse u;
    if (s.numbers.empty()) {
        return u;
    }
    // Eight decimal digits: a drop by more than half of them is the counter running over.
    constexpr std::int64_t kHalfRange = 50'000'000;
    for (std::size_t i = 1; i < s.numbers.size(); ++i) {
        // Widened to 64 bits so the difference cannot overflow.
        const std::int64_t drop = std::int64_t{s.numbers[i - 1]} - s.numbers[i];
        if (drop > 0) {
            // The first drop settles the kind, and later records are not looked at. From
            // 99,999,990 to 5 the drop is 99,999,985, a Wrap; from 1,200 to 0 it is a Back.
            u.kind = drop > kHalfRange ? CounterUse::Kind::Wrap : CounterUse::Kind::Back;
            u.at = i;
            return u;
        }
    }
    u.kind = CounterUse::Kind::Consumption;
    u.consumption = std::int64_t{s.numbers.back()} - s.numbers.front();
    return u;
}

namespace {

// A place on the chart's axis still to be found.
constexpr Minutes kNoInstant = std::numeric_limits<Minutes>::min();

// Whole minutes of seconds since 2000, for instants before 2000 too.
std::int64_t floorMinutes(UtcSeconds t) {
    return t >= 0 ? t / 60 : -((-t + 59) / 60);
}

// The columns of the table that hold numbers, as its heading row names them.
void addNumericSeries(ChartData& d, const LogHeader& h) {
    const ColumnPlan plan(h, !d.extSerial.empty());
    for (std::size_t i = 0; i < ColumnPlan::kColumns; ++i) {
        const TableColumn& c = plan[i];
        if (c.numeric()) {
            d.series.push_back(Series{.column = c,
                                      .title = std::string(c.heading),
                                      .factor = c.factor(),
                                      .numbers = {},
                                      .conflictNumbers = {},
                                      .place = i,
                                      .flagged = false,
                                      .flags = {},
                                      .conflictFlags = {}});
        }
    }
}

// Room for every record the files can hold, so nothing is moved while it fills.
void reserveRoom(ChartData& d, std::size_t room, const ChartTimes& times) {
    d.times.reserve(room);
    if (times.basis && !times.utc) {
        d.axis.reserve(room);
    }
    for (auto& s : d.series) {
        s.numbers.reserve(room);
        if (s.flagged) {
            s.flags.reserve(room);
        }
    }
}

// In a basis the check has times of its own: the instants, told in the axis' times.
struct BasisReading {
    BasisReading(const TimeBasis& basis, const std::vector<ClockCheck>& clockChecks)
        : clock(basis, clockChecks) {}

    SeriesClock clock;
    std::vector<Minutes> checkValid;
    std::vector<Minutes> checkLabels;
    std::vector<UnplacedRecord> checkInvalid;
    // The offset the series' first record is read with.
    std::optional<Minutes> firstShift;
    // Where the clock checks make a true instant no later than the one before though the
    // instant before correction is later, as the check of the series finds it; the last
    // placed record's two instants.
    std::vector<TimeCheck::CorrectedBack> correctedBacks;
    std::optional<std::int64_t> lastInstant;
    std::int64_t lastTrue = 0;
};

void noteBasis(ChartData& d, const ChartTimes& times) {
    d.basis = times.basis->text();
    for (const auto& c : times.clockChecks) {
        d.clockChecks.push_back(c.text);
    }
    d.utc = times.utc;
}

// On the logger's axis, where the record read at `instant` and shown at `t` is drawn: a
// stretch starts where the offset against the series' first record changes.
void drawAtShift(ChartData& d, BasisReading& b, Minutes instant, Minutes t) {
    const Minutes shift = instant - t;
    if (!b.firstShift) {
        b.firstShift = shift;
    }
    const Minutes drawnShift = shift - *b.firstShift;
    if (d.stretches.empty() || d.stretches.back().shift != drawnShift) {
        d.stretches.push_back({t, t, drawnShift, d.times.size()});
    }
    d.stretches.back().to = std::max(d.stretches.back().to, t);
    d.axis.push_back(t + drawnShift);
}

// Reads record number `record` in the basis for the check and the axis; returns its time
// on the axis: `t`, the logger's, or its instant in UTC on the UTC axis.
std::optional<Minutes> readInBasis(ChartData& d, BasisReading& b, const LogRecord& r, bool conflict,
                                   std::int64_t record, std::optional<Minutes> t) {
    // A join's conflicting record stands out of the time sequence, as in the check: it is
    // read on its own, as the first of a series would be.
    SeriesClock::Cursor alone;
    const auto instant =
        conflict ? b.clock.instantAfter(r, std::nullopt, alone) : b.clock.instant(r);
    const std::optional<std::int64_t> trueInstant =
        instant ? std::optional<std::int64_t>(b.clock.corrected(*instant)) : std::nullopt;
    if (d.utc) {
        // Rounded to the nearest minute, halves up, as the axis counts minutes.
        t = trueInstant
                ? std::optional<Minutes>(static_cast<Minutes>(floorMinutes(*trueInstant + 30)))
                : std::nullopt;
    }
    if (instant && t) {
        if (!conflict) {
            // Told in the axis' times, as the check's gaps are.
            if (b.lastInstant && *instant > *b.lastInstant && *trueInstant <= b.lastTrue) {
                b.correctedBacks.push_back({record, b.checkLabels.back(), *t, *instant});
            }
            b.lastInstant = *instant;
            b.lastTrue = *trueInstant;
            b.checkValid.push_back(static_cast<Minutes>(floorMinutes(*instant)));
            b.checkLabels.push_back(*t);
            if (!d.utc) {
                drawAtShift(d, b, static_cast<Minutes>(floorMinutes(*instant)), *t);
            }
        }
    } else {
        b.checkInvalid.push_back(unplaced(record, r));
        if (t && !d.utc && !conflict) {
            d.axis.push_back(kNoInstant);  // placed once the stretches are known
        }
    }
    return t;
}

// The flag of series s among a record's flags (by the table's columns 3 to 8).
std::uint16_t flagOf(const Series& s, const std::array<std::uint16_t, 6>& flags) {
    return s.place >= 2 && s.place < 8 ? flags[s.place - 2] : 2;
}

// Adds a record with a time to the series, or to the conflicts of a join.
void keepRecord(ChartData& d, const LogRecord& r, Minutes t, bool conflict, bool& boundaryDue,
                const std::array<std::uint16_t, 6>* flags) {
    if (conflict) {
        d.conflictTimes.push_back(t);
        for (auto& s : d.series) {
            s.conflictNumbers.push_back(s.column.number(r));
            if (flags != nullptr && s.flagged) {
                s.conflictFlags.push_back(flagOf(s, *flags));
            }
        }
        return;
    }
    if (boundaryDue) {
        d.boundaries.push_back(t);
        boundaryDue = false;
    }
    d.times.push_back(t);
    for (auto& s : d.series) {
        s.numbers.push_back(s.column.number(r));
        if (flags != nullptr && s.flagged) {
            s.flags.push_back(flagOf(s, *flags));
        }
    }
}

void settleAxis(ChartData& d) {
    // One offset throughout: the logger's times are drawn as they stand.
    if (d.stretches.size() < 2) {
        d.stretches.clear();
        d.axis.clear();
        d.axis.shrink_to_fit();
        return;
    }
    // A record without an instant (a time the zone skips) keeps the offset of the stretch
    // it stands in, and no place beyond the next record's, so the line runs on.
    std::size_t at = d.stretches.size() - 1;
    Minutes next = std::numeric_limits<Minutes>::max();
    for (std::size_t i = d.axis.size(); i-- > 0;) {
        while (at > 0 && i < d.stretches[at].first) {
            --at;
        }
        if (d.axis[i] == kNoInstant) {
            d.axis[i] = std::min(d.times[i] + d.stretches[at].shift, next);
        }
        next = d.axis[i];
    }
}

// Gives back the room reserved for records that were not there.
void shrinkToRecords(ChartData& d, std::size_t room) {
    if (d.times.size() < room / 2) {
        d.times.shrink_to_fit();
        d.axis.shrink_to_fit();
        for (auto& s : d.series) {
            s.numbers.shrink_to_fit();
            s.flags.shrink_to_fit();
        }
    }
}

}  // namespace

ChartData loadChart(RecordSource& source, const ChartTimes& times, ValueFlags* flags) {
    const LogHeader& h = source.header();
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(source.sizeBound(), 0));
    ChartData d;
    d.baseSerial = serialNumber(h.BaseSerialText());
    d.extSerial = serialNumber(h.ExtSerialText());
    addNumericSeries(d, h);
    if (flags != nullptr) {
        for (auto& s : d.series) {
            s.flagged = s.place >= 2 && flags->judges(s.place - 2);
        }
    }
    reserveRoom(d, room, times);
    std::optional<BasisReading> inBasis;
    if (times.basis) {
        inBasis.emplace(*times.basis, times.clockChecks);
        noteBasis(d, times);
    }

    std::int64_t records = 0;
    std::vector<UnplacedRecord> invalid;
    // A joined series marks where each later download's records begin.
    std::size_t file = 0;
    bool boundaryDue = false;
    while (source.next()) {
        const LogRecord& r = source.record();
        ++records;
        // Every record is flagged, placed or not, so the flags' pass runs with this one.
        std::array<std::uint16_t, 6> recordFlags{};
        if (flags != nullptr) {
            recordFlags = flags->next(r, source.conflict());
        }
        if (source.file() != file) {
            file = source.file();
            boundaryDue = true;
        }
        std::optional<Minutes> t = recordInstant(r);
        if (inBasis) {
            t = readInBasis(d, *inBasis, r, source.conflict(), records, t);
        }
        if (!t) {
            invalid.push_back(unplaced(records, r));
            continue;
        }
        keepRecord(d, r, *t, source.conflict(), boundaryDue,
                   flags != nullptr ? &recordFlags : nullptr);
    }
    source.close();
    settleAxis(d);
    shrinkToRecords(d, room);
    if (inBasis) {
        d.check = checkTimes(inBasis->checkValid, records, std::move(inBasis->checkInvalid),
                             inBasis->checkLabels);
        d.check.basis = *d.basis;
        d.check.correctedBacks = std::move(inBasis->correctedBacks);
    } else {
        d.check = checkTimes(d.times, records, std::move(invalid));
    }
    d.join = source.joinFigures();
    return d;
}

int slotOf(double t, const TimeView& view) {
    // Floor, not a plain cast, which would pull -0.5 to 0 and so into the view. The bounds are
    // tested on the double, before the cast, as a far-off time may not fit an int. With 10
    // columns, x = 9.9 gives slot 10 and x = 10 gives slot 11.
    const double x = std::floor(view.xOf(t));
    if (x < 0) {
        return 0;
    }
    if (x >= view.columns) {
        return view.columns + 1;
    }
    return static_cast<int>(x) + 1;
}

void placeRecords(std::span<const Minutes> times, const TimeView& view,
                  std::vector<std::int32_t>& slots) {
    slots.resize(times.size());
    const double start = view.start;
    const double perMinute = 1.0 / view.minutesPerColumn;
    const double columns = view.columns;
    const auto right = static_cast<std::int32_t>(view.columns + 1);
    std::size_t nearestLeft = times.size();
    std::size_t nearestRight = times.size();
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double x = (times[i] - start) * perMinute;
        if (x < 0) {
            // times.size() stands for "none yet". Among equal times the strict comparison keeps
            // the first in the file.
            if (nearestLeft == times.size() || times[i] > times[nearestLeft]) {
                nearestLeft = i;
            }
            // Provisional: which record is nearest is known only after the loop, which then
            // overwrites that one entry.
            slots[i] = -1;
        } else if (x >= columns) {
            if (nearestRight == times.size() || times[i] < times[nearestRight]) {
                nearestRight = i;
            }
            slots[i] = -1;
        } else {
            slots[i] = static_cast<std::int32_t>(x) + 1;
        }
    }
    if (nearestLeft != times.size()) {
        slots[nearestLeft] = 0;
    }
    if (nearestRight != times.size()) {
        slots[nearestRight] = right;
    }
}

void reduceSeries(std::span<const std::int32_t> slots, std::span<const std::int32_t> numbers,
                  int columns, std::vector<Column>& out) {
    reduceSeries(slots, numbers, 0, columns + 1, out);
}

std::vector<std::pair<std::size_t, std::size_t>> forwardRuns(std::span<const Minutes> times) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= times.size(); ++i) {
        // The end of the data closes the last run, and testing it first keeps times[i] from being
        // read past the end. Equal times stay in one run: 10, 20, 15, 30 gives [0, 2) and [2, 4).
        if (i == times.size() || times[i] < times[i - 1]) {
            runs.emplace_back(begin, i);
            begin = i;
        }
    }
    return runs;
}

void reduceSeries(std::span<const std::int32_t> slots, std::span<const std::int32_t> numbers,
                  int firstSlot, int lastSlot, std::vector<Column>& out) {
    out.assign(static_cast<std::size_t>(std::max(lastSlot - firstSlot + 1, 0)), Column{});
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::int32_t slot = slots[i];
        // With firstSlot at 0 or above, this also drops the records marked -1.
        if (slot < firstSlot || slot > lastSlot) {
            continue;
        }
        Column& c = out[static_cast<std::size_t>(slot - firstSlot)];
        const std::int32_t n = numbers[i];
        if (!c.has) {
            // The first record must seed lo and hi, or the zeros of an empty Column would count as
            // data. `first` is not touched again.
            c = {n, n, n, n, true};
        } else {
            c.lo = std::min(c.lo, n);
            c.hi = std::max(c.hi, n);
            c.last = n;
        }
    }
}

void gapBreaks(std::span<const TimeCheck::Gap> gaps, const TimeView& view,
               std::vector<std::uint8_t>& breaks) {
    breaks.assign(static_cast<std::size_t>(view.columns) + 2, 0);
    for (const auto& g : gaps) {
        const int from = slotOf(g.from, view);
        const int to = slotOf(g.to, view);
        // A gap that starts and ends in one slot breaks nothing, which also covers gaps wholly to
        // one side of the view.
        if (to > from) {
            breaks[static_cast<std::size_t>(to)] = 1;
        }
    }
}

}  // namespace logger
