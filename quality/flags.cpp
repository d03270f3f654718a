#include "quality/flags.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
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

// The order of "worse": 4, then 3, then 1, then 2.
constexpr int rank(std::uint8_t code) {
    return code == 4 ? 3 : code == 3 ? 2 : code == 1 ? 1 : 0;
}

// What the tests of one value gave, by test; 0 where a test did not run.
struct Results {
    std::array<std::uint8_t, kTests> code{};

    Flag combined() const {
        std::uint8_t worst = 0;
        for (const std::uint8_t c : code) {
            if (c != 0 && (worst == 0 || rank(c) > rank(worst))) {
                worst = c;
            }
        }
        Flag f;
        if (worst == 0) {
            return f;
        }
        f.code = worst;
        if (worst == 3 || worst == 4) {
            for (std::size_t t = 0; t < kTests; ++t) {
                if (code[t] == worst) {
                    f.causes |= causeBit(static_cast<Test>(t));
                }
            }
        }
        return f;
    }
};

std::uint8_t rangeCode(const RangeTest& t, std::int64_t v) {
    const auto outside = [v](const std::optional<Bounds>& b) {
        return b && (v < b->low || v > b->high);
    };
    return outside(t.fail) ? 4 : outside(t.suspect) ? 3 : 1;
}

std::uint8_t thresholdCode(const ThresholdTest& t, std::int64_t height) {
    return t.fail && height > *t.fail ? 4 : t.suspect && height > *t.suspect ? 3 : 1;
}

// Whether a change of `change` (>= 0) over `minutes` (>= 1) exceeds `perMinute` times the
// minutes. Thresholds are at most 10^15 and changes below 10^12, so the product is taken only
// where it cannot overflow, and where it could it is far above any change.
bool exceeds(std::int64_t change, std::int64_t perMinute, std::int64_t minutes) {
    constexpr std::int64_t kMaxMinutes = 9000;
    return minutes <= kMaxMinutes ? change > perMinute * minutes
                                  : change >= 1 && perMinute <= (change - 1) / minutes;
}

std::uint8_t rateCode(const ThresholdTest& t, std::int64_t change, std::int64_t minutes) {
    return t.fail && exceeds(change, *t.fail, minutes)         ? 4
           : t.suspect && exceeds(change, *t.suspect, minutes) ? 3
                                                               : 1;
}

std::int64_t distance(std::int64_t a, std::int64_t b) {
    return a > b ? a - b : b - a;
}

// The values of the time sequence in the order they came that can still be the largest
// (or smallest) of a window ending at the latest: a monotonic queue in a ring that holds the
// longer window's records, so its memory is fixed when the test is set. Those of the
// shorter window are the queue's last ones, from a second head.
template <typename Keeps>
class MonotonicQueue {
  public:
    explicit MonotonicQueue(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) {
            size *= 2;
        }
        ring_.resize(size);
        mask_ = size - 1;
    }
    // `oldest`: the first index of the longer window and of the shorter one.
    void reset() {
        head_ = {};
        tail_ = 0;
    }
    void push(std::int64_t index, std::int64_t v, std::int64_t oldestLong,
              std::int64_t oldestShort) {
        while (tail_ != head_[0] && !Keeps()(ring_[(tail_ - 1) & mask_].second, v)) {
            --tail_;
        }
        head_[1] = std::min(head_[1], tail_);
        ring_[tail_ & mask_] = {index, v};
        ++tail_;
        while (ring_[head_[0] & mask_].first < oldestLong) {
            ++head_[0];
        }
        head_[1] = std::max(head_[1], head_[0]);
        while (ring_[head_[1] & mask_].first < oldestShort) {
            ++head_[1];
        }
    }
    // The queue as push() leaves it after the values `value(0)` to `value(count - 1)`, the
    // last with the oldest indices given: the values after the longer window's first that
    // each value later than them falls short of (Keeps), found from the latest back.
    template <typename Value>
    void rebuild(std::int64_t count, const Value& value, std::int64_t oldestLong,
                 std::int64_t oldestShort) {
        const std::size_t end = ring_.size();
        std::size_t kept = 0;
        for (std::int64_t j = count - 1; j >= std::max<std::int64_t>(0, oldestLong); --j) {
            const std::int64_t v = value(j);
            if (kept == 0 || Keeps()(v, ring_[end - kept].second)) {
                ++kept;
                ring_[end - kept] = {j, v};
            }
        }
        tail_ = end;
        head_[0] = end - kept;
        head_[1] = head_[0];
        while (head_[1] < tail_ && ring_[head_[1] & mask_].first < oldestShort) {
            ++head_[1];
        }
    }
    // The longer window's (0) or the shorter one's (1).
    std::int64_t front(std::size_t window) const { return ring_[head_[window] & mask_].second; }

  private:
    std::vector<std::pair<std::int64_t, std::int64_t>> ring_;
    std::size_t mask_ = 0;
    std::array<std::size_t, 2> head_{};
    std::size_t tail_ = 0;
};

