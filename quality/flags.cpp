#include "quality/flags.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quality {

namespace {

constexpr std::array<std::string_view, kTests> kTestNames = {"range", "spike", "rate",
                                                             "flat",  "back",  "manual"};

// What the tests of one value gave, as the combined flag needs it: the tests that failed,
// those that found it suspect, and whether any found it good.
struct Verdict {
    std::uint8_t fail = 0;
    std::uint8_t suspect = 0;
    bool good = false;

    void add(std::uint8_t code, Test t) {
        if (code == 4) {
            fail |= causeBit(t);
        } else if (code == 3) {
            suspect |= causeBit(t);
        } else if (code == 1) {
            good = true;
        }
    }
    // A test that ran: failed, found suspect, or else good.
    void mark(bool failed, bool suspicious, Test t) {
        const unsigned bit = static_cast<unsigned>(t);
        fail |= static_cast<std::uint8_t>(unsigned{failed} << bit);
        suspect |= static_cast<std::uint8_t>(unsigned{suspicious} << bit);
        good |= !(failed | suspicious);
    }
    Flag flag() const {
        if (fail != 0) {
            return {.code = 4, .causes = fail};
        }
        if (suspect != 0) {
            return {.code = 3, .causes = suspect};
        }
        return {.code = static_cast<std::uint8_t>(good ? 1 : 2), .causes = 0};
    }
};

// Whether a change of `change` (>= 0) over `minutes` (>= 1) exceeds `perMinute` times the
// minutes. Thresholds are at most 10^15 and changes below 10^12, so the product is taken only
// where it cannot overflow, and where it could it is far above any change.
bool exceeds(std::int64_t change, std::int64_t perMinute, std::int64_t minutes) {
    constexpr std::int64_t kMaxMinutes = 9000;
    return minutes <= kMaxMinutes ? change > perMinute * minutes
                                  : change >= 1 && perMinute <= (change - 1) / minutes;
}

std::int64_t distance(std::int64_t a, std::int64_t b) {
    return a > b ? a - b : b - a;
}

// The values of the flat window in the order they came that can still be its largest (or
// smallest): a monotonic queue in a ring that holds the longest window's records, so its
// memory is fixed when the test is set. Its room is not cleared ahead, and a queue of one
// value moves back to its start, so a drifting series touches a few lines of it only.
template <typename Keeps>
class MonotonicQueue {
  public:
    explicit MonotonicQueue(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) {
            size *= 2;
        }
        ring_ = std::make_unique_for_overwrite<Entry[]>(size);
        size_ = size;
        mask_ = size - 1;
    }
    void reset() {
        head_ = 0;
        tail_ = 0;
    }
    void push(std::int64_t index, std::int64_t v) {
        while (tail_ != head_ && !Keeps()(at(tail_ - 1).value, v)) {
            --tail_;
        }
        if (tail_ == head_) {
            head_ = 0;
            tail_ = 0;
        }
        at(tail_) = {index, v};
        ++tail_;
    }
    // The queue of this value alone.
    void only(std::int64_t index, std::int64_t v) {
        ring_[0] = {index, v};
        head_ = 0;
        tail_ = 1;
    }
    void dropBefore(std::int64_t index) {
        while (at(head_).index < index) {
            ++head_;
        }
        if (tail_ - head_ == 1 && head_ != 0) {
            ring_[0] = at(head_);
            head_ = 0;
            tail_ = 1;
        }
    }
    std::pair<std::int64_t, std::int64_t> front() const {
        return {at(head_).index, at(head_).value};
    }
    // The queue as push() leaves it after the values `value(from)` to `value(count - 1)`:
    // those each later value falls short of (Keeps), found from the latest back.
    template <typename Value>
    void rebuild(std::int64_t from, std::int64_t count, const Value& value) {
        std::size_t kept = 0;
        for (std::int64_t j = count - 1; j >= from; --j) {
            const std::int64_t v = value(j);
            if (kept == 0 || Keeps()(v, ring_[size_ - kept].value)) {
                ++kept;
                ring_[size_ - kept] = {j, v};
            }
        }
        tail_ = size_;
        head_ = size_ - kept;
    }

  private:
    struct Entry {
        std::int64_t index;
        std::int64_t value;
    };
    Entry& at(std::size_t i) { return ring_[i & mask_]; }
    const Entry& at(std::size_t i) const { return ring_[i & mask_]; }

