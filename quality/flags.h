#pragma once

// The quality flags of a series' values: per record and quantity a code (1 good, 2 not
// evaluated, 3 suspect, 4 fail) and the tests that gave it, found in one forward pass over
// any record source (files, joins, archive series) while a second pass of the same series
// runs one record of the time sequence ahead, so memory stays flat with the series.
//
// The time sequence: the records with a valid instant (in the time basis, when one is
// given), a join's conflicts left out, in series order. A step between two records of it is
// regular when 0 < step <= the check's interval (minutes between instants before clock
// correction). Records outside it get the range test only.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logger/columns.h"
#include "logger/layout.h"
#include "logger/recordsource.h"
#include "logger/recordtime.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "quality/flag.h"
#include "quality/manual.h"
#include "quality/settings.h"

namespace quality {

// "range", "spike", "rate", "flat", "back", "manual".
std::string_view testName(Test t);

// The cell text: "1", "2", "3 flat", "4 range+spike".
std::string flagText(Flag f);
// The same written at p; returns the end. The text is at most kMaxFlagText bytes, and p
// must have room for kMaxFlagText: the text is copied whole from a table, and what lies
// past its end up to that room is overwritten.
inline constexpr std::size_t kMaxFlagText = 40;
char* putFlagText(char* p, Flag f);
// The causes alone, "range+spike"; empty for none.
std::string causeText(std::uint8_t causes);

// A quantity's value in thousandths of its unit, as the tests compare it: a reading after
// its sign rule times 1000 / its divider, a temperature's tenths times 100, a counter's
// number times 1000.
std::int64_t thousandthsOf(const logger::TableColumn& column, const logger::LogRecord& r);

// A record of the time sequence as the tests see it: its instant in minutes (before clock
// correction) and its quantities' thousandths.
struct SequencePoint {
    logger::Minutes t = 0;
    std::array<std::int64_t, kQuantities> v{};
};

// A block's records of the time sequence, worked out on the thread that flags the block
// (FlagPass::flagBlock) and read by the later blocks that look back to them once `ready`
// (which the pass's lock guards).
struct BlockPoints {
    std::vector<SequencePoint> points;
    std::size_t count = 0;  // how many there are to be, known when the block is prepared
    bool ready = false;
};

// What a block of a series' records needs to be flagged on any thread (FlagPass::
// prepareBlock, flagBlock): each record's instant in the time sequence, the block's
// records of the time sequence, the earlier blocks' that its tests look back to, and the
// time sequence's first record after it.
struct BlockContext {
    std::vector<std::optional<logger::Minutes>> instants;
    std::shared_ptr<BlockPoints> points;
    std::vector<std::shared_ptr<const BlockPoints>> before;  // oldest first
    std::optional<SequencePoint> after;
};

// What a pass over a series needs for its instants: the time basis and clock checks, or
// none for the logger's own times.
struct SeriesTiming {
    logger::TimeBasis basis{};
    std::vector<logger::ClockCheck> clockChecks{};
};

// Opens a new pass over the same series each time it is called (logger::openSeries for
// files, archive::openPass for whatever the current series is).
using PassOpener = std::function<std::unique_ptr<logger::RecordSource>()>;

// The check's interval of the series: one pass of its own.
std::optional<logger::Minutes> intervalOf(const PassOpener& open, const SeriesTiming& timing);

// The flags of a series' records, one record at a time in series order.
class FlagPass {
  public:
    // `settings` as forSeries() left them for `plan`; `interval` the check's; `ahead` a pass
    // of its own over the same series, read here one record of the time sequence ahead of
    // the caller's.
    FlagPass(const Settings& settings, const logger::ColumnPlan& plan,
             std::optional<logger::Minutes> interval, std::unique_ptr<logger::RecordSource> ahead,
             const SeriesTiming& timing);
    // Opens the interval's pass and the pass ahead through `open`.
    FlagPass(const Settings& settings, const logger::ColumnPlan& plan, const PassOpener& open,
             const SeriesTiming& timing);
    ~FlagPass();
    FlagPass(const FlagPass&) = delete;
    FlagPass& operator=(const FlagPass&) = delete;

