/*
 * Sums a series of records up into one row per hour, day or month and writes the rows as CSV or
 * HTML. The records are read twice: planPeriods finds the commonest step between records and the
 * last record that falls back into an earlier period, then readPeriods gathers the figures and
 * hands the rows out in ascending order, gaps included. Both passes must skip the same records,
 * since the plan names a record by its running index. Periods are whole numbers that grow with
 * time, so ordering and gap filling are integer arithmetic. PeriodCells turns the figures into
 * text cells, and writePeriodText sends them row by row to an Output.
 */
#include "convert/periods.h"

#include <chrono>
#include <limits>
#include <map>
#include <unordered_map>

#include "convert/htmlframe.h"
#include "convert/outputtarget.h"
#include "convert/rows.h"
#include "logger/recordtime.h"
#include "logger/timebasis.h"
#include "platform/textfile.h"
#include "quality/settings.h"

namespace convert {

using logger::TableColumn;

namespace {

// Division rounded down instead of towards zero, so that times before the zero point get periods
// of their own: minute -1 is in hour -1, where plain division would put it in hour 0 together with
// minute 1.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The period a time falls in: minutes on the logger's clock, or seconds of UTC. A month
// needs the calendar, asked once a day.
class PeriodOf {
  public:
    explicit PeriodOf(PeriodKind every) : every_(every) {}