    std::unique_ptr<Entry[]> ring_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// The flat test of one quantity: the earliest record of the time sequence from which the
// values up to the latest lie within the tolerance (max - min <= tolerance), never further
// back than the longest level's window. The spread only grows as a window reaches further
// back, so a level of N records holds at record n exactly when n - N is not before it, and
// as n moves on it only moves on: two pointers over the largest and smallest values, a few
// steps per record whatever the levels, and a look back from a block's start ends where
// the values first spread.
class FlatRun {
  public:
    FlatRun(std::int64_t longest, std::int64_t tolerance)
        : longest_(longest),
          tolerance_(tolerance),
          max_(static_cast<std::size_t>(longest) + 2),
          min_(static_cast<std::size_t>(longest) + 2) {}
    void reset() {
        max_.reset();
        min_.reset();
        start_ = 0;
        any_ = false;
    }
    void push(std::int64_t index, std::int64_t v) {
        // A step beyond the tolerance from the record before starts the window anew: the
        // usual case of a drifting value, in a few steps.
        if (any_ && distance(v, last_) > tolerance_) {
            last_ = v;
            start_ = index;
            max_.only(index, v);
            min_.only(index, v);
            return;
        }
        any_ = true;
        last_ = v;
        max_.push(index, v);
        min_.push(index, v);
        start_ = std::max(start_, index - longest_);
        max_.dropBefore(start_);
        min_.dropBefore(start_);
        // The older of the two extremes leaves the window, and every value before it.
        while (max_.front().second - min_.front().second > tolerance_) {
            start_ = std::min(max_.front().first, min_.front().first) + 1;
            max_.dropBefore(start_);
            min_.dropBefore(start_);
        }
    }
    // Whether the window of record `index` and the `records` before it is flat.
    bool holds(std::int64_t index, std::int64_t records) const { return index - records >= start_; }
    // As push() for the indices 0 to count - 1 leaves it, from the latest back to where the
    // values spread.
    template <typename Value>
    void rebuild(std::int64_t count, const Value& value) {
        reset();
        if (count == 0) {
            return;
        }
        const std::int64_t oldest = std::max<std::int64_t>(0, count - 1 - longest_);
        std::int64_t high = value(count - 1);
        std::int64_t low = high;
        std::int64_t j = count - 1;
        while (j > oldest) {
            const std::int64_t v = value(j - 1);
            if (std::max(high, v) - std::min(low, v) > tolerance_) {
                break;
            }
            high = std::max(high, v);
            low = std::min(low, v);
            --j;
        }
        start_ = j;
        any_ = true;
        last_ = value(count - 1);
        max_.rebuild(j, count, value);
        min_.rebuild(j, count, value);
    }

  private:
    std::int64_t longest_;
    std::int64_t tolerance_;
    MonotonicQueue<std::greater<>> max_;  // keeps a value above the new one
    MonotonicQueue<std::less<>> min_;
    std::int64_t start_ = 0;
    std::int64_t last_ = 0;  // the latest value, once there is one
    bool any_ = false;
};

}  // namespace

struct FlagPass::State {
    std::optional<Point> previous;
    std::int64_t regularRun = 0;  // regular steps just before the current record
    std::int64_t sequence = 0;    // records of the time sequence passed
    std::array<std::optional<FlatRun>, kQuantities> windows;
    std::vector<const SequencePoint*> lookBack;  // flagBlock's, kept for its room

    void reset() {
        previous.reset();
        regularRun = 0;
        sequence = 0;
        for (auto& w : windows) {
            if (w) {
                w->reset();
            }
        }
    }
};

std::string_view testName(Test t) {
    return kTestNames.at(static_cast<std::size_t>(t));
}

