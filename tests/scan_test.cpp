/*
 * Runs scanSummary on small logs written to a temporary folder and compares the result it returns
 * with what it showed the view on the way. The view keeps the last texts as well as the order of
 * states and progress figures, so the tests can tell what was shown before a failure. A log
 * without complete records is still a valid scan, while a header cut short throws.
 */
#include <gtest/gtest.h>

#include "logger/scan.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

using namespace logger;

namespace {

std::vector<fx::Rec> records(int n) {
    std::vector<fx::Rec> v(static_cast<std::size_t>(n));
    for (auto& r : v) {
        r.baseValue = 1;
    }
    return v;
}

}  // namespace

TEST(Scan, ShowsTheSummaryAndEnablesSave) {
    fx::TempDir dir;
    // The blanks inside the number vanish as well as those in front: the expected text is
    // "12345-67".
    const fx::Header h{
        .baseNr = "  12 345-67",
        .extNr = "23456-78",
    };
    fx::Rec first;
    // The date bytes are BCD, so 0x24 stands for 2024 and 0x13 for 13 o'clock.
    first.day = 0x01;
    first.month = 0x12;
    first.year = 0x24;
    first.hour = 0x13;
    first.minute = 0x07;
    auto recs = records(3);
    // Placed in front because the start time comes from the first record. With the three others
    // the count is 4.
    recs.insert(recs.begin(), first);
    fx::writeFile(dir / "a.log", fx::logFile(h, recs));

    fx::RecordingView view;
    const ScanResult r = scanSummary(dir / "a.log", CalendarFormat::Standard, view);
    EXPECT_EQ(r.baseSerial, "12345-67");
    EXPECT_EQ(r.extSerial, "23456-78");
    EXPECT_EQ(r.recordCount, 4);
    EXPECT_EQ(view.baseNr, "12345-67");
    EXPECT_EQ(view.extNr, "23456-78");
    EXPECT_EQ(view.start, "1.12.2024 13:07");
    EXPECT_EQ(view.count, "4");
    EXPECT_TRUE(view.completed);
    // Four records are less than one percent of the gauge (4 / 20 = 0), so it goes from 0 straight
    // to the final 100.
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", "p:0", "p:100", "finished"}));

    fx::RecordingView iso;
    EXPECT_EQ(scanSummary(dir / "a.log", CalendarFormat::Iso, iso).start, "2024-12-1 13:07");
}

// Records of zeros count like others, so only the end of the file ends the counting. A file
// without a complete record still finishes normally at 100 percent, with a count of 0.
TEST(Scan, CountsAsTheReaderDefinesRecords) {
    fx::TempDir dir;
    const std::tuple<const char*, std::string, int, const char*> cases[] = {
        {"one record", fx::logFile({}, {fx::Rec{}}), 1, "5.3.2023 7:05"},
        {"zero R1 and zero R2", fx::header() + fx::zeros(42), 1, "0.0.2000 0:00"},
        {"header only", fx::header(), 0, "0.0.2000 0:00"},
        // Part of R1: its date bytes are decoded, the missing ones taken as zero.
        {"three bytes of R1", fx::header() + "\x05\x03\x23", 0, "5.3.2023 0:00"},
    };
    for (const auto& [what, bytes, count, start] : cases) {
        fx::writeFile(dir / "c.log", bytes);
        fx::RecordingView view;
        const ScanResult r = scanSummary(dir / "c.log", CalendarFormat::Standard, view);
        EXPECT_EQ(r.recordCount, count) << what;
        EXPECT_EQ(view.count, std::to_string(count)) << what;
        EXPECT_EQ(view.start, start) << what;
        EXPECT_EQ(view.progress.back(), 100) << what;
        EXPECT_EQ(view.states.back(), ProgressState::Finished) << what;
        EXPECT_TRUE(view.completed) << what;
    }
}

TEST(Scan, GaugeGivesOnePercentPerTwentyRecords) {
    fx::TempDir dir;
    // Just below, at and above the full gauge: 1999 / 20 gives 99, 2000 gives 100, and 2500 would
    // give 125 but is held at 100.
    for (const int n : {1999, 2000, 2500}) {
        fx::writeFile(dir / "g.log", fx::logFile({}, records(n)));
        fx::RecordingView view;
        scanSummary(dir / "g.log", CalendarFormat::Standard, view);
        const auto& p = view.progress;
        // Stops the test here, as the next check reads the last but one entry.
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p[p.size() - 2], n / 20 >= 100 ? 100 : n / 20) << n;  // last while counting
        EXPECT_EQ(p.back(), 100);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        // The final figure is left out of the search: from 2000 records on, counting has already
        // reached 100 and finishing reports it again.
        EXPECT_EQ(std::adjacent_find(p.begin(), p.end() - 1), p.end() - 1) << "repeated figure";
    }
}

TEST(Scan, BlankExtensionNumberMeansNoExtension) {
    fx::TempDir dir;
    const fx::Header h{
        .extNr = std::string(16, ' '),
    };
    fx::writeFile(dir / "b.log", fx::logFile(h, {fx::Rec{}}));
    fx::RecordingView view;
    EXPECT_EQ(scanSummary(dir / "b.log", CalendarFormat::Standard, view).extSerial, "");
    EXPECT_EQ(view.extNr, "");
}

TEST(Scan, CutHeaderShowsSerialsThenFails) {
    fx::TempDir dir;
    const fx::Header h{
        .baseNr = "777-1",
        .extNr = "888-2",
    };
    // 57 bytes hold both serial numbers but not the whole header.
    fx::writeFile(dir / "cut.log", fx::header(h).substr(0, 57));
    fx::RecordingView view;
    EXPECT_THROW(scanSummary(dir / "cut.log", CalendarFormat::Standard, view), platform::IoError);
    EXPECT_EQ(view.baseNr, "777-1");
    EXPECT_EQ(view.extNr, "888-2");
    // "-" is what the view holds until something is shown.
    EXPECT_EQ(view.start, "-");
    EXPECT_EQ(view.count, "-");
    // The scan fails before it reports Running, so no gauge is left standing part-way.
    EXPECT_TRUE(view.events.empty());
    EXPECT_FALSE(view.completed);

    // Shorter than the serial numbers: nothing is shown at all.
    fx::writeFile(dir / "cut.log", fx::header(h).substr(0, 20));
    // A new view, since the first one still holds the serial numbers from the longer file.
    fx::RecordingView none;
    EXPECT_THROW(scanSummary(dir / "cut.log", CalendarFormat::Standard, none), platform::IoError);
    EXPECT_EQ(none.baseNr, "-");
}