    // The flags of the caller's next record, `conflict` as its source says; once for every
    // record of the series, in series order. Throws IoError as the pass ahead reads.
    const RecordFlags& next(const logger::LogRecord& r, bool conflict);
    // From here on the flags are found on a thread of their own, over a pass of the series
    // that `open` opens, ahead of the caller, whose next() then takes them in turn: the
    // caller's records must be that series' records in order (next() does not look at
    // them). The tests then run beside the caller's own work.
    void findOnThread(const PassOpener& open);
    // Closes the pass ahead (and ends the thread). Throws what the thread's passes threw.
    void close();

    // For a reader that takes the series in blocks and flags them on several threads, in
    // place of next(): prepareBlock() for each block in series order on one thread (a
    // record's `conflicts` byte not 0 for a join's conflict), then flagBlock() on any thread.
    // The flags are those next() gives.
    void prepareBlock(std::span<const logger::LogRecord> records,
                      std::span<const std::uint8_t> conflicts, BlockContext& out);
    void flagBlock(std::span<const logger::LogRecord> records, const BlockContext& context,
                   std::vector<RecordFlags>& out) const;
    // For a block reader that reads on past each block itself, which costs a record or two
    // where the pass ahead would read every record once more: after prepareBlock(), while
    // needsAfter(), the records after the block go through follow(), in series order, and
    // then start the next block (all of them: at most a block's worth). Where the reader
    // stops before needsAfter() turns false, afterByPass() finds the rest through the pass
    // ahead, or seriesEnded() says there is none.
    void followBlocks() noexcept { callerFollows_ = true; }
    bool needsAfter() const noexcept { return afterOpen_; }
    void follow(const logger::LogRecord& r, bool conflict, BlockContext& out);
    void afterByPass(BlockContext& out);
    void seriesEnded() noexcept { afterOpen_ = false; }
    // Whether findOnThread() runs.
    bool findingOnThread() const noexcept { return finder_ != nullptr; }

    // Which quantities have at least one test.
    const std::array<bool, kQuantities>& tested() const noexcept { return tested_; }
    // A log book's flags, laid over the tests' flags of every record from now on.
    void overlay(ManualFlags manual);
    // Which quantities a check counts: those with a test or a log book's flag.
    std::array<bool, kQuantities> judged() const;
    std::optional<logger::Minutes> interval() const noexcept { return interval_; }

  private:
    using Point = SequencePoint;
    struct State;  // what the tests keep of the time sequence read so far

    // How one pass reads its records' instants in series order: through the time basis's
    // clock, or the logger's own times with the day of the last date remembered (successive
    // records mostly share it).
    struct Times {
        std::optional<logger::SeriesClock> clock;
        std::uint32_t date = 0xFFFFFFFF;
        std::optional<std::int32_t> day;
    };
    std::optional<logger::Minutes> instantOf(const logger::LogRecord& r, bool conflict,
                                             Times& times);
    Point pointOf(const logger::LogRecord& r, logger::Minutes t) const;
    bool regular(logger::Minutes from, logger::Minutes to) const;
    // Reads the pass ahead on to the time sequence's record number `wanted` (counted from 1).
    void readAhead(std::int64_t wanted);
    const RecordFlags& flagsOf(const logger::LogRecord& r, bool conflict);
    // The flags of a record outside the time sequence: range only.
    RecordFlags rangeFlags(const logger::LogRecord& r) const;
    // The flags of the time sequence's next record `current`, `next` the one after it (none
    // at its end), into `out`; without `out` only what `state` keeps is brought on.
    void sequenceFlags(State& state, const Point& current, const Point* next,
                       RecordFlags* out) const;
    std::unique_ptr<State> newState() const;
    // Brings a reset `state` to where sequenceFlags() leaves it after `points`.
    void lookBackTo(State& state, const std::vector<const Point*>& points) const;
    // The steps of flagBlock(): the block's own points, said to be ready however it ends;
    // the wait for the earlier blocks' points; a state of the tests from the pool, brought
    // to where the earlier blocks leave it, and given back.
    void workOutPoints(std::span<const logger::LogRecord> records,
                       const BlockContext& context) const;
    void waitForEarlierPoints(const BlockContext& context) const;
    std::unique_ptr<State> stateAfterEarlierBlocks(const BlockContext& context) const;
    void giveBack(std::unique_ptr<State> state) const;