namespace {

// Every cell text a flag can have, by code (0 to 4) and set of causes, so a table's cell is
// one copy of a fixed size rather than a text put together a test at a time.
struct FlagCellText {
    std::array<char, kMaxFlagText> text{};
    std::uint8_t size = 0;
};
inline constexpr std::size_t kCauseSets = std::size_t{1} << kTests;
inline constexpr std::uint8_t kTabledCodes = 5;

constexpr char* spellFlag(char* p, Flag f) {
    *p++ = static_cast<char>('0' + f.code);
    bool first = true;
    for (std::size_t t = 0; t < kTests; ++t) {
        if ((f.causes & causeBit(static_cast<Test>(t))) != 0) {
            *p++ = first ? ' ' : '+';
            first = false;
            for (const char c : kTestNames[t]) {
                *p++ = c;
            }
        }
    }
    return p;
}

constexpr auto kFlagTexts = [] {
    std::array<FlagCellText, kTabledCodes * kCauseSets> table{};
    for (std::uint8_t code = 0; code < kTabledCodes; ++code) {
        for (std::size_t causes = 0; causes < kCauseSets; ++causes) {
            FlagCellText& cell = table[code * kCauseSets + causes];
            char* const begin = cell.text.data();
            const char* const end =
                spellFlag(begin, {.code = code, .causes = static_cast<std::uint8_t>(causes)});
            cell.size = static_cast<std::uint8_t>(end - begin);
        }
    }
    return table;
}();

}  // namespace

char* putFlagText(char* p, Flag f) {
    if (f.code < kTabledCodes && f.causes < kCauseSets) {
        const FlagCellText& cell = kFlagTexts[f.code * kCauseSets + f.causes];
        std::memcpy(p, cell.text.data(), kMaxFlagText);
        return p + cell.size;
    }
    return spellFlag(p, f);
}

std::string flagText(Flag f) {
    std::array<char, kMaxFlagText> buffer{};
    return {buffer.data(), putFlagText(buffer.data(), f)};
}

std::string causeText(std::uint8_t causes) {
    const std::string s = flagText({.code = 0, .causes = causes});
    return s.size() > 2 ? s.substr(2) : std::string();
}

std::int64_t thousandthsOf(const logger::TableColumn& column, const logger::LogRecord& r) {
    const std::int64_t n = column.number(r);
    switch (column.kind) {
        case logger::TableColumn::Kind::Reading:
            // Dividers are 1, 10, 100 or 1000: the quotient is whole.
            switch (column.divider) {
                case 1:
                    return n * 1000;
                case 10:
                    return n * 100;
                case 100:
                    return n * 10;
                case 1000:
                    return n;
                default:
                    return n * 1000 / column.divider;
            }
        case logger::TableColumn::Kind::Temperature:
            return n * 100;
        case logger::TableColumn::Kind::Counter:
            return n * 1000;
        default:
            return 0;
    }
}

namespace {

// logger::recordInstant, with the day of the last date kept in `date` and `day`.
std::optional<logger::Minutes> localInstant(const logger::LogRecord& r, std::uint32_t& date,
                                            std::optional<std::int32_t>& day) {
    const std::uint32_t bytes =
        std::uint32_t{r.Day()} | std::uint32_t{r.Month()} << 8 | std::uint32_t{r.Year()} << 16;
    if (bytes != date) {
        date = bytes;
        day = logger::recordDay(r);
    }
    if (!day) {
        return std::nullopt;
    }
    // logger::recordMinuteOfDay, inline: it is asked of every record.
    const int hour = logger::decimalBcd(r.Hour());
    const int minute = logger::decimalBcd(r.Minute());
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return static_cast<logger::Minutes>(*day * 1440 + hour * 60 + minute);
}

}  // namespace

std::optional<logger::Minutes> intervalOf(const PassOpener& open, const SeriesTiming& timing) {
    // The check's interval (logger::checkTimes) without the check's lists: the most frequent
    // positive step between successive instants of the time sequence, the smallest on a tie.
    const std::unique_ptr<logger::RecordSource> source = open();
    std::optional<logger::SeriesClock> clock;
    if (!timing.basis.local()) {
        clock.emplace(timing.basis, timing.clockChecks);
    }
    std::unordered_map<logger::Minutes, std::int64_t> frequency;
    logger::Minutes cachedStep = 0;
    std::int64_t* cachedCount = nullptr;
    std::optional<logger::Minutes> last;
    std::uint32_t date = 0xFFFFFFFF;
    std::optional<std::int32_t> day;
    while (source->next()) {
        if (source->conflict()) {
            continue;
        }
        std::optional<logger::Minutes> t;
        if (clock) {
            if (const auto instant = clock->instant(source->record())) {
                t = static_cast<logger::Minutes>(*instant / 60);
            }
        } else {
            t = localInstant(source->record(), date, day);
        }
        if (!t) {
            continue;
        }
        if (last && *t > *last) {
            const logger::Minutes step = *t - *last;
            if (cachedCount == nullptr || step != cachedStep) {
                cachedStep = step;
                cachedCount = &frequency[step];
            }
            ++*cachedCount;
        }
        last = t;
    }
    source->close();
    if (frequency.empty()) {
        return std::nullopt;
    }
    return std::min_element(frequency.begin(), frequency.end(),
                            [](const auto& a, const auto& b) {
                                return a.second != b.second ? a.second > b.second
                                                            : a.first < b.first;
                            })
        ->first;
}

