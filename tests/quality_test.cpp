/*
 * Tests the quality flags of logger series and the TOML settings that steer them. Most flag cases
 * run end to end: points become records, the records become log files in a temporary directory,
 * and a flag pass fed one record at a time yields a text for each, such as "4 range". The digit is
 * 1 for good, 2 for not evaluated, 3 for suspect and 4 for fail, and the words behind it name the
 * causes. Readings are written in hundredths of pH, settings in pH, and the quality code compares
 * in thousandths. The settings tests cover parsing, refusals with their exact messages, and the
 * template. Two further tests hold results against a second calculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "logger/encode.h"
#include "logger/recordsource.h"
#include "quality/flags.h"
#include "quality/settings.h"
#include "support/fixtures.h"

namespace {

using quality::Flag;
using quality::Settings;

// A record `minute` minutes after 1.1.2024 0:00 with a pH reading of `ph` hundredths and a
// counter of `count`; `minute` < 0 gives a record without a valid date and time.
struct Point {
    int minute = 0;
    // In hundredths, so 700 is pH 7.00. A point written with its minute alone gets this neutral
    // reading, which suits tests that look only at times.
    int ph = 700;
    int count = 0;
};
// recordOf compares with exactly this value, so points without a time must use the constant.
constexpr int kNoTime = -1;

// Splits the minute into day, hour and minute: 1510 becomes day 2, 1:10. The day is not carried
// into a next month, so a series has to stay below 31 days, or 44640 minutes.
fx::Rec recordOf(const Point& p) {
    fx::Rec r = p.minute == kNoTime
                    ? fx::recordWithTime(0x00, 0x00, 0x24, 0x00, 0x00)
                    : fx::recordAt(1 + p.minute / 1440, p.minute / 60 % 24, p.minute % 60);
    // The cast keeps 16 bits, so a test reading must lie between 0 and 65535 hundredths to arrive
    // as written.
    r.baseValue = static_cast<std::uint16_t>(p.ph);
    // The record holds its counter as BCD digits, so a plain integer has to be converted before it
    // is stored.
    r.baseCount = logger::countToBcd(static_cast<std::uint64_t>(p.count));
    return r;
}

// Every ten minutes from 0:00, the given readings.
std::vector<Point> everyTen(const std::vector<int>& ph) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < ph.size(); ++i) {
        // The index sets the time, so the fourth reading falls on 0:30. The count is left at 0,
        // which makes these points unfit for counter tests.
        points.push_back({static_cast<int>(i) * 10, ph[i]});
    }
    return points;
}

// Gives the base device a counter, so that quantity 2, the base counter, exists in the series.
// With a header lacking it, forSeries would drop the counter's tests.
fx::Header flowHeader() {
    fx::Header h;
    h.baseType = 0x36;  // flow: a counter column
    return h;
}

// The cell texts of one quantity over a series of one or more files, settings as TOML.
std::vector<std::string> flagsOf(const std::string& toml,
                                 const std::vector<std::vector<Point>>& files,
                                 std::size_t quantity = 0, const fx::Header& header = {}) {
    // Declared first and so destroyed last, after the source and the pass that read the files in
    // it.
    const fx::TempDir dir;
    std::vector<logger::SourceFile> sources;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<fx::Rec> records;
        for (const Point& p : files[i]) {
            records.push_back(recordOf(p));
        }
        std::string name = "f";
        name += std::to_string(i);
        name += ".log";
        fx::writeFile(dir / name, fx::logFile(header, records));
        sources.push_back({dir / name, name});
    }
    // Each call opens the series anew from its start, so the loop below and the flag pass do not
    // share a reading position. The lambda holds the file list by reference, so the list must
    // outlive the pass.
    const quality::PassOpener open = [&sources] { return logger::openSeries(sources); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    std::vector<std::string> warnings;
    // The settings are cut down to the quantities the series has. The warnings this may give are
    // dropped here; a test of their own checks them.
    const Settings settings =
        quality::forSeries(quality::parseSettings(toml, "s.toml"), plan, "s.toml", warnings);
    quality::FlagPass pass(settings, plan, open, {});
    std::vector<std::string> texts;
    // The pass is handed each record once, in series order, conflicts and records without a time
    // included. It returns the finished flags at once, although a spike depends on the following
    // record too; it has to look ahead through its own opener.
    while (source->next()) {
        texts.push_back(
            quality::flagText(pass.next(source->record(), source->conflict())[quantity]));
    }
    // Both readers are closed before the temporary directory is removed at the end of the
    // function.
    source->close();
    pass.close();
    return texts;
}

// Wraps the points as a series of a single file, in which no second download can conflict.
std::vector<std::string> flagsOf(const std::string& toml, const std::vector<Point>& points,
                                 std::size_t quantity = 0, const fx::Header& header = {}) {
    return flagsOf(toml, std::vector<std::vector<Point>>{points}, quantity, header);
}

// One series of pH readings with its settings. The expected texts stand one per point, in the
// points' order. The name becomes part of the test's name, so it must be unique within its suite
// and hold only letters, digits and underscores.
struct FlagCase {
    const char* name;
    const char* toml;
    std::vector<Point> points;
    std::vector<std::string> expected;
};

class Flags : public ::testing::TestWithParam<FlagCase> {};

// Judges quantity 0, the base value, under the default header; the five suites below all feed this
// one body.
TEST_P(Flags, AsTheRulesSay) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(flagsOf(c.toml, c.points), c.expected);
}

using S = std::vector<std::string>;

// The range test needs nothing but the record itself, so the first and last records get a verdict
// too. With fail at [0, 14] and suspect at [6, 9.5], 14.00 leaves only the inner range and is a 3,
// while 14.01 leaves both and is a 4.
INSTANTIATE_TEST_SUITE_P(
    Range, Flags,
    ::testing::Values(
        // The bounds themselves pass; a hundredth beyond them does not.
        FlagCase{"BothSidesOfEachBound",
                 "[base.value]\nrange = { fail = [0, 14], suspect = [6, 9.5] }",
                 everyTen({599, 600, 950, 951, 1400, 1401, 0}),
                 S{"3 range", "1", "1", "3 range", "3 range", "4 range", "3 range"}},
        FlagCase{"SuspectAlone", "[base.value]\nrange.suspect = [6, 8]", everyTen({599, 800, 801}),
                 S{"3 range", "1", "3 range"}},
        // Records outside the time sequence still get the range test.
        FlagCase{"OnARecordWithoutTime",
                 "[base.value]\nrange.fail = [0, 14]",
                 {{0, 700}, {kNoTime, 1500}, {10, 700}},
                 S{"1", "4 range", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The height is how far a reading stands above both neighbours, or below both, taken on the nearer
// side. In 7.00, 10.00, 6.90 the sides are 3.00 and 3.10, so the height is 3.00 and a threshold of
// 3 is not exceeded. A reading between its neighbours, or equal to one, has none. The ends of the
// sequence lack a neighbour and stay at 2.
INSTANTIATE_TEST_SUITE_P(
    Spike, Flags,
    ::testing::Values(
        // 0.3 is no spike above 0.3, 0.31 is; 1 is none above 1, 1.01 is.
        FlagCase{"BothSidesOfEachThreshold", "[base.value]\nspike = { suspect = 0.3, fail = 1 }",
                 everyTen({700, 700, 730, 700, 700, 731, 700, 700, 800, 700, 700, 801, 700, 700}),
                 S{"2", "1", "1", "1", "1", "3 spike", "1", "1", "3 spike", "1", "1", "4 spike",
                   "1", "2"}},
        FlagCase{"DownwardsToo", "[base.value]\nspike.fail = 0.5",
                 everyTen({700, 649, 700, 650, 700}), S{"2", "4 spike", "1", "1", "2"}},
        // The height is the smaller of the two sides.
        FlagCase{"HeightIsTheSmallerSide", "[base.value]\nspike.suspect = 3",
                 everyTen({700, 1000, 690, 690}), S{"2", "1", "1", "2"}},
        FlagCase{"RampAndStepHaveNoHeight", "[base.value]\nspike.suspect = 0.1",
                 everyTen({700, 750, 800, 800, 900, 900}), S{"2", "1", "1", "1", "1", "2"}},
        // A gap (30 minutes where the interval is 10) and a step back make the records next to
        // them not evaluated.
        FlagCase{"NextToAGap",
                 "[base.value]\nspike.suspect = 0.1",
                 {{0, 700}, {10, 900}, {20, 700}, {50, 900}, {60, 700}, {70, 900}, {80, 700}},
                 S{"2", "3 spike", "2", "2", "3 spike", "3 spike", "2"}},
        FlagCase{"NextToAStepBack",
                 "[base.value]\nspike.suspect = 0.1",
                 {{0, 700},
                  {10, 900},
                  {20, 700},
                  {30, 900},
                  {25, 700},
                  {35, 900},
                  {45, 700},
                  {55, 700},
                  {65, 700}},
                 S{"2", "3 spike", "3 spike", "2", "2", "3 spike", "1", "1", "2"}},
        // A record without a valid time stands outside: its neighbours are each other's.
        FlagCase{"AcrossARecordWithoutTime",
                 "[base.value]\nspike.suspect = 0.3",
                 {{0, 700}, {10, 700}, {kNoTime, 2000}, {20, 740}, {30, 700}, {40, 700}},
                 S{"2", "1", "2", "3 spike", "1", "2"}},
        FlagCase{"FirstAndLastOfTheSequence",
                 "[base.value]\nspike.suspect = 0.1",
                 {{kNoTime, 700}, {0, 900}, {10, 700}, {20, 900}, {kNoTime, 700}},
                 S{"2", "2", "3 spike", "2", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The change from the previous record is divided by the minutes between them, in either direction.
// From 7.00 to 7.26 in five minutes is 0.052 per minute and exceeds 0.05, though ten minutes would
// allow 0.50. Only the earlier neighbour counts, so the last record is judged and the first is
// not. A step longer than the interval or back in time gives a 2.
INSTANTIATE_TEST_SUITE_P(
    Rate, Flags,
    ::testing::Values(
        // Per minute over a step of ten: 0.5 passes 0.05, 0.51 does not; 1 passes 0.1, 1.01
        // does not.
        FlagCase{"BothSidesOfEachThreshold", "[base.value]\nrate = { suspect = 0.05, fail = 0.1 }",
                 everyTen({700, 750, 801, 901, 1002, 900}),
                 S{"2", "1", "3 rate", "3 rate", "4 rate", "4 rate"}},
        // Over a shorter regular step the allowance shrinks with it.
        FlagCase{"ByTheStepsMinutes",
                 "[base.value]\nrate.suspect = 0.05",
                 {{0, 700}, {10, 700}, {20, 700}, {25, 726}, {35, 726}},
                 S{"2", "1", "1", "3 rate", "1"}},
        FlagCase{"AfterAGapOrAStepBack",
                 "[base.value]\nrate.suspect = 0.05",
                 {{0, 700}, {10, 700}, {20, 700}, {60, 900}, {70, 900}, {65, 700}, {75, 900}},
                 S{"2", "1", "1", "2", "1", "2", "3 rate"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window of n steps spans n + 1 records, so three steps can first be judged at the fourth
// record. What counts is the largest minus the smallest reading in the window, not the change from
// step to step: 7.00, 7.01, 7.02 moves by 0.01 each time but spreads over 0.02, so a tolerance of
// 0.01 is exceeded.
INSTANTIATE_TEST_SUITE_P(
    Flat, Flags,
    ::testing::Values(
        // Three steps make the suspect window, five the fail one.
        FlagCase{"WindowsOfBothLevels", "[base.value]\nflat = { suspect = 3, fail = 5 }",
                 everyTen({700, 700, 700, 700, 700, 700, 700, 710}),
                 S{"2", "2", "2", "3 flat", "3 flat", "4 flat", "4 flat", "1"}},
        // The tolerance itself still counts as flat.
        FlagCase{"WithinTheTolerance", "[base.value]\nflat = { suspect = 2, tolerance = 0.01 }",
                 everyTen({700, 701, 700, 701, 702, 703}),
                 S{"2", "2", "3 flat", "3 flat", "1", "1"}},
        // A gap starts the count again; a record without time does not break it.
        FlagCase{"AfterAGap",
                 "[base.value]\nflat.suspect = 2",
                 {{0, 700}, {10, 700}, {20, 700}, {60, 700}, {70, 700}, {kNoTime, 900}, {80, 700}},
                 S{"2", "2", "3 flat", "2", "2", "2", "3 flat"}},
        // The fail level cannot be tried yet, the suspect one does not hold.
        FlagCase{"OneLevelTriedNoneHolds", "[base.value]\nflat = { suspect = 1, fail = 4 }",
                 everyTen({700, 710, 720}), S{"2", "1", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only tests that gave the winning level are named. The 10.00 in the first case rises by 0.3 per
// minute and so is also suspect by rate, but range and spike both say fail, and the text leaves
// the rate out.
INSTANTIATE_TEST_SUITE_P(
    Combined, Flags,
    ::testing::Values(
        // The worst wins; its cause is every test that gave it, in the rules' order.
        FlagCase{"CausesInOrder",
                 "[base.value]\nrange.fail = [0, 9]\nspike.fail = 1\nrate.suspect = 0.05",
                 everyTen({700, 700, 1000, 700, 700}), S{"1", "1", "4 range+spike", "3 rate", "1"}},
        FlagCase{"SuspectsTogether",
                 "[base.value]\nrate.suspect = 0.01\nflat = { suspect = 1, tolerance = 1 }",
                 everyTen({700, 700, 800, 900}), S{"2", "3 flat", "3 rate+flat", "3 rate+flat"}},
        // Good beats not evaluated.
        FlagCase{"GoodOverNotEvaluated", "[base.value]\nrange.fail = [0, 14]\nspike.fail = 1",
                 everyTen({700, 700}), S{"1", "1"}},
        FlagCase{"NoTestOfItsOwn", "[base.temperature]\nrange.fail = [0, 1]", everyTen({700}),
                 S{"2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike spike, rate and flat, this test compares across gaps and steps back in time. The fall
// from 11 to 10 is found 70 minutes later, and the rise to 12 at 1:20 is good although the clock
// went back. An unchanged count is good. The record without a time gets a 2, even with its lower
// count of 0.
TEST(FlagsBack, CountersRunningBackAtAnyStep) {
    const std::vector<Point> points = {{0, 700, 10},  {10, 700, 11},     {20, 700, 11},
                                       {90, 700, 10}, {kNoTime, 700, 0}, {80, 700, 12}};
    EXPECT_EQ(flagsOf("[base.counter]\nback.suspect = true", points, 2, flowHeader()),
              (S{"2", "1", "1", "3 back", "2", "1"}));
    EXPECT_EQ(
        flagsOf("[base.counter]\nback = { suspect = true, fail = true }", points, 2, flowHeader()),
        (S{"2", "1", "1", "4 back", "2", "1"}));
}

TEST(FlagsJoin, AConflictGetsTheRangeTestOnly) {
    // The second download holds 0:10 with another reading: a conflict, left out of the
    // sequence, so 0:20's spike is measured against 0:00's neighbours... of the first file.
    const std::vector<Point> first = {{0, 700}, {10, 700}, {20, 900}, {30, 700}};
    const std::vector<Point> second = {{10, 1500}, {40, 700}};
    // The fifth text is the second file's 0:10 and the sixth its 0:40. The 9.00 at 0:20 has 7.00
    // on both sides; were the conflicting 15.00 taken as the reading before it, it would lie
    // between its neighbours and have no height.
    EXPECT_EQ(flagsOf("[base.value]\nrange.fail = [0, 14]\nspike.suspect = 0.1", {first, second}),
              (S{"1", "1", "3 spike", "1", "4 range", "1"}));
}

// Columns store their readings at different scales, and one common scale lets settings be compared
// with whole numbers. The indices count from 0, so plan[2] is the file's third column.
TEST(FlagsValues, AreThousandthsOfTheColumnsUnit) {
    const logger::LogHeader header = logger::encodeHeader({.baseNr = "1",
                                                           .extNr = "2",
                                                           .baseType = 0x34,  // redox
                                                           .extType = 0x36});
    const logger::ColumnPlan plan(header, true);
    fx::Rec r;
    r.baseValue = 0xFFFF;  // -1 mV after the sign rule
    // Stored in tenths of a degree: -12.3 degrees is -12300 thousandths.
    r.baseTemp = -123;
    r.extValue = 1234;  // a flow of divider 1000
    r.extCount = logger::countToBcd(98765432);
    const logger::LogRecord rec = logger::encodeRecord(r);
    EXPECT_EQ(quality::thousandthsOf(plan[2], rec), -1000);
    EXPECT_EQ(quality::thousandthsOf(plan[3], rec), -12300);
    EXPECT_EQ(quality::thousandthsOf(plan[5], rec), 1234);
    // A counter in thousandths no longer fits 32 bits, so the result type has to be wider.
    EXPECT_EQ(quality::thousandthsOf(plan[7], rec), 98'765'432'000);
}

// A flag without any setting is "not evaluated". The causes are a set of bits, so several tests
// can be named at once, joined by a plus sign.
TEST(FlagText, NamesTheCauses) {
    using quality::causeBit;
    using quality::Test;
    EXPECT_EQ(quality::flagText({}), "2");
    EXPECT_EQ(quality::flagText({.code = 1}), "1");
    EXPECT_EQ(quality::flagText({.code = 3, .causes = causeBit(Test::Flat)}), "3 flat");
    // Joining two bits with | gives an int, hence the cast back to the eight bits of the field.
    EXPECT_EQ(quality::flagText({.code = 4,
                                 .causes = static_cast<std::uint8_t>(causeBit(Test::Range) |
                                                                     causeBit(Test::Spike))}),
              "4 range+spike");
    EXPECT_EQ(quality::flagText({.code = 3, .causes = causeBit(Test::Manual)}), "3 manual");
}

// Consecutive records of one quantity with the same flag merge into a stretch, whose count stands
// in brackets. The three readings of 15.00 form one, the 10.00 another. The temperature lies
// outside [1, 2] in all eight records and forms a third, listed after those of the base value
// although it starts earlier.
TEST(FlagTally, CountsAndStretches) {
    const fx::TempDir dir;
    std::vector<fx::Rec> records;
    for (const Point& p : everyTen({700, 700, 1500, 1500, 1500, 700, 1000, 700})) {
        records.push_back(recordOf(p));
    }
    fx::writeFile(dir / "a.log", fx::logFile({}, records));
    const quality::PassOpener open = [&dir] { return fx::source(dir / "a.log"); };
    const auto source = open();
    const logger::ColumnPlan plan = quality::planOf(source->header());
    quality::FlagPass pass(
        quality::parseSettings("[base.value]\nrange = { fail = [0, 14], suspect = [0, 9] }\n"
                               "[base.temperature]\nrange.fail = [1, 2]",
                               "s.toml"),
        plan, open, {});
    // The tally reads the source and drives the pass itself, so both must still stand at the
    // start.
    const quality::FlagTally tally = quality::tallySeries(*source, pass);
    EXPECT_EQ(quality::checkLines("s.toml", tally, logger::CalendarFormat::Standard),
              "qc: s.toml\n"
              "qc base value: 4 good, 1 suspect, 3 fail, 0 not evaluated\n"
              "qc base temperature: 0 good, 0 suspect, 8 fail, 0 not evaluated\n"
              "flagged: 1.1.2024 0:20 -> 1.1.2024 0:40 base value 4 range (3)\n"
              "flagged: 1.1.2024 1:00 -> 1.1.2024 1:00 base value 3 range (1)\n"
              "flagged: 1.1.2024 0:00 -> 1.1.2024 1:10 base temperature 4 range (8)\n");
}

TEST(FlagsTimeBasis, StepsAreInstantsBeforeCorrection) {
    FX_SKIP_WITHOUT_ZONES();
    // Summer time ends at 3:00 on 27.10.2024 in Berlin: 2:50 is read twice, so the logger's
    // times step back while the instants run on in ten-minute steps.
    const fx::TempDir dir;
    // The first two times are summer time, 0:40 and 0:50 UTC; 2:00 is then standard time, 1:00
    // UTC, ten minutes later.
    std::vector<fx::Rec> records;
    for (const char* t : {"2024-10-27 02:40", "2024-10-27 02:50", "2024-10-27 02:00",
                          "2024-10-27 02:10", "2024-10-27 02:20"}) {
        fx::Rec r = fx::recordOn(t);
        r.baseValue = 700;
        records.push_back(r);
    }
    // The spike sits at 2:10, whose neighbours are ten minutes away under either reading of the
    // times. It is found in both runs, which then differ only at the second and third records.
    records[3].baseValue = 900;
    fx::writeFile(dir / "a.log", fx::logFile({}, records));
    const quality::PassOpener open = [&dir] { return fx::source(dir / "a.log"); };
    const auto run = [&](const quality::SeriesTiming& timing) {
        const auto source = open();
        const logger::ColumnPlan plan = quality::planOf(source->header());
        quality::FlagPass pass(quality::parseSettings("[base.value]\nspike.suspect = 0.1", "s"),
                               plan, open, timing);
        std::vector<std::string> texts;
        while (source->next()) {
            texts.push_back(quality::flagText(pass.next(source->record(), false)[0]));
        }
        return texts;
    };
    // Without a time zone, 2:50 to 2:00 is a step back, so the records on both sides of it are not
    // evaluated.
    EXPECT_EQ(run({}), (S{"2", "2", "2", "3 spike", "2"}));
    // With the zone the same step is ten minutes forward, and both records become good.
    EXPECT_EQ(run({.basis = logger::TimeBasis::parse("Europe/Berlin")}),
              (S{"2", "1", "1", "3 spike", "2"}));
}

// --- The settings ---------------------------------------------------------------------

TEST(Settings, NumbersAreExactThousandths) {
    // The text opens with a byte order mark and has characters beyond ASCII in comments, both of
    // which must be accepted. The literal is cut after \xB0 because a C right behind it would be
    // read as a further digit of the escape.
    const Settings s = quality::parseSettings(
        "\xEF\xBB\xBF# pH \xC2\xB0"
        "C \xEF\xB9\xBB\n"
        "[base.value] # \xC3\xA4\n"
        "range = { fail = [-0.1, 1_000.5], suspect = [0.1, 1e2] }\n"
        "spike = { suspect = 1.5e-2, fail = 0.1000 }\n"
        "rate.fail = 3\n"
        "flat = { suspect = 10, fail = 10000, tolerance = 0.005 }\n"
        "[extension.counter]\n"
        "back.fail = true\n",
        "s.toml");
    // Asserted rather than expected, since the next line dereferences it.
    ASSERT_TRUE(s.quantities[0]);
    const quality::QuantityTests& t = *s.quantities[0];
    EXPECT_EQ(t.range->fail, (quality::Bounds{-100, 1'000'500}));
    EXPECT_EQ(t.range->suspect, (quality::Bounds{100, 100'000}));
    EXPECT_EQ(t.spike->suspect, 15);
    // Written as 0.1000: trailing zeros do not count as a fourth decimal.
    EXPECT_EQ(t.spike->fail, 100);
    EXPECT_EQ(t.rate->fail, 3000);
    EXPECT_FALSE(t.rate->suspect);
    // The flat levels are numbers of records and are not scaled, whereas the tolerance is a
    // reading and becomes thousandths.
    EXPECT_EQ(t.flat->suspect, 10);
    EXPECT_EQ(t.flat->fail, 10000);
    EXPECT_EQ(t.flat->tolerance, 5);
    EXPECT_FALSE(s.quantities[1]);
    ASSERT_TRUE(s.quantities[5]);
    EXPECT_TRUE(s.quantities[5]->back->fail);
    EXPECT_FALSE(s.quantities[5]->back->suspect);
}

// The message is the whole text of the exception, with the file in quotes, then the key's path or
// the position, then the complaint.
struct RefusedCase {
    const char* name;
    const char* toml;
    const char* message;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

// FAIL ends the test if the settings are accepted. Another type of exception is not caught here
// and fails the test too.
TEST_P(RefusedSettings, NameTheFileAndTheKey) {
    try {
        quality::parseSettings(GetParam().toml, "s.toml");
        FAIL() << "taken";
    } catch (const quality::SettingsError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Limits are tried one unit past what is allowed: 1.001 against a fail of 1, -0.001 below a range
// from 0, 10001 records where 10000 is the most. An unknown table is named itself, not the key
// inside it. The end of the BrokenToml message is the parser's own wording, so another release of
// the TOML library may change it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSettings,
    ::testing::Values(
        RefusedCase{"FourthDecimal", "[base.value]\nspike.suspect = 0.0001",
                    "\"s.toml\": base.value.spike.suspect: a number with more than three decimals"},
        RefusedCase{"FourthDecimalByExponent", "[base.value]\nspike = { fail = 1.2345e0 }",
                    "\"s.toml\": base.value.spike.fail: a number with more than three decimals"},
        RefusedCase{"UnknownQuantity", "[base.pressure]\nrange.fail = [0, 1]",
                    "\"s.toml\": base.pressure: unknown key"},
        RefusedCase{"UnknownDevice", "[station]\nname = 1", "\"s.toml\": station: unknown key"},
        RefusedCase{"UnknownTest", "[base.value]\nspikes.fail = 1",
                    "\"s.toml\": base.value.spikes: unknown key"},
        RefusedCase{"UnknownLevel", "[base.value]\nspike.warn = 1",
                    "\"s.toml\": base.value.spike.warn: unknown key"},
        RefusedCase{"BackOnAReading", "[base.value]\nback.fail = true",
                    "\"s.toml\": base.value.back: unknown key"},
        RefusedCase{"TestNotATable", "[base.value]\nspike = 0.3",
                    "\"s.toml\": base.value.spike: a table expected"},
        RefusedCase{"NoLevel", "[base.value]\nspike = {}",
                    "\"s.toml\": base.value.spike: neither suspect nor fail given"},
        RefusedCase{"NumberAsText", "[base.value]\nspike.fail = \"1\"",
                    "\"s.toml\": base.value.spike.fail: a number expected"},
        RefusedCase{"NotANumber", "[base.value]\nspike.fail = nan",
                    "\"s.toml\": base.value.spike.fail: a number expected"},
        RefusedCase{"Negative", "[base.value]\nrate.suspect = -0.1",
                    "\"s.toml\": base.value.rate.suspect: a number below 0"},
        RefusedCase{"SuspectAboveFail", "[base.value]\nspike = { suspect = 1.001, fail = 1 }",
                    "\"s.toml\": base.value.spike: suspect above fail"},
        RefusedCase{"NotAPair", "[base.value]\nrange.fail = [1, 2, 3]",
                    "\"s.toml\": base.value.range.fail: a pair [low, high] expected"},
        RefusedCase{"LowAboveHigh", "[base.value]\nrange.fail = [14, 0]",
                    "\"s.toml\": base.value.range.fail: low above high"},
        RefusedCase{"SuspectOutsideFail",
                    "[base.value]\nrange = { fail = [0, 14], suspect = [-0.001, 9] }",
                    "\"s.toml\": base.value.range: suspect not inside fail"},
        RefusedCase{"FlatNotWhole", "[base.value]\nflat.suspect = 2.5",
                    "\"s.toml\": base.value.flat.suspect: a whole number of records from 1 to "
                    "10000 expected"},
        RefusedCase{"FlatTooLong", "[base.value]\nflat.fail = 10001",
                    "\"s.toml\": base.value.flat.fail: a whole number of records from 1 to "
                    "10000 expected"},
        RefusedCase{"FlatSuspectAboveFail", "[base.value]\nflat = { suspect = 5, fail = 4 }",
                    "\"s.toml\": base.value.flat: suspect above fail"},
        RefusedCase{"BackFalse", "[base.counter]\nback.fail = false",
                    "\"s.toml\": base.counter.back.fail: true expected"},
        RefusedCase{"OutOfRange", "[base.value]\nspike.fail = 1e300",
                    "\"s.toml\": base.value.spike.fail: a number out of range"},
        // The TOML library's test for whitespace beyond ASCII reaches code it declares
        // unreachable (the fuzzer's first finding): no such character may reach it.
        RefusedCase{"BeyondAsciiOutsideAComment", "\xEF\xB9\xBBG",
                    "\"s.toml\": line 1, column 1: a character outside ASCII outside a comment"},
        RefusedCase{"BeyondAsciiInAKey", "[base.value]\nrange.fail = [0, 1]\n\xC3\xA4 = 1",
                    "\"s.toml\": line 3, column 1: a character outside ASCII outside a comment"},
        RefusedCase{"BrokenToml", "[base.value\nspike.fail = 1",
                    "\"s.toml\": line 1, column 12: Error while parsing table header: expected "
                    "']', saw '\\n'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, AQuantityTheSeriesLacksIsIgnoredWithOneWarning) {
    // A base device of type pH alone, with neither a counter nor an extension.
    const logger::ColumnPlan plan =
        quality::planOf(logger::encodeHeader({.baseNr = "1", .extNr = "", .baseType = 0x33}));
    std::vector<std::string> warnings;
    const Settings s = quality::forSeries(
        quality::parseSettings("[base.counter]\nback.fail = true\nrange.fail = [0, 1]\n"
                               "[base.value]\nrange.fail = [0, 14]",
                               "s.toml"),
        plan, "s.toml", warnings);
    // Two tests stand under the missing counter, yet the warning comes once for the quantity.
    EXPECT_EQ(warnings,
              (S{"\"s.toml\": base.counter: the series has no such quantity; its tests are "
                 "ignored"}));
    EXPECT_FALSE(s.quantities[2]);
    EXPECT_TRUE(s.quantities[0]);
}

TEST(Settings, TemplateHasEveryQuantityOfTheFileAndReadsBack) {
    const logger::ColumnPlan plan = quality::planOf(
        logger::encodeHeader({.baseNr = "1", .extNr = "2", .baseType = 0x33, .extType = 0x36}));
    const std::string text = quality::templateText(plan);
    EXPECT_NE(text.find("# base value: column 3, \"pH\", in pH\n[base.value]\n"
                        "# range = { fail = [0, 100], suspect = [10, 90] }\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[extension.counter]\n"), std::string::npos);
    EXPECT_EQ(text.find("[base.counter]"), std::string::npos);
    // First and last find agree when the line occurs once. They would also agree if it were
    // absent, which the check on back at the end rules out.
    EXPECT_EQ(text.find("\n# back"), text.rfind("\n# back"));  // the one counter
    // The tests in the template are commented out, but its table headings are not. An empty table
    // must still produce an entry, so the entries match the quantities the series has.
    Settings s = quality::parseSettings(text, "t.toml");
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        EXPECT_EQ(s.quantities[q].has_value(), quality::hasQuantity(plan, q)) << q;
    }
    // Every commented test, taken in, is a valid setting.
    std::string uncommented;
    // Uncomments the lines holding " = " and leaves headings such as "# base value: ..." as
    // comments. The loop relies on the template ending in a newline: without one, find would
    // return npos, and npos + 1 is 0, the start of the text again.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.starts_with("# ") && line.find(" = ") != std::string::npos) {
            line = line.substr(2);
        }
        uncommented += line + '\n';
        at = end + 1;
    }
    s = quality::parseSettings(uncommented, "t.toml");
    EXPECT_TRUE(s.quantities[5] && s.quantities[5]->back && s.quantities[0]->flat);
}

}  // namespace

namespace {

// The flags' own pass for the interval gives the check's.
TEST(FlagsInterval, IsTheChecks) {
    // No interval is written down; the two calculations only have to agree. The first series has
    // three steps of ten minutes and two of five, the third a step back, a record without time and
    // a repeated time. The last two have no step at all.
    const std::vector<std::vector<Point>> cases = {
        {{0}, {10}, {20}, {25}, {30}, {40}},
        {{0}, {5}, {15}, {20}, {30}},  // a tie: the smaller
        {{0}, {10}, {5}, {kNoTime}, {15}, {25}, {25}},
        {{0}},
        {},
    };
    for (const auto& points : cases) {
        const fx::TempDir dir;
        std::vector<fx::Rec> records;
        for (const Point& p : points) {
            records.push_back(recordOf(p));
        }
        fx::writeFile(dir / "a.log", fx::logFile({}, records));
        const quality::PassOpener open = [&dir] { return fx::source(dir / "a.log"); };
        // Each side reads through a source of its own. The number of points tells the cases apart
        // in a failure.
        EXPECT_EQ(quality::intervalOf(open, {}), logger::checkRecords(*open()).interval)
            << points.size();
    }
}

}  // namespace

namespace {

// The flat test against its rule worked out the long way, over a series of few values and
// some gaps, for windows of both levels sharing their queues.
TEST(FlagsFlat, AsTheRuleWorkedOutRecordByRecord) {
    std::vector<Point> points;
    // A fixed seed gives the same series on each run, so a failure can be repeated.
    unsigned seed = 12345;
    const auto random = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // periods.
        return (seed >> 16) % n;
    };
    int minute = 0;
    for (int i = 0; i < 3000; ++i) {
        minute += random(40) == 0 ? 30 : 10;
        // Blocks of 250 records alternate between two values and four. Two values never differ by
        // more than 0.01, which makes long flat runs; four break them up.
        points.push_back({minute, 700 + static_cast<int>(random(i % 500 < 250 ? 2 : 4))});
    }
    // The pairs include equal windows, where a flat stretch must be reported as fail, and a short
    // window beside one of 40 steps.
    for (const auto& [suspect, fail, tolerance] :
         std::vector<std::tuple<int, int, int>>{{3, 7, 1}, {5, 5, 0}, {1, 40, 2}, {12, 12, 1}}) {
        // The exponent turns the whole number into hundredths, the unit of the points: 1 becomes
        // 1e-2, or 0.01 pH.
        const std::string toml = "[base.value]\nflat = { suspect = " + std::to_string(suspect) +
                                 ", fail = " + std::to_string(fail) +
                                 ", tolerance = " + std::to_string(tolerance) + "e-2 }";
        std::vector<std::string> expected;
        const int within = tolerance;  // a lambda may not take a structured binding
        int run = 0;
        for (std::size_t n = 0; n < points.size(); ++n) {
            // Counts the ten-minute steps in a row up to this record; any other step starts again
            // at 0.
            run = n > 0 && points[n].minute - points[n - 1].minute == 10 ? run + 1 : 0;
            // The range covers records + 1 points ending at n. It is called only when run has
            // reached that many steps, so it does not begin before the first point or reach across
            // a gap.
            const auto flat = [&](int records) {
                const auto [lo, hi] =
                    std::minmax_element(points.begin() + static_cast<std::ptrdiff_t>(n) - records,
                                        points.begin() + static_cast<std::ptrdiff_t>(n) + 1,
                                        [](const Point& a, const Point& b) { return a.ph < b.ph; });
                return hi->ph - lo->ph <= within;
            };
            std::string flag = "2";
            if (run >= fail) {
                flag = flat(fail) ? "4 flat" : "1";
            }
            // The suspect window is tried unless fail already holds, so it can turn the 1 of a
            // failed long window into a 3. With windows of 3 and 7 and a run of 4, it alone
            // decides.
            if (flag != "4 flat" && run >= suspect) {
                flag = flat(suspect) ? "3 flat" : "1";
            }
            expected.push_back(flag);
        }
        EXPECT_EQ(flagsOf(toml, points), expected) << toml;
    }
}

}  // namespace