// Max minus min of the last `records + 1` values of the time sequence for the two levels'
// windows at once, so a window of 10,000 records costs a few steps per record, not 10,000.
class Window {
  public:
    Window(std::int64_t a, std::int64_t b)
        : long_(std::max(a, b)),
          short_(std::min(a, b)),
          max_(static_cast<std::size_t>(long_) + 2),
          min_(static_cast<std::size_t>(long_) + 2) {}
    void reset() {
        max_.reset();
        min_.reset();
    }
    void push(std::int64_t index, std::int64_t v) {
        max_.push(index, v, index - long_, index - short_);
        min_.push(index, v, index - long_, index - short_);
    }
    // As push() for the indices 0 to count - 1 leaves it, in a few steps per value.
    template <typename Value>
    void rebuild(std::int64_t count, const Value& value) {
        max_.rebuild(count, value, count - 1 - long_, count - 1 - short_);
        min_.rebuild(count, value, count - 1 - long_, count - 1 - short_);
    }
    // Of the window of `records` + 1 records, one of the two.
    std::int64_t spread(std::int64_t records) const {
        const std::size_t w = records == long_ ? 0 : 1;
        return max_.front(w) - min_.front(w);
    }

  private:
    std::int64_t long_;
    std::int64_t short_;
    MonotonicQueue<std::greater<>> max_;  // keeps a value above the new one
    MonotonicQueue<std::less<>> min_;
};

}  // namespace