namespace {

constexpr std::int64_t kNoLow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNoHigh = std::numeric_limits<std::int64_t>::max();

bool anySpike(const Settings& settings) {
    return std::any_of(settings.quantities.begin(), settings.quantities.end(),
                       [](const std::optional<QuantityTests>& t) { return t && t->spike; });
}

}  // namespace

FlagPass::Compiled FlagPass::compile(const QuantityTests& tests) {
    Compiled c;
    c.failLow = c.suspectLow = kNoLow;
    c.failHigh = c.suspectHigh = kNoHigh;
    c.spikeFail = c.spikeSuspect = kNoHigh;
    if (tests.range) {
        c.range = true;
        if (tests.range->fail) {
            c.failLow = tests.range->fail->low;
            c.failHigh = tests.range->fail->high;
        }
        if (tests.range->suspect) {
            c.suspectLow = tests.range->suspect->low;
            c.suspectHigh = tests.range->suspect->high;
        }
    }
    if (tests.spike) {
        c.spike = true;
        c.spikeFail = tests.spike->fail.value_or(kNoHigh);
        c.spikeSuspect = tests.spike->suspect.value_or(kNoHigh);
    }
    c.rate = tests.rate.has_value();
    if (tests.flat) {
        c.flat = true;
        c.flatFail = tests.flat->fail.value_or(0);
        c.flatSuspect = tests.flat->suspect.value_or(0);
    }
    if (tests.rate) {
        c.rateFail = tests.rate->fail.has_value();
        c.rateSuspect = tests.rate->suspect.has_value();
        c.rateFailPerMinute = tests.rate->fail.value_or(0);
        c.rateSuspectPerMinute = tests.rate->suspect.value_or(0);
    }
    if (tests.back) {
        c.back = true;
        c.backFails = tests.back->fail;
    }
    return c;
}

FlagPass::FlagPass(const Settings& settings, const logger::ColumnPlan& plan,
                   std::optional<logger::Minutes> interval,
                   std::unique_ptr<logger::RecordSource> ahead, const SeriesTiming& timing)
    : interval_(interval), ahead_(std::move(ahead)) {
    for (std::size_t q = 0; q < kQuantities; ++q) {
        columns_[q] = plan[columnOf(q)];
        if (settings.quantities[q] && hasQuantity(plan, q) && settings.quantities[q]->any()) {
            tests_[q] = settings.quantities[q];
            tested_[q] = true;
            if (const auto& flat = tests_[q]->flat) {
                lookBack_ =
                    std::max({lookBack_, flat->fail.value_or(0), flat->suspect.value_or(0)});
            }
            compiled_[q] = compile(*tests_[q]);
            testedList_[testedCount_++] = static_cast<std::uint8_t>(q);
        }
    }
    if (!timing.basis.local()) {
        times_.clock.emplace(timing.basis, timing.clockChecks);
        aheadTimes_.clock.emplace(timing.basis, timing.clockChecks);
    }
    if (!ahead_) {
        aheadEnded_ = true;
    }
}

FlagPass::FlagPass(const Settings& settings, const logger::ColumnPlan& plan, const PassOpener& open,
                   const SeriesTiming& timing)
    : FlagPass(settings, plan, intervalOf(open, timing), anySpike(settings) ? open() : nullptr,
               timing) {}

// Chunks of flags found on the thread, taken in turn by next(); a few chunks ahead at most,
// so memory stays flat however far the caller lags.
struct FlagPass::Finder {
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::size_t kChunksAhead = 8;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<RecordFlags>> chunks;
    bool done = false;
    bool stop = false;
    std::exception_ptr error;
    std::vector<RecordFlags> current;
    std::size_t taken = 0;

    void end() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::unique_ptr<FlagPass::State> FlagPass::newState() const {
    auto state = std::make_unique<State>();
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (tested_[q] && tests_[q]->flat) {
            const FlatTest& flat = *tests_[q]->flat;
            state->windows[q].emplace(std::max(flat.fail.value_or(0), flat.suspect.value_or(0)),
                                      flat.tolerance);
        }
    }
    return state;
}