    // Hours come straight from the minutes; days and months both go through the day number.
    // Minutes here and seconds in ofSeconds must count from the same day zero, as both end in
    // ofDay.
    std::int64_t ofMinutes(std::int64_t minutes) {
        return every_ == PeriodKind::Hour ? floorDiv(minutes, 60) : ofDay(floorDiv(minutes, 1440));
    }
    std::int64_t ofSeconds(std::int64_t seconds) {
        return every_ == PeriodKind::Hour ? floorDiv(seconds, 3600)
                                          : ofDay(floorDiv(seconds, 86'400));
    }

  private:
    // Months are numbered from January 2000 as 0: March 2024 is 24 * 12 + 3 - 1 = 290, and
    // December 1999 is -1. PeriodCells::start undoes exactly this numbering, so the two must
    // change together.
    std::int64_t ofDay(std::int64_t day) {
        if (every_ == PeriodKind::Day) {
            return day;
        }
        if (day != day_) {
            const std::chrono::year_month_day date{logger::dayOfNumber(day)};
            day_ = day;
            month_ = (static_cast<int>(date.year()) - 2000) * 12 +
                     static_cast<int>(static_cast<unsigned>(date.month())) - 1;
        }
        return month_;
    }

    PeriodKind every_;
    // A day number that no division by 1440 or 86400 can yield, so the first record always
    // computes its month.
    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t month_ = 0;
};

// The time sequence of a pass in the job's basis: a record's period, or none for a record
// out of the sequence. The same records as the check's, read alike.
class SequencePeriods {
  public:
    SequencePeriods(const ConvertJob& job, PeriodKind every)
        : clock_(seriesClock(job)), periodOf_(every) {}

    // With a clock the period is taken from UTC seconds, without one from the minutes the logger
    // showed. None means the record belongs to no period, and the caller must pass over it.
    std::optional<std::int64_t> periodOf(const logger::LogRecord& r) {
        if (clock_) {
            const auto t = clock_->trueInstant(r);
            return t ? std::optional<std::int64_t>(periodOf_.ofSeconds(*t)) : std::nullopt;
        }
        const auto t = logger::recordInstant(r);
        return t ? std::optional<std::int64_t>(periodOf_.ofMinutes(*t)) : std::nullopt;
    }

  private:
    std::optional<logger::SeriesClock> clock_;
    PeriodOf periodOf_;
};

// Rounds num / den half away from zero; den > 0.
std::int64_t roundedQuotient(std::int64_t num, std::int64_t den) {
    // The sign is taken off first, so that both directions round alike: 5 / 2 gives (10 + 2) / 4 =
    // 3, and -5 / 2 gives -3. Negating as unsigned keeps even the smallest 64-bit value defined.
    const bool negative = num < 0;
    const std::uint64_t a =
        negative ? 0 - static_cast<std::uint64_t>(num) : static_cast<std::uint64_t>(num);
    const auto d = static_cast<std::uint64_t>(den);
    const std::uint64_t q = (2 * a + d) / (2 * d);
    return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

// A number of `decimals` places kept as a whole number of them, with the separator.
std::string fixedText(std::int64_t scaled, int decimals, std::string_view dec) {
    // With 2 decimals, 5 becomes "0.05" and -2155 becomes "-21.55". The sign is written on its
    // own, as the whole part of -5 is 0 and would lose it. `decimals` must be at least 1: the
    // remainder has at least one digit, and the padding count is unsigned.
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i) {
        unit *= 10;
    }
    const std::uint64_t a =
        scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string s = scaled < 0 ? "-" : "";
    s += std::to_string(a / static_cast<std::uint64_t>(unit));
    s += dec;
    const std::string part = std::to_string(a % static_cast<std::uint64_t>(unit));
    // Leading zeros of the fraction, which to_string drops: 1005 with 3 decimals leaves the
    // remainder 5 and needs "00" before it to read 1.005.
    s.append(static_cast<std::size_t>(decimals) - part.size(), '0');
    s += part;
    return s;
}

// Day and month carry no leading zero: 5 March 2024 is "5.3.2024", or "2024-3-5" with the Iso
// calendar.
std::string dateOfDay(std::int64_t day, logger::CalendarFormat calendar) {
    const std::chrono::year_month_day date{logger::dayOfNumber(day)};
    const std::string y = std::to_string(static_cast<int>(date.year()));
    const std::string m = std::to_string(static_cast<unsigned>(date.month()));
    const std::string d = std::to_string(static_cast<unsigned>(date.day()));
    return calendar == logger::CalendarFormat::Iso ? y + '-' + m + '-' + d : d + '.' + m + '.' + y;
}

// Only the minutes are padded: minute 65 of the day is "1:05".
std::string timeOfMinute(int minuteOfDay) {
    const int minute = minuteOfDay % 60;
    return std::to_string(minuteOfDay / 60) + (minute < 10 ? ":0" : ":") + std::to_string(minute);
}

}  // namespace

// Matches the exact lower-case words that periodWord gives back; any other word yields none.
std::optional<PeriodKind> periodKindOf(std::string_view word) {
    if (word == "hour") {
        return PeriodKind::Hour;
    }
    if (word == "day") {
        return PeriodKind::Day;
    }
    if (word == "month") {
        return PeriodKind::Month;
    }
    return std::nullopt;
}

std::string_view periodWord(PeriodKind kind) {
    return kind == PeriodKind::Hour ? "hour" : kind == PeriodKind::Day ? "day" : "month";
}

// Takes one to three digits and nothing else, so no sign or space, and the number cannot overflow.
// "0" and "100" are accepted, "101" is not, and leading zeros do no harm: "007" is 7.
std::optional<int> completePercentOf(std::string_view word) {
    if (word.empty() || word.size() > 3) {
        return std::nullopt;
    }
    int n = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n <= 100 ? std::optional<int>(n) : std::nullopt;
}

std::string_view quantityName(std::size_t q) {
    return quality::quantityName(q);
}

// The first pass: nothing is written, and only the step counts and a few running values are kept,
// whatever the number of records. The plan fits a later readPeriods only for the same records, the
// same job basis and the same kind of period.
PeriodPlan planPeriods(logger::RecordSource& source, const ConvertJob& job, PeriodKind every,
                       PeriodGauge* gauge) {
    std::optional<logger::SeriesClock> clock = seriesClock(job);
    PeriodOf periodOf(every);
    PeriodPlan plan;
    // Steps are nearly always the same one: a cached slot spares the hash on most records.
    std::unordered_map<std::int64_t, std::int64_t> frequency;
    std::int64_t cachedStep = 0;
    // Points into `frequency`. The pointer outlives later insertions because an unordered_map does
    // not move its elements when it rehashes.
    std::int64_t* cachedCount = nullptr;
    std::optional<std::int64_t> previous;  // minutes, before clock correction
    // Counts only records that are no conflict and have an instant. readPeriods counts by the same
    // rule and compares its count with lastLate, so a skip added to one loop must be added to the
    // other.
    std::int64_t index = 0;
    std::optional<std::int64_t> latest;
    while (source.next()) {
        if (gauge != nullptr) {
            gauge->recordRead();
        }
        if (source.conflict()) {
            continue;
        }
        const logger::LogRecord& r = source.record();
        std::int64_t minutes = 0;
        std::int64_t period = 0;
        if (clock) {
            const auto t = clock->instant(r);
            if (!t) {
                continue;
            }
            // Instants before clock correction are whole minutes: every offset of the years
            // a logger can write is.
            minutes = floorDiv(*t, 60);
            // Only the period takes the corrected instant. The step is measured on the uncorrected
            // minutes, so the correction has no part in the interval found.
            period = periodOf.ofSeconds(clock->corrected(*t));
        } else {
            const auto t = logger::recordInstant(r);
            if (!t) {
                continue;
            }
            minutes = *t;
            period = periodOf.ofMinutes(*t);
        }
        // Repeated times and jumps backwards are not steps of the recording and are left out, but
        // `previous` still moves on, so the next step is measured from the new time.
        if (previous && minutes > *previous) {
            const std::int64_t step = minutes - *previous;
            if (cachedCount == nullptr || step != cachedStep) {
                cachedStep = step;
                cachedCount = &frequency[step];
            }
            ++*cachedCount;
        }
        previous = minutes;
        // A record is late when its period lies before the greatest one seen so far. For the
        // periods 3, 4, 3, 4 the record of index 2 is late; from index 3 on nothing falls behind
        // period 4, and row 3 can be written.
        if (latest && period < *latest) {
            plan.lastLate = index;
        }
        latest = latest ? std::max(*latest, period) : period;
        ++index;
    }
    source.close();
    // The ordering puts the highest count first and, among equal counts, the shorter step. Without
    // that second rule a tie would hang on the hash map's order: steps of 5 and 10 minutes seen
    // three times each give 5.
    const auto best =
        std::min_element(frequency.begin(), frequency.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
    // No forward step was seen, as with a single record: the plan then names no interval.
    if (best != frequency.end()) {
        plan.interval = static_cast<logger::Minutes>(best->first);
    }
    return plan;
}

namespace {

// A quantity the period values use, and its column.
struct UsedQuantity {
    std::size_t q;
    const TableColumn* column;
};

// The values' mean, minimum and maximum of a period take one record, but for the quantities
// the flags fail in it.
void addValues(PeriodFigures& f, const std::vector<UsedQuantity>& values,
               const logger::LogRecord& r, FailedSet failed) {
    for (const UsedQuantity& u : values) {
        // Bit q of the set stands for quantity q. A failed quantity is left out alone; the
        // record's other quantities still count.
        if ((failed >> u.q & 1) != 0) {
            continue;
        }
        QuantityFigures& g = f.q[u.q];
        const std::int32_t v = u.column->number(r);
        // The first value sets both bounds, since starting from 0 would give a false minimum or
        // maximum. Until then `min` and `max` mean nothing, so readers must look at `n` first.
        if (g.n == 0) {
            g.min = v;
            g.max = v;
        } else {
            g.min = std::min(g.min, v);
            g.max = std::max(g.max, v);
        }
        ++g.n;
        g.sum += v;
    }
}

// A counter's consumption is counted between records in series order: a step between two
// records neither of which the flags fail for it.
class CounterSteps {
  public:
    // Must see the records in the order they are read, across period borders too: a step belongs
    // whole to the period of its later record. The readings 100, 107, 3, 5 make three steps with a
    // consumption of 7 + 2 = 9 and one set back.
    void add(PeriodFigures& f, const std::vector<UsedQuantity>& counters,
             const logger::LogRecord& r, FailedSet failed) {
        for (const UsedQuantity& u : counters) {
            const std::int32_t v = u.column->number(r);
            // One failed reading drops the steps on both sides of it: for 100, 999 (failed), 107
            // neither step counts, and the 7 between the good readings is not made up for.
            if (hasPrevious_ && ((failed | previousFailed_) >> u.q & 1) == 0) {
                QuantityFigures& g = f.q[u.q];
                // An unchanged reading is a step too. It lets dataRow tell a consumption of 0 from
                // a period without a usable step, whose cells stay empty.
                ++g.steps;
                if (v > previous_[u.q]) {
                    // Widened before subtracting, as the difference of two 32-bit readings may not
                    // fit in 32 bits.
                    g.consumption += std::int64_t{v} - previous_[u.q];
                } else if (v < previous_[u.q]) {
                    ++g.setBack;
                }
            }
            // Stored also when the reading failed; previousFailed_ then keeps the next step from
            // using it.
            previous_[u.q] = v;
        }
        previousFailed_ = failed;
        hasPrevious_ = true;
    }

  private:
    std::array<std::int32_t, kQuantities> previous_{};
    FailedSet previousFailed_ = 0;
    bool hasPrevious_ = false;
};

}  // namespace

// The second pass. Calls `row` once for each period from the first to the last, in ascending
// order, and returns the validity gathered over all records read, conflicts and records without a
// period included.
logger::TimeValidity readPeriods(logger::RecordSource& source, const ConvertJob& job,
                                 const PeriodOptions& options, const PeriodPlan& plan,
                                 const std::function<void(const PeriodFigures&)>& row,
                                 PeriodGauge* gauge) {
    // `values` and `counters` keep pointers to these columns, so the plan must live until the last
    // record is read.
    const logger::ColumnPlan columns(source.header(), !job.extSerial.empty());
    std::vector<UsedQuantity> values;
    std::vector<UsedQuantity> counters;
    // Sorts the quantities by how they are summed up: counters by their steps, other numeric
    // columns by mean, minimum and maximum. A column that is neither takes no part.
    for (std::size_t q = 0; q < kQuantities; ++q) {
        const TableColumn& c = columns[kFirstQuantityColumn + q];
        if (c.kind == TableColumn::Kind::Counter) {
            counters.push_back({q, &c});
        } else if (c.numeric()) {
            values.push_back({q, &c});
        }
    }

    SequencePeriods sequence(job, options.every);
    // The periods begun but not yet written. Up to the plan's last late record they all stay here,
    // because that record may still add to an old one; afterwards they leave as soon as a later
    // period begins.
    std::map<std::int64_t, PeriodFigures> open;
    // The period after the last row written; none before the first row, so that no empty rows come
    // ahead of the first period with records.
    std::optional<std::int64_t> nextRow;
    // Every period before `below`, those between without records as empty rows.
    const auto writeBelow = [&](std::int64_t below) {
        while (!open.empty() && open.begin()->first < below) {
            const auto it = open.begin();
            // Fills the gap: with rows 5 and 8 next to each other, 6 and 7 are written as empty
            // rows between them.
            for (std::int64_t p = nextRow.value_or(it->first); p < it->first; ++p) {
                PeriodFigures empty;
                empty.period = p;
                row(empty);
            }
            row(it->second);
            nextRow = it->first + 1;
            open.erase(it);
        }
    };

    logger::TimeValidity validity;
    PeriodFigures* current = nullptr;
    std::int64_t index = 0;
    CounterSteps steps;
    while (source.next()) {
        if (gauge != nullptr) {
            gauge->recordRead();
        }
        const logger::LogRecord& r = source.record();
        validity.add(r);
        // Asked before the skips below, so that the flags are given every record in turn,
        // conflicts among them. Moving the call down would change the sequence they see.
        const FailedSet failed =
            options.failed != nullptr ? options.failed->next(r, source.conflict()) : 0;
        if (source.conflict()) {
            continue;
        }
        const auto period = sequence.periodOf(r);
        if (!period) {
            continue;
        }
        // A record after the last late one starts a period no later record goes back
        // before, and it differs from the one before it.
        if (current == nullptr || current->period != *period) {
            if (index > plan.lastLate) {
                writeBelow(*period);
            }
            // Must follow writeBelow at once, which may have erased the period `current` pointed
            // to. Otherwise the pointer stays good, since a std::map keeps its elements in place
            // while others come and go.
            current = &open[*period];
            current->period = *period;
        }
        ++index;
        // Counts every record of the period, also one with failed quantities, so it can be greater
        // than a quantity's own `n`.
        ++current->records;
        addValues(*current, values, r, failed);
        steps.add(*current, counters, r, failed);
    }
    source.close();
    // The end of the records closes every period still open, whatever the plan said.
    writeBelow(std::numeric_limits<std::int64_t>::max());
    return validity;
}

PeriodCells::PeriodCells(const logger::ColumnPlan& plan, const ConvertJob& job,
                         const PeriodOptions& options, std::optional<logger::Minutes> interval)
    : plan_(plan), job_(job), options_(options), interval_(interval) {
    for (std::size_t q = 0; q < kQuantities; ++q) {
        const TableColumn& c = plan_[kFirstQuantityColumn + q];
        if (!c.numeric()) {
            continue;
        }
        quantities_.push_back(q);
        // A counter takes two cells and any other quantity four. headingRow and dataRow must push
        // the same numbers, or headings, values and colours drift apart.
        const std::size_t cells = c.kind == TableColumn::Kind::Counter ? 2 : 4;
        quantityOfCell_.insert(quantityOfCell_.end(), cells, q);
    }
}

// Label and value in pairs. Without an extension its pair stays as two empty cells, so the later
// pairs keep their places and colourOf can go by position.
std::vector<std::string> PeriodCells::numberRow() const {
    const bool ext = plan_.hasExtension();
    return {"BaseNr.",
            job_.baseSerial,
            ext ? "ExtNr." : "",
            ext ? job_.extSerial : "",
            "Every",
            std::string(periodWord(options_.every)),
            "Times",
            job_.basis.local() ? "logger" : "UTC",
            "Complete from",
            std::to_string(options_.complete) + " %"};
}

std::vector<std::string> PeriodCells::headingRow() const {
    std::vector<std::string> cells = {"Date", "Time", "Records", "Expected"};
    for (const std::size_t q : quantities_) {
        const std::string name(quantityName(q));
        if (plan_[kFirstQuantityColumn + q].kind == TableColumn::Kind::Counter) {
            cells.push_back(name + " consumption");
            cells.push_back(name + " set back");
        } else {
            for (const char* part : {" n", " mean", " min", " max"}) {
                cells.push_back(name + part);
            }
        }
    }
    return cells;
}

// The first day and minute of a period, the reverse of PeriodOf. Hour 49 is day 2 at minute 60,
// month 290 is 1 March 2024, and month -1 comes out as December 1999 thanks to floorDiv.
PeriodCells::Start PeriodCells::start(std::int64_t period) const {
    switch (options_.every) {
        case PeriodKind::Hour:
            return {floorDiv(period, 24),
                    static_cast<int>(period - floorDiv(period, 24) * 24) * 60};
        case PeriodKind::Day:
            return {period, 0};
        case PeriodKind::Month: {
            const auto year = static_cast<int>(2000 + floorDiv(period, 12));
            const auto month = static_cast<unsigned>(period - floorDiv(period, 12) * 12 + 1);
            return {logger::dayNumber(std::chrono::sys_days{std::chrono::year{year} /
                                                            std::chrono::month{month} / 1}),
                    0};
        }
    }
    return {};
}

// How many records a full period holds at the plan's interval: at 10 minutes 6 an hour, 144 a day
// and 4176 in February 2024. The division drops a remainder, so 7 minutes give 8 an hour. None
// without a usable interval.
std::optional<std::int64_t> PeriodCells::expected(std::int64_t period) const {
    if (!interval_ || *interval_ <= 0) {
        return std::nullopt;
    }
    std::int64_t minutes = options_.every == PeriodKind::Hour ? 60 : 1440;
    if (options_.every == PeriodKind::Month) {
        // The length of a month is the distance to the start of the next, so leap years need no
        // rule here.
        minutes = (start(period + 1).day - start(period).day) * 1440;
    }
    return minutes / *interval_;
}

// The order and number of cells must match headingRow. A mean is rounded once, from the whole sum:
// the temperatures 215 and 216 give 431 * 10 / 2 = 2155 and so 21.55, while a reading is also
// divided by its column's divider.
std::vector<std::string> PeriodCells::dataRow(const PeriodFigures& f, std::string_view dec) const {
    const Start s = start(f.period);
    const std::optional<std::int64_t> expect = expected(f.period);
    std::vector<std::string> cells = {dateOfDay(s.day, job_.calendar), timeOfMinute(s.minuteOfDay),
                                      std::to_string(f.records),
                                      expect ? std::to_string(*expect) : std::string()};
    for (const std::size_t q : quantities_) {
        const TableColumn& c = plan_[kFirstQuantityColumn + q];
        const QuantityFigures& g = f.q[q];
        if (c.kind == TableColumn::Kind::Counter) {
            const bool steps = g.steps > 0;
            cells.push_back(steps ? std::to_string(g.consumption) : std::string());
            cells.push_back(steps ? std::to_string(g.setBack) : std::string());
            continue;
        }
        cells.push_back(std::to_string(g.n));
        // Compared in whole numbers to avoid rounding: 90 % of 144 needs 100 * n >= 12960, so 130
        // values are enough and 129 are not. Without an expected count no period is complete; an
        // expected count of 0 is met by a single value.
        const bool complete =
            expect && g.n > 0 && 100 * g.n >= std::int64_t{options_.complete} * *expect;
        if (!complete) {
            // Stands in for mean, minimum and maximum, so that the next quantity stays in its own
            // columns.
            cells.insert(cells.end(), 3, std::string());
            continue;
        }
        // Exact: thousandths of the unit for a reading, hundredths of a degree for a
        // temperature, from the sum of the numbers the table's cells stand for.
        cells.push_back(c.kind == TableColumn::Kind::Temperature
                            ? fixedText(roundedQuotient(g.sum * 10, g.n), 2, dec)
                            : fixedText(roundedQuotient(g.sum * 1000, g.n * c.divider), 3, dec));
        cells.push_back(c.numberText(g.min, dec));
        cells.push_back(c.numberText(g.max, dec));
    }
    return cells;
}

namespace {

constexpr std::string_view kDateColour = "#663333";
constexpr std::string_view kBaseColour = "#336633";
constexpr std::string_view kExtColour = "#333366";

// The page's colours: the logger's date and time for the period's own cells, the base
// device's and the extension's for their quantities.
std::string_view colourOf(const PeriodCells& cells, RowKind kind, std::size_t i) {
    // The number row goes by its pairs: the base device, the extension, then the settings.
    if (kind == RowKind::Number) {
        return i < 2 ? kBaseColour : i < 4 ? kExtColour : kDateColour;
    }
    if (i < 4) {
        return kDateColour;
    }
    // The period's own four cells come first, hence the 4 taken off. Quantities 0 to 2 have the
    // base device's colour, the later ones the extension's.
    return cells.quantityOfCell()[i - 4] < 3 ? kBaseColour : kExtColour;
}

void writeTextRow(platform::TextFile& out, OutputFormat format, RowKind kind,
                  const PeriodCells& periodCells, const std::vector<std::string>& cells) {
    std::string line;
    if (format == OutputFormat::Csv) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                line.push_back(';');
            }
            appendCsvCell(line, cells[i]);
        }
        out.writeLine(line);
        return;
    }
    // As the record table's page: header cells open a bold font element they do not close,
    // and the heading row closes one before its end.
    const bool header = kind != RowKind::Data;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line.append(i == 0 ? "<tr><td>" : "<td>");
        line.append(header ? "<b><font color=\"" : "<font color=\"");
        line.append(colourOf(periodCells, kind, i));
        line.append("\">");
        appendHtmlEscaped(line, cells[i]);
        line.append(header ? "</b></td>" : "</font></td>");
    }
    line.append(kind == RowKind::Heading ? "</font></tr>" : "</tr>");
    out.writeLine(line);
}

}  // namespace