    // A quantity's tests as the loop over the time sequence asks them: a level not set has
    // a bound no value passes (a range's) or reaches (a threshold's), so it costs no test.
    struct Compiled {
        bool range = false;
        bool spike = false;
        bool rate = false;
        bool flat = false;
        bool back = false;
        std::int64_t failLow = 0;
        std::int64_t failHigh = 0;
        std::int64_t suspectLow = 0;
        std::int64_t suspectHigh = 0;
        std::int64_t spikeFail = 0;
        std::int64_t spikeSuspect = 0;
        std::int64_t flatFail = 0;     // records, 0 where not set
        std::int64_t flatSuspect = 0;  // records, 0 where not set
        bool rateFail = false;
        bool rateSuspect = false;
        std::int64_t rateFailPerMinute = 0;
        std::int64_t rateSuspectPerMinute = 0;
        bool backFails = false;
    };

    static Compiled compile(const QuantityTests& tests);

    std::array<std::optional<QuantityTests>, kQuantities> tests_;
    std::array<Compiled, kQuantities> compiled_{};
    // The quantities with a test, in column order, and how many.
    std::array<std::uint8_t, kQuantities> testedList_{};
    std::size_t testedCount_ = 0;
    std::array<logger::TableColumn, kQuantities> columns_;
    std::array<bool, kQuantities> tested_{};
    std::optional<logger::Minutes> interval_;
    std::unique_ptr<logger::RecordSource> ahead_;
    Times times_;
    Times aheadTimes_;

    std::int64_t sequence_ = 0;       // records of the time sequence the caller has passed
    std::int64_t aheadSequence_ = 0;  // and the pass ahead
    bool aheadEnded_ = false;
    std::unique_ptr<Point> nextPoint_;  // the pass ahead's last record of the sequence
    bool callerFollows_ = false;
    bool afterOpen_ = false;
    // The instants of the records follow() was given, for the next block's first records.
    std::deque<std::optional<logger::Minutes>> followed_;
    std::unique_ptr<State> state_;
    ManualFlags manual_;
    RecordFlags flags_{};
    RecordFlags taken_{};  // next()'s while the flags are found on a thread
    // Blocks: the points a block's tests may look back to (the flat windows' longest, at
    // least the record before), the earlier blocks' that hold them, and states to reuse.
    std::int64_t lookBack_ = 1;
    std::deque<std::shared_ptr<const BlockPoints>> recent_;
    std::int64_t recentPoints_ = 0;
    mutable std::mutex statesMutex_;
    mutable std::condition_variable pointsReady_;  // a block's points are worked out
    mutable std::vector<std::unique_ptr<State>> states_;
    struct Finder;  // findOnThread's thread and what it found
    std::unique_ptr<Finder> finder_;
};

// The counts and flagged stretches of a series, for the check's lines and the report.
class FlagTally {
  public:
    struct Stretch {
        logger::LogRecord first{};
        logger::LogRecord last{};
        Flag flag{};
        std::int64_t records = 0;
    };
    struct Counts {
        std::int64_t good = 0;
        std::int64_t suspect = 0;
        std::int64_t fail = 0;
        std::int64_t notEvaluated = 0;
    };

    explicit FlagTally(const std::array<bool, kQuantities>& tested) : tested_(tested) {}
    void add(const logger::LogRecord& r, const RecordFlags& flags);

    const std::array<bool, kQuantities>& tested() const noexcept { return tested_; }
    const Counts& counts(std::size_t q) const { return counts_.at(q); }
    // The stretches of consecutive records with the same flag 3 or 4 and cause, in series
    // order, one list per quantity.
    const std::vector<Stretch>& stretches(std::size_t q) const { return stretches_.at(q); }

  private:
    std::array<bool, kQuantities> tested_;
    std::array<Counts, kQuantities> counts_{};
    std::array<std::vector<Stretch>, kQuantities> stretches_;
    std::array<bool, kQuantities> open_{};  // whether the last stretch runs on
};

// Flags every record of `source` and tallies them; closes the source.
FlagTally tallySeries(logger::RecordSource& source, FlagPass& flags);

// The check's quality lines, each with its end: "qc: NAME", one count line per tested
// quantity, then the flagged stretches by quantity in column order.
std::string checkLines(const std::string& settingsName, const FlagTally& tally,
                       logger::CalendarFormat calendar);
// A check's report (logger::checkReport) with these lines at the end of its block, before
// its blank line.
std::string withQualityLines(const std::string& report, const std::string& lines);

}  // namespace quality