FlagPass::~FlagPass() {
    if (finder_) {
        finder_->end();
    }
}

void FlagPass::findOnThread(const PassOpener& open) {
    finder_ = std::make_unique<Finder>();
    Finder& f = *finder_;
    f.thread = std::thread([this, &f, open] {
        try {
            const std::unique_ptr<logger::RecordSource> source = open();
            bool more = true;
            while (more) {
                std::vector<RecordFlags> chunk;
                chunk.reserve(Finder::kChunk);
                while (chunk.size() < Finder::kChunk && (more = source->next())) {
                    chunk.push_back(flagsOf(source->record(), source->conflict()));
                }
                std::unique_lock lock(f.mutex);
                f.changed.wait(lock,
                               [&f] { return f.stop || f.chunks.size() < Finder::kChunksAhead; });
                if (f.stop) {
                    break;
                }
                f.chunks.push_back(std::move(chunk));
                lock.unlock();
                f.changed.notify_all();
            }
            source->close();
            if (ahead_) {
                ahead_->close();
                ahead_.reset();
            }
        } catch (...) {
            const std::lock_guard lock(f.mutex);
            f.error = std::current_exception();
        }
        {
            const std::lock_guard lock(f.mutex);
            f.done = true;
        }
        f.changed.notify_all();
    });
}

void FlagPass::close() {
    if (finder_) {
        finder_->end();
        const std::exception_ptr error = finder_->error;
        finder_.reset();
        if (error) {
            std::rethrow_exception(error);
        }
    }
    if (ahead_) {
        ahead_->close();
        ahead_.reset();
    }
}

std::optional<logger::Minutes> FlagPass::instantOf(const logger::LogRecord& r, bool conflict,
                                                   Times& times) {
    // As the check reads them: a conflict never reaches the clock.
    if (conflict) {
        return std::nullopt;
    }
    if (!times.clock) {
        return localInstant(r, times.date, times.day);
    }
    const auto t = times.clock->instant(r);
    return t ? std::optional<logger::Minutes>(static_cast<logger::Minutes>(*t / 60)) : std::nullopt;
}

FlagPass::Point FlagPass::pointOf(const logger::LogRecord& r, logger::Minutes t) const {
    Point p;
    p.t = t;
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (tested_[q]) {
            p.v[q] = thousandthsOf(columns_[q], r);
        }
    }
    return p;
}

bool FlagPass::regular(logger::Minutes from, logger::Minutes to) const {
    const logger::Minutes step = to - from;
    return interval_ && step > 0 && step <= *interval_;
}

void FlagPass::readAhead(std::int64_t wanted) {
    while (ahead_->next()) {
        const logger::LogRecord& r = ahead_->record();
        if (const auto t = instantOf(r, ahead_->conflict(), aheadTimes_)) {
            // Only the point the caller waits for is worked out: a block passes over the
            // rest of its records here.
            if (++aheadSequence_ < wanted) {
                continue;
            }
            if (!nextPoint_) {
                nextPoint_ = std::make_unique<Point>();
            }
            *nextPoint_ = pointOf(r, *t);
            return;
        }
    }
    aheadEnded_ = true;
    nextPoint_.reset();
}

const RecordFlags& FlagPass::next(const logger::LogRecord& r, bool conflict) {
    if (!finder_) {
        flagsOf(r, conflict);
        manual_.apply(r, flags_);
        return flags_;
    }
    Finder& f = *finder_;
    if (f.taken == f.current.size()) {
        std::unique_lock lock(f.mutex);
        f.changed.wait(lock, [&f] { return !f.chunks.empty() || f.done; });
        if (f.chunks.empty()) {
            if (f.error) {
                std::rethrow_exception(f.error);
            }
            throw std::logic_error("the flags' pass ended before the caller's");
        }
        f.current = std::move(f.chunks.front());
        f.chunks.pop_front();
        f.taken = 0;
        lock.unlock();
        f.changed.notify_all();
    }
    // The thread writes flags_ as it finds them: the caller's copy is a member of its own.
    taken_ = f.current[f.taken++];
    manual_.apply(r, taken_);
    return taken_;
}