struct FlagPass::State {
    std::optional<Point> previous;
    std::int64_t regularRun = 0;  // regular steps just before the current record
    std::int64_t sequence = 0;    // records of the time sequence passed
    std::array<std::optional<Window>, kQuantities> windows;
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

char* putFlagText(char* p, Flag f) {
    *p++ = static_cast<char>('0' + f.code);
    bool first = true;
    for (std::size_t t = 0; t < kTests; ++t) {
        if ((f.causes & causeBit(static_cast<Test>(t))) != 0) {
            *p++ = first ? ' ' : '+';
            first = false;
            std::memcpy(p, kTestNames[t].data(), kTestNames[t].size());
            p += kTestNames[t].size();
        }
    }
    return p;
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
            t = logger::recordInstant(source->record());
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

bool anySpike(const Settings& settings) {
    return std::any_of(settings.quantities.begin(), settings.quantities.end(),
                       [](const std::optional<QuantityTests>& t) { return t && t->spike; });
}

}  // namespace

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
        }
    }
    if (!timing.basis.local()) {
        clock_.emplace(timing.basis, timing.clockChecks);
        aheadClock_.emplace(timing.basis, timing.clockChecks);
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
            const std::int64_t a = flat.fail.value_or(*flat.suspect);
            state->windows[q].emplace(a, flat.suspect.value_or(a));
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
                                                   std::optional<logger::SeriesClock>& clock) {
    // As the check reads them: a conflict never reaches the clock.
    if (conflict) {
        return std::nullopt;
    }
    if (!clock) {
        return logger::recordInstant(r);
    }
    const auto t = clock->instant(r);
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
        if (const auto t = instantOf(r, ahead_->conflict(), aheadClock_)) {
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
    const std::optional<logger::Minutes> t = instantOf(r, conflict, clock_);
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
    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (tested_[q] && tests_[q]->range) {
            Results res;
            res.code[static_cast<std::size_t>(Test::Range)] =
                rangeCode(*tests_[q]->range, thousandthsOf(columns_[q], r));
            flags[q] = res.combined();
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

    for (std::size_t q = 0; q < kQuantities; ++q) {
        if (!tested_[q]) {
            continue;
        }
        const QuantityTests& tests = *tests_[q];
        const std::int64_t v = current.v[q];
        if (out == nullptr) {
            if (tests.flat) {
                state.windows[q]->push(state.sequence, v);
            }
            continue;
        }
        Results res;
        if (tests.range) {
            res.code[static_cast<std::size_t>(Test::Range)] = rangeCode(*tests.range, v);
        }
        if (tests.spike) {
            std::uint8_t code = 2;
            if (spikeTried) {
                const std::int64_t p = previous->v[q];
                const std::int64_t n = next->v[q];
                code = 1;
                if ((v > p && v > n) || (v < p && v < n)) {
                    code = thresholdCode(*tests.spike, std::min(distance(v, p), distance(v, n)));
                }
            }
            res.code[static_cast<std::size_t>(Test::Spike)] = code;
        }
        if (tests.rate) {
            res.code[static_cast<std::size_t>(Test::Rate)] =
                afterRegular ? rateCode(*tests.rate, distance(v, previous->v[q]), step) : 2;
        }
        if (tests.flat) {
            std::uint8_t code = 2;
            Window& w = *state.windows[q];
            w.push(state.sequence, v);
            const auto tryLevel = [&](const std::optional<std::int64_t>& records,
                                      std::uint8_t level) {
                if (!records || (code != 2 && code != 1)) {
                    return;  // not set, or a higher level holds already
                }
                if (state.regularRun >= *records) {
                    code = w.spread(*records) <= tests.flat->tolerance ? level : 1;
                }
            };
            tryLevel(tests.flat->fail, 4);
            tryLevel(tests.flat->suspect, 3);
            res.code[static_cast<std::size_t>(Test::Flat)] = code;
        }
        if (tests.back) {
            std::uint8_t code = 2;
            if (previous) {
                code = v < previous->v[q] ? (tests.back->fail ? 4 : 3) : 1;
            }
            res.code[static_cast<std::size_t>(Test::Back)] = code;
        }
        (*out)[q] = res.combined();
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
    out.instants.resize(records.size());
    auto points = std::make_shared<BlockContext::Points>();
    points->reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // follow() has had the clock read the first ones already.
        if (!followed_.empty()) {
            out.instants[i] = followed_.front();
            followed_.pop_front();
        } else {
            out.instants[i] = instantOf(records[i], conflicts[i] != 0, clock_);
        }
        if (out.instants[i]) {
            points->push_back(pointOf(records[i], *out.instants[i]));
        }
    }
    sequence_ += static_cast<std::int64_t>(points->size());
    // The time sequence's first record after the block, for the spike of its last.
    if (callerFollows_) {
        out.after.reset();
        afterOpen_ = ahead_ != nullptr;
    } else {
        afterByPass(out);
    }
    out.before.assign(recent_.begin(), recent_.end());
    recentPoints_ += static_cast<std::int64_t>(points->size());
    recent_.push_back(points);
    out.points = std::move(points);
    while (recentPoints_ - static_cast<std::int64_t>(recent_.front()->size()) > lookBack_) {
        recentPoints_ -= static_cast<std::int64_t>(recent_.front()->size());
        recent_.pop_front();
    }
}

void FlagPass::follow(const logger::LogRecord& r, bool conflict, BlockContext& out) {
    const std::optional<logger::Minutes> t = instantOf(r, conflict, clock_);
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

void FlagPass::flagBlock(std::span<const logger::LogRecord> records, const BlockContext& context,
                         std::vector<RecordFlags>& out) const {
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
        before += static_cast<std::int64_t>(points->size());
    }
    std::int64_t skip = std::max<std::int64_t>(0, before - lookBack_);
    std::vector<const Point*>& back = state->lookBack;
    back.clear();
    for (const auto& points : context.before) {
        for (const Point& p : *points) {
            if (skip > 0) {
                --skip;
                continue;
            }
            back.push_back(&p);
        }
    }
    lookBackTo(*state, back);
    out.resize(records.size());
    // A copy of its own: the log book's flags keep where the last record fell, and blocks
    // are flagged on several threads at once.
    const ManualFlags manual = manual_;
    const BlockContext::Points& points = *context.points;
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
    const std::lock_guard lock(statesMutex_);
    states_.push_back(std::move(state));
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
