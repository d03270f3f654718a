/*
 * Tests the join of several downloads of one logger into one series. Small sets are described as
 * Download lists, written to a temporary folder and joined; the table must equal, byte for byte,
 * the one the single-file conversion makes from the expected records, and the report block must
 * match as text. Larger sets check the counters and compare the series record by record with
 * modelJoin, a slow and plain statement of the same rules. Other tests cover refused files, a
 * refused output and one file given under two names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "logger/encode.h"
#include "logger/join.h"
#include "logger/scan.h"
#include "platform/ioerror.h"
#include "support/fixtures.h"

namespace {

using logger::CalendarFormat;
namespace fs = std::filesystem;

const auto at = &fx::recordAt;

// Gives a record of the same time with another value. Joined with the original from an earlier
// download, it makes a conflict. The record is taken by value, so the caller's stays as it was.
fx::Rec withValue(fx::Rec r, std::uint16_t value) {
    r.baseValue = value;
    return r;
}

// One logger file still to be written. The records go into it in the order listed, which need not
// be the order of their times.
struct Download {
    std::string name;
    std::vector<fx::Rec> records;
    fx::Header header{};
};

// Returns the files in the order of the set, unsorted, because ordering them is the join's work.
// The bare name travels beside the full path, since the reports are compared with names that hold
// no temporary folder.
std::vector<logger::SourceFile> write(const fx::TempDir& dir, const std::vector<Download>& set) {
    std::vector<logger::SourceFile> files;
    for (const auto& d : set) {
        fx::writeFile(dir / d.name, fx::logFile(d.header, d.records));
        files.push_back({dir / d.name, d.name});
    }
    return files;
}

std::string tableOf(const fs::path& out, convert::OutputFormat) {
    return fx::readFile(out);
}

// The table of one file holding `records`, as the single-file conversion writes it.
std::string singleFileTable(const fx::TempDir& dir, const std::vector<fx::Rec>& records,
                            convert::OutputFormat format) {
    fx::writeFile(dir / "expected.log", fx::logFile({}, records));
    fx::RecordingView view;
    // The scan comes first because the job is built from its result. Calendar and separator must
    // stay the same as in joinedTable, or the two tables would differ for reasons that have
    // nothing to do with the join.
    const auto scan = logger::scanSummary(dir / "expected.log", CalendarFormat::Standard, view);
    convert::convertFile(convert::jobAfterScan(scan, dir / "expected.log", dir / "expected.out",
                                               format, CalendarFormat::Standard, ","),
                         view);
    return tableOf(dir / "expected.out", format);
}

// Converts the joined files without a scan beforehand: the summary comes from the header alone and
// the source path stays empty, as there is no single source file. A series of its own is built on
// each call, so the reading starts at the first record.
std::string joinedTable(const fx::TempDir& dir, const std::vector<logger::SourceFile>& files,
                        convert::OutputFormat format) {
    logger::JoinedSeries series(files);
    logger::ScanResult summary = logger::headerSummary(series.header());
    fx::RecordingView view;
    convert::convertSeries(convert::jobAfterScan(summary, {}, dir / "joined.out", format,
                                                 CalendarFormat::Standard, ","),
                           series, view);
    return tableOf(dir / "joined.out", format);
}

std::string joinedBlock(const std::vector<logger::SourceFile>& files) {
    logger::JoinedSeries series(files);
    // The check runs in a statement of its own, ahead of joinFigures, so that the figures are
    // taken after the records have been read and counted.
    const logger::TimeCheck c = logger::checkRecords(series);
    return logger::joinReport(*series.joinFigures(), c, CalendarFormat::Standard);
}

}  // namespace

TEST(Join, DownloadSetsGiveTheirTableAndBlock) {
    const std::vector<fx::Rec> first = {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)};
    // Starts with the last two records of the first download: of 8 records read, 2 are duplicates
    // and 6 remain.
    const std::vector<fx::Rec> second = {at(1, 0, 10), at(1, 0, 15), at(1, 0, 20), at(1, 0, 25)};
    // A record whose date bytes are all zero. It has no valid time and is counted as invalid, but
    // it stays in the joined table like the others.
    const fx::Rec invalid = fx::recordWithTime(0x00, 0x00, 0x00, 0x00, 0x00);
    struct Case {
        const char* what;
        // In the order the files are handed to the join, which in some cases differs from the
        // order it must find.
        std::vector<Download> set;
        // In the order of taking, not of time. A conflicting record stays where its own download
        // has it: in the case of a conflict inside the overlap, 0:10 with value 800 comes after
        // 0:15.
        std::vector<fx::Rec> expected;
        // The complete report, with files in joined order and conflicts listed before gaps and
        // steps back.
        std::string block;
    };
    // In each block, read equals duplicates plus records, and a conflict counts as a record.
    // Missing is the steps between two times less one: from 1.1. 0:05 to 2.1. 0:00 are 1435
    // minutes, 287 steps of 5, so 286; the next gap spans 288 steps, so 287, together 573.
    // Conflicts take no part in the time check: with four records of 0:00, one of them a conflict,
    // back is 2 and not 3.
    const std::vector<Case> cases = {
        {"two downloads overlapping by two records",
         {{"a.log", first}, {"b.log", second}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15), at(1, 0, 20), at(1, 0, 25)},
         "files: a.log, b.log\nread: 8\nduplicates: 2\nconflicts: 0\nrecords: 6\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:25\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\n\n"},
        {"a download repeated whole; repeats inside one download stay",
         {{"a.log", {at(1, 0, 0), at(1, 0, 0), at(1, 0, 5)}},
          {"copy.log", {at(1, 0, 0), at(1, 0, 0), at(1, 0, 5)}}},
         {at(1, 0, 0), at(1, 0, 0), at(1, 0, 5)},
         "files: a.log, copy.log\nread: 6\nduplicates: 3\nconflicts: 0\nrecords: 3\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:05\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 1\ninvalid: 0\nback: 1.1.2024 0:00 -> 1.1.2024 0:00\n\n"},
        {"a conflict is kept and listed before the gap and back lines",
         {{"a.log", {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10)}},
          {"b.log", {withValue(at(1, 0, 10), 800), at(1, 0, 15), at(1, 1, 0)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), withValue(at(1, 0, 10), 800), at(1, 0, 15),
          at(1, 1, 0)},
         "files: a.log, b.log\nread: 6\nduplicates: 0\nconflicts: 1\nrecords: 6\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 1:00\ninterval: 5\ngaps: 1\nmissing: 8\n"
         "back: 0\ninvalid: 0\nconflict: 1.1.2024 0:10 in b.log against a.log\n"
         "gap: 1.1.2024 0:15 -> 1.1.2024 1:00 (8 missing)\n\n"},
        {"a conflict inside the overlap is no gap and no step back",
         {{"a.log", {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15)}},
          {"b.log", {at(1, 0, 5), withValue(at(1, 0, 10), 800), at(1, 0, 15), at(1, 0, 20)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15), withValue(at(1, 0, 10), 800),
          at(1, 0, 20)},
         "files: a.log, b.log\nread: 8\nduplicates: 2\nconflicts: 1\nrecords: 6\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:20\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\nconflict: 1.1.2024 0:10 in b.log against a.log\n\n"},
        {"a conflict names the first download with that time, not the one before it",
         {{"a.log", {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10)}},
          {"b.log", {withValue(at(1, 0, 5), 7), at(1, 0, 10), at(1, 0, 15)}},
          {"c.log", {at(1, 0, 10), withValue(at(1, 0, 5), 9), at(1, 0, 20)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), withValue(at(1, 0, 5), 7), at(1, 0, 15),
          withValue(at(1, 0, 5), 9), at(1, 0, 20)},
         "files: a.log, b.log, c.log\nread: 9\nduplicates: 2\nconflicts: 2\nrecords: 7\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:20\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\nconflict: 1.1.2024 0:05 in b.log against a.log\n"
         "conflict: 1.1.2024 0:05 in c.log against a.log\n\n"},
        {"files given out of order are joined by their first valid time",
         {{"c.log", {at(3, 0, 0), at(3, 0, 5)}},
          {"a.log", {invalid, at(1, 0, 0), at(1, 0, 5)}},
          {"b.log", {at(2, 0, 0)}}},
         {invalid, at(1, 0, 0), at(1, 0, 5), at(2, 0, 0), at(3, 0, 0), at(3, 0, 5)},
         "files: a.log, b.log, c.log\nread: 6\nduplicates: 0\nconflicts: 0\nrecords: 6\n"
         "first: 1.1.2024 0:00\nlast: 3.1.2024 0:05\ninterval: 5\ngaps: 2\nmissing: 573\n"
         "back: 0\ninvalid: 1\ngap: 1.1.2024 0:05 -> 2.1.2024 0:00 (286 missing)\n"
         "gap: 2.1.2024 0:00 -> 3.1.2024 0:00 (287 missing)\n\n"},
        {"a file without a valid time comes last, ties keep the given order",
         {{"none.log", {invalid}},
          {"b.log", {at(1, 0, 0), at(1, 0, 5)}},
          {"a.log", {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), invalid},
         "files: b.log, a.log, none.log\nread: 6\nduplicates: 2\nconflicts: 0\nrecords: 4\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:10\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 1\n\n"},
        {"repeats found out of their order, reading the earlier file again",
         {{"a.log", first}, {"b.log", {at(1, 0, 15), at(1, 0, 5), at(1, 0, 20), at(1, 0, 0)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15), at(1, 0, 20)},
         "files: a.log, b.log\nread: 8\nduplicates: 3\nconflicts: 0\nrecords: 5\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:20\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\n\n"},
        {"a record repeating one of the download before the one before",
         {{"a.log", {at(1, 0, 0), at(1, 0, 5)}},
          {"b.log", {at(1, 0, 10), at(1, 0, 15)}},
          {"c.log", {at(1, 0, 15), at(1, 0, 5), at(1, 0, 20)}}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15), at(1, 0, 20)},
         "files: a.log, b.log, c.log\nread: 7\nduplicates: 2\nconflicts: 0\nrecords: 5\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:20\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\n\n"},
        {"records without a valid time repeat like others; their equal date bytes are no conflict",
         {{"a.log", {at(1, 0, 0), invalid, at(1, 0, 5)}},
          {"b.log", {at(1, 0, 5), invalid, withValue(invalid, 9), at(1, 0, 10)}}},
         {at(1, 0, 0), invalid, at(1, 0, 5), withValue(invalid, 9), at(1, 0, 10)},
         "files: a.log, b.log\nread: 7\nduplicates: 2\nconflicts: 0\nrecords: 5\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:10\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 2\n\n"},
        {"many records of one minute, some repeated, one new: a conflict",
         {{"a.log",
           {withValue(at(1, 0, 0), 1), withValue(at(1, 0, 0), 2), withValue(at(1, 0, 0), 3)}},
          {"b.log",
           {withValue(at(1, 0, 0), 3), withValue(at(1, 0, 0), 4), withValue(at(1, 0, 0), 1),
            at(1, 0, 5)}}},
         {withValue(at(1, 0, 0), 1), withValue(at(1, 0, 0), 2), withValue(at(1, 0, 0), 3),
          withValue(at(1, 0, 0), 4), at(1, 0, 5)},
         "files: a.log, b.log\nread: 7\nduplicates: 2\nconflicts: 1\nrecords: 5\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:05\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 2\ninvalid: 0\nconflict: 1.1.2024 0:00 in b.log against a.log\n"
         "back: 1.1.2024 0:00 -> 1.1.2024 0:00\nback: 1.1.2024 0:00 -> 1.1.2024 0:00\n\n"},
        {"times going back inside a download",
         {{"a.log", {at(1, 0, 0), at(1, 0, 10), at(1, 0, 5), at(1, 0, 15)}},
          {"b.log", {at(1, 0, 10), at(1, 0, 5), at(1, 0, 15), at(1, 0, 20)}}},
         {at(1, 0, 0), at(1, 0, 10), at(1, 0, 5), at(1, 0, 15), at(1, 0, 20)},
         "files: a.log, b.log\nread: 8\nduplicates: 3\nconflicts: 0\nrecords: 5\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:20\ninterval: 10\ngaps: 0\nmissing: 0\n"
         "back: 1\ninvalid: 0\nback: 1.1.2024 0:10 -> 1.1.2024 0:05\n\n"},
        {"a download without records",
         {{"a.log", first}, {"empty.log", {}}, {"b.log", second}},
         {at(1, 0, 0), at(1, 0, 5), at(1, 0, 10), at(1, 0, 15), at(1, 0, 20), at(1, 0, 25)},
         "files: a.log, b.log, empty.log\nread: 8\nduplicates: 2\nconflicts: 0\nrecords: 6\n"
         "first: 1.1.2024 0:00\nlast: 1.1.2024 0:25\ninterval: 5\ngaps: 0\nmissing: 0\n"
         "back: 0\ninvalid: 0\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because the cases use the same file names again.
        const fx::TempDir dir;
        const auto files = write(dir, c.set);
        EXPECT_EQ(joinedBlock(files), c.block);
        for (const auto format : {convert::OutputFormat::Csv, convert::OutputFormat::Htm}) {
            // singleFileTable adds expected.log to the same folder; the join does not see it, as
            // it reads the listed files and not the folder.
            EXPECT_EQ(joinedTable(dir, files, format), singleFileTable(dir, c.expected, format));
        }
    }
}

TEST(Join, OtherStationsAndUnreadableFilesFailNamingTheFile) {
    fx::Header withExt;
    withExt.extNr = "20345-67";
    // Each of these headers starts as a copy of withExt and changes one field, so the message can
    // be traced to that field.
    fx::Header otherExt = withExt;
    otherExt.extNr = "20345-68";
    fx::Header otherType = withExt;
    otherType.extType = 0x46;
    fx::Header otherScale = withExt;
    otherScale.baseScale = 2;
    struct Case {
        const char* what;
        fx::Header other;
        std::string message;
    };
    // The messages give the type byte in decimal: 0x46 appears as 70.
    const std::vector<Case> cases = {
        {"extension serial", otherExt,
         "b.log\": extension device 20345-68, not 20345-67 as in a.log"},
        {"extension type", otherType,
         "b.log\": extension channel Flow (type byte 70), not none (type byte 0) as in a.log"},
        {"base scale", otherScale,
         "b.log\": base unit none (scale byte 2), not pH (scale byte 0) as in a.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fx::TempDir dir;
        // b.log holds the earlier time, yet the message measures it against a.log: the first file
        // given sets the station, not the oldest. In each case c.log differs from a.log too, but
        // b.log comes before it and is the one named.
        const auto files = write(dir, {{"a.log", {at(2, 0, 0)}, withExt},
                                       {"b.log", {at(1, 0, 0)}, c.other},
                                       {"c.log", {at(3, 0, 0)}, otherExt}});
        try {
            // Building the series is enough to get the error; no record has to be asked for.
            logger::JoinedSeries series(files);
            // Records the failure without leaving the test, so the remaining headers are still
            // tried.
            ADD_FAILURE() << "joined";
        } catch (const platform::IoError& e) {
            const std::string m = e.what();
            // The folder in the middle of the message changes from run to run, so its first 13
            // characters and its end are compared separately.
            EXPECT_EQ(m.substr(0, 13), "Cannot join \"");
            EXPECT_EQ(m.substr(m.size() - c.message.size()), c.message);
        }
    }
    const fx::TempDir dir;
    auto files = write(dir, {{"a.log", {at(1, 0, 0)}}});
    files.push_back({dir / "missing.log", "missing.log"});
    // The braces matter: with round brackets the statement would declare a new variable called
    // files instead of building a series from the list.
    EXPECT_THROW(logger::JoinedSeries{files}, platform::IoError);
}

// Enough records to grow the table several times and to verify runs of repeats through
// the second reader: five downloads, each repeating the second half of the one before.
TEST(Join, ManyOverlappingDownloadsTakeEveryRecordOnce) {
    const fx::TempDir dir;
    std::vector<fx::Rec> all;
    for (int i = 0; i < 9000; ++i) {
        // One record a minute, 1440 to a day: record 8999 falls on day 7 at 5:59.
        fx::Rec r = at(1 + i / 1440, i / 60 % 24, i % 60);
        // The running number makes each record unique, so two records are equal only if they are
        // the same one. 9000 values fit into 16 bits.
        r.baseValue = static_cast<std::uint16_t>(i);
        all.push_back(r);
    }
    std::vector<Download> set;
    // Counts down so that the newest download is given first and the join has to turn the order
    // round. Download k holds records k * 1500 up to k * 1500 + 2999; the last, k = 4, ends
    // exactly at 9000.
    for (int k = 4; k >= 0; --k) {
        set.push_back(
            {"d" + std::to_string(k) + ".log",
             std::vector<fx::Rec>(all.begin() + k * 1500, all.begin() + k * 1500 + 3000)});
    }
    const auto files = write(dir, set);
    logger::JoinedSeries series(files);
    fx::RecordingView view;
    const logger::ScanResult r = logger::scanSummary(series, CalendarFormat::Standard, view);
    EXPECT_EQ(r.recordCount, 9000);
    EXPECT_EQ(r.start, "1.1.2024 0:00");
    // Five downloads of 3000 records make 15000 read. Four overlaps of 1500 make 6000 duplicates,
    // which leaves the 9000 of recordCount. The counters are compared after scanSummary has gone
    // through the series.
    EXPECT_EQ(series.read(), 15000);
    EXPECT_EQ(series.duplicates(), 6000);
    EXPECT_TRUE(series.conflicts().empty());
    EXPECT_EQ(series.files().front().name, "d0.log");
    EXPECT_EQ(view.count, "9000");
    EXPECT_TRUE(view.completed);
    EXPECT_EQ(joinedTable(dir, files, convert::OutputFormat::Csv),
              singleFileTable(dir, all, convert::OutputFormat::Csv));
}

TEST(Join, OutputThatIsOneOfTheFilesIsRefused) {
    const fx::TempDir dir;
    const auto files = write(dir, {{"a.log", {at(1, 0, 0)}}, {"b.log", {at(2, 0, 0)}}});
    // Kept to show that the refusal comes before the output is opened for writing, which would
    // have emptied the file.
    const std::string before = fx::readFile(dir / "b.log");
    logger::JoinedSeries series(files);
    fx::RecordingView view;
    EXPECT_THROW(
        convert::convertSeries(
            convert::jobAfterScan(logger::headerSummary(series.header()), {}, dir / "b.log",
                                  convert::OutputFormat::Csv, CalendarFormat::Standard, ","),
            series, view),
        platform::IoError);
    EXPECT_EQ(fx::readFile(dir / "b.log"), before);
}

namespace {

// The rules of the join applied as they read, with sets of whole records and of times:
// what the series must hand out, record by record.
struct ModelJoin {
    // One record the series has to hand out, with what it must say about it. The whole bytes are
    // kept, since a repeat is a record equal in each byte.
    struct Taken {
        std::array<std::uint8_t, logger::kRecordSize> bytes;
        // Position in names, thus in joined order and not in the order given.
        std::size_t file = 0;
        bool conflict = false;
        std::size_t earlierFile = 0;  // for a conflict: the first download with its time
    };
    std::vector<std::string> names;
    std::vector<Taken> taken;
    // Counts the dropped repeats as well, so it can exceed the size of taken.
    std::int64_t read = 0;
};

// Sorts the downloads by their first valid time, then goes through them once. A record is compared
// with the downloads before its own, never with its own, so the sets grow only when a download is
// finished.
ModelJoin modelJoin(const std::vector<Download>& set) {
    std::vector<std::pair<std::optional<logger::Minutes>, const Download*>> order;
    for (const auto& d : set) {
        std::optional<logger::Minutes> first;
        for (const auto& r : d.records) {
            // Assigns and tests in one step. If no record has a valid time, the last try leaves
            // first empty, and so does a download without records.
            if ((first = logger::recordInstant(logger::encodeRecord(r)))) {
                break;
            }
        }
        order.emplace_back(first, &d);
    }
    // Downloads with a time come before those without; two without are equal. The stable sort then
    // keeps ties in the given order: none, b, a, with b and a both starting at 0:00, become b, a,
    // none.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first && (!b.first || *a.first < *b.first);
    });
    ModelJoin m;
    std::set<std::array<std::uint8_t, logger::kRecordSize>> earlier;
    std::map<logger::Minutes, std::size_t> earlierTimes;  // each time's first download
    for (std::size_t f = 0; f < order.size(); ++f) {
        m.names.push_back(order[f].second->name);
        std::vector<ModelJoin::Taken> fromThis;
        for (const auto& rec : order[f].second->records) {
            ++m.read;
            const logger::LogRecord r = logger::encodeRecord(rec);
            // Asked before the time is looked at, so an exact repeat is dropped and never reported
            // as a conflict, although its minute is known.
            if (earlier.contains(r.bytes)) {
                continue;
            }
            const auto t = logger::recordInstant(r);
            // Without a valid time there is nothing to conflict with, even when an earlier record
            // has the same date bytes.
            const bool conflict = t && earlierTimes.contains(*t);
            fromThis.push_back({r.bytes, f, conflict, conflict ? earlierTimes.at(*t) : 0});
        }
        // Only now do the records of this download join the sets. Added inside the loop above, the
        // second 0:00 of a download holding 0:00, 0:00, 0:05 would be dropped as a repeat.
        for (const auto& t : fromThis) {
            earlier.insert(t.bytes);
            if (const auto time = logger::recordInstant(logger::LogRecord{t.bytes})) {
                // emplace leaves an existing entry alone, so a time stays tied to the first
                // download that had it, even if a later one brings a conflict for it.
                earlierTimes.emplace(*time, f);
            }
            m.taken.push_back(t);
        }
    }
    return m;
}

}  // namespace

// Downloads of some thousand records, enough to fill several blocks of the join's store,
// cut so that each of its paths is taken: repeats in order and out of order, a download
// whose times go back, one whose records fall among the earlier ones, many records of
// one minute, records without a valid time, a download repeated whole, and last one that
// repeats every record.
TEST(Join, MixedDownloadsFollowTheRules) {
    std::vector<fx::Rec> life;
    for (int i = 0; i < 4000; ++i) {
        // Thirty records in one minute from record 1200 on; every 97th without a valid time.
        const int step = i < 1200 ? i : (i < 1230 ? 1200 : i - 29);
        // A step is five minutes, 12 to the hour and 288 to the day. Step 1200 is day 5 at 4:00,
        // shared by records 1200 to 1229; record 1230 has step 1201 and goes on at 4:05.
        fx::Rec r = at(1 + step / 288, step / 12 % 24, step % 12 * 5);
        if (i % 97 == 0) {
            // The remainder varies one date byte, so the records without a valid time do not all
            // look alike in their date.
            r = fx::recordWithTime(0x00, 0x13, 0x24, static_cast<std::uint8_t>(i % 3), 0x00);
        }
        // Makes each record of life unique, even those sharing a minute, so repeats arise only
        // where the same stretch is cut out twice.
        r.baseValue = static_cast<std::uint16_t>(i);
        life.push_back(r);
    }
    const auto part = [&](int from, int to) {
        return std::vector<fx::Rec>(life.begin() + from, life.begin() + to);
    };
    // Works on its own copy and leaves times and baseValue alone. Where the originals came in an
    // earlier download, the copies are conflicts.
    const auto changed = [](std::vector<fx::Rec> records) {
        for (auto& r : records) {
            r.extValue = 1;
        }
        return records;
    };
    // Record 2100 stands in front to set this download's place in the order. After it come records
    // 1699 down to 500, whose times go back, and then changed copies of records 1 to 299.
    std::vector<fx::Rec> back = part(2100, 2101);
    const auto middle = part(500, 1700);
    back.insert(back.end(), middle.rbegin(), middle.rend());
    const auto early = changed(part(1, 300));
    back.insert(back.end(), early.begin(), early.end());
    // Changed copies of records 2000 to 2099, whose times the downloads from 1000 to 2599 already
    // hold, followed by records 2600 to 2699, which are new at that point.
    std::vector<fx::Rec> among = changed(part(2000, 2100));
    const auto onward = part(2600, 2700);
    among.insert(among.end(), onward.begin(), onward.end());
    std::vector<fx::Rec> twice = part(2500, 4000);
    // Offset 700 lies just before record 3200, so 3100 to 3149 follow themselves at once. No
    // earlier download has them, so both copies must be taken.
    twice.insert(twice.begin() + 700, life.begin() + 3100, life.begin() + 3150);

    // Last, all of it again backwards: whatever the store lost on the way is taken twice.
    std::vector<fx::Rec> all(life.rbegin(), life.rend());
    // The changed records are not part of life and are added separately. With them all.log holds
    // nothing new, and the model takes no record from it.
    all.insert(all.end(), early.begin(), early.end());
    all.insert(all.end(), among.begin(), among.end());
    // The numbers in the names are not the joined order. By first valid time it is d0, d1, d4, d2,
    // d3, d5, all: d1 and d4 start alike and keep the order given, and record 0 of d0 has no valid
    // time, so record 1 decides.
    const std::vector<Download> set = {
        {"d5.log", twice}, {"d1.log", part(1000, 2600)},
        {"d3.log", back},  {"d0.log", part(0, 1500)},
        {"d2.log", among}, {"d4.log", part(1000, 2600)},
        {"all.log", all},
    };
    const ModelJoin expected = modelJoin(set);
    const fx::TempDir dir;
    logger::JoinedSeries series(write(dir, set));
    std::size_t i = 0;
    std::size_t conflicts = 0;
    while (series.next()) {
        // Guards the indexing below: a series that hands out too many records ends the test here.
        ASSERT_LT(i, expected.taken.size());
        SCOPED_TRACE("taken record " + std::to_string(i));
        EXPECT_EQ(series.record().bytes, expected.taken[i].bytes);
        EXPECT_EQ(series.file(), expected.taken[i].file);
        EXPECT_EQ(series.conflict(), expected.taken[i].conflict);
        // Looks into the conflict list only when model and series agree and the entry exists. The
        // variable conflicts counts those before this record, which makes it the index of the
        // entry belonging to it.
        if (expected.taken[i].conflict && series.conflict() &&
            conflicts < series.conflicts().size()) {
            const logger::JoinConflict& k = series.conflicts()[conflicts];
            EXPECT_EQ(k.earlierFile, expected.taken[i].earlierFile);
            EXPECT_EQ(k.record.bytes, expected.taken[i].bytes);
            EXPECT_EQ(logger::recordInstant(k.earlier), logger::recordInstant(k.record));
        }
        // Counted by the model, so one conflict the series misses does not shift the index for
        // those that follow.
        conflicts += expected.taken[i].conflict ? 1 : 0;
        ++i;
    }
    series.close();
    // The loop catches records too many; this catches records too few. The figures are asked after
    // close and must still be there.
    EXPECT_EQ(i, expected.taken.size());
    EXPECT_EQ(series.read(), expected.read);
    EXPECT_EQ(series.taken(), static_cast<std::int64_t>(expected.taken.size()));
    EXPECT_EQ(series.conflicts().size(), conflicts);
    // Ensures that the set really holds conflicts and duplicates, or the comparisons above would
    // prove little.
    EXPECT_GT(conflicts, 0u);
    EXPECT_GT(series.duplicates(), 0);
    std::vector<std::string> names;
    for (const auto& f : series.files()) {
        names.push_back(f.name);
    }
    EXPECT_EQ(names, expected.names);
}

// The same file named twice is one download: read once, the repeat named, nothing counted
// as a duplicate.
TEST(Join, TheSameFileGivenTwiceIsReadOnce) {
    struct Case {
        const char* what;
        std::string again;  // the second name of a.log
        // Creates the second name in the folder where one is needed. A plain function pointer is
        // enough, as none of the lambdas captures anything.
        void (*make)(const fx::TempDir&);
    };
    const std::vector<Case> cases = {
        {"the same name", "a.log", [](const fx::TempDir&) {}},
        {"another spelling", "./sub/../a.log",
         [](const fx::TempDir& d) { fs::create_directory(d / "sub"); }},
        {"a symbolic link", "link.log",
         [](const fx::TempDir& d) { fs::create_symlink(d / "a.log", d / "link.log"); }},
        {"a hard link", "hard.log",
         [](const fx::TempDir& d) { fs::create_hard_link(d / "a.log", d / "hard.log"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fx::TempDir dir;
        // The files share 0:05, so one duplicate is right. Reading a.log twice would give 6 read
        // and 3 duplicates.
        auto files = write(
            dir, {{"a.log", {at(1, 0, 0), at(1, 0, 5)}}, {"b.log", {at(1, 0, 5), at(1, 0, 10)}}});
        try {
            c.make(dir);
        } catch (const fs::filesystem_error& e) {
            // Links can be refused by the system or the file system. The skip leaves the whole
            // test, but the cases before it have already run.
            GTEST_SKIP() << "this system cannot make " << c.what << ": " << e.what();
        }
        files.insert(files.begin() + 1, {dir / c.again, c.again});
        logger::JoinedSeries series(files);
        EXPECT_EQ(joinedBlock(files),
                  "files: a.log, b.log\nread: 4\nduplicates: 1\nconflicts: 0\nrecords: 3\n"
                  "first: 1.1.2024 0:00\nlast: 1.1.2024 0:10\ninterval: 5\ngaps: 0\nmissing: 0\n"
                  "back: 0\ninvalid: 0\n\n");
        ASSERT_EQ(series.repeats().size(), 1u);
        // This series has not handed out a record: the repeats are known once it is built. Each
        // names the second spelling first, then the name that was kept.
        EXPECT_EQ(series.repeats()[0].first, c.again);
        EXPECT_EQ(series.repeats()[0].second, "a.log");
    }
}