// The plan must come from planPeriods over the same series with the same options.every.
logger::TimeValidity writePeriodText(const ConvertJob& job, const PeriodOptions& options,
                                     const PeriodPlan& plan, logger::RecordSource& source,
                                     logger::Progress& progress, PeriodGauge& gauge) {
    // Opened before any record is read, so a target that is one of the series' own files is
    // refused at the start.
    Output out(job.output, sourcePaths(source));
    const logger::ColumnPlan columns(source.header(), !job.extSerial.empty());
    // Built from the same header and extension choice as the columns inside readPeriods, so both
    // agree on which quantities are counters.
    const PeriodCells cells(columns, job, options, plan.interval);
    if (job.format == OutputFormat::Htm) {
        writeHtmlHead(out.file());
        std::string heading;
        appendHtmlEscaped(heading, kPageHeading);
        writeHtmlTableStart(out.file(), heading, "");
    }
    writeTextRow(out.file(), job.format, RowKind::Number, cells, cells.numberRow());
    writeTextRow(out.file(), job.format, RowKind::Heading, cells, cells.headingRow());
    const logger::TimeValidity validity = readPeriods(
        source, job, options, plan,
        [&](const PeriodFigures& f) {
            writeTextRow(out.file(), job.format, RowKind::Data, cells,
                         cells.dataRow(f, job.decimalSeparator));
        },
        &gauge);
    gauge.finish();
    progress.setState(logger::ProgressState::Finished);
    if (job.format == OutputFormat::Htm) {
        out.file().writeLine("</table>");
        out.file().writeLine("</body>");
        out.file().writeLine("</html>");
    }
    // Has to come last: only here does a file replace the target. If anything before it throws,
    // the temporary file goes away and an existing file stays as it was.
    out.finish();
    return validity;
}

}  // namespace convert