const RecordFlags& FlagPass::flagsOf(const logger::LogRecord& r, bool conflict) {
    const std::optional<logger::Minutes> t = instantOf(r, conflict, times_);
    if (!t) {
        flags_ = rangeFlags(r);
        return flags_;
    }
    if (!state_) {
        state_ = newState();
    }
    // The next record of the time sequence, for the spike: the pass ahead stops on it.
    while (!aheadEnded_ && aheadSequence_ < sequence_ + 2) {
        readAhead(sequence_ + 2);
    }
    const Point* next = aheadSequence_ == sequence_ + 2 ? nextPoint_.get() : nullptr;
    flags_ = {};
    sequenceFlags(*state_, pointOf(r, *t), next, &flags_);
    ++sequence_;
    return flags_;
}

RecordFlags FlagPass::rangeFlags(const logger::LogRecord& r) const {
    RecordFlags flags{};
    for (std::size_t k = 0; k < testedCount_; ++k) {
        const std::size_t q = testedList_[k];
        const Compiled& c = compiled_[q];
        if (c.range) {
            const std::int64_t v = thousandthsOf(columns_[q], r);
            Verdict verdict;
            verdict.add(v < c.failLow || v > c.failHigh         ? 4
                        : v < c.suspectLow || v > c.suspectHigh ? 3
                                                                : 1,
                        Test::Range);
            flags[q] = verdict.flag();
        }
    }
    return flags;
}

void FlagPass::sequenceFlags(State& state, const Point& current, const Point* next,
                             RecordFlags* out) const {
    const std::optional<Point>& previous = state.previous;
    const bool afterRegular = previous && regular(previous->t, current.t);
    state.regularRun = afterRegular ? state.regularRun + 1 : 0;
    const bool spikeTried = afterRegular && next && regular(current.t, next->t);
    const logger::Minutes step = previous ? current.t - previous->t : 0;

    for (std::size_t k = 0; k < testedCount_; ++k) {
        const std::size_t q = testedList_[k];
        const Compiled& c = compiled_[q];
        const std::int64_t v = current.v[q];
        if (out == nullptr) {
            if (c.flat) {
                state.windows[q]->push(state.sequence, v);
            }
            continue;
        }
        // Each test's outcome as bits, without a branch on the values where it can be.
        Verdict verdict;
        if (c.range) {
            const bool failed = (v < c.failLow) | (v > c.failHigh);
            verdict.mark(failed, !failed && ((v < c.suspectLow) | (v > c.suspectHigh)),
                         Test::Range);
        }
        if (c.spike && spikeTried) {
            const std::int64_t above = v - previous->v[q];
            const std::int64_t beyond = v - next->v[q];
            const bool peak = ((above > 0) & (beyond > 0)) | ((above < 0) & (beyond < 0));
            const std::int64_t height =
                peak ? std::min(distance(v, previous->v[q]), distance(v, next->v[q])) : 0;
            const bool failed = height > c.spikeFail;
            verdict.mark(failed, !failed && height > c.spikeSuspect, Test::Spike);
        }
        if (c.rate && afterRegular) {
            const std::int64_t change = distance(v, previous->v[q]);
            const bool failed = c.rateFail && exceeds(change, c.rateFailPerMinute, step);
            verdict.mark(failed,
                         !failed && c.rateSuspect && exceeds(change, c.rateSuspectPerMinute, step),
                         Test::Rate);
        }
        if (c.flat) {
            std::uint8_t code = 2;
            FlatRun& w = *state.windows[q];
            w.push(state.sequence, v);
            // fail first; suspect where fail is not set or did not hold.
            if (c.flatFail != 0 && state.regularRun >= c.flatFail) {
                code = w.holds(state.sequence, c.flatFail) ? 4 : 1;
            }
            if (c.flatSuspect != 0 && code != 4 && state.regularRun >= c.flatSuspect) {
                code = w.holds(state.sequence, c.flatSuspect) ? 3 : 1;
            }
            if (code != 2) {
                verdict.mark(code == 4, code == 3, Test::Flat);
            }
        }
        if (c.back && previous) {
            const bool back = v < previous->v[q];
            verdict.mark(back && c.backFails, back && !c.backFails, Test::Back);
        }
        (*out)[q] = verdict.flag();
    }
    state.previous = current;
    ++state.sequence;
}

void FlagPass::lookBackTo(State& state, const std::vector<const Point*>& points) const {
    // What sequenceFlags() without flags would keep of these points from a reset state,
    // found from the latest back: only the regular run's length and the flat windows.
    const auto count = static_cast<std::int64_t>(points.size());
    if (count == 0) {
        return;
    }
    state.previous = *points.back();
    state.sequence = count;
    std::int64_t run = 0;
    for (std::int64_t j = count - 1; j > 0 && regular(points[j - 1]->t, points[j]->t); --j) {
        ++run;
    }
    state.regularRun = run;
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (tested_[q] && tests_[q]->flat) {
            state.windows[q]->rebuild(count, [&points, q](std::int64_t j) {
                return points[static_cast<std::size_t>(j)]->v[q];
            });
        }
    }
}

void FlagPass::prepareBlock(std::span<const logger::LogRecord> records,
                            std::span<const std::uint8_t> conflicts, BlockContext& out) {
    // Only the instants are read here, in series order (a time basis's clock needs it); the
    // thread that flags the block works out its points.
    out.instants.resize(records.size());
    auto points = std::make_shared<BlockPoints>();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // follow() has had the clock read the first ones already.
        if (!followed_.empty()) {
            out.instants[i] = followed_.front();
            followed_.pop_front();
        } else {
            out.instants[i] = instantOf(records[i], conflicts[i] != 0, times_);
        }
        if (out.instants[i]) {
            ++points->count;
        }
    }
    sequence_ += static_cast<std::int64_t>(points->count);
    // The time sequence's first record after the block, for the spike of its last.
    if (callerFollows_) {
        out.after.reset();
        afterOpen_ = ahead_ != nullptr;
    } else {
        afterByPass(out);
    }
    out.before.assign(recent_.begin(), recent_.end());
    recentPoints_ += static_cast<std::int64_t>(points->count);
    recent_.push_back(points);
    out.points = std::move(points);
    while (recentPoints_ - static_cast<std::int64_t>(recent_.front()->count) > lookBack_) {
        recentPoints_ -= static_cast<std::int64_t>(recent_.front()->count);
        recent_.pop_front();
    }
}

void FlagPass::follow(const logger::LogRecord& r, bool conflict, BlockContext& out) {
    const std::optional<logger::Minutes> t = instantOf(r, conflict, times_);
    followed_.push_back(t);
    if (t) {
        out.after = pointOf(r, *t);
        afterOpen_ = false;
    }
}

void FlagPass::afterByPass(BlockContext& out) {
    out.after.reset();
    afterOpen_ = false;
    if (ahead_) {
        while (!aheadEnded_ && aheadSequence_ < sequence_ + 1) {
            readAhead(sequence_ + 1);
        }
        if (aheadSequence_ == sequence_ + 1) {
            out.after = *nextPoint_;
        }
    }
}

void FlagPass::workOutPoints(std::span<const logger::LogRecord> records,
                             const BlockContext& context) const {
    BlockPoints& own = *context.points;
    // Later blocks wait for these points, so they are said to be ready however this ends:
    // a block that failed ends the run before any later one is written.
    struct Ready {
        const FlagPass& pass;
        BlockPoints& points;
        ~Ready() {
            {
                const std::lock_guard lock(pass.statesMutex_);
                points.ready = true;
            }
            pass.pointsReady_.notify_all();
        }
    } ready{*this, own};
    own.points.clear();
    own.points.reserve(own.count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (context.instants[i]) {
            own.points.push_back(pointOf(records[i], *context.instants[i]));
        }
    }
}

void FlagPass::waitForEarlierPoints(const BlockContext& context) const {
    // Each earlier block was taken by a thread before this block was, and works out its
    // points before it waits for any, so they come.
    std::unique_lock lock(statesMutex_);
    pointsReady_.wait(lock, [&context] {
        return std::all_of(context.before.begin(), context.before.end(),
                           [](const auto& b) { return b->ready; });
    });
}

std::unique_ptr<FlagPass::State> FlagPass::stateAfterEarlierBlocks(
    const BlockContext& context) const {
    std::unique_ptr<State> state;
    {
        const std::lock_guard lock(statesMutex_);
        if (!states_.empty()) {
            state = std::move(states_.back());
            states_.pop_back();
        }
    }
    if (!state) {
        state = newState();
    }
    state->reset();
    // The tests look back at most lookBack_ records: the earlier blocks' last ones bring
    // the state to where the pass in series order has it.
    std::int64_t before = 0;
    for (const auto& points : context.before) {
        before += static_cast<std::int64_t>(points->points.size());
    }
    std::int64_t skip = std::max<std::int64_t>(0, before - lookBack_);
    std::vector<const Point*>& back = state->lookBack;
    back.clear();
    for (const auto& points : context.before) {
        for (const Point& p : points->points) {
            if (skip > 0) {
                --skip;
                continue;
            }
            back.push_back(&p);
        }
    }
    lookBackTo(*state, back);
    return state;
}

void FlagPass::giveBack(std::unique_ptr<State> state) const {
    const std::lock_guard lock(statesMutex_);
    states_.push_back(std::move(state));
}

void FlagPass::flagBlock(std::span<const logger::LogRecord> records, const BlockContext& context,
                         std::vector<RecordFlags>& out) const {
    workOutPoints(records, context);
    waitForEarlierPoints(context);
    std::unique_ptr<State> state = stateAfterEarlierBlocks(context);
    out.resize(records.size());
    // A copy of its own: the log book's flags keep where the last record fell, and blocks
    // are flagged on several threads at once.
    const ManualFlags manual = manual_;
    const std::vector<Point>& points = context.points->points;
    std::size_t k = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!context.instants[i]) {
            out[i] = rangeFlags(records[i]);
            continue;
        }
        const Point* next = k + 1 < points.size() ? &points[k + 1]
                            : context.after       ? &*context.after
                                                  : nullptr;
        out[i] = {};
        sequenceFlags(*state, points[k], next, &out[i]);
        ++k;
    }
    if (!manual.empty()) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            manual.apply(records[i], out[i]);
        }
    }
    giveBack(std::move(state));
}

void FlagTally::add(const logger::LogRecord& r, const RecordFlags& flags) {
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (!tested_[q]) {
            continue;
        }
        const Flag f = flags[q];
        Counts& c = counts_[q];
        switch (f.code) {
            case 1:
                ++c.good;
                break;
            case 3:
                ++c.suspect;
                break;
            case 4:
                ++c.fail;
                break;
            default:
                ++c.notEvaluated;
                break;
        }
        if (f.code != 3 && f.code != 4) {
            open_[q] = false;
            continue;
        }
        std::vector<Stretch>& s = stretches_[q];
        if (open_[q] && s.back().flag == f) {
            s.back().last = r;
            ++s.back().records;
        } else {
            s.push_back({.first = r, .last = r, .flag = f, .records = 1});
            open_[q] = true;
        }
    }
}

void FlagPass::overlay(ManualFlags manual) {
    manual_ = std::move(manual);
}

std::array<bool, kQuantities> FlagPass::judged() const {
    std::array<bool, kQuantities> judged = tested_;
    for (std::size_t q = 0; q < kQuantities; ++q) {
        judged[q] = judged[q] || manual_.named()[q];
    }
    return judged;
}

FlagTally tallySeries(logger::RecordSource& source, FlagPass& flags) {
    FlagTally tally(flags.judged());
    while (source.next()) {
        tally.add(source.record(), flags.next(source.record(), source.conflict()));
    }
    source.close();
    flags.close();
    return tally;
}

std::string checkLines(const std::string& settingsName, const FlagTally& tally,
                       logger::CalendarFormat calendar) {
    std::string s = "qc: " + settingsName + '\n';
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (!tally.tested()[q]) {
            continue;
        }
        const FlagTally::Counts& c = tally.counts(q);
        s += "qc " + std::string(quantityName(q)) + ": " + std::to_string(c.good) + " good, " +
             std::to_string(c.suspect) + " suspect, " + std::to_string(c.fail) + " fail, " +
             std::to_string(c.notEvaluated) + " not evaluated\n";
    }
    for (std::size_t q = 0; q < kQuantities; ++q) {
        for (const FlagTally::Stretch& st : tally.stretches(q)) {
            s += "flagged: " + logger::recordTimeText(st.first, calendar) + " -> " +
                 logger::recordTimeText(st.last, calendar) + ' ' + std::string(quantityName(q)) +
                 ' ' + flagText(st.flag) + " (" + std::to_string(st.records) + ")\n";
        }
    }
    return s;
}

std::string withQualityLines(const std::string& report, const std::string& lines) {
    if (report.size() >= 2 && report.compare(report.size() - 2, 2, "\n\n") == 0) {
        return report.substr(0, report.size() - 1) + lines + '\n';
    }
    return report + lines;
}

}  // namespace quality
